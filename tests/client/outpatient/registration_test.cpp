// The registration desk, patients, charge combinations and the visit record, driven offscreen in
// the main window against a real server on a copy of the demo database.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/outpatient/combo_charge.h"
#include "client/modules/outpatient/outpatient_page.h"
#include "client/modules/outpatient/patient.h"
#include "client/modules/outpatient/patient_record.h"
#include "client/modules/outpatient/register.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"
#include "server/host/credentials.h"
#include "tests/client/desk_support.h"
#include "tests/support/test_server.h"

namespace orvane::client::outpatient {
namespace {

using namespace desk;

// The receipts keep their printed columns together.
QString PdfText(const QString& path) {
    // The call is qualified because this one-argument PdfText hides the desk function of the same
    // name inside this namespace; unqualified, the two-argument call would not compile.
    return desk::PdfText(path, true);
}

// SetUp puts this name into ClientIni, and the tests look for it again in the text of the printed
// PDF, which shows that the heading comes from the client's settings.
constexpr const char* kHospital = "城关镇中心卫生院";
// Shared by the demo's users other than the administrator and by the role users added below, so a
// test needs no more than the role's name to sign in.
constexpr const char* kUserPassword = "desk-pw";

// Users who hold one function's right only, so that each screen is shown to run on exactly
// that right: role, rights list, the person behind the user.
struct TRole {
    // Used three times over: as the name of the user group, as the user's login name and as the
    // key into users_.
    const char* role;
    // Goes into DictUserGroup.RightsList as written, with the comma after the code.
    const char* rights;
    // Must be the name of exactly one row in BasePersonnel, since a subquery turns it into the
    // user's PersonnelID. Screens then show this name as the signed-in cashier.
    const char* person;
};
constexpr TRole kRoles[] = {
    {"desk", "110500,", "何平"},        // 门诊挂号 (a 收费人员)
    {"patients", "320100,", "杨帆"},    // 患者信息
    {"combos", "271900,", "王志强"},    // 组合项目设置
    {"records", "320200,", "陈静"},     // 就诊记录
};

// Fixture for the whole desk. The suite setup prepares the users once; every test then starts in a
// main window signed in as the administrator and usually signs in again under a role. The database
// behind site_ is shared through the suite, so tests add rows under numbers of their own and put
// back the demo rows they alter.
class RegistrationDesk : public TDeskTest {
  protected:
    static void SetUpTestSuite() {
        // Comes first because the statements below need the running server and the site_
        // connection.
        TDeskTest::SetUpTestSuite();
        // The password is hashed as the hex of its MD5, not as plain text. One hash is made and
        // reused for the users below.
        const std::string hash = server::HashPassword(test::Md5Hex(kUserPassword), 1000);
        // User 1 is left out because SetUp signs in with the administrator's own password, which
        // must go on working.
        site_->Exec("update BaseUser set Password='" + hash + "' where ID<>1");
        users_ = new std::map<std::string, std::string>{{"doctor", "2"}};  // 门诊医生 of the demo
        for (const TRole& r : kRoles) {
            // Both inserts travel in one batch so that @@IDENTITY still holds the ID of the group
            // just added when the user row is written. For "desk" this gives a group with the
            // rights "110500,", then a user in that group tied to 何平. Reordering the inserts or
            // putting another one between them would link the user to the wrong group.
            site_->Exec(std::string("insert into DictUserGroup(Name,RightsList) values('") + r.role +
                        "','" + r.rights +
                        "');"
                        "insert into BaseUser(Name,Password,UserGroupID,PersonnelID) values('" +
                        r.role + "','" + hash +
                        "',@@IDENTITY,(select ID from BasePersonnel where Name='" + r.person +
                        "'))");
            (*users_)[r.role] = site_->Value(std::string("select ID from BaseUser where Name='") + r.role + "'");
        }
    }
    // The map is a plain static pointer, so it has to be freed by hand, once the base class has
    // finished with the suite.
    static void TearDownTestSuite() {
        TDeskTest::TearDownTestSuite();
        delete users_;
        users_ = nullptr;
    }

    // The base setup runs first, then the hospital name is set, then the administrator signs in.
    // The name is therefore in place before the main window of the test is made.
    void SetUp() override {
        TDeskTest::SetUp();
        ClientIni.HospitalName = kHospital;
        LogIn("1", test::kAdminPassword);
    }

    // A fresh main window for one of the roles.
    void LogIn(const std::string& role) { LogIn(users_->at(role).c_str(), kUserPassword); }
    // Takes the user's key, not the login name, and replaces the main window. Pointers to pages
    // and forms of the former window are dead after this call. The one-argument form finds the key
    // in users_ with at(), which throws for a role that was never added.
    void LogIn(const char* key, const char* password) {
        // The old window is destroyed and flushed out before the new sign-in, so that none of its
        // screens is still alive under the next user.
        main.reset();
        Flush();
        // Qualified because the member functions called LogIn hide the free one.
        desk::LogIn(key, password);
        NewMain();
    }

    // Opens a function the way the user does: its module, then the function.
    QWidget* OpenFunction(const char* module, const char* function) {
        // Qualified for the same reason as in LogIn: the member hides the free function, which
        // also wants the window to work in.
        return desk::OpenFunction(*main, U(module), U(function));
    }

