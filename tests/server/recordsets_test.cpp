// Record-set commands against a real server on a copy of the demo site: stock-takes, snapshots and
// price sheets filled on the server, and edited detail grids written back.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TFieldType;
using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) {
    return TTransfeParam::String(s);
}
std::string Message(const Answer& a) {
    return protocol::FailureMessage(a.out);
}

// A client's edited grid: the bookkeeping columns, then text columns by name.
class Grid {
  public:
    // Three bookkeeping columns come first, so the caller's column number i sits at index i + 3.
    // Row counts on this order when it fills them by number.
    explicit Grid(const std::vector<std::string>& columns) : names_(columns) {
        ds_.AddColumn("序号", TFieldType::Integer);
        ds_.AddColumn("UpdateStatus", TFieldType::Integer);
        ds_.AddColumn("NoSort", TFieldType::Integer);
        for (const auto& c : columns) ds_.AddColumn(c, TFieldType::String, 200);
    }
    // One row with its change mark; values in column order, nullopt for null.
    Grid& Row(int status, const std::vector<std::optional<std::string>>& values) {
        ds_.Append();
        ds_.SetInteger(0, static_cast<std::int32_t>(ds_.RecordCount() + 1));
        // The change marks used below: 1 a new row, 2 a corrected one, 3 a deleted one, 0 an
        // unchanged one.
        ds_.SetInteger(1, status);
        ds_.SetInteger(2, 0);
        // The values must be no more than the columns named in the constructor, and in their
        // order; a column without a value is not set.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int col = static_cast<int>(i) + 3;
            // Null and empty text are sent apart, and the server keeps them apart: in the
            // prescription test one Dosage ends as an empty text and another as null.
            values[i] ? ds_.SetString(col, *values[i]) : ds_.SetNull(col);
        }
        ds_.Post();
        return *this;
    }
    TTransfeParam Stream() { return protocol::StreamToVariant(ds_.SaveToBytes()); }

  private:
    std::vector<std::string> names_;
    protocol::TDataSet ds_;
};

class RecordSets : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(site.Login().empty()); }
    Answer Init(const std::string& name, const std::string& main_id) {
        return site.Call("InitRs", {S(name), S(main_id)});
    }
    Answer Update(const std::string& name, Grid& grid) {
        return site.Call("UpdateRs", {S(name), grid.Stream()});
    }

    SiteServer site;
};

// ---------------------------------------------------------------------------------------------
// Stock-takes of the pharmacies.

// Warehouse bills 9141+n from (In) and to (Out) pharmacy office n.
std::string WarehouseBills() {
    // The place in this list gives the bill its ID: n = 0 is 9141 for 门诊药房, n = 4 is 9145 for
    // 住院药房. The expected keys HI9141 to HO9145 rest on this order.
    const char* offices[] = {"门诊药房", "药房", "西药房", "中草药房", "住院药房"};
    std::string sql;
    // One insert for each of the two tables, with the same five IDs in both. The receipt names the
    // pharmacy in Source, the issue in Destination. For n = 1 the first insert gets
    // ,(9142,'H1','退库入库',1,1,...) with the ID of 药房 looked up by name.
    for (const bool in : {true, false}) {
        sql += std::string("insert into ") + (in ? "WarehouseIn" : "WarehouseOut") +
               "(ID,HandleSN,Kind,WarehouseKindID,WarehouseID," + (in ? "Source" : "Destination") +
               ") values";
        for (int n = 0; n < 5; ++n) {
            sql += std::string(n ? "," : "") + "(" + std::to_string(9141 + n) + ",'H" +
                   std::to_string(n) + "','" + (in ? "退库入库" : "内部出库") +
                   "',1,1,(select ID from BaseOffice where Name='" + offices[n] + "'))";
        }
        sql += ";";
    }
    return sql;
}

// Stock movements of every kind, none counted yet (but one pharmacy receipt counted before);
// prescriptions 9101 and 9103 were charged and refunded, 9102 and 9104 charged.
const std::string kMovements =
    "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsRed,IsCharge) values"
    "(9101,'P9101','V1','西成药处方',1,1),(9102,'P9102','V1','西成药处方',0,1),"
    "(9103,'P9103','V1','中草药处方',1,1),(9104,'P9104','V1','中草药处方',0,1);"
    "insert into ClinicDrugstoreIn(ID,HandleSN,DrugKindID,IsCheck,CheckID) values"
    "(9111,'A9111',(select ID from DictDrugKind where Name='西药'),0,null),"
    "(9112,'A9112',(select ID from DictDrugKind where Name='中草药'),0,null),"
    "(9113,'A9113',(select ID from DictDrugKind where Name='西药'),1,1);"
    "insert into ClinicDrugstoreOut(ID,HandleSN,DrugKindID) values"
    "(9111,'B9111',(select ID from DictDrugKind where Name='西药')),"
    "(9112,'B9112',(select ID from DictDrugKind where Name='中草药'));"
    "insert into WardDrugstoreIn(ID,HandleSN) values (9121,'W9121');"
    "insert into WardDrugstoreOut(ID,HandleSN) values (9121,'W9121');"
    "insert into DoctorAdviceBook(ID,InpatientSN,ChargeKind) values "
    "(9131,'Z1','西药'),(9132,'Z1','中草药');"
    "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate,IsRed) values"
    "(9131,9131,'2024-06-01',1),(9132,9132,'2024-06-01',0),(9133,9131,null,0);"
    "insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,Enabled) "
    "values"
    "(1,1,'D9999','停用药','1','盒','箱',0);" +
    WarehouseBills();

