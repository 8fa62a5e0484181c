// A stay through the real screens against a real server on a copy of the demo site: the ward
// clerk (zhaoli) admits a patient, assigns a bed (a taken one is refused) and transfers the stay;
// the cashier (guofang) takes a prepayment (its receipt printed), settles the discharge with a
// reduction (the invoice printed at once) and cancels it again. The settling screen's amounts are
// what the server stores, over the edge cases of the settlement.

#include <gtest/gtest.h>

#include <string_view>

#include <QPushButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/modules/inpatient/inpatient_screens.h"
#include "client/modules/inpatient/stay.h"
#include "protocol/fixed_point.h"
#include "tests/client/desk_support.h"

namespace orvane::client::inpatient {
namespace {

using namespace desk;

// Fixture for tests that drive the inpatient screens the way a clerk does and then read the tables
// behind them. A test opens a desk, fills in the form that an action brings up, and calls Save,
// which leaves just that save's messages in capture. Charge goes round the screens and writes
// straight to the database, so a stay has something to settle. What the screens show and what
// site_ returns are compared after each step, and the stay's number links the steps together.
class StayFlow : public TDeskTest {
  protected:
    void Save(TFormTmpltDetail* f) {
        // Messages of earlier steps are dropped first. Otherwise a 已保存 left from a previous save
        // would satisfy the HasMessage check of this one.
        capture.messages.clear();
        f->BtnSave->click();
        Flush();
    }
    // An executed charge of the stay (the order desks write these).
    static void Charge(const std::string& sn, const std::string& kind, const std::string& price) {
        // Both inserts go in one batch because @@IDENTITY must still be the ID of the advice just
        // written; that is what ties the execution to it. The price is spliced in unquoted, so it
        // has to be a valid SQL number. With a quantity of 1 the charge equals the price.
        site_->Exec("insert into DoctorAdviceBook(InpatientSN,ChargeKind,Code,Price,Quantity,QuantityFact,State) values('" +
                    sn + "','" + kind + "','F0009'," + price + ",1,1,2);"
                    "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values(@@IDENTITY,'2026-12-01')");
    }
};

// One long scenario in which each part depends on the one before: the stay number from the
// admission is used to the end, bed 08 must be taken before the transfer to 09 can show it as the
// old bed, and the charges must exist before the prepayment and the settlement. ASSERT stands
// where going on would be pointless, EXPECT where the rest can still run.
TEST_F(StayFlow, AdmittedBeddedTransferredPrepaidDischargedAndCancelled) {
    const std::string patient = site_->Value("select HandleSN from Patient where ID=18");
    const std::string patient_name = site_->Value("select Name from Patient where ID=18");
    // The stay now lying in bed 01 of the surgical ward. Its number is needed later, since the
    // refusal has to name the occupant; without an occupant there would be no refusal to test.
    const std::string taken_by = site_->Value("select HandleSN from ViewInpatient where IsOut=0 and BedID=(select B.ID from "
                                              "BaseBedCode B join BaseOffice O on O.ID=B.OfficeID where O.Name='外科病区' "
                                              "and B.Code='01')");
    ASSERT_FALSE(taken_by.empty());

    // ---- The ward clerk admits the patient without a bed.
    Desk("zhaoli");
    auto* stays = Open<TFormInpatientPage>("住院管理", "入院登记");
    ASSERT_NE(stays, nullptr);
    EXPECT_FALSE(stays->ActYb->isVisible());
    const protocol::TDataSet& listed = stays->GridPage->DataSet();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(listed.RecordCount(), 0);
    for (std::size_t r = 0; r < listed.ViewCount(); ++r)
        EXPECT_EQ(listed.ViewString(r, listed.ColumnIndex("状态")), "在院");  // opens on the ward
    stays->ActAdd->trigger();
    auto* admit = Shown<TFormInpatientDetail>();
    ASSERT_NE(admit, nullptr);
    EXPECT_EQ(admit->YbKindID->currentText(), U("普通住院"));
    // Giving the patient's number is enough for the form to fill in the name and the insurance
    // kind, which the next two lines check before anything else is entered.
    admit->PatientID->SetValue(QString::fromStdString(patient));
    EXPECT_EQ(admit->Name->text().toStdString(), patient_name);
    EXPECT_EQ(admit->InsuranceKindID->currentText(), U("自费"));
    Select(admit->OfficeID, U("外科"));
    Select(admit->DoctorID, U("王志强"));
    Select(admit->WardOfficeID, U("外科病区"));
    admit->PersonnelID->setCurrentIndex(0);
    // Read before Save, which empties the message list.
    admit->btnYbCard->click();
    EXPECT_EQ(capture.LastMessage(), U("医保接口未开通"));
    Save(admit);
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The patient may have older stays, so the highest number is taken as the one just written.
    const std::string sn = site_->Value("select max(HandleSN) from BookInpatient where PatientID='" + patient + "'");
    ASSERT_FALSE(sn.empty());
    // No bed: NULL, read as "".
    EXPECT_EQ(site_->Rows("select Name,BedID from BookInpatient where HandleSN='" + sn + "'"), patient_name + "|");

    // ---- 安床: what the admission set is locked; a taken bed is refused, a free one taken.
    ASSERT_TRUE(Locate(stays, "住院编号", sn));
    // The action works on the list's current row, which the Locate above has set.
    stays->ActSetBed->trigger();
    auto* bed = Shown<TFormInpatientDetail>();
    ASSERT_NE(bed, nullptr);
    // Admission and bed assignment share one form class, so Mode is what shows that the right
    // variant opened.
    EXPECT_EQ(bed->Mode, U("ActSetBed"));
    EXPECT_EQ(bed->LblBalance->text(), U("0"));
    EXPECT_TRUE(bed->OfficeID->Lock());
    EXPECT_TRUE(bed->WardOfficeID->Lock());
    EXPECT_FALSE(bed->BedID->Lock());
    EXPECT_TRUE(bed->BedID->NotNull());
    Select(bed->ApplyDoctorID, U("王志强"));
    Select(bed->BedID, U("01"));
    Save(bed);
    // Only the end of the message is compared, because other text may stand before the server's
    // reason.
    EXPECT_TRUE(capture.LastMessage().endsWith(U("床位已被占用：住院编号 ") + QString::fromStdString(taken_by)))
        << capture.LastMessage().toStdString();
    // The refused form is still open with its other entries, so choosing another bed and saving
    // again is enough.
    Select(bed->BedID, U("08"));
    Save(bed);
    EXPECT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    EXPECT_EQ(site_->Value("select B.Code from BookInpatient I join BaseBedCode B on B.ID=I.BedID where I.HandleSN='" + sn + "'"),
              "08");

    // ---- Transferred to internal medicine.
    auto* transfers = Open<TFormTmpltPage>("住院管理", "转科转床");
    ASSERT_NE(transfers, nullptr);
    transfers->ActAdd->trigger();
    auto* change = Shown<TFormChangeInpatientDetail>();
    ASSERT_NE(change, nullptr);
    // The stay panel loads the stay from its number. Bed 08 appearing here shows that the
    // assignment made on the other screen is what this one reads.
    change->Stay->InpatientSN->SetValue(QString::fromStdString(sn));
    EXPECT_EQ(change->Stay->Value("姓名").toStdString(), patient_name);
    EXPECT_EQ(change->Stay->Value("床位编号"), U("08"));
    EXPECT_EQ(change->Stay->Value("在院状态"), U("在院"));
    EXPECT_TRUE(change->BtnSave->isEnabled());
    Select(change->OfficeID, U("内科"));
    Select(change->DoctorID, U("张建国"));
    Select(change->WardOfficeID, U("内科病区"));
    Select(change->BedID, U("09"));
    Select(change->PersonnelID, U("赵丽"));
    Save(change);
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // Read through ViewInpatient, which has to give the ward and bed after the transfer rather
    // than those of the admission.
    EXPECT_EQ(site_->Rows("select O.Name,B.Code from ViewInpatient V join BaseOffice O on O.ID=V.WardOfficeID "
                          "join BaseBedCode B on B.ID=V.BedID where V.HandleSN='" + sn + "'"),
              "内科病区|09");

    // ---- The cashier takes a deposit; the receipt prints.
    Charge(sn, "西药", "420.5");
    // Together with the line above this makes 420.5 + 200 = 620.5, the charged sum expected on
    // both the prepayment and the settling screen.
    Charge(sn, "护理费", "200");
    Desk("guofang");
    auto* prepays = Open<TFormTmpltPage>("住院收费", "住院预交费");
    ASSERT_NE(prepays, nullptr);
    prepays->ActAdd->trigger();
    auto* prepay = Shown<TFormInpatientPrepayDetail>();
    ASSERT_NE(prepay, nullptr);
    prepay->Stay->InpatientSN->SetValue(QString::fromStdString(sn));
    EXPECT_EQ(prepay->Stay->LblChargeUp->text().toDouble(), 620.5);
    // 620.5 is charged and nothing has been prepaid yet, so the balance is short and shown in red.
    EXPECT_EQ(prepay->Stay->LblBalance->palette().color(QPalette::WindowText), QColor(Qt::red));
    prepay->Amount->setText(QStringLiteral("500"));
    prepay->PersonnelID->setCurrentIndex(prepay->PersonnelID->findText(U("郭芳")));
    // Emptied so that the size check below counts this save's printout alone and index 0 is the
    // receipt.
    capture.printed.clear();
    Save(prepay);
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    ASSERT_EQ(capture.printed.size(), 1u);
    // The receipt is checked as text taken from the PDF. Bed 09 on it shows that it prints the bed
    // after the transfer, not the first one.
    const QString receipt = PdfText(capture.printed[0]);
    for (const char* text : {"住院预交金收据", "预交金额：￥500.00", "床位编号：09", "收费员：郭芳"})
        EXPECT_TRUE(receipt.contains(U(text))) << text << "\n" << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QString::fromStdString(sn)));

