/*
 * Works the charge desk as a cashier would, from the bill list to the detail form and back, and
 * compares what the form shows with the database, the messages and the printed text. Actions on
 * the list use its current row, and refunds use the current line of the form, so tests position
 * these first and let pending events run before looking at the result. Forms are held through
 * guarded pointers, which turn null once a form is destroyed; that is how the tests tell a
 * finished operation from a refused one. The database is shared by the suite and keeps earlier
 * bills, so each test makes a visit of its own where it needs one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/outpatient/clinic_charge.h"
#include "client/modules/outpatient/clinic_charge_reports.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"
#include "protocol/dataset.h"
#include "protocol/fixed_point.h"
#include "tests/client/desk_support.h"
#include "tests/support/test_server.h"

// Charging and the charge reports, driven offscreen in the main window against a real server on
// a copy of the demo database: bills taken, printed, refunded and cancelled, their refusals,
// and what the reports and a cashier's rights give.

namespace orvane::client::outpatient {
namespace {

using namespace desk;

// Written to the client settings before each test and looked for again on the invoice and the
// summary report.
constexpr const char* kHospital = "测试县人民医院";

// The helpers build on one another: OpenPage gives the bill list, Act runs one of its actions,
// AddBill uses Act to start a bill for a visit, and Line and Type fill its lines.
class ChargeTest : public TDeskTest {
  protected:
    // Runs once per suite, so the combinations exist before the first bill is opened. Their items
    // find the parent by ComboCode because its ID is assigned by the database. CT20 is meant for
    // inpatients and is there to be missing from the outpatient look-up; CT11 takes the charge
    // codes up to F0011, and the test that needs eleven of them checks the number itself.
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        // Combinations for the outpatient desk: three items, and one of eleven.
        site_->Exec("insert into BaseComboCharge(ComboCode,ComboName,Enabled,UseRange) values"
                    "('CT01','门诊血尿常规',1,'门诊,'),('CT11','门诊全套检查',1,'门诊,住院,'),"
                    "('CT20','住院常规',1,'住院,');"
                    "insert into BaseComboChargeItem(MainID,Code,Quantity) select ID,'F0002',1 from "
                    "BaseComboCharge where ComboCode='CT01';"
                    "insert into BaseComboChargeItem(MainID,Code,Quantity) select ID,'F0003',1 from "
                    "BaseComboCharge where ComboCode='CT01';"
                    "insert into BaseComboChargeItem(MainID,Code,Quantity) select ID,'M0001',2 from "
                    "BaseComboCharge where ComboCode='CT01';"
                    "insert into BaseComboChargeItem(MainID,Code,Quantity) select B.ID,C.Code,1 from "
                    "BaseComboCharge B, BaseChargeCode C where B.ComboCode='CT11' and C.Code<='F0011' order by C.Code;");
    }
    // The login comes before the main window is built, so the window starts with a session. Tests
    // that need other rights log in again later.
    void SetUp() override {
        TDeskTest::SetUp();
        ClientIni.HospitalName = kHospital;
        LogIn("1", test::kAdminPassword);
        // Several tests count on a bill of twelve lines, for instance when eleven items must or
        // must not fit. Another setting would break them in less obvious places, so it stops the
        // test here.
        ASSERT_EQ(CommonSets.ItemRecs, 12);
        NewMain();
    }

    // A visit registered today, and optionally a finished western prescription for it: 阿莫西林
    // 12.5 x 2 with an injection fee of 1 and 板蓝根颗粒 14 x 1, 40 in all.
    struct Visit {
        // The recipe number stays empty when the visit was made without a prescription.
        std::string sn, name, recipe;
    };
    // The counter is static and keeps growing from test to test, so numbers such as CT1 and CT2
    // stay distinct in the database the tests share.
    static Visit NewVisit(bool with_recipe) {
        static int n = 0;
        ++n;
        Visit v{"CT" + std::to_string(n), "收费测试" + std::to_string(n), ""};
        // The office and doctor given here are the ones the bill form must show once the visit is
        // chosen.
        site_->Exec(
            "insert into ClinicRegister(HandleSN,Name,SexID,Age,RegisterDate,RegisterKind,OfficeID,"
            "DoctorID,IsYb,IsRed) values('" +
            v.sn + "','" + v.name +
            "',1,'36',GETDATE(),'普通门诊',(select ID from BaseOffice where "
            "Name='内科'),(select ID from BasePersonnel where Name='张建国'),0,0)");
        if (with_recipe) {
            v.recipe = "CFT" + std::to_string(n);
            // Finished, not charged and at version 1: the state in which the desk takes a
            // prescription. The items look up its ID by number, since the database assigns it.
            site_->Exec(
                "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,IsFinish,VerNo,"
                "IsCharge) values('" +
                v.recipe + "','" + v.sn +
                "','西成药处方',GETDATE(),1,1,0);"
                "insert into ClinicRecipeItem(MainID,Code,Price,Quantity,FeeInject) values"
                "((select ID from ClinicRecipe where HandleSN='" +
                v.recipe + "'),'X0001',12.5,2,1),((select ID from ClinicRecipe where HandleSN='" +
                v.recipe + "'),'Z0001',14,1,0)");
        }
        return v;
    }

    QWidget* OpenFunction(const QString& module, const QString& function) {
        return desk::OpenFunction(*main, module, function);
    }

    // The cast gives null when another kind of screen opens, so callers check the pointer before
    // using it.
    TFormClinicChargePage* OpenPage() {
        return qobject_cast<TFormClinicChargePage*>(OpenFunction(U("门诊收费"), U("门诊收费")));
    }

    // Runs a list action and returns the form it opened (the current tab), or null.
    TFormClinicChargeDetailMix* Act(TFormClinicChargePage* page,
                                    void (TFormClinicChargePage::*action)()) {
        // The number of tabs before and after tells whether the action opened a form. A refused
        // action adds no tab and yields null, with its reason in messages.
        const int tabs = main->PgCtrlMain()->count();
        (page->*action)();
        // Pending events are handled before the tabs are counted, so work the action has queued
        // can finish first.
        Flush();
        if (main->PgCtrlMain()->count() == tabs) return nullptr;
        return qobject_cast<TFormClinicChargeDetailMix*>(
            main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    }

    // Leaves the bill with its visit and cashier chosen and its lines still blank. The cashier
    // matters later, as the summary is checked for 郭芳 by name.
    TFormClinicChargeDetailMix* AddBill(TFormClinicChargePage* page, const Visit& v) {
        TFormClinicChargeDetailMix* f = Act(page, &TFormClinicChargePage::ActAddExecute);
        if (!f) return nullptr;
        f->ClinicSN->SetValue(QString::fromStdString(v.sn));
        f->PersonnelID->setCurrentIndex(f->PersonnelID->findText(U("郭芳")));
        Flush();
        return f;
    }

    // The result also serves as a column of the grid's model in Type, Line and Select, so the
    // dataset and the model must number their columns alike.
    static int Column(TFormClinicChargeDetailMix* f, const char* name) {
        return f->GridSublist->DataSet().ColumnIndex(name);
    }
    // Reads by position in the displayed order. A null field comes back as an empty string, so the
    // checks for blank lines do not tell null from empty text.
    static QString Cell(TFormClinicChargeDetailMix* f, int row, const char* column) {
        const protocol::TDataSet& ds = f->GridSublist->DataSet();
        const int c = ds.ColumnIndex(column);
        return ds.ViewIsNull(row, c) ? QString() : QString::fromStdString(ds.ViewString(row, c));
    }
    // Types into a cell as the user does; false when the cell refuses.
    static bool Type(TFormClinicChargeDetailMix* f, int row, const char* column,
                     const QString& value) {
        // Goes through the model with the edit role, the way an editor hands over its value, so
        // cells locked by the form refuse here as well.
        QAbstractItemModel* m = f->GridSublist->Model();
        return m->setData(m->index(row, Column(f, column)), value, Qt::EditRole);
    }
    // A line as the cashier fills it: the kind from its list, then the code through the look-up
    // that floats over the code cell.
    static void Line(TFormClinicChargeDetailMix* f, int row, const char* kind,
                     const QString& code) {
        // The order matters: the kind is chosen first, and then the move to the code cell brings
        // up the look-up for it. Events are run after each move because the floating editor has to
        // change before it can be checked and used.
        QAbstractItemModel* m = f->GridSublist->Model();
        f->GridSublist->setCurrentIndex(m->index(row, Column(f, "收费类别")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->CbbKind);
        f->GridSublist->SetCurrentText(U("收费类别"), U(kind));
        f->GridSublist->setCurrentIndex(m->index(row, Column(f, "编码")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->ClinicChargeItemCode);
        // Setting the code is what fills the rest of the line. With a combination it may fill the
        // following lines too, or leave them all blank when there is no room.
        f->ClinicChargeItemCode->SetValue(code);
        Flush();
    }
    // Makes a line current; the refund and clear-line actions work on that line.
    static void Select(TFormClinicChargeDetailMix* f, int row) {
        f->GridSublist->setCurrentIndex(f->GridSublist->Model()->index(row, Column(f, "编码")));
        Flush();
    }

    // Moves the dataset's record and then refreshes the grid, so that the list's actions apply to
    // the row just found. When nothing matches it returns false, and the caller must not go on to
    // act on the row.
    static bool Locate(TFormTmpltPage* page, const char* column, const std::string& value) {
        const bool found = page->GridPage->DataSet().Locate(column, value);
        page->GridPage->Refresh();
        return found;
    }

    // Looks through the whole list, because a later message can follow the one wanted, for example
    // after a save that goes on to print.
    bool HasMessage(const QString& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    // Server refusals reach the screens behind the call failure's prefix.
    bool Refused() const {
        // Any message collected so far counts, so a test that wants the answer for a new login
        // clears the list first.
        return std::any_of(messages.begin(), messages.end(),
                           [](const QString& m) { return m.endsWith(U("权限不足")); });
    }
    // Day without an offset is today; tests use Day(-1) and Day(-2) for the earlier bills of the
    // demo data.
    std::string Today() const { return Day(); }

    // References to the shared capture, not copies: clearing messages here clears what the capture
    // holds.
    std::vector<QString>& messages = capture.messages;
    std::vector<QString>& questions = capture.questions;
    std::vector<QString>& printed = capture.printed;
    bool& answer_yes = capture.answer_yes;
};

// ---- The whole desk: a bill taken and printed, a line refunded, the bill cancelled.

TEST_F(ChargeTest, BillIsTakenPrintedRefundedAndCancelled) {
    const Visit v = NewVisit(true);
    TFormClinicChargePage* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Today's bills of the demo desk, each with its state.
    EXPECT_EQ(page->EdtCondition->text().toStdString(), Today());
    // The list opens filtered to today, so its size is compared with a direct count. CONVERT with
    // style 23 gives the date as yyyy-mm-dd, the form that Today returns.
    EXPECT_EQ(
        std::to_string(page->GridPage->DataSet().RecordCount()),
        site_->Value("select count(*) from ClinicCharge where CONVERT(varchar(10),ChargeDate,23)='" + Today() + "'"));
    EXPECT_TRUE(Locate(page, "状态", "已收费"));
    EXPECT_TRUE(Locate(page, "状态", "已退费"));
    // The list's own actions, and no copy of a bill.
    EXPECT_TRUE(page->ToolButton(page->ActCancel)->isVisible());
    EXPECT_EQ(page->ToolButton(page->ActRed)->text(), U("退费"));
    EXPECT_FALSE(page->ActCopy->isVisible());
    const int tabs = main->PgCtrlMain()->count();
    // Triggered although it is hidden, to show that hiding the button is not the only thing that
    // keeps a bill from being copied.
    page->ActCopy->trigger();
    Flush();
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);

    // A QPointer, so that the test can see the form disappear after the save.
    QPointer<TFormClinicChargeDetailMix> form = AddBill(page, v);
    ASSERT_TRUE(form);
    // front is evaluated only when the check fails, and then the list has at least one entry.
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    // A short name for use while the form is open. The save destroys the form, so after that only
    // the QPointer may be looked at.
    TFormClinicChargeDetailMix* f = form.data();
    // The visit brings its patient, office and doctor; the items start as blank lines.
    EXPECT_EQ(f->LblName->text().toStdString(), v.name);
    EXPECT_EQ(f->OfficeID->currentText(), U("内科"));
    EXPECT_EQ(f->DoctorID->currentText(), U("张建国"));
    // One blank line for each of the twelve that a bill can hold.
    EXPECT_EQ(static_cast<int>(f->GridSublist->DataSet().RecordCount()), 12);
    // Matches the VerNo that NewVisit wrote. A prescription whose version moves on while the form
    // is open makes the save refuse, which a later test checks.
    EXPECT_EQ(f->RecipeVersion(), 1);

    // The finished prescription: its amounts are the prescription's and cannot be typed over.
    Line(f, 0, "门诊处方", QString::fromStdString(v.recipe));
    EXPECT_EQ(Cell(f, 0, "名称"), U("门诊处方"));
    EXPECT_EQ(Cell(f, 0, "单据编号").toStdString(), v.recipe);
    // Fixed-point values count ten-thousandths, so 40 reads as 400000. The parts must add up to
    // it: 250000 of western drugs, 140000 of Chinese patent drugs and 10000 for the injection.
    EXPECT_EQ(protocol::ParseFixed(Cell(f, 0, "总额").toStdString()), 400000);
    EXPECT_EQ(protocol::ParseFixed(Cell(f, 0, "西药费").toStdString()), 250000);
    EXPECT_EQ(protocol::ParseFixed(Cell(f, 0, "中成药费").toStdString()), 140000);
    EXPECT_EQ(protocol::ParseFixed(Cell(f, 0, "注射费").toStdString()), 10000);
    EXPECT_FALSE(Type(f, 0, "数量", QStringLiteral("5")));
    EXPECT_FALSE(
        f->GridSublist->Model()->flags(f->GridSublist->Model()->index(0, Column(f, "价格"))) &
        Qt::ItemIsEditable);
    // The lock belongs to the prescription's line alone; the price on the blank line below it can
    // still be edited.
    EXPECT_TRUE(
        f->GridSublist->Model()->flags(f->GridSublist->Model()->index(1, Column(f, "价格"))) &
        Qt::ItemIsEditable);
    // A material, three of them.
    Line(f, 1, "材料费", QStringLiteral("M0003"));
    EXPECT_EQ(Cell(f, 1, "名称"), U("医用纱布"));
    EXPECT_TRUE(Type(f, 1, "数量", QStringLiteral("3")));
    // Three at 1.8 make 5.4. Cells show the plain value, while the footer and the header pad it to
    // two decimals.
    EXPECT_EQ(Cell(f, 1, "总额"), QStringLiteral("5.4"));
    // A combination: its three items take its line and the two after it.
    Line(f, 2, "组合项目", QStringLiteral("CT01"));
    // The combination's own code does not stay on the line: its first item takes its place, with
    // the item's own kind instead of 组合项目.
    EXPECT_EQ(Cell(f, 2, "编码"), QStringLiteral("F0002"));
    EXPECT_EQ(Cell(f, 2, "收费类别"), U("化验费"));
    EXPECT_EQ(Cell(f, 3, "编码"), QStringLiteral("F0003"));
    EXPECT_EQ(Cell(f, 4, "编码"), QStringLiteral("M0001"));
    EXPECT_EQ(Cell(f, 4, "收费类别"), U("材料费"));
    // The combination asks for two of this material, so the line holds 2 x 0.6.
    EXPECT_EQ(Cell(f, 4, "总额"), QStringLiteral("1.2"));
    // The line after the last item must stay blank, which shows that the combination took three
    // lines and no more.
    EXPECT_EQ(Cell(f, 5, "编码"), QString());
    // The editor over the cell shows the first item now, without its caption beside it.
    EXPECT_EQ(f->ClinicChargeItemCode->text(), QStringLiteral("F0002"));
    EXPECT_TRUE(f->ClinicChargeItemCode->isVisible());
    // The look-up is a labelled box laid over a cell; showing its caption would cover the
    // neighbouring cells.
    EXPECT_FALSE(f->ClinicChargeItemCode->BoundLabel()->isVisible());
    // Footer and header follow the lines: 40 + 5.4 + 20 + 10 + 1.2.
    EXPECT_EQ(f->GridSublist->FooterText(U("序号")), U("合计"));
    EXPECT_EQ(f->GridSublist->FooterText(U("总额")), QStringLiteral("76.60"));
    EXPECT_EQ(f->GridSublist->FooterText(U("西药费")), QStringLiteral("25.00"));
    EXPECT_EQ(f->AmountShould->text(), QStringLiteral("76.60"));
    EXPECT_EQ(f->AmountFact->text(), QStringLiteral("76.60"));
    // The amount received starts equal to the amount due. Typing 100 leaves 100 - 76.60 = 23.40 to
    // give back.
    f->AmountFact->setText(QStringLiteral("100"));
    EXPECT_EQ(f->AmountChange->text(), QStringLiteral("23.40"));

    // Emptied so that the "已保存" looked for below must come from this save.
    messages.clear();
    f->BtnSave->click();
    Flush();
    // Here the list can be empty when the check fails, so the failure text guards against calling
    // back on it.
    ASSERT_TRUE(HasMessage(U("已保存"))) << (messages.empty() ? "" : messages.back().toStdString());
    // The cashier confirms the amount due, not the 100 handed over.
    EXPECT_EQ(questions.back(), U("确认收费金额:76.60"));
    EXPECT_FALSE(form);  // taken: the form closes
    // The database assigns the ID, so the bill is found as the newest one of this visit.
    const std::string bill = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + v.sn + "'");
    // Cash is what stays in the drawer: 100 received less 23.4 of change makes 76.6.
    EXPECT_EQ(site_->Rows("select AmountShould,AmountFact,AmountChange,Cash,IsRed from ClinicCharge where ID=" + bill),
              "76.6|100|23.4|76.6|0");
    // The prescription is stored as one line with its number in the Code column, while the
    // combination is stored as its three items. Columns are joined with ":" here and rows with
    // ",".
    EXPECT_EQ(site_->Rows("select Code,ChargeKind,FeeTotal from ClinicChargeItem where MainID=" + bill + " order by ID",
                          ":"),
              v.recipe + ":门诊处方:40,M0003:材料费:5.4,F0002:化验费:20,F0003:化验费:10,M0001:材料费:1.2");
    // The prescription must point back to this bill; the cancellation further down releases it
    // again.
    EXPECT_EQ(site_->Rows("select IsCharge,ChargeID from ClinicRecipe where HandleSN='" + v.recipe + "'"), "1|" + bill);
    // The invoice printed after the save: hospital, bill, total in figures and in words.
    ASSERT_EQ(printed.size(), 1u);
    const QString invoice = PdfText(printed.back());
    // The bill number is assigned during the save, so it is read back before being looked for on
    // paper.
    const QString bill_sn =
        QString::fromStdString(site_->Value("select HandleSN from ClinicCharge where ID=" + bill));
    EXPECT_TRUE(invoice.contains(U(kHospital))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(bill_sn));
    EXPECT_TRUE(invoice.contains(QStringLiteral("76.60")));
    EXPECT_TRUE(invoice.contains(U("柒拾陆元陆角整"))) << invoice.toStdString();
    EXPECT_TRUE(invoice.contains(U("医用纱布")));

    // The list shows the new bill as charged; it is neither corrected nor deleted.
    ASSERT_TRUE(Locate(page, "ID", bill));
    EXPECT_EQ(QString::fromStdString(page->GridPage->DataSet().FieldByName("状态").AsString()),
              U("已收费"));
    // Called directly, so the refusal must come from the action itself and does not depend on a
    // button being disabled.
    page->ActCorExecute();
    EXPECT_EQ(messages.back(), U("已收费，不能修改"));
    page->ActDelExecute();
    EXPECT_EQ(messages.back(), U("已收费，不能删除"));
    // The message alone would not prove it, so the bill is counted to show that nothing was
    // removed.
    EXPECT_EQ(site_->Value("select count(*) from ClinicCharge where ID=" + bill), "1");

    // Refund of the material line.
    QPointer<TFormClinicChargeDetailMix> red = Act(page, &TFormClinicChargePage::ActRedExecute);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->Mode, U("ActRed"));
    // The same form serves for refunds: saving is off, refunding is on and the visit is locked, so
    // the bill itself cannot be altered here.
    EXPECT_FALSE(red->BtnSave->isEnabled());
    EXPECT_TRUE(red->BtnRed->isEnabled());
    EXPECT_FALSE(red->ClinicSN->isEnabled());
    EXPECT_EQ(red->LblName->text().toStdString(), v.name);
    // Five saved lines and no blank ones, unlike the twelve of a new bill, since nothing can be
    // added in this mode.
    EXPECT_EQ(static_cast<int>(red->GridSublist->DataSet().RecordCount()), 5);
    EXPECT_TRUE(red->GridSublist->ColumnByField(U("状态"))->Visible());
    // Saved lines keep their order, so index 1 is the gauze entered second.
    Select(red, 1);
    red->CbbRedPersonnel->setCurrentIndex(red->CbbRedPersonnel->findText(U("郭芳")));
    // Clicked without a reason first. The refusal must leave the form open, because the next steps
    // complete it and click again.
    red->BtnRed->click();
    EXPECT_EQ(messages.back(), U("请正确填写：退费原因"));
    red->EdtRedCause->setText(U("纱布未用"));
    red->BtnRed->click();
    Flush();
    EXPECT_EQ(messages.back(), U("已退费"));
    EXPECT_FALSE(red);
    const std::string gauze =
        site_->Value("select ID from ClinicChargeItem where MainID=" + bill + " and Code='M0003'");
    // On a line IsRed holds 2 after a refund, and 1 after the whole bill is cancelled, as seen
    // further down. Reason, date and the person responsible are stored with it.
    EXPECT_EQ(site_->Rows("select IsRed,RedCause,CONVERT(varchar(10),RedDate,23),RedPersonnelID from "
                          "ClinicChargeItem where ID=" + gauze),
              "2|纱布未用|" + Today() + "|" + site_->Value("select ID from BasePersonnel where Name='郭芳'"));
    // The other four lines are untouched: a refund here covers one line, not the bill.
    EXPECT_EQ(site_->Value("select count(*) from ClinicChargeItem where MainID=" + bill + " and IsRed=0"),
              "4");
    ASSERT_TRUE(Locate(page, "ID", bill));
    // One refunded line is enough for the list to show the whole bill as refunded.
    EXPECT_EQ(QString::fromStdString(page->GridPage->DataSet().FieldByName("状态").AsString()),
              U("已退费"));

    // The refunded line cannot be refunded again; the bill prints without it.
    red = Act(page, &TFormClinicChargePage::ActRedExecute);
    ASSERT_TRUE(red);
    EXPECT_EQ(Cell(red, 1, "状态"), U("已退费"));
    Select(red, 1);
    red->CbbRedPersonnel->setCurrentIndex(red->CbbRedPersonnel->findText(U("郭芳")));
    red->EdtRedCause->setText(U("再退"));
    // All fields are filled this time, so the line's own state is the one thing left to refuse.
    red->BtnRed->click();
    EXPECT_EQ(messages.back(), U("当前记录状态为已退费，无法完成操作"));
    red->BtnPrint->click();
    ASSERT_EQ(printed.size(), 2u);
    const QString reprint = PdfText(printed.back());
    EXPECT_FALSE(reprint.contains(U("医用纱布")));
    EXPECT_TRUE(reprint.contains(QStringLiteral("71.20")));  // 76.60 - 5.40
    // The refusal left the form open, so it is closed by hand before the same bill is opened for
    // cancelling.
    red->close();
    Flush();

    // Cancelled the same day: the whole bill goes, its prescription waits for payment again.
    QPointer<TFormClinicChargeDetailMix> cancel =
        Act(page, &TFormClinicChargePage::ActCancelExecute);
    ASSERT_TRUE(cancel);
    // Cancelling reuses the refund form and its button under another caption; what the click does
    // depends on the mode the form was opened in.
    EXPECT_EQ(cancel->BtnRed->text(), U("取消收费"));
    // A line is chosen as for a refund, but the cancellation applies to the whole bill, as the
    // checks on the database show.
    Select(cancel, 0);
    cancel->CbbRedPersonnel->setCurrentIndex(cancel->CbbRedPersonnel->findText(U("郭芳")));
    cancel->EdtRedCause->setText(U("病人放弃"));
    cancel->BtnRed->click();
    Flush();
    EXPECT_EQ(messages.back(), U("已取消收费"));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(site_->Value("select IsRed from ClinicCharge where ID=" + bill), "1");
    // One digit per line in order of entry. The gauze keeps its 2 from the earlier refund and the
    // four other lines become 1, so cancelling does not overwrite a line that was already
    // refunded.
    EXPECT_EQ(site_->Column("select IsRed from ClinicChargeItem where MainID=" + bill + " order by ID", ""), "12111");
    // Back to 0, so the prescription can be taken on a new bill.
    EXPECT_EQ(site_->Value("select IsCharge from ClinicRecipe where HandleSN='" + v.recipe + "'"), "0");
    ASSERT_TRUE(Locate(page, "ID", bill));
    EXPECT_EQ(QString::fromStdString(page->GridPage->DataSet().FieldByName("状态").AsString()),
              U("已取消"));
    page->ActCorExecute();
    EXPECT_EQ(messages.back(), U("已取消，不能修改"));
    // Cancelled and refunded rows are drawn apart from charged ones.
    const auto colour = [&](const char* state) {
        // Finds a row in the given state and has the grid prepare that row's first cell, then
        // reads the background it chose. The style option starts out empty for each call, so no
        // colour carries over from the previous state.
        protocol::TDataSet& ds = page->GridPage->DataSet();
        EXPECT_TRUE(ds.Locate("状态", state)) << state;
        QStyleOptionViewItem option;
        page->GridPage->OnPrepareCanvas(static_cast<int>(ds.ViewCurrent()), 0, option);
        return option.backgroundBrush.color();
    };
    EXPECT_EQ(colour("已退费"), QColor(Qt::red));
    EXPECT_EQ(colour("已取消"), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(colour("已收费"), QColor(Qt::red));
}

// ---- The list's refusals.

TEST_F(ChargeTest, OnlyTodaysBillsAreCancelledAndNoBillIsCorrectedOrDeleted) {
    TFormClinicChargePage* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // Yesterday's bills of the demo desk.
    const std::string yesterday = Day(-1);
    // The condition box holds the date the list is filtered by, so typing another day and
    // searching lists that day's bills.
    page->EdtCondition->setText(QString::fromStdString(yesterday));
    page->ActSearchExecute();
    // Without bills on that day the refusal below would not be tested, so missing demo data stops
    // the test.
    ASSERT_GT(page->GridPage->DataSet().RecordCount(), 0u);
    ASSERT_TRUE(Locate(page, "状态", "已收费"));
    // Null because no tab was added: the date is checked before any form opens.
    EXPECT_EQ(Act(page, &TFormClinicChargePage::ActCancelExecute), nullptr);
    EXPECT_EQ(messages.back(), U("只能取消当日的收费"));
    // A refund is taken on any day.
    QPointer<TFormClinicChargeDetailMix> red = Act(page, &TFormClinicChargePage::ActRedExecute);
    ASSERT_TRUE(red);
    // The form must have opened on the row chosen in the list, and it identifies the bill by its
    // number.
    EXPECT_EQ(red->KeyValue,
              QString::fromStdString(page->GridPage->DataSet().FieldByName("收费单号").AsString()));
    red->close();
    Flush();
    // Cancelled and refunded bills refuse correction and deletion with their state.
    struct Case {
        // The state to look for, followed by the exact refusals expected for correcting and for
        // deleting.
        const char* state;
        const char* cor;
        const char* del;
    };
    // An empty condition lifts the date filter, so bills in all three states can be found in one
    // list.
    page->EdtCondition->clear();
    page->ActSearchExecute();
    for (const Case& c : {Case{"已收费", "已收费，不能修改", "已收费，不能删除"},
                          Case{"已取消", "已取消，不能修改", "已取消，不能删除"},
                          Case{"已退费", "已退费，不能修改", "已退费，不能删除"}}) {
        ASSERT_TRUE(Locate(page, "状态", c.state)) << c.state;
        const int tabs = main->PgCtrlMain()->count();
        page->ActCorExecute();
        EXPECT_EQ(messages.back(), U(c.cor));
        page->ActDelExecute();
        EXPECT_EQ(messages.back(), U(c.del));
        // No tab may open, not even briefly before the message.
        EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
        EXPECT_TRUE(questions.empty());  // nothing was even asked
    }
}

// Takes a prescription, marks it as counted and then tries both ways of reversing the bill, since
// the mark blocks one of them and not the other.
TEST_F(ChargeTest, CancellingIsRefusedOnceAStocktakeCountedThePrescriptionButARefundIsTaken) {
    const Visit v = NewVisit(true);
    TFormClinicChargePage* page = OpenPage();
    QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
    ASSERT_TRUE(f);
    Line(f, 0, "门诊处方", QString::fromStdString(v.recipe));
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(HasMessage(U("已保存")));
    const std::string bill = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + v.sn + "'");
    // Set straight in the database to stand for a stocktake; the list and the bill know nothing of
    // it until the server is asked to cancel.
    site_->Exec("update ClinicRecipe set IsCheckOut=1 where HandleSN='" + v.recipe + "'");

    ASSERT_TRUE(Locate(page, "ID", bill));
    QPointer<TFormClinicChargeDetailMix> cancel =
        Act(page, &TFormClinicChargePage::ActCancelExecute);
    ASSERT_TRUE(cancel);
    Select(cancel, 0);
    cancel->CbbRedPersonnel->setCurrentIndex(cancel->CbbRedPersonnel->findText(U("郭芳")));
    cancel->EdtRedCause->setText(U("病人放弃"));
    cancel->BtnRed->click();
    Flush();
    // Compared by its ending because the server's text arrives behind a prefix added by the
    // client.
    EXPECT_TRUE(messages.back().endsWith(U("收费对应处方药品经过盘点，无法取消收费，只能退费")))
        << messages.back().toStdString();
    EXPECT_TRUE(cancel);  // the form stays for another choice
    // The refusal must leave nothing half done: the line on screen, the bill and the prescription
    // all keep their charged state.
    EXPECT_EQ(Cell(cancel, 0, "状态"), U("已收费"));
    EXPECT_EQ(site_->Value("select IsRed from ClinicCharge where ID=" + bill), "0");
    EXPECT_EQ(site_->Value("select IsCharge from ClinicRecipe where HandleSN='" + v.recipe + "'"), "1");
    cancel->close();
    Flush();

    // The same bill and the same line, now as a refund, which the stocktake does not prevent.
    QPointer<TFormClinicChargeDetailMix> red = Act(page, &TFormClinicChargePage::ActRedExecute);
    ASSERT_TRUE(red);
    Select(red, 0);
    red->CbbRedPersonnel->setCurrentIndex(red->CbbRedPersonnel->findText(U("郭芳")));
    red->EdtRedCause->setText(U("药品退回"));
    red->BtnRed->click();
    Flush();
    EXPECT_EQ(messages.back(), U("已退费"));
    // The marks differ by table: a refunded bill carries 2, while its prescription carries 1.
    EXPECT_EQ(site_->Value("select IsRed from ClinicCharge where ID=" + bill), "2");
    EXPECT_EQ(site_->Value("select IsRed from ClinicRecipe where HandleSN='" + v.recipe + "'"), "1");
}

// ---- The save's refusals.

TEST_F(ChargeTest, ZeroDueIsNotCharged) {
    const Visit v = NewVisit(false);
    TFormClinicChargePage* page = OpenPage();
    QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
    ASSERT_TRUE(f);
    Line(f, 0, "检查费", QStringLiteral("F0016"));
    EXPECT_EQ(Cell(f, 0, "名称"), U("病历工本费"));
    // The line was started under 检查费, but the item decides the kind that is kept and later
    // charged.
    EXPECT_EQ(Cell(f, 0, "收费类别"), U("其他费"));  // the item's own kind
    ASSERT_TRUE(Type(f, 0, "价格", QStringLiteral("0")));
    EXPECT_EQ(Cell(f, 0, "总额"), QStringLiteral("0"));
    // Counted beforehand, so that the refusals below can be shown to add no bill.
    const std::string bills = site_->Value("select count(*) from ClinicCharge");
    f->BtnSave->click();
    EXPECT_EQ(messages.back(), U("应收金额为0，无需收费"));
    // The amount is checked before the cashier is asked to confirm, so no question may appear.
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(f);
    // Nothing at all to charge says the same.
    f->MenuItemClearLineClick();
    // With its one line cleared the bill is empty, and an empty sum is zero as well, so the same
    // refusal applies.
    f->BtnSave->click();
    EXPECT_EQ(messages.back(), U("应收金额为0，无需收费"));
    EXPECT_EQ(site_->Value("select count(*) from ClinicCharge"), bills);
    // Less received than due is no charge either.
    Line(f, 0, "检查费", QStringLiteral("F0016"));
    EXPECT_EQ(f->AmountShould->text(), QStringLiteral("1.00"));
    // The due amount is 1.00 again, as refilling the line brought back the item's own price. Half
    // of that is less than is owed, so the save stops at the amount received.
    f->AmountFact->setText(QStringLiteral("0.5"));
    f->BtnSave->click();
    EXPECT_EQ(messages.back(), U("请正确填写：实收金额"));
    EXPECT_EQ(site_->Value("select count(*) from ClinicCharge"), bills);
}

// Checks both sides of the limit: one attempt is short of room, and the next uses the last line
// exactly.
TEST_F(ChargeTest, CombinationLongerThanTheBlankLinesInsertsNothing) {
    const Visit v = NewVisit(false);
    TFormClinicChargePage* page = OpenPage();
    QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
    ASSERT_TRUE(f);
    // Confirms the number of items first, because the arithmetic of this test rests on it.
    ASSERT_EQ(
        site_->Value("select count(*) from BaseComboChargeItem I join BaseComboCharge B on B.ID=I.MainID"
                     " where B.ComboCode='CT11'"),
        "11");
    // Three lines taken; the eleven items would need lines 4 to 14 of 12.
    Line(f, 0, "检查费", QStringLiteral("F0007"));
    Line(f, 1, "检查费", QStringLiteral("F0008"));
    Line(f, 2, "材料费", QStringLiteral("M0002"));
    // Rows count from 0, so starting at row 3 leaves rows 3 to 11, which is nine places for eleven
    // items.
    Line(f, 3, "组合项目", QStringLiteral("CT11"));
    EXPECT_EQ(messages.back(), U("组合项目内容太多，无法插入"));
    // The combination goes in whole or not at all; the nine places it could have filled must still
    // be blank.
    for (int row = 3; row < 12; ++row) EXPECT_EQ(Cell(f, row, "编码"), QString()) << row;
    EXPECT_EQ(f->AmountShould->text(), QStringLiteral("107.50"));  // 80 + 25 + 2.5
    // With one more blank line before it, the same combination fits exactly.
    f->GridSublist->setCurrentIndex(f->GridSublist->Model()->index(2, Column(f, "编码")));
    // Frees row 2. The combination is then entered on row 1, replacing the item there, and rows 1
    // to 11 are exactly the eleven lines it needs.
    f->MenuItemClearLineClick();
    messages.clear();
    Line(f, 1, "组合项目", QStringLiteral("CT11"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Cell(f, 1, "编码"), QStringLiteral("F0001"));
    EXPECT_EQ(Cell(f, 11, "编码"), QStringLiteral("F0011"));
    // The row before the combination must keep its own item, although F0007 is also among the
    // combination's items.
    EXPECT_EQ(Cell(f, 0, "编码"), QStringLiteral("F0007"));
    // The outpatient look-up offers only combinations meant for outpatients.
    protocol::TGetSearchParam p;
    p.SearchName = "FeeChargeComboCode";
    p.Condition2 = "10";
    protocol::TDataSet combos;
    combos.LoadFrom(GetSearch(p));
    // CT01 is marked for 门诊 and CT20 for 住院 alone, so the two show that the look-up filters by
    // where a combination may be used.
    EXPECT_TRUE(combos.Locate("编码", "CT01"));
    EXPECT_FALSE(combos.Locate("编码", "CT20"));
}

TEST_F(ChargeTest, PrescriptionChangedWhileTheFormIsOpenAbortsTheCharge) {
    // The SQL carries {r} where the prescription's number goes, as that number is known only once
    // the visit has been made.
    struct Case {
        const char* what;
        const char* change;  // run on the prescription after its line was taken
    };
    // The last case leaves VerNo as it was, so comparing versions alone would not notice it. Its
    // new quantity makes the prescription 12.5 x 3 + 1 + 14 = 52.5, while the form still shows 40.
    const Case cases[] = {
        {"finished again", "update ClinicRecipe set VerNo=VerNo+1 where HandleSN='{r}'"},
        {"charged by another bill",
         "update ClinicRecipe set IsCharge=1,ChargeID=1 where HandleSN='{r}'"},
        {"a line changed in place",
         "update ClinicRecipeItem set Quantity=3 where Code='X0001' and MainID=(select ID from "
         "ClinicRecipe where HandleSN='{r}')"},
    };
    for (const Case& c : cases) {
        const Visit v = NewVisit(true);
        TFormClinicChargePage* page = OpenPage();
        QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
        ASSERT_TRUE(f) << c.what;
        Line(f, 0, "门诊处方", QString::fromStdString(v.recipe));
        ASSERT_EQ(Cell(f, 0, "单据编号").toStdString(), v.recipe) << c.what;
        std::string sql = c.change;
        // Replaces the first {r}; the statements hold one each. A statement without it would make
        // replace throw.
        sql.replace(sql.find("{r}"), 3, v.recipe);
        site_->Exec(sql);
        // Counted after the change and before the save, so that any bill the save added would
        // show.
        const std::string bills = site_->Value("select count(*) from ClinicCharge");
        f->BtnSave->click();
        Flush();
        EXPECT_EQ(messages.back(), U("处方已被修改，请重新收费")) << c.what;
        EXPECT_FALSE(f) << c.what;  // closed without saving
        EXPECT_EQ(site_->Value("select count(*) from ClinicCharge"), bills) << c.what;
        EXPECT_EQ(site_->Value("select count(*) from ClinicCharge where ClinicSN='" + v.sn + "'"), "0");
        EXPECT_TRUE(printed.empty());
        // Clears the tabs, so the next case opens its own list instead of meeting the one left
        // here.
        main->CloseAllTab();
    }
}

// ---- Fixed-point amounts from the grid to the print.

TEST_F(ChargeTest, AmountsAreExactFromTheLinesToTheInvoice) {
    const Visit v = NewVisit(false);
    TFormClinicChargePage* page = OpenPage();
    QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
    ASSERT_TRUE(f);
    // Kept as text from input to expected total, so no floating-point value comes between them.
    struct Case {
        const char *price, *quantity, *total;
    };
    // The last pair shows the rounding: 0.0333 x 0.15 is 0.004995, which becomes 0.0050 at four
    // decimals and shows as 0.005. The others fit within four decimals and must come out
    // unrounded.
    for (const Case& c : {Case{"2.5", "3", "7.5"}, Case{"0.1", "3", "0.3"},
                          Case{"0.333", "3", "0.999"}, Case{"0.0333", "0.15", "0.005"}}) {
        Line(f, 0, "治疗费", QStringLiteral("F0016"));
        ASSERT_TRUE(Type(f, 0, "价格", QString::fromLatin1(c.price)));
        ASSERT_TRUE(Type(f, 0, "数量", QString::fromLatin1(c.quantity)));
        EXPECT_EQ(Cell(f, 0, "总额"), QString::fromLatin1(c.total))
            << c.price << " x " << c.quantity;
    }
    // Two lines of 0.10 and 0.20 make 0.30, on screen, in the database and on the invoice.
    Line(f, 0, "治疗费", QStringLiteral("F0016"));
    ASSERT_TRUE(Type(f, 0, "价格", QStringLiteral("0.1")));
    ASSERT_TRUE(Type(f, 0, "数量", QStringLiteral("1")));
    Line(f, 1, "治疗费", QStringLiteral("F0016"));
    f->GridSublist->setCurrentIndex(f->GridSublist->Model()->index(1, Column(f, "编码")));
    ASSERT_TRUE(Type(f, 1, "价格", QStringLiteral("0.2")));
    // Added as binary fractions, 0.1 and 0.2 do not give exactly 0.3; with fixed-point values the
    // sum is 1000 + 2000 = 3000 ten-thousandths.
    EXPECT_EQ(f->GridSublist->FooterText(U("总额")), QStringLiteral("0.30"));
    EXPECT_EQ(f->AmountShould->text(), QStringLiteral("0.30"));
    // Both lines carry the same item: the bill refuses the duplicate until one is changed.
    f->BtnSave->click();
    // Duplicates are refused at the save and not while typing, which is why both lines could be
    // entered and added up. The form stays open so one of them can be changed.
    EXPECT_EQ(messages.back(), U("编码F0016有重复记录，无法保存"));
    Line(f, 1, "检查费", QStringLiteral("F0008"));
    // The new code brings its own price with it, so 0.2 has to be typed again to keep the total at
    // 0.30.
    ASSERT_TRUE(Type(f, 1, "价格", QStringLiteral("0.2")));
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(HasMessage(U("已保存"))) << messages.back().toStdString();
    EXPECT_EQ(questions.back(), U("确认收费金额:0.30"));
    const std::string bill = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + v.sn + "'");
    EXPECT_EQ(site_->Value("select AmountShould from ClinicCharge where ID=" + bill), "0.3");
    ASSERT_EQ(printed.size(), 1u);
    const QString invoice = PdfText(printed.back());
    EXPECT_TRUE(invoice.contains(QStringLiteral("0.10")));
    EXPECT_TRUE(invoice.contains(QStringLiteral("0.20")));
    EXPECT_TRUE(invoice.contains(QStringLiteral("0.30"))) << invoice.toStdString();
    // The total in words must agree with the figures even when there are no whole yuan.
    EXPECT_TRUE(invoice.contains(U("叁角整"))) << invoice.toStdString();
}

TEST_F(ChargeTest, PrintingABillWithoutChargedLinesSaysSo) {
    TFormClinicChargePage* page = OpenPage();
    page->EdtCondition->clear();
    page->ActSearchExecute();
    // The demo desk's bill cancelled two days ago has no line left to print.
    ASSERT_TRUE(Locate(page, "状态", "已取消"));
    const std::string bill = page->GridPage->DataSet().FieldByName("ID").AsString();
    // Makes sure that the chosen bill really has no charged line, since this is what the message
    // below depends on.
    ASSERT_EQ(site_->Value("select count(*) from ClinicChargeItem where IsRed=0 and MainID=" + bill), "0");
    // Opens the bill for viewing through the page's own form factory instead of Act, as the detail
    // action is passed as an argument here.
    auto* view = qobject_cast<TFormClinicChargeDetailMix*>(page->CreateForm(page->ActDetail));
    ASSERT_NE(view, nullptr);
    Flush();
    // A bill opened for viewing cannot be saved but may be printed, so the refusal must come from
    // the print itself.
    EXPECT_FALSE(view->BtnSave->isEnabled());
    EXPECT_TRUE(view->BtnPrint->isEnabled());
    view->BtnPrint->click();
    EXPECT_EQ(messages.back(), U("无可打印项"));
    // The message replaces the printout; no empty invoice may reach the printer.
    EXPECT_TRUE(printed.empty());
}

// ---- The reports.

TEST_F(ChargeTest, ChargeSummaryIsReachedFromEveryModuleAndAddsUp) {
    // Every function the table lists for the two report classes opens them.
    int opened = 0;
    // Goes by the table of functions instead of a fixed list of menus, so an entry that leads to
    // the wrong class or title is noticed.
    for (const TFunctionRow& row : TScreenRegistry::Instance().Functions()) {
        if (row.ClassName != U("TFormClinicChargeSum") &&
            row.ClassName != U("TFormClinicChargeDetail"))
            continue;
        QWidget* screen = OpenFunction(row.Module, row.Function);
        ASSERT_NE(screen, nullptr) << row.Module.toStdString() << "/" << row.Function.toStdString();
        EXPECT_EQ(screen->objectName(), row.ClassName);
        EXPECT_EQ(screen->windowTitle(), row.Function);
        ++opened;
    }
    // Shows that the filter above found something: with no matching entries the loop would pass
    // without checking anything.
    EXPECT_EQ(opened, 4);

    auto* sum = qobject_cast<TFormClinicChargeSum*>(OpenFunction(U("院长查询"), U("门诊收费统计")));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->BtnReport->text(), U("收入合计"));
    EXPECT_EQ(sum->BtnDetail->text(), U("收费统计"));
    EXPECT_EQ(sum->BtnRed->text(), U("退费统计"));
    // Starts two days back, so that the demo desk's earlier bills fall within the range along with
    // today's.
    const std::string from = Day(-2);
    const std::string to = Today();
    sum->DateBegin->setText(QString::fromStdString(from));
    sum->DateEnd->setText(QString::fromStdString(to));
    // Refers to the bill table as M, so it can be added only to queries that use that alias.
    const std::string range = "CONVERT(varchar(10),M.ChargeDate,23) between '" + from + "' and '" + to + "'";

    // 收入合计: one row a day; each day's total is what its lines still charged make.
    sum->BtnReport->click();
    // A reference to the grid's own dataset. Each button below loads a new answer into it, so its
    // columns and rows change with the report while the reference stays in use.
    protocol::TDataSet& grid = sum->GridReport->DataSet();
    ASSERT_GE(grid.FindColumn("西药费"), 0)
        << (messages.empty() ? "" : messages.back().toStdString());
    EXPECT_EQ(sum->ReportName, QStringLiteral("ClinicChargeTotal"));
    // Counts the days that have at least one line still charged; a day whose lines were all
    // reversed has no row in this report.
    EXPECT_EQ(
        std::to_string(grid.RecordCount()),
        site_->Value("select count(distinct CONVERT(varchar(10),M.ChargeDate,23)) from ClinicCharge M join ClinicChargeItem I "
                     "on I.MainID=M.ID where I.IsRed=0 and " +
                     range));
    // Each day is added up again straight from the charge lines, so two errors on different days
    // cannot cancel out in a grand total.
    for (grid.First(); !grid.Eof(); grid.Next()) {
        const std::string day = grid.FieldByName("日期").AsString();
        const auto expected = protocol::ParseFixed(
            site_->Value("select sum(I.FeeTotal) from ClinicCharge M join ClinicChargeItem I on I.MainID=M.ID"
                         " where I.IsRed=0 and CONVERT(varchar(10),M.ChargeDate,23)='" +
                         day + "'"));
        EXPECT_EQ(protocol::ParseFixed(grid.FieldByName("合计").AsString()), expected) << day;
    }
    // Typed sums, shown as money.
    EXPECT_EQ(grid.Column(grid.ColumnIndex("合计")).DataType, protocol::TFieldType::BCD);
    // The numeric type keeps the sums exact, and the format pads them for display, so 7.5 is shown
    // as 7.50.
    EXPECT_EQ(sum->GridReport->ColumnByField(U("合计"))->DisplayFormat(), QStringLiteral("0.00"));
    sum->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u);
    const QString text = PdfText(printed.back());
    EXPECT_TRUE(text.contains(U("门诊收入合计")));
    EXPECT_TRUE(text.contains(U(kHospital)));
    EXPECT_TRUE(text.contains(QString::fromStdString(from)));

    // 收费统计: one row per cashier.
    sum->BtnDetail->click();
    EXPECT_EQ(sum->ReportName, QStringLiteral("ClinicChargeSum"));
    ASSERT_GE(grid.FindColumn("收费员"), 0);
    ASSERT_TRUE(grid.Locate("收费员", "郭芳"));
    // The cashier's total leaves out reversed lines but uses the date of the charge, as in the
    // daily report.
    EXPECT_EQ(
        protocol::ParseFixed(grid.FieldByName("合计").AsString()),
        protocol::ParseFixed(site_->Value("select sum(I.FeeTotal) from ClinicCharge M join ClinicChargeItem I"
                                          " on I.MainID=M.ID where I.IsRed=0 and M.PersonnelID=(select ID "
                                          "from BasePersonnel where Name='郭芳') and " +
                                          range)));

    // 退费统计: the demo desk's cancelled bill and refunded lines, by the day they were reversed.
    sum->BtnRed->click();
    EXPECT_EQ(sum->ReportName, QStringLiteral("ClinicRedSum"));
    ASSERT_GE(grid.FindColumn("状态"), 0);
    // Summed in whole ten-thousandths, so the comparison with the database is exact. A cell that
    // does not parse as an amount counts as 0.
    std::int64_t reversed = 0;
    for (grid.First(); !grid.Eof(); grid.Next())
        reversed += protocol::ParseFixed(grid.FieldByName("合计").AsString()).value_or(0);
    // Keeps the next check from passing as zero against zero.
    EXPECT_GT(reversed, 0);
    // Reversals are dated by RedDate, not by the day of the charge, so a bill charged earlier
    // counts on the day it was given back. Cancelled (1) and refunded (2) lines are both included.
    EXPECT_EQ(reversed, protocol::ParseFixed(site_->Value("select sum(FeeTotal) from ClinicChargeItem where "
                                                          "IsRed in (1,2) and CONVERT(varchar(10),RedDate,23) between '" +
                                                          from + "' and '" + to + "'")));
    ASSERT_TRUE(grid.Locate("状态", "已取消"));
    ASSERT_TRUE(grid.Locate("状态", "已退费"));
}

TEST_F(ChargeTest, ChargeQueryListsEveryLineOfAVisit) {
    auto* query =
        qobject_cast<TFormClinicChargeDetail*>(OpenFunction(U("门诊收费"), U("收费查询")));
    ASSERT_NE(query, nullptr);
    // Clicked with the visit still empty, to show that the query insists on a number instead of
    // listing everything.
    query->BtnReport->click();
    EXPECT_EQ(messages.back(), U("请正确填写：门诊编号"));
    // The demo visit whose bill was refunded yesterday.
    const std::string visit =
        site_->Value("select ClinicSN from ClinicCharge where IsRed=2 and "
                     "CONVERT(varchar(10),ChargeDate,23)='" + Day(-1) + "'");
    // An empty value would mean that the demo data has no such bill, and the checks below would
    // then compare nothing.
    ASSERT_FALSE(visit.empty());
    query->ClinicSN->SetValue(QString::fromStdString(visit));
    EXPECT_EQ(query->ClinicSN->text().toStdString(), visit);
    query->BtnReport->click();
    protocol::TDataSet& grid = query->GridReport->DataSet();
    // The count has no condition on IsRed: refunded lines are listed along with charged ones,
    // unlike in the income totals.
    EXPECT_EQ(
        std::to_string(grid.RecordCount()),
        site_->Value("select count(*) from ClinicChargeItem I join ClinicCharge M on M.ID=I.MainID where "
                     "M.ClinicSN='" +
                     visit + "'"));
    ASSERT_TRUE(grid.Locate("状态", "已退费"));
    // The reason comes from the demo data and is expected again on paper below.
    EXPECT_EQ(grid.FieldByName("退费原因").AsString(), "检查未做");
    query->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u);
    const QString text = PdfText(printed.back());
    EXPECT_TRUE(text.contains(QString::fromStdString(visit)));
    EXPECT_TRUE(text.contains(U("检查未做")));
}

// ---- Rights: what a cashier's group grants is exactly what the desk runs.

TEST_F(ChargeTest, CashiersGroupRunsTheDeskAndADoctorsGroupDoesNot) {
    // The rights of this user's group are rewritten during the test, so the same login acts first
    // as a cashier and then as a doctor.
    const std::string group = site_->Value("select UserGroupID from BaseUser where ID=1");
    const auto rights_of = [](const char* name) {
        return site_->Value(std::string("select RightsList from DictUserGroup where Name='") + name + "'");
    };
    // Sets the group to 'All' when the test ends, also when an ASSERT leaves it early. Later tests
    // use the same database and login, and would otherwise run with reduced rights.
    struct Restore {
        std::string group;
        ~Restore() { site_->Exec("update DictUserGroup set RightsList='All' where ID=" + group); }
    } restore{group};
    // A new session takes the group's rights as they stand.
    const auto relogin = [&](const std::string& rights) {
        // The rights are written before the login because a session takes them over when it
        // starts; changing them afterwards would not affect the one already open.
        site_->Exec("update DictUserGroup set RightsList='" + rights + "' where ID=" + group);
        SessionToken.clear();
        // The password is passed on as the hexadecimal text of its MD5 sum, not as typed.
        LoginInfo = Login("1", Md5Hex(QString::fromLatin1(test::kAdminPassword)).toStdString());
        // Confirms that the new session really has the rights under test. It leaves just this
        // lambda, not the test.
        ASSERT_EQ(LoginInfo.Rights, rights);
    };

    const std::string cashier = rights_of("收费员");
    ASSERT_EQ(cashier.find("100200"), std::string::npos);  // no charge summary of 报表统计
    relogin(cashier);
    const Visit v = NewVisit(false);
    TFormClinicChargePage* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Refused());
    QPointer<TFormClinicChargeDetailMix> f = AddBill(page, v);
    ASSERT_TRUE(f);
    Line(f, 0, "检查费", QStringLiteral("F0008"));
    // The combination fills three lines below the first, so the bill has four, the number that the
    // query further down expects.
    Line(f, 1, "组合项目", QStringLiteral("CT01"));
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(HasMessage(U("已保存"))) << messages.back().toStdString();
    ASSERT_EQ(printed.size(), 1u);
    const std::string bill = site_->Value("select max(ID) from ClinicCharge where ClinicSN='" + v.sn + "'");
    ASSERT_TRUE(Locate(page, "ID", bill));
    QPointer<TFormClinicChargeDetailMix> red = Act(page, &TFormClinicChargePage::ActRedExecute);
    ASSERT_TRUE(red);
    Select(red, 0);
    red->CbbRedPersonnel->setCurrentIndex(red->CbbRedPersonnel->findText(U("郭芳")));
    red->EdtRedCause->setText(U("未检查"));
    red->BtnRed->click();
    Flush();
    EXPECT_EQ(messages.back(), U("已退费"));
    auto* query =
        qobject_cast<TFormClinicChargeDetail*>(OpenFunction(U("门诊收费"), U("收费查询")));
    ASSERT_NE(query, nullptr);
    query->ClinicSN->SetValue(QString::fromStdString(v.sn));
    query->BtnReport->click();
    // Still four after the refund, because the refunded line stays in the listing.
    EXPECT_EQ(query->GridReport->DataSet().RecordCount(), 4u);
    // The charge summary through the cashier's own function (收费统计), not 报表统计's.
    auto* own = qobject_cast<TFormClinicChargeSum*>(OpenFunction(U("门诊收费"), U("收费统计")));
    ASSERT_NE(own, nullptr);
    // Being able to open the report is not enough; the cashier's rights must also cover the data
    // behind its button.
    own->BtnRed->click();
    EXPECT_GE(own->GridReport->DataSet().FindColumn("合计"), 0);
    EXPECT_FALSE(Refused()) << messages.back().toStdString();

    // The doctors' group reads the charge summary but takes no money.
    const std::string doctor = rights_of("门诊医生");
    relogin(doctor);
    // Cleared so that a refusal found below belongs to the doctor's session and not to the
    // cashier's.
    messages.clear();
    auto* sum = qobject_cast<TFormClinicChargeSum*>(OpenFunction(U("报表统计"), U("门诊收费统计")));
    ASSERT_NE(sum, nullptr);
    sum->BtnReport->click();
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_GE(sum->GridReport->DataSet().FindColumn("合计"), 0);
    // Built directly instead of being opened from the functions, so the screen gets as far as
    // asking for its data and the refusal has to come from that request.
    auto* charge = new TFormClinicChargePage();
    main->AddTab(charge, charge->windowTitle());
    Flush();
    EXPECT_TRUE(Refused());
    // Calls the update itself with an empty change set, to show that the right is checked apart
    // from any screen.
    EXPECT_THROW(UpdateRs("ClinicCharge", protocol::Bytes()), std::exception);
    try {
        // ADD_FAILURE records the failure without throwing, so a refund that goes through is not
        // mistaken for the refusal caught below.
        ClinicChargeRed("1", "2024-01-01", "x", bill, "1");
        ADD_FAILURE() << "a doctor refunded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(U("权限不足"))) << e.what();
    }
}

}  // namespace
}  // namespace orvane::client::outpatient
