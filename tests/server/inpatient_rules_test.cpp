// The server keeps a stay's rules whatever a client sends: a bed holds one stay in the ward
// (also when two nurses assign it at once), a discharged stay takes no bed, transfer or
// prepayment, a stay is settled once (also by two cashiers at once) with amounts that follow
// from its charges, prepayments and reduction, and a cancelled settlement puts it back.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }
using Fields = std::vector<std::pair<std::string, std::string>>;

class InpatientRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(site.Login().empty());
        ward = site.Value("select ID from BaseOffice where Name='外科病区'");
        other_ward = site.Value("select ID from BaseOffice where Name='内科病区'");
        office = site.Value("select ID from BaseOffice where Name='外科'");
        // Beds no demo stay lies in.
        bed = site.Value("select ID from BaseBedCode where OfficeID=" + ward + " and Code='09'");
        bed2 = site.Value("select ID from BaseBedCode where OfficeID=" + ward + " and Code='10'");
        ASSERT_FALSE(bed.empty());
        ASSERT_FALSE(bed2.empty());
    }

    // The sheet's whole record as a screen sends it: the given fields, the others empty.
    static TTransfeParam Record(const std::string& table, const Fields& given) {
        static const std::map<std::string, std::string> columns = {
            {"BookInpatient", "PatientID,Name,BookDate,SexID,Age,Address,PostCode,Tel,Native,OfficeID,ApplyDoctorID,"
                              "DoctorID,WardOfficeID,BedID,InsuranceKindID,YbKindID,DiagnosisIn,IDCardNo,Householder,"
                              "ChangeNo,NCMSNo,YbCardNo,YbNo,YbSN,Memo,PersonnelID"},
            {"ChangeInpatient", "InpatientSN,ChangeDate,OfficeID,DoctorID,WardOfficeID,BedID,PersonnelID,Memo"},
            {"InpatientPrepay", "InpatientSN,PrepayDate,Amount,PersonnelID,Memo"},
            {"InpatientOut", "InpatientSN,OutDate,AmountDerate,AmountAdd,AmountFact,AmountChange,Cash,AmountChargeUp,"
                             "AmountPrepay,PersonnelID,YbOutCauseID,Diagnosis,IsYb,IsRed,YbPrepaySn,YbRedPrepaySn,"
                             "YbChargeSn,YbRedChargeSn"},
        };
        Fields all;
        std::stringstream names(columns.at(table));
        for (std::string c; std::getline(names, c, ',');) {
            std::string v;
            for (const auto& [k, value] : given)
                if (k == c) v = value;
            all.push_back({c, v});
        }
        return protocol::StreamToVariant(SheetPacket(all));
    }
    Answer Add(const std::string& table, const Fields& f) {
        return site.Call("AddSingleSheet", {S("tester"), S(table), S("0"), Record(table, f)});
    }
    Answer Cor(const std::string& table, const std::string& id, const Fields& f) {
        return site.Call("CorSingleSheet", {S("tester"), S(table), S(id), Record(table, f)});
    }
    // An admission into the bed (none for ""): {ID, serial}, or the refusal as serial "".
    std::pair<std::string, std::string> Admit(const std::string& in_bed, std::string* refusal = nullptr) {
        Fields f{{"Name", "住院测试"}, {"OfficeID", office}, {"WardOfficeID", ward}, {"InsuranceKindID", "1"},
                 {"YbKindID", "1"}, {"PersonnelID", "1"}};
        if (!in_bed.empty()) f.push_back({"BedID", in_bed});
        const Answer a = Add("BookInpatient", f);
        if (refusal) *refusal = Message(a);
        if (!protocol::IsSuccess(a.out)) return {"", ""};
        return {a.out[1].Text, a.out[2].Text};
    }
    Answer Transfer(const std::string& sn, const std::string& to_bed) {
        return Add("ChangeInpatient", {{"InpatientSN", sn}, {"OfficeID", office}, {"WardOfficeID", ward},
                                       {"BedID", to_bed}, {"PersonnelID", "1"}});
    }
    Answer Prepay(const std::string& sn, const std::string& amount) {
        return Add("InpatientPrepay", {{"InpatientSN", sn}, {"Amount", amount}, {"PersonnelID", "1"}});
    }
    // An executed charge of the stay (the order desks write these).
    void Charge(const std::string& sn, const std::string& price, const std::string& quantity = "1") {
        site.Exec("insert into DoctorAdviceBook(InpatientSN,ChargeKind,Code,Price,Quantity,QuantityFact,State) values('" +
                  sn + "','治疗费','F0009'," + price + "," + quantity + "," + quantity + ",2);"
                  "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values(@@IDENTITY,'2026-12-01')");
    }
    // A settlement as the screen computes it from the stay's charges, prepayment and reduction.
    Fields Settlement(const std::string& sn, const std::string& charged, const std::string& prepaid,
                      const std::string& derate, const std::string& total, const std::string& add,
                      const std::string& fact, const std::string& change) {
        return {{"InpatientSN", sn},   {"AmountChargeUp", charged}, {"AmountPrepay", prepaid},
                {"AmountDerate", derate}, {"Cash", total},          {"AmountAdd", add},
                {"AmountFact", fact},  {"AmountChange", change},    {"PersonnelID", "1"},
                {"IsYb", "0"},         {"IsRed", "0"}};
    }

    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    std::string ward, other_ward, office, bed, bed2;
};