    // ---- Discharge: the amounts from the stay, a reduction, the charge list and the invoice.
    auto* outs = Open<TFormInpatientOutPage>("住院收费", "出院结算");
    ASSERT_NE(outs, nullptr);
    outs->ActAdd->trigger();
    auto* out = Shown<TFormInpatientOutDetail>();
    ASSERT_NE(out, nullptr);
    // Pressed before a stay is chosen, to check that the charge list asks for the number first.
    out->BtnDetail->click();
    EXPECT_EQ(capture.LastMessage(), U("请先输入住院编号"));
    out->Stay->InpatientSN->SetValue(QString::fromStdString(sn));
    // 620.5 charged less 500 prepaid leaves 120.5 to pay.
    EXPECT_EQ(out->AmountAdd->text(), U("120.5"));
    // The reduction lowers the total first: 620.5 - 20.5 = 600. Less the 500 prepaid, 100 remains
    // to be paid, and the amount received follows it to 100 until it is typed over.
    out->AmountDerate->setText(QStringLiteral("20.5"));
    EXPECT_EQ(out->LblTotal->text(), U("600"));
    EXPECT_EQ(out->AmountAdd->text(), U("100"));
    EXPECT_EQ(out->AmountFact->text(), U("100"));
    // The cashier is handed 150 for the 100 due, so 50 goes back as change. The amount due must
    // not move with the amount received, and change is not a refund, which stays 0.
    out->AmountFact->setText(QStringLiteral("150"));
    EXPECT_EQ(out->AmountChange->text(), U("50"));
    EXPECT_EQ(out->AmountAdd->text(), U("100"));
    EXPECT_EQ(out->LblRefund->text(), U("0"));
    out->BtnDetail->click();
    EXPECT_EQ(out->GridItem->DataSet().RecordCount(), 2);
    // The footer adds up the charges before the reduction, 420.5 + 200, so it shows 620.5 and not
    // the total of 600.
    EXPECT_EQ(out->GridItem->FooterText(U("记账金额")), U("620.5"));
    Screenshot(out->GridItem);
    Select(out->PersonnelID, U("郭芳"));
    capture.printed.clear();
    Save(out);
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The same figures as on the screen, in column order: Cash holds the total after the reduction
    // (600), AmountFact the 150 handed over and AmountChange the 50 returned. IsRed is 0 while the
    // settlement stands.
    EXPECT_EQ(site_->Rows("select AmountChargeUp,AmountPrepay,AmountDerate,Cash,AmountAdd,AmountFact,AmountChange,IsRed "
                          "from InpatientOut where InpatientSN='" + sn + "'"),
              "620.5|500|20.5|600|100|150|50|0");
    ASSERT_EQ(capture.printed.size(), 1u);
    const QString invoice = PdfText(capture.printed[0]);
    // Printed amounts have two decimals where the screen shows 420.5 as it is. The sum in words,
    // 陆佰元整, is 600, the total after the reduction.
    for (const char* text : {"住院收费票据", "西药费：420.50", "护理费：200.00", "费用合计（大写）：陆佰元整",
                             "住院预交金：500.00", "出院补交款：100.00", "减免金额：20.50", "床位编号：09"})
        EXPECT_TRUE(invoice.contains(U(text))) << text << "\n" << invoice.toStdString();

