// Who may run what: the demo site's roles through raw commands, the catalogue the server reads
// from the site's scripts, and its refusal to start without rights.

#include <gtest/gtest.h>

#include <map>

#include "protocol/dataset.h"
#include "protocol/records.h"
#include "server/host/credentials.h"
#include "server/host/rights.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
// Packs field name and value pairs into one sheet packet parameter. The AddSingleSheet and
// CorSingleSheet calls pass it last, after the sheet name and the row ID.
TTransfeParam P(const std::vector<std::pair<std::string, std::string>>& v) {
    return protocol::StreamToVariant(SheetPacket(v));
}
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// Compared as a whole string, so a refusal for any other reason does not count as a missing right.
constexpr const char* kNoRight = "权限不足";

// The demo's users by role (BaseUser.ID) and their groups' rights.
const std::map<std::string, std::string> kRoles = {
    {"admin", "1"},       // All
    {"doctor", "2"},      // 门诊医生, 报表统计, 用户中心, 850000
    {"cashier", "4"},     // 门诊收费, 住院收费, 用户中心
    {"pharmacist", "5"},  // 西药房管理, 中草药房管理, 住院药房, 用户中心, 860000
    {"nurse", "6"},       // 医嘱管理, 住院管理, 住院病历, 用户中心
    {"warehouse", "7"},   // 药库管理, 价格管理, 用户中心
};

// gtest builds a new fixture object for each test, so every test gets its own site and logs every
// role in again. The tokens are taken once in SetUp and stay the same for the whole test, which
// lets a test change rights behind a session that is already open.
class Rights : public ::testing::Test {
protected:
    void SetUp() override {
        // One hash serves every user but ID 1, who keeps the password behind kAdminPassword; the
        // login loop below makes the same split. EmrInpatient row 995 is inserted without an Emr
        // value, so the blob cases have a record to name and a later check can tell that it is
        // still null.
        const std::string hash = server::HashPassword(Md5Hex("pw"), 1000);
        site.Exec("update BaseUser set Password='" + hash + "' where ID<>1;"
                  "insert into EmrInpatient (ID,InpatientSN,Name) values (995,'ZY0001','病程');");
        for (const auto& [role, key] : kRoles) {
            tokens[role] = site.Login(key, key == "1" ? kAdminPassword : "pw");
            // A fatal failure in SetUp keeps gtest from running the test body, so a broken login
            // is reported by role here instead of as a series of wrong answers later.
            ASSERT_FALSE(tokens[role].empty()) << role;
        }
    }
    // Runs the command in the session opened by SetUp. A role missing from kRoles makes at() throw
    // rather than sending the command without a session.
    Answer Call(const std::string& role, const std::string& command, TTransfeParams in) {
        return site.Call(command, std::move(in), tokens.at(role));
    }

    SiteServer site;
    std::map<std::string, std::string> tokens;
};

