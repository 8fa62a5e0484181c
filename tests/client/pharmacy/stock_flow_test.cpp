// The stock flow through the real screens against a real server on a copy of the demo site, each
// step at the desk of the demo user who does it: the warehouse keeper (hujun) receives a purchase
// and issues it whole to the western pharmacy, the pharmacist (sunwei) confirms it, after which
// the warehouse can neither correct nor delete the issue; the keeper counts the warehouse (a
// second count and a daily closing are refused while one is open), finishes the count, closes
// the day, and adjusts a drug's price, which the doctor's look-up then offers.

#include <gtest/gtest.h>

#include <QPushButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/modules/pharmacy/stock_documents.h"
#include "protocol/fixed_point.h"
#include "tests/client/desk_support.h"

namespace orvane::client::pharmacy {
namespace {

using namespace desk;

// The helpers address the grid by view row, the order in which its data set shows the lines, so a
// row found by Row can be handed straight to Cell and Type. Such a row holds only for the form it
// was looked up in; the count reopened later in the test is searched again.
class StockFlow : public TDeskTest {
  protected:
    // The cast gives null when the function opens nothing or a page of another class, which is why
    // each caller asserts the pointer before using it. It works on the current main, so Desk has
    // to run before it.
    TFormStockPage* Open(const char* module, const char* function) {
        return qobject_cast<TFormStockPage*>(OpenFunction(*main, U(module), U(function)));
    }
    // Returns -1 when no line carries the code. The callers assert the row before they read or
    // write with it.
    static int Row(TFormTmpltDetailMix* f, const std::string& code) {
        const protocol::TDataSet& ds = f->GridSublist->DataSet();
        const int c = ds.ColumnIndex("编码");
        for (std::size_t r = 0; r < ds.ViewCount(); ++r)
            if (ds.ViewString(r, c) == code) return static_cast<int>(r);
        return -1;
    }
    // The row is cast to an unsigned index, so -1 from Row must never reach this point.
    static QString Cell(TFormTmpltDetailMix* f, int row, const char* column) {
        const protocol::TDataSet& ds = f->GridSublist->DataSet();
        return QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), ds.ColumnIndex(column)));
    }
    // Writes through the grid's model under the edit role and not into the data set itself. The
    // assertion ends only this helper: a refused value is recorded as a failure, but the test goes
    // on with its next line.
    static void Type(TFormTmpltDetailMix* f, int row, const char* column, const QString& value) {
        QAbstractItemModel* m = f->GridSublist->Model();
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        ASSERT_TRUE(m->setData(m->index(row, c), value, Qt::EditRole)) << column;
    }
    // Passes the database's text through the fixed-point type, so that a figure can be compared as
    // text whatever number of decimals the query printed. Text that does not parse becomes "?",
    // which equals no number.
    static std::string Stock(const std::string& sql) {
        const auto v = protocol::ParseFixed(site_->Value(sql));
        return v ? protocol::FixedText(*v) : std::string("?");
    }
};