// Every stamp on the movements above, "key=check ID" sorted; keys name the row (R recipe, CI/CO
// pharmacy receipt/issue, WI/WO ward pharmacy, E execution, HI/HO warehouse bill to the pharmacy
// 9141 门诊药房, 9142 药房, 9143 西药房, 9144 中草药房, 9145 住院药房).
std::string Stamps(SiteServer& site) {
    // Gathers the marks of eight tables into one text, so a test can compare the whole state in a
    // single step. A row appears only if its flag is 1. A flag without an ID would still show, as
    // a key with nothing after the equals sign, and so fail the comparison. Recipes and executions
    // can appear twice, because they have separate in and out marks.
    return site.Rows(
        "select k,v from ("
        "select 'R'+cast(ID as varchar(10))+'.in' k,CheckInID v from ClinicRecipe "
        "where ID between 9101 and 9104 and IsCheckIn=1 "
        "union all select 'R'+cast(ID as varchar(10))+'.out',CheckOutID from ClinicRecipe "
        "where ID between 9101 and 9104 and IsCheckOut=1 "
        "union all select 'CI'+cast(ID as varchar(10)),CheckID from ClinicDrugstoreIn "
        "where ID between 9111 and 9113 and IsCheck=1 "
        "union all select 'CO'+cast(ID as varchar(10)),CheckID from ClinicDrugstoreOut "
        "where ID between 9111 and 9112 and IsCheck=1 "
        "union all select 'WI'+cast(ID as varchar(10)),CheckID from WardDrugstoreIn "
        "where ID=9121 and IsCheck=1 "
        "union all select 'WO'+cast(ID as varchar(10)),CheckID from WardDrugstoreOut "
        "where ID=9121 and IsCheck=1 "
        "union all select 'E'+cast(ID as varchar(10))+'.in',CheckInID from DoctorAdviceExecute "
        "where ID between 9131 and 9133 and IsCheckIn=1 "
        "union all select 'E'+cast(ID as varchar(10))+'.out',CheckOutID from DoctorAdviceExecute "
        "where ID between 9131 and 9133 and IsCheckOut=1 "
        "union all select 'HI'+cast(ID as varchar(10)),DrugstoreCheckID from WarehouseIn "
        "where ID between 9141 and 9145 and IsDrugstoreCheck=1 "
        "union all select 'HO'+cast(ID as varchar(10)),DrugstoreCheckID from WarehouseOut "
        "where ID between 9141 and 9145 and IsDrugstoreCheck=1) S order by k",
        "=", " ");
}

std::string Stamped(std::vector<std::string> keys, const std::string& check_id) {
    std::vector<std::string> all{"CI9113=1"};
    for (const auto& k : keys) all.push_back(k + "=" + check_id);
    // The keys are sorted to match the order by of Stamps. Sorting with the check ID attached does
    // not change the order, since no key is the beginning of another.
    std::sort(all.begin(), all.end());
    std::string out;
    for (const auto& s : all) out += (out.empty() ? "" : " ") + s;
    return out;
}

// One stock-take as InitRs knows it. The name is what the request carries and need not be a table:
// four of the five cases write to ClinicDrugstoreCheck and its items.
struct CheckCase {
    const char* name;
    const char* master;  // the check's own table
    const char* items;   // its item table
    const char* view;    // the pharmacy's stock view
    const char* kinds;   // the drug kinds counted ("" all)
    // The movements that should carry this check's ID afterwards. One that is not listed must stay
    // unmarked, because the texts are compared whole.
    std::vector<std::string> stamped;
};

