// Stock never goes wrong, whatever clients send: every path that takes stock out of a warehouse
// or a pharmacy refuses, inside its transaction, more than the store holds (naming the drug, the
// store and what it holds), also when many clients take the last units at once; documents are
// filled once and confirmed once; and the books balance after a long mixed sequence.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

// Wraps text as one call parameter. IDs and quantities travel as strings too, which is why the
// helpers below carry numbers as text.
TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
// The text of a refusal, or an empty string when the call succeeded. The tests compare it whole,
// so a changed wording fails them just as a changed number does.
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// Item rows of one UpdateRs call: {UpdateStatus, ID, MainID, code, quantity}.
struct Row {
    // 1 inserts the line, 2 corrects it, 3 deletes it.
    int status;
    // id stays empty for an insert and must be the stored line's ID for a correction or deletion;
    // main is the ID of the bill the line belongs to.
    std::string id, main, code, quantity;
};

// For every warehouse and pharmacy and test drug (T...): the stock the bills give, computed
// from the bill tables apart from the views; a row for each place where it is below zero or
// differs from the stock views.
constexpr const char* kUnbalanced =
    "select (select count(*) from ("
    " select B.W as W,B.Code as Code,sum(B.Q) as Q from ("
    "  select M.WarehouseID W,I.Code,I.Quantity Q from WarehouseIn M join WarehouseInItem I on I.MainID=M.ID"
    "  union all select M.WarehouseID,I.Code,-I.Quantity from WarehouseOut M join WarehouseOutItem I on I.MainID=M.ID"
    "  union all select M.WarehouseID,I.Code,I.CheckQuantity-I.AccountQuantity from WarehouseCheck M"
    "   join WarehouseCheckItem I on I.MainID=M.ID where M.IsFinish=1) B"
    " where B.Code like 'T%' group by B.W,B.Code) K"
    " left join ViewCurWarehouseStock V on V.WarehouseID=K.W and V.Code=K.Code"
    " where K.Q<0 or abs(K.Q-isnull(V.Stock,0))>0.0001)"
    "+(select count(*) from ("
    " select P.Code as Code,sum(P.Q) as Q from ("
    "  select I.Code,I.Quantity*C.StoreRate Q from WarehouseOut M join WarehouseOutItem I on I.MainID=M.ID"
    "   join BaseDrugCode C on C.Code=I.Code where M.IsDrugstoreConfirm=1"
    "   and M.Destination=(select ID from BaseOffice where Name='西药房')"
    "  union all select I.Code,-I.Quantity*C.StoreRate from WarehouseIn M join WarehouseInItem I on I.MainID=M.ID"
    "   join BaseDrugCode C on C.Code=I.Code where M.IsDrugstoreConfirm=1"
    "   and M.Source=(select ID from BaseOffice where Name='西药房')"
    "  union all select I.Code,-I.Quantity from ClinicDrugstoreOutItem I"
    "  union all select I.Code,-I.Quantity*I.Pairs from ClinicRecipe M join ClinicRecipeItem I on I.MainID=M.ID"
    "   where M.IsCharge=1 and M.IsRed=0) P"
    " where P.Code like 'T%' group by P.Code) K"
    " left join ViewCurDrugstoreStockXyf V on V.Code=K.Code"
    " where K.Q<0 or abs(K.Q-isnull(V.Stock,0))>0.0001)";

// Gives each test its own server object, three test drugs and a western medicine warehouse. Bill
// writes headers straight into the tables, while Lines and Op go through the server's calls, so
// the rules under test act on the lines and confirmations but not on the headers. The member
// warehouse steers Bill, Receipt and WarehouseStock alike.
class StockRules : public ::testing::Test {
protected:
    // The ASSERTs matter here: a fatal failure in SetUp keeps the test body from running against a
    // half-prepared site.
    void SetUp() override {
        ASSERT_FALSE(site.Login().empty());
        // The codes start with T because kUnbalanced looks at 'T%' only. StoreRate is the number
        // of sell units in one store unit: 1 盒 of T0001 is 10 粒, 1 袋 of T0002 is 1000 克, 1 盒 of
        // T0003 is 20 片. Warehouse quantities are in store units and pharmacy quantities in sell
        // units, so expected numbers change scale between the two.
        site.Exec("insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate) "
                  "select K.ID,1,'T0001','测试胶囊','0.25g*10','粒','盒',10 from DictDrugKind K where K.Name='西药';"
                  "insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate) "
                  "select K.ID,1,'T0002','测试草药','1kg','克','袋',1000 from DictDrugKind K where K.Name='中草药';"
                  "insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate) "
                  "select K.ID,1,'T0003','测试片','0.1g*20','片','盒',20 from DictDrugKind K where K.Name='西药';");
        // More than one warehouse may hold this kind of drug; min picks a single one, the same on
        // each run.
        warehouse = site.Value("select min(W.ID) from BaseWarehouse W join DictDrugKind K on K.ID=W.KindID where K.Name='西药'");
        warehouse_name = site.Value("select Name from BaseWarehouse where ID=" + warehouse);
        ASSERT_FALSE(warehouse.empty());
    }
    // The office ID as text, ready to be spliced into the SQL that Bill builds.
    std::string Office(const std::string& name) { return site.Value("select ID from BaseOffice where Name='" + name + "'"); }

