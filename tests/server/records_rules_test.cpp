// Imaging reports, surgery and birth certificates on the server, whatever a client sends: a
// discharged stay takes no imaging report, surgery or surgery line (an outpatient's report is
// taken); a surgery line is refunded once and a refunded line is neither corrected nor deleted;
// a finished surgery or certificate is neither corrected nor deleted; a department's record
// template names its department, a personal one its person too.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using Fields = std::vector<std::pair<std::string, std::string>>;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

class RecordsRules : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(site.Login().empty());
        // The lowest number of each sort is looked up, so no test depends on a fixed number in the
        // demo data: a stay in the ward, a discharged one and an outpatient visit.
        stay = site.Value("select min(HandleSN) from ViewInpatient where IsOut=0");
        gone = site.Value("select min(HandleSN) from ViewInpatient where IsOut=1");
        visit = site.Value("select min(HandleSN) from ClinicRegister");
        // With no such row the value is empty; stopping here keeps the tests from running against
        // a patient that does not exist.
        for (const std::string* v : {&stay, &gone, &visit}) ASSERT_FALSE(v->empty());
    }

    // The sheet's whole record as a screen sends it: the given fields, the others empty.
    static TTransfeParam Record(const std::string& table, const Fields& given) {
        static const std::map<std::string, std::string> columns = {
            {"ImagingReport", "PatientSN,PatientKind,Name,SexID,Age,Address,Tel,Office,Doctor,BedCode,KindID,PartID,"
                              "MethodID,ImagingID,ImagingNo,Distance1,Distance2,Distance3,CheckView,Diagnosis,"
                              "CheckDate,ReportDate,ReportDoctorID,AuditDoctorID,ImagingTemplateSN"},
            {"SurgeryBook", "PatientSN,PatientKind,SurgeryDate,Diagnosis,DiagnosisAfter,SurgeonID,Assistant1ID,"
                            "Assistant2ID,AnesthetistID,DruggistID,AnaesthesiaID,NurseCircuitID,NurseScrubID,"
                            "PersonnelID,IncisionKindID,IsFinish"},
            {"BaseEmrTemplate", "Name,KindID,OfficeID,PersonnelID,EmrKindID,Memo"},
            {"BirthCertificate", "Name,SexID,BirthTime,Weeks,Weight,Height,Province,City,County,Hospital,CertificateNo,"
                                 "MotherName,MotherAge,MotherCountry,MotherNation,MotherAddress,MotherIDType,MotherIDNo,"
                                 "FatherName,FatherAge,FatherCountry,FatherNation,FatherAddress,FatherIDType,FatherIDNo,"
                                 "DeliverPersonnelID,IssuePersonnelID,IssueHospital,IssueDate,Receiver,IsFinish"},
        };
        Fields all;
        std::stringstream names(columns.at(table));
        for (std::string c; std::getline(names, c, ',');) {
            std::string v;
            // A listed column takes the last given value of that name, or stays empty. For
            // BaseEmrTemplate with just Name and KindID given, the other four of its six columns
            // go out empty. A given name that is not in the list is dropped without a word, so a
            // misspelt field in a test shows up as an empty one.
            for (const auto& [k, value] : given)
                if (k == c) v = value;
            all.push_back({c, v});
        }
        return protocol::StreamToVariant(SheetPacket(all));
    }
    // The 0 stands where a correction sends the row's ID. On success the second value of the
    // answer holds the new ID, which the tests read from out[1].
    Answer Add(const std::string& table, const Fields& f) {
        return site.Call("AddSingleSheet", {S("tester"), S(table), S("0"), Record(table, f)});
    }
    // Sends the whole record again, so a field the test leaves out goes to the server as empty,
    // not as unchanged.
    Answer Cor(const std::string& table, const std::string& id, const Fields& f) {
        return site.Call("CorSingleSheet", {S("tester"), S(table), S(id), Record(table, f)});
    }
    Answer Del(const std::string& table, const std::string& id) {
        return site.Call("DelSingleSheet", {S("tester"), S(table), S(id)});
    }
    // KindID is read from the part with the lowest ID and PartID is that same lowest ID, so kind
    // and part belong together.
    Fields Report(const std::string& patient) {
        return {{"PatientSN", patient}, {"Name", "影像测试"}, {"Doctor", "吴磊"},
                {"KindID", site.Value("select top 1 KindID from BaseImagingPart order by ID")},
                {"PartID", site.Value("select min(ID) from BaseImagingPart")},
                {"MethodID", site.Value("select min(ID) from BaseImagingMethod")},
                {"Distance2", "5"}, {"CheckView", "所见"}, {"Diagnosis", "结论"},
                {"ReportDate", "2026-01-02"}, {"ReportDoctorID", "1"}};
    }
    // The line IDs travel as one text of quoted numbers with commas between, such as '7','8'; the
    // caller adds the quotes.
    Answer Refund(const std::string& ids) {
        return site.Call("DirectUpdate", {S("SurgeryRefund"), S("2026-01-03"), S("1"), S("测试退费"), S(ids), S("")});
    }
    // Surgery lines as the registration sends them: (ID or "", kind, code, status).
    Answer Lines(const std::string& main, const std::vector<std::tuple<std::string, std::string, std::string, int>>& l) {
        // Price 12.5 and quantity 2 are the same for each line sent. They differ from the 100 and
        // 1 that Surgery stores for its first line, so a change that got through would show.
        protocol::TDataSet ds;
        const std::vector<std::string> cols{"ID", "MainID", "类别", "编码", "价格", "数量"};
        for (const auto& c : cols) ds.AddColumn(c, protocol::TFieldType::String, 40);
        ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
        for (const auto& [id, kind, code, status] : l) {
            const std::vector<std::string> values{id, main, kind, code, "12.5", "2"};
            ds.Append();
            for (std::size_t i = 0; i < values.size(); ++i) {
                // An empty text is sent as null, which is how a new line goes out without an ID.
                if (values[i].empty()) ds.SetNull(static_cast<int>(i));
                else ds.SetString(static_cast<int>(i), values[i]);
            }
            // The status column was added after the six text columns, so its index is 6. The tests
            // send 1 for a new line, 2 for a corrected and 3 for a deleted one.
            ds.SetInteger(static_cast<int>(cols.size()), status);
            ds.Post();
        }
        return site.Call("UpdateRs", {S("SurgeryBookItem"), protocol::StreamToVariant(ds.SaveToBytes())});
    }
    // A surgery of the stay with two lines: its ID.
    std::string Surgery(const std::string& sn) {
        // Written straight to the database, past the server's rules: that is how a discharged stay
        // can have a surgery at all in these tests. The serial gives each surgery of a test its
        // own number, T1, T2 and so on.
        site.Exec("insert into SurgeryBook(HandleSN,PatientSN,PatientKind,SurgeryDate,IsFinish) values('T" +
                  std::to_string(++serial) + "','" + sn + "','住院患者','2026-01-02',0)");
        const std::string id = site.Value("select max(ID) from SurgeryBook");
        // The operation fee goes in first, so it has the lower ID; the tests tell the two lines
        // apart by min(ID) and max(ID).
        site.Exec("insert into SurgeryBookItem(MainID,Kind,Code,Price,Quantity) values(" + id + ",'手术费','F0012',100,1),(" +
                  id + ",'材料费','M0001',3.5,2)");
        return id;
    }

    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    std::string stay, gone, visit;
    int serial = 0;
};