// Runs the five stock-takes one after the other on the same movements. For each it clears the
// marks, adds the master row, sends InitRs and then checks two things: which movements were
// stamped, and which drugs were listed with what quantities.
TEST_F(RecordSets, PharmacyStockTakesCountEveryEnabledDrugAndStampTheirOwnMovements) {
    site.ExecUnchecked(kMovements);
    ASSERT_EQ(Stamps(site), "CI9113=1");
    // A refunded recipe or execution (9101, 9103, 9131) is stamped in and out, one that was not
    // refunded (9102, 9104, 9132) just out. Execution 9133 has no date and stands in no list.
    // ClinicDrugstoreCheck takes recipes but no executions, WardDrugstoreCheck executions but no
    // recipes. The two checks with drug kinds take just the movements of those kinds, so 9101 goes
    // with 西药 and 9103 with 中草药. Each check takes the warehouse bills of its own pharmacy.
    const std::vector<CheckCase> cases = {
        {"ClinicDrugstoreCheck",
         "ClinicDrugstoreCheck",
         "ClinicDrugstoreCheckItem",
         "ViewCurClinicDrugstoreStock",
         "",
         {"R9101.in", "R9101.out", "R9103.in", "R9103.out", "R9102.out", "R9104.out", "CI9111",
          "CI9112", "CO9111", "CO9112", "HI9141", "HO9141"}},
        {"DrugstoreCheck",
         "ClinicDrugstoreCheck",
         "ClinicDrugstoreCheckItem",
         "ViewCurDrugstoreStock",
         "",
         {"R9101.in", "R9101.out", "R9103.in", "R9103.out", "R9102.out", "R9104.out", "E9131.in",
          "E9131.out", "E9132.out", "CI9111", "CI9112", "CO9111", "CO9112", "HI9142", "HO9142"}},
        {"DrugstoreCheckXyf",
         "ClinicDrugstoreCheck",
         "ClinicDrugstoreCheckItem",
         "ViewCurDrugstoreStockXyf",
         "'西药','中成药'",
         {"R9101.in", "R9101.out", "R9102.out", "E9131.in", "E9131.out", "CI9111", "CO9111",
          "HI9143", "HO9143"}},
        {"drugstorecheckzyf",
         "ClinicDrugstoreCheck",
         "ClinicDrugstoreCheckItem",
         "ViewCurDrugstoreStockZyf",
         "'中草药'",
         {"R9103.in", "R9103.out", "R9104.out", "E9132.out", "CI9112", "CO9112", "HI9144",
          "HO9144"}},
        {"WardDrugstoreCheck",
         "WardDrugstoreCheck",
         "WardDrugstoreCheckItem",
         "ViewCurWardDrugstoreStock",
         "",
         {"E9131.in", "E9131.out", "E9132.out", "WI9121", "WO9121", "HI9145", "HO9145"}},
    };
    // Counted up before use, so the cases get 9501 to 9505 in order. The last two checks of this
    // test name 9503 and 9504, so moving a case means changing those.
    int id = 9500;
    // The reset below leaves out receipt 9113: its check ID of 1 has to survive all five runs,
    // which shows that a movement already counted is not stamped again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each stock-take starts from uncounted movements.
        site.ExecUnchecked(
            "update ClinicRecipe set IsCheckIn=0,CheckInID=null,IsCheckOut=0,CheckOutID=null where "
            "ID>9100;"
            "update ClinicDrugstoreIn set IsCheck=0,CheckID=null where ID in (9111,9112);"
            "update ClinicDrugstoreOut set IsCheck=0,CheckID=null where ID>9100;"
            "update WardDrugstoreIn set IsCheck=0,CheckID=null where ID>9100;"
            "update WardDrugstoreOut set IsCheck=0,CheckID=null where ID>9100;"
            "update DoctorAdviceExecute set "
            "IsCheckIn=0,CheckInID=null,IsCheckOut=0,CheckOutID=null where ID>9100;"
            "update WarehouseIn set IsDrugstoreCheck=0,DrugstoreCheckID=null where ID>9100;"
            "update WarehouseOut set IsDrugstoreCheck=0,DrugstoreCheckID=null where ID>9100;");
        const std::string m = std::to_string(++id);
        site.ExecUnchecked(std::string("insert into ") + c.master + "(ID) values (" + m + ");");
        const Answer a = Init(c.name, m);
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        EXPECT_EQ(Stamps(site), Stamped(c.stamped, m));

        // An empty kinds text means no filter. For DrugstoreCheckXyf it adds and C.KindID in
        // (select ID from DictDrugKind where Name in ('西药','中成药')).
        const std::string kind_filter =
            *c.kinds
                ? std::string(" and C.KindID in (select ID from DictDrugKind where Name in (") +
                      c.kinds + "))"
                : "";
        // The drugs the check should list. The left join keeps a drug that has no row in the stock
        // view, so it is counted too, with a stock of 0.
        const std::string codes = "from BaseDrugCode C left join " + std::string(c.view) +
                                  " S on S.Code=C.Code where C.Enabled=1" + kind_filter;
        EXPECT_EQ(site.Value(std::string("select count(*) from ") + c.items + " where MainID=" + m),
                  site.Value("select count(*) " + codes));
        EXPECT_EQ(
            site.Value(std::string("select count(*) from ") + c.items + " where Code='D9999'"),
            "0");
        // Book and counted quantities both start at the pharmacy's stock (0 without a stock row).
        EXPECT_EQ(
            site.Value(
                std::string("select count(*) from ") + c.items +
                " I inner join BaseDrugCode C on "
                "C.Code=I.Code left join " +
                c.view + " S on S.Code=C.Code where I.MainID=" + m +
                " and I.AccountQuantity=isnull(S.Stock,0) and I.CheckQuantity=I.AccountQuantity"),
            site.Value("select count(*) " + codes));
    }
    // The demo's opening stock reaches the western and herbal pharmacies.
    EXPECT_NE(site.Value("select count(*) from ClinicDrugstoreCheckItem where MainID=9503 and "
                         "AccountQuantity>0"),
              "0");
    // 9504 is the herbal check. At least one stock above 0 is needed, or the comparison with
    // isnull(S.Stock,0) would hold for a list of zeros too.
    EXPECT_NE(site.Value("select count(*) from ClinicDrugstoreCheckItem where MainID=9504 and "
                         "AccountQuantity>0"),
              "0");
}

TEST_F(RecordSets, AFailureInTheLastStatementOfAStockTakeLeavesNothing) {
    if (site.OnPostgres()) GTEST_SKIP() << "the last statement is made to fail by a SQLite trigger";
    site.ExecUnchecked(kMovements);
    site.ExecUnchecked("insert into ClinicDrugstoreCheck(ID) values (9600);");
    // The trigger leaves the statements before the update of WarehouseOut alone and stops that
    // one. In SQLite, raise(abort) undoes just the statement it stops and leaves the transaction
    // open, so the items and stamps written earlier disappear only if the server rolls back.
    SqliteExec(site.db(),
               "create trigger refuse_out before update of IsDrugstoreCheck on WarehouseOut "
               "begin select raise(abort,'出库单已锁定'); end;");
    const Answer a = Init("ClinicDrugstoreCheck", "9600");
    EXPECT_EQ(Message(a), "出库单已锁定");
    // Checks both halves of the work: no item rows and no new stamps, just the mark of receipt
    // 9113 from before.
    EXPECT_EQ(site.Value("select count(*) from ClinicDrugstoreCheckItem where MainID=9600"), "0");
    EXPECT_EQ(Stamps(site), "CI9113=1");
}