    // A bill header written directly; its ID.
    std::string Bill(const std::string& table, const std::string& extra_columns = "", const std::string& extra = "") {
        // The counter goes up before use, so no two bills of one test share a HandleSN: S1, S2 and
        // so on.
        const std::string sn = "S" + std::to_string(++serial_);
        // These two tables take the warehouse and its kind from the BaseWarehouse row. Other
        // tables get only the HandleSN, so a stocktake has to pass its WarehouseID as an extra.
        // Both extras are appended as they stand and must begin with a comma and match in order,
        // for example ",Source" with "," + Office(...).
        if (table == "WarehouseIn" || table == "WarehouseOut")
            site.Exec("insert into " + table + "(HandleSN,Kind,WarehouseKindID,WarehouseID" + extra_columns +
                      ") select '" + sn + "','内部',KindID,ID" + extra + " from BaseWarehouse where ID=" + warehouse);
        else
            site.Exec("insert into " + table + "(HandleSN" + extra_columns + ") values('" + sn + "'" + extra + ")");
        // The highest ID is the new bill only while nobody else inserts into the table, so bills
        // have to be made before any parallel clients start.
        return site.Value("select max(ID) from " + table);
    }
    // Builds the packet a client would send for a set, one record per Row, and posts it in a
    // single UpdateRs call. Rows passed together therefore stand or fall together, which the tests
    // with two lines rely on.
    Answer Lines(const std::string& set, const std::vector<Row>& rows, bool warehouse_columns) {
        protocol::TDataSet ds;
        // The order counts, since the values below are set by position: 0 is the line ID, 1 the
        // bill, 2 the drug code, 3 the quantity.
        std::vector<std::string> cols{"ID", "MainID", "编码", "数量"};
        if (warehouse_columns)
            for (const char* c : {"库位", "单价", "有效期", "批号", "生产企业", "批准文号"}) cols.push_back(c);
        for (const auto& c : cols) ds.AddColumn(c, protocol::TFieldType::String, 40);
        // The status column is added last, so its position equals cols.size(): 4 for a pharmacy
        // set, 10 with the six warehouse columns.
        ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
        for (const Row& r : rows) {
            ds.Append();
            ds.SetString(0, r.id);
            ds.SetString(1, r.main);
            ds.SetString(2, r.code);
            ds.SetString(3, r.quantity);
            // The warehouse-only columns start out null; the price is filled in afterwards, as
            // this loop would wipe it if it ran later.
            for (std::size_t i = 4; i < cols.size(); ++i) ds.SetNull(static_cast<int>(i));
            if (warehouse_columns) ds.SetString(5, "1.5");  // 单价
            ds.SetInteger(static_cast<int>(cols.size()), r.status);
            ds.Post();
        }
        return site.Call("UpdateRs", {S(set), protocol::StreamToVariant(ds.SaveToBytes())});
    }
    Answer Warehouse(const std::string& set, const std::vector<Row>& rows) { return Lines(set, rows, true); }
    // Sends the operation name first, then its values, then pads with empty strings to 6
    // parameters for DirectUpdate and 5 for other commands. A confirmation with two values thus
    // sends three filled parameters and three empty ones, while BuyToOut with four values already
    // has its five.
    Answer Op(const std::string& command, const std::string& op, std::vector<std::string> p) {
        TTransfeParams in{S(op)};
        for (const auto& v : p) in.push_back(S(v));
        while (in.size() < (command == "DirectUpdate" ? 6u : 5u)) in.push_back(S(""));
        return site.Call(command, in);
    }
    // Stock as the server's own view reports it, in store units. A drug without a row in the view
    // reads as "0", so tests can compare with a number in either case.
    std::string WarehouseStock(const std::string& code) {
        return site.Value("select isnull((select Stock from ViewCurWarehouseStock where WarehouseID=" + warehouse +
                          " and Code='" + code + "'),0)");
    }
    // A receipt of quantity store units of code: its ID.
    std::string Receipt(const std::string& code, const std::string& quantity) {
        // The bill goes to whatever warehouse the member names at the moment of the call.
        const std::string id = Bill("WarehouseIn");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Message(Warehouse("WarehouseIn", {{1, "", id, code, quantity}})), "");
        return id;
    }
    // Confirmed warehouse issues to a pharmacy office of quantity store units.
    void ToPharmacy(const std::string& office, const std::string& code, const std::string& quantity) {
        // Receiving the same quantity first means the issue below has enough to take and leaves
        // the warehouse's stock where it was.
        Receipt(code, quantity);
        // The header is written as already confirmed, so the line added next counts as pharmacy
        // stock without a ConfirmWarehouseOut call.
        const std::string out = Bill("WarehouseOut", ",Destination,IsDrugstoreConfirm", "," + Office(office) + ",1");
        ASSERT_EQ(Message(Warehouse("WarehouseOut", {{1, "", out, code, quantity}})), "");
    }
    // The exact refusal for taking too much: drug, store, what it holds now, unit. The unit is the
    // store unit for a warehouse (盒) and the sell unit for a pharmacy (粒, 克).
    std::string Short(const std::string& drug, const std::string& store, const std::string& n, const std::string& unit) {
        return "库存不足：" + drug + "在" + store + "现有 " + n + " " + unit;
    }

    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    // ID and name of the current warehouse, the ID kept as text for SQL. A test that redirects
    // warehouse for a while leaves warehouse_name as it was, so refusals naming the warehouse
    // match only after the ID is put back.
    std::string warehouse, warehouse_name;
    // A plain int without locking: call Bill from one thread at a time.
    int serial_ = 0;
};