    // Gives the screen in the selected tab, or null when that screen is of another type. A null
    // check on the result thus tells both that the expected form opened and that its tab came to
    // the front.
    template <typename T>
    T* CurrentScreen() {
        // Pending events are handled first, since opening or closing a tab may not be complete
        // when the action returns.
        Flush();
        return qobject_cast<T*>(main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    }


    // The day is the database's, not the test machine's, because the presets and the same-day rule
    // are checked against that clock. The format matches CONVERT style 23 in the queries, so the
    // strings can be compared directly.
    static QString Today() { return DateOf(GetDBDate()).toString(QStringLiteral("yyyy-MM-dd")); }

    // Finds a visit in the list by its number (the list searched for it).
    static bool Show(TFormTmpltPage* page, const QString& column, const QString& value) {
        // Fills in the search bar as a user would and runs the search. The closing Locate makes
        // the found row current, and the correct and cancel actions work on the current row. The
        // result is false when the search did not bring the visit up.
        page->CbbItem->setCurrentIndex(page->CbbItem->findText(column));
        page->CbbRelation->setCurrentIndex(1);
        page->EdtCondition->setText(value);
        page->ActSearchExecute();
        return page->GridPage->DataSet().Locate(column.toStdString(), value.toStdString());
    }

    // Reads the current row, so a successful Locate has to come before it.
    static QString Field(TFormTmpltPage* page, const char* column) {
        protocol::TDataSet& ds = page->GridPage->DataSet();
        return QString::fromStdString(ds.AsString(ds.ColumnIndex(column)));
    }

    // For messages that need not be the last one shown; tests that care about the last one look at
    // messages.back().
    bool HasMessage(const QString& text) const { return capture.HasMessage(text); }

    // Static because the suite functions that fill and free it are static, and because googletest
    // makes a new fixture object for each test.
    static std::map<std::string, std::string>* users_;  // role -> user key
    // References into the base class's capture, so clearing messages here clears what HasMessage
    // looks through as well.
    std::vector<QString>& messages = capture.messages;
    std::vector<QString>& printed = capture.printed;
};

std::map<std::string, std::string>* RegistrationDesk::users_ = nullptr;

// ---- Registration.

TEST_F(RegistrationDesk, CashierRegistersAPatientTakesTheFeeGivesChangeAndPrintsTheReceipt) {
    LogIn("desk");
    auto* page = qobject_cast<TFormRegisterPage*>(OpenFunction("门诊收费", "门诊挂号"));
    ASSERT_NE(page, nullptr);
    // A refusal by the server arrives as a message, so an empty list shows that the single right
    // was enough to open the screen.
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    // The list opens on today's visits, searched by date.
    const QString today = Today();
    EXPECT_EQ(page->CbbItem->currentText(), U("日期"));
    EXPECT_EQ(page->EdtCondition->text(), today);
    protocol::TDataSet& list = page->GridPage->DataSet();
    // The count alone could agree by chance with the wrong rows, so the loop after it checks the
    // date of every listed row too.
    EXPECT_EQ(std::to_string(list.RecordCount()),
              site_->Value("select count(*) from ClinicRegister where CONVERT(varchar(10),RegisterDate,23)='" +
                           today.toStdString() + "'"));
    for (list.First(); !list.Eof(); list.Next())
        EXPECT_EQ(QString::fromStdString(list.AsString(list.ColumnIndex("日期"))), today);
    // A visit is not deleted from this list; it is cancelled, which keeps the row and marks it.
    EXPECT_FALSE(page->ActDel->isVisible());
    // The field is part of the list's data, but the user is not shown its column.
    EXPECT_FALSE(page->GridPage->ColumnByField(QStringLiteral("IsUsed"))->Visible());

    page->ActAddExecute();
    auto* form = CurrentScreen<TFormRegisterDetail>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    // Presets: today, an ordinary clinic visit, the cashier who is signed in.
    EXPECT_EQ(form->RegisterDate->Date(), DateOf(GetDBDate()));
    EXPECT_EQ(form->YbKindID->currentText(), U("普通门诊"));
    EXPECT_EQ(form->PersonnelID->currentText(), U("何平"));
    EXPECT_TRUE(form->PersonnelID->Lock());
    EXPECT_EQ(form->IsYb->text(), "0");
    // isVisibleTo asks whether the field would show once the form does, so the answer does not
    // depend on the state of the windows around it.
    EXPECT_FALSE(form->RedCause->isVisibleTo(form));

    // The patient chosen by number fills the visit's patient fields.
    const std::string patient = site_->Value("select HandleSN from Patient where ID=3");
    // Expected values are read from the database instead of being written here, so the test does
    // not depend on who patient 3 is.
    const std::string name = site_->Value("select Name from Patient where ID=3");
    // Setting the value runs the look-up, which also fills name, sex, age and telephone from the
    // patient's row.
    form->PatientID->SetValue(QString::fromStdString(patient));
    EXPECT_EQ(form->PatientID->text().toStdString(), patient);
    EXPECT_EQ(form->Name->text().toStdString(), name);
    EXPECT_EQ(form->SexID->Key().toStdString(), site_->Value("select SexID from Patient where ID=3"));
    EXPECT_EQ(form->Age->text().toStdString(), site_->Value("select Age from Patient where ID=3"));
    EXPECT_EQ(form->Tel->text().toStdString(), site_->Value("select Tel from Patient where ID=3"));

    // The office's enabled doctors only.
    form->OfficeID->setCurrentIndex(form->OfficeID->findText(U("内科")));
    QStringList doctors;
    for (int i = 0; i < form->DoctorID->count(); ++i) doctors << form->DoctorID->itemText(i);
    EXPECT_TRUE(doctors.contains(U("张建国")));
    EXPECT_FALSE(doctors.contains(U("宋涛")));    // disabled
    EXPECT_FALSE(doctors.contains(U("王志强")));  // another office
    form->DoctorID->setCurrentIndex(form->DoctorID->findText(U("张建国")));

    // The kind's three fees make the amount due; what is taken covers it, the rest is change.
    form->RegisterKind->SetValue(U("专家门诊"));
    // Due is 2.00 for registration, 15.00 for the check and 1.00 for the book, 18.00 together. The
    // 1.00 is seen further down, in AmountBook.
    EXPECT_EQ(form->LblFeeRegister->text(), "2.00");
    EXPECT_EQ(form->LblFeeCheck->text(), "15.00");
    EXPECT_EQ(form->AmountShould->text(), "18.00");
    // The amount taken starts out equal to the amount due, so a patient who pays exactly needs no
    // typing and the change is 0.00.
    EXPECT_EQ(form->AmountFact->text(), "18.00");
    EXPECT_EQ(form->AmountChange->text(), "0.00");
    form->AmountFact->setText("10");
    // 10 taken against 18 due leaves -8.00. A negative change colours the field as an error and
    // makes the save below refuse.
    EXPECT_EQ(form->AmountChange->text(), "-8.00");
    EXPECT_EQ(form->AmountFact->Color(), form->AmountFact->ErrColor());
    form->BtnSave->click();
    EXPECT_EQ(messages.back(), U("请正确填写：实收金额"));
    // "0" is the form's state before a record exists, so the refused save stored nothing.
    EXPECT_EQ(form->RecordID, "0");
    form->AmountFact->setText("20");
    // 20 - 18 = 2.00, and the error colour goes away as soon as the amount covers the fee.
    EXPECT_EQ(form->AmountChange->text(), "2.00");
    EXPECT_NE(form->AmountFact->Color(), form->AmountFact->ErrColor());

    const std::string before = site_->Value("select count(*) from ClinicRegister");
    form->BtnSave->click();
    ASSERT_TRUE(HasMessage(U("已保存"))) << messages.back().toStdString();
    // RecordID and KeyValue still hold the saved visit after the input fields have been emptied
    // for the next patient, so they can be read here.
    const std::string id = form->RecordID.toStdString();
    const QString serial = form->KeyValue;
    EXPECT_EQ(std::stoi(site_->Value("select count(*) from ClinicRegister")), std::stoi(before) + 1);
    EXPECT_EQ(site_->Value("select HandleSN from ClinicRegister where ID=" + id), serial.toStdString());
    // The number starts with the date without its dashes: 2031-04-09 would give 20310409, pieced
    // together from positions 0-3, 5-6 and 8-9.
    EXPECT_TRUE(serial.startsWith(today.left(4) + today.mid(5, 2) + today.mid(8, 2)));
    // Rows puts "|" between the fields. The 1 is the stored key of 普通门诊, the preset visit kind;
    // the two zeros say neither insured nor cancelled.
    EXPECT_EQ(site_->Rows("select PatientID,Name,RegisterKind,CONVERT(varchar(10),RegisterDate,23),YbKindID,IsYb,"
                          "IsRed from ClinicRegister where ID=" + id),
              patient + "|" + name + "|专家门诊|" + today.toStdString() + "|1|0|0");
    // In order: 18 due, 20 taken, 2 change, then the parts 2 + 15 + 1 that make up the 18.
    EXPECT_EQ(site_->Rows("select AmountShould,AmountFact,AmountChange,AmountRegister,AmountCheck,AmountBook "
                          "from ClinicRegister where ID=" + id),
              "18|20|2|2|15|1");
    // The stored keys are joined back to names, so the check holds whatever IDs the demo gives
    // these people and the office.
    EXPECT_EQ(site_->Rows("select O.Name,D.Name,P.Name from ClinicRegister R "
                          "join BaseOffice O on O.ID=R.OfficeID join BasePersonnel D on D.ID=R.DoctorID "
                          "join BasePersonnel P on P.ID=R.PersonnelID where R.ID=" + id),
              "内科|张建国|何平");

    // The receipt: the hospital, the visit's serial, the amount in words and the fees.
    ASSERT_EQ(printed.size(), 1u);
    const QString pdf = PdfText(printed[0]);
    EXPECT_TRUE(pdf.contains(U(kHospital))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(U("收费单号：") + serial)) << pdf.toStdString();
    // The words stand for the 18 due, not for the 20 handed over.
    EXPECT_TRUE(pdf.contains(U("合计（大写）：壹拾捌元整"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(U("诊查费：15.00元"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(U("找零：2.00"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QString::fromStdString(name))) << pdf.toStdString();

    // The desk stays open for the next patient, back at its presets.
    EXPECT_TRUE(form->Name->text().isEmpty());
    EXPECT_TRUE(form->AmountShould->text().isEmpty());
    EXPECT_TRUE(form->LblFeeRegister->text().isEmpty());
    EXPECT_EQ(form->RegisterDate->Date(), DateOf(GetDBDate()));
    EXPECT_EQ(form->PersonnelID->currentText(), U("何平"));
    // isHidden tells whether the button itself was hidden, whatever its parents do.
    EXPECT_TRUE(form->BtnPrint->isHidden());

    // The list shows the new visit, neither used nor cancelled.
    ASSERT_TRUE(list.Locate("ID", id));
    EXPECT_EQ(Field(page, "状态"), U("已挂号"));
    EXPECT_EQ(Field(page, "门诊编号"), serial);
    EXPECT_FALSE(page->Marked(static_cast<int>(list.ViewCurrent())));
    // CellText is the text as the grid draws it, with two decimals, while the raw database value
    // above reads 20.
    EXPECT_EQ(page->GridPage->CellText(static_cast<int>(list.ViewCurrent()),
                                       list.ColumnIndex("实收金额")),
              "20.00");

    // Correcting it reprints the receipt with the fees it took, even after the kind's fees change.
    site_->Exec("update DictRegisterKind set FeeCheck=99 where Name='专家门诊'");
    // Works on the row that Locate made current, the visit just saved.
    page->ActCorExecute();
    auto* cor = CurrentScreen<TFormRegisterDetail>();
    ASSERT_NE(cor, nullptr);
    EXPECT_EQ(cor->LBLSN->text(), U("门诊编号：") + serial);
    // The kind now asks 99, yet the form shows the visit's own stored 15.00. Fees read afresh
    // would give 2 + 99 + 1 = 102 due instead of 18.
    EXPECT_EQ(cor->LblFeeCheck->text(), "15.00");
    EXPECT_EQ(cor->AmountShould->text(), "18.00");
    // On a correction the office can no longer be changed.
    EXPECT_TRUE(cor->OfficeID->Lock());
    cor->Memo->setText(U("复诊"));
    cor->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Rows("select Memo,AmountShould,AmountCheck from ClinicRegister where ID=" + id), "复诊|18|15");
    // Puts the demo's fee back, because later tests of the suite use the same database.
    site_->Exec("update DictRegisterKind set FeeCheck=15 where Name='专家门诊'");
    // One receipt from the first save and one from the correction.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(PdfText(printed[1]).contains(U("收费单号：") + serial));
}

TEST_F(RegistrationDesk, EachScreenIsRefusedToUsersWithoutItsRight) {
    // The screens run on their own right alone (the other tests); without it the server refuses.
    const struct {
        // Each row pairs a role with a function its group has no right to. "doctor" is a user the
        // demo already has; the others come from kRoles.
        const char* role;
        const char* module;
        const char* function;
    } cases[] = {
        {"doctor", "门诊收费", "门诊挂号"},   {"records", "门诊收费", "门诊挂号"},
        {"desk", "患者管理", "患者信息"},     {"desk", "基础设置", "组合项目设置"},
        {"patients", "患者管理", "就诊记录"}, {"combos", "患者管理", "患者信息"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.function);
        LogIn(c.role);
        // Cleared before the screen is made, so that the message checked at the end can only come
        // from this case.
        messages.clear();
        // Made straight from the registry and put in a tab by hand, without going through the
        // module and function the user would click. What is tested is the server's answer, not
        // whether the menu offers the function.
        QWidget* w =
            TScreenRegistry::Instance().Create({U(c.module), U(c.function), U(c.function)});
        ASSERT_NE(w, nullptr);
        main->AddTab(w, U(c.function), U(c.module), U(c.function));
        Flush();
        if (auto* report = qobject_cast<TFormPatientRecord*>(w)) {
            // A report asks when it is queried.
            report->PatientID->setText(QStringLiteral("x"));
            // Any text will do as the patient number, but it cannot be empty: the report would
            // then stop at its own check and never ask the server.
            report->BtnReport->click();
        }
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), U("网络错误，请重试：权限不足"));
    }
}

TEST_F(RegistrationDesk, SameDayCancellationMarksTheVisitAndLocksIt) {
    const std::string today = Today().toStdString();
    // The visit is dated today, which the same-day rule needs, and was registered by 郭芳. The
    // canceller, 何平, is someone else, so the test can tell RedPersonnelID from PersonnelID. The
    // fees 1 + 5 + 1 make the 7 due.
    site_->Exec(
        "insert into ClinicRegister(HandleSN,PatientID,Name,SexID,RegisterDate,RegisterKind,"
        "OfficeID,AmountShould,AmountFact,AmountRegister,AmountCheck,AmountBook,PersonnelID,"
        "YbKindID,IsYb,IsRed) values('TCANCEL01','','退号患者',1,'" +
        today +
        " 09:00:00','普通门诊',(select ID from BaseOffice where Name='内科'),7,7,1,5,1,"
        "(select ID from BasePersonnel where Name='郭芳'),1,0,0)");
    LogIn("desk");
    auto* page = qobject_cast<TFormRegisterPage*>(OpenFunction("门诊收费", "门诊挂号"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Show(page, U("门诊编号"), QStringLiteral("TCANCEL01")));
    page->ActRedExecute();
    auto* form = CurrentScreen<TFormRegisterDetail>();
    ASSERT_NE(form, nullptr) << (messages.empty() ? "" : messages.back().toStdString());
    // The same form class serves for adding, correcting and cancelling; Mode tells which of them
    // it was opened for.
    EXPECT_EQ(form->Mode, "ActRed");
    EXPECT_EQ(main->PgCtrlMain()->tabText(main->PgCtrlMain()->currentIndex()), U("退号"));
    // Only the cancellation can be filled in.
    EXPECT_FALSE(form->Name->isEnabled());
    EXPECT_FALSE(form->AmountFact->isEnabled());
    EXPECT_TRUE(form->RedCause->isEnabled());
    EXPECT_TRUE(form->RedCause->isVisibleTo(form));
    // Saving is off in this mode, and BtnRed takes its place as the button that writes.
    EXPECT_FALSE(form->BtnSave->isEnabled());
    EXPECT_TRUE(form->BtnRed->isVisibleTo(form));
    EXPECT_TRUE(form->BtnPrint->isHidden());
    EXPECT_EQ(form->RedDate->Date(), DateOf(GetDBDate()));
    EXPECT_EQ(form->RedPersonnelID->currentText(), U("何平"));
    EXPECT_EQ(form->Name->text(), U("退号患者"));

    // The cause is needed.
    form->BtnRed->click();
    EXPECT_EQ(messages.back(), U("请正确填写：退号原因"));
    // The refused attempt must leave the row as it was, so the database is asked and not just the
    // message.
    EXPECT_EQ(site_->Value("select IsRed from ClinicRegister where HandleSN='TCANCEL01'"), "0");
    form->RedCause->setText(U("患者要求退号"));
    form->BtnRed->click();
    // Lets the form finish closing, so that the list is the current screen again for the checks
    // below.
    Flush();
    EXPECT_EQ(messages.back(), U("已退号"));
    EXPECT_EQ(site_->Rows("select IsRed,CONVERT(varchar(10),RedDate,23),RedCause,P.Name from "
                          "ClinicRegister R join BasePersonnel P on P.ID=R.RedPersonnelID where "
                          "R.HandleSN='TCANCEL01'"),
              "1|" + today + "|患者要求退号|何平");

    // The list shows it cancelled, on red, and refuses to touch it again.
    ASSERT_EQ(CurrentScreen<TFormRegisterPage>(), page);
    ASSERT_TRUE(page->GridPage->DataSet().Locate("门诊编号", "TCANCEL01"));
    EXPECT_EQ(Field(page, "状态"), U("已退号"));
    EXPECT_EQ(Field(page, "退号原因"), U("患者要求退号"));
    const int row = static_cast<int>(page->GridPage->DataSet().ViewCurrent());
    QStyleOptionViewItem option;
    // The drawing hook is called directly on the first cell, so the colour can be read from the
    // option without painting anything.
    page->GridPage->OnPrepareCanvas(row, 0, option);
    EXPECT_EQ(option.backgroundBrush.color(), QColor(Qt::red));
    // The tab count is kept to show that the two refused actions opened no form, besides giving
    // their messages.
    const int tabs = main->PgCtrlMain()->count();
    page->ActCorExecute();
    EXPECT_EQ(messages.back(), U("已退号，不能修改"));
    page->ActRedExecute();
    EXPECT_EQ(messages.back(), U("已退号"));
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
}

TEST_F(RegistrationDesk, CancellationIsRefusedForAnotherDayOrAUsedVisit) {
    const std::string today = Today().toStdString();
    const std::string yesterday =
        DateOf(GetDBDate() - 1).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // One visit per row. The use statement runs after the list has been read, and a null refusal
    // means that the cancellation form is expected to open.
    struct Case {
        const char* visit;
        std::string date;
        std::string use;      // what uses the visit once the list shows it
        const char* refusal;  // nullptr: the cancellation form opens
    };
    // Yesterday's visit fails on the date alone. The others are dated today: a prescription or a
    // live charge bill (IsRed 0) blocks the cancellation, while a cancelled bill (IsRed 1) or
    // nothing at all lets it through. Prescription and bill are tied to the visit by its number in
    // ClinicSN.
    const Case cases[] = {
        {"TREF01", yesterday, "", "只能退当日的挂号"},
        {"TREF02", today,
         "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate) values"
         "('TREFCF02','TREF02','西成药处方','" +
             today + "')",
         "已使用，不能退号"},
        {"TREF03", today,
         "insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,IsRed) values"
         "('TREFSF03','TREF03','" +
             today + "',0)",
         "已使用，不能退号"},
        // A charge bill that was cancelled leaves the visit unused.
        {"TREF04", today,
         "insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,IsRed) values"
         "('TREFSF04','TREF04','" +
             today + "',1)",
         nullptr},
        {"TREF05", today, "", nullptr},
    };
    LogIn("desk");
    auto* page = qobject_cast<TFormRegisterPage*>(OpenFunction("门诊收费", "门诊挂号"));
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visit);
        site_->Exec(std::string("insert into ClinicRegister(HandleSN,Name,RegisterDate,RegisterKind,"
                                "AmountShould,AmountFact,IsYb,IsRed) values('") +
                    c.visit + "','患者','" + c.date + " 10:00:00','普通门诊',7,7,0,0)");
        // Has to come before the use statement, so that the list still holds the visit as unused
        // when the action starts.
        ASSERT_TRUE(Show(page, U("门诊编号"), QString::fromLatin1(c.visit)));
        // The list read before the prescription or the bill: the action reads it again.
        if (!c.use.empty()) site_->Exec(c.use);
        messages.clear();
        const int tabs = main->PgCtrlMain()->count();
        page->ActRedExecute();
        if (c.refusal) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), U(c.refusal));
            EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
            auto* form = CurrentScreen<TFormRegisterDetail>();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Mode, "ActRed");
            // The form is closed without cancelling, which leaves the visit untouched for the
            // check at the end of the loop.
            form->close();
            Flush();
            // The tab holds the page's parent widget, not the page itself, so indexOf must be
            // given the parent. The list has to be in front again for the next case.
            main->PgCtrlMain()->setCurrentIndex(main->PgCtrlMain()->indexOf(page->parentWidget()));
        }
        // Holds for both outcomes, because opening the cancellation form changes nothing until it
        // is confirmed.
        EXPECT_EQ(
            site_->Value(std::string("select IsRed from ClinicRegister where HandleSN='") + c.visit + "'"),
            "0");
    }
}