TEST_F(RecordsRules, AnImagingReportIsTakenForAnOutpatientOrAStayInTheWardNotForADischargedStay) {
    const std::string reports = "select count(*) from ImagingReport";
    const std::string before = site.Value(reports);
    // Outpatient: no stay, taken.
    const Answer a = Add("ImagingReport", Report(visit));
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    const std::string id = a.out[1].Text;
    EXPECT_EQ(site.Value("select PatientSN from ImagingReport where ID=" + id), visit);
    // In the ward: taken.
    EXPECT_EQ(Message(Add("ImagingReport", Report(stay))), "");
    // Discharged: refused with the stay's text, nothing stored.
    EXPECT_EQ(Message(Add("ImagingReport", Report(gone))), "住院编号：" + gone + "已出院");
    // Two more than before: the outpatient's and the ward's. The refused one left nothing.
    EXPECT_EQ(site.Value(reports), std::to_string(std::stoi(before) + 2));
    // A stored report is not moved to a discharged stay.
    EXPECT_EQ(Message(Cor("ImagingReport", id, Report(gone))), "住院编号：" + gone + "已出院");
    EXPECT_EQ(site.Value("select PatientSN from ImagingReport where ID=" + id), visit);
    // One written for a stay that left the ward since stays as it is.
    site.Exec("insert into ImagingReport(PatientSN,Name,Doctor,KindID,PartID,MethodID,Distance2,CheckView,Diagnosis,"
              "ReportDate,ReportDoctorID) select '" + gone + "',Name,Doctor,KindID,PartID,MethodID,Distance2,CheckView,"
              "Diagnosis,ReportDate,ReportDoctorID from ImagingReport where ID=" + id);
    // The row above was copied by SQL with the discharged stay's number, since the server would
    // refuse to add it.
    const std::string old = site.Value("select max(ID) from ImagingReport");
    // Deleting is refused by the stay that the stored report names; the request itself carries
    // just the table and the ID.
    EXPECT_EQ(Message(Del("ImagingReport", old)), "住院编号：" + gone + "已出院");
    EXPECT_EQ(site.Value("select count(*) from ImagingReport where ID=" + old), "1");
}