// One row of a step table: run makes the call, and check then reads back what the database holds.
struct Step {
    const char* what;
    std::function<Answer()> run;
    std::string answer;  // "" succeeds
    // May stay null in a table whose loop tests for it; calling an empty std::function throws.
    std::function<std::string()> check = nullptr;
    std::string checked = "";
};

// The steps form one story on a stock of 12 and depend on their order: it stays 12 through two
// refusals, drops to 0, goes back to 7 when the first issue is lowered to 5, and stays 7 to the
// end. A step put in between must keep those numbers.
TEST_F(StockRules, WarehouseIssuesTakeAtMostWhatTheWarehouseHolds) {
    Receipt("T0001", "12");
    const std::string a = Bill("WarehouseOut"), b = Bill("WarehouseOut");
    // The ID of the bill's only line, or an empty string while it has none. Refused steps expect
    // the empty string, which shows that no line was left behind.
    auto line = [&](const std::string& bill) { return site.Value("select ID from WarehouseOutItem where MainID=" + bill); };
    const std::string drug = "测试胶囊（T0001）";
    // Each call sits inside a lambda, so line(a) is looked up when its step runs, after the line
    // exists. The pair 7 and 6 fits line by line but makes 13 of 12, so the sum per call has to be
    // judged. In the raise to 13 the bill's own 5 count as available again: 5 + 7 in stock = 12,
    // which is the number the refusal names.
    const std::vector<Step> steps = {
        {"13 of 12", [&] { return Warehouse("WarehouseOut", {{1, "", a, "T0001", "13"}}); },
         Short(drug, warehouse_name, "12", "盒"), [&] { return line(a); }, ""},
        {"two lines of 7", [&] { return Warehouse("WarehouseOut", {{1, "", a, "T0001", "7"}, {1, "", a, "T0001", "6"}}); },
         Short(drug, warehouse_name, "12", "盒"), [&] { return line(a); }, ""},
        {"exactly 12", [&] { return Warehouse("WarehouseOut", {{1, "", a, "T0001", "12"}}); }, "",
         [&] { return WarehouseStock("T0001"); }, "0"},
        {"one more on another bill", [&] { return Warehouse("WarehouseOut", {{1, "", b, "T0001", "1"}}); },
         Short(drug, warehouse_name, "0", "盒"), [&] { return line(b); }, ""},
        {"the first lowered to 5", [&] { return Warehouse("WarehouseOut", {{2, line(a), a, "T0001", "5"}}); }, "",
         [&] { return WarehouseStock("T0001"); }, "7"},
        {"the first raised to 13: it held 12 before", [&] { return Warehouse("WarehouseOut", {{2, line(a), a, "T0001", "13"}}); },
         Short(drug, warehouse_name, "12", "盒"), [&] { return WarehouseStock("T0001"); }, "7"},
        {"8 of 7", [&] { return Warehouse("WarehouseOut", {{1, "", b, "T0001", "8"}}); },
         Short(drug, warehouse_name, "7", "盒"), [&] { return line(b); }, ""},
        {"a drug never received", [&] { return Warehouse("WarehouseOut", {{1, "", b, "T0003", "1"}}); },
         Short("测试片（T0003）", warehouse_name, "0", "盒"), [&] { return line(b); }, ""},
    };
    for (const Step& s : steps) {
        // The label goes into the failure text, as the line number is the same for all steps.
        EXPECT_EQ(Message(s.run()), s.answer) << s.what;
        if (s.check) {
            EXPECT_EQ(s.check(), s.checked) << s.what;
        }
    }
    // The books recomputed from the bills: receipts minus issues plus the differences of finished
    // stocktakes. The count is 0 when no place is negative and each agrees with its view to within
    // 0.0001; a place the view lacks is compared as 0.
    EXPECT_EQ(site.Value(kUnbalanced), "0");
}

// 10 came in and 8 left, so the receipt can go down to 8 and no further. Lowering it to 5 would
// leave the warehouse at -3.
TEST_F(StockRules, AReceiptWhoseUnitsLeftCannotShrinkBelowWhatLeft) {
    const std::string in = Receipt("T0001", "10");
    const std::string out = Bill("WarehouseOut");
    ASSERT_EQ(Message(Warehouse("WarehouseOut", {{1, "", out, "T0001", "8"}})), "");
    const std::string line = site.Value("select ID from WarehouseInItem where MainID=" + in);
    // Worded differently from Short: it names the least the receipt may hold, not the stock left.
    // A correction and a deletion get the same text.
    const std::string refusal = "库存不足：测试胶囊（T0001）在" + warehouse_name + "已出库，入库数量不能少于 8 盒";
    EXPECT_EQ(Message(Warehouse("WarehouseIn", {{2, line, in, "T0001", "5"}})), refusal);
    EXPECT_EQ(Message(Warehouse("WarehouseIn", {{3, line, in, "T0001", "10"}})), refusal);
    // A client naming another bill as the line's master changes nothing: the stored master counts.
    EXPECT_EQ(Message(Warehouse("WarehouseIn", {{3, line, Bill("WarehouseIn"), "T0001", "10"}})), refusal);
    // Three refusals later the stored quantity must still be the original one.
    EXPECT_EQ(site.Value("select Quantity from WarehouseInItem where ID=" + line), "10");
    // The boundary itself is allowed: 8 received against 8 issued leaves 0.
    EXPECT_EQ(Message(Warehouse("WarehouseIn", {{2, line, in, "T0001", "8"}})), "");
    EXPECT_EQ(WarehouseStock("T0001"), "0");
    EXPECT_EQ(site.Value(kUnbalanced), "0");
}

