/*
 * Runs the stock report screens against a database that receives one fixed set of drugs and
 * movements before the first test. Each test walks a table of cases: it signs in, opens a report
 * through its menu function, sets the criteria, runs the report and compares what comes back. The
 * first test checks the condition sent and the figures, the second the drug kinds offered for
 * choice, the third the printed page. The tests only read the stock data, so they can share it,
 * but messages and printouts collect in capture across the cases of a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/modules/pharmacy/stock_reports.h"
#include "tests/client/desk_support.h"

// The stock reports of the warehouse and the pharmacies, opened through their functions by the
// demo's warehouse keeper and pharmacist, against movements of drugs of the test's own.

namespace orvane::client::pharmacy {
namespace {

using namespace desk;

// T0001 (western, 10 retail units a store unit, price 2.5, minimum 10, maximum 100):
//   西药库: bought 3 on 2002-02-01 (batch BT0, expired) and lost again on 2002-02-10; bought 10
//   on 2002-03-01 (batch BT1, expires in 40 days), 4 of them issued to 西药房 on 2002-03-05 and
//   confirmed: 6 left. 西药房: 40 received, 3 dispensed on a paid prescription of 2002-03-06.
//   住院药房: 5 taken in on 2002-03-07.
// T0002 (herbal): 2 (2000 grams) issued from 中草药库 to 中草药房 on 2002-03-05 and confirmed.
// T0003 (western, minimum 100, maximum 500): never received.
const char* const kFixture = R"sql(
insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,StoreRate,StoreMin,
  StoreMax,Enabled,ManufacturerID) values
  ((select ID from DictDrugKind where Name='西药'),1,'T0001','测试西药','1g*10','盒','箱',10,10,100,1,1),
  ((select ID from DictDrugKind where Name='中草药'),1,'T0002','测试草药','片','克','千克',1000,10,100,1,1),
  ((select ID from DictDrugKind where Name='西药'),1,'T0003','测试缺货药','1g*20','盒','箱',20,100,500,1,1);
insert into PriceDrug(ID,HandleSN,PriceDate,KindID,IsFinish) values
  (9801,'TJ9801','2002-01-01 08:00:00',(select ID from DictDrugKind where Name='西药'),1);
insert into PriceDrugItem(MainID,DrugID,SellPrice) values
  (9801,(select ID from BaseDrugCode where Code='T0001'),2.5);
insert into WarehouseIn(ID,HandleSN,InDate,Kind,WarehouseKindID,WarehouseID,Source,IsFinish) values
  (9801,'RK9801','2002-02-01 09:00:00','采购入库',(select ID from DictDrugKind where Name='西药'),
   (select ID from BaseWarehouse where Name='西药库'),1,1),
  (9802,'RK9802','2002-03-01 09:00:00','采购入库',(select ID from DictDrugKind where Name='西药'),
   (select ID from BaseWarehouse where Name='西药库'),1,1);
insert into WarehouseInItem(MainID,Code,Price,Quantity,ExpireDate,BatchNo) values
  (9801,'T0001',20,3,'2002-06-01','BT0'),
  (9802,'T0001',20,10,cast(dateadd(day,40,GETDATE()) as date),'BT1');
insert into WarehouseOut(ID,HandleSN,OutDate,Kind,WarehouseKindID,WarehouseID,Destination,IsFinish,
  IsDrugstoreConfirm) values
  (9801,'CK9801','2002-02-10 09:00:00','报损出库',(select ID from DictDrugKind where Name='西药'),
   (select ID from BaseWarehouse where Name='西药库'),null,1,0),
  (9802,'CK9802','2002-03-05 09:00:00','内部出库',(select ID from DictDrugKind where Name='西药'),
   (select ID from BaseWarehouse where Name='西药库'),(select ID from BaseOffice where Name='西药房'),1,1),
  (9803,'CK9803','2002-03-05 10:00:00','内部出库',(select ID from DictDrugKind where Name='中草药'),
   (select ID from BaseWarehouse where Name='中草药库'),(select ID from BaseOffice where Name='中草药房'),1,1);
insert into WarehouseOutItem(MainID,Code,Price,Quantity,ExpireDate,BatchNo) values
  (9801,'T0001',20,3,'2002-06-01','BT0'),
  (9802,'T0001',20,4,cast(dateadd(day,40,GETDATE()) as date),'BT1'),
  (9803,'T0002',5,2,'2030-01-01','BH1');
insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,RecipeDate,Pairs,IsFinish,IsCharge,IsRed) values
  (9801,'CF9801','MZ9801','西成药处方','2002-03-06 10:00:00',1,1,1,0);
insert into ClinicRecipeItem(MainID,Code,Price,Quantity,Pairs) values (9801,'T0001',2.5,3,1);
insert into WardDrugstoreIn(ID,HandleSN,BillDate,Kind) values (9801,'ZR9801','2002-03-07 09:00:00','内部入库');
insert into WardDrugstoreInItem(MainID,Code,Quantity) values (9801,'T0001',5);
)sql";

// The expected figures rest on the movements of the fixture above, whose dates lie in 2002 so that
// the periods asked for can be fixed. Only the expiry of batch BT1 is counted from today, because
// the expiry warning compares with the current date.
class StockReportsTest : public TDeskTest {
  protected:
    // Hides the function of the same name in the base class, which the test framework would then
    // not call by itself. The base has to run first, as site_ is needed for the insert. Running
    // once per suite matters too: the rows have fixed ids and the quantities are sums.
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        site_->Exec(kFixture);
    }

    // Signs in as a demo account and opens a function of the main window.
    TFormStockReport* Open(const char* login, const char* module, const char* function) {
        // Each call signs in and builds a new main window, in that order, so a case does not start
        // with the criteria or pages of the one before it.
        LogIn(KnownPassword(*site_, login, "pw"), "pw");
        NewMain();
        // Null when the function opens no stock report; the callers assert this first.
        return qobject_cast<TFormStockReport*>(OpenFunction(*main, U(module), U(function)));
    }
    // Within this class it takes the place of the desk helper of the same name. An entry that is
    // not in the list gives index -1, which clears the choice and fails the assertion. That ends
    // only this helper, so the test still runs the report afterwards.
    static void Select(TMyComboBox* c, const char* text) {
        c->setCurrentIndex(c->findText(U(text)));
        ASSERT_GE(c->currentIndex(), 0) << text;
    }
    // The result's rows by 编码.
    static std::map<std::string, std::map<std::string, std::string>> Rows(TFormStockReport* r) {
        // Rows with the same 编码 fall together and the last one wins, so this suits only drugs that
        // the report lists once. In the fixture BT0 is used up, which leaves T0001 with the single
        // batch BT1.
        std::map<std::string, std::map<std::string, std::string>> out;
        protocol::TDataSet& ds = r->GridReport->DataSet();
        // Reading moves the grid's own cursor to the end, which is why the data set is taken
        // without const.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            auto& row = out[ds.FieldByName("编码").AsString()];
            for (int c = 0; c < ds.ColumnCount(); ++c) row[ds.Column(c).Name] = ds.AsString(c);
        }
        return out;
    }
};

// Each report as its users open it, its criteria set, the condition it sends and the figures of
// the test's drugs it answers.
TEST_F(StockReportsTest, ReportsAnswerTheStockAndMovementsOfTheirStoreAndCriteria) {
    // One report run: who opens it and where, what is filled in, the exact condition expected to
    // be sent and the figures expected back. The condition is compared letter by letter, so its
    // blanks and the order of its parts count.
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        const char* class_name;
        std::function<void(TFormStockReport*)> criteria;
        const char* rs_name;
        const char* condition;
        // 编码 -> column -> value (numbers compared as numbers); a code mapped to nothing must
        // be absent.
        std::map<std::string, std::map<std::string, double>> rows;
        // For columns that are compared as text and not as numbers.
        std::map<std::string, std::string> texts;  // "编码/column" -> text
    };
    // Makes the criteria step for reports that need only the search text. The returned function
    // keeps the pointer and not a copy, so it is to be given string literals.
    const auto code = [](const char* text) {
        return [text](TFormStockReport* r) { r->EdtCondition->setText(U(text)); };
    };
    // As above for reports over a period. A null text leaves the search field alone, and the
    // condition then ends with the dates.
    const auto period = [](const char* begin, const char* end, const char* text) {
        return [=](TFormStockReport* r) {
            r->DateBegin->setText(QString::fromLatin1(begin));
            r->DateEnd->setText(QString::fromLatin1(end));
            if (text) r->EdtCondition->setText(U(text));
        };
    };
    // The figures follow from the fixture. Western pharmacy: 4 store units of 10 make 40 received,
    // less 3 dispensed is 37, at 2.5 worth 92.5. Herbal pharmacy: 2 units of 1000 make 2000. The
    // purchase plan fills up to the maximum: T0001 has 6, below its minimum of 10, so 100 - 6 = 94
    // at 20 costs 1880; T0003 has none and needs all 500.
    const Case cases[] = {
        {"sunwei", "西药房管理", "药房库存查询", "TFormClinicDrugstoreStock", code("T000"),
         "DrugstoreStockXyf", "where (编码 like '%T000%' or 名称 like '%T000%')",
         {{"T0001", {{"库存数量", 37}, {"零售价格", 2.5}, {"库存金额", 92.5}}}, {"T0002", {}}},
         {{"T0001/药品类别", "西药"}, {"T0001/启用状态", "启用"}, {"T0001/零售单位", "盒"}}},
        {"sunwei", "中草药房管理", "药房库存查询", "TFormClinicDrugstoreStock", code("测试"),
         "DrugstoreStockZyf", "where (编码 like '%测试%' or 名称 like '%测试%')",
         {{"T0002", {{"库存数量", 2000}}}, {"T0001", {}}}, {{"T0002/药品类别", "中草药"}}},
        {"sunwei", "西药房管理", "药房库存查询", "TFormClinicDrugstoreStock",
         [](TFormStockReport* r) {
             // The codes beginning with Z and X are not in the fixture and come with the demo
             // site. X0001 must be missing because the kind chosen leaves it out.
             Select(r->CbbDrugKind, "中成药");
             Select(r->CbbEnabled, "启用");
         },
         "DrugstoreStockXyf", "where 药品类别='中成药' and 启用状态='启用'",
         {{"T0001", {}}, {"Z0001", {{"零售价格", 14}}}, {"X0001", {}}}, {}},
        {"sunwei", "西药房管理", "药房入出库统计", "TFormClinicDrugstoreSum",
         period("2002-03-01", "2002-03-31", "测试"), "DrugstoreSumXyf",
         "where 日期 between '2002-03-01' and '2002-03-31' and (编码 like '%测试%' or 名称 like '%测试%')",
         {{"T0001", {{"期初", 0}, {"药库入库", 40}, {"处方发药", 3}, {"期末", 37}, {"期末金额", 92.5}}},
          {"T0002", {}}},
         {}},
        // The period after the receipt: it is in the opening figure.
        {"sunwei", "西药房管理", "药房入出库统计", "TFormClinicDrugstoreSum",
         period("2002-03-06", "2002-03-06", "T0001"), "DrugstoreSumXyf",
         "where 日期 between '2002-03-06' and '2002-03-06' and (编码 like '%T0001%' or 名称 like '%T0001%')",
         {{"T0001", {{"期初", 40}, {"药库入库", 0}, {"处方发药", 3}, {"期末", 37}}}}, {}},
        {"sunwei", "住院药房", "库存查询", "TFormWardDrugstoreStock", code("T0001"), "WardDrugstoreStock",
         "where (编码 like '%T0001%' or 名称 like '%T0001%')", {{"T0001", {{"库存数量", 5}}}}, {}},
        {"sunwei", "住院药房", "入出库统计", "TFormWardDrugstoreSum", period("2002-03-01", "2002-03-31", nullptr),
         "WardDrugstoreSum", "where 日期 between '2002-03-01' and '2002-03-31'",
         {{"T0001", {{"期初", 0}, {"内部入库", 5}, {"期末", 5}}}}, {}},
        {"hujun", "药库管理", "库存查询", "TFormWarehouseStock",
         [](TFormStockReport* r) {
             // Left in the warehouse are 10 - 4 = 6 units, as BT0 came and went. At the purchase
             // price of 20 they are worth 120; at retail 6 * 10 * 2.5 = 150. T0003 was never
             // received, so the stock does not list it at all.
             Select(r->CbbWarehouse, "西药库");
             r->EdtCondition->setText(QStringLiteral("T000"));
         },
         "WarehouseStock", "where 查询药库='西药库' and (编码 like '%T000%' or 名称 like '%T000%')",
         {{"T0001", {{"库存数量", 6}, {"进价", 20}, {"进价金额", 120}, {"零售金额", 150}}}, {"T0003", {}}},
         {{"T0001/库存单位", "箱"}, {"T0001/查询药库", "西药库"}}},
        {"hujun", "药库管理", "库存查询", "TFormWarehouseStock",
         [](TFormStockReport* r) {
             // The other side of the enabled filter: a disabled drug that still has stock is
             // listed, and the enabled ones are not.
             Select(r->CbbEnabled, "停用");
             Select(r->CbbWarehouse, "西药库");
         },
         "WarehouseStock", "where 启用状态='停用' and 查询药库='西药库'",
         {{"X0012", {{"库存数量", 15}}}, {"T0001", {}}, {"X0001", {}}}, {}},
        {"hujun", "药库管理", "入出库统计", "TFormWarehouseSum",
         [](TFormStockReport* r) {
             // February holds only BT0, 3 bought and 3 lost. The drug is listed although it opens
             // and closes at 0, and the issue of March must not show up.
             Select(r->CbbWarehouse, "西药库");
             r->DateBegin->setText(QStringLiteral("2002-02-01"));
             r->DateEnd->setText(QStringLiteral("2002-02-28"));
         },
         "WarehouseSum", "where 统计药库='西药库' and 日期 between '2002-02-01' and '2002-02-28'",
         {{"T0001", {{"期初", 0}, {"采购入库", 3}, {"报损出库", 3}, {"内部出库", 0}, {"期末", 0}}}}, {}},
        {"hujun", "药库管理", "入出库统计", "TFormWarehouseSum",
         [](TFormStockReport* r) {
             // The fixture issues the herb without ever receiving it, so the warehouse closes at
             // -2. The figure is in store units, against the 2000 grams that the pharmacy shows
             // for the same movement.
             Select(r->CbbWarehouse, "中草药库");
             r->DateBegin->setText(QStringLiteral("2002-03-01"));
             r->DateEnd->setText(QStringLiteral("2002-12-31"));
         },
         "WarehouseSum", "where 统计药库='中草药库' and 日期 between '2002-03-01' and '2002-12-31'",
         {{"T0002", {{"期初", 0}, {"内部出库", 2}, {"期末", -2}}}, {"T0001", {}}}, {}},
        {"hujun", "药库管理", "采购计划", "TFormWarehouseBuyPlan",
         [](TFormStockReport* r) { Select(r->CbbWarehouse, "西药库"); }, "WarehouseBuyPlan",
         "where 计划药库='西药库'",
         {{"T0003", {{"库存数量", 0}, {"采购数量", 500}}},
          {"T0001", {{"库存数量", 6}, {"采购数量", 94}, {"采购金额", 1880}}},
          {"X0001", {}},
          {"T0002", {}}},
         {}},
        {"hujun", "药库管理", "有效期预警", "TFormWarehouseValidityCheck",
         [](TFormStockReport* r) {
             // BT1 runs out in 40 days, which is within three months on any date. BT0 expired long
             // ago but has nothing left in stock, so the row found must be that of BT1.
             Select(r->CbbWarehouse, "西药库");
             Select(r->CbbPeriod, "3");
         },
         "WarehouseValidityCheck", "where 预警药库='西药库' and 有效期<dateadd(month,3,getdate())",
         {{"T0001", {{"库存数量", 6}}}, {"T0002", {}}}, {{"T0001/批号", "BT1"}}},
        // Forty days away is not within a month.
        {"hujun", "药库管理", "有效期预警", "TFormWarehouseValidityCheck",
         [](TFormStockReport* r) { Select(r->CbbPeriod, "1"); }, "WarehouseValidityCheck",
         "where 有效期<dateadd(month,1,getdate())", {{"T0001", {}}}, {}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure. The condition is part of it because some functions
        // appear in several cases.
        SCOPED_TRACE(std::string(c.module) + "/" + c.function + " " + c.condition);
        TFormStockReport* r = Open(c.login, c.module, c.function);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->objectName(), U(c.class_name));
        c.criteria(r);
        r->BtnReport->click();
        // Asserted before the figures, so that a report that was refused shows its message and not
        // a list of missing rows. The messages are not cleared between cases; each has to pass
        // without one.
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        // ReportParam is looked at after the click and shows what was asked of the server, apart
        // from what came back.
        EXPECT_EQ(r->ReportParam.RsName, c.rs_name);
        EXPECT_EQ(QString::fromStdString(r->ReportParam.SearchStr), U(c.condition));
        EXPECT_TRUE(r->HasLayout());
        const auto rows = Rows(r);
        for (const auto& [code, values] : c.rows) {
            const auto row = rows.find(code);
            // An empty column map stands for a drug that must not be listed; there is nothing
            // further to compare for it.
            if (values.empty()) {
                EXPECT_EQ(row, rows.end()) << code << " should not be listed";
                continue;
            }
            ASSERT_NE(row, rows.end()) << code;
            for (const auto& [column, value] : values) {
                // Checked before the look-up with at, which would throw on a missing column
                // without naming it.
                ASSERT_TRUE(row->second.count(column)) << column;
                // Compared as numbers, so 92.5 and 92.50 are the same. A blank cell also reads as
                // 0.
                EXPECT_DOUBLE_EQ(QString::fromStdString(row->second.at(column)).toDouble(), value)
                    << code << " " << column;
            }
        }
        for (const auto& [where, text] : c.texts) {
            // The key is split at its first slash: "T0001/批号" gives the drug T0001 and the column
            // 批号.
            const auto slash = where.find('/');
            const auto row = rows.find(where.substr(0, slash));
            ASSERT_NE(row, rows.end()) << where;
            EXPECT_EQ(row->second.at(where.substr(slash + 1)), text) << where;
        }
    }
}

// A pharmacy sees only the kinds it keeps; "所有" adds no condition.
TEST_F(StockReportsTest, KindListFollowsThePharmacyOfTheModule) {
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        // In the order of the list, which is compared as well as the names.
        QStringList kinds;
        const char* rs_name;
    };
    // The same function opened from two modules has to offer different kinds and read a different
    // record set, so the module alone decides both.
    const Case cases[] = {
        {"sunwei", "西药房管理", "药房库存查询", {U("所有"), U("西药"), U("中成药")}, "DrugstoreStockXyf"},
        {"sunwei", "中草药房管理", "药房库存查询", {U("所有"), U("中草药")}, "DrugstoreStockZyf"},
        {"sunwei", "住院药房", "库存查询", {U("所有"), U("西药"), U("中成药"), U("中草药")}, "WardDrugstoreStock"},
        {"1", "报表统计", "门诊药房库存查询", {U("所有"), U("西药"), U("中成药"), U("中草药")}, "DrugstoreStock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.function);
        TFormStockReport* r = nullptr;
        // The administrator signs in with the password constant of the test support, while Open is
        // for the demo accounts; the window is then built in the same way.
        if (std::string(c.login) == "1") {
            LogIn("1", test::kAdminPassword);
            NewMain();
            r = qobject_cast<TFormStockReport*>(OpenFunction(*main, U(c.module), U(c.function)));
        } else {
            r = Open(c.login, c.module, c.function);
        }
        ASSERT_NE(r, nullptr);
        QStringList kinds;
        for (int i = 0; i < r->CbbDrugKind->count(); ++i) kinds << r->CbbDrugKind->itemText(i);
        EXPECT_EQ(kinds, c.kinds);
        // The filters stand at "所有" when the page opens, so the report is run without touching
        // them and the condition must come out empty.
        EXPECT_EQ(r->CbbEnabled->currentText(), U("所有"));
        r->BtnReport->click();
        ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
        EXPECT_EQ(r->ReportParam.RsName, c.rs_name);
        EXPECT_EQ(r->ReportParam.SearchStr, "");
        // Guards against an empty condition that is accepted but finds nothing.
        EXPECT_GT(r->GridReport->DataSet().RecordCount(), 0u);
    }
}

// One printout of each layout kind: the criteria, the rows and the totals on paper.
TEST_F(StockReportsTest, PrintoutsCarryTheCriteriaRowsAndTotals) {
    // Set before the first case prints, since that case looks for the name on its page.
    ClientIni.HospitalName = "测试人民医院";
    struct Case {
        const char* login;
        const char* module;
        const char* function;
        std::function<void(TFormStockReport*)> criteria;
        QStringList texts;
    };
    // Only the first case checks a total with its amount, 37 * 2.5 = 92.5; for the purchase plan
    // the label is enough. The last case chooses no period and so also shows that the warning
    // starts at three months.
    const Case cases[] = {
        {"sunwei", "西药房管理", "药房库存查询",
         [](TFormStockReport* r) { r->EdtCondition->setText(QStringLiteral("T0001")); },
         {U("测试人民医院"), U("药房库存查询"), U("编码或名称：T0001"), U("测试西药"), U("库存金额合计：92.5")}},
        {"hujun", "药库管理", "入出库统计",
         [](TFormStockReport* r) {
             Select(r->CbbWarehouse, "西药库");
             r->DateBegin->setText(QStringLiteral("2002-03-01"));
             r->DateEnd->setText(QStringLiteral("2002-03-31"));
         },
         {U("统计药库：西药库"), U("开始日期：2002-03-01"), U("截止日期：2002-03-31"), U("测试西药")}},
        {"hujun", "药库管理", "采购计划", [](TFormStockReport* r) { Select(r->CbbWarehouse, "西药库"); },
         {U("计划药库：西药库"), U("测试缺货药"), U("采购金额合计：")}},
        {"hujun", "药库管理", "有效期预警", [](TFormStockReport* r) { Select(r->CbbWarehouse, "西药库"); },
         {U("预警药库：西药库"), U("预警期限：3个月"), U("BT1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.function);
        TFormStockReport* r = Open(c.login, c.module, c.function);
        ASSERT_NE(r, nullptr);
        c.criteria(r);
        // The report has to be run first: the printout is expected to carry the rows found by it.
        r->BtnReport->click();
        r->BtnPrint->click();
        // Exactly one printout per case, which holds only because the list is emptied at the end
        // of each round.
        ASSERT_EQ(capture.printed.size(), 1u) << capture.LastMessage().toStdString();
        const QString pdf = PdfText(capture.printed.back());
        // PdfText has removed the blanks from the page, so they are taken out of the expected text
        // as well. This is done on a copy because remove changes the string it is called on.
        for (const QString& t : c.texts) EXPECT_TRUE(pdf.contains(QString(t).remove(' '))) << t.toStdString() << "\n" << pdf.toStdString();
        capture.printed.clear();
    }
}

}  // namespace
}  // namespace orvane::client::pharmacy