TEST_F(RecordSets, WarehouseCheckCountsTheWarehouseKindAndStampsItsBills) {
    site.ExecUnchecked(
        "insert into WarehouseCheck(ID,WarehouseID) values (9700,(select ID from BaseWarehouse "
        "where Name='中成药库'));"
        "insert into WarehouseIn(ID,HandleSN,Kind,WarehouseKindID,WarehouseID,IsCheck,CheckID) "
        "values"
        "(9701,'I9701','采购入库',2,(select ID from BaseWarehouse where Name='中成药库'),1,5);");
    const std::string w = site.Value("select WarehouseID from WarehouseCheck where ID=9700");
    // The book figures as they stand before the stock-take (stamping changes the uncounted ones).
    // Rounded to the columns' scales: SQLite stores what it is given.
    const std::string book = site.Rows(
        "select C.Code,round(isnull(S.Stock,0),4),round(isnull(S.AmountBuy,0),2),"
        "round(isnull(S.QuantityBuy,0),4) from BaseDrugCode C left join ViewCurWarehouseStock S "
        "on S.Code=C.Code and S.WarehouseID=" +
            w + " where C.Enabled=1 and C.KindID=(select KindID from BaseWarehouse where ID=" + w +
            ") order by C.Code",
        ":");
    ASSERT_FALSE(book.empty());
    ASSERT_TRUE(protocol::IsSuccess(Init("WarehouseCheck", "9700").out));
    // An item whose counted quantity is not its book quantity drops out of this list and makes it
    // shorter than the expected one, so this one comparison covers both figures.
    EXPECT_EQ(
        site.Rows(
            "select Code,round(AccountQuantity,4),round(AmountBuy,2),round(QuantityBuy,4) from "
            "WarehouseCheckItem where MainID=9700 and CheckQuantity=AccountQuantity order by Code",
            ":"),
        book);
    EXPECT_NE(
        site.Value(
            "select count(*) from WarehouseCheckItem where MainID=9700 and AccountQuantity>0"),
        "0");
    // Three things hold for receipts and issues alike: some bill of this warehouse carries the new
    // check's ID, none of its bills is left uncounted, and no bill of another warehouse got that
    // ID.
    for (const char* table : {"WarehouseIn", "WarehouseOut"}) {
        SCOPED_TRACE(table);
        const std::string t = table;
        EXPECT_NE(site.Value("select count(*) from " + t + " where WarehouseID=" + w +
                             " and CheckID=9700"),
                  "0");
        EXPECT_EQ(
            site.Value("select count(*) from " + t + " where WarehouseID=" + w + " and IsCheck=0"),
            "0");
        EXPECT_EQ(site.Value("select count(*) from " + t + " where WarehouseID<>" + w +
                             " and CheckID=9700"),
                  "0");
    }
    EXPECT_EQ(site.Value("select CheckID from WarehouseIn where ID=9701"), "5");  // counted before
}

// InitRs is sent 0 in place of a master's ID. The snapshot gets as many rows as the validity view
// has, and the bills are stamped with the highest ID among them.
TEST_F(RecordSets, WarehouseValidityCheckStampsWithTheLastSnapshotRowOrNotAtAll) {
    const std::string rows = site.Value("select count(*) from ViewCurWarehouseValidity");
    ASSERT_NE(rows, "0");
    ASSERT_TRUE(protocol::IsSuccess(Init("WarehouseValidityCheck", "0").out));
    EXPECT_EQ(site.Value("select count(*) from WarehouseValidityCheck where "
                         "CONVERT(varchar(10),CheckDate,23)=CONVERT(varchar(10),GETDATE(),23)"),
              rows);
    const std::string last = site.Value("select max(ID) from WarehouseValidityCheck");
    // The count is of bills that fail the condition, over the whole table with no warehouse
    // filter.
    for (const char* table : {"WarehouseIn", "WarehouseOut"}) {
        const std::string t = table;
        EXPECT_EQ(site.Value("select count(*) from " + t +
                             " where not (IsValidityCheck=1 and ValidityCheckID=" + last + ")"),
                  "0")
            << table;
    }

    // With nothing in stock the snapshot is empty and new bills stay unstamped.
    site.ExecUnchecked(
        "delete from WarehouseInItem; delete from WarehouseOutItem;"
        "insert into WarehouseIn(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values "
        "(9801,'I9801','采购入库',1,1);");
    // Without item lines there is nothing in stock, so the view is empty. There is then no last
    // row to stamp with: the highest ID stays as it was and bill 9801 keeps flag 0 and a null ID,
    // which Rows prints as nothing after the bar.
    ASSERT_TRUE(protocol::IsSuccess(Init("WarehouseValidityCheck", "0").out));
    EXPECT_EQ(site.Value("select max(ID) from WarehouseValidityCheck"), last);
    EXPECT_EQ(site.Rows("select IsValidityCheck,ValidityCheckID from WarehouseIn where ID=9801"),
              "0|");
}