// Pharmacies count in sell units, and each has stock of its own: the herbal and the ward pharmacy
// get 1000 克 apiece, and a refusal must name the one that the set draws from.
TEST_F(StockRules, PharmacyIssuesAndChargesTakeAtMostWhatThePharmacyHolds) {
    ToPharmacy("西药房", "T0001", "2");  // 20 粒
    // The herbal pharmacy gets 1 袋 = 1000 克 through its own warehouse.
    const std::string herb_wh = site.Value("select min(W.ID) from BaseWarehouse W join DictDrugKind K on K.ID=W.KindID where K.Name='中草药'");
    // ToPharmacy works through the member warehouse, so the member is pointed at the herbal
    // warehouse for these two calls and then put back.
    const std::string keep = warehouse;
    warehouse = herb_wh;
    ToPharmacy("中草药房", "T0002", "1");
    ToPharmacy("住院药房", "T0002", "1");
    warehouse = keep;
    const std::string clinic = Bill("ClinicDrugstoreOut"), ward = Bill("WardDrugstoreOut");
    // Returns a lambda for the step table. It copies the arguments, since references to these
    // parameters would dangle by the time the step runs.
    auto out = [&](const std::string& set, const std::string& bill, const std::string& code, const std::string& q) {
        return [=, this] { return Lines(set, {{1, "", bill, code, q}}, false); };
    };
    // Counts the bill's lines when the step is checked, not when the table is built; the arguments
    // are copied for the same reason as above.
    auto lines = [&](const std::string& table, const std::string& bill) {
        return [=, this] { return site.Value("select count(*) from " + table + " where MainID=" + bill); };
    };
    // ClinicDrugstoreOut and DrugstoreOut both write to ClinicDrugstoreOutItem but draw on
    // different pharmacies, 西药房 and 中草药房. The accepted 15 of 20 leave the 5 粒 that the charges
    // below start from.
    const std::vector<Step> steps = {
        {"western 21 of 20", out("ClinicDrugstoreOut", clinic, "T0001", "21"), Short("测试胶囊（T0001）", "西药房", "20", "粒"),
         lines("ClinicDrugstoreOutItem", clinic), "0"},
        {"herbal 1001 of 1000", out("DrugstoreOut", clinic, "T0002", "1001"), Short("测试草药（T0002）", "中草药房", "1000", "克"),
         lines("ClinicDrugstoreOutItem", clinic), "0"},
        {"ward 1001 of 1000", out("WardDrugstoreOut", ward, "T0002", "1001"), Short("测试草药（T0002）", "住院药房", "1000", "克"),
         lines("WardDrugstoreOutItem", ward), "0"},
        {"western 15", out("ClinicDrugstoreOut", clinic, "T0001", "15"), "", lines("ClinicDrugstoreOutItem", clinic), "1"},
        {"ward exactly 1000", out("WardDrugstoreOut", ward, "T0002", "1000"), "", lines("WardDrugstoreOutItem", ward), "1"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Message(s.run()), s.answer) << s.what;
        // Each step here has a check, so it is called without a null test.
        EXPECT_EQ(s.check(), s.checked) << s.what;
    }
    // A charge of prescriptions holding more than the 5 粒 left is refused and charges nothing.
    site.Exec("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsFinish,IsCharge) values('RX-T1','V','西成药处方',1,0),"
              "('RX-T2','V','西成药处方',1,0);"
              "insert into ClinicRecipeItem(MainID,Code,Quantity,Pairs) select ID,'T0001',4,1 from ClinicRecipe where HandleSN='RX-T1';"
              "insert into ClinicRecipeItem(MainID,Code,Quantity,Pairs) select ID,'T0001',2,1 from ClinicRecipe where HandleSN='RX-T2';"
              "insert into ClinicCharge(HandleSN,ClinicSN,AmountShould) values('CT1','V',10);");
    const std::string charge = site.Value("select max(ID) from ClinicCharge");
    // Sends one charge row per prescription, all in one call, so the prescriptions are judged
    // together. The result is the refusal text, empty on success.
    auto pay = [&](std::vector<std::string> recipes) {
        protocol::TDataSet ds;
        for (const char* c : {"MainID", "处方编号", "总额", "注射费", "观察费", "西药费", "中成药费", "收费类别"})
            ds.AddColumn(c, protocol::TFieldType::String, 40);
        ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
        for (const auto& r : recipes) {
            ds.Append();
            // Column 0 is the charge, 1 the prescription number, 7 the charge category; the
            // amounts in between are all "1", as only the stock matters here.
            for (int i = 0; i < 8; ++i) ds.SetString(i, i == 0 ? charge : i == 1 ? r : i == 7 ? "门诊处方" : "1");
            ds.SetInteger(8, protocol::kStatusInserted);
            ds.Post();
        }
        return Message(site.Call("UpdateRs", {S("ClinicChargeRecipe"), protocol::StreamToVariant(ds.SaveToBytes())}));
    };
    // 4 and 2 would each fit into 5, but together they need 6. Checking the prescriptions one at a
    // time against the same stock would let this through.
    EXPECT_EQ(pay({"RX-T1", "RX-T2"}), Short("测试胶囊（T0001）", "西药房", "5", "粒"));
    // A sum of 0 over both shows that the first was not charged either.
    EXPECT_EQ(site.Value("select sum(IsCharge) from ClinicRecipe where HandleSN like 'RX-T%'"), "0");
    EXPECT_EQ(pay({"RX-T1"}), "");
    // 5 left minus the 4 of RX-T1. Charging is what takes the drug out of the pharmacy; the
    // uncharged RX-T2 takes nothing.
    EXPECT_EQ(site.Value("select Stock from ViewCurDrugstoreStockXyf where Code='T0001'"), "1");
    EXPECT_EQ(site.Value(kUnbalanced), "0");
}

