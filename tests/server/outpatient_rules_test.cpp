// The outpatient state rules as the server enforces them, through raw commands: whatever a
// client sends, a visit is cancelled once on its day while unused, a charge line is refunded or
// cancelled once (also by two cashiers at the same moment), a prescription is charged once and
// only when finished, and the site's declared sheet and item-set rules hold.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// Tests put rows in place by direct SQL, bypassing the rules, and then send commands through the
// server, where the rules apply. ChargeLines extends this fixture with bills and their lines.
class OutpatientRules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(site.Login().empty()); }
    // A row inserted by SQL into table; its ID.
    std::string Insert(const std::string& table, const std::string& sql) {
        site.Exec(sql);
        // The highest ID is the new row only while IDs rise and nobody else inserts into the table
        // in between, so call this before starting parallel clients.
        return site.Value("select max(ID) from " + table);
    }
    // The date is counted from the database clock: 0 is today, -1 yesterday. The running number
    // keeps HandleSN distinct, for example V0-1, V-1-2 and V0-3.
    std::string Visit(int day_offset) {
        return Insert("ClinicRegister", "insert into ClinicRegister(HandleSN,Name,RegisterDate,IsRed) values('V" +
                                            std::to_string(day_offset) + "-" + std::to_string(++serial_) +
                                            "','测试',dateadd(day," + std::to_string(day_offset) + ",GETDATE()),0)");
    }
    // Blank texts fill the list up to six entries, the operation included. RecipeDrugSend with two
    // values gets three blanks; a refund with five values gets none.
    Answer Update(const std::string& op, const std::vector<std::string>& p) {
        TTransfeParams in{S(op)};
        for (const auto& v : p) in.push_back(S(v));
        while (in.size() < 6) in.push_back(S(""));
        return site.Call("DirectUpdate", in);
    }
    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    int serial_ = 0;
};