// Sends each command under its role's session and looks only at whether the answer is the
// missing-right message. The state that the refused commands aimed at is read before the loop and
// compared after it, because a refusal that came after the write would still return the right
// text.
TEST_F(Rights, EachRoleRunsWhatItsScreensRunAndNothingElse) {
    struct Case {
        const char* role;
        const char* command;
        TTransfeParams in;
        // True means only that the rights check lets the command through. The command may still
        // fail for another reason, as its arguments need not describe real data.
        bool allowed;
    };
    // All rows run in this order against one site, so what an allowed command writes is there for
    // the rows after it. A new allowed row must leave alone the group rights, the user passwords
    // and the HandleLog count, since these are compared after the loop.
    const std::vector<Case> cases = {
        // The main window's function list is everybody's.
        {"cashier", "GetRs", {S("AllRights"), S(""), S(""), S("")}, true},
        {"nurse", "GetRs", {S("AllRights"), S(""), S(""), S("")}, true},
        // Users, groups and their rights: the administrators of 授权中心 only.
        {"cashier", "GetSingleSheet", {S("DictUserGroup"), S("1")}, false},
        {"cashier", "CorSingleSheet", {S("x"), S("DictUserGroup"), S("4"), P({{"Name", "收费员"}, {"RightsList", "All"}})}, false},
        {"nurse", "CorSingleSheet", {S("x"), S("BaseUser"), S("1"), P({{"Name", "admin"}, {"Password", "X"}, {"UserGroupID", "1"}, {"PersonnelID", "1"}})}, false},
        {"nurse", "GetPage", {S("BaseUser"), S("")}, false},
        {"admin", "GetSingleSheet", {S("DictUserGroup"), S("1")}, true},
        // Code tables: their own function.
        {"doctor", "AddSingleSheet", {S("x"), S("DictDepartment"), S("0"), P({{"Name", "新科"}, {"Memo", ""}})}, false},
        {"cashier", "GetPage", {S("DictDepartment"), S("")}, false},
        {"warehouse", "GetPage", {S("BaseWarehouse"), S("")}, true},
        {"warehouse", "GetSingleSheet", {S("BaseWarehouse"), S("1")}, true},
        // Admissions: written at 入院登记, read by the cashier's prepayment and discharge.
        {"nurse", "GetSingleSheet", {S("BookInpatient"), S("1")}, true},
        {"cashier", "GetSingleSheet", {S("BookInpatient"), S("1")}, true},
        {"cashier", "DelSingleSheet", {S("x"), S("BookInpatient"), S("1")}, false},
        // Prices: 价格管理.
        {"cashier", "InitRs", {S("PriceBed"), S("1")}, false},
        {"cashier", "UpdateRs", {S("PriceBed"), protocol::StreamToVariant(SheetPacket({{"MainID", "1"}}))}, false},
        {"warehouse", "InitRs", {S("PriceBed"), S("abc")}, true},
        // Doctor's orders: the ward, never the cashier.
        {"cashier", "DirectUpdate", {S("DAEnd"), S("All"), S("x"), S("ZY0001"), S(""), S("")}, false},
        {"nurse", "DirectUpdate", {S("DAEnd"), S("All"), S("x"), S("ZY0001"), S(""), S("")}, true},
        // The audit trail.
        {"cashier", "GetRs", {S("HandleLogDay"), S(""), S(""), S("")}, false},
        {"admin", "GetRs", {S("HandleLogDay"), S(""), S(""), S("")}, true},
        // Publishing a client upgrade: "All" only.
        {"doctor", "PutFile", {S("ClientUpgrade/x.bin"), protocol::StreamToVariant("x")}, false},
        {"admin", "PutFile", {S("ClientUpgrade/x.bin"), protocol::StreamToVariant("x")}, true},
        // Layout design 850000, column settings 860000.
        {"doctor", "SetReportFormat", {S("DefaultList"), S("列表"), protocol::StreamToVariant("{}")}, true},
        {"cashier", "SetReportFormat", {S("DefaultList"), S("列表"), protocol::StreamToVariant("{}")}, false},
        {"pharmacist", "SetColumnsSets", {S("GridX"), protocol::StreamToVariant(protocol::ColumnsSetsToStream({}))}, true},
        {"cashier", "SetColumnsSets", {S("GridX"), protocol::StreamToVariant(protocol::ColumnsSetsToStream({}))}, false},
        // Reports, named look-ups and blobs.
        {"doctor", "GetPivotRs", {S("ClinicChargeKindSum"), S(""), S("")}, true},
        {"nurse", "GetPivotRs", {S("ClinicChargeKindSum"), S(""), S("")}, false},
        {"warehouse", "GetStrings", {S("ChineseCode"), S("阿莫西林"), S("Py")}, false},
        {"admin", "GetStrings", {S("ChineseCode"), S("阿莫西林"), S("Py")}, true},
        {"nurse", "GetBlob", {S("EmrInpatient"), S("Emr"), S("995")}, true},
        {"cashier", "GetBlob", {S("EmrInpatient"), S("Emr"), S("995")}, false},
        {"cashier", "SetBlob", {S("EmrInpatient"), S("Emr"), S("995"), protocol::StreamToVariant("x")}, false},
        {"cashier", "GetReportFormat", {S("DefaultList")}, true},
    };
    // Ordering by ID keeps the joined text comparable between the two reads.
    const std::string groups = site.Column("select RightsList from DictUserGroup order by ID", "|");
    const std::string users = site.Column("select Password from BaseUser order by ID", "|");
    const std::string audit = site.Value("select count(*) from HandleLog");
    for (const Case& c : cases) {
        const Answer a = Call(c.role, c.command, c.in);
        // Names the failing row by role, command and first parameter, for instance "cashier
        // GetPage DictDepartment". Every row therefore needs at least one parameter, or at(0)
        // throws.
        const std::string what = std::string(c.role) + " " + c.command + " " + c.in.at(0).Text;
        if (c.allowed) {
            EXPECT_NE(Message(a), kNoRight) << what;
        } else {
            EXPECT_EQ(Message(a), kNoRight) << what;
        }
    }
    // Nothing a refusal touched was written.
    EXPECT_EQ(site.Column("select RightsList from DictUserGroup order by ID", "|"), groups);
    // Would catch the nurse's CorSingleSheet on BaseUser 1, which tries to replace the
    // administrator's password with X.
    EXPECT_EQ(site.Column("select Password from BaseUser order by ID", "|"), users);
    EXPECT_EQ(site.Value("select count(*) from HandleLog"), audit);
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='新科'"), "0");
    // The row named in the cashier's refused DelSingleSheet is still there.
    EXPECT_EQ(site.Value("select count(*) from BookInpatient where ID=1"), "1");
    // The cashier's refused SetBlob would have filled this column.
    EXPECT_EQ(site.Value("select count(*) from EmrInpatient where ID=995 and Emr is null"), "1");
}