// Follows one receipt of 12 盒 from the warehouse to the pharmacy and back, trying each one-time
// action a second time.
TEST_F(StockRules, WholeIssuesAndConfirmationsHappenOnceAndWithinStock) {
    const std::string in = Receipt("T0001", "12");
    const std::string sn = site.Value("select HandleSN from WarehouseIn where ID=" + in);
    // This bill takes 5 of the 12, so issuing the receipt as a whole finds only 7.
    const std::string other = Bill("WarehouseOut");
    ASSERT_EQ(Message(Warehouse("WarehouseOut", {{1, "", other, "T0001", "5"}})), "");
    // Issues the whole receipt, named by its HandleSN, to the western pharmacy. The same call is
    // repeated below under different stock.
    auto whole = [&] { return Message(Op("DirectInsert", "BuyToOut", {"2026-01-02", sn, Office("西药房"), "1"})); };
    // Counted before the refused attempt, to show that it leaves no bill header without lines.
    const std::string outs = site.Value("select count(*) from WarehouseOut");
    EXPECT_EQ(whole(), Short("测试胶囊（T0001）", warehouse_name, "7", "盒"));
    EXPECT_EQ(site.Value("select count(*) from WarehouseOut"), outs);
    // Correcting the other issue to 0 gives its 5 back, so the full 12 are there again.
    ASSERT_EQ(Message(Warehouse("WarehouseOut", {{2, site.Value("select ID from WarehouseOutItem where MainID=" + other), other,
                                                   "T0001", "0"}})), "");
    EXPECT_EQ(whole(), "");
    // Another 30 come in so that the repeat cannot fail for lack of stock; it has to be refused
    // because the receipt was already issued whole.
    ASSERT_EQ(Message(Warehouse("WarehouseIn", {{1, "", Bill("WarehouseIn"), "T0001", "30"}})), "");
    EXPECT_EQ(whole(), "采购入库单已整单出库");
    // The 12 are gone and the new 30 untouched: the repeat took nothing.
    EXPECT_EQ(WarehouseStock("T0001"), "30");

    // The pharmacy confirms the whole issue once, then returns stock it holds (120 粒), once.
    const std::string issued = site.Value("select max(ID) from WarehouseOut");
    auto confirm = [&](const char* op, const std::string& id) { return Message(Op("DirectUpdate", op, {id, "孙伟"})); };
    EXPECT_EQ(confirm("ConfirmWarehouseOut", issued), "");
    EXPECT_EQ(confirm("ConfirmWarehouseOut", issued), "已确认");
    EXPECT_EQ(confirm("ConfirmWarehouseOut", "987654"), "单据不存在");
    // A return is a warehouse receipt whose Source is the pharmacy. It takes stock from the
    // pharmacy only once it is confirmed.
    const std::string back = Bill("WarehouseIn", ",Source", "," + Office("西药房"));
    // Accepted although the pharmacy holds only 12 盒, since entering the line does not yet touch
    // its stock.
    ASSERT_EQ(Message(Warehouse("WarehouseIn", {{1, "", back, "T0001", "13"}})), "");
    // Confirming converts to sell units: 13 盒 are 130 粒 against the 120 held.
    EXPECT_EQ(confirm("ConfirmWarehouseIn", back), Short("测试胶囊（T0001）", "西药房", "120", "粒"));
    // The refusal must also leave the flag unset, otherwise the corrected return could not be
    // confirmed below.
    EXPECT_EQ(site.Value("select IsDrugstoreConfirm from WarehouseIn where ID=" + back), "0");
    // 12 盒 are exactly the 120 粒 held, so the confirmation passes and empties the pharmacy.
    ASSERT_EQ(Message(Warehouse("WarehouseIn", {{2, site.Value("select ID from WarehouseInItem where MainID=" + back), back,
                                                  "T0001", "12"}})), "");
    EXPECT_EQ(confirm("ConfirmWarehouseIn", back), "");
    EXPECT_EQ(confirm("ConfirmWarehouseIn", back), "已确认");
    EXPECT_EQ(site.Value("select isnull((select Stock from ViewCurDrugstoreStockXyf where Code='T0001'),0)"), "0");
    EXPECT_EQ(site.Value(kUnbalanced), "0");
}