    // The stay left the ward: a second settlement is refused, the admission list refuses it.
    EXPECT_EQ(site_->Value("select IsOut from ViewInpatient where HandleSN='" + sn + "'"), "1");
    Desk("zhaoli");
    stays = Open<TFormInpatientPage>("住院管理", "入院登记");
    // The page opens on stays still on the ward, as checked at the start, and this one has just
    // left it. The condition is emptied so that the row can be found.
    stays->EdtCondition->clear();
    ASSERT_TRUE(Locate(stays, "住院编号", sn));
    capture.messages.clear();
    stays->ActSetBed->trigger();
    EXPECT_EQ(capture.LastMessage(), U("住院编号：") + QString::fromStdString(sn) + U("已出院"));

    // ---- Cancelled by the cashier; a second cancellation is refused at the list.
    Desk("guofang");
    outs = Open<TFormInpatientOutPage>("住院收费", "出院结算");
    ASSERT_TRUE(Locate(outs, "住院编号", sn));
    // Cancelling reuses the settling form, with the save button renamed and the charge list
    // switched off. The stored amounts are shown again, here the 100 that was paid.
    outs->ActCancel->trigger();
    auto* cancel = Shown<TFormInpatientOutDetail>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->BtnSave->text(), U("取消出院"));
    EXPECT_TRUE(cancel->BtnSave->isEnabled());
    EXPECT_FALSE(cancel->BtnDetail->isEnabled());
    EXPECT_EQ(cancel->AmountAdd->text().toDouble(), 100.0);
    Save(cancel);
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // A cancelled settlement is kept and marked with IsRed = 1, not deleted, and the stay counts
    // as on the ward again.
    EXPECT_EQ(site_->Value("select IsRed from InpatientOut where InpatientSN='" + sn + "'"), "1");
    EXPECT_EQ(site_->Value("select IsOut from ViewInpatient where HandleSN='" + sn + "'"), "0");
    ASSERT_TRUE(Locate(outs, "住院编号", sn));
    capture.messages.clear();
    // The list itself answers from the state of the current row. The messages are cleared above so
    // that the refusal must come from this trigger.
    outs->ActCancel->trigger();
    EXPECT_EQ(capture.LastMessage(), U("当前记录状态为已取消，无法完成操作"));
}