TEST_F(OutpatientRules, AVisitIsCancelledOnceOnItsDayWhileNothingWasDoneForIt) {
    const std::string today = Visit(0), yesterday = Visit(-1), used = Visit(0), charged = Visit(0);
    // Both rows take HandleSN from the visit itself, so they truly belong to it. One visit gets
    // just a prescription and the other just a bill, which tests each kind of use separately.
    site.Exec("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind) select 'R1',HandleSN,'西成药处方' "
              "from ClinicRegister where ID=" + used + ";"
              "insert into ClinicCharge(HandleSN,ClinicSN) select 'C1',HandleSN from ClinicRegister "
              "where ID=" + charged);
    // The date sent is fixed while the visits are dated by the database clock, so the expected
    // answers do not depend on the client's date being the current day.
    auto red = [&](const std::string& id) { return Update("RegisterRed", {"2026-12-14", "1", "病人离开", id}); };
    struct Case {
        std::string id;
        const char* answer;  // "" succeeds
    };
    // Run in order against the same rows: the first entry cancels today's visit, and the second
    // needs that to have happened. The last one sends an ID that is not a plain number and expects
    // it to be refused as a parameter.
    const std::vector<Case> cases = {
        {today, ""},
        {today, "已退号"},
        {yesterday, "只能退当日的挂号"},
        {used, "已使用，不能退号"},
        {charged, "已使用，不能退号"},
        {"987654", "挂号记录不存在"},
        {"1 or 1=1", "参数不合法"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message(red(c.id)), c.answer) << c.id;
    // Sorting by ID gives the order of creation: today, yesterday, used, charged. Only the first
    // may be marked, which also shows that the refused calls touched no other visit.
    EXPECT_EQ(site.Column("select IsRed from ClinicRegister where ID in (" + today + "," + yesterday + "," + used + "," +
                          charged + ") order by ID"),
              "1,0,0,0");
    EXPECT_EQ(site.Value("select RedCause from ClinicRegister where ID=" + today), "病人离开");
}

TEST_F(OutpatientRules, OnlyAPaidPrescriptionIsDispensedAndOnlyOnce) {
    // The IDs are set by hand so the sends can name them directly. 9801 is paid, 9802 is finished
    // but unpaid, and 9803 is paid but marked IsRed, which must count as not paid.
    site.Exec("insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsFinish,IsCharge,IsRed) values"
              "(9801,'S1','V','西成药处方',1,1,0),(9802,'S2','V','西成药处方',1,0,0),"
              "(9803,'S3','V','西成药处方',1,1,1);");
    auto send = [&](const std::string& id) { return Update("RecipeDrugSend", {"7", id}); };
    EXPECT_EQ(Message(send("9801")), "");
    EXPECT_EQ(Message(send("9801")), "已发药");
    EXPECT_EQ(Message(send("9802")), "未收费，不能发药");
    EXPECT_EQ(Message(send("9803")), "未收费，不能发药");  // refunded
    EXPECT_EQ(Message(send("9899")), "处方不存在");
    // 9801 stays at 1 after its second, refused send; the other two were never marked.
    EXPECT_EQ(site.Column("select IsSend from ClinicRecipe where ID>9800 order by ID"), "1,0,0");
}

// A bill of today (or of offset days) with n lines of 10.00; its ID.
class ChargeLines : public OutpatientRules {
protected:
    // The bill row is inserted first because its lines need its ID as MainID. A day_offset of -1
    // dates it yesterday by the database clock.
    std::string Bill(int lines, int day_offset = 0) {
        const std::string bill = Insert("ClinicCharge", "insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,AmountShould) "
                                        "values('B" + std::to_string(++serial_) + "','V',dateadd(day," +
                                        std::to_string(day_offset) + ",GETDATE()),10)");
        for (int i = 0; i < lines; ++i)
            site.Exec("insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind) "
                      "values(" + bill + ",'X',10,1,10,'治疗费')");
        return bill;
    }
    // The bill's line after its first n.
    std::string Line(const std::string& bill, int n) {
        // Skips the n lowest IDs of the bill and takes the next: n=0 skips nothing and gives the
        // first line, n=1 the second. The same ordering in both selects is what makes the position
        // reliable.
        const std::string lines = "ClinicChargeItem where MainID=" + bill;
        return site.Value("select top 1 ID from " + lines + " and ID not in (select top " + std::to_string(n) +
                          " ID from " + lines + " order by ID) order by ID");
    }
    // Refund and cancellation take the same values in the same order, so one helper serves both
    // and op alone decides which is done.
    Answer Refund(const std::string& op, const std::string& bill, const std::string& line) {
        return Update(op, {"1", "2026-12-14", "多收", bill, line});
    }
};

TEST_F(ChargeLines, ALineIsRefundedOrCancelledOnceAndCancelledOnlyOnItsDay) {
    // Three lines let one be refunded, one cancelled and one left alone as a control; the old
    // bill's line is for the rule about the day.
    const std::string bill = Bill(3), old = Bill(1, -1);
    const std::string a = Line(bill, 0), b = Line(bill, 1);
    struct Case {
        const char* op;
        std::string bill, line;
        const char* answer;
    };
    // The order matters, since each repeated line builds on the state left by an earlier entry. A
    // refund and a cancellation exclude each other, and the refusal names the state the line is
    // already in. The old line is refused a cancellation first, then refunded.
    const std::vector<Case> cases = {
        {"ClinicChargeRed", bill, a, ""},
        {"ClinicChargeRed", bill, a, "当前记录状态为已退费，无法完成操作"},
        {"ClinicChargeCancel", bill, a, "当前记录状态为已退费，无法完成操作"},
        {"ClinicChargeCancel", bill, b, ""},
        {"ClinicChargeCancel", bill, b, "当前记录状态为已取消，无法完成操作"},
        {"ClinicChargeRed", bill, b, "当前记录状态为已取消，无法完成操作"},
        {"ClinicChargeCancel", old, Line(old, 0), "只能取消当日的收费"},
        {"ClinicChargeRed", old, Line(old, 0), ""},  // a refund has no day
        {"ClinicChargeRed", bill, Line(old, 0), "收费明细不存在"},  // a line of another bill
    };
    for (const Case& k : cases) EXPECT_EQ(Message(Refund(k.op, k.bill, k.line)), k.answer) << k.op << " " << k.line;
    // 2 stands for a refunded line, 1 for a cancelled one and 0 for the untouched third line.
    EXPECT_EQ(site.Column("select IsRed from ClinicChargeItem where MainID=" + bill + " order by ID"), "2,1,0");
}

TEST_F(ChargeLines, TwoCashiersRefundingOneLineAtOnceRefundItOnce) {
    // Each round: two clients start together on a fresh line; exactly one refunds it.
    for (int round = 0; round < 12; ++round) {
        const std::string bill = Bill(1), line = Line(bill, 0);
        // A starting gate: each client adds one and spins until both have arrived, so their calls
        // go out as close together as possible. It is made anew each round, as it must start at 0.
        std::atomic<int> ready{0};
        auto cashier = [&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            return Message(Refund("ClinicChargeRed", bill, line));
        };
        // The async policy is essential. A deferred task would run inside the first get() and wait
        // forever for a second client that had not started.
        auto first = std::async(std::launch::async, cashier), second = std::async(std::launch::async, cashier);
        // Both results are collected before the round ends, so the bill, line and gate captured by
        // reference outlive the threads.
        std::vector<std::string> answers{first.get(), second.get()};
        // Either client may win. Sorting puts the empty success text first, so one comparison fits
        // both outcomes and still demands exactly one success.
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers, (std::vector<std::string>{"", "当前记录状态为已退费，无法完成操作"})) << round;
        EXPECT_EQ(site.Value("select count(*) from ClinicChargeItem where ID=" + line + " and IsRed=2"), "1");
    }
}