// Covers InitRs, which generates the lines of a stocktake or price document, and then a correction
// that enters a negative count.
TEST_F(StockRules, DocumentsAreFilledOnceAndCountsAreNeverNegative) {
    const std::string check = Bill("WarehouseCheck", ",WarehouseID", "," + warehouse);
    const std::string finished = Bill("WarehouseCheck", ",WarehouseID,IsFinish", "," + warehouse + ",1");
    const std::string price = Bill("PriceDrug", ",KindID", ",1");
    auto init = [&](const char* set, const std::string& id) { return Message(site.Call("InitRs", {S(set), S(id)})); };
    // The total before any fill. Together with the lines of the one filled stocktake it must give
    // the total afterwards, which would expose lines added by a refused call under any bill.
    const std::string items = site.Value("select count(*) from WarehouseCheckItem");
    struct Case {
        const char* set;
        std::string id, answer;
    };
    // Order matters: each document is filled by its first call and refused on the second, so the
    // pairs must stay adjacent in this sense.
    const std::vector<Case> cases = {
        {"WarehouseCheck", "987654", "单据不存在，不能生成明细"},
        {"WarehouseCheck", finished, "单据已完成，不能生成明细"},
        {"WarehouseCheck", check, ""},
        {"WarehouseCheck", check, "明细已生成，不能重复生成"},
        {"PriceDrug", price, ""},
        {"PriceDrug", price, "明细已生成，不能重复生成"},
        {"ClinicDrugstoreCheck", "987654", "单据不存在，不能生成明细"},
    };
    for (const Case& c : cases) EXPECT_EQ(init(c.set, c.id), c.answer) << c.set << " " << c.id;
    const std::string filled = site.Value("select count(*) from WarehouseCheckItem where MainID=" + check);
    // Guards the comparison below, which would also hold if the fill had generated nothing.
    EXPECT_NE(filled, "0");
    EXPECT_EQ(site.Value("select count(*) from WarehouseCheckItem"), std::to_string(std::stoll(items) + std::stoll(filled)));
    // No stamp of a refused fill: the bills stamped are those of the one that ran.
    EXPECT_EQ(site.Value("select count(*) from WarehouseIn where CheckID=" + finished), "0");

    const std::string line = site.Value("select min(ID) from WarehouseCheckItem where MainID=" + check);
    protocol::TDataSet ds;
    for (const char* c : {"ID", "MainID", "编码", "账面数量", "盘点数量"}) ds.AddColumn(c, protocol::TFieldType::String, 40);
    ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
    ds.Append();
    // A correction of an existing line, with its own ID, bill and code, so that the counted
    // quantity of -1 is the one value to object to.
    for (int i = 0; i < 5; ++i)
        ds.SetString(i, i == 0 ? line : i == 1 ? check : i == 2 ? site.Value("select Code from WarehouseCheckItem where ID=" + line)
                                                   : i == 3 ? "0" : "-1");
    ds.SetInteger(5, protocol::kStatusModified);
    ds.Post();
    EXPECT_EQ(Message(site.Call("UpdateRs", {S("WarehouseCheck"), protocol::StreamToVariant(ds.SaveToBytes())})),
              "盘点数量不能小于0");
    // The message alone does not prove that nothing was written; this does.
    EXPECT_EQ(site.Value("select count(*) from WarehouseCheckItem where CheckQuantity<0"), "0");
}