TEST_F(RecordSets, PriceSheetsStartFromTheCurrentPricesOr99999) {
    // Sheets 9901 to 9904 are for kinds of the demo data, whose codes have prices. Sheet 9905 is
    // for a new kind 9900 with two items that have no price yet.
    site.ExecUnchecked(
        "insert into DictChargeKind(ID,Name) values (9900,'新增项目类');"
        "insert into BaseChargeCode(KindID,Code,Name,Specification,SellUnit) values"
        "(9900,'N9901','新项目一','次','次'),(9900,'N9902','新项目二','次','次');"
        "insert into PriceDrug(ID,KindID) values (9901,(select ID from DictDrugKind where "
        "Name='西药'));"
        "insert into PriceStuff(ID,KindID) values (9902,(select ID from DictStuffKind where "
        "Name='一次性耗材'));"
        "insert into PriceBed(ID,KindID) values (9903,(select ID from DictBedKind where "
        "Name='普通床位'));"
        "insert into PriceCharge(ID,KindID) values (9904,(select ID from DictChargeKind where "
        "Name='检查费')),"
        "(9905,9900);");
    struct Case {
        const char* name;
        const char* main_id;
        const char* code_table;
        const char* id_column;
    };
    for (const auto& c : std::vector<Case>{{"PriceDrug", "9901", "BaseDrugCode", "DrugID"},
                                           {"PriceStuff", "9902", "BaseStuffCode", "StuffID"},
                                           {"PriceBed", "9903", "BaseBedCode", "BedID"},
                                           {"PriceCharge", "9904", "BaseChargeCode", "ChargeID"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(protocol::IsSuccess(Init(c.name, c.main_id).out));
        const std::string n = c.name, m = c.main_id, col = c.id_column;
        // Counts the codes of the sheet's kind. It is the expected number for the rows of the
        // sheet and again for the rows with the right price; the check that it is not 0 keeps both
        // from passing on nothing.
        const std::string kind_codes = "select count(*) from " + std::string(c.code_table) +
                                       " where KindID=(select KindID from " + n + " where ID=" + m +
                                       ")";
        EXPECT_NE(site.Value(kind_codes), "0");
        EXPECT_EQ(site.Value("select count(*) from " + n + "Item where MainID=" + m),
                  site.Value(kind_codes));
        // Counts the items whose price is the current one, or 99999 where the view has none. The
        // left join keeps an item without a current price in the count.
        EXPECT_EQ(site.Value("select count(*) from " + n + "Item I left join ViewCur" + n +
                             " P on P." + col + "=I." + col + " where I.MainID=" + m +
                             " and I.SellPrice=isnull(P.SellPrice,99999)"),
                  site.Value(kind_codes));
        EXPECT_EQ(site.Value("select count(*) from " + n + "Item where MainID=" + m +
                             " and SellPrice=99999"),
                  "0");
    }
    ASSERT_TRUE(protocol::IsSuccess(Init("PriceCharge", "9905").out));
    EXPECT_EQ(site.Column("select SellPrice from PriceChargeItem where MainID=9905 order by ID"),
              "99999,99999");
}

TEST_F(RecordSets, UnknownNamesAndBadMasterIdsFailAndWriteNothing) {
    const std::string items = site.Value("select count(*) from ClinicDrugstoreCheckItem");
    EXPECT_NE(Message(Init("NoSuchSet", "1")).find("NoSuchSet"), std::string::npos);
    // The bad IDs are a second statement after a number, an empty text, a list and a word. They
    // get one and the same text, and none is taken for the number it may begin with.
    for (const char* bad : {"1;drop table BaseDrugCode", "", "1,2", "abc"}) {
        EXPECT_EQ(Message(Init("ClinicDrugstoreCheck", bad)), "参数不合法") << bad;
    }
    Grid grid({"ID", "MainID", "编码", "数量"});
    grid.Row(1, {"", "1", "X0001", "1"});
    EXPECT_NE(Message(Update("NoSuchSet", grid)).find("NoSuchSet"), std::string::npos);
    EXPECT_EQ(site.Value("select count(*) from ClinicDrugstoreCheckItem"), items);
}

// ---------------------------------------------------------------------------------------------
// Writing back edited grids.

TEST_F(RecordSets, UpdateRsInsertsUpdatesAndDeletesByTheRowsChangeMarks) {
    site.ExecUnchecked(
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind) values "
        "(9200,'P9200','V1','西成药处方');"
        "insert into ClinicRecipeItem(ID,MainID,Code,Price,Quantity,Usage) values"
        "(9201,9200,'X0001',12.5,1,'口服'),(9202,9200,'X0002',18.6,1,'口服'),(9203,9200,'X0003',15."
        "8,1,'口服');");
    Grid grid({"ID", "MainID", "编码", "价格", "数量", "副数", "库存", "观察费", "注射费", "用法",
               "用量"});
    // The rows in order: X0005 is added. Two added rows whose 编码 is empty or null are skipped.
    // 9201 is corrected. 9299 is marked as corrected but does not exist, so it is added instead.
    // 9202 is deleted. 9203 has mark 0, so its new price and quantity of 99 are ignored.
    grid.Row(1, {std::nullopt, "9200", "X0005", "4.2", "2", "1", "10", "0", "3.5", "静滴",
                 std::nullopt})
        .Row(1, {std::nullopt, "9200", "", "", "", "", "", "", "", "", ""})  // spare grid lines
        .Row(1, {std::nullopt, "9200", std::nullopt, "", "", "", "", "", "", "", ""})
        .Row(2, {"9201", "9200", "X0001", "12.5", "3", "1", "0", "0", "0", "饭后", "一次一粒"})
        .Row(2, {"9299", "9200", "X0004", "6.5", "1", "1", "0", "0", "0", "口服",
                 ""})  // gone meanwhile
        .Row(3, {"9202", "9200", "X0002", "18.6", "1", "1", "0", "0", "0", "口服", ""})
        .Row(0, {"9203", "9200", "X0003", "99", "99", "1", "0", "0", "0", "改了", ""});
    const Answer a = Update("ClinicRecipe", grid);
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    // isnull makes null visible as a dash. X0005 was sent a null 用量 and shows it; X0004 was sent
    // an empty text and shows nothing after the last colon. X0003 still has quantity 1, not 99,
    // and X0002 is gone.
    EXPECT_EQ(
        site.Rows("select Code,Quantity,isnull(Usage,'-'),isnull(Dosage,'-') from ClinicRecipeItem "
                  "where MainID=9200 order by Code",
                  ":"),
        "X0001:3:饭后:一次一粒,X0003:1:口服:-,X0004:1:口服:,X0005:2:静滴:-");
    // The corrected row keeps its ID, so it was updated in place, not deleted and added again.
    EXPECT_EQ(site.Value("select ID from ClinicRecipeItem where MainID=9200 and Code='X0001'"),
              "9201");
    // The row added for 9299 got a new ID: the ID sent by the client is not taken over.
    EXPECT_EQ(site.Value("select count(*) from ClinicRecipeItem where ID in (9202,9299)"), "0");
    EXPECT_EQ(
        site.Rows("select Price,Pairs,Stock,FeeInject from ClinicRecipeItem where Code='X0005' and "
                  "MainID=9200"),
        "4.2|1|10|3.5");
}

TEST_F(RecordSets, ChargeRowsMarkTheirPrescriptionsChargedEvenWhenUnchanged) {
    site.ExecUnchecked(
        "insert into ClinicCharge(ID,HandleSN,AmountShould) values (9300,'C9300',1);"
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsFinish) values"
        "(9301,'P9301','V1','西成药处方',1),(9302,'P9302','V1','西成药处方',1),(9303,'P9303','V1','"
        "中草药处方',1);");
    Grid grid(
        {"ID", "MainID", "处方编号", "总额", "注射费", "观察费", "西药费", "中成药费", "收费类别"});
    // P9301 has mark 0, P9302 is new, and the row with a null 处方编号 is a spare line. Both named
    // prescriptions must end as charged, but just P9302 gives a charge item: marking goes by the
    // rows present, writing by their marks.
    grid.Row(0, {"1", "9300", "P9301", "10", "0", "0", "10", "0", "西药费"})
        .Row(1, {std::nullopt, "9300", "P9302", "20", "2", "0", "18", "0", "西药费"})
        .Row(1, {std::nullopt, "9300", std::nullopt, "", "", "", "", "", ""});
    const Answer a = Update("ClinicChargeRecipe", grid);
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    EXPECT_EQ(
        site.Rows("select ID,IsCharge,isnull(cast(ChargeID as varchar(10)),'-') from ClinicRecipe "
                  "where ID between 9301 and 9303 order by ID",
                  ":"),
        "9301:1:9300,9302:1:9300,9303:0:-");
    // One item, since P9301 was sent as unchanged. 处方编号 is stored as BillSN, 总额 as FeeTotal and
    // 西药费 as FeeDrugW.
    EXPECT_EQ(site.Rows("select BillSN,FeeTotal,FeeDrugW,ChargeKind from ClinicChargeItem where "
                        "MainID=9300 order by ID",
                        ":"),
              "P9302:20:18:西药费");
}

