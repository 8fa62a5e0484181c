// Doctor's orders on the server, whatever clients send: an order is executed (and charged) once a
// day however many clients execute it at once; nothing is executed, refunded or dispensed for a
// stay that has left the ward; dispensing takes no more than the dispenser's pharmacy holds, and
// a return puts the drugs back once.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

class OrderRules : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(site.Login().empty());
        // A drug of its own, so that no demo movement touches its stock.
        site.Exec("insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate) "
                  "select K.ID,1,'T0101','测试注射液','2ml','支','盒',10 from DictDrugKind K where K.Name='西药'");
        stay = site.Value("select min(HandleSN) from ViewInpatient where IsOut=0 and BedID is not null");
        ASSERT_FALSE(stay.empty());
        today = site.Value("select CONVERT(varchar(10),GETDATE(),23)");
    }
    Answer Op(const std::string& op, std::vector<std::string> p) {
        TTransfeParams in{S(op)};
        for (const auto& v : p) in.push_back(S(v));
        while (in.size() < 6u) in.push_back(S(""));
        return site.Call("DirectUpdate", in);
    }
    // A proofread, audited order of the stay from `begin`: its ID.
    std::string Order(const std::string& sn, const std::string& kind, const std::string& code,
                      const std::string& quantity, int kind_id = 1, const std::string& begin = "2020-01-01") {
        site.Exec("insert into DoctorAdviceBook(ParentID,InpatientSN,KindID,ChargeKind,AdviceDate,Code,Price,"
                  "AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,BeginDate,EndDate,State,IsAudit) values(0,'" +
                  sn + "'," + std::to_string(kind_id) + ",'" + kind + "','" + begin + "','" + code + "',2.5," +
                  "(select ID from DictAdministrationMethod where Name='肌肉注射'),1," + quantity + "," + quantity + ",'" +
                  begin + "','',1,1)");
        return site.Value("select max(ID) from DoctorAdviceBook");
    }
    std::string Executions(const std::string& id, const std::string& date) {
        return site.Value("select count(*) from DoctorAdviceExecute where DoctorAdviceID=" + id + " and ExecDate='" + date + "'");
    }
    // Pharmacy stock of T0101 in the western pharmacy, as the stock view counts it.
    std::string Stock() {
        return site.Value("select isnull((select Stock from ViewCurDrugstoreStockXyf where Code='T0101'),0)");
    }
    // A dispensing bill of the dispenser's: its ID.
    std::string SendBill(const std::string& dispenser) {
        site.Exec("insert into DoctorAdviceDrugSend(HandleSN,WardOfficeID,SendDate,SendKind,PersonnelID) values('T" +
                  std::to_string(++serial) + "',(select WardOfficeID from ViewInpatient where HandleSN='" + stay +
                  "'),'" + today + "','非口服',(select ID from BasePersonnel where Name='" + dispenser + "'))");
        return site.Value("select max(ID) from DoctorAdviceDrugSend");
    }
    // Confirmed warehouse issues of store units of T0101 to the western pharmacy.
    void Receive(const std::string& boxes) {
        site.Exec("insert into WarehouseOut(HandleSN,Kind,WarehouseKindID,WarehouseID,Destination,IsDrugstoreConfirm) "
                  "select 'W" + std::to_string(++serial) + "','内部出库',KindID,ID,(select ID from BaseOffice where Name='西药房'),1 "
                  "from BaseWarehouse where Name='西药库'");
        site.Exec("insert into WarehouseOutItem(MainID,Code,Quantity) values((select max(ID) from WarehouseOut),'T0101'," +
                  boxes + ")");
    }

    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    std::string stay, today;
    int serial = 0;
};

// Many clients execute the same orders for the same day at once (double clicks, two nurses,
// retries): each order gets one execution row for the day, and each call answers success.
TEST_F(OrderRules, ExecutingTheSameOrdersAtOnceChargesEachOnce) {
    const std::string a = Order(stay, "治疗费", "F0012", "1");
    const std::string b = Order(stay, "西药", "T0101", "2");
    const std::string t = Order(stay, "化验费", "F0002", "1", 2);  // temporary: ends with its execution
    const std::string ids = "'" + a + "','" + b + "','" + t + "'";
    const std::string fee_before = site.Value("select count(*) from ViewInpatientFee where InpatientSN='" + stay + "'");
    constexpr int kClients = 8;
    std::atomic<int> ready{0};
    std::vector<std::future<std::string>> answers;
    for (int c = 0; c < kClients; ++c) {
        answers.push_back(std::async(std::launch::async, [&] {
            ++ready;
            while (ready < kClients) std::this_thread::yield();
            std::string all;
            for (int k = 0; k < 3; ++k) all += Message(Op("DAExec", {"1", today, stay, ids}));
            return all;
        }));
    }
    for (auto& f : answers) EXPECT_EQ(f.get(), "");
    for (const std::string& id : {a, b, t}) EXPECT_EQ(Executions(id, today), "1") << id;
    EXPECT_EQ(site.Value("select count(*) from ViewInpatientFee where InpatientSN='" + stay + "'"),
              std::to_string(std::stoi(fee_before) + 3));
    EXPECT_EQ(site.Value("select State from DoctorAdviceBook where ID=" + a), "2");
    EXPECT_EQ(site.Value("select State from DoctorAdviceBook where ID=" + t), "3");
    // The next day the long-term orders run again; the ended one does not.
    const std::string tomorrow = site.Value("select CONVERT(varchar(10),dateadd(day,1,GETDATE()),23)");
    EXPECT_EQ(Message(Op("DAExec", {"1", tomorrow, stay, ids})), "");
    EXPECT_EQ(Executions(a, tomorrow), "1");
    EXPECT_EQ(Executions(t, tomorrow), "0");
    // The database itself keeps one row per order and day.
    EXPECT_THROW(site.Exec("insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values(" + a + ",'" + today + "')"),
                 std::exception);
}