// Many clients at once take the last units: the writes are serialized, so the sum issued never
// exceeds the stock and every refusal is the clean message.
TEST_F(StockRules, ClientsTakingTheLastUnitsAtOnceNeverTakeMoreThanThereIs) {
    Receipt("T0001", "5");
    // All sixteen bills are made here, before the threads start, because Bill relies on the
    // highest ID and an unlocked counter.
    std::vector<std::string> bills;
    for (int i = 0; i < 16; ++i) bills.push_back(Bill("WarehouseOut"));
    // A starting gate: each thread adds one and spins until all eight have arrived, so the calls
    // overlap as much as possible.
    std::atomic<int> ready{0};
    std::vector<std::future<std::string>> answers;
    for (int t = 0; t < 8; ++t) {
        // launch::async is required. A deferred task would run only inside get(), and the first
        // one would wait forever for the other seven. t is captured by value because the loop goes
        // on changing it.
        answers.push_back(std::async(std::launch::async, [&, t] {
            ++ready;
            while (ready < 8) std::this_thread::yield();
            std::string all;
            // Thread t takes bills 2t and 2t+1, so no two threads write to the same bill and they
            // compete for the stock alone.
            for (int k = 0; k < 2; ++k)
                all += Message(Warehouse("WarehouseOut", {{1, "", bills[static_cast<std::size_t>(t * 2 + k)], "T0001", "1"}})) + "\n";
            return all;
        }));
    }
    int ok = 0, refused = 0;
    for (auto& f : answers) {
        const std::string all = f.get();
        // Splits the answers at the line ends. A success is an empty message, so it shows up as an
        // empty piece: "\n" counts as one success.
        for (std::size_t p = 0, q; (q = all.find('\n', p)) != std::string::npos; p = q + 1) {
            const std::string m = all.substr(p, q - p);
            if (m.empty()) ++ok;
            else if (m == Short("测试胶囊（T0001）", warehouse_name, "0", "盒")) ++refused;
            else ADD_FAILURE() << m;
        }
    }
    // 16 attempts at 1 unit each against 5 in stock: 5 succeed and 11 are refused. As each takes a
    // single unit, a refusal can only come at stock 0, which is why the text above names 0.
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(refused, 11);
    EXPECT_EQ(WarehouseStock("T0001"), "0");

    // Two whole issues of one receipt at once: one of them.
    const std::string in = Receipt("T0003", "4");
    const std::string sn = site.Value("select HandleSN from WarehouseIn where ID=" + in);
    // The gate still stands at 8 from the first round; without the reset neither thread would wait
    // for the other.
    ready = 0;
    auto whole = [&] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        return Message(Op("DirectInsert", "BuyToOut", {"2026-01-02", sn, Office("西药房"), "1"}));
    };
    auto first = std::async(std::launch::async, whole), second = std::async(std::launch::async, whole);
    std::vector<std::string> both{first.get(), second.get()};
    // Either thread may win. Sorting puts the empty success first whichever it was.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"", "采购入库单已整单出库"}));
    EXPECT_EQ(WarehouseStock("T0003"), "0");
    EXPECT_EQ(site.Value(kUnbalanced), "0");
}

// A long random sequence of mixed documents (fixed seed): after every step the books balance.
TEST_F(StockRules, TheBooksBalanceAfterEveryStepOfAMixedSequence) {
    // mt19937 gives the same numbers for a seed on every platform, and pick uses a plain remainder
    // because the library's distributions may differ between implementations. A failing step can
    // therefore be repeated, but an added or removed draw changes everything after it.
    std::mt19937 random(1311);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> codes{"T0001", "T0003"};
    std::vector<std::string> receipts, issues, to_pharmacy;
    int refused = 0;
    for (int step = 0; step < 240; ++step) {
        const std::string code = codes[static_cast<std::size_t>(pick(2))];
        const std::string q = std::to_string(1 + pick(12));
        std::string answer, what;
        // Receipts and issues come up twice as often as each other kind of step. A case that finds
        // nothing to work on leaves answer empty, which counts as success, and the books are still
        // checked.
        switch (pick(8)) {
            case 0:
            case 1: {
                what = "receipt";
                const std::string id = Bill("WarehouseIn");
                answer = Message(Warehouse("WarehouseIn", {{1, "", id, code, q}}));
                // Remembered together with its drug only through the database, so the correction
                // case reads the code back from the line.
                receipts.push_back(id);
                break;
            }
            case 2:
            case 3: {
                what = "issue";
                // Half of the issues go to the western pharmacy, unconfirmed; a later step may
                // confirm them, and until then they count as gone from the warehouse but not as
                // pharmacy stock.
                const bool pharmacy = pick(2) == 0;
                const std::string id = pharmacy ? Bill("WarehouseOut", ",Destination", "," + Office("西药房"))
                                                 : Bill("WarehouseOut");
                answer = Message(Warehouse("WarehouseOut", {{1, "", id, code, q}}));
                (pharmacy ? to_pharmacy : issues).push_back(id);
                break;
            }
            case 4: {
                what = "receipt lowered or deleted";
                if (receipts.empty()) break;
                const std::string id = receipts[static_cast<std::size_t>(pick(static_cast<int>(receipts.size())))];
                const std::string line = site.Value("select min(ID) from WarehouseInItem where MainID=" + id);
                // An earlier step may have deleted this receipt's line.
                if (line.empty()) break;
                // The line may hold the other drug than the one drawn for this step.
                const std::string c = site.Value("select Code from WarehouseInItem where ID=" + line);
                // Corrects the line to 0 to 3 units or deletes it. The braces evaluate from left
                // to right, so the two draws keep a fixed order.
                answer = Message(Warehouse("WarehouseIn", {{pick(2) ? 2 : 3, line, id, c, std::to_string(pick(4))}}));
                break;
            }
            case 5: {
                what = "confirmation or pharmacy issue";
                if (to_pharmacy.empty()) break;
                if (pick(2)) {
                    const std::string id = to_pharmacy[static_cast<std::size_t>(pick(static_cast<int>(to_pharmacy.size())))];
                    answer = Message(Op("DirectUpdate", "ConfirmWarehouseOut", {id, "孙伟"}));
                    // The same bill can be picked again, so being told that it is already
                    // confirmed is a normal outcome here.
                    if (answer == "已确认") answer.clear();
                } else {
                    answer = Message(Lines("ClinicDrugstoreOut", {{1, "", Bill("ClinicDrugstoreOut"), code, std::to_string(pick(40))}}, false));
                }
                break;
            }
            case 6: {
                what = "return to the warehouse";
                const std::string id = Bill("WarehouseIn", ",Source", "," + Office("西药房"));
                answer = Message(Warehouse("WarehouseIn", {{1, "", id, code, std::to_string(pick(3))}}));
                // Confirmed only if the line was accepted. If the pharmacy holds too little, the
                // receipt stays unconfirmed: the warehouse has the units and the pharmacy keeps
                // its stock, and the recomputed books treat it the same way.
                if (answer.empty()) answer = Message(Op("DirectUpdate", "ConfirmWarehouseIn", {id, "孙伟"}));
                break;
            }
            default: {
                what = "stocktake";
                const std::string id = Bill("WarehouseCheck", ",WarehouseID", "," + warehouse);
                answer = Message(site.Call("InitRs", {S("WarehouseCheck"), S(id)}));
                if (!answer.empty()) break;
                // Sets the counted quantity directly to 0 to 19, past UpdateRs. If the fill made
                // no line for this drug, nothing changes.
                site.Exec("update WarehouseCheckItem set CheckQuantity=" + std::to_string(pick(20)) + " where MainID=" + id +
                          " and Code='" + code + "'");
                const int finishes = 1 + pick(2);  // some finished twice
                // The difference must enter the stock once, however often the flag is set.
                for (int f = 0; f < finishes; ++f) site.Exec("update WarehouseCheck set IsFinish=1 where ID=" + id);
                break;
            }
        }
        // Tests for the prefix, which the shortage message and the one for a shrunken receipt
        // share. Any other answer fails the test at once.
        if (answer.rfind("库存不足：", 0) == 0) {
            ++refused;
        } else {
            ASSERT_EQ(answer, "") << step << " " << what;
        }
        // Checked after refusals too, so a refused step that wrote something is caught at the step
        // that did it.
        ASSERT_EQ(site.Value(kUnbalanced), "0") << step << " " << what;
    }
    // Without a refusal the sequence would never have reached the limits and would prove little.
    EXPECT_GT(refused, 0);
}