TEST_F(RecordSets, AnyFailureRollsBackTheWholeGridAndThePrePass) {
    site.ExecUnchecked(
        "insert into ClinicCharge(ID,HandleSN,AmountShould) values (9400,'C9400',1);"
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsFinish) values "
        "(9401,'P9401','V1','中草药处方',1);");
    Grid gone({"ID", "MainID", "处方编号", "中草药费", "收费类别"});
    // The first row has nothing wrong with it: it would charge P9401 and add an item. The second
    // deletes an ID that does not exist, which is an error, while the prescription test above
    // shows a corrected row that is missing being added.
    gone.Row(1, {std::nullopt, "9400", "P9401", "30", "中草药费"})
        .Row(3, {"999999", "9400", "x", "0", ""});
    EXPECT_TRUE(protocol::IsFailure(Update("ClinicChargeHerbRecipe", gone).out));

    Grid missing({"ID", "MainID", "处方编号", "收费类别"});  // no 中草药费 column
    missing.Row(1, {std::nullopt, "9400", "P9401", "中草药费"});
    EXPECT_NE(Message(Update("ClinicChargeHerbRecipe", missing)).find("中草药费"),
              std::string::npos);

    // Checked once for both failures: neither the mark on the prescription nor a charge item may
    // be left.
    EXPECT_EQ(site.Value("select IsCharge from ClinicRecipe where ID=9401"), "0");
    EXPECT_EQ(site.Value("select count(*) from ClinicChargeItem where MainID=9400"), "0");
}