// ---- Patients.

TEST_F(RegistrationDesk, APatientIsAddedWithItsPresetsAndFoundAtTheDesk) {
    LogIn("patients");
    auto* page = qobject_cast<TFormOutpatientPage*>(OpenFunction("患者管理", "患者信息"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GridPage->ColumnByField(QStringLiteral("HandleSN"))->Title(), U("病案编号"));
    page->ActAddExecute();
    auto* form = CurrentScreen<TFormPatientDetail>();
    ASSERT_NE(form, nullptr);
    // The input fields are looked up by object name inside the input panel. A name that does not
    // exist gives null, and the next use would crash instead of failing a check.
    const auto combo = [form](const char* name) {
        return form->PnlInput->findChild<TMyComboBox*>(QString::fromLatin1(name));
    };
    const auto edit = [form](const char* name) {
        return form->PnlInput->findChild<TMyEdit*>(QString::fromLatin1(name));
    };
    EXPECT_EQ(combo("Nation")->currentText(), U("汉族"));
    EXPECT_EQ(combo("IDType")->currentText(), U("居民身份证"));
    form->btnYbCard->click();
    EXPECT_EQ(messages.back(), U("医保接口未开通"));

    // Name and sex are needed.
    form->BtnSave->click();
    // With both name and sex missing, the message names the name field.
    EXPECT_EQ(messages.back(), U("请正确填写：姓名"));
    edit("_Name")->setText(U("欧阳新患"));
    combo("SexID")->setCurrentIndex(combo("SexID")->findText(U("女")));
    edit("Age")->setText("36");
    edit("IDCardNo")->setText("330102199001011234");
    combo("InsuranceKindID")->setCurrentIndex(combo("InsuranceKindID")->findText(U("新农合")));
    form->BtnSave->click();
    ASSERT_TRUE(HasMessage(U("已保存"))) << messages.back().toStdString();
    const std::string id = form->RecordID.toStdString();
    // Sex and insurance are stored as keys, here 2 for 女 and 4 for 新农合, while nation and ID type
    // are stored as their texts.
    EXPECT_EQ(site_->Rows("select Name,SexID,Age,Nation,IDType,IDCardNo,InsuranceKindID from Patient where ID=" + id),
              "欧阳新患|2|36|汉族|居民身份证|330102199001011234|4");
    const std::string number = site_->Value("select HandleSN from Patient where ID=" + id);
    EXPECT_NE(number.find("BA"), std::string::npos);
    // As at the registration desk, the form keeps the number of the patient it saved after its
    // fields were emptied.
    EXPECT_EQ(form->KeyValue.toStdString(), number);
    // Ready for the next patient with the presets again.
    EXPECT_TRUE(edit("_Name")->text().isEmpty());
    EXPECT_EQ(combo("Nation")->currentText(), U("汉族"));
    // Locate also makes the new patient the current row, which the correction below opens.
    EXPECT_TRUE(page->GridPage->DataSet().Locate("ID", id));

    // Correcting shows the stored texts and the patient's number.
    page->ActCorExecute();
    auto* cor = CurrentScreen<TFormPatientDetail>();
    ASSERT_NE(cor, nullptr);
    EXPECT_EQ(cor->LBLSN->text(), U("病案编号：") + QString::fromStdString(number));
    auto* nation = cor->PnlInput->findChild<TMyComboBox*>(QStringLiteral("Nation"));
    EXPECT_EQ(nation->currentText(), U("汉族"));
    nation->setCurrentIndex(nation->findText(U("回族")));
    cor->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Rows("select Nation,IDType from Patient where ID=" + id), "回族|居民身份证");

    // The registration desk finds the new patient by the start of the name.
    LogIn("desk");
    auto* desk = qobject_cast<TFormRegisterPage*>(OpenFunction("门诊收费", "门诊挂号"));
    ASSERT_NE(desk, nullptr);
    desk->ActAddExecute();
    auto* reg = CurrentScreen<TFormRegisterDetail>();
    ASSERT_NE(reg, nullptr);
    // Three characters of the four-character name are enough: the look-up finds the patient and
    // puts the patient's number in the field in place of the typed text.
    reg->PatientID->SetValue(U("欧阳新"));
    EXPECT_EQ(reg->PatientID->text().toStdString(), number);
    EXPECT_EQ(reg->Name->text(), U("欧阳新患"));
    EXPECT_EQ(reg->SexID->currentText(), U("女"));
}

