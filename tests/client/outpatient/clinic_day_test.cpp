// One whole clinic day through the real screens against a real server on a copy of the demo
// database, each step done by the demo user who does it at a clinic, logged in with that user's
// own group rights: the cashier (guofang) registers a new patient, the doctor (zhangjg) writes a
// western and a herbal prescription, the cashier charges them with a material and a
// combination, the pharmacist (sunwei) dispenses both, and the cashier refunds a line and
// cancels a second bill. The database is read after every step.

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QSet>
#include <map>
#include <memory>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/modules/outpatient/clinic_charge.h"
#include "client/modules/outpatient/clinic_charge_reports.h"
#include "client/modules/outpatient/recipe_screens.h"
#include "client/modules/outpatient/register.h"
#include "protocol/fixed_point.h"
#include "tests/client/desk_support.h"

namespace orvane::client::outpatient {
namespace {

using namespace desk;

// SetUp puts this name into ClientIni, and the test then looks for it in the receipt, the invoice
// and the western prescription slip, so those prints must take their heading from there.
constexpr const char* kHospital = "城关镇中心卫生院";
// Desk gives this one password to KnownPassword and then to LogIn. Both calls need the same value,
// whichever demo user is sitting down.
constexpr const char* kPassword = "clinic-day";
// No row in Patient may carry this name before the day begins. The test asserts that first, then
// looks for the name on the forms and prints.
constexpr const char* kPatient = "林小雨";

// Fixture for the clinic day. Desk changes the user, Open and Shown reach the screens of the
// current main window, and the static helpers read and fill their grids. Desk makes a new main
// window, so the test opens its pages again after each change of user instead of using the page
// pointers it held before.
class ClinicDay : public TDeskTest {
  protected:
    void SetUp() override {
        TDeskTest::SetUp();
        ClientIni.HospitalName = kHospital;
    }

    // The demo user sits down at his desk: logged in with his group's rights, a fresh main window.
    void Desk(const char* login, const char* group) {
        // LogIn takes the key returned here, not the login name. The login name is compared with
        // LoginInfo afterwards to prove the key belonged to the right user.
        const std::string key = KnownPassword(*site_, login, kPassword);
        // Checks the demo data before logging in: a user moved to another group would otherwise
        // show up much later as a missing or refused action. A failed ASSERT leaves only this
        // helper, not the test, so callers still check what they open.
        ASSERT_EQ(site_->Value(std::string("select G.Name from BaseUser U join DictUserGroup G on "
                                           "G.ID=U.UserGroupID where U.Name='") +
                               login + "'"),
                  group);
        LogIn(key, kPassword);
        ASSERT_EQ(LoginInfo.LoginName, login);
        // Compares the session's rights with the group's stored list, so the steps that follow run
        // with exactly the rights the database grants and not with those of the user before.
        ASSERT_EQ(LoginInfo.Rights,
                  site_->Value(std::string("select RightsList from DictUserGroup where Name='") + group + "'"));
        // The window is made after the login, so it is built for the user who has just sat down.
        NewMain();
        // HasMessage would otherwise find a "已保存" from an earlier desk. The printed documents are
        // not cleared, so their count runs on through the day: receipt 1, invoice 2, western slip
        // 3, herbal slip 4, second invoice 5.
        capture.messages.clear();
    }