// What the settling screen computes is what the server stores, over the settlement's edge cases.
TEST_F(StayFlow, TheSettlingScreensAmountsAreWhatTheServerStores) {
    // The amounts are kept as text because they serve twice: charge and prepay are spliced into
    // SQL as numbers, and the others are compared character by character with what the screen
    // shows.
    struct Case {
        const char* what;
        const char* charge;
        const char* prepay;
        const char* derate;
        const char* total, *add, *refund, *owe;
    };
    // Worked through: 350.25 - 200 leaves 150.25 to pay; 500 - 120 gives 380 back; 80 - 100 stops
    // at a total of 0, so the whole prepayment of 100 is refunded. Nothing is owed in any case, as
    // the amount received is left as the screen fills it in.
    const Case cases[] = {
        {"owes nothing after paying the difference", "350.25", "200", "0", "350.25", "150.25", "0", "0"},
        {"prepayment above the charges", "120", "500", "0", "120", "0", "380", "0"},
        {"reduction above the charges", "80", "100", "100", "0", "0", "100", "0"},
        {"charges to four places", "12.3456", "0", "0", "12.3456", "12.3456", "0", "0"},
    };
    Desk("guofang");
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a stay of its own (ZYCALC1, ZYCALC2 and so on), so the charges and
        // prepayments of one case cannot enter the sums of another.
        const std::string sn = "ZYCALC" + std::to_string(++n);
        // The settlement's amount columns are decimal(18,2): PostgreSQL, like SQL Server, keeps
        // them to the cent, while the screen computes to four places (the embedded database stores
        // what it is given).
        if (site_->OnPostgres() && std::string_view(c.what) == "charges to four places") continue;
        // The stay and its prepayment are written directly, without the admission and prepayment
        // screens, since only the settlement is under test. A prepayment of 0 still gets a row.
        site_->Exec("insert into BookInpatient(HandleSN,Name,IsYb) values('" + sn + "','结算" + std::to_string(n) + "',0);"
                    "insert into InpatientPrepay(HandleSN,InpatientSN,Amount,IsRed) values('P" + sn + "','" + sn + "'," +
                    c.prepay + ",0)");
        Charge(sn, "治疗费", c.charge);
        auto* outs = Open<TFormInpatientOutPage>("住院收费", "出院结算");
        ASSERT_NE(outs, nullptr);
        outs->ActAdd->trigger();
        auto* out = Shown<TFormInpatientOutDetail>();
        ASSERT_NE(out, nullptr);
        out->Stay->InpatientSN->SetValue(QString::fromStdString(sn));
        out->AmountDerate->setText(U(c.derate));
        EXPECT_EQ(out->LblTotal->text(), U(c.total)) << c.what;
        EXPECT_EQ(out->AmountAdd->text(), U(c.add)) << c.what;
        EXPECT_EQ(out->LblRefund->text(), U(c.refund)) << c.what;
        EXPECT_EQ(out->LblOwe->text(), U(c.owe)) << c.what;
        out->PersonnelID->setCurrentIndex(0);
        Save(out);
        EXPECT_TRUE(capture.HasMessage(U("已保存"))) << c.what << ": " << capture.LastMessage().toStdString();
        // The stored text is parsed and written out again, so that 120.00 and 120 compare as
        // equal. A value that cannot be parsed becomes -1, which matches no expected amount.
        const auto stored = [&](const char* column) {
            return protocol::FixedText(
                protocol::ParseFixed(site_->Value(std::string("select ") + column + " from InpatientOut where InpatientSN='" +
                                                  sn + "'")).value_or(-1));
        };
        EXPECT_EQ(stored("Cash"), c.total) << c.what;
        EXPECT_EQ(stored("AmountAdd"), c.add) << c.what;
        // Closes this case's page and form, so the next case starts from a newly opened one.
        main->CloseAllTab();
    }
}

}  // namespace
}  // namespace orvane::client::inpatient