// ---- Charge combinations.

TEST_F(RegistrationDesk, ACombinationIsSavedWithItsItemsAndShowsDisabledOnesOnRed) {
    LogIn("combos");
    auto* page = qobject_cast<TFormOutpatientPage*>(OpenFunction("基础设置", "组合项目设置"));
    ASSERT_NE(page, nullptr);
    // The demo's retired combination is drawn on red in the list.
    ASSERT_TRUE(page->GridPage->DataSet().Locate("组合编码", "MZ04"));
    // ViewCurrent is the row's place in the list as shown, which is what Marked expects.
    EXPECT_TRUE(page->Marked(static_cast<int>(page->GridPage->DataSet().ViewCurrent())));
    ASSERT_TRUE(page->GridPage->DataSet().Locate("组合编码", "MZ01"));
    EXPECT_FALSE(page->Marked(static_cast<int>(page->GridPage->DataSet().ViewCurrent())));

    page->ActAddExecute();
    auto* form = CurrentScreen<TFormComboChargeDetailMix>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(form->Enabled->currentText(), U("启用"));
    // The order matters, because the boxes are ticked by index below: 0 is 门诊 and 2 is 医技.
    EXPECT_EQ(form->UseRange->Items(), (QStringList{U("门诊"), U("住院"), U("医技")}));
    form->ComboName->setText(U("胸痛筛查"));
    form->ComboCode->setText("TZ01");
    form->UseRange->SetChecked(0, true);
    form->UseRange->SetChecked(2, true);
    protocol::TDataSet& items = form->GridSublist->DataSet();
    // The item grid starts with a fixed number of blank rows, so items are filled into existing
    // rows and not appended.
    ASSERT_EQ(static_cast<int>(items.RecordCount()), CommonSets.ItemRecs);
    const int code = items.ColumnIndex("编码");
    // Each item through the look-up over its code cell: a charge item, a material, a drug.
    const auto pick = [&](int row, const char* typed) {
        // Moving to the code cell brings up the look-up editor over it, and the flush lets that
        // happen before the editor is checked. ASSERT_EQ in a lambda leaves just the lambda, so a
        // failure here does not stop the test at this point.
        form->GridSublist->setCurrentIndex(form->GridSublist->Model()->index(row, code));
        Flush();
        ASSERT_EQ(form->ActiveEditor(), form->EditGridInGrid);
        form->EditGridInGrid->SetValue(U(typed));
    };
    pick(0, "F0008");
    // Typed by name this time; the check further down shows that the code M0001 ends up in the
    // cell.
    pick(1, "一次性注射器");
    pick(2, "X0013");
    const auto cell = [&](int row, const char* column) {
        return QString::fromStdString(items.ViewString(row, items.ColumnIndex(column)));
    };
    EXPECT_EQ(cell(0, "名称"), U("常规心电图"));
    EXPECT_EQ(cell(0, "收费类别"), U("检查费"));
    EXPECT_EQ(cell(0, "价格").toDouble(), 25.0);
    EXPECT_EQ(form->GridSublist->CellText(0, items.ColumnIndex("价格")), "25.00");
    EXPECT_EQ(cell(0, "数量"), "1");  // one unless typed
    EXPECT_EQ(cell(1, "编码"), "M0001");
    EXPECT_EQ(cell(1, "收费类别"), U("材料费"));
    EXPECT_EQ(cell(2, "名称"), U("地塞米松磷酸钠注射液"));
    EXPECT_EQ(cell(2, "剂型"), U("注射剂"));
    EXPECT_EQ(cell(2, "收费类别"), U("西药"));
    // Goes through the model's edit role, the path a typed value takes.
    ASSERT_TRUE(form->GridSublist->Model()->setData(
        form->GridSublist->Model()->index(1, items.ColumnIndex("数量")), "2", Qt::EditRole));
    // The description is not typed.
    EXPECT_FALSE(form->GridSublist->Model()->flags(
                     form->GridSublist->Model()->index(0, items.ColumnIndex("名称"))) &
                 Qt::ItemIsEditable);

    // An item twice is refused.
    pick(3, "F0008");
    // F0008 now stands in rows 0 and 3. The whole save is refused, so not even the combination's
    // own row is written.
    form->BtnSave->click();
    EXPECT_EQ(messages.back(), U("编码F0008有重复记录，无法保存"));
    EXPECT_EQ(site_->Value("select count(*) from BaseComboCharge where ComboCode='TZ01'"), "0");
    // Clearing works on the current line, so row 3 has to be selected first.
    form->GridSublist->setCurrentIndex(form->GridSublist->Model()->index(3, code));
    form->MenuItemClearLineClick();

    form->BtnSave->click();
    Flush();
    ASSERT_TRUE(HasMessage(U("已保存"))) << messages.back().toStdString();
    const std::string id = site_->Value("select ID from BaseComboCharge where ComboCode='TZ01'");
    ASSERT_FALSE(id.empty());
    // The ticked ranges are stored as one text with a comma at both ends, so 门诊 and 医技 become
    // ",门诊,医技,".
    EXPECT_EQ(site_->Rows("select ComboName,Enabled,UseRange from BaseComboCharge where ID=" + id),
              "胸痛筛查|1|,门诊,医技,");
    // Three rows are stored, in the order they were entered. The blank rows of the grid are left
    // out, and the quantity 1 that nobody typed is saved as well.
    EXPECT_EQ(site_->Rows("select Code,Quantity from BaseComboChargeItem where MainID=" + id + " order by ID", ":"),
              "F0008:1,M0001:2,X0013:1");

    // A retired item stays in the combination, on red.
    site_->Exec("update BaseStuffCode set Enabled=0 where Code='M0001'");
    ASSERT_TRUE(page->GridPage->DataSet().Locate("ID", id));
    page->ActCorExecute();
    auto* cor = CurrentScreen<TFormComboChargeDetailMix>();
    ASSERT_NE(cor, nullptr);
    // The ticks are read back from the stored text: indexes 0 and 2 are set and 1 is not.
    EXPECT_TRUE(cor->UseRange->Checked(0));
    EXPECT_FALSE(cor->UseRange->Checked(1));
    EXPECT_TRUE(cor->UseRange->Checked(2));
    protocol::TDataSet& stored = cor->GridSublist->DataSet();
    ASSERT_TRUE(stored.Locate("编码", "M0001"));
    EXPECT_EQ(stored.AsString(stored.ColumnIndex("启用状态")), "停用");
    QStyleOptionViewItem option;
    cor->GridSublist->OnPrepareCanvas(static_cast<int>(stored.ViewCurrent()), 0, option);
    EXPECT_EQ(option.backgroundBrush.color(), QColor(Qt::red));
    // Row 0 is F0008, which is still in use, so the mark belongs to the single item and not to the
    // combination.
    EXPECT_FALSE(cor->Disabled(0));
    // Enables the material again, for the sake of other tests on the same database.
    site_->Exec("update BaseStuffCode set Enabled=1 where Code='M0001'");
}