TEST_F(InpatientRules, ABedHoldsOneStayInTheWard) {
    const auto [a_id, a] = Admit(bed);
    ASSERT_FALSE(a.empty());
    const std::string taken = "床位已被占用：住院编号 " + a;
    std::string refusal;
    EXPECT_EQ(Admit(bed, &refusal).second, "");
    EXPECT_EQ(refusal, taken);
    const auto [b_id, b] = Admit("");
    ASSERT_FALSE(b.empty());
    // Assigning the taken bed, or transferring into it, is refused; nothing was written.
    EXPECT_EQ(Message(Cor("BookInpatient", b_id, {{"Name", "住院测试"}, {"BedID", bed}})), taken);
    EXPECT_EQ(site.Value("select isnull(cast(BedID as varchar(10)),'none') from BookInpatient where ID=" + b_id),
              "none");
    EXPECT_EQ(Message(Transfer(b, bed)), taken);
    EXPECT_EQ(site.Value("select count(*) from ChangeInpatient where InpatientSN='" + b + "'"), "0");
    // Once the first stay moved on, the bed is free.
    EXPECT_EQ(Message(Transfer(a, bed2)), "");
    EXPECT_EQ(Message(Transfer(b, bed)), "");
    EXPECT_EQ(site.Value("select BedID from ViewInpatient where HandleSN='" + b + "'"), bed);
    EXPECT_EQ(site.Value("select BedID from ViewInpatient where HandleSN='" + a + "'"), bed2);
}

TEST_F(InpatientRules, ADischargedStayTakesNothingUntilItsSettlementIsCancelled) {
    const auto [id, sn] = Admit(bed);
    ASSERT_FALSE(sn.empty());
    Charge(sn, "120");
    ASSERT_EQ(Message(Prepay(sn, "100")), "");
    const Answer settled = Add("InpatientOut", Settlement(sn, "120", "100", "0", "120", "20", "20", "0"));
    ASSERT_EQ(Message(settled), "");
    const std::string out_id = settled.out[1].Text;
    const std::string gone = "住院编号：" + sn + "已出院";

    struct Case {
        const char* what;
        Answer answer;
    };
    const Case refused[] = {
        {"transfer", Transfer(sn, bed2)},
        {"prepayment", Prepay(sn, "50")},
        {"admission change", Cor("BookInpatient", id, {{"Name", "改名"}})},
        {"second settlement", Add("InpatientOut", Settlement(sn, "120", "100", "0", "120", "20", "20", "0"))},
    };
    for (const Case& c : refused) EXPECT_EQ(Message(c.answer), gone) << c.what;
    EXPECT_EQ(site.Value("select count(*) from InpatientOut where InpatientSN='" + sn + "'"), "1");
    EXPECT_EQ(site.Value("select Name from BookInpatient where ID=" + id), "住院测试");
    EXPECT_EQ(Message(site.Call("DelSingleSheet", {S("tester"), S("InpatientOut"), S(out_id)})),
              "出院结算不能删除，请取消出院");

    // Cancelled: in the ward again, in its bed; a second cancellation is refused.
    Fields cancel = Settlement(sn, "120", "100", "0", "120", "20", "20", "0");
    cancel.back().second = "1";
    EXPECT_EQ(Message(Cor("InpatientOut", out_id, cancel)), "");
    EXPECT_EQ(site.Rows("select IsOut,BedID from ViewInpatient where HandleSN='" + sn + "'", "/"), "0/" + bed);
    EXPECT_EQ(Message(Cor("InpatientOut", out_id, cancel)), "当前记录状态为已取消，无法完成操作");
    EXPECT_EQ(Message(Prepay(sn, "50")), "");
    EXPECT_EQ(Message(Prepay("ZZ-NONE", "50")), "住院编号不存在");
    EXPECT_EQ(Message(Prepay(sn, "0")), "金额必须大于0");
}