TEST_F(RecordSets, DoctorsOrdersOfAGroupPointToTheirParent) {
    // Three orders the stay has already: 9501 in no group with a ParentID of 0, and group G-old,
    // where 9502 is the parent of itself and of 9503.
    site.ExecUnchecked(
        "insert into BookInpatient(HandleSN,Name) values('Z9500','住院甲');"
        "insert into DoctorAdviceBook(ID,ParentID,GroupGuid,IsParent,InpatientSN,ChargeKind) values"
        "(9501,0,'',0,'Z9500','治疗费'),(9502,9502,'G-old',1,'Z9500','治疗费'),"
        "(9503,9502,'G-old',0,'Z9500','治疗费');");
    Grid grid({"InpatientSN", "KindID", "IsYJ", "IsParent", "GroupGuid", "ChargeKind",
               "PersonnelID", "AdviceDate", "编码", "价格", "给药方式", "执行频率", "一次用量",
               "实际用量", "嘱托", "费用标志", "医生", "开始日期", "停止日期"});
    // Adds one order to the grid; the values stand in the order of the nineteen columns above.
    // guid names the group, parent is 1 for its leading order.
    auto order = [&](const char* guid, const char* parent, const char* code) {
        grid.Row(1, {"Z9500", "1", "0", parent, guid, "西药", "5", "2024-06-01", code, "4.2", "1",
                     "1", "1", "1", "", "", "5", "2024-06-01", ""});
    };
    // The parent comes second in its group, so the first order stands in the grid before the one
    // it has to point to. The link cannot depend on the parent being sent first.
    order("G-new", "0", "X0005");
    order("G-new", "1", "X0006");
    order("G-new", "0", "X0013");
    order("", "0", "F0012");
    const Answer a = Update("DoctorAdviceBookItem", grid);
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    const std::string parent =
        site.Value("select ID from DoctorAdviceBook where GroupGuid='G-new' and IsParent=1");
    ASSERT_FALSE(parent.empty());
    EXPECT_EQ(
        site.Column("select ParentID from DoctorAdviceBook where GroupGuid='G-new' order by ID"),
        parent + "," + parent + "," + parent);
    // An order with an empty group gets no parent at all: ParentID is null, not 0. The empty 停止日期
    // is stored as an empty text.
    EXPECT_EQ(
        site.Value(
            "select count(*) from DoctorAdviceBook where InpatientSN='Z9500' and Code='F0012' and "
            "ParentID is null and State=0 and BeginDate='2024-06-01' and EndDate=''"),
        "1");
    // Order 9501 was not in the grid, yet its ParentID of 0 has become null: the step that sets
    // the parents also covers the orders the stay had before.
    EXPECT_EQ(site.Value("select isnull(cast(ParentID as varchar(10)),'null') from "
                         "DoctorAdviceBook where ID=9501"),
              "null");
    EXPECT_EQ(
        site.Column("select ParentID from DoctorAdviceBook where ID in (9502,9503) order by ID"),
        "9502,9502");
}

// Every entry of the detail-table map writes its table (the names as the client sends them).
struct MapCase {
    const char* name;
    const char* table;
    std::vector<std::string> columns;  // besides ID
    // The where clause of the count; empty means the rows with MainID 9700.
    const char* count;                 // rows this call adds one to
};

// Gives a value that fits the rows the test sets up: master 9700, prescription P9700, stay Z9700.
// A column not named here gets 1, which serves as a number, a flag or an ID. A new column that
// needs a date or text must be added, or it is sent 1 as well.
std::string SampleValue(const std::string& column) {
    if (column == "编码") return "T9700";
    if (column == "处方编号" || column == "单据编号") return "P9700";
    if (column == "MainID") return "9700";
    if (column == "InpatientSN") return "Z9700";
    if (column == "GroupGuid" || column == "停止日期") return "";
    if (column == "有效期" || column == "开始日期" || column == "AdviceDate") return "2024-01-01";
    if (column == "收费类别" || column == "ChargeKind" || column == "用法" || column == "用量" ||
        column == "嘱托" || column == "费用标志" || column == "批号" || column == "批准文号" ||
        column == "类别") {
        return "文字";
    }
    return "1";
}