TEST_F(Rights, AllInAnyLetterCaseIsEveryRightAndNamesTheSiteLacksAreRefused) {
    // Writes the list straight into the group of user 4, the cashier, and then logs in anew. The
    // mixed case is the point: 'aLL' has to open commands from three separate areas that this role
    // was refused before.
    site.Exec("update DictUserGroup set RightsList='aLL' where ID=(select UserGroupID from BaseUser where ID=4)");
    const std::string token = site.Login("4", "pw");
    for (const auto& [command, in] : std::vector<std::pair<std::string, TTransfeParams>>{
             {"PutFile", {S("ClientUpgrade/y.bin"), protocol::StreamToVariant("y")}},
             {"GetRs", {S("HandleLogDay"), S(""), S(""), S("")}},
             {"GetPage", {S("DictDepartment"), S("")}}}) {
        // Stricter than the role table: the command has to succeed, not merely get past the rights
        // check.
        EXPECT_TRUE(protocol::IsSuccess(site.Call(command, in, token).out)) << command;
    }
    // A definition the site does not declare serves nobody, not even "All".
    EXPECT_EQ(Message(site.Call("GetPage", {S("NoSuchPage"), S("")}, token)), "错误的数据库操作");
    // The session holds every right, so the answer is about the unknown name, which it repeats,
    // and not about rights.
    EXPECT_EQ(Message(site.Call("DirectUpdate", {S("NoSuchOperation"), S(""), S(""), S(""), S(""), S("")}, token)),
              "未知的操作：NoSuchOperation");
}

TEST_F(Rights, ARightsChangeHoldsForOpenSessionsFromTheirNextCommand) {
    const std::string group = site.Value("select UserGroupID from BaseUser where ID=4");
    const std::string name = site.Value("select Name from DictUserGroup where ID=" + group);
    const std::string rights = site.Value("select RightsList from DictUserGroup where ID=" + group);
    // Changes the list through the administrator's own command, as a client would, and sends the
    // group's present name along so that only the rights differ. The ASSERT leaves just this
    // lambda, not the test, and it needs the lambda to return void.
    auto regroup = [&](const std::string& list) {
        const Answer a = Call("admin", "CorSingleSheet",
                              {S("x"), S("DictUserGroup"), S(group), P({{"Name", name}, {"RightsList", list}})});
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    };
    const TTransfeParams departments{S("DictDepartment"), S("")};
    EXPECT_EQ(Message(Call("cashier", "GetPage", departments)), kNoRight);
    // The list is text with a comma after each code, so a code is added by appending it with its
    // own comma. The cashier does not log in again: the same token that was refused one line
    // earlier now has to succeed.
    regroup(rights + "270100,");
    EXPECT_TRUE(protocol::IsSuccess(Call("cashier", "GetPage", departments).out));
    // Taking the code away must work as promptly as granting it.
    regroup(rights);
    EXPECT_EQ(Message(Call("cashier", "GetPage", departments)), kNoRight);
    // Moved to another group, a user has that group's rights.
    const Answer moved = Call("admin", "CorSingleSheet",
                              {S("x"), S("BaseUser"), S("4"),
                               P({{"Name", "guofang"}, {"Password", ""}, {"UserGroupID", "1"}, {"PersonnelID",
                                  site.Value("select PersonnelID from BaseUser where ID=4")}})});
    ASSERT_TRUE(protocol::IsSuccess(moved.out)) << Message(moved);
    // The cashier's old group got its former list back above, so this success can come only from
    // the new group.
    EXPECT_TRUE(protocol::IsSuccess(Call("cashier", "GetPage", departments).out));
}