TEST_F(OutpatientRules, APrescriptionIsChargedOnceAndOnlyWhenFinished) {
    site.Exec("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsFinish,IsCharge) values"
              "('RX-OPEN','V','西成药处方',0,0),('RX-DONE','V','西成药处方',1,0);");
    // Sends one new charge line that ties prescription sn to the given bill. The amounts are the
    // same in every call, so the answers differ only by the bill and the prescription's state.
    auto charge = [&](const std::string& bill, const std::string& sn) {
        protocol::TDataSet ds;
        for (const char* c : {"MainID", "处方编号", "总额", "注射费", "观察费", "西药费", "中成药费", "收费类别"})
            ds.AddColumn(c, protocol::TFieldType::String, 40);
        ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
        ds.Append();
        // Values are set by column name, so this list need not follow the order in which the
        // columns were added.
        for (const auto& [c, v] : std::vector<std::pair<std::string, std::string>>{
                 {"MainID", bill}, {"处方编号", sn}, {"总额", "12.50"}, {"注射费", "0"}, {"观察费", "0"},
                 {"西药费", "12.50"}, {"中成药费", "0"}, {"收费类别", "门诊处方"}})
            ds.SetString(ds.ColumnIndex(c), v);
        ds.SetInteger(ds.ColumnIndex(protocol::kUpdateStatusColumn), protocol::kStatusInserted);
        ds.Post();
        return site.Call("UpdateRs", {S("ClinicChargeRecipe"), protocol::StreamToVariant(ds.SaveToBytes())});
    };
    const std::string first =
        Insert("ClinicCharge", "insert into ClinicCharge(HandleSN,ClinicSN,AmountShould) values('CB1','V',12.5)");
    const std::string second =
        Insert("ClinicCharge", "insert into ClinicCharge(HandleSN,ClinicSN,AmountShould) values('CB2','V',12.5)");
    // Its amount due is 0 although the line sent still says 12.50, so the refusal expected below
    // must come from the bill and not from the line.
    const std::string nothing =
        Insert("ClinicCharge", "insert into ClinicCharge(HandleSN,ClinicSN,AmountShould) values('CB0','V',0)");
    // The refused attempt must leave the bill usable: the next call charges another prescription
    // to the same bill.
    EXPECT_EQ(Message(charge(first, "RX-OPEN")), "处方未完成，不能收费：RX-OPEN");
    EXPECT_EQ(Message(charge(first, "RX-DONE")), "");
    // A different bill is used, so it is the prescription's own state that blocks the second
    // charge.
    EXPECT_EQ(Message(charge(second, "RX-DONE")), "处方已收费，不能重复收费：RX-DONE");
    EXPECT_EQ(Message(charge(second, "RX-NONE")), "处方不存在：RX-NONE");
    // A bill with nothing to take gets no lines, as the screen refuses it.
    site.Exec("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsFinish,IsCharge) values"
              "('RX-ZERO','V','西成药处方',1,0)");
    EXPECT_EQ(Message(charge(nothing, "RX-ZERO")), "应收金额为0，无需收费");
    // The prescription was finished and unpaid, and the refusal must leave it so, ready to be
    // charged later.
    EXPECT_EQ(site.Value("select IsCharge from ClinicRecipe where HandleSN='RX-ZERO'"), "0");
    // The link still points to the first bill, so the refused second charge did not take the
    // prescription over.
    EXPECT_EQ(site.Value("select ChargeID from ClinicRecipe where HandleSN='RX-DONE'"), first);
    EXPECT_EQ(site.Value("select count(*) from ClinicChargeItem where MainID=" + second), "0");
}