// For each name in the list it counts the rows, sends a grid with one new row and expects one row
// more. The table is read directly, so a name that wrote to the wrong table would fail.
TEST_F(RecordSets, EveryDetailTableOfTheMapIsWritten) {
    site.ExecUnchecked(
        "insert into BookInpatient(HandleSN,Name) values('Z9700','住院乙');"
        "insert into ClinicCharge(ID,HandleSN,AmountShould) values (9700,'C9700',1);"
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsFinish) values "
        "(9700,'P9700','V1','西成药处方',1);"
        "insert into ClinicDrugstoreCheck(ID) values (9700); insert into WardDrugstoreCheck(ID) "
        "values (9700);"
        "insert into ClinicDrugstoreIn(ID,HandleSN) values (9700,'x'); insert into "
        "ClinicDrugstoreOut(ID,HandleSN) "
        "values (9700,'x');"
        "insert into WardDrugstoreIn(ID,HandleSN) values (9700,'x'); insert into "
        "WardDrugstoreOut(ID,HandleSN) "
        "values (9700,'x');"
        "insert into WarehouseCheck(ID,WarehouseID) values (9700,1);"
        "insert into WarehouseIn(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values "
        "(9700,'x','采购入库',1,1);"
        "insert into WarehouseOut(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values "
        "(9700,'x','内部出库',1,1);"
        "insert into PriceDrug(ID,KindID) values (9700,1); insert into PriceStuff(ID,KindID) "
        "values (9700,1);"
        "insert into PriceBed(ID,KindID) values (9700,1); insert into PriceCharge(ID,KindID) "
        "values (9700,1);"
        "insert into SurgeryBook(ID) values (9700);"
        "insert into BaseComboCharge(ID,ComboCode,ComboName) values (9700,'99','组合');");
    const std::vector<std::string> charge = {"MainID",   "编码",     "价格",     "数量",
                                             "总额",     "收费类别", "单据编号", "西药费",
                                             "中成药费", "注射费",   "观察费"};
    const std::vector<std::string> charge_simple = {"MainID", "编码", "价格",
                                                    "数量",   "总额", "收费类别"};
    const std::vector<std::string> check = {"MainID", "编码", "账面数量", "盘点数量"};
    const std::vector<std::string> move = {"MainID", "编码", "数量"};
    const std::vector<std::string> recipe = {"MainID", "编码",   "价格",   "数量", "副数",
                                             "库存",   "观察费", "注射费", "用法", "用量"};
    const std::vector<std::string> warehouse = {"MainID", "编码", "库位",     "单价",    "数量",
                                                "有效期", "批号", "生产企业", "批准文号"};
    const std::string by_main = " where MainID=9700";
    // Several names write to one table under the same master, so the counts are compared before
    // and after, not with a fixed number. The doctor's orders have no MainID and are counted by
    // stay.
    const std::vector<MapCase> cases = {
        // A prescription's items are written before a bill charges it (and never after).
        {"ClinicRecipe", "ClinicRecipeItem", recipe, ""},
        {"ClinicHerbRecipe", "ClinicRecipeItem", recipe, ""},
        {"ClinicCharge", "ClinicChargeItem", charge, ""},
        {"ClinicChargeRecipe",
         "ClinicChargeItem",
         {"MainID", "处方编号", "总额", "注射费", "观察费", "西药费", "中成药费", "收费类别"},
         ""},
        {"ClinicChargeHerbRecipe",
         "ClinicChargeItem",
         {"MainID", "处方编号", "中草药费", "收费类别"},
         ""},
        {"ClinicChargeStuff", "ClinicChargeItem", charge_simple, ""},
        {"ClinicChargeBed", "ClinicChargeItem", charge_simple, ""},
        {"clinicchargeother", "ClinicChargeItem", charge_simple, ""},
        {"ClinicDrugstoreCheck", "ClinicDrugstoreCheckItem", check, ""},
        {"WardDrugstoreCheck", "WardDrugstoreCheckItem", check, ""},
        {"DrugstoreCheck", "ClinicDrugstoreCheckItem", check, ""},
        {"ClinicDrugstoreIn", "ClinicDrugstoreInItem", move, ""},
        {"ClinicDrugstoreOUt", "ClinicDrugstoreOutItem", move, ""},
        {"WardDrugstoreIn", "WardDrugstoreInItem", move, ""},
        {"WardDrugstoreOUt", "WardDrugstoreOutItem", move, ""},
        {"DrugstoreIn", "ClinicDrugstoreInItem", move, ""},
        {"DrugstoreOUt", "ClinicDrugstoreOutItem", move, ""},
        {"WarehouseCheck", "WarehouseCheckItem", check, ""},
        {"WarehouseIn", "WarehouseInItem", warehouse, ""},
        {"WarehouseOut", "WarehouseOutItem", warehouse, ""},
        {"PriceDrug", "PriceDrugItem", {"MainID", "零售价格", "DrugId"}, ""},
        {"PriceStuff", "PriceStuffItem", {"MainID", "零售价格", "StuffId"}, ""},
        {"PriceBed", "PriceBedItem", {"MainID", "价格", "BedId"}, ""},
        {"PriceCharge", "PriceChargeItem", {"MainID", "价格", "ChargeId"}, ""},
        {"DoctorAdviceBookItem",
         "DoctorAdviceBook",
         {"InpatientSN", "KindID", "IsYJ", "IsParent", "GroupGuid", "ChargeKind", "PersonnelID",
          "AdviceDate", "编码", "价格", "给药方式", "执行频率", "一次用量", "实际用量", "嘱托",
          "费用标志", "医生", "开始日期", "停止日期"},
         " where InpatientSN='Z9700'"},
        {"SurgeryBookItem", "SurgeryBookItem", {"MainID", "类别", "编码", "价格", "数量"}, ""},
        {"BaseComboCharge", "BaseComboChargeItem", move, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string count =
            "select count(*) from " + std::string(c.table) + (*c.count ? c.count : by_main);
        const std::string before = site.Value(count);
        std::vector<std::string> columns{"ID"};
        columns.insert(columns.end(), c.columns.begin(), c.columns.end());
        std::vector<std::optional<std::string>> values{std::nullopt};
        for (const auto& col : c.columns) values.emplace_back(SampleValue(col));
        Grid grid(columns);
        grid.Row(1, values);
        const Answer a = Update(c.name, grid);
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        EXPECT_EQ(site.Value(count), std::to_string(std::stoi(before) + 1));
    }

    // The insurance code screens correct the catalogue rows.
    struct YbCase {
        const char* name;
        const char* table;
        // The name of the grid's column for the code. The test fills it with whatever, and the row
        // is still found, by its ID.
        const char* reference;
    };
    for (const auto& c : std::vector<YbCase>{{"YbCodeDrug", "BaseDrugCode", "药品编码"},
                                             {"YbCodeStuff", "BaseStuffCode", "材料编码"},
                                             {"YbCodeBed", "BaseBedCode", "床位编号"},
                                             {"YbCodeCharge", "BaseChargeCode", "项目编码"}}) {
        SCOPED_TRACE(c.name);
        const std::string id = site.Value(std::string("select min(ID) from ") + c.table);
        // The codes of the other rows before the call, compared again at the end: an update that
        // missed its ID condition would change them.
        const std::string others = site.Column(std::string("select isnull(CodeYb,'-') from ") +
                                               c.table + " where ID<>" + id + " order by ID");
        Grid grid({"ID", c.reference, "医保编码", "农保编码"});
        // The first row sets one code and leaves the other null. The second has mark 0, so its
        // codes are not written anywhere.
        grid.Row(2, {id, "whatever", "YB-1", std::nullopt}).Row(0, {"999999", "x", "YB-2", "NB-2"});
        const Answer a = Update(c.name, grid);
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        EXPECT_EQ(site.Rows(std::string("select CodeYb,isnull(CodeNb,'null') from ") + c.table +
                            " where ID=" + id),
                  "YB-1|null");
        EXPECT_EQ(site.Column(std::string("select isnull(CodeYb,'-') from ") + c.table +
                              " where ID<>" + id + " order by ID"),
                  others);
    }
}

}  // namespace
}  // namespace orvane::test