// Needs no server: definitions are added to a catalogue by hand. In each row the first list holds
// the read rights and the second the write rights.
TEST(RightsCatalogue, EveryDefinitionStatesValidRights) {
    using server::DefinitionRights;
    struct Case {
        DefinitionRights d;
        bool valid;
    };
    const std::vector<Case> cases = {
        {{"GetPage", "A", {"270100"}, {}}, true},
        {{"GetPage", "B", {}, {}}, false},            // no rights at all
        {{"GetPage", "C", {}, {"270100"}}, false},    // a page is read, never written
        {{"GetPage", "D", {"27O100"}, {}}, false},    // not a code
        {{"GetPage", "E", {""}, {}}, false},
        {{"SingleSheet", "F", {}, {"270100"}}, true},
        {{"SingleSheet", "G", {"*"}, {"270100"}}, true},
        {{"DirectUpdate", "H", {"150400"}, {}}, false},  // an operation writes
        {{"DirectUpdate", "I", {}, {"150400"}}, true},
        {{"GetSublist", "J", {"*"}, {}, true}, true},
        {{"GetRs", "K", {"*"}, {}, true}, false},      // only sub-lists take a condition value
        {{"NoSuchKind", "L", {"*"}, {}}, false},
    };
    server::RightsCatalogue catalogue;
    for (const Case& c : cases) {
        if (c.valid)
            EXPECT_NO_THROW(catalogue.Add(c.d)) << c.d.name;
        else
            EXPECT_ANY_THROW(catalogue.Add(c.d)) << c.d.name;
    }
    EXPECT_ANY_THROW(catalogue.Add({"getpage", "a", {"1"}, {}}));  // kinds are exact
    EXPECT_ANY_THROW(catalogue.Add({"GetPage", "a", {"1"}, {}}));  // names are not: a duplicate
    // Found although it was added as "F": look-up ignores the case of names, just as the duplicate
    // check does.
    ASSERT_NE(catalogue.Find("SingleSheet", "f"), nullptr);

    const DefinitionRights& sheet = *catalogue.Find("SingleSheet", "G");
    EXPECT_TRUE(server::MayUse("", sheet, false));  // "*": every logged-in user reads
    // The last argument asks about writing. G lets everyone read but writes only with 270100,
    // which this list lacks.
    EXPECT_FALSE(server::MayUse("100100,", sheet, true));
    EXPECT_TRUE(server::MayUse("270100,", sheet, true));
    // F has an empty read list, so the right to read comes from its write code alone.
    EXPECT_TRUE(server::MayUse("270100,", *catalogue.Find("SingleSheet", "F"), false));  // writers read
    EXPECT_TRUE(server::HasRight("all", "850000"));
    // Holding a single code does not amount to "All", while "All" covers any code.
    EXPECT_FALSE(server::HasRight("850000,", "All"));
    EXPECT_FALSE(server::HasRight("", "850000"));
}

// Starts one server per row with a single script text added, and expects the constructor to throw
// an error that names the culprit.
TEST(RightsCatalogue, TheServerRefusesToStartWhileADefinitionStatesNoRights) {
    struct Case {
        const char* script;
        const char* text;
        const char* named;  // part of the start error
    };
    // The named definition follows the table it is declared in, not the script that holds it: the
    // GetSearch row adds to Pages and is reported as GetPage DictDepartment. Where no definition
    // is left to name, the script's file name is expected.
    const std::vector<Case> cases = {
        {"GetPage", "Pages.Forgotten = {sql = 'select 1 as A'}\n", "GetPage Forgotten"},
        {"GetRs", "ServerRights.DirectUpdate.DAEnd2 = {read = Anyone}\n", "DirectUpdate DAEnd2"},
        {"SingleSheet", "Sheets.DictDepartment.write = {'27-0100'}\n", "27-0100"},
        // The same definition in two scripts.
        {"GetSearch", "Pages.DictDepartment = {sql = 'select 1', read = Anyone}\n", "GetPage DictDepartment"},
        // A script that states nothing at all.
        {"GetSublist", "Catalogue = nil\n", "GetSublist.ext"},
    };
    for (const Case& c : cases) {
        try {
            TestServer server("", false, [&](const std::filesystem::path& dir) {
                WriteSiteScripts(dir / "Ext", {{c.script, c.text}});
            });
            // Reached only when the constructor did not throw. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << c.named << ": started";
        } catch (const std::exception& e) {
            // Only the named part must occur in the error, so the wording around it is free to
            // change.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace orvane::test