// The server stores a settlement only when its amounts follow from the stay as the settling
// screen computes them: total = charges - reduction (never below 0), due = total - prepayment
// (never below 0), paid at most what is due (the rest is owed), change = received - paid.
TEST_F(InpatientRules, ASettlementsAmountsFollowFromTheStay) {
    struct Case {
        const char* what;
        const char* charge;
        const char* prepay;
        const char* derate, *total, *add, *fact, *change;
        const char* message;
    };
    const char* wrong = "结算金额与住院费用不符，请重新选择住院编号后结算";
    const Case cases[] = {
        {"owes the difference", "350.5", "200", "0", "350.5", "150.5", "200", "49.5", ""},
        {"prepayment above the charges", "120", "500", "0", "120", "0", "0", "0", ""},
        {"reduction above the charges", "80", "100", "100", "0", "0", "0", "0", ""},
        {"pays part, owes the rest", "300", "100", "0", "300", "150", "150", "0", ""},
        {"total not reduced", "300", "100", "50", "300", "200", "200", "0", wrong},
        {"paying more than is due", "300", "100", "0", "300", "250", "250", "0", wrong},
        {"charges as the screen saw them earlier", "300", "100", "0", "290", "190", "190", "0", wrong},
        {"received less than paid", "300", "100", "0", "300", "200", "100", "-100", wrong},
    };
    for (const Case& c : cases) {
        const auto [id, sn] = Admit("");
        ASSERT_FALSE(sn.empty());
        Charge(sn, c.charge);
        ASSERT_EQ(Message(Prepay(sn, c.prepay)), "");
        const std::string seen = std::string(c.what) == "charges as the screen saw them earlier" ? "290" : c.charge;
        const Answer a = Add("InpatientOut", Settlement(sn, seen, c.prepay, c.derate, c.total, c.add, c.fact, c.change));
        EXPECT_EQ(Message(a), c.message) << c.what;
        EXPECT_EQ(site.Value("select count(*) from InpatientOut where InpatientSN='" + sn + "'"), *c.message ? "0" : "1")
            << c.what;
    }

    // A stay with a negative charge group is not settled.
    const auto [id, sn] = Admit("");
    Charge(sn, "30", "2");
    Charge(sn, "30", "-3");
    EXPECT_EQ(Message(Add("InpatientOut", Settlement(sn, "-30", "0", "0", "0", "0", "0", "0"))),
              "费用清单中，有为负数的记录，请修正后办理出院");
}

// Many nurses assign one bed at once, many cashiers settle one stay at once: one of each.
TEST_F(InpatientRules, OneBedOneStayAndOneSettlementUnderConcurrency) {
    std::vector<std::string> stays;
    for (int i = 0; i < 8; ++i) stays.push_back(Admit("").second);
    const auto [settled_id, settled] = Admit("");
    Charge(settled, "100");
    std::atomic<int> ready{0};
    std::vector<std::future<std::pair<std::string, std::string>>> answers;
    for (int t = 0; t < 8; ++t) {
        answers.push_back(std::async(std::launch::async, [&, t] {
            ++ready;
            while (ready < 8) std::this_thread::yield();
            const std::string bed_answer = Message(Transfer(stays[static_cast<std::size_t>(t)], bed));
            const std::string settle_answer =
                Message(Add("InpatientOut", Settlement(settled, "100", "0", "0", "100", "100", "100", "0")));
            return std::make_pair(bed_answer, settle_answer);
        }));
    }
    int beds = 0, settlements = 0;
    for (auto& f : answers) {
        const auto [bed_answer, settle_answer] = f.get();
        if (bed_answer.empty()) ++beds;
        else EXPECT_EQ(bed_answer.rfind("床位已被占用：住院编号 ", 0), 0u) << bed_answer;
        if (settle_answer.empty()) ++settlements;
        else EXPECT_EQ(settle_answer, "住院编号：" + settled + "已出院");
    }
    EXPECT_EQ(beds, 1);
    EXPECT_EQ(settlements, 1);
    EXPECT_EQ(site.Value("select count(*) from ViewInpatient where IsOut=0 and BedID=" + bed), "1");
    EXPECT_EQ(site.Value("select count(*) from InpatientOut where IsRed=0 and InpatientSN='" + settled + "'"), "1");
}

}  // namespace
}  // namespace orvane::test