// A stay that left the ward: no execution, refund or dispensing through raw commands; nothing
// changes.
TEST_F(OrderRules, AStayOutOfTheWardIsRefusedEveryOrderOperation) {
    const std::string out = site.Value("select min(HandleSN) from ViewInpatient where IsOut=1");
    ASSERT_FALSE(out.empty());
    const std::string id = Order(out, "西药", "T0101", "1");
    const std::string executed = site.Value("select max(E.ID) from DoctorAdviceExecute E join DoctorAdviceBook B on "
                                            "B.ID=E.DoctorAdviceID where B.InpatientSN='" + out + "' and E.IsRed=0");
    ASSERT_FALSE(executed.empty());
    const std::string rows = site.Value("select count(*) from DoctorAdviceExecute");
    const std::string discharged = "住院编号：" + out + "已出院";
    EXPECT_EQ(Message(Op("DAExec", {"1", today, out, "'" + id + "'"})), discharged);
    EXPECT_EQ(Message(Op("DARefund", {today, "1", "测试", "'" + executed + "'"})), discharged);
    site.Exec("insert into DoctorAdviceExecute(DoctorAdviceID,ExecuterID,ExecDate) values(" + id + ",1,'" + today + "')");
    Receive("10");
    EXPECT_EQ(Message(Op("DADrugSend", {SendBill("孙伟"), today, "'" + id + "'"})), discharged);
    EXPECT_EQ(site.Value("select count(*) from DoctorAdviceExecute where IsRed=1 and ID=" + executed), "0");
    EXPECT_EQ(site.Value("select count(*) from DoctorAdviceExecute where IsSend=1 and DoctorAdviceID=" + id), "0");
    EXPECT_EQ(site.Value("select count(*) from DoctorAdviceExecute"), std::to_string(std::stoi(rows) + 1));
    EXPECT_EQ(Message(Op("DAExec", {"1", today, "NOSUCHSTAY", "'" + id + "'"})), "住院编号不存在");
}

// Dispensing takes from the dispenser's pharmacy: beyond its stock it is refused naming the drug,
// the pharmacy and what it holds; within it the stock falls by the dispensed quantity; a second
// dispensing of the same lines is refused; a refund and return put the drugs back once.
TEST_F(OrderRules, DispensingTakesOnlyWhatThePharmacyHoldsAndAReturnGivesItBackOnce) {
    const std::string id = Order(stay, "西药", "T0101", "15");
    ASSERT_EQ(Message(Op("DAExec", {"1", today, stay, "'" + id + "'"})), "");
    Receive("1");  // 10 支
    ASSERT_EQ(Stock(), "10");
    const std::string bill = SendBill("孙伟");
    EXPECT_EQ(Message(Op("DADrugSend", {bill, today, "'" + id + "'"})), "库存不足：测试注射液（T0101）在西药房现有 10 支");
    EXPECT_EQ(Stock(), "10");
    // A dispenser who is no pharmacist dispenses nothing.
    EXPECT_EQ(Message(Op("DADrugSend", {SendBill("赵丽"), today, "'" + id + "'"})), "摆药员不是药房人员");

    Receive("1");
    ASSERT_EQ(Message(Op("DADrugSend", {bill, today, "'" + id + "'"})), "");
    EXPECT_EQ(Stock(), "5");
    EXPECT_EQ(Message(Op("DADrugSend", {SendBill("孙伟"), today, "'" + id + "'"})), "已摆药");
    EXPECT_EQ(Stock(), "5");

    const std::string execution = site.Value("select ID from DoctorAdviceExecute where DoctorAdviceID=" + id);
    ASSERT_EQ(Message(Op("DARefund", {today, "1", "停药", "'" + execution + "'"})), "");
    EXPECT_EQ(Message(Op("DARefund", {today, "1", "停药", "'" + execution + "'"})), "已退费");
    site.Exec("insert into DoctorAdviceDrugRedSend(HandleSN,SendDate) values('R1','" + today + "')");
    const std::string back = site.Value("select max(ID) from DoctorAdviceDrugRedSend");
    ASSERT_EQ(Message(Op("DADrugRefundSend", {back, today, "'" + id + "'"})), "");
    EXPECT_EQ(Stock(), "20");
    EXPECT_EQ(Message(Op("DADrugRefundSend", {back, today, "'" + id + "'"})), "已退药");
    EXPECT_EQ(Stock(), "20");
}

}  // namespace
}  // namespace orvane::test
