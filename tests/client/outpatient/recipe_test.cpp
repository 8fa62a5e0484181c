/*
 * Exercises the prescription lists, the prescription form and the reports built on them, checking
 * each step in the database, in the grids and in the text of the printed PDF. The fixture seeds
 * one database for the whole suite; every test then logs in as the administrator and gets a new
 * main window. Rows written by one test stay for the next, so tests find their own record by
 * serial or by highest ID, and a change to the report data must be undone. A typical path opens a
 * list by module and function, locates a row, opens the form through an action, saves, and reads
 * the rows back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QProcess>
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
#include "client/modules/outpatient/recipe_reports.h"
#include "client/modules/outpatient/recipe_screens.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"
#include "server/host/credentials.h"
#include "tests/client/desk_support.h"
#include "tests/support/test_server.h"

// Prescriptions written, finished and dispensed through the real screens, and the doctors' and
// prescription reports, offscreen in the main window against a real server on the demo site.

namespace orvane::client::outpatient {
namespace {

using namespace desk;

// The prescriptions the reports are checked against, on a day of their own: a western one
// (paid) and a herbal one (finished, not yet paid) of one visit to 内科 (张建国), and the visit's
// charge bill with the western prescription's line and a laboratory test.
constexpr const char* kReportDay = "2001-02-03";
// The inserts must keep this order, because later rows find earlier ones by serial: the western
// prescription looks up its bill, and the lines look up their prescription or bill. The sums the
// reports must give: western 2 x 12.5 + 14 = 39; herbal (10 x 0.12 + 20 x 0.09) x 3 = 9; the bill
// 39 + 20 for the test = 59.
const char* const kReportFixture = R"sql(
insert into ClinicRegister(HandleSN,Name,SexID,Age,RegisterDate,RegisterKind,OfficeID,DoctorID,
  AmountShould,AmountFact,PersonnelID,YbKindID,IsYb,IsRed)
  values('20010203MZ0001','报表病人',1,'40','2001-02-03 08:00:00','普通门诊',
  (select ID from BaseOffice where Name='内科'),(select ID from BasePersonnel where Name='张建国'),
  7,7,(select ID from BasePersonnel where Name='郭芳'),1,0,0);
insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,OfficeID,DoctorID,PersonnelID,AmountShould,
  AmountFact,Cash,IsRed) values('20010203SF0001','20010203MZ0001','2001-02-03 10:00:00',
  (select ID from BaseOffice where Name='内科'),(select ID from BasePersonnel where Name='张建国'),
  (select ID from BasePersonnel where Name='郭芳'),59,59,59,0);
insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,DoctorID,Diagnosis,Pairs,
  IsFinish,VerNo,IsCharge,ChargeID,IsSend,IsRed) values('20010203CF0001','20010203MZ0001',
  '西成药处方','2001-02-03 09:00:00',(select ID from BaseOffice where Name='内科'),
  (select ID from BasePersonnel where Name='张建国'),'上呼吸道感染',1,1,1,1,
  (select ID from ClinicCharge where HandleSN='20010203SF0001'),0,0);
insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,DoctorID,Diagnosis,Pairs,
  IsFinish,VerNo,IsCharge,IsSend,IsRed) values('20010203CF0002','20010203MZ0001','中草药处方',
  '2001-02-03 09:30:00',(select ID from BaseOffice where Name='内科'),
  (select ID from BasePersonnel where Name='张建国'),'脾胃虚弱',3,1,1,0,0,0);
insert into ClinicRecipeItem(MainID,Code,Price,Quantity,Pairs,Usage,Dosage) values
  ((select ID from ClinicRecipe where HandleSN='20010203CF0001'),'X0001',12.5,2,1,'口服','每日三次'),
  ((select ID from ClinicRecipe where HandleSN='20010203CF0001'),'Z0001',14,1,1,'冲服','每日两次'),
  ((select ID from ClinicRecipe where HandleSN='20010203CF0002'),'C0001',0.12,10,3,'水煎服',''),
  ((select ID from ClinicRecipe where HandleSN='20010203CF0002'),'C0002',0.09,20,3,'水煎服','');
insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,BillSN,FeeDrugW,FeeDrugC,IsRed)
  values((select ID from ClinicCharge where HandleSN='20010203SF0001'),null,39,1,39,'门诊处方',
  '20010203CF0001',25,14,0),
  ((select ID from ClinicCharge where HandleSN='20010203SF0001'),'F0002',20,1,20,'化验费',null,0,0,0);
)sql";

// Fixture for the prescription tests. The database is shared by the suite, while login, main
// window and captured messages and prints are handled test by test. Screens are opened through the
// function table and forms through the page's CreateForm, so a test can hold the form it is given.
class RecipeTest : public TDeskTest {
  protected:
    // This static function hides the base one, so the base version has to be called by hand, and
    // first, because site_ is used right after it. The visit added for today has no office or
    // doctor; the first prescription saved for it must fill them in.
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        site_->Exec(kReportFixture);
        // Today's visit the prescriptions are written for, not yet seen by a doctor.
        site_->Exec("insert into ClinicRegister(HandleSN,Name,SexID,Age,Address,RegisterDate,"
                    "RegisterKind,AmountShould,AmountFact,YbKindID,IsYb,IsRed) values"
                    "('RXVISIT0001','处方病人',2,'35','城关镇一号',"
                    "GETDATE(),'普通门诊',7,7,1,0,0)");
    }
    // Logging in here puts the session back to the administrator after tests that worked as
    // another user. The window follows the login, so it belongs to that user.
    void SetUp() override {
        TDeskTest::SetUp();
        LogIn("1", test::kAdminPassword);
        NewMain();
    }

    // A user whose group holds exactly these rights, a new person of the office given.
    static std::string AddUser(const std::string& rights, const std::string& office) {
        // The counter gives each user a number from 901 up, and that one number is the ID of the
        // group, the person and the user alike. The demo data must therefore leave these IDs free
        // in all three tables.
        static int next = 900;
        const std::string n = std::to_string(++next);
        // The stored password is HashPassword over the MD5 hex of "pw", so the user can be logged
        // in with plain "pw".
        site_->Exec("insert into DictUserGroup(ID,Name,RightsList) values(" + n + ",'组" + n + "','" + rights +
                    "');insert into BasePersonnel(ID,Name,SexID,OfficeID,PersonnelTypeID) values(" + n +
                    ",'员工" + n + "',1,(select ID from BaseOffice where Name='" + office +
                    "'),(select min(ID) from DictPersonnelType));"
                    "insert into BaseUser(ID,Name,Password,UserGroupID,PersonnelID) values(" + n +
                    ",'user" + n + "','" + server::HashPassword(test::Md5Hex("pw"), 1000) + "'," + n + "," +
                    n + ");");
        // The user's ID, which is what LogIn takes as its key.
        return n;
    }
    // A demo account with a password known here.
    static std::string DemoUser(const char* login) {
        return KnownPassword(*site_, login, "pw");
    }

    // A screen opened the way the main window opens a function: by the function table.
    QWidget* OpenScreen(const QString& module, const QString& function) {
        // A module and function that the registry cannot create give null, which the caller's
        // assertion reports. Otherwise the screen must be put into a tab, because the tests look
        // up later forms through the main window's current tab.
        QWidget* w = TScreenRegistry::Instance().Create({module, function, function});
        if (!w) return nullptr;
        main->AddTab(w, function, module, function);
        Flush();
        return w;
    }
    TFormClinicRecipePage* OpenRecipes(const char* module, const char* function) {
        return qobject_cast<TFormClinicRecipePage*>(OpenScreen(U(module), U(function)));
    }
    // Asks the page for the form directly, so the caller gets it without searching the tabs.
    // Correcting, copying and dispensing work on the list's current row, so Locate has to come
    // first for those.
    TFormClinicRecipeDetailMix* Open(TFormClinicRecipePage* page, QAction* action) {
        auto* form = qobject_cast<TFormClinicRecipeDetailMix*>(page->CreateForm(action));
        Flush();
        return form;
    }

    // Moves the cursor of the list as it was loaded; a row added or changed in the database since
    // then needs ActSearchExecute first. Cell then reads from the row found.
    static bool Locate(TFormTmpltPage* page, const char* column, const std::string& value) {
        return page->GridPage->DataSet().Locate(column, value);
    }
    static QString Cell(TFormTmpltPage* page, const char* column) {
        protocol::TDataSet& ds = page->GridPage->DataSet();
        return QString::fromStdString(ds.AsString(ds.ColumnIndex(column)));
    }

    // The drug of a line, chosen in the grid's code editor as the user does.
    static void ChooseDrug(TFormClinicRecipeDetailMix* f, int row, const char* code) {
        protocol::TDataSet& ds = f->GridSublist->DataSet();
        // PlaceGridEditors puts the code editor over the new current cell at once, without waiting
        // for events. The code is set but not checked here, because a test also tries a drug that
        // must not be accepted.
        f->GridSublist->setCurrentIndex(f->GridSublist->Model()->index(row, ds.ColumnIndex("编码")));
        f->PlaceGridEditors();
        ASSERT_EQ(f->ActiveEditor(), f->RecipeDrugCode);
        f->RecipeDrugCode->SetValue(QString::fromLatin1(code));
    }
    static void Type(TFormClinicRecipeDetailMix* f, int row, const char* column, const QString& v) {
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        QAbstractItemModel* m = f->GridSublist->Model();
        // A false result means the cell did not take the value; the column's name is added to the
        // failure.
        ASSERT_TRUE(m->setData(m->index(row, c), v, Qt::EditRole)) << column;
    }
    static QString Line(TFormClinicRecipeDetailMix* f, int row, const char* column) {
        protocol::TDataSet& ds = f->GridSublist->DataSet();
        return QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), ds.ColumnIndex(column)));
    }
    static void Select(TMyComboBox* c, const char* text) {
        c->setCurrentIndex(c->findText(U(text)));
        ASSERT_GE(c->currentIndex(), 0) << text;
    }

    // A new prescription for today's visit, its header filled for 内科 and 张建国.
    TFormClinicRecipeDetailMix* NewRecipe(TFormClinicRecipePage* page) {
        TFormClinicRecipeDetailMix* f = Open(page, page->ActAdd);
        if (!f) return nullptr;
        // The visit goes in first, then the office, then the doctor. Setting the combo box index
        // is followed by a direct call of OfficeIDSelect, so the form has dealt with the new
        // office before a doctor is picked.
        f->ClinicSN->SetValue(QStringLiteral("RXVISIT0001"));
        Select(f->OfficeID, "内科");
        f->OfficeIDSelect();
        Select(f->DoctorID, "张建国");
        f->Diagnosis->setText(U("上呼吸道感染"));
        return f;
    }

    static std::string Person(const char* name) {
        return site_->Value(std::string("select ID from BasePersonnel where Name='") + name + "'");
    }
    bool HasMessage(const QString& text) const { return capture.HasMessage(text); }
    QString LastMessage() const { return capture.LastMessage(); }

    // References into the capture, not copies: clearing messages here also empties what HasMessage
    // and LastMessage look at.
    std::vector<QString>& messages = capture.messages;
    std::vector<QString>& questions = capture.questions;
    std::vector<QString>& printed = capture.printed;
};

// ---- Writing prescriptions.

TEST_F(RecipeTest, WesternPrescriptionIsSavedTemporarilyThenFinishedAsANewVersion) {
    TFormClinicRecipePage* page = OpenRecipes("门诊医生", "西药处方");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageName, U("ClinicRecipe"));
    EXPECT_TRUE(page->ActAdd->isVisible());
    // One page class serves prescribing and dispensing; the function it was opened for decides
    // which actions show. The dispensing tests check the opposite set.
    EXPECT_FALSE(page->ActSend->isVisible());
    const QString today = DateOf(GetDBDate()).toString(QStringLiteral("yyyy-MM-dd"));
    // The list starts with today's records only, by the server's date and not the client's. Tests
    // that expect to find a row here must date it with GETDATE().
    EXPECT_EQ(page->SearchString(), "Where 日期 like '%" + today + "%'");

    QPointer<TFormClinicRecipeDetailMix> form = NewRecipe(page);
    ASSERT_TRUE(form);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    // The visit's patient, a western prescription of one course.
    EXPECT_EQ(form->LblName->text(), U("处方病人"));
    EXPECT_EQ(form->LblSex->text(), U("女"));
    EXPECT_EQ(form->LblAddress->text(), U("城关镇一号"));
    EXPECT_EQ(form->RecipeDate->text(), today);
    EXPECT_EQ(form->RecipeKind->text(), U("西成药处方"));
    EXPECT_FALSE(form->Pairs->isEnabled());
    EXPECT_FALSE(form->BtnSetPairs->isEnabled());
    EXPECT_FALSE(form->BtnSend->isVisible());
    // The grid opens with a fixed number of blank lines. Blank ones must not be stored, which the
    // two rows read back after saving confirm.
    EXPECT_EQ(static_cast<int>(form->GridSublist->DataSet().RecordCount()), CommonSets.ItemRecs);

    ChooseDrug(form, 0, "X0001");
    EXPECT_EQ(Line(form, 0, "名称"), U("阿莫西林胶囊"));
    EXPECT_EQ(Line(form, 0, "价格").toDouble(), 12.5);
    EXPECT_EQ(Line(form, 0, "副数"), QStringLiteral("1"));
    // No usage comes with this drug, which is why the test types one for the second line.
    EXPECT_EQ(Line(form, 0, "用法"), QString());
    EXPECT_GT(Line(form, 0, "库存").toDouble(), 0);  // the western pharmacy's stock
    Type(form, 0, "数量", QStringLiteral("2"));
    ChooseDrug(form, 1, "Z0001");
    Type(form, 1, "数量", QStringLiteral("1"));
    Type(form, 1, "用法", U("冲服"));
    EXPECT_TRUE(form->GridSublist->ColumnByField(U("价格"))->ReadOnly());
    EXPECT_TRUE(form->GridSublist->ColumnByField(U("副数"))->ReadOnly());  // western: one course

    // The temporary save keeps the form open and turns its mode to ActCor, so the next save
    // corrects this record instead of adding a second one.
    form->BtnTmpSave->click();
    ASSERT_EQ(LastMessage(), U("已保存"));
    EXPECT_EQ(form->Mode, U("ActCor"));
    // Read while the form still exists; the finishing save below closes it.
    const std::string id = form->RecordID.toStdString();
    const std::string sn = form->KeyValue.toStdString();
    EXPECT_EQ(form->LblSN->text().toStdString(), sn);
    EXPECT_EQ(site_->Rows("select HandleSN,ClinicSN,RecipeKind,IsFinish,VerNo,IsSend from ClinicRecipe where ID=" + id),
              sn + "|RXVISIT0001|西成药处方|0|0|0");
    EXPECT_EQ(site_->Rows("select Code,Quantity,Pairs from ClinicRecipeItem where MainID=" + id + " order by Code", ":"),
              "X0001:2:1,Z0001:1:1");
    // The visit now belongs to the office and doctor who treated it.
    EXPECT_EQ(site_->Rows("select OfficeID,DoctorID from ClinicRegister where HandleSN='RXVISIT0001'"),
              site_->Value("select ID from BaseOffice where Name='内科'") + "|" + Person("张建国"));

    // Finishing: the next version; a changed line is stored, the form closes.
    Type(form, 0, "数量", QStringLiteral("3"));
    form->BtnSave->click();
    Flush();
    EXPECT_FALSE(form);
    // The temporary save stored version 0 and finishing raised it to 1, so every save of an
    // existing prescription shown here adds one.
    EXPECT_EQ(site_->Rows("select IsFinish,VerNo from ClinicRecipe where ID=" + id), "1|1");
    EXPECT_EQ(site_->Value("select Quantity from ClinicRecipeItem where MainID=" + id + " and Code='X0001'"), "3");
    EXPECT_EQ(site_->Value("select Usage from ClinicRecipeItem where MainID=" + id + " and Code='Z0001'"), "冲服");

    // Finished again after a correction: one version more, the same lines.
    ASSERT_TRUE(Locate(page, "ID", id));
    EXPECT_EQ(Cell(page, "收费状态"), U("未收费"));
    EXPECT_EQ(Cell(page, "完成状态"), U("已完成"));
    EXPECT_EQ(Cell(page, "发药状态"), U("未发药"));
    // Three capsule packs at 12.5 and one at 14 make 51.5, so the list's sum already uses the
    // changed quantity.
    EXPECT_EQ(Cell(page, "金额").toDouble(), 3 * 12.5 + 14);
    // The cashier sees the visit's unpaid versions change (and so refuses a stale charge).
    const int versions = RecipeVerNo("RXVISIT0001", "西成药处方");
    QPointer<TFormClinicRecipeDetailMix> cor = Open(page, page->ActCor);
    ASSERT_TRUE(cor);
    EXPECT_EQ(cor->LblName->text(), U("处方病人"));
    EXPECT_EQ(cor->DoctorID->currentText(), U("张建国"));
    EXPECT_EQ(Line(cor, 0, "编码"), QStringLiteral("X0001"));
    // Saved without a change, yet the version must still rise to 2. The count of two lines shows
    // that the old ones were not stored a second time.
    cor->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Value("select VerNo from ClinicRecipe where ID=" + id), "2");
    EXPECT_EQ(site_->Value("select count(*) from ClinicRecipeItem where MainID=" + id), "2");
    // The number for the visit and kind must follow a single prescription's version, or a cashier
    // holding older figures would not notice the correction. Only the difference is compared, so
    // other prescriptions of the visit do not matter.
    EXPECT_EQ(RecipeVerNo("RXVISIT0001", "西成药处方"), versions + 1);

    // A copy is a new prescription with the same lines.
    ASSERT_TRUE(Locate(page, "ID", id));
    // The copy has no serial until it is saved. It then gets its own ID and serial and starts at
    // version 0, while the original keeps its two lines.
    QPointer<TFormClinicRecipeDetailMix> copy = Open(page, page->ActCopy);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->LblSN->text().isEmpty());
    EXPECT_EQ(copy->ClinicSN->text(), QStringLiteral("RXVISIT0001"));
    copy->BtnSave->click();
    Flush();
    EXPECT_FALSE(copy);
    const std::string copied = site_->Value("select max(ID) from ClinicRecipe");
    EXPECT_NE(copied, id);
    EXPECT_NE(site_->Value("select HandleSN from ClinicRecipe where ID=" + copied), sn);
    EXPECT_EQ(site_->Rows("select IsFinish,VerNo from ClinicRecipe where ID=" + copied), "1|0");
    EXPECT_EQ(site_->Rows("select Code,Quantity from ClinicRecipeItem where MainID=" + copied + " order by Code", ":"),
              "X0001:3,Z0001:1");
    EXPECT_EQ(site_->Value("select count(*) from ClinicRecipeItem where MainID=" + id), "2");

    // Unpaid prescriptions stand out in the prescribing list.
    ASSERT_TRUE(Locate(page, "ID", id));
    ASSERT_TRUE(page->GridPage->OnPrepareCanvas);
    QStyleOptionViewItem unpaid;
    // The drawing handler is called by hand with the current view row, so the colour can be read
    // from the option without painting anything.
    page->GridPage->OnPrepareCanvas(static_cast<int>(page->GridPage->DataSet().ViewCurrent()), 0, unpaid);
    EXPECT_EQ(unpaid.palette.color(QPalette::Text), UnfinishedColor());
    site_->Exec("update ClinicRecipe set IsCharge=1 where ID=" + id);
    // The grid still holds the row as unpaid, so it has to be loaded again before the colour can
    // change, and the row located again after that.
    page->ActSearchExecute();
    ASSERT_TRUE(Locate(page, "ID", id));
    QStyleOptionViewItem paid;
    page->GridPage->OnPrepareCanvas(static_cast<int>(page->GridPage->DataSet().ViewCurrent()), 0, paid);
    EXPECT_NE(paid.palette.color(QPalette::Text), UnfinishedColor());
}

// Writes a herbal prescription whose number of pairs is set in the header. It follows that number
// into the lines twice: when a herb is chosen and when the set button is pressed.
TEST_F(RecipeTest, HerbalPrescriptionIsMadeUpInPairs) {
    TFormClinicRecipePage* page = OpenRecipes("门诊医生", "中草药处方");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageName, U("ClinicHerbRecipe"));
    QPointer<TFormClinicRecipeDetailMix> form = NewRecipe(page);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->RecipeKind->text(), U("中草药处方"));
    EXPECT_TRUE(form->Pairs->isEnabled());
    EXPECT_EQ(form->Pairs->text(), QStringLiteral("1"));

    // A herb chosen takes the prescription's pairs; only herbs are offered.
    form->Pairs->setText(QStringLiteral("3"));
    ChooseDrug(form, 0, "C0001");
    EXPECT_EQ(Line(form, 0, "名称"), U("当归"));
    EXPECT_EQ(Line(form, 0, "副数"), QStringLiteral("3"));
    Type(form, 0, "数量", QStringLiteral("10"));
    ChooseDrug(form, 1, "X0001");
    // The western code leaves the cell empty, and the same line is then used for a real herb.
    EXPECT_EQ(Line(form, 1, "编码"), QString());  // a western drug is no herb
    ChooseDrug(form, 1, "C0002");
    Type(form, 1, "数量", QStringLiteral("15"));

    // "设定" writes the header's pairs into every line.
    form->Pairs->setText(QStringLiteral("0"));
    // A number of 0 is refused with a message; the valid 5 that follows replaces the 3 the lines
    // had taken from the header.
    form->BtnSetPairsClick();
    EXPECT_EQ(LastMessage(), U("请正确填写：副数"));
    form->Pairs->setText(QStringLiteral("5"));
    form->BtnSetPairsClick();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Line(form, row, "副数"), QStringLiteral("5")) << row;

    form->BtnSave->click();
    Flush();
    EXPECT_FALSE(form);
    const std::string id = site_->Value("select max(ID) from ClinicRecipe where ClinicSN='RXVISIT0001' and "
                                        "RecipeKind='中草药处方'");
    EXPECT_EQ(site_->Rows("select Pairs,IsFinish,VerNo from ClinicRecipe where ID=" + id), "5|1|0");
    // The quantity stays that of one pair; the number of pairs stands beside it and is not
    // multiplied in.
    EXPECT_EQ(site_->Rows("select Code,Quantity,Pairs from ClinicRecipeItem where MainID=" + id + " order by Code", ":"),
              "C0001:10:5,C0002:15:5");
    ASSERT_TRUE(Locate(page, "ID", id));
    EXPECT_EQ(Cell(page, "副数"), QStringLiteral("5"));
}

TEST_F(RecipeTest, DrugLookupWarnsOfTheMissingPriceAndMarksEssentialDrugs) {
    site_->Exec("insert into BaseDrugCode(KindID,FormID,Code,Name,Specification,SellUnit,StoreUnit,"
                "Enabled,IsBase) values((select ID from DictDrugKind where Name='西药'),"
                "(select min(ID) from DictDrugForm),'X9901','待定价片','10片','盒','箱',1,0)");
    TFormClinicRecipePage* page = OpenRecipes("门诊医生", "西药处方");
    ASSERT_NE(page, nullptr);
    QPointer<TFormClinicRecipeDetailMix> form = NewRecipe(page);
    ASSERT_TRUE(form);
    ChooseDrug(form, 0, "X9901");
    EXPECT_EQ(Line(form, 0, "名称"), U("待定价片"));
    EXPECT_EQ(Line(form, 0, "价格").toDouble(), 99999);
    EXPECT_EQ(LastMessage(), U("价格为99999，请调整"));
    // Cleared so that the empty check after it speaks only of X0002, which has a price and must
    // raise no message.
    messages.clear();
    ChooseDrug(form, 1, "X0002");
    EXPECT_TRUE(messages.empty());

    // In the drop-down list essential drugs are highlighted, the others are not.
    form->RecipeDrugCode->setText(QStringLiteral("X00"));
    // Setting the text alone is not relied on to fill the drop-down list; the change handler is
    // called by hand, which searches for the codes beginning X00.
    form->RecipeDrugCodeChange();
    TMyGrid* list = form->RecipeDrugCode->SearchGrid();
    protocol::TDataSet& rows = list->DataSet();
    ASSERT_GT(rows.RecordCount(), 2u);
    // Returns the background of the first row whose 基本药物 column has the given value, or an invalid
    // colour if there is no such row. The validity check below therefore also proves that the list
    // holds an essential drug.
    const auto colour = [&](const char* essential) {
        for (std::size_t r = 0; r < rows.ViewCount(); ++r) {
            if (rows.ViewString(r, rows.ColumnIndex("基本药物")) != essential) continue;
            QStyleOptionViewItem option;
            list->OnPrepareCanvas(static_cast<int>(r), 0, option);
            return option.backgroundBrush.color();
        }
        return QColor();
    };
    const QColor essential = colour("是");
    EXPECT_TRUE(essential.isValid());
    EXPECT_NE(essential, colour("否"));
    EXPECT_EQ(list->property("Tag").toInt(), 860000);
    form->close();
}

// Registers a patient from within the prescription form. Each refusal is provoked alone by filling
// one field at a time, so the order of the checks is tested as well as their messages.
TEST_F(RecipeTest, WalkInPatientIsRegisteredAndThenChosen) {
    TFormClinicRecipePage* page = OpenRecipes("门诊医生", "西药处方");
    ASSERT_NE(page, nullptr);
    QPointer<TFormClinicRecipeDetailMix> form = Open(page, page->ActAdd);
    ASSERT_TRUE(form);
    // Compared as text after the three refusals to show that none of them wrote a visit, and as a
    // number after the success to show that exactly one was added.
    const std::string visits = site_->Value("select count(*) from ClinicRegister");
    // Name, sex and registering clerk are needed, in that order.
    form->CbbGHY->setCurrentIndex(-1);
    form->BtnGh->click();
    EXPECT_EQ(LastMessage(), U("请正确填写：姓名"));
    form->EdtName->setText(U("过路病人"));
    form->BtnGh->click();
    EXPECT_EQ(LastMessage(), U("请选择：性别"));
    Select(form->CbbSex, "男");
    form->BtnGh->click();
    EXPECT_EQ(LastMessage(), U("请选择：挂号员"));
    EXPECT_EQ(site_->Value("select count(*) from ClinicRegister"), visits);
    Select(form->CbbGHY, "郭芳");
    form->BtnGh->click();
    EXPECT_EQ(std::stoi(site_->Value("select count(*) from ClinicRegister")), std::stoi(visits) + 1);
    const std::string today = DateOf(GetDBDate()).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    // The form asks only for name, sex and clerk; the kind 免挂号, the YbKindID of 2 and today's date
    // are filled in by the program.
    EXPECT_EQ(site_->Rows("select Name,SexID,PersonnelID,RegisterKind,YbKindID,CONVERT(varchar(10),RegisterDate,23) "
                          "from ClinicRegister where ID=(select max(ID) from ClinicRegister)"),
              "过路病人|1|" + Person("郭芳") + "|免挂号|2|" + today);
    // After success the name is cleared and the focus goes to the visit field, ready for the new
    // patient to be chosen there.
    EXPECT_TRUE(form->EdtName->text().isEmpty());
    EXPECT_TRUE(form->ClinicSN->hasFocus());

    // The new visit is among today's.
    form->ClinicSN->SetValue(U("过路病人"));
    EXPECT_EQ(form->LblName->text(), U("过路病人"));
    // A name typed into the visit field is replaced by the serial of the visit it finds, and the
    // serial is what the prescription refers to.
    EXPECT_EQ(form->ClinicSN->text().toStdString(),
              site_->Value("select HandleSN from ClinicRegister where ID=(select max(ID) from ClinicRegister)"));
    // Yesterday's visits are not offered when adding.
    form->ClinicSN->SetValue(QStringLiteral("20010203MZ0001"));
    // A visit that is not offered leaves the field empty, so no prescription can be written
    // against the rejected serial.
    EXPECT_TRUE(form->ClinicSN->text().isEmpty());
    form->close();
}

// ---- Dispensing.

TEST_F(RecipeTest, PaidPrescriptionsAreDispensedAndPrinted) {
    // Written by the doctor, paid at the cash desk.
    TFormClinicRecipePage* doctor = OpenRecipes("门诊医生", "中草药处方");
    ASSERT_NE(doctor, nullptr);
    QPointer<TFormClinicRecipeDetailMix> form = NewRecipe(doctor);
    ASSERT_TRUE(form);
    form->Pairs->setText(QStringLiteral("7"));
    ChooseDrug(form, 0, "C0003");
    Type(form, 0, "数量", QStringLiteral("12"));
    Type(form, 0, "用法", U("先煎"));
    form->BtnSave->click();
    Flush();
    // The form has closed, so the prescription is found as the highest ID of its kind, the one
    // just written.
    const std::string id = site_->Value("select max(ID) from ClinicRecipe where RecipeKind='中草药处方'");
    const std::string sn = site_->Value("select HandleSN from ClinicRecipe where ID=" + id);

    // Unpaid prescriptions are not in the dispensing list.
    main->CloseAllTab();
    TFormClinicRecipePage* page = OpenRecipes("中草药房管理", "中草药发药");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageName, U("ClinicHerbRecipeSend"));
    EXPECT_FALSE(page->ActAdd->isVisible());
    EXPECT_FALSE(page->ActCopy->isVisible());
    EXPECT_FALSE(page->ActCor->isVisible());
    EXPECT_FALSE(page->ActDel->isVisible());
    EXPECT_TRUE(page->ActSend->isVisible());
    EXPECT_EQ(page->ActSend->text(), U("发药"));
    // The page was opened while the prescription was unpaid. It is then marked paid directly in
    // the database, without a bill, and appears only when the list is searched again.
    EXPECT_FALSE(Locate(page, "ID", id));
    site_->Exec("update ClinicRecipe set IsCharge=1 where ID=" + id);
    page->ActSearchExecute();
    ASSERT_TRUE(Locate(page, "ID", id));
    EXPECT_EQ(Cell(page, "发药状态"), U("未发药"));
    QStyleOptionViewItem waiting;
    page->GridPage->OnPrepareCanvas(static_cast<int>(page->GridPage->DataSet().ViewCurrent()), 0, waiting);
    // The colour that marks unpaid prescriptions in the doctor's list marks those still to be
    // dispensed in this one.
    EXPECT_EQ(waiting.palette.color(QPalette::Text), UnfinishedColor());

    page->ActSend->trigger();
    Flush();
    auto* send = qobject_cast<TFormClinicRecipeDetailMix*>(main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    ASSERT_NE(send, nullptr);
    QPointer<TFormClinicRecipeDetailMix> alive(send);
    EXPECT_EQ(send->Mode, U("ActSend"));
    // Only the dispenser is chosen; the prescription itself is read-only.
    EXPECT_TRUE(send->BtnSend->isVisible());
    EXPECT_TRUE(send->BtnSend->isEnabled());
    EXPECT_TRUE(send->SenderID->isEnabled());
    // Everything that could change the prescription is disabled while it is being dispensed,
    // including the registration button. Only the choice of dispenser and the dispensing button
    // stay usable.
    for (QWidget* w : std::initializer_list<QWidget*>{send->BtnSave, send->BtnTmpSave, send->ClinicSN,
                                                      send->OfficeID, send->Diagnosis, send->Pairs,
                                                      send->BtnGh}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(send->GridSublist->RowSelect());
    EXPECT_TRUE(send->BtnPrint->isVisible());
    EXPECT_EQ(send->LblName->text(), U("处方病人"));
    EXPECT_EQ(Line(send, 0, "编码"), QStringLiteral("C0003"));

    // Clears the dispenser to provoke the refusal. The state read from the database must still be
    // 0, so the check comes before anything is written.
    send->SenderID->setCurrentIndex(-1);
    send->BtnSend->click();
    EXPECT_EQ(LastMessage(), U("请选择：发药员"));
    EXPECT_EQ(site_->Value("select IsSend from ClinicRecipe where ID=" + id), "0");
    Select(send->SenderID, "马丽华");
    send->BtnSend->click();
    Flush();
    EXPECT_TRUE(HasMessage(U("已发药")));
    // Dispensing closes the form by itself; the QPointer taken when it opened has turned null.
    EXPECT_FALSE(alive);
    EXPECT_EQ(site_->Rows("select IsSend,SenderID from ClinicRecipe where ID=" + id), "1|" + Person("马丽华"));

    // The prescription as printed.
    ASSERT_EQ(printed.size(), 1u) << LastMessage().toStdString();
    const QString pdf = PdfText(printed.front());
    // The texts come from the visit (name, sex, age, address), the prescription (office,
    // diagnosis, doctor), its line and the dispenser. A print built from only one of these would
    // lack some of them.
    for (const QString& text :
         {U("处方笺"), U("中草药处方"), QString::fromStdString(sn), U("处方病人"), U("女"), U("35"),
          U("城关镇一号"), U("RXVISIT0001"), U("内科"), U("上呼吸道感染"), U("党参"), U("先煎"),
          U("7副"), U("医生：张建国"), U("发药员：马丽华")})
        EXPECT_TRUE(pdf.contains(text)) << text.toStdString() << "\n" << pdf.toStdString();

    // Dispensed once only; the list says so.
    ASSERT_TRUE(Locate(page, "ID", id));
    EXPECT_EQ(Cell(page, "发药状态"), U("已发药"));
    const int tabs = main->PgCtrlMain()->count();
    // The message repeats the words of the successful dispensing, so the tab count shows that this
    // time no form was opened.
    page->ActSendExecute();
    EXPECT_EQ(LastMessage(), U("已发药"));
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
}

TEST_F(RecipeTest, WesternPrescriptionPrintsWithoutPairs) {
    // Written straight into the database as finished, paid and not yet dispensed, the state the
    // dispensing list needs. Its date is today because the list starts with today's records.
    site_->Exec("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,OfficeID,DoctorID,"
                "Pairs,IsFinish,VerNo,IsCharge,IsSend,IsRed) values('RXPRINT0001','RXVISIT0001',"
                "'西成药处方',GETDATE(),(select ID from BaseOffice where Name='外科'),"
                "(select ID from BasePersonnel where Name='王志强'),1,1,1,1,0,0);"
                "insert into ClinicRecipeItem(MainID,Code,Price,Quantity,Pairs,Usage,Dosage) values("
                "(select ID from ClinicRecipe where HandleSN='RXPRINT0001'),'X0008',9.8,2,1,'口服','每日一次')");
    // The demo's pharmacist at the western pharmacy.
    LogIn(DemoUser("sunwei"), "pw");
    // Closes what is open before the pharmacist's page, so the form read afterwards from the
    // current tab can only be the dispensing form.
    main->CloseAllTab();
    TFormClinicRecipePage* page = OpenRecipes("西药房管理", "西药发药");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Locate(page, "处方单号", "RXPRINT0001"));
    page->ActSendExecute();
    Flush();
    auto* send = qobject_cast<TFormClinicRecipeDetailMix*>(main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    ASSERT_NE(send, nullptr);
    // The pharmacist at the counter is the dispenser.
    EXPECT_EQ(send->SenderID->currentText(), U("孙伟"));
    send->BtnSend->click();
    Flush();
    ASSERT_EQ(printed.size(), 1u) << LastMessage().toStdString();
    const QString pdf = PdfText(printed.front());
    for (const QString& text : {U("西成药处方"), U("RXPRINT0001"), U("阿司匹林肠溶片"), U("每日一次"),
                                U("医生：王志强"), U("发药员：孙伟")})
        EXPECT_TRUE(pdf.contains(text)) << text.toStdString();
    // Not a single 副 may stand in the text. The herbal print, by contrast, is required to show its
    // 7副.
    EXPECT_FALSE(pdf.contains(U("副")));
    EXPECT_EQ(site_->Rows("select IsSend,SenderID from ClinicRecipe where HandleSN='RXPRINT0001'"),
              "1|" + Person("孙伟"));
}

// ---- The prescribing list's refusals.

TEST_F(RecipeTest, ListsRefuseWhatTheStateNoLongerAllows) {
    // One row of the table: the prescription, the state it is given behind the list's back, the
    // action tried and the refusal expected.
    struct Case {
        const char* sn;
        const char* state;  // the prescription's columns set after the list was loaded
        const char* action;
        const char* message;  // empty: the action goes ahead
    };
    // The second case sets both paid and refunded, and the refund's message must win. Finishing
    // alone does not stop a correction, but it does stop a deletion.
    const Case cases[] = {
        {"RXSTATE01", "IsFinish=1,IsCharge=1", "Cor", "已收费，不能修改"},
        {"RXSTATE02", "IsFinish=1,IsCharge=1,IsRed=1", "Cor", "已退费，不能修改"},
        {"RXSTATE03", "IsFinish=1", "Cor", ""},
        {"RXSTATE04", "IsFinish=1", "Del", "已完成，不能删除"},
        {"RXSTATE05", "IsFinish=0", "Del", ""},
    };
    for (const Case& c : cases) {
        // Each row starts unfinished and unpaid and is in place before the page opens, so the list
        // loads that early state.
        site_->Exec(std::string("insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,RecipeDate,"
                                "Pairs,IsFinish,VerNo,IsCharge,IsSend,IsRed) values('") +
                    c.sn + "','RXVISIT0001','西成药处方',GETDATE(),1,0,0,0,0,0)");
    }
    TFormClinicRecipePage* page = OpenRecipes("门诊医生", "西药处方");
    ASSERT_NE(page, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sn);
        ASSERT_TRUE(Locate(page, "处方单号", c.sn));
        EXPECT_EQ(Cell(page, "收费状态"), U("未收费"));  // as loaded
        site_->Exec(std::string("update ClinicRecipe set ") + c.state +
                    " where HandleSN='" + c.sn + "'");
        // Deletion is tried on a freshly loaded row. Correction is tried on the old one, which
        // still says 未收费, so its refusal must come from a check against the database and not from
        // what the list shows.
        if (std::string(c.action) == "Del") page->ActSearchExecute();
        ASSERT_TRUE(Locate(page, "处方单号", c.sn));
        messages.clear();
        const int tabs = main->PgCtrlMain()->count();
        if (std::string(c.action) == "Cor")
            page->ActCor->trigger();
        else
            page->ActDel->trigger();
        Flush();
        // An empty message means the action goes ahead. When it is refused, three things must
        // hold: the message appears, no tab opens and the record is still there.
        if (*c.message) {
            EXPECT_EQ(LastMessage(), U(c.message));
            EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
            EXPECT_EQ(site_->Value(std::string("select count(*) from ClinicRecipe where HandleSN='") + c.sn + "'"), "1");
        } else if (std::string(c.action) == "Cor") {
            EXPECT_TRUE(messages.empty()) << LastMessage().toStdString();
            EXPECT_EQ(main->PgCtrlMain()->count(), tabs + 1);
            // The correction form is closed, so the next case counts its tabs and works from the
            // list again.
            main->ScreenOf(main->PgCtrlMain()->currentIndex())->close();
            Flush();
        } else {
            // The question is answered by the capture, and the deletion then goes through; the row
            // count of 0 confirms it.
            EXPECT_EQ(questions.back(), U("确认删除当前记录"));
            EXPECT_EQ(site_->Value(std::string("select count(*) from ClinicRecipe where HandleSN='") + c.sn + "'"), "0");
        }
    }
}

// ---- Reports.

TEST_F(RecipeTest, DateRangeReportsSumTheDaysPrescriptionsAndWorkload) {
    // The report function, the screen class it must open, and the amounts expected in the row of
    // 内科 and 张建国.
    struct Case {
        const char* module;
        const char* function;
        const char* class_name;
        std::vector<std::pair<const char*, double>> values;  // the 内科/张建国 row
    };
    // The prescription sums count paid and unpaid alike: 25 + 14 + 9 = 48. The workload takes
    // money received only: 7 + 25 + 14 + 20 = 66. If the bill's prescription line were counted
    // too, its 39 would appear twice.
    const Case cases[] = {
        {"门诊医生", "处方统计", "TFormClinicRecipeSum",
         {{"西药", 25}, {"中成药", 14}, {"中草药", 9}, {"合计", 48}}},
        {"报表统计", "门诊处方统计", "TFormClinicRecipeSum", {{"合计", 48}}},
        // Registration, the paid prescription's drugs and the laboratory test; the unpaid herbal
        // prescription and the bill's prescription line do not count.
        {"门诊医生", "医生工作量统计", "TFormClinicDoctorSum",
         {{"挂号费", 7}, {"西药", 25}, {"中成药", 14}, {"化验费", 20}, {"中草药", 0}, {"合计", 66}}},
        {"院长查询", "门诊医生工作量统计", "TFormClinicDoctorSum", {{"合计", 66}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        auto* report = qobject_cast<TFormDateRangeReport*>(OpenScreen(U(c.module), U(c.function)));
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->objectName(), U(c.class_name));
        // The same day at both ends: between includes both, so the range covers just the fixture's
        // day.
        report->DateBegin->setText(QString::fromLatin1(kReportDay));
        report->DateEnd->setText(QString::fromLatin1(kReportDay));
        report->BtnReport->click();
        ASSERT_TRUE(messages.empty()) << LastMessage().toStdString();
        EXPECT_TRUE(report->ReportParam.IsPivot);
        EXPECT_EQ(QString::fromStdString(report->ReportParam.SearchStr),
                  U("where 日期 between '2001-02-03' and '2001-02-03'"));
        protocol::TDataSet& ds = report->GridReport->DataSet();
        // Both prescriptions belong to one office and doctor, so the kinds of drug must come out
        // as columns of one row and not as rows of their own.
        ASSERT_EQ(ds.RecordCount(), 1u);
        EXPECT_EQ(ds.FieldByName("科室").AsString(), "内科");
        EXPECT_EQ(ds.FieldByName("医生").AsString(), "张建国");
        for (const auto& [column, value] : c.values)
            EXPECT_DOUBLE_EQ(QString::fromStdString(ds.FieldByName(column).AsString()).toDouble(), value)
                << column;
        report->BtnPrint->click();
        ASSERT_EQ(printed.size(), 1u);
        const QString pdf = PdfText(printed.back());
        EXPECT_TRUE(pdf.contains(U("开始日期：2001-02-03"))) << pdf.toStdString();
        EXPECT_TRUE(pdf.contains(U("张建国")));
        EXPECT_TRUE(pdf.contains(U(c.function)));
        // Emptied so that the next case can again expect exactly one print; the tabs are closed
        // for the same reason.
        printed.clear();
        main->CloseAllTab();
    }
}

// Runs the same settlement from three pharmacies. Where it was opened decides which kinds are
// offered, and the chosen kind and office shape the condition.
TEST_F(RecipeTest, DrugSettlementFollowsThePharmacyAndItsCriteria) {
    struct Case {
        const char* module;
        const char* function;
        std::vector<const char*> kinds;  // the kinds offered, the first chosen
        const char* condition;
        const char* rows;  // 编码:数量:金额 of the result
    };
    // The result counts paid prescriptions only, so the herbal pharmacy gets no rows while the
    // fixture's herbal prescription is unpaid. With 所有 chosen, the condition has no 类别 part at
    // all, and the rows come grouped by kind, which puts Z0001 before X0001.
    const Case cases[] = {
        {"西药房管理", "门诊药品结算", {"西药", "中成药"},
         "where 类别='西药' and 日期 between '2001-02-03' and '2001-02-03'", "X0001:2:25"},
        {"中草药房管理", "门诊药品结算", {"中草药"},
         "where 类别='中草药' and 日期 between '2001-02-03' and '2001-02-03'", ""},
        {"门诊药房", "门诊药品结算", {"所有", "西药", "中成药", "中草药"},
         "where 日期 between '2001-02-03' and '2001-02-03'", "Z0001:1:14,X0001:2:25"},  // by kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        auto* report = qobject_cast<TFormClinicDrugSum*>(OpenScreen(U(c.module), U(c.function)));
        ASSERT_NE(report, nullptr);
        // The whole list is compared, in order, so a kind too many fails as much as a missing one.
        QStringList kinds;
        for (int i = 0; i < report->CbbDrugKind->count(); ++i) kinds << report->CbbDrugKind->itemText(i);
        QStringList expected;
        for (const char* k : c.kinds) expected << U(k);
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(report->CbbDrugKind->currentText(), expected.front());
        EXPECT_EQ(report->CBBOffice->currentText(), U("所有"));
        report->DateBegin->setText(QString::fromLatin1(kReportDay));
        report->DateEnd->setText(QString::fromLatin1(kReportDay));
        report->BtnReport->click();
        ASSERT_TRUE(messages.empty()) << LastMessage().toStdString();
        EXPECT_EQ(QString::fromStdString(report->ReportParam.SearchStr), U(c.condition));
        QStringList rows;
        protocol::TDataSet& ds = report->GridReport->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next())
            rows << QString::fromStdString(ds.FieldByName("编码").AsString() + ":" +
                                           ds.FieldByName("数量").AsString() + ":" +
                                           ds.FieldByName("金额").AsString());
        EXPECT_EQ(rows.join(','), QString::fromLatin1(c.rows));
        main->CloseAllTab();
    }

    // An office chosen narrows the settlement; another office's drugs are not counted.
    auto* report = qobject_cast<TFormClinicDrugSum*>(OpenScreen(U("门诊药房"), U("门诊药品结算")));
    ASSERT_NE(report, nullptr);
    report->DateBegin->setText(QString::fromLatin1(kReportDay));
    report->DateEnd->setText(QString::fromLatin1(kReportDay));
    Select(report->CBBOffice, "外科");
    report->BtnReport->click();
    EXPECT_EQ(QString::fromStdString(report->ReportParam.SearchStr),
              U("where 日期 between '2001-02-03' and '2001-02-03' and 科室='外科'"));
    // Both fixture prescriptions belong to 内科, so 外科 must be empty. Going back to 内科 brings the
    // two paid lines again, which shows that the filter and not the date emptied it.
    EXPECT_EQ(report->GridReport->DataSet().RecordCount(), 0u);
    Select(report->CBBOffice, "内科");
    report->BtnReport->click();
    EXPECT_EQ(report->GridReport->DataSet().RecordCount(), 2u);
    report->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u);
    const QString pdf = PdfText(printed.back());
    EXPECT_TRUE(pdf.contains(U("阿莫西林胶囊")));
    // 25 + 14, the amounts of the two lines shown.
    EXPECT_TRUE(pdf.contains(U("合计金额：39")));
}

// Follows one query screen from an empty serial through an unpaid, then paid, herbal prescription
// to a western one. The kind of the prescription chosen decides the data set, the visible columns
// and the printed layout.
TEST_F(RecipeTest, PrescriptionQueryPrintsOnlyAPaidPrescription) {
    auto* report = qobject_cast<TFormClinicRecipeDetail*>(OpenScreen(U("门诊医生"), U("处方查询")));
    ASSERT_NE(report, nullptr);
    // Without a prescription there is nothing to ask for.
    report->BtnReport->click();
    EXPECT_EQ(LastMessage(), U("请正确填写：处方编号"));

    // The unpaid herbal prescription: shown, not printed.
    report->RecipeSN->SetValue(QStringLiteral("20010203CF0002"));
    EXPECT_EQ(report->LblRecipeKind->text(), U("中草药处方"));
    EXPECT_EQ(report->LblName->text(), U("报表病人"));
    EXPECT_EQ(report->LblRecipeDate->text(), QString::fromLatin1(kReportDay));
    report->BtnReport->click();
    // The name of the data set follows from the serial chosen; for the western prescription
    // further down it is ClinicRecipeDetail.
    EXPECT_EQ(report->ReportParam.RsName, "ClinicHerbRecipeDetail");
    EXPECT_EQ(QString::fromStdString(report->ReportParam.SearchStr), U("where 处方编号='20010203CF0002'"));
    EXPECT_EQ(report->GridReport->DataSet().RecordCount(), 2u);
    // The patient's name stands in the labels above the grid, so its column is hidden. The pairs
    // column shows for a herbal prescription and is hidden for a western one.
    EXPECT_FALSE(report->GridReport->ColumnByField(U("姓名"))->Visible());
    EXPECT_TRUE(report->GridReport->ColumnByField(U("副数"))->Visible());
    report->BtnPrint->click();
    EXPECT_EQ(LastMessage(), U("处方状态为：未收费，不能打印"));
    EXPECT_TRUE(printed.empty());

    // Once paid it prints: the header's values and the lines.
    site_->Exec("update ClinicRecipe set IsCharge=1 where HandleSN='20010203CF0002'");
    // The query is run again before printing, so that the print works from the paid state and not
    // from the 未收费 loaded before.
    report->BtnReport->click();
    report->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u) << LastMessage().toStdString();
    QString pdf = PdfText(printed.back());
    // The total of 9 is (10 x 0.12 + 20 x 0.09) x 3, so the print must multiply by the pairs.
    for (const QString& text : {U("处方单号：20010203CF0002"), U("门诊编号：20010203MZ0001"),
                                U("处方日期：2001-02-03"), U("姓名：报表病人"), U("医生：张建国"),
                                U("当归"), U("黄芪"), U("水煎服"), U("合计金额：9")})
        EXPECT_TRUE(pdf.contains(text)) << text.toStdString() << "\n" << pdf.toStdString();

    // The western one prints with its own layout, without pairs.
    report->RecipeSN->SetValue(QStringLiteral("20010203CF0001"));
    report->BtnReport->click();
    EXPECT_EQ(report->ReportParam.RsName, "ClinicRecipeDetail");
    EXPECT_FALSE(report->GridReport->ColumnByField(U("副数"))->Visible());
    report->BtnPrint->click();
    // Two prints by now, since the herbal one is still in the list; back() is the western one.
    ASSERT_EQ(printed.size(), 2u) << LastMessage().toStdString();
    pdf = PdfText(printed.back());
    EXPECT_TRUE(pdf.contains(U("阿莫西林胶囊")));
    EXPECT_TRUE(pdf.contains(U("合计金额：39")));
    EXPECT_FALSE(pdf.contains(U("副数")));
    main->CloseAllTab();

    // Each pharmacy finds the prescriptions it dispenses.
    for (const auto& [module, found, other] :
         {std::tuple{"西药房管理", "20010203CF0001", "20010203CF0002"},
          std::tuple{"中草药房管理", "20010203CF0002", "20010203CF0001"}}) {
        // The other pharmacy's serial is tried first and must leave the field empty. The
        // pharmacy's own serial is then accepted by the same field, which shows that the refusal
        // depended on the kind.
        auto* query = qobject_cast<TFormClinicRecipeDetail*>(OpenScreen(U(module), U("处方查询")));
        ASSERT_NE(query, nullptr);
        query->RecipeSN->SetValue(QString::fromLatin1(other));
        EXPECT_TRUE(query->RecipeSN->text().isEmpty()) << module;
        query->RecipeSN->SetValue(QString::fromLatin1(found));
        EXPECT_EQ(query->RecipeSN->text(), QString::fromLatin1(found)) << module;
        main->CloseAllTab();
    }
    // The other reports count the herbal prescription as unpaid.
    site_->Exec("update ClinicRecipe set IsCharge=0 where HandleSN='20010203CF0002'");
}

// ---- Functions and rights.

TEST_F(RecipeTest, EveryFunctionOpensItsScreenForAUserWithThatRightAlone) {
    // The screen classes this test answers for. Functions of other classes are skipped, and the
    // count after the loop guards against skipping too many.
    const QStringList mine = {U("TFormClinicRecipePage"), U("TFormClinicRecipeSum"),
                              U("TFormClinicRecipeDetail"), U("TFormClinicDrugSum"),
                              U("TFormClinicDoctorSum")};
    int checked = 0;
    for (const TFunctionRow& row : TScreenRegistry::Instance().Functions()) {
        if (!mine.contains(row.ClassName)) continue;
        SCOPED_TRACE((row.Module + "/" + row.Function).toStdString());
        // Function names repeat between modules, as 门诊药品结算 does, so the name alone is not enough.
        // The module's row is the one whose code ends in 0000, and its functions share its first
        // two digits.
        const std::string code =
            site_->Value("select F.Code from BaseFunction F inner join BaseFunction M on M.Code like '%0000' and "
                         "left(M.Code,2)=left(F.Code,2) where M.Name='" + row.Module.toStdString() +
                         "' and F.Name='" + row.Function.toStdString() + "'");
        ASSERT_FALSE(code.empty());
        const bool pharmacy = row.Module.contains(U("药房"));
        // The user gets this one code as the whole rights list. If a screen needs any further
        // right to load, a message appears and the check at the end of the loop fails.
        const std::string user = AddUser(code + ",", pharmacy ? "西药房" : "内科");
        LogIn(user, "pw");
        ASSERT_FALSE(LoginInfo.LoginName.empty());
        main->CloseAllTab();
        // Cleared here so that the check at the end concerns only this function's screen.
        messages.clear();
        QWidget* screen = OpenScreen(row.Module, row.Function);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->objectName(), row.ClassName);
        if (auto* page = qobject_cast<TFormClinicRecipePage*>(screen)) {
            // The list, and the form of the function's own action.
            EXPECT_EQ(page->GridPage->DataSet().FindColumn("收费状态") >= 0, true);
            if (page->Function().Dispensing) {
                // A dispensing form opens for a located row only, so each dispensing list needs at
                // least one paid prescription of today that is still waiting. The page may offer
                // prescriptions of one kind only, so both kinds have to be present.
                ASSERT_TRUE(Locate(page, "发药状态", "未发药")) << "no paid prescription today";
                page->ActSendExecute();
            } else {
                page->ActAddExecute();
            }
            Flush();
            auto* form = qobject_cast<TFormClinicRecipeDetailMix*>(
                main->ScreenOf(main->PgCtrlMain()->currentIndex()));
            ASSERT_NE(form, nullptr);
            if (!page->Function().Dispensing) {
                form->ClinicSN->SetValue(QStringLiteral("RXVISIT0001"));
                EXPECT_EQ(form->LblName->text(), U("处方病人"));
                // A single character typed in the drug look-up must bring rows, which proves that
                // the search behind it also works with the one right.
                form->RecipeDrugCode->setText(QStringLiteral("0"));
                form->RecipeDrugCodeChange();
                EXPECT_GT(form->RecipeDrugCode->SearchGrid()->DataSet().RecordCount(), 0u);
            }
        } else if (auto* report = qobject_cast<TFormTmpltReport*>(screen)) {
            if (auto* query = qobject_cast<TFormClinicRecipeDetail*>(screen))
                query->RecipeSN->SetValue(QStringLiteral("20010203CF000"));
            // An empty serial would be refused with a message here, so the prescription query has
            // been given one first. The other reports run with the criteria they open with.
            report->BtnReport->click();
            EXPECT_TRUE(report->HasLayout());
            // Columns are required but rows are not: for the criteria given, a report may be empty
            // and still have run correctly.
            EXPECT_GT(report->GridReport->DataSet().ColumnCount(), 0);
        }
        EXPECT_TRUE(messages.empty()) << LastMessage().toStdString();
        EXPECT_TRUE(capture.control_messages.empty()) << capture.control_messages.back().toStdString();
        ++checked;
    }
    // Fixes the number of functions covered, so that a lost or renamed entry in the function table
    // cannot pass unnoticed. It has to be changed whenever a function with one of these classes is
    // added or removed.
    EXPECT_EQ(checked, 31);
    // Leaves the session with the administrator instead of the last user limited to one right.
    LogIn("1", test::kAdminPassword);
}

}  // namespace
}  // namespace orvane::client::outpatient