TEST_F(RecordsRules, ASurgeryLineIsRefundedOnceAndARefundedLineStaysAsItIs) {
    const std::string id = Surgery(stay);
    const std::string first = site.Value("select min(ID) from SurgeryBookItem where MainID=" + id);
    const std::string second = site.Value("select max(ID) from SurgeryBookItem where MainID=" + id);
    ASSERT_EQ(Message(Refund("'" + first + "'")), "");
    EXPECT_EQ(site.Rows("select IsRed,RedCause from SurgeryBookItem where ID=" + first), "1|测试退费");
    // The surgery itself is marked as soon as one of its lines is refunded, though the other is
    // not.
    EXPECT_EQ(site.Value("select IsRed from SurgeryBook where ID=" + id), "1");
    // Again, alone or with a line not refunded: refused, nothing changes.
    const std::string stamp = "select RedDate from SurgeryBookItem where ID=" + first;
    const std::string when = site.Value(stamp);
    // The second list puts the open line first. A server that refunded line by line until it met
    // the refunded one would have changed it by then, so its IsRed must still be 0 and the first
    // line's date unchanged.
    for (const std::string& ids : {"'" + first + "'", "'" + second + "','" + first + "'"}) {
        SCOPED_TRACE(ids);
        EXPECT_EQ(Message(Refund(ids)), "已退费");
        EXPECT_EQ(site.Value(stamp), when);
        EXPECT_EQ(site.Value("select IsRed from SurgeryBookItem where ID=" + second), "0");
    }
    // The registration can neither correct nor delete the refunded line; the other line it can.
    EXPECT_EQ(Message(Lines(id, {{first, "手术费", "F0012", 2}})), "已退费，不能修改");
    EXPECT_EQ(Message(Lines(id, {{first, "手术费", "F0012", 3}})), "已退费，不能删除");
    // Lines sent 12.5 and 2 both times; the stored 100 and 1 show that neither call wrote.
    EXPECT_EQ(site.Rows("select Price,Quantity from SurgeryBookItem where ID=" + first), "100|1");
    EXPECT_EQ(Message(Lines(id, {{second, "材料费", "M0001", 2}})), "");
    EXPECT_EQ(site.Value("select Quantity from SurgeryBookItem where ID=" + second), "2");
}

TEST_F(RecordsRules, ADischargedStayTakesNoSurgeryLinesOrRefunds) {
    const std::string id = Surgery(gone);
    const std::string line = site.Value("select min(ID) from SurgeryBookItem where MainID=" + id);
    EXPECT_EQ(Message(Refund("'" + line + "'")), "住院编号：" + gone + "已出院");
    EXPECT_EQ(site.Value("select IsRed from SurgeryBookItem where ID=" + line), "0");
    // An empty ID with status 1 is a new line. The count below stays at the two lines that Surgery
    // wrote.
    EXPECT_EQ(Message(Lines(id, {{"", "手术费", "F0012", 1}})), "住院编号：" + gone + "已出院");
    EXPECT_EQ(site.Value("select count(*) from SurgeryBookItem where MainID=" + id), "2");
    EXPECT_EQ(Message(Add("SurgeryBook", {{"PatientSN", gone}, {"PatientKind", "住院患者"}, {"IsFinish", "0"}})),
              "住院编号：" + gone + "已出院");
    // A stay number that is not known gets its own text, different from that of a discharged stay.
    EXPECT_EQ(Message(Add("SurgeryBook", {{"PatientSN", "ZY-none"}, {"IsFinish", "0"}})), "住院编号不存在");
}