// One long test on purpose of its data: the receipt's id leads to the issue, the issue to the
// confirmation, and the stock left by both is what the count and the closing start from. Checks
// that later steps build on are ASSERT, the others EXPECT.
TEST_F(StockFlow, PurchaseIssuedWholeConfirmedCountedClosedAndRepriced) {
    // The drug is looked up and not fixed; the order by makes "top 1" give the same one on each
    // run over the same data.
    const std::string drug = site_->Value("select top 1 C.Code from BaseDrugCode C join DictDrugKind K on K.ID=C.KindID "
                                          "where K.Name='西药' and C.Enabled=1 order by C.Code");
    const std::string drug_id = site_->Value("select ID from BaseDrugCode where Code='" + drug + "'");
    // Retail units in one store unit. The warehouse counts in store units and the pharmacy in
    // retail units, so this factor links the two stocks after the confirmation.
    const std::string rate = site_->Value("select StoreRate from BaseDrugCode where Code='" + drug + "'");
    const std::string warehouse = site_->Value("select top 1 W.ID from BaseWarehouse W join DictDrugKind K on K.ID=W.KindID "
                                               "where K.Name='西药' order by W.ID");
    // Queries afresh on each call. The isnull turns the null that sum gives over no rows into 0,
    // so a drug without stock still has a figure to subtract from.
    const auto warehouse_stock = [&] {
        return Stock("select isnull(sum(Stock),0) from ViewCurWarehouseStock where WarehouseID=" + warehouse +
                     " and Code='" + drug + "'");
    };
    const auto pharmacy_stock = [&] {
        return Stock("select isnull(sum(Stock),0) from ViewCurDrugstoreStockXyf where Code='" + drug + "'");
    };
    // Read before anything moves, because the confirmation is checked by the growth of the stock
    // and not by its absolute value.
    const std::string pharmacy_before = pharmacy_stock();

    // ---- The keeper receives a purchase: a new line expires two years on (the demo setting).
    Desk("hujun");
    TFormStockPage* buys = Open("药库管理", "采购入库");
    ASSERT_NE(buys, nullptr);
    EXPECT_EQ(buys->PageName, U("WarehouseInBuy"));
    EXPECT_TRUE(buys->ActSubmit->isVisible());
    buys->ActAdd->trigger();
    auto* in = Shown<TFormWarehouseBillDetail>();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->objectName(), U("TFormWarehouseInDetailMix"));
    const QString expiry = QDate::currentDate().addYears(2).toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(in->DefaultExpiry(), expiry);
    // The new document already holds one empty line, and that line carries the default expiry
    // before a drug is chosen.
    EXPECT_EQ(Cell(in, 0, "有效期"), expiry);
    Select(in->WarehouseKindID, U("西药"));
    // The kind comes first and its handler is run by hand here, before the warehouse is set by its
    // key.
    in->WarehouseKindIDSelect();
    in->WarehouseID->SetKey(QString::fromStdString(warehouse));
    // Party is a field of the general bill form; its field name shows that on a purchase it stands
    // for the supplier.
    ASSERT_EQ(in->Party->FieldName(), U("供应商"));
    in->Party->setCurrentIndex(0);
    in->InvoiceNo->setText(QStringLiteral("FP-7001"));
    // Making the 编码 cell current brings up the drug editor, once the pending events are flushed.
    // The value is given to that editor and not to the cell, and the line's name is then expected
    // to be filled in with the code.
    in->GridSublist->setCurrentIndex(in->GridSublist->Model()->index(0, in->GridSublist->DataSet().ColumnIndex("编码")));
    Flush();
    ASSERT_EQ(in->ActiveEditor(), in->DrugCode);
    in->DrugCode->SetValue(QString::fromStdString(drug));
    ASSERT_EQ(Row(in, drug), 0);
    EXPECT_FALSE(Cell(in, 0, "名称").isEmpty());
    Type(in, 0, "单价", QStringLiteral("2.5"));
    Type(in, 0, "数量", QStringLiteral("10"));
    Screenshot(in->GridSublist);
    // Taken after the lines are typed but before the save: only the save may change the stock.
    const std::string stock_before = warehouse_stock();
    in->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The newest row is taken for the one just saved, so this has to be read after the save and
    // before another receipt is made. The same holds for the other max(ID) look-ups below.
    const std::string receipt = site_->Value("select max(ID) from WarehouseIn");
    const std::string receipt_sn = site_->Value("select HandleSN from WarehouseIn where ID=" + receipt);
    EXPECT_EQ(site_->Rows("select Kind,InvoiceNo from WarehouseIn where ID=" + receipt), "采购入库|FP-7001");
    EXPECT_EQ(site_->Rows("select Code,Quantity,Price,CONVERT(varchar(10),ExpireDate,23) from WarehouseInItem "
                          "where MainID=" + receipt),
              drug + "|10|2.5|" + expiry.toStdString());
    // Compared as a difference of parsed numbers: whatever the demo site held before, the receipt
    // must add exactly 10.
    EXPECT_EQ(protocol::ParseFixed(warehouse_stock()).value() - protocol::ParseFixed(stock_before).value(),
              protocol::ParseFixed("10").value());

    // ---- Issued whole to the western pharmacy.
    ASSERT_TRUE(Locate(buys, "入库单号", receipt_sn));
    buys->ActSubmit->trigger();
    auto* submit = Shown<TFormWarehouseBillDetail>();
    ASSERT_NE(submit, nullptr);
    EXPECT_EQ(submit->Mode, U("ActSubmit"));
    EXPECT_FALSE(submit->WarehouseKindID->isEnabled());
    EXPECT_TRUE(submit->BtnOut->isEnabled());
    EXPECT_EQ(submit->CbbDestination->findText(U("中草药房")), -1);  // western drugs never go there
    // The receipt prints on its own layout, its lines and their total.
    capture.printed.clear();
    submit->BtnPrintClick();
    ASSERT_EQ(capture.printed.size(), 1u) << capture.LastMessage().toStdString();
    // PdfText drops the blanks, so the texts looked for are written without them. The total
    // follows from the line typed above: 10 at 2.5 is 25.00.
    const QString printed = PdfText(capture.printed[0]);
    for (const QString& text : {U("采购入库单"), U("单号：") + QString::fromStdString(receipt_sn), U("发票号码：FP-7001"),
                                QString::fromStdString(drug), U("合计金额：25.00")})
        EXPECT_TRUE(printed.contains(text)) << text.toStdString() << "\n" << printed.toStdString();
    Select(submit->CbbDestination, U("西药房"));
    submit->BtnOut->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已生成内部出库单"))) << capture.LastMessage().toStdString();
    const std::string issue = site_->Value("select max(ID) from WarehouseOut");
    const std::string issue_sn = site_->Value("select HandleSN from WarehouseOut where ID=" + issue);
    // The memo quotes the receipt's number, which is the trace from the issue back to the purchase
    // it came from.
    EXPECT_EQ(site_->Rows("select Kind,Memo from WarehouseOut where ID=" + issue),
              "内部出库|采购入库单" + receipt_sn + "整单出库");
    // The issue leaves the warehouse as soon as it is made, before the pharmacy confirms: 10 in
    // and 10 out bring the stock back to where it was.
    EXPECT_EQ(warehouse_stock(), stock_before);

    // ---- The pharmacist confirms it: the pharmacy's stock grows by the issue in retail units.
    Desk("sunwei");
    TFormStockPage* confirm = Open("西药房管理", "确认药库出库");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->PageName, U("ClinicDrugstoreWOListXyf"));
    // The list reuses the correcting action under another caption, so triggering ActCor here opens
    // the confirmation.
    EXPECT_EQ(confirm->ActCor->text(), U("确认"));
    EXPECT_FALSE(confirm->ActAdd->isVisible());
    ASSERT_TRUE(Locate(confirm, "出库单号", issue_sn));
    confirm->ActCor->trigger();
    auto* received = Shown<TFormPharmacyBillDetail>();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->objectName(), U("TFormClinicDrugstoreInDetailMix"));
    ASSERT_GE(Row(received, drug), 0);
    received->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已确认"))) << capture.LastMessage().toStdString();
    EXPECT_EQ(site_->Rows("select IsDrugstoreConfirm,Confirmer from WarehouseOut where ID=" + issue), "1|孙伟");
    // Both factors are fixed-point numbers scaled by 10000, so their product carries the scale
    // twice and one division takes it off again. With a rate of 10, 100000 * 100000 / 10000 =
    // 1000000, which is 100 retail units.
    EXPECT_EQ(protocol::ParseFixed(pharmacy_stock()).value() - protocol::ParseFixed(pharmacy_before).value(),
              protocol::ParseFixed("10").value() * protocol::ParseFixed(rate).value() / 10000);
    // Confirming again is refused by the list.
    capture.messages.clear();
    ASSERT_TRUE(Locate(confirm, "出库单号", issue_sn));
    confirm->ActCor->trigger();
    // The refusal reads the same as the message of the successful save, so it proves something
    // only because the messages were cleared before the second attempt.
    EXPECT_EQ(capture.LastMessage(), U("已确认"));

    // ---- The warehouse can no longer change the confirmed issue.
    Desk("hujun");
    TFormStockPage* issues = Open("药库管理", "内部出库");
    ASSERT_NE(issues, nullptr);
    ASSERT_TRUE(Locate(issues, "出库单号", issue_sn));
    // A refused correction must not open a detail tab either, so the number of tabs is compared
    // after both attempts.
    const int tabs = main->PgCtrlMain()->count();
    issues->ActCor->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已确认，不能修改"));
    issues->ActDel->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已确认，不能删除"));
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
    EXPECT_EQ(site_->Value("select count(*) from WarehouseOut where ID=" + issue), "1");

    // ---- A stocktake kept open refuses a second one and the daily closing.
    TFormStockPage* checks = Open("药库管理", "药库盘点");
    ASSERT_NE(checks, nullptr);
    checks->ActAdd->trigger();
    auto* count = Shown<TFormStockInitDetail>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->objectName(), U("TFormWarehouseCheckDetailMixInit"));
    count->Store->SetKey(QString::fromStdString(warehouse));
    count->BtnLoad->click();
    Flush();
    // Read after loading and before any save: the load itself is expected to have created the
    // record that the next steps look at.
    const std::string check = site_->Value("select max(ID) from WarehouseCheck");
    const int line = Row(count, drug);
    ASSERT_GE(line, 0);
    // The purchase and its issue cancel out, so the book quantity is the stock from before the
    // purchase.
    EXPECT_EQ(protocol::ParseFixed(Cell(count, line, "账面数量").toStdString()), protocol::ParseFixed(stock_before));
    // The temporary save keeps the count open with IsFinish at 0, the state that the next two
    // refusals depend on.
    count->BtnTmpSave->click();
    Flush();
    EXPECT_EQ(site_->Rows("select IsFinish,Kind from WarehouseCheck where ID=" + check), "0|盘点");

    capture.messages.clear();
    checks->ActAdd->trigger();
    auto* second = Shown<TFormStockInitDetail>();
    ASSERT_NE(second, nullptr);
    second->Store->SetKey(QString::fromStdString(warehouse));
    second->BtnLoad->click();
    Flush();
    // The second count is refused at loading, and the newest id stays that of the first one, so no
    // half-made record is left behind.
    EXPECT_EQ(capture.LastMessage(), U("当前正在盘点，不能新增盘点"));
    EXPECT_EQ(site_->Value("select max(ID) from WarehouseCheck"), check);
    second->close();
    Flush();

    TFormStockPage* days = Open("药库管理", "药库日结");
    ASSERT_NE(days, nullptr);
    days->ActAdd->trigger();
    auto* day = Shown<TFormCheckDayDetail>();
    ASSERT_NE(day, nullptr);
    day->Store->SetKey(QString::fromStdString(warehouse));
    day->BtnSave->click();
    Flush();
    EXPECT_EQ(capture.LastMessage(), U("当前正在盘点，不能日结"));
    EXPECT_EQ(site_->Value("select max(ID) from WarehouseCheck"), check);

    // ---- The count finished books its difference once: two boxes short.
    checks = Open("药库管理", "药库盘点");
    ASSERT_NE(checks, nullptr);
    ASSERT_TRUE(Locate(checks, "盘点单号", site_->Value("select HandleSN from WarehouseCheck where ID=" + check)));
    checks->ActCor->trigger();
    count = Shown<TFormStockInitDetail>();
    ASSERT_NE(count, nullptr);
    const int again = Row(count, drug);
    ASSERT_GE(again, 0);
    // Worked out in fixed-point from the stock before the purchase: a stock of 15 would be counted
    // as 13.
    const auto counted = protocol::ParseFixed(stock_before).value() - protocol::ParseFixed("2").value();
    Type(count, again, "盘点数量", QString::fromStdString(protocol::FixedText(counted)));
    count->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Value("select IsFinish from WarehouseCheck where ID=" + check), "1");
    // The warehouse must now show exactly the counted figure. A difference booked a second time
    // would leave it 4 below the start and not 2.
    EXPECT_EQ(protocol::ParseFixed(warehouse_stock()).value(), counted);
    capture.messages.clear();
    checks = Open("药库管理", "药库盘点");
    ASSERT_NE(checks, nullptr);
    ASSERT_TRUE(Locate(checks, "盘点单号", site_->Value("select HandleSN from WarehouseCheck where ID=" + check)));
    checks->ActCor->trigger();
    EXPECT_EQ(capture.LastMessage(), U("盘点已完成，不能修改"));

    // ---- Now the day closes: finished at once, its lines at the book quantities.
    days = Open("药库管理", "药库日结");
    ASSERT_NE(days, nullptr);
    days->ActAdd->trigger();
    day = Shown<TFormCheckDayDetail>();
    ASSERT_NE(day, nullptr);
    day->Store->SetKey(QString::fromStdString(warehouse));
    day->BtnSave->click();
    Flush();
    const std::string closing = site_->Value("select max(ID) from WarehouseCheck");
    // Closings and counts share one table, so a refused closing would leave the old count as the
    // newest row. The last message is printed to tell why.
    ASSERT_NE(closing, check) << capture.LastMessage().toStdString();
    EXPECT_EQ(site_->Rows("select IsFinish,Kind from WarehouseCheck where ID=" + closing), "1|日结");
    EXPECT_EQ(site_->Value("select count(*) from WarehouseCheckItem where MainID=" + closing +
                           " and CheckQuantity<>AccountQuantity"),
              "0");
    // Closing a day records quantities and moves no stock.
    EXPECT_EQ(protocol::ParseFixed(warehouse_stock()).value(), counted);

    // ---- A price adjustment, once finished, is the price the doctor's look-up offers.
    TFormStockPage* prices = Open("价格管理", "药品价格");
    ASSERT_NE(prices, nullptr);
    prices->ActAdd->trigger();
    auto* price = Shown<TFormStockInitDetail>();
    ASSERT_NE(price, nullptr);
    // On this form the Store field takes a drug kind and not a warehouse.
    Select(price->Store, U("西药"));
    price->BtnLoad->click();
    Flush();
    const protocol::TDataSet& lines = price->GridSublist->DataSet();
    int priced = -1;
    // Row cannot be used here: this grid names its code column 药品编码, while Row searches 编码.
    for (std::size_t r = 0; r < lines.ViewCount(); ++r)
        if (lines.ViewString(r, lines.ColumnIndex("药品编码")) == drug) priced = static_cast<int>(r);
    ASSERT_GE(priced, 0);
    Type(price, priced, "零售价格", QStringLiteral("12.34"));
    price->BtnSave->click();
    Flush();
    EXPECT_EQ(Stock("select SellPrice from ViewCurPriceDrug where DrugID=" + drug_id), "12.34");

    Desk("zhangjg");
    // The look-up is asked for directly, without the recipe screen, under the doctor's sign-in.
    // Locate makes the drug's row current, and the price is then read from that row.
    protocol::TGetSearchParam p;
    p.SearchName = "ClinicRecipeCode";
    p.Condition1 = drug;
    protocol::TDataSet offered;
    offered.LoadFrom(GetSearch(p));
    ASSERT_TRUE(offered.Locate("编码", drug));
    EXPECT_EQ(protocol::ParseFixed(offered.AsString(offered.ColumnIndex("价格"))), protocol::ParseFixed("12.34"));
}

}  // namespace
}  // namespace orvane::client::pharmacy