// The shared rule mechanism: a rule checked after the writes (Saved) of a sheet, whose answer is
// its message, refuses the add and the correction in their transaction; rule shapes the server
// cannot run are refused at start.
TEST(SavedRules, ASheetRuleAfterTheWriteRefusesWithItsAnswerAndWritesNothing) {
    // The rule is a select on the row just written: it returns the refusal text for a name
    // containing x and '0' for any other.
    SiteServer site("", {{"SingleSheet",
                          "Sheets.DictDepartment.refuse = {Saved = {{\"select case when Name like '%x%' then "
                          "'名称不能含x：'+Name else '0' end from DictDepartment where ID={id}\"}}}\n"}});
    ASSERT_FALSE(site.Login().empty());
    auto add = [&](const std::string& name) {
        return Message(site.Call("AddSingleSheet", {S("admin"), S("DictDepartment"), S("0"),
                                                    protocol::StreamToVariant(SheetPacket({{"Name", name}, {"Memo", ""}}))}));
    };
    // Taken before the refused add, to show that it leaves no entry in HandleLog either.
    const std::string audit = site.Value("select count(*) from HandleLog");
    EXPECT_EQ(add("甲x"), "名称不能含x：甲x");
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='甲x'"), "0");
    EXPECT_EQ(site.Value("select count(*) from HandleLog"), audit);
    EXPECT_EQ(add("乙"), "");  // "0" is no refusal
    const std::string id = site.Value("select ID from DictDepartment where Name='乙'");
    // The stored name 乙 has no x, so this refusal can only come from a rule that already sees the
    // new name; the read below then shows that the write was undone.
    EXPECT_EQ(Message(site.Call("CorSingleSheet", {S("admin"), S("DictDepartment"), S(id),
                                                   protocol::StreamToVariant(SheetPacket({{"Name", "乙x"}, {"Memo", ""}}))})),
              "名称不能含x：乙x");
    EXPECT_EQ(site.Value("select Name from DictDepartment where ID=" + id), "乙");

    struct Case {
        const char* script;
        const char* text;
        const char* named;
    };
    // Four rules the server must not accept: one for bill lines without {main}, one that uses
    // {codes} in a Saved rule, one under Cor for UpdateRs, and one under the unknown key Save for
    // a sheet. The last column is the piece of the error that tells the script's writer where to
    // look.
    const std::vector<Case> cases = {
        {"GetRs", "ServerRights.UpdateRs.WarehouseOut.refuse = {Saved = {{'select 1 from T where ID={id}'}}}\n", "{main}"},
        {"GetRs", "ServerRights.UpdateRs.WarehouseOut.refuse = {Saved = {{'select 1 where 1 in ({codes}) and {main}=1'}}}\n",
         "codes"},
        {"GetRs", "ServerRights.UpdateRs.WarehouseOut.refuse = {Cor = {{'select {main}', 'x'}}}\n", "refuse.Cor"},
        {"SingleSheet", "Sheets.DictDepartment.refuse = {Save = {{'select {id}', 'x'}}}\n", "refuse.Save"},
    };
    for (const Case& c : cases) {
        // The refusal has to come out of the constructor as an exception; reaching the line after
        // it means the server started with the rule.
        try {
            TestServer server("", false, [&](const std::filesystem::path& dir) {
                WriteSiteScripts(dir / "Ext", {{c.script, c.text}});
            });
            ADD_FAILURE() << c.text << ": started";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace orvane::test