TEST_F(RecordsRules, AFinishedSurgeryOrCertificateIsNeitherCorrectedNorDeleted) {
    const Answer s = Add("SurgeryBook", {{"PatientSN", stay}, {"PatientKind", "住院患者"}, {"IsFinish", "0"}});
    ASSERT_TRUE(protocol::IsSuccess(s.out)) << Message(s);
    const std::string surgery = s.out[1].Text;
    // Unfinished: corrected, and finished by the correction.
    EXPECT_EQ(Message(Cor("SurgeryBook", surgery, {{"PatientSN", stay}, {"Diagnosis", "阑尾炎"}, {"IsFinish", "1"}})), "");
    // The stored state decides, not the one sent: with IsFinish 0 in the request the finished
    // surgery is still refused, so a correction cannot reopen it.
    EXPECT_EQ(Message(Cor("SurgeryBook", surgery, {{"PatientSN", stay}, {"Diagnosis", "改"}, {"IsFinish", "0"}})),
              "已完成，不能修改");
    EXPECT_EQ(Message(Del("SurgeryBook", surgery)), "已完成，不能删除");
    EXPECT_EQ(site.Rows("select Diagnosis,IsFinish from SurgeryBook where ID=" + surgery), "阑尾炎|1");

    // A certificate can be finished from the moment it is added; the rule then holds at once, with
    // no correction in between.
    const Answer b = Add("BirthCertificate", {{"Name", "新生儿"}, {"IsFinish", "1"}});
    ASSERT_TRUE(protocol::IsSuccess(b.out)) << Message(b);
    const std::string cert = b.out[1].Text;
    EXPECT_EQ(Message(Cor("BirthCertificate", cert, {{"Name", "改名"}, {"IsFinish", "0"}})), "已完成，不能修改");
    EXPECT_EQ(Message(Del("BirthCertificate", cert)), "已完成，不能删除");
    EXPECT_EQ(site.Value("select Name from BirthCertificate where ID=" + cert), "新生儿");
    // An unfinished one is corrected.
    const Answer t = Add("BirthCertificate", {{"Name", "临时"}, {"IsFinish", "0"}});
    ASSERT_TRUE(protocol::IsSuccess(t.out)) << Message(t);
    EXPECT_EQ(Message(Cor("BirthCertificate", t.out[1].Text, {{"Name", "正式"}, {"IsFinish", "1"}})), "");
}

// The record template's kinds with what they need, as the template form asks for them.
TEST_F(RecordsRules, ATemplateOfADepartmentOrPersonNamesThem) {
    const std::string office = site.Value("select ID from BaseOffice where Name='内科'");
    const std::string doctor = site.Value("select ID from BasePersonnel where Name='张建国'");
    const std::string kind = site.Value("select min(ID) from DictEmrKind");
    // Kind 1 needs neither, kind 2 a department, kind 3 a department and a person; kind 3 is tried
    // with each of the two missing. The office and person values are looked up above by name, so
    // they are real IDs.
    const struct {
        const char* name;
        const char* template_kind;
        std::string office, person;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"规则标准", "1", "", "", nullptr},
        {"规则科室缺科室", "2", "", "", "请选择：应用科室"},
        {"规则科室", "2", office, "", nullptr},
        {"规则个人缺人员", "3", office, "", "请选择：应用人员"},
        {"规则个人缺科室", "3", "", doctor, "请选择：应用科室"},
        {"规则个人", "3", office, doctor, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = Add("BaseEmrTemplate", {{"Name", c.name}, {"KindID", c.template_kind}, {"OfficeID", c.office},
                                                 {"PersonnelID", c.person}, {"EmrKindID", kind}});
        if (c.refusal) {
            EXPECT_EQ(Message(a), c.refusal);
            // Each case has a name of its own, so counting by name tells whether this one was
            // stored.
            EXPECT_EQ(site.Value(std::string("select count(*) from BaseEmrTemplate where Name='") + c.name + "'"), "0");
        } else {
            EXPECT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        }
    }
}

}  // namespace
}  // namespace orvane::test