    // Opens a function by module and function name. The result is null when the screen that comes
    // up is not a T, which is why the callers assert it before use.
    template <typename T>
    T* Open(const char* module, const char* function) {
        return qobject_cast<T*>(OpenFunction(*main, U(module), U(function)));
    }
    // Returns the screen of the current tab as a T, or null if it is something else. Pending
    // events are processed first, so call it straight after the action that opens the form, while
    // that form is still in front.
    template <typename T>
    T* Shown() {
        Flush();
        return qobject_cast<T*>(main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    }
    // Taken before and after a refused action: an unchanged count shows that no form was opened.
    int Tabs() const { return main->PgCtrlMain()->count(); }

    // The amounts a query gives, every column of every row, each read as an exact decimal and
    // written back in its shortest form, '|'-separated ("?" for what is no amount).
    static std::string Amounts(const std::string& sql) {
        // Rows joins both columns and rows with '|', so the result is one flat list. Stored scales
        // do not matter: 7.00 and 10.00 come out as "7|10". A part that cannot be parsed keeps its
        // place as "?", so the values after it do not shift.
        std::string out;
        for (const QString& part : QString::fromStdString(site_->Rows(sql, "|", "|")).split(QLatin1Char('|'))) {
            const auto v = protocol::ParseFixed(part.toStdString());
            out += (out.empty() ? "" : "|") + (v ? protocol::FixedText(*v) : std::string("?"));
        }
        return out;
    }
    // Looks the ID up by name, so that expectations do not depend on the numbers the demo database
    // has given its staff.
    static std::string Person(const char* name) {
        return site_->Value(std::string("select ID from BasePersonnel where Name='") + name + "'");
    }
    static std::string Today() { return Day(); }

    // Finds a row of a list and makes it the grid's current one.
    static bool Locate(TFormTmpltPage* page, const char* column, const std::string& value) {
        // Moves the data set's cursor to the row found. Field and the page's actions work on that
        // current row, so Locate has to come before them. A false result is also used as proof
        // that a list does not show a record.
        const bool found = page->GridPage->DataSet().Locate(column, value);
        page->GridPage->Refresh();
        return found;
    }
    // Reads a column of the current row, so the value belongs to whatever Locate found last.
    static QString Field(TFormTmpltPage* page, const char* column) {
        protocol::TDataSet& ds = page->GridPage->DataSet();
        return QString::fromStdString(ds.AsString(ds.ColumnIndex(column)));
    }
    // Reads a line by its row in the view, not by the cursor. A null cell gives an empty string,
    // so an unfilled line can be compared with QString().
    static QString Cell(TFormTmpltDetailMix* f, int row, const char* column) {
        const protocol::TDataSet& ds = f->GridSublist->DataSet();
        const int c = ds.ColumnIndex(column);
        return ds.ViewIsNull(row, c) ? QString() : QString::fromStdString(ds.ViewString(row, c));
    }
    // Types into a line's cell as the user does.
    static void Type(TFormTmpltDetailMix* f, int row, const char* column, const QString& value) {
        // Writing through the model with the edit role lets dependent columns follow: three packs
        // typed as the quantity make the line's 总额 5.4. setData returning false means the cell did
        // not take the value, which fails the test with the column's name.
        QAbstractItemModel* m = f->GridSublist->Model();
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        ASSERT_TRUE(m->setData(m->index(row, c), value, Qt::EditRole)) << column;
    }
    static void Select(TMyComboBox* c, const char* text) {
        // findText gives -1 for a text that is not in the list. That clears the selection, and the
        // assertion below then names the missing text.
        c->setCurrentIndex(c->findText(U(text)));
        ASSERT_GE(c->currentIndex(), 0) << text;
    }

    // A drug chosen in the code editor over the line's code cell.
    static void Drug(TFormClinicRecipeDetailMix* f, int row, const char* code, const char* quantity) {
        // The code cell must be current and the events processed before the look-up editor is
        // active over it. The code is checked before the quantity is typed, so a drug that was not
        // accepted fails here and not in a later sum.
        QAbstractItemModel* m = f->GridSublist->Model();
        f->GridSublist->setCurrentIndex(m->index(row, f->GridSublist->DataSet().ColumnIndex("编码")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->RecipeDrugCode);
        f->RecipeDrugCode->SetValue(QString::fromLatin1(code));
        ASSERT_EQ(Cell(f, row, "编码"), QString::fromLatin1(code));
        Type(f, row, "数量", QString::fromLatin1(quantity));
    }
    // A bill line as the cashier fills it: the kind from its list, then the code in the look-up
    // over the code cell.
    static void Line(TFormClinicChargeDetailMix* f, int row, const char* kind, const QString& code) {
        // The kind goes in first because one look-up serves prescriptions, materials, examinations
        // and combinations. Each move to another cell needs a Flush before its editor is the
        // active one. The resulting code is left to the caller to check, because it may differ
        // from the one entered: MZ01 becomes F0002, and a prescription already paid is not taken.
        QAbstractItemModel* m = f->GridSublist->Model();
        const protocol::TDataSet& ds = f->GridSublist->DataSet();
        f->GridSublist->setCurrentIndex(m->index(row, ds.ColumnIndex("收费类别")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->CbbKind);
        f->GridSublist->SetCurrentText(U("收费类别"), U(kind));
        f->GridSublist->setCurrentIndex(m->index(row, ds.ColumnIndex("编码")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->ClinicChargeItemCode);
        f->ClinicChargeItemCode->SetValue(code);
        Flush();
    }
    // Refunding and cancelling start from the line that is current in the grid, so the test
    // selects it this way before pressing the button. Rows count from 0.
    static void SelectLine(TFormClinicChargeDetailMix* f, int row) {
        f->GridSublist->setCurrentIndex(
            f->GridSublist->Model()->index(row, f->GridSublist->DataSet().ColumnIndex("编码")));
        Flush();
    }
};

TEST_F(ClinicDay, APatientIsRegisteredTreatedChargedDispensedAndRefunded) {
    // Taken once and compared later with the dates of the visit, the bill and the refund, so the
    // expectations hold for a run that stays within one day.
    const std::string today = Today();
    ASSERT_EQ(site_->Value(std::string("select count(*) from Patient where Name='") + kPatient + "'"), "0");

    // ---- 1. 08:00, the cash desk: a new patient's visit, the fee taken, change given.
    Desk("guofang", "收费员");
    auto* visits = Open<TFormRegisterPage>("门诊收费", "门诊挂号");
    ASSERT_NE(visits, nullptr);
    ASSERT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
    visits->ActAdd->trigger();
    auto* reg = Shown<TFormRegisterDetail>();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->PersonnelID->currentText(), U("郭芳"));  // the cashier signed in
    reg->Name->setText(U(kPatient));
    Select(reg->SexID, "女");
    reg->Age->setText(QStringLiteral("28"));
    reg->Tel->setText(QStringLiteral("13800000001"));
    Select(reg->OfficeID, "内科");
    Select(reg->DoctorID, "张建国");
    reg->RegisterKind->SetValue(U("普通门诊"));
    EXPECT_EQ(reg->AmountShould->text(), QStringLiteral("7.00"));  // 1 + 5 + 1
    reg->AmountFact->setText(QStringLiteral("10"));
    // 10 paid less 7 due.
    EXPECT_EQ(reg->AmountChange->text(), QStringLiteral("3.00"));
    reg->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // RecordID is the row's ID in ClinicRegister and KeyValue its serial, HandleSN. Later steps
    // find the visit by ID in the lists and by serial on prescriptions and bills. The registration
    // form can still be read after saving, while the prescription and bill forms below close
    // themselves.
    const std::string visit_id = reg->RecordID.toStdString();
    const std::string visit = reg->KeyValue.toStdString();
    ASSERT_FALSE(visit.empty());
    // The expected text begins with "|" because PatientID is empty: the visit is stored without a
    // link to a patient record. The 2 after the name is the SexID stored for 女.
    EXPECT_EQ(site_->Rows("select PatientID,Name,SexID,Age,RegisterKind,CONVERT(varchar(10),RegisterDate,23),IsYb,"
                          "IsRed,HandleSN from ClinicRegister where ID=" + visit_id),
              std::string("|") + kPatient + "|2|28|普通门诊|" + today + "|0|0|" + visit);
    EXPECT_EQ(site_->Rows("select O.Name,D.Name,P.Name from ClinicRegister R join BaseOffice O on "
                          "O.ID=R.OfficeID join BasePersonnel D on D.ID=R.DoctorID join BasePersonnel P on "
                          "P.ID=R.PersonnelID where R.ID=" + visit_id),
              "内科|张建国|郭芳");
    EXPECT_EQ(Amounts("select AmountShould,AmountFact,AmountChange,AmountRegister,AmountCheck,AmountBook "
                      "from ClinicRegister where ID=" + visit_id),
              "7|10|3|1|5|1");
    // The receipt: the hospital, the visit's serial, the amount in words.
    ASSERT_EQ(capture.printed.size(), 1u);
    const QString receipt = PdfText(capture.printed.back(), true);
    EXPECT_TRUE(receipt.contains(U(kHospital))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(U("收费单号：") + QString::fromStdString(visit))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(U("合计（大写）：柒元整"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(U("找零：3.00"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(U(kPatient))) << receipt.toStdString();
    // No search is run between saving and this line, so the open list must have taken in the new
    // visit by itself.
    ASSERT_TRUE(Locate(visits, "ID", visit_id));
    EXPECT_EQ(Field(visits, "状态"), U("已挂号"));

    // ---- 2. The consulting room: a western and a herbal prescription, finished.
    Desk("zhangjg", "门诊医生");
    auto* western = Open<TFormClinicRecipePage>("门诊医生", "西药处方");
    ASSERT_NE(western, nullptr);
    western->ActAdd->trigger();
    // QPointer turns null when the form is deleted. That is how the test sees, after saving and a
    // Flush, that the form has closed itself.
    QPointer<TFormClinicRecipeDetailMix> rx = Shown<TFormClinicRecipeDetailMix>();
    ASSERT_TRUE(rx);
    rx->ClinicSN->SetValue(QString::fromStdString(visit));
    EXPECT_EQ(rx->LblName->text(), U(kPatient));
    EXPECT_EQ(rx->OfficeID->currentText(), U("内科"));  // where the patient registered
    EXPECT_EQ(rx->DoctorID->currentText(), U("张建国"));
    rx->Diagnosis->setText(U("急性上呼吸道感染"));
    Drug(rx, 0, "X0001", "2");
    // ParseFixed gives amounts as whole ten-thousandths, so 12.5 reads as 125000 and 14 as 140000.
    // The comparisons need no floating point.
    EXPECT_EQ(protocol::ParseFixed(Cell(rx, 0, "价格").toStdString()), 125000);
    Drug(rx, 1, "Z0001", "1");
    EXPECT_EQ(protocol::ParseFixed(Cell(rx, 1, "价格").toStdString()), 140000);
    Type(rx, 1, "用法", U("冲服"));
    rx->BtnSave->click();
    Flush();
    EXPECT_FALSE(rx);  // finished: the form closes
    // The form is gone, so its RecordID can no longer be read. The new prescription is taken as
    // the highest ID of this visit and kind.
    const std::string western_id =
        site_->Value("select max(ID) from ClinicRecipe where ClinicSN='" + visit + "' and RecipeKind='西成药处方'");
    ASSERT_FALSE(western_id.empty());
    const std::string western_sn = site_->Value("select HandleSN from ClinicRecipe where ID=" + western_id);
    // VerNo is still 0 because the prescription was finished at its first save, without a
    // temporary save before it.
    EXPECT_EQ(site_->Rows("select IsFinish,VerNo,IsCharge,IsSend,IsRed,DoctorID,Diagnosis from ClinicRecipe where ID=" +
                          western_id),
              "1|0|0|0|0|" + Person("张建国") + "|急性上呼吸道感染");
    EXPECT_EQ(site_->Rows("select Code,Quantity,Pairs from ClinicRecipeItem where MainID=" + western_id + " order by Code",
                          ":"),
              "X0001:2:1,Z0001:1:1");

    auto* herbal = Open<TFormClinicRecipePage>("门诊医生", "中草药处方");
    ASSERT_NE(herbal, nullptr);
    herbal->ActAdd->trigger();
    QPointer<TFormClinicRecipeDetailMix> herb = Shown<TFormClinicRecipeDetailMix>();
    ASSERT_TRUE(herb);
    herb->ClinicSN->SetValue(QString::fromStdString(visit));
    herb->Diagnosis->setText(U("气血两虚"));
    // Set before any herb is chosen, because a line takes the header's number when its drug goes
    // in. The second line is checked for the 3 below.
    herb->Pairs->setText(QStringLiteral("3"));
    Drug(herb, 0, "C0001", "10");
    Drug(herb, 1, "C0002", "15");
    EXPECT_EQ(Cell(herb, 1, "副数"), QStringLiteral("3"));
    herb->BtnSave->click();
    Flush();
    EXPECT_FALSE(herb);
    const std::string herb_id =
        site_->Value("select max(ID) from ClinicRecipe where ClinicSN='" + visit + "' and RecipeKind='中草药处方'");
    ASSERT_FALSE(herb_id.empty());
    const std::string herb_sn = site_->Value("select HandleSN from ClinicRecipe where ID=" + herb_id);
    EXPECT_EQ(site_->Rows("select IsFinish,Pairs,IsCharge,IsSend from ClinicRecipe where ID=" + herb_id),
              "1|3|0|0");
    EXPECT_EQ(site_->Rows("select Code,Quantity,Pairs from ClinicRecipeItem where MainID=" + herb_id + " order by Code", ":"),
              "C0001:10:3,C0002:15:3");
    // The doctor's list: finished, waiting for payment.
    ASSERT_TRUE(Locate(herbal, "ID", herb_id));
    EXPECT_EQ(Field(herbal, "完成状态"), U("已完成"));
    EXPECT_EQ(Field(herbal, "收费状态"), U("未收费"));
    EXPECT_EQ(Field(herbal, "发药状态"), U("未发药"));

    // ---- 3. The pharmacy has nothing of it to dispense before it is paid.
    Desk("sunwei", "药房");
    auto* waiting = Open<TFormClinicRecipePage>("西药房管理", "西药发药");
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(Locate(waiting, "ID", western_id));

    // ---- 4. Back at the cash desk: the visit is used, so it is no longer cancelled; the bill.
    Desk("guofang", "收费员");
    visits = Open<TFormRegisterPage>("门诊收费", "门诊挂号");
    ASSERT_NE(visits, nullptr);
    ASSERT_TRUE(Locate(visits, "ID", visit_id));
    // Registration is cancelled by ActRed. It must be refused now that prescriptions hang on the
    // visit, and the tab count proves that no cancellation form came up behind the message.
    int tabs = Tabs();
    visits->ActRed->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已使用，不能退号"));
    EXPECT_EQ(Tabs(), tabs);

    auto* bills = Open<TFormClinicChargePage>("门诊收费", "门诊收费");
    ASSERT_NE(bills, nullptr);
    bills->ActAdd->trigger();
    QPointer<TFormClinicChargeDetailMix> bill = Shown<TFormClinicChargeDetailMix>();
    ASSERT_TRUE(bill);
    bill->ClinicSN->SetValue(QString::fromStdString(visit));
    Flush();
    EXPECT_EQ(bill->LblName->text(), U(kPatient));
    EXPECT_EQ(bill->OfficeID->currentText(), U("内科"));
    EXPECT_EQ(bill->DoctorID->currentText(), U("张建国"));
    EXPECT_EQ(bill->PersonnelID->currentText(), U("郭芳"));
    // Both prescriptions at their own amounts: 12.5 x 2 + 14; (0.12 x 10 + 0.09 x 15) x 3 pairs.
    Line(bill, 0, "门诊处方", QString::fromStdString(western_sn));
    EXPECT_EQ(Cell(bill, 0, "单据编号").toStdString(), western_sn);
    // The prescription's 39 is one bill line, split by kind of drug: 25 for X0001 (2 at 12.5) and
    // 14 for Z0001. These are ten-thousandths again.
    EXPECT_EQ(protocol::ParseFixed(Cell(bill, 0, "总额").toStdString()), 390000);
    EXPECT_EQ(protocol::ParseFixed(Cell(bill, 0, "西药费").toStdString()), 250000);
    EXPECT_EQ(protocol::ParseFixed(Cell(bill, 0, "中成药费").toStdString()), 140000);
    Line(bill, 1, "门诊中草药", QString::fromStdString(herb_sn));
    EXPECT_EQ(Cell(bill, 1, "单据编号").toStdString(), herb_sn);
    // 1.2 for the first herb plus 1.35 for the second is 2.55 a pair; three pairs make 7.65, read
    // as 76500.
    EXPECT_EQ(protocol::ParseFixed(Cell(bill, 1, "总额").toStdString()), 76500);
    // Three packs of gauze, and the combination 血尿常规 expanded into its two tests.
    Line(bill, 2, "材料费", QStringLiteral("M0003"));
    Type(bill, 2, "数量", QStringLiteral("3"));
    EXPECT_EQ(Cell(bill, 2, "总额"), QStringLiteral("5.4"));
    Line(bill, 3, "组合项目", QStringLiteral("MZ01"));
    EXPECT_EQ(Cell(bill, 3, "编码"), QStringLiteral("F0002"));
    EXPECT_EQ(Cell(bill, 3, "收费类别"), U("化验费"));
    EXPECT_EQ(Cell(bill, 4, "编码"), QStringLiteral("F0003"));
    EXPECT_EQ(Cell(bill, 5, "编码"), QString());
    // 39 + 7.65 + 5.4 + 20 + 10 = 82.05, from the two prescriptions, the gauze and the two tests.
    EXPECT_EQ(bill->GridSublist->FooterText(U("总额")), QStringLiteral("82.05"));
    EXPECT_EQ(bill->AmountShould->text(), QStringLiteral("82.05"));
    bill->AmountFact->setText(QStringLiteral("100"));
    EXPECT_EQ(bill->AmountChange->text(), QStringLiteral("17.95"));
    Screenshot(bill->GridSublist);

    bill->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The amount the cashier is asked to confirm must equal the sum in the grid, since the money
    // is taken on that question.
    EXPECT_EQ(capture.questions.back(), U("确认收费金额:82.05"));
    EXPECT_FALSE(bill);
    const std::string bill_id = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + visit + "'");
    ASSERT_FALSE(bill_id.empty());
    // Cash holds the 82.05 due, not the 100 handed over; the difference is stored as the change of
    // 17.95.
    EXPECT_EQ(Amounts("select AmountShould,AmountFact,AmountChange,Cash from ClinicCharge where ID=" + bill_id),
              "82.05|100|17.95|82.05");
    EXPECT_EQ(site_->Rows("select IsRed,P.Name,CONVERT(varchar(10),ChargeDate,23) from ClinicCharge C join BasePersonnel P "
                          "on P.ID=C.PersonnelID where C.ID=" + bill_id),
              "0|郭芳|" + today);
    // A prescription line has no Code, so isnull falls back to BillSN, the prescription's serial.
    // Ordering by ID keeps the order in which the lines were entered.
    EXPECT_EQ(site_->Rows("select isnull(Code,BillSN),ChargeKind,IsRed from ClinicChargeItem where MainID=" + bill_id +
                          " order by ID", ":"),
              western_sn + ":门诊处方:0," + herb_sn + ":门诊中草药:0,M0003:材料费:0,F0002:化验费:0,F0003:化验费:0");
    EXPECT_EQ(Amounts("select FeeTotal from ClinicChargeItem where MainID=" + bill_id + " order by ID"),
              "39|7.65|5.4|20|10");
    // Charging marks both prescriptions as paid and ties them to the bill. The pharmacy's list and
    // the ban on corrections below depend on the paid mark.
    EXPECT_EQ(site_->Rows("select IsCharge,ChargeID from ClinicRecipe where ClinicSN='" + visit + "' order by ID", ":"),
              "1:" + bill_id + ",1:" + bill_id);
    // The invoice: the hospital, the bill, its total in figures and in words.
    ASSERT_EQ(capture.printed.size(), 2u);
    const std::string bill_sn = site_->Value("select HandleSN from ClinicCharge where ID=" + bill_id);
    const QString invoice = PdfText(capture.printed.back());
    EXPECT_TRUE(invoice.contains(U(kHospital))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(QString::fromStdString(bill_sn))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(QStringLiteral("82.05"))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(U("捌拾贰元零伍分"))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(U("医用纱布"))) << invoice.toStdString();
    ASSERT_TRUE(Locate(bills, "ID", bill_id));
    EXPECT_EQ(Field(bills, "状态"), U("已收费"));

    // ---- 5. What the doctor may do now: nothing to the paid prescription, on screen or at the server.
    Desk("zhangjg", "门诊医生");
    western = Open<TFormClinicRecipePage>("门诊医生", "西药处方");
    ASSERT_NE(western, nullptr);
    ASSERT_TRUE(Locate(western, "ID", western_id));
    EXPECT_EQ(Field(western, "收费状态"), U("已收费"));
    tabs = Tabs();
    western->ActCor->trigger();
    Flush();
    EXPECT_EQ(capture.LastMessage(), U("已收费，不能修改"));
    EXPECT_EQ(Tabs(), tabs);
    // Sends the correction to the server without the screen, so the refusal must come from the
    // server's own check. ADD_FAILURE records a failure and by default does not throw, so the
    // handler cannot hide it. Only the end of the text is compared, since the exception may put
    // something before the message.
    try {
        CorSingleSheet({LoginInfo.LoginName, "ClinicRecipe", western_id,
                        test::SheetPacket({{"Diagnosis", "改过的诊断"}})});
        ADD_FAILURE() << "a paid prescription was corrected";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(U("已收费，不能修改"))) << e.what();
    }
    // The refusal must also leave the row as it was.
    EXPECT_EQ(site_->Value("select Diagnosis from ClinicRecipe where ID=" + western_id), "急性上呼吸道感染");

    // ---- 6. The pharmacy dispenses both, each printed.
    Desk("sunwei", "药房");
    auto* send = Open<TFormClinicRecipePage>("西药房管理", "西药发药");
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(Locate(send, "ID", western_id));
    EXPECT_EQ(Field(send, "发药状态"), U("未发药"));
    send->ActSend->trigger();
    QPointer<TFormClinicRecipeDetailMix> out = Shown<TFormClinicRecipeDetailMix>();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Mode, U("ActSend"));
    EXPECT_EQ(out->SenderID->currentText(), U("孙伟"));  // the pharmacist at the counter
    out->BtnSend->click();
    Flush();
    EXPECT_TRUE(capture.HasMessage(U("已发药"))) << capture.LastMessage().toStdString();
    EXPECT_FALSE(out);
    EXPECT_EQ(site_->Rows("select IsSend,SenderID from ClinicRecipe where ID=" + western_id),
              "1|" + Person("孙伟"));
    ASSERT_EQ(capture.printed.size(), 3u);
    QString slip = PdfText(capture.printed.back());
    for (const QString& text : {U("处方笺"), U(kHospital), U("西成药处方"), QString::fromStdString(western_sn),
                                U(kPatient), QString::fromStdString(visit), U("阿莫西林胶囊"),
                                U("板蓝根颗粒"), U("急性上呼吸道感染"), U("医生：张建国"), U("发药员：孙伟")})
        EXPECT_TRUE(slip.contains(text)) << text.toStdString() << "\n" << slip.toStdString();
    ASSERT_TRUE(Locate(send, "ID", western_id));
    EXPECT_EQ(Field(send, "发药状态"), U("已发药"));
    tabs = Tabs();
    // The refusal has the same words as the success message before it, so it is the unchanged tab
    // count that shows no second dispensing form.
    send->ActSend->trigger();
    Flush();
    EXPECT_EQ(capture.LastMessage(), U("已发药"));  // once only
    EXPECT_EQ(Tabs(), tabs);

    auto* herb_send = Open<TFormClinicRecipePage>("中草药房管理", "中草药发药");
    ASSERT_NE(herb_send, nullptr);
    ASSERT_TRUE(Locate(herb_send, "ID", herb_id));
    herb_send->ActSend->trigger();
    // The pointer was null after the western form closed and now follows the herbal one. The user
    // logged in is still the western pharmacist, so the SenderID checked below must come from the
    // choice in the form, not from the login.
    out = Shown<TFormClinicRecipeDetailMix>();
    ASSERT_TRUE(out);
    // The herbal counter's pharmacist makes it up.
    Select(out->SenderID, "马丽华");
    out->BtnSend->click();
    Flush();
    EXPECT_FALSE(out);
    EXPECT_EQ(site_->Rows("select IsSend,SenderID from ClinicRecipe where ID=" + herb_id),
              "1|" + Person("马丽华"));
    ASSERT_EQ(capture.printed.size(), 4u);
    slip = PdfText(capture.printed.back());
    for (const QString& text : {U("中草药处方"), QString::fromStdString(herb_sn), U(kPatient), U("当归"),
                                U("黄芪"), U("3副"), U("发药员：马丽华")})
        EXPECT_TRUE(slip.contains(text)) << text.toStdString() << "\n" << slip.toStdString();

    // ---- 7. The cash desk: the gauze refunded; a second bill taken by mistake and cancelled.
    Desk("guofang", "收费员");
    bills = Open<TFormClinicChargePage>("门诊收费", "门诊收费");
    ASSERT_NE(bills, nullptr);
    ASSERT_TRUE(Locate(bills, "ID", bill_id));
    bills->ActRed->trigger();
    QPointer<TFormClinicChargeDetailMix> red = Shown<TFormClinicChargeDetailMix>();
    ASSERT_TRUE(red);
    EXPECT_EQ(red->Mode, U("ActRed"));
    // All five lines of the bill are loaded, and row 2, counted from 0, is the gauze.
    EXPECT_EQ(static_cast<int>(red->GridSublist->DataSet().RecordCount()), 5);
    SelectLine(red, 2);
    ASSERT_EQ(Cell(red, 2, "编码"), QStringLiteral("M0003"));
    EXPECT_EQ(red->CbbRedPersonnel->currentText(), U("郭芳"));
    red->EdtRedCause->setText(U("纱布未用"));
    red->BtnRed->click();
    Flush();
    EXPECT_EQ(capture.LastMessage(), U("已退费"));
    EXPECT_FALSE(red);
    // One digit for each line in order: only the third, the gauze, has turned to 2, the refunded
    // state. The bill as a whole also takes 2 below, although four of its lines stay charged.
    EXPECT_EQ(site_->Column("select IsRed from ClinicChargeItem where MainID=" + bill_id + " order by ID", ""),
              "00200");
    EXPECT_EQ(site_->Rows("select RedCause,CONVERT(varchar(10),RedDate,23),RedPersonnelID from ClinicChargeItem where "
                          "MainID=" + bill_id + " and Code='M0003'"),
              "纱布未用|" + today + "|" + Person("郭芳"));
    EXPECT_EQ(site_->Value("select IsRed from ClinicCharge where ID=" + bill_id), "2");
    // 82.05 less the 5.4 for the gauze.
    EXPECT_EQ(Amounts("select sum(FeeTotal) from ClinicChargeItem where IsRed=0 and MainID=" + bill_id),
              "76.65");
    // The gauze was no prescription's: both stay paid and dispensed.
    EXPECT_EQ(site_->Rows("select IsCharge,IsRed,IsSend from ClinicRecipe where ClinicSN='" + visit + "' order by ID", ""),
              "101,101");
    ASSERT_TRUE(Locate(bills, "ID", bill_id));
    EXPECT_EQ(Field(bills, "状态"), U("已退费"));

    bills->ActAdd->trigger();
    bill = Shown<TFormClinicChargeDetailMix>();
    ASSERT_TRUE(bill);
    bill->ClinicSN->SetValue(QString::fromStdString(visit));
    Flush();
    // The paid prescriptions are not offered again.
    Line(bill, 0, "门诊处方", QString::fromStdString(western_sn));
    EXPECT_EQ(Cell(bill, 0, "编码"), QString());
    Line(bill, 0, "检查费", QStringLiteral("F0008"));
    EXPECT_EQ(Cell(bill, 0, "名称"), U("常规心电图"));
    EXPECT_EQ(bill->AmountShould->text(), QStringLiteral("25.00"));
    // Clears the refund's messages, so that the "已保存" looked for next can only come from this
    // save.
    capture.messages.clear();
    bill->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    EXPECT_EQ(capture.questions.back(), U("确认收费金额:25.00"));
    const std::string second = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + visit + "'");
    // If the save had added no bill, the highest ID would still be the first bill's, and the
    // checks after this would read the wrong one.
    ASSERT_NE(second, bill_id);
    // No payment was typed this time: the amount paid equals the amount due and the change is 0.
    EXPECT_EQ(Amounts("select AmountShould,AmountFact,AmountChange from ClinicCharge where ID=" + second),
              "25|25|0");
    ASSERT_EQ(capture.printed.size(), 5u);
    EXPECT_TRUE(PdfText(capture.printed.back()).contains(U("贰拾伍元整")));

    ASSERT_TRUE(Locate(bills, "ID", second));
    EXPECT_EQ(Field(bills, "状态"), U("已收费"));
    bills->ActCancel->trigger();
    QPointer<TFormClinicChargeDetailMix> cancel = Shown<TFormClinicChargeDetailMix>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->Mode, U("ActCancel"));
    SelectLine(cancel, 0);
    cancel->EdtRedCause->setText(U("重复收费"));
    cancel->BtnRed->click();
    Flush();
    EXPECT_EQ(capture.LastMessage(), U("已取消收费"));
    EXPECT_FALSE(cancel);
    // Cancelling sets 1 on both the bill and its line, where the refund above set 2. The two
    // states must stay distinct, as the list and the charge query name them differently.
    EXPECT_EQ(site_->Rows("select C.IsRed,I.IsRed,I.RedCause from ClinicCharge C join ClinicChargeItem I on "
                          "I.MainID=C.ID where C.ID=" + second),
              "1|1|重复收费");
    // The first bill and its prescriptions are untouched by the cancellation.
    EXPECT_EQ(site_->Value("select IsRed from ClinicCharge where ID=" + bill_id), "2");
    EXPECT_EQ(site_->Rows("select IsCharge,IsRed,IsSend from ClinicRecipe where ClinicSN='" + visit + "' order by ID", ""),
              "101,101");

    // The day's list: each bill in its state, none corrected.
    ASSERT_TRUE(Locate(bills, "ID", second));
    EXPECT_EQ(Field(bills, "状态"), U("已取消"));
    // Calls the method itself and not the action, so the refusal has to come from the check inside
    // it.
    bills->ActCorExecute();
    EXPECT_EQ(capture.LastMessage(), U("已取消，不能修改"));
    ASSERT_TRUE(Locate(bills, "ID", bill_id));
    EXPECT_EQ(Field(bills, "状态"), U("已退费"));
    bills->ActCorExecute();
    EXPECT_EQ(capture.LastMessage(), U("已退费，不能修改"));
    // The charge query lists every line of the visit with its state.
    auto* query = Open<TFormClinicChargeDetail>("门诊收费", "收费查询");
    ASSERT_NE(query, nullptr);
    query->ClinicSN->SetValue(QString::fromStdString(visit));
    query->BtnReport->click();
    protocol::TDataSet& lines = query->GridReport->DataSet();
    ASSERT_EQ(lines.RecordCount(), 6u);
    std::map<std::string, int> states;
    for (lines.First(); !lines.Eof(); lines.Next()) ++states[lines.FieldByName("状态").AsString()];
    // Six lines in all: the two prescriptions and the two laboratory tests stay charged, the gauze
    // is refunded and the electrocardiogram is cancelled.
    EXPECT_EQ(states, (std::map<std::string, int>{{"已收费", 4}, {"已退费", 1}, {"已取消", 1}}));
}

}  // namespace
}  // namespace orvane::client::outpatient