// ---- The visit record.

TEST_F(RegistrationDesk, TheVisitRecordListsAPatientsVisitsOfThePeriodAndPrintsThem) {
    LogIn("records");
    auto* report = qobject_cast<TFormPatientRecord*>(OpenFunction("患者管理", "就诊记录"));
    ASSERT_NE(report, nullptr);
    const QDate today = DateOf(GetDBDate());
    // The period is preset from the first of January to the database's present day.
    EXPECT_EQ(report->DateBegin->Date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(report->DateEnd->Date(), today);

    // Without a patient nothing is asked.
    report->BtnReport->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), U("请正确填写：病案编号"));
    // Emptied so that the check after the next query sees that query's messages alone.
    messages.clear();

    // A patient with visits over three days of the demo, one of them cancelled, and a charge.
    const std::string number = site_->Value("select HandleSN from Patient where ID=1");
    const std::string name = site_->Value("select Name from Patient where ID=1");
    const std::string year_begin = QDate(today.year(), 1, 1).toString("yyyy-MM-dd").toStdString();
    // Counts the patient's visits in the preset period, cancelled ones included, since the report
    // lists those too.
    const std::string visits = site_->Value("select count(*) from ClinicRegister where PatientID='" + number +
                                            "' and CONVERT(varchar(10),RegisterDate,23) between '" + year_begin +
                                            "' and '" + today.toString("yyyy-MM-dd").toStdString() + "'");
    // A precondition on the demo data: with fewer than two visits the list would prove little.
    ASSERT_GE(std::stoi(visits), 2);
    report->PatientID->SetValue(QString::fromStdString(number));
    report->BtnReport->click();
    ASSERT_TRUE(messages.empty()) << messages.back().toStdString();
    protocol::TDataSet& rows = report->GridReport->DataSet();
    EXPECT_EQ(std::to_string(rows.RecordCount()), visits);
    int cancelled = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        EXPECT_EQ(rows.AsString(rows.ColumnIndex("病案编号")), number);
        // The comparison gives 0 or 1, so the sum is the number of rows shown as cancelled.
        cancelled += rows.AsString(rows.ColumnIndex("状态")) == "已退号";
    }
    EXPECT_EQ(std::to_string(cancelled),
              site_->Value("select count(*) from ClinicRegister where PatientID='" + number +
                           "' and IsRed=1 and CONVERT(varchar(10),RegisterDate,23) between '" + year_begin + "' and '" +
                           today.toString("yyyy-MM-dd").toStdString() + "'"));

    // A charged visit shows what was charged (refunded lines left out).
    const std::string visit =
        site_->Value("select max(HandleSN) from ClinicRegister where PatientID='" + number + "' and IsRed=0");
    // One bill with two lines: 20 that stands (IsRed 0) and 10 that was refunded (IsRed 2). The
    // report must therefore show 20.00 and not 30.00. Both lines find their bill by its number,
    // and the prescription supplies the diagnosis and the count of 1.
    site_->Exec("insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,IsRed) values('TPRSF1','" + visit +
                "','" + today.toString("yyyy-MM-dd").toStdString() +
                "',0);"
                "insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,IsRed) values"
                "((select ID from ClinicCharge where HandleSN='TPRSF1'),'F0002',20,1,20,'化验费',0),"
                "((select ID from ClinicCharge where HandleSN='TPRSF1'),'F0003',10,1,10,'化验费',2);"
                "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsFinish,Diagnosis) values"
                "('TPRCF1','" +
                visit + "','西成药处方',1,'上呼吸道感染')");
    // The added rows appear only after the report is run again; rows still refers to the same data
    // set, now filled anew.
    report->BtnReport->click();
    ASSERT_TRUE(rows.Locate("门诊编号", visit));
    EXPECT_EQ(report->GridReport->CellText(static_cast<int>(rows.ViewCurrent()),
                                           rows.ColumnIndex("收费金额")),
              "20.00");
    EXPECT_EQ(rows.AsString(rows.ColumnIndex("临床诊断")), "上呼吸道感染");
    EXPECT_EQ(rows.AsString(rows.ColumnIndex("处方数")), "1");

    // A period before any visit finds none.
    report->DateBegin->SetDate(QDate(today.year() - 3, 1, 1));
    report->DateEnd->SetDate(QDate(today.year() - 3, 12, 31));
    report->BtnReport->click();
    // Shows that a query without results empties the grid and does not leave the earlier rows
    // standing.
    EXPECT_EQ(rows.RecordCount(), 0u);
    // The period is set back and queried again, so that the printout covers the same visits as the
    // count taken above.
    report->DateBegin->SetDate(QDate(today.year(), 1, 1));
    report->DateEnd->SetDate(today);
    report->BtnReport->click();

    report->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u);
    const QString pdf = PdfText(printed[0]);
    EXPECT_TRUE(pdf.contains(U(kHospital))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(U("就诊记录"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(U("姓名：") + QString::fromStdString(name))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QString::fromStdString(visit))) << pdf.toStdString();
    // The printed total is the same count as in the list; with three visits it would read 就诊3次.
    EXPECT_TRUE(pdf.contains(U("就诊") + QString::fromStdString(visits) + U("次")))
        << pdf.toStdString();
}

}  // namespace
}  // namespace orvane::client::outpatient