// The mechanism the site's state rules use: declared per sheet and per item set, run in the
// write's transaction, refusing with the declared text.
TEST(SiteStateRules, DeclaredRulesRefuseCorrectionsDeletionsAndItemSaves) {
    // Each rule pairs a counting query with a refusal text, and a count above zero refuses. {id}
    // stands for the row being corrected or deleted, {main} for the item set being saved. With
    // Memo='锁定' on row 91 the count is 1 and the correction is refused; for row 92 it is 0 and the
    // correction passes.
    SiteServer site("", {{"SingleSheet",
                          "Sheets.DictDepartment.refuse = {Cor = {{\"select count(*) from DictDepartment "
                          "where ID={id} and Memo='锁定'\", \"已锁定，不能修改\"}}, Del = {{\"select count(*) from "
                          "BaseOffice where DepartmentID={id}\", \"已有科室，不能删除\"}}}\n"},
                         {"GetRs",
                          "ServerRights.UpdateRs.BaseComboCharge.refuse = {Save = {{\"select count(*) from "
                          "BaseComboCharge where ID={main} and Enabled=0\", \"已停用，不能修改\"}}}\n"}});
    ASSERT_FALSE(site.Login().empty());
    // 91 is locked against correction, 92 has an office that blocks deletion, and 93 has neither.
    site.Exec("insert into DictDepartment(ID,Name,Memo) values(91,'甲','锁定'),(92,'乙',''),(93,'丙','');"
              "insert into BaseOffice(Name,DepartmentID) values('乙一',92);");
    auto cor = [&](const std::string& id) {
        return site.Call("CorSingleSheet", {S("x"), S("DictDepartment"), S(id),
                                            protocol::StreamToVariant(SheetPacket({{"Name", "新" + id}, {"Memo", ""}}))});
    };
    auto del = [&](const std::string& id) { return site.Call("DelSingleSheet", {S("x"), S("DictDepartment"), S(id)}); };
    // Taken before the refused calls, so an equal count afterwards shows that a refusal leaves no
    // log entry either.
    const std::string audit = site.Value("select count(*) from HandleLog");
    EXPECT_EQ(Message(cor("91")), "已锁定，不能修改");
    EXPECT_EQ(Message(del("92")), "已有科室，不能删除");
    EXPECT_EQ(site.Value("select count(*) from HandleLog"), audit);  // nothing written
    // The same row was just refused deletion: Cor and Del rules are separate, and an office blocks
    // only the latter.
    EXPECT_EQ(Message(cor("92")), "");
    EXPECT_EQ(Message(del("93")), "");
    // 91 keeps its name, 92 has the new one and 93 is gone, which covers both refusals and both
    // successes in one read.
    EXPECT_EQ(site.Column("select Name from DictDepartment where ID>90 order by ID"), "甲,新92");

    const std::string combo = site.Value("select min(ID) from BaseComboCharge");
    // Disables an existing item set, so the declared query finds one row when the save names this
    // ID as its main record.
    site.Exec("update BaseComboCharge set Enabled=0 where ID=" + combo);
    protocol::TDataSet items;
    for (const char* c : {"MainID", "编码", "数量"}) items.AddColumn(c, protocol::TFieldType::String, 40);
    items.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
    items.Append();
    // Cells are set by position here, following the order in which the columns were added; the
    // status is the fourth, index 3.
    items.SetString(0, combo);
    items.SetString(1, "X");
    items.SetString(2, "1");
    items.SetInteger(3, protocol::kStatusInserted);
    items.Post();
    EXPECT_EQ(Message(site.Call("UpdateRs", {S("BaseComboCharge"), protocol::StreamToVariant(items.SaveToBytes())})),
              "已停用，不能修改");
}

}  // namespace
}  // namespace orvane::test
