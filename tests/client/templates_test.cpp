/*
 * Drives forms by clicking buttons and typing into cells, then compares what they show, say and
 * save with SQL run directly on the test server. Two fixtures share one pattern: a suite starts
 * one SiteServer, and each test logs in anew and replaces the message box handler with one that
 * stores the texts, so a message can be asserted on. TemplatesTest adds a main window plus
 * confirmation and print handlers, while BillTest starts its server with Lua scripts and shows
 * forms without a main window. The server lives for the whole suite, so rows written by one test
 * are still there for the next; tests therefore use their own names or compare counts before and
 * after. Forms that may delete themselves are held in QPointer, and Flush has to run before such a
 * pointer is tested for null.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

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
#include "client/modules/catalogue/catalogue_screens.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"
#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_page.h"
#include "client/templates/tmplt_process_rs.h"
#include "client/templates/tmplt_report.h"
#include "client/templates/tmplt_yb_code.h"
#include "protocol/dataset.h"
#include "tests/support/test_server.h"

// The list and detail templates and the catalogue screens built on them, driven offscreen in the
// main window against a real server on the demo database.

namespace orvane::client {
namespace {

using catalogue::TFormCodeDetail;
using catalogue::TFormCodePage;
using catalogue::TInputKind;
using catalogue::TScreenDef;

// Decodes a literal as UTF-8. The Chinese captions need this, because fromLatin1 would turn each
// byte of a character into a character of its own.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Lets deferred deletions and queued calls run.
void Flush() {
    // Handling one event may post others, for example a close that schedules a deletion, so a few
    // rounds are run. DeferredDelete is sent explicitly because processEvents alone does not carry
    // out deleteLater requests made outside a running event loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Runs the external pdftotext program, whose "-" argument sends the text to standard output.
// Spaces are stripped because extraction can put gaps between glyphs, so a text searched for in
// the result must contain no spaces itself. Line breaks stay. If the program cannot be started the
// result is empty and the caller's contains() check fails.
QString PdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char(' '));
}

// Gives each test a logged-in administrator, a fresh main window with its tabs closed, and vectors
// that collect messages, questions and printed files. OpenPage, Open and Locate are the usual
// chain: open a list, pick a row, then open a form on that row.
class TemplatesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { site_ = new test::SiteServer(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }

    void SetUp() override {
        // Each setter returns the handler it replaces, which TearDown puts back. That is required
        // because these lambdas capture this, and the fixture object is destroyed after its test.
        old_box_ = SetMessageBoxHandler([this](TMessageKind, const QString&, const QString& text) {
            messages.push_back(text);
        });
        // The reply is read when the question is asked, so a test can refuse one deletion and
        // accept the next by changing answer_yes in between.
        old_confirm_ = SetConfirmHandler([this](const QString& text) {
            questions.push_back(text);
            return answer_yes;
        });
        old_print_ = SetPrintHandler([this](const report::TReportRenderer& r, QWidget*) {
            // The counter is raised before use, so the first file is print1.pdf and a second print
            // does not overwrite it.
            const QString path = dir.filePath(QStringLiteral("print%1.pdf").arg(++prints));
            r.ExportPdf(path);
            printed.push_back(path);
        });
        // The address has to be set and the old token dropped before Login, which sends the digest
        // of the password and not the password itself. Settings and dictionaries are fetched after
        // the login and before the window is built, so its screens find these globals filled.
        ServerHost = "127.0.0.1";
        ServerPort = site_->port();
        SessionToken.clear();
        LoginInfo = Login("1", Md5Hex(QString::fromLatin1(test::kAdminPassword)).toStdString());
        CommonSets = GetCommonSets();
        Dicts = GetDict();
        main = std::make_unique<TFormMain>();
        main->resize(1100, 700);
        main->show();
        // Removes whatever tabs the window opened on its own, so tab counts taken later start from
        // a known state.
        main->CloseAllTab();
    }

    void TearDown() override {
        // The window goes first and Flush then runs the deletions it left behind, all while this
        // test's handlers are still installed. Restoring the handlers earlier would send a late
        // message to a handler the test does not control.
        main.reset();
        Flush();
        SetMessageBoxHandler(old_box_);
        SetConfirmHandler(old_confirm_);
        SetPrintHandler(old_print_);
        SessionToken.clear();
        LoginInfo = {};
    }

    // Opens a list screen from the registry in a tab of the main window.
    TFormTmpltPage* OpenPage(const QString& class_name) {
        // The function name is left empty here, so only the class name selects the screen.
        // MainWindowFunctionsOpenTheirCatalogueScreens covers the route with a real function name.
        QWidget* w = TScreenRegistry::Instance().Create({U("基础设置"), QString(), class_name});
        if (!w) {
            // Classes without a function row are created by name.
            const TScreenDef* def = catalogue::FindScreen(class_name);
            if (!def) return nullptr;
            w = new TFormCodePage(*def);
        }
        // Gives null when the screen is not a list page. The tab is added all the same, so callers
        // have to check the pointer and not the tab count.
        auto* page = qobject_cast<TFormTmpltPage*>(w);
        main->AddTab(w, w->windowTitle());
        return page;
    }

    // Opens a function the way the user does: its module, then the function.
    QWidget* OpenFunction(const QString& module, const QString& function) {
        // The module's action is triggered before the function is looked for, in the order of a
        // user's clicks. Module and function name must both match, since the name alone need not
        // be unique among modules. Null means that no action matched.
        for (QAction* a : main->ActLstMain()) {
            if (a->property("Hint").toString() == module) a->trigger();
        }
        for (QAction* a : main->ActLstSub()) {
            if (a->property("Category").toString() == module &&
                a->property("Hint").toString() == function) {
                a->trigger();
                Flush();
                return main->ScreenOf(main->PgCtrlMain()->currentIndex());
            }
        }
        return nullptr;
    }

    // CreateForm may refuse and give null, for instance when an add tab is already open. The flush
    // lets queued work of the new form finish before inputs are read. Callers keep the result in a
    // QPointer, because saving or closing can destroy the form.
    TFormTmpltDetail* Open(TFormTmpltPage* page, QAction* action) {
        TFormTmpltDetail* form = page->CreateForm(action);
        Flush();
        return form;
    }

    // A hit also moves the list's data set to that record, and the page's next action (correct,
    // copy, view, delete) works on it. A call placed before an action is therefore a step of the
    // test and not just a check.
    static bool Locate(TFormTmpltPage* page, const QString& column, const QString& value) {
        protocol::TDataSet& ds = page->GridPage->DataSet();
        return ds.Locate(column.toStdString(), value.toStdString());
    }

    // Counts the rows loaded into the grid, not those in the table. After rows are inserted
    // through site_->Exec the page has to search again before this number changes.
    static int Rows(TFormTmpltPage* page) {
        return static_cast<int>(page->GridPage->DataSet().RecordCount());
    }

    // Looks through the whole history of the test. Checks on messages.back() are stricter, as they
    // demand that the text was the latest one.
    bool HasMessage(const QString& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    static test::SiteServer* site_;
    // TearDown destroys the window explicitly; left to the destructor, it would go after the
    // handlers had been put back.
    std::unique_ptr<TFormMain> main;
    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<QString> printed;
    bool answer_yes = true;
    int prints = 0;
    // Holds the exported PDFs and is removed together with them when the fixture is destroyed.
    QTemporaryDir dir;

  private:
    TMessageBoxHandler old_box_;
    TConfirmHandler old_confirm_;
    TPrintHandler old_print_;
};

test::SiteServer* TemplatesTest::site_ = nullptr;

// Finds an input by its object name inside the form's input panel. The result is null if the name
// is absent or belongs to another control class, such as a combo box.
TMyEdit* Edit(TFormTmpltDetail* f, const char* name) {
    return f->PnlInput->findChild<TMyEdit*>(QString::fromLatin1(name));
}

// ---- The search bar.

TEST_F(TemplatesTest, SearchStringFollowsItemRelationFixedAndExtraConditions) {
    struct Case {
        const char* item;
        int relation;  // 0 包含, 1 等于
        const char* condition;
        const char* default_item;
        const char* fixed;
        const char* extra;
        const char* expected;
    };
    // A quote in the condition is doubled, so O'Neil becomes 'O''Neil' within the SQL literal. An
    // empty condition with 包含 still produces a clause, like '%%', which matches any value that is
    // not null.
    const Case cases[] = {
        {"姓名", 1, "O'Neil", "", "", "", "Where 姓名 = 'O''Neil'"},
        {"姓名", 0, "O'Neil", "", "", "", "Where 姓名 like '%O''Neil%'"},
        {"部门名称", 0, "", "", "", "", "Where 部门名称 like '%%'"},
        // No item and no default: the whole page, whatever the condition says.
        {"", 0, "内科", "", "", "", ""},
        {"", 1, "2024", "日期", "", "", "Where 日期 = '2024'"},
        // A fixed condition ignores the bar but still takes the extra one.
        {"部门名称", 0, "x", "", "Where ID>1", "ID<100", "Where ID>1 and ID<100"},
        {"", 0, "", "", "", "ID<100", "Where ID<100"},
        {"部门名称", 1, "a", "", "", "ID<100", "Where 部门名称 = 'a' and ID<100"},
    };
    // This page is neither put into the main window nor shown. The test therefore fills the
    // relation box itself and the unique_ptr has to free the page.
    auto* page = new TFormTmpltPage();
    std::unique_ptr<TFormTmpltPage> owner(page);
    page->CbbRelation->AddItem(U("包含"), U("包含"));
    page->CbbRelation->AddItem(U("等于"), U("等于"));
    for (const Case& c : cases) {
        // One page serves the whole table, so each case sets each field again, empty ones
        // included; a FixedWhere left from the case before would override the bar. Index -1 stands
        // for no item chosen, which is when the default item takes over.
        page->CbbItem->Clear();
        if (*c.item) page->CbbItem->AddItem(U(c.item), U(c.item));
        page->CbbItem->setCurrentIndex(*c.item ? 0 : -1);
        page->CbbRelation->setCurrentIndex(c.relation);
        page->EdtCondition->setText(U(c.condition));
        page->DefaultSearchItem = U(c.default_item);
        page->FixedWhere = U(c.fixed);
        page->ExtraWhere = U(c.extra);
        EXPECT_EQ(page->SearchString(), U(c.expected)) << c.item << "/" << c.condition;
    }
}

TEST_F(TemplatesTest, SearchNarrowsTheListAndOffersTheVisibleColumns) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    ASSERT_NE(page, nullptr);
    // The first name is the beginning of the second, so the two relations give different counts:
    // 等于 finds one row and 包含 finds both. The quote in the names also shows that a condition with
    // O'Neil reaches the server intact.
    site_->Exec("insert into DictDepartment(Name) values('O''Neil科');"
                "insert into DictDepartment(Name) values('O''Neil科二');");
    page->ActSearchExecute();
    const int all = Rows(page);
    ASSERT_GE(all, 2);
    QStringList items;
    for (int i = 0; i < page->CbbItem->count(); ++i) items << page->CbbItem->itemText(i);
    EXPECT_TRUE(items.contains(U("部门名称")));
    // The running number 序号 is a column of the grid but must not be offered as a search item.
    EXPECT_FALSE(items.contains(U("序号")));

    page->CbbItem->setCurrentIndex(page->CbbItem->findText(U("部门名称")));
    page->CbbRelation->setCurrentIndex(1);
    page->EdtCondition->setText(U("O'Neil科"));
    // Return in the condition box starts the search just as the button does; the second search
    // below uses the button.
    QTest::keyClick(page->EdtCondition, Qt::Key_Return);
    EXPECT_EQ(Rows(page), 1);
    page->CbbRelation->setCurrentIndex(0);
    page->BtnSearch->click();
    EXPECT_EQ(Rows(page), 2);
    // The streamed part is evaluated only if the expectation fails, so front() is not called on an
    // empty vector. The same pattern recurs below.
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

// ---- Adding, copying, correcting.

TEST_F(TemplatesTest, AddModeStaysOpenAndAddsTwoRecordsInARow) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    // Other tests of the suite may have added departments already, so the expectations are
    // relative to this count.
    const int before = Rows(page);
    QPointer<TFormTmpltDetail> form = Open(page, page->ActAdd);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), page->windowTitle() + U("->增加"));
    // In add mode there is no saved record to print yet, and the button is hidden and not merely
    // disabled.
    EXPECT_TRUE(form->BtnPrint->isHidden());
    EXPECT_EQ(main->PgCtrlMain()->tabText(main->PgCtrlMain()->currentIndex()), U("增加"));

    Edit(form, "_Name")->setText(U("连加一"));
    form->BtnSave->click();
    Flush();
    // In add mode the form must survive its own save. Flush has already run, so a scheduled
    // deletion would have emptied the pointer by now.
    ASSERT_TRUE(form);
    EXPECT_TRUE(HasMessage(U("已保存")));
    EXPECT_EQ(Edit(form, "_Name")->text(), QString());  // back at its default
    EXPECT_EQ(Rows(page), before + 1);
    // The test did not search again, so finding the name shows that saving reloaded the list.
    EXPECT_TRUE(Locate(page, U("部门名称"), U("连加一")));

    Edit(form, "_Name")->setText(U("连加二"));
    form->BtnSave->click();
    Flush();
    EXPECT_EQ(Rows(page), before + 2);
    EXPECT_TRUE(Locate(page, U("部门名称"), U("连加二")));
    // Two rows on the server show that the second save inserted a record of its own and did not
    // overwrite the first.
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where Name in ('连加一','连加二')"), "2");
}

TEST_F(TemplatesTest, CopyCreatesANewRecordAndCorrectChangesTheSameOne) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    site_->Exec("insert into DictDepartment(Name) values('复制原件');");
    page->ActSearchExecute();
    ASSERT_TRUE(Locate(page, U("部门名称"), U("复制原件")));
    // The original's ID is what separates the two modes: copying must leave this record as it is,
    // and correcting must change exactly this one.
    const std::string id = site_->Value("select ID from DictDepartment where Name='复制原件'");

    QPointer<TFormTmpltDetail> copy = Open(page, page->ActCopy);
    ASSERT_TRUE(copy);
    // Until it is saved, the copying form carries the ID of the record it was opened from, here
    // the original's.
    EXPECT_EQ(copy->RecordID, QString::fromStdString(id));
    EXPECT_EQ(Edit(copy, "_Name")->text(), U("复制原件"));  // the copied values
    Edit(copy, "_Name")->setText(U("复制件"));
    copy->BtnSave->click();
    Flush();
    EXPECT_FALSE(copy);  // copy mode closes after saving
    EXPECT_EQ(site_->Value("select Name from DictDepartment where ID=" + id), "复制原件");
    EXPECT_NE(site_->Value("select ID from DictDepartment where Name='复制件'"), id);
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where Name='复制件'"), "1");

    // Saving the copy reloaded the list and can have moved its current record, so the original is
    // located again. Without this ActCor could open the copy.
    ASSERT_TRUE(Locate(page, U("部门名称"), U("复制原件")));
    QPointer<TFormTmpltDetail> cor = Open(page, page->ActCor);
    ASSERT_TRUE(cor);
    Edit(cor, "_Name")->setText(U("复制原件改"));
    cor->BtnSave->click();
    Flush();
    EXPECT_FALSE(cor);
    EXPECT_EQ(site_->Value("select Name from DictDepartment where ID=" + id), "复制原件改");
    EXPECT_TRUE(Locate(page, U("部门名称"), U("复制原件改")));
}

TEST_F(TemplatesTest, TheRecordJustSavedIsTheCurrentRowOfTheList) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    // The five names share the beginning 当前行, which the search below uses. A new name stays listed
    // only if it contains those characters.
    site_->Exec("insert into DictDepartment(Name) values('当前行一'),('当前行二'),"
                "('当前行三'),('当前行四'),('当前行五');");
    // The list narrowed to those five, as a user searches.
    page->CbbItem->setCurrentIndex(page->CbbItem->findText(U("部门名称")));
    page->CbbRelation->setCurrentIndex(0);
    page->EdtCondition->setText(U("当前行"));
    page->BtnSearch->click();
    ASSERT_EQ(Rows(page), 5);
    protocol::TDataSet& ds = page->GridPage->DataSet();
    // Column positions are looked up once and reused after the reloads below, which works as long
    // as the page delivers its columns in the same order.
    const int id_col = ds.ColumnIndex("ID");
    const int name_col = ds.ColumnIndex("部门名称");
    // Two views of the same thing are compared later: current_id asks the data set for its current
    // record, shown_id takes the grid's current row and reads the ID at that place.
    const auto current_id = [&] { return QString::fromStdString(ds.AsString(id_col)); };
    // The row the grid shows as current is the data set's current record.
    const auto shown_id = [&] {
        const int row = page->GridPage->currentIndex().row();
        // The row is -1 when the grid has no current cell. The empty string returned then cannot
        // equal a real ID, so the comparison fails as it should.
        return row < 0
                   ? QString()
                   : QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), id_col));
    };

    struct Case {
        const char* action;  // "cor": correct the third row; "add": a new record
        const char* name;    // the name saved
        bool listed;         // whether the search still shows it
    };
    const Case cases[] = {
        {"cor", "当前行三改", true},
        {"add", "当前行六", true},
        {"cor", "移出列表", false},
        {"add", "列表之外", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool correcting = std::string(c.action) == "cor";
        if (correcting) {
            // The user clicks the third row of the list.
            page->GridPage->setCurrentIndex(page->GridPage->model()->index(2, name_col));
            // The first row is also where the list ends up when the saved record is not listed.
            // Starting from another row makes sure that staying on the corrected record is told
            // apart from that fallback.
            ASSERT_NE(page->GridPage->currentIndex().row(), 0);
        }
        const QString picked = current_id();
        QPointer<TFormTmpltDetail> form = Open(page, correcting ? page->ActCor : page->ActAdd);
        ASSERT_TRUE(form);
        Edit(form, "_Name")->setText(U(c.name));
        form->BtnSave->click();
        Flush();
        ASSERT_EQ(messages.back(), U("已保存"));
        // A correcting form closes itself on saving, so its record is known from the row picked
        // before. An add form stays open, and its RecordID now holds the new record's ID.
        const QString saved = correcting ? picked : form->RecordID;
        // An add form left open would cause the next add to be refused, since only one add tab may
        // exist at a time.
        if (form) form->close();
        Flush();
        ASSERT_EQ(site_->Value("select ID from DictDepartment where Name='" + std::string(c.name) + "'"),
                  saved.toStdString());
        if (c.listed) {
            EXPECT_EQ(current_id(), saved);
            EXPECT_EQ(shown_id(), saved);
        } else {
            // Not in the list any more: its first row is current.
            EXPECT_EQ(page->GridPage->currentIndex().row(), 0);
            EXPECT_EQ(current_id(), shown_id());
        }
    }
    // Five rows at the start; correcting 当前行三 keeps five, adding 当前行六 makes six, renaming the
    // third row to 移出列表 takes one out, and 列表之外 never matches. That leaves five.
    EXPECT_EQ(Rows(page), 5);
}

// The server rejects the name because of its unique key, and TranslateSaveError turns that error
// text into one the user understands. What was typed has to survive, so that the user can change
// the name and save again.
TEST_F(TemplatesTest, DuplicateNameIsTranslatedAndTheFormStays) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    site_->Exec("insert into DictDepartment(Name) values('重名部门');");
    QPointer<TFormTmpltDetail> form = Open(page, page->ActAdd);
    Edit(form, "_Name")->setText(U("重名部门"));
    form->BtnSave->click();
    Flush();
    ASSERT_TRUE(form);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), U("部门名称已存在，无法保存"));
    EXPECT_EQ(Edit(form, "_Name")->text(), U("重名部门"));
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where Name='重名部门'"), "1");

    // Texts without a known key pass unchanged; the key is found in any case.
    EXPECT_EQ(TranslateSaveError(U("其他错误")), U("其他错误"));
    // The error text is searched for a known key name. Here the key stands in capitals in the
    // middle of a longer text and is still recognised.
    EXPECT_EQ(TranslateSaveError(U("UNIQUE constraint XAK3BASEUSER failed")),
              U("对应人员已有用户，无法保存"));
}

TEST_F(TemplatesTest, RequiredInputStopsTheSaveWithItsLabel) {
    TFormTmpltPage* page = OpenPage("TFormOfficePage");
    const int before = Rows(page);
    QPointer<TFormTmpltDetail> form = Open(page, page->ActAdd);
    Edit(form, "_Name")->setText(U("无部门科室"));
    // Clears whatever department the form chose when it opened, so that the required input really
    // is empty.
    form->PnlInput->findChild<TMyComboBox*>("DepartmentID")->setCurrentIndex(-1);
    form->BtnSave->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), U("请选择：所属部门"));
    // Searching again loads the current rows from the server; without it an unwanted insert could
    // go unnoticed in an old list.
    page->ActSearchExecute();
    EXPECT_EQ(Rows(page), before);
}

// ---- Viewing, printing, design right.

TEST_F(TemplatesTest, ViewModeLocksSavingButPrints) {
    TFormTmpltPage* page = OpenPage("TFormOfficePage");
    ASSERT_GT(Rows(page), 0);
    // ActDetail opens the current record, so the data set is put on the first row before the
    // expected name is read from that same row.
    page->GridPage->DataSet().First();
    const QString name =
        QString::fromStdString(page->GridPage->DataSet().FieldByName("科室名称").AsString());
    QPointer<TFormTmpltDetail> form = Open(page, page->ActDetail);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->BtnSave->isEnabled());
    EXPECT_FALSE(Edit(form, "_Name")->isEnabled());
    EXPECT_TRUE(form->BtnPrint->isEnabled());
    EXPECT_TRUE(form->BtnCancel->isEnabled());
    EXPECT_EQ(Edit(form, "_Name")->text(), name);

    form->BtnPrint->click();
    // The print handler of the fixture wrote the PDF during the click. Exactly one file is
    // expected; if there is none, the last message is shown as the likely reason.
    ASSERT_EQ(printed.size(), 1u) << (messages.empty() ? "" : messages.back().toStdString());
    const QString text = PdfText(printed.front());
    // Compared with the extracted text after its spaces were removed, so this works for a name
    // without spaces.
    EXPECT_TRUE(text.contains(name)) << text.toStdString();
    EXPECT_TRUE(text.contains(U("科室名称")));

    form->BtnCancelClick();
    Flush();
    EXPECT_FALSE(form);
}

TEST_F(TemplatesTest, DesignNeedsRight850000) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    ASSERT_GT(Rows(page), 0);
    // Rights are a list of codes, each followed by a comma. They are changed before the form is
    // opened, because the form decides about its design button from the rights it finds then.
    // 860000 covers the column settings only.
    LoginInfo.Rights = "110000,860000,";
    QPointer<TFormTmpltDetail> form = Open(page, page->ActCor);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->BtnDesign->isEnabled());
    // The handler is called directly, since click() does nothing on a disabled button. It must
    // refuse by itself and leave no designer behind.
    form->BtnDesignClick();
    EXPECT_EQ(form->Designer(), nullptr);
    // The form has to be gone before the same record is opened again, otherwise the check for open
    // records would refuse the second form.
    form->close();
    Flush();

    LoginInfo.Rights = "110000,850000,";
    form = Open(page, page->ActCor);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->BtnDesign->isEnabled());
    form->BtnDesignClick();
    ASSERT_NE(form->Designer(), nullptr);
    EXPECT_TRUE(form->Designer()->CanSave());
    form->Designer()->close();
}

// ---- Open-tab checks.

TEST_F(TemplatesTest, SecondAddOrSameRecordIsRefusedWhileItsTabIsOpen) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    QPointer<TFormTmpltDetail> add = Open(page, page->ActAdd);
    ASSERT_TRUE(add);
    QTabWidget* tabs = main->PgCtrlMain();
    // Taken with the add form already open. Opening the office list below adds one tab and the
    // refused form adds none, hence count + 1 afterwards.
    const int count = tabs->count();

    // From another list too: the check looks at every tab.
    TFormTmpltPage* office = OpenPage("TFormOfficePage");
    EXPECT_EQ(Open(office, office->ActAdd), nullptr);
    EXPECT_EQ(messages.back(), U("增加窗口已打开，请完成操作"));
    // A refusal also brings the tab that stands in the way to the front. The form sits inside the
    // tab's widget, so its parent is what gets compared.
    EXPECT_EQ(tabs->currentWidget(), add->parentWidget());
    EXPECT_EQ(tabs->count(), count + 1);

    ASSERT_GT(Rows(page), 0);
    QPointer<TFormTmpltDetail> cor = Open(page, page->ActCor);
    ASSERT_TRUE(cor);
    // The same record is refused whatever the mode: it is open for correcting, and viewing it
    // counts as a second opening. The add tab, in contrast, did not prevent the correcting form.
    EXPECT_EQ(Open(page, page->ActDetail), nullptr);
    EXPECT_EQ(messages.back(), U("记录已打开，请完成操作"));
    EXPECT_EQ(tabs->currentWidget(), cor->parentWidget());
}

// ---- Deleting.

TEST_F(TemplatesTest, DeleteAsksAndRefusesBuiltInRecords) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    site_->Exec("insert into DictDepartment(Name) values('待删部门');");
    page->ActSearchExecute();
    ASSERT_TRUE(Locate(page, U("部门名称"), U("待删部门")));

    // With the answer no the question is asked but the row must stay on the server. The same
    // action is then repeated with yes.
    answer_yes = false;
    page->ActDelExecute();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.back(), U("确认删除当前记录"));
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where Name='待删部门'"), "1");

    answer_yes = true;
    page->ActDelExecute();
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where Name='待删部门'"), "0");
    EXPECT_FALSE(Locate(page, U("部门名称"), U("待删部门")));

    // A list whose rows carry "IsSys": built-in rows can be neither changed nor deleted.
    std::string packet;
    {
        // Builds a list with one row that has IsSys = 1. The inner block ends the writer's life
        // before the packet is loaded into the grid.
        protocol::TPacketWriter w(
            packet, {{"ID", "ID", 0, protocol::TFieldType::Integer, false},
                     {"IsSys", "IsSys", 0, protocol::TFieldType::Integer, false},
                     {"部门名称", "部门名称", 20, protocol::TFieldType::String, false}});
        w.BeginRow();
        w.Integer(1);
        w.Integer(1);
        w.Text("内置");
    }
    // Replaces the rows in the grid only; the database is not touched. The hand-made row has ID 1,
    // and the last check confirms that the real department with that ID is still there.
    page->GridPage->LoadData(packet);
    // Emptied so that the later check shows the refusal came before any question to the user.
    questions.clear();
    const int tabs = main->PgCtrlMain()->count();
    page->ActDelExecute();
    EXPECT_EQ(messages.back(), U("系统内置项目，不允许删除"));
    EXPECT_TRUE(questions.empty());
    page->ActCorExecute();
    EXPECT_EQ(messages.back(), U("系统内置项目，不允许修改"));
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
    EXPECT_EQ(site_->Value("select count(*) from DictDepartment where ID=1"), "1");
}

TEST_F(TemplatesTest, EmptyListCopiesNothingButAdds) {
    TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
    // A fixed condition takes the place of the search bar. No department has a negative ID, which
    // the row count below confirms.
    page->FixedWhere = QStringLiteral("Where ID<0");
    page->ActSearchExecute();
    ASSERT_EQ(Rows(page), 0);
    const int tabs = main->PgCtrlMain()->count();
    // Copying, correcting and deleting need a current record. Without one they do nothing at all,
    // so neither a tab nor a question may appear.
    page->ActCopyExecute();
    page->ActCorExecute();
    page->ActDelExecute();
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs);
    EXPECT_TRUE(questions.empty());
    // Adding does not start from a record, so it still opens its form over an empty list.
    page->ActAddExecute();
    EXPECT_EQ(main->PgCtrlMain()->count(), tabs + 1);
}

// ---- Column settings right.

TEST_F(TemplatesTest, ColumnSettingsFollowRight860000) {
    struct Case {
        const char* rights;
        bool enabled;
    };
    // The word for full rights is accepted in either case shown. Otherwise the code 860000 has to
    // be in the list; 850000, the design right, does not help here.
    for (const Case& c : {Case{"All", true}, Case{"all", true}, Case{"110000,860000,", true},
                          Case{"110000,850000,", false}}) {
        LoginInfo.Rights = c.rights;
        // A new page is opened for each case after the rights were set, so each one is judged by
        // its own rights and not by those of the page before.
        TFormTmpltPage* page = OpenPage("TFormDepartmentPage");
        EXPECT_EQ(page->GridPage->EnabledColumnSets(), c.enabled) << c.rights;
        page->close();
        Flush();
    }
}

// ---- The catalogue screens, table-driven over their definitions.

// Fills every input with a valid value; text inputs get the tag and their position.
void FillInputs(TFormCodeDetail* f, const QString& tag) {
    // Counts the inputs of every kind, not just the text ones, starting at 1. If the third input
    // is a text and the tag is K2x, it receives K2x3; the correcting step below computes the same
    // number from the input's place in the definition.
    int i = 0;
    for (const catalogue::TInputDef& in : f->Def().Inputs) {
        QWidget* w = f->Input(QString::fromLatin1(in.Name));
        ++i;
        switch (in.Kind) {
            case TInputKind::Text:
                // The casts here rely on the definition: the kind of an input determines the class
                // of its control.
                static_cast<TMyEdit*>(w)->setText(tag + QString::number(i));
                break;
            case TInputKind::Integer:
            case TInputKind::Decimal:
                static_cast<TMyEdit*>(w)->setText(QStringLiteral("3"));
                break;
            case TInputKind::Password:
                static_cast<TMyEdit*>(w)->setText("pw-" + tag);
                break;
            case TInputKind::List: {
                auto* c = static_cast<TMyComboBox*>(w);
                // A value the form has chosen itself is kept. Only an empty selection is replaced,
                // by the last entry, and an empty list stays without one.
                if (c->currentIndex() < 0 && c->count() > 0) c->setCurrentIndex(c->count() - 1);
                break;
            }
            case TInputKind::CheckGroup: {
                auto* g = static_cast<TMyCheckGroup*>(w);
                // The first box is ticked in addition to any the form ticked itself; the others
                // keep their state.
                if (g->Count() > 0) g->SetChecked(0, true);
                break;
            }
            default:
                // Inputs of the remaining kinds keep the values the form opened with.
                break;
        }
    }
}

// The first text input: the record's name or code, shown in the list under its label.
const catalogue::TInputDef& FirstText(const TScreenDef& def) {
    for (const catalogue::TInputDef& in : def.Inputs)
        if (in.Kind == TInputKind::Text) return in;
    return def.Inputs.front();
}

TEST_F(TemplatesTest, EveryCatalogueScreenAddsCorrectsViewsAndDeletes) {
    int n = 0;
    for (const TScreenDef& def : catalogue::ScreenDefs()) {
        SCOPED_TRACE(def.PageClass);
        ++n;
        // The number keeps the texts of the screens apart: the first screen writes K1x..., the
        // second K2x..., so no two screens share a value.
        const QString tag = QStringLiteral("K%1x").arg(n);
        // A user needs a person nobody else is.
        const std::string person = "表驱人员" + std::to_string(n);
        // Inserted before the form opens so that its list of persons contains the new one. It is
        // done for each screen, although only a form with a PersonnelID input makes use of it.
        site_->Exec("insert into BasePersonnel(Name,OfficeID,PersonnelTypeID,Enabled) "
                    "values('" +
                        person +
                        "',(select min(ID) from BaseOffice),"
                        "(select min(ID) from DictPersonnelType),1);");
        ASSERT_TRUE(TScreenRegistry::Instance().HasClass(def.PageClass));
        ASSERT_TRUE(TScreenRegistry::Instance().HasClass(def.DetailClass));
        main->CloseAllTab();
        messages.clear();
        TFormTmpltPage* page = OpenPage(def.PageClass);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        const int before = Rows(page);

        // Add.
        QPointer<TFormTmpltDetail> add = Open(page, page->ActAdd);
        ASSERT_TRUE(add);
        auto* form = static_cast<TFormCodeDetail*>(add.data());
        FillInputs(form, tag);
        // FillInputs may have settled on a person who already has a user. findText looks for the
        // whole text, so 表驱人员1 is not confused with 表驱人员10.
        if (auto* p = form->PnlInput->findChild<TMyComboBox*>("PersonnelID"))
            p->setCurrentIndex(p->findText(QString::fromStdString(person)));
        form->BtnSave->click();
        ASSERT_FALSE(messages.empty());
        ASSERT_EQ(messages.back(), U("已保存"));
        // Saving writes the new record's ID into the form. "0" is what a form holds whose record
        // was not saved.
        const QString id = form->RecordID;
        ASSERT_NE(id, QStringLiteral("0"));
        EXPECT_EQ(Rows(page), before + 1);
        form->close();
        Flush();

        // Correct.
        const catalogue::TInputDef& key = FirstText(def);
        // The record is found by ID, as its position in the list depends on the list's order.
        ASSERT_TRUE(Locate(page, "ID", id));
        QPointer<TFormTmpltDetail> cor = Open(page, page->ActCor);
        ASSERT_TRUE(cor);
        TMyEdit* edit = Edit(cor, key.Name);
        ASSERT_NE(edit, nullptr);
        // The address difference gives the input's index in the definition, starting at 0. If the
        // name is the second input of screen 3, the index is 1 and the text expected is K3x2, just
        // as FillInputs wrote it.
        EXPECT_EQ(edit->text(), tag + QString::number(1 + (&key - def.Inputs.data())));
        edit->setText(tag + "c");
        cor->BtnSave->click();
        Flush();
        EXPECT_FALSE(cor);
        ASSERT_TRUE(Locate(page, "ID", id));
        EXPECT_EQ(
            QString::fromStdString(page->GridPage->DataSet().FieldByName(key.Label).AsString()),
            tag + "c");

        // View.
        QPointer<TFormTmpltDetail> view = Open(page, page->ActDetail);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->BtnSave->isEnabled());
        EXPECT_EQ(Edit(view, key.Name)->text(), tag + "c");
        view->close();
        Flush();

        // Delete.
        ASSERT_TRUE(Locate(page, "ID", id));
        page->ActDelExecute();
        EXPECT_FALSE(Locate(page, "ID", id));
        EXPECT_EQ(Rows(page), before);
        EXPECT_EQ(messages.back(), U("已保存"));  // nothing went wrong after the saves
    }
}

TEST_F(TemplatesTest, DrugCodeFillsCodesKeepsStatisticsAndManufacturerAndShowsDisabledInRed) {
    TFormTmpltPage* page = OpenPage("TFormDrugCodePage");
    QPointer<TFormTmpltDetail> add = Open(page, page->ActAdd);
    auto* form = static_cast<TFormCodeDetail*>(add.data());
    // Fills the other inputs with valid values first, so that only the codes, statistics and
    // manufacturer matter in what follows. It also ticks the first statistics item, which is
    // undone below.
    FillInputs(form, "DRUGX");

    // Leaving the name asks the server for both codes, overwriting what was typed.
    Edit(form, "CodePy")->setText("typed");
    Edit(form, "_Name")->setText(U("阿莫西林胶囊"));
    // Stands for the focus leaving the name input. The text typed into CodePy just before must be
    // gone afterwards.
    form->NameExit();
    const QString py = QString::fromStdString(ChineseCode("阿莫西林胶囊", "Py"));
    const QString wb = QString::fromStdString(ChineseCode("阿莫西林胶囊", "Wb86"));
    EXPECT_FALSE(py.isEmpty());
    EXPECT_FALSE(wb.isEmpty());
    EXPECT_EQ(Edit(form, "CodePy")->text(), py);
    EXPECT_EQ(Edit(form, "CodeWb")->text(), wb);

    // The statistics group lists the dictionary's items.
    auto* stat = form->PnlInput->findChild<TMyCheckGroup*>("StatItem");
    QStringList expected;
    // The expected list keeps the order of Dicts, and the comparison below includes that order.
    for (const protocol::TDict& d : Dicts)
        if (d.ListName == "药品统计项") expected << QString::fromStdString(d.ListValue);
    // One item is unticked and another ticked below, which takes at least two.
    ASSERT_GE(expected.size(), 2);
    EXPECT_EQ(stat->Items(), expected);
    stat->SetChecked(0, false);
    stat->SetChecked(1, true);

    // The manufacturer chosen by its key shows its name.
    const std::string maker_id = site_->Value("select min(ID) from DictManufacturer");
    const std::string maker = site_->Value("select Name from DictManufacturer where ID=" + maker_id);
    // findChild compares names exactly, so the unusual capital F belongs here; the column in the
    // SQL below is spelt ManufacturerID.
    auto* lookup = form->PnlInput->findChild<TMyEditGrid*>("ManuFacturerID");
    lookup->SetKeyValue(QString::fromStdString(maker_id));
    EXPECT_EQ(lookup->text(), QString::fromStdString(maker));
    form->BtnSave->click();
    ASSERT_EQ(messages.back(), U("已保存"));
    const std::string id = form->RecordID.toStdString();
    // The ticked items are stored as one text with a comma before and after. With only the second
    // item ticked that is a comma, its name and another comma.
    EXPECT_EQ(site_->Value("select StatItem from BaseDrugCode where ID=" + id),
              "," + expected[1].toStdString() + ",");
    EXPECT_EQ(site_->Value("select ManufacturerID from BaseDrugCode where ID=" + id), maker_id);
    EXPECT_EQ(site_->Value("select CodeWb from BaseDrugCode where ID=" + id), wb.toStdString());
    form->close();
    Flush();

    // Correcting keeps what the form did not touch.
    ASSERT_TRUE(Locate(page, "ID", QString::fromStdString(id)));
    QPointer<TFormTmpltDetail> cor = Open(page, page->ActCor);
    auto* cform = static_cast<TFormCodeDetail*>(cor.data());
    auto* clookup = cform->PnlInput->findChild<TMyEditGrid*>("ManuFacturerID");
    EXPECT_EQ(clookup->text(), QString::fromStdString(maker));
    auto* cstat = cform->PnlInput->findChild<TMyCheckGroup*>("StatItem");
    EXPECT_FALSE(cstat->Checked(0));
    EXPECT_TRUE(cstat->Checked(1));
    // Only the status is changed here. Manufacturer and statistics have to come back from this
    // save exactly as they were loaded, not blank.
    cform->PnlInput->findChild<TMyComboBox*>("_Enabled")
        ->setCurrentIndex(
            cform->PnlInput->findChild<TMyComboBox*>("_Enabled")->findText(U("停用")));
    cform->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Value("select ManufacturerID from BaseDrugCode where ID=" + id), maker_id);
    EXPECT_EQ(site_->Value("select StatItem from BaseDrugCode where ID=" + id),
              "," + expected[1].toStdString() + ",");
    EXPECT_EQ(site_->Value("select Enabled from BaseDrugCode where ID=" + id), "0");

    // "停用" rows are drawn on red, the others not.
    protocol::TDataSet& ds = page->GridPage->DataSet();
    ASSERT_TRUE(page->GridPage->OnPrepareCanvas);
    // Walks through the list to the first row whose status is as asked and hands that row to the
    // grid's paint callback. A fresh style option is used per call, so no colour is carried over.
    // The walk moves the data set's current record.
    const auto colour = [&](bool disabled) {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const bool row_disabled = ds.FieldByName("启用状态").AsString() == "停用";
            if (row_disabled != disabled) continue;
            QStyleOptionViewItem option;
            page->GridPage->OnPrepareCanvas(static_cast<int>(ds.ViewCurrent()), 0, option);
            return option.backgroundBrush.color();
        }
        // No row with that status gives an invalid colour, which is not equal to red and so fails
        // the first of the two expectations.
        return QColor();
    };
    EXPECT_EQ(colour(true), QColor(Qt::red));
    EXPECT_NE(colour(false), QColor(Qt::red));
}

TEST_F(TemplatesTest, UserPasswordIsStoredAsDigestAndKeptWhenLeftEmpty) {
    site_->Exec("insert into BasePersonnel(Name,OfficeID,PersonnelTypeID,Enabled) values"
                "('口令人员甲',(select min(ID) from BaseOffice),(select min(ID) from DictPersonnelType),1),"
                "('口令人员乙',(select min(ID) from BaseOffice),(select min(ID) from "
                "DictPersonnelType),1);");
    TFormTmpltPage* page = OpenPage("TFormUserPage");
    // Adds a user through the form and returns the form's RecordID, read before the form is
    // closed. "0" therefore means the save was refused, and the reason is in messages.back(). The
    // form is closed in both cases, so the next call is not refused for an open add tab.
    const auto add_user = [&](const char* name, const char* person, const QString& password) {
        QPointer<TFormTmpltDetail> f = Open(page, page->ActAdd);
        Edit(f, "_Name")->setText(U(name));
        Edit(f, "EdtPassword")->setText(password);
        auto* group = f->PnlInput->findChild<TMyComboBox*>("UserGroupID");
        group->setCurrentIndex(0);
        auto* who = f->PnlInput->findChild<TMyComboBox*>("PersonnelID");
        who->setCurrentIndex(who->findText(U(person)));
        EXPECT_EQ(f->PnlInput->findChild<QLabel*>("LblPasswordNote")->text().isEmpty(), false);
        f->BtnSave->click();
        const QString id = f->RecordID;
        f->close();
        Flush();
        return id;
    };
    const auto can_login = [](const QString& id, const QString& password) {
        // Login sets the global session token. It is put back afterwards, so that the open screens
        // go on working as the administrator.
        const std::string token = SessionToken;
        bool ok = true;
        try {
            // A refused login arrives as an exception. The returned login data is dropped on
            // purpose, so LoginInfo still describes the administrator.
            Login(id.toStdString(), Md5Hex(password).toStdString());
        } catch (const std::exception&) {
            ok = false;
        }
        SessionToken = token;
        return ok;
    };

    // A new account is linked to nobody until a person is chosen, and the password note
    // stands beside the password.
    {
        QPointer<TFormTmpltDetail> f = Open(page, page->ActAdd);
        auto* who = f->PnlInput->findChild<TMyComboBox*>("PersonnelID");
        // The selection must start empty. A preselected first person would let a user be saved for
        // somebody nobody chose.
        EXPECT_EQ(who->currentIndex(), -1) << who->currentText().toStdString();
        const QRect password = Edit(f, "EdtPassword")->geometry();
        const QRect note = f->PnlInput->findChild<QLabel*>("LblPasswordNote")->geometry();
        EXPECT_EQ(note.top(), password.top());
        EXPECT_GT(note.left(), password.right());
        Edit(f, "_Name")->setText(U("无人用户"));
        Edit(f, "EdtPassword")->setText("x");
        f->PnlInput->findChild<TMyComboBox*>("UserGroupID")->setCurrentIndex(0);
        f->BtnSave->click();
        Flush();
        EXPECT_EQ(messages.back(), U("请选择：对应人员"));
        EXPECT_EQ(site_->Value("select count(*) from BaseUser where Name='无人用户'"), "0");
        f->close();
        Flush();
    }

    // Without a site default a new user needs a password.
    CommonSets.DefaultPassword.clear();
    EXPECT_EQ(add_user("口令用户零", "口令人员甲", ""), "0");
    EXPECT_EQ(messages.back(), U("请正确填写：登录密码"));
    EXPECT_EQ(site_->Value("select count(*) from BaseUser where Name='口令用户零'"), "0");

    // With one, an empty password stores its digest.
    CommonSets.DefaultPassword = "246810";
    // The refused attempt above saved nothing, so 口令人员甲 is still without a user and can be given
    // to this one.
    const QString first = add_user("口令用户一", "口令人员甲", "");
    ASSERT_NE(first, "0");
    EXPECT_TRUE(can_login(first, "246810"));
    const QString second = add_user("口令用户二", "口令人员乙", "Secret-2");
    EXPECT_TRUE(can_login(second, "Secret-2"));
    // A password typed in takes the place of the default and is not accepted alongside it.
    EXPECT_FALSE(can_login(second, "246810"));

    // Correcting without a password keeps it; with one replaces it.
    page->ActSearchExecute();
    ASSERT_TRUE(Locate(page, "ID", second));
    QPointer<TFormTmpltDetail> cor = Open(page, page->ActCor);
    EXPECT_EQ(cor->PnlInput->findChild<QLabel*>("LblPasswordNote")->text(),
              U("登录密码留空表示不修改"));
    // The input stays blank although a password exists; a blank input is how the form recognises
    // that the password is to be kept.
    EXPECT_EQ(Edit(cor, "EdtPassword")->text(), QString());
    Edit(cor, "_Name")->setText(U("口令用户二改"));
    cor->BtnSave->click();
    Flush();
    EXPECT_TRUE(can_login(second, "Secret-2"));
    ASSERT_TRUE(Locate(page, "ID", second));
    // The earlier form closed itself when it was saved, which emptied the pointer, so it can take
    // the second form.
    cor = Open(page, page->ActCor);
    Edit(cor, "EdtPassword")->setText("Other-3");
    cor->BtnSave->click();
    Flush();
    EXPECT_TRUE(can_login(second, "Other-3"));
    EXPECT_FALSE(can_login(second, "Secret-2"));

    // The same person cannot have two users.
    EXPECT_EQ(add_user("口令用户三", "口令人员乙", "x"), "0");
    EXPECT_EQ(messages.back(), U("对应人员已有用户，无法保存"));
}

TEST_F(TemplatesTest, UserGroupRightsTreeStoresTheCheckedCodes) {
    TFormTmpltPage* page = OpenPage("TFormUserGroupPage");
    QPointer<TFormTmpltDetail> add = Open(page, page->ActAdd);
    auto* tree = add->PnlInput->findChild<TMyCheckTree*>("RightsList");
    ASSERT_NE(tree->Root(), nullptr);
    EXPECT_EQ(tree->Root()->text(0), U("所有权限"));
    // The design and column rights are among the nodes.
    QStringList codes;
    // Collects the codes of the whole tree, the root included. A std::function is needed because
    // the lambda calls itself, and capturing by reference lets it see the variable it is stored
    // in.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        codes << TMyCheckTree::CodeOf(item);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    walk(tree->Root());
    EXPECT_TRUE(codes.contains("850000"));
    EXPECT_TRUE(codes.contains("860000"));
    // Functions only for the insurance interfaces are left out.
    EXPECT_FALSE(codes.contains(QString::fromStdString(
        site_->Value("select min(Code) from BaseFunction where OnlyYb=1 and IsHIS=1"))));

    QTreeWidgetItem* module = tree->Root()->child(0);
    ASSERT_NE(module, nullptr);
    module->setCheckState(0, Qt::Checked);
    const QString value = tree->Value();
    // The value is a list of codes, each followed by a comma. It begins with the module's own
    // code, so the root puts nothing in front of it.
    EXPECT_TRUE(value.startsWith(TMyCheckTree::CodeOf(module) + ","));
    Edit(add, "_Name")->setText(U("树形分组"));
    add->BtnSave->click();
    const QString id = add->RecordID;
    add->close();
    Flush();
    // The stored text must equal the tree's value character for character, since the view below
    // ticks its nodes from it.
    EXPECT_EQ(QString::fromStdString(
                  site_->Value("select RightsList from DictUserGroup where ID=" + id.toStdString())),
              value);

    ASSERT_TRUE(Locate(page, "ID", id));
    QPointer<TFormTmpltDetail> view = Open(page, page->ActDetail);
    auto* shown = view->PnlInput->findChild<TMyCheckTree*>("RightsList");
    EXPECT_EQ(shown->Value(), value);
    EXPECT_TRUE(shown->Locked());
}

TEST_F(TemplatesTest, MainWindowFunctionsOpenTheirCatalogueScreens) {
    QSet<QString> opened;
    for (const TFunctionRow& row : TScreenRegistry::Instance().Functions()) {
        const TScreenDef* def = catalogue::FindScreen(row.ClassName);
        // The function list also contains screens that are not built from the catalogue table;
        // these are passed over.
        if (!def) continue;
        SCOPED_TRACE(row.Function.toStdString());
        // Emptied for each function, so a message found below belongs to the screen just opened.
        messages.clear();
        QWidget* screen = OpenFunction(row.Module, row.Function);
        auto* page = qobject_cast<TFormCodePage*>(screen);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), row.ClassName);
        EXPECT_EQ(page->windowTitle(), row.Function);  // the function name is the caption
        EXPECT_EQ(page->PageName, QString::fromLatin1(def->PageName));
        EXPECT_GT(page->GridPage->ColumnCount(), 0);
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        opened.insert(row.ClassName);
    }
    // The function list reaches every list of the table.
    EXPECT_EQ(opened.size(), static_cast<qsizetype>(catalogue::ScreenDefs().size()));
}

// A list with rows as the user sees it; the picture goes where ORVANE_SCREENSHOT says.
TEST_F(TemplatesTest, ListScreenRendersItsRows) {
    site_->Exec("insert into DictDepartment(Name,Memo) values"
                "('门诊部','一楼'),('住院部','二楼至五楼'),('医技部','');");
    main->resize(1000, 600);
    auto* page = qobject_cast<TFormTmpltPage*>(OpenFunction(U("基础设置"), U("部门管理")));
    ASSERT_NE(page, nullptr);
    Flush();
    ASSERT_GE(Rows(page), 3);
    const QImage image = main->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Rows drawn: the grid's area holds more than one colour.
    const QRect grid(page->GridPage->mapTo(main.get(), QPoint(0, 0)), page->GridPage->size());
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough of a sample; at least three different colours
    // have to turn up.
    for (int y = grid.top(); y < grid.bottom(); y += 3)
        for (int x = grid.left(); x < grid.right(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2);
    // Without the variable no file is written and the test rests on the colour count alone.
    const QString target = qEnvironmentVariable("ORVANE_SCREENSHOT");
    if (!target.isEmpty()) {
        EXPECT_TRUE(image.save(target));
    }
}

// ---- The report template.

// A report over the function list with one list criterion.
class TTestReport : public TFormTmpltReport {
  public:
    // The panel is the parent of the combo box and deletes it. The caption 模块 is also the text
    // named in the message when a required choice is missing.
    TTestReport() {
        CbbMain = new TMyComboBox(PnlInput);
        CbbMain->setObjectName(QStringLiteral("CbbMain"));
        CbbMain->SetLabelCaption(QStringLiteral("模块"));
        CbbMain->setGeometry(60, 8, 100, 24);
        ReportName = QStringLiteral("DefaultList");
    }
    // Turns the criteria into ReportParam and only then calls the base class, which runs the query
    // with it. Setting the parameters after that call would affect the next query instead.
    void BtnReportClick() override {
        ReportParam.RsName = pivot ? "ClinicChargeKindSum" : "AllRights";
        TReportWhere where;
        if (pivot)
            where.Between(QStringLiteral("日期"), QStringLiteral("2000-01-01"),
                          QStringLiteral("2100-12-31"));
        else
            where.Equal(QStringLiteral("IsMain"), CbbMain->currentText());
        ReportParam.SearchStr = where.Text().toStdString();
        ReportParam.ParamTop = "-1";
        ReportParam.IsPivot = pivot;
        TFormTmpltReport::BtnReportClick();
    }
    TMyComboBox* CbbMain;
    bool pivot = false;

  protected:
    // The base class goes first, then the choices are added. Selecting index 0 makes 所有 the
    // criterion the report starts with.
    void FormShow() override {
        TFormTmpltReport::FormShow();
        for (const char* v : {"所有", "1", "0"})
            CbbMain->AddItem(QString::fromUtf8(v), QString::fromUtf8(v));
        CbbMain->setCurrentIndex(0);
    }
};

TEST_F(TemplatesTest, ReportQueryLeavesOutListCriteriaAtAll) {
    auto report = std::make_unique<TTestReport>();
    report->show();
    Flush();
    EXPECT_TRUE(report->BtnDesign->isEnabled());  // administrator: "All"
    // The handler is called directly. Only a query brings a layout, which HasLayout confirms
    // further down, so at this point there is nothing to print.
    report->BtnPrintClick();                      // before a query: no layout, nothing printed
    EXPECT_TRUE(printed.empty());

    report->BtnReport->click();
    EXPECT_EQ(report->ReportParam.SearchStr, "");
    EXPECT_EQ(std::to_string(report->GridReport->DataSet().RecordCount()),
              site_->Value("select count(*) from BaseFunction"));
    EXPECT_EQ(report->BDSReport.RecordCount(), report->GridReport->DataSet().RecordCount());
    // The query is complete when click() returns: the button is back and the waiting text is
    // hidden again, though its wording can still be read.
    EXPECT_FALSE(report->BtnReport->isHidden());
    EXPECT_TRUE(report->LblWaiting->isHidden());
    EXPECT_EQ(report->LblWaiting->text(), U("正在查询，请稍等..."));
    EXPECT_TRUE(report->HasLayout());

    report->CbbMain->setCurrentIndex(1);
    report->BtnReport->click();
    EXPECT_EQ(QString::fromStdString(report->ReportParam.SearchStr), U("where IsMain='1'"));
    const std::string modules = site_->Value("select count(*) from BaseFunction where IsMain=1");
    EXPECT_EQ(std::to_string(report->GridReport->DataSet().RecordCount()), modules);
    // Makes sure the criterion really narrows the list. If both counts were the same, the check
    // before it would pass even with the criterion ignored.
    EXPECT_NE(modules, site_->Value("select count(*) from BaseFunction"));

    report->BtnPrint->click();
    ASSERT_EQ(printed.size(), 1u) << (messages.empty() ? "" : messages.back().toStdString());
    // The first row in the order of Code is the one looked for in the PDF, so a print without its
    // data rows would fail.
    const QString first = QString::fromStdString(
        site_->Value("select top 1 Name from BaseFunction where IsMain=1 order by Code"));
    EXPECT_TRUE(PdfText(printed.front()).contains(first));

    // A cross tab: "GetPivotRs" with the date range.
    report->pivot = true;
    report->BtnReport->click();
    EXPECT_TRUE(report->GridReport->DataSet().FindColumn("合计") >= 0)
        << (messages.empty() ? "" : messages.back().toStdString());
    EXPECT_TRUE(report->GridReport->DataSet().FindColumn("日期") >= 0);

    // Criteria are checked before anything is sent.
    report->pivot = false;
    // Once the criterion is required, index -1 no longer passes. The message asks for a choice and
    // names the criterion's caption.
    report->CbbMain->SetNotNull(true);
    report->CbbMain->setCurrentIndex(-1);
    report->BtnReport->click();
    EXPECT_EQ(messages.back(), U("请选择：模块"));
    EXPECT_EQ(report->GridReport->DataSet().FindColumn("合计") >= 0, true);  // grid untouched
}

TEST_F(TemplatesTest, ReportDesignAndColumnsFollowTheRights) {
    // Set before the report is built, so that both the button and the grid see the reduced rights
    // from the start.
    LoginInfo.Rights = "110000,";
    TTestReport report;
    report.show();
    Flush();
    EXPECT_FALSE(report.BtnDesign->isEnabled());
    EXPECT_FALSE(report.GridReport->EnabledColumnSets());
    // After this query the report has a result to design for, so the missing right is what keeps
    // the designer from opening.
    report.BtnReport->click();
    report.BtnDesignClick();
    EXPECT_EQ(report.Designer(), nullptr);
}

// ---- Bills: a server whose scripts define a stock receipt and a stocktake.

const char* const kBillSublists = R"lua(
Sublists.WarehouseIn = {
  sql = "select ID,MainID,Code as 编码,LocationID as 库位,Price as 单价,Quantity as 数量," ..
    "ExpireDate as 有效期,BatchNo as 批号,ManufacturerID as 生产企业,LicenseNo as 批准文号" ..
    " from WarehouseInItem where MainID={main} order by ID",
  hiding = 2,
  read = Anyone,
}
Sublists.WarehouseCheck = {
  sql = "select ID,MainID,Code as 编码,AccountQuantity as 账面数量,CheckQuantity as 盘点数量" ..
    " from WarehouseCheckItem where MainID={main}",
  order = "编码",
  condition = true,
  hiding = 2,
  read = Anyone,
}
)lua";

// The keys repeat the SheetName of the two test forms, and the columns repeat the object names of
// their header inputs. Renaming one side means renaming the other.
const char* const kBillSheets = R"lua(
Sheets.WarehouseIn = {table = "WarehouseIn", columns = "ID,HandleSN,Kind,WarehouseKindID,WarehouseID,Memo",
                      write = Anyone}
Sheets.WarehouseCheck = {table = "WarehouseCheck", columns = "ID,HandleSN,Kind,WarehouseID,Memo,IsFinish",
                         write = Anyone}
)lua";

// Departments to process; the first is processed already.
const char* const kProcessRs = R"lua(
RecordSets.TestProcess = {
  sql = "select 0 as 选择,ID,Name as 名称,case when ID=1 then '已处理' else '' end as 状态 from DictDepartment",
  order = "ID",
  read = Anyone,
}
)lua";

// The drug codes with their insurance columns.
const char* const kYbPage = R"lua(
Pages.YbCodeDrug = {
  sql = "select ID,Code as 药品编码,Name as 药品名称,CodeYb as 医保编码,CodeNb as 农保编码," ..
    "case when isnull(CodeYb,'')='' then '未对应' else '已对应' end as 医保对应状态 from BaseDrugCode",
  order = "药品编码",
  read = Anyone,
}
)lua";


// Creates a header input on the form's panel, which becomes its parent and deletes it. The object
// name is the column the value belongs to, and the label is what a message about missing input
// shows.
TMyEdit* HeaderEdit(TFormTmpltDetail* f, const char* name, const char* label, bool required) {
    auto* e = new TMyEdit(f->PnlInput);
    e->setObjectName(QString::fromLatin1(name));
    e->SetLabelCaption(QString::fromUtf8(label));
    e->SetNotNull(required);
    f->PlaceInput(e);
    return e;
}

// A stock receipt with three required header inputs, item lines and a date editor for the expiry
// column. SetCtrls loads the lines in add mode too, where the result is a grid made up of blank
// lines.
class TTestWarehouseIn : public TFormTmpltDetailMix {
  public:
    TTestWarehouseIn() {
        SheetName = QStringLiteral("WarehouseIn");
        // The column that identifies a line. It is the one named in the message when two lines
        // carry the same value.
        SublistKeyField = QStringLiteral("编码");
        Kind = HeaderEdit(this, "Kind", "入库类型", true);
        WarehouseKindID = HeaderEdit(this, "WarehouseKindID", "药品类别", true);
        WarehouseID = HeaderEdit(this, "WarehouseID", "药库", true);
        Expire = new TMyDate(PnlInput);
        Expire->setObjectName(QStringLiteral("DtExpire"));
        // The caption is the same as the grid column's name, and it is over the cells of that
        // column that the editor appears.
        Expire->SetLabelCaption(QStringLiteral("有效期"));
        AddGridEditor(Expire);
    }
    void SetCtrls() override { SetGridSublist(); }
    void SetGridSublist() override {
        SublistParam = {"WarehouseIn", RecordID.toStdString(), "", ""};
        LoadSublist();
        // Comes after loading, because loading replaces the rows. Blank lines are added until the
        // grid has CommonSets.ItemRecs of them, so two saved lines are followed by ItemRecs - 2
        // blank ones.
        AppendFillerLines();
    }
    TMyEdit *Kind, *WarehouseKindID, *WarehouseID;
    TMyDate* Expire;
};

// A stocktake whose lines come from the server and are not typed in: BtnLoad creates the document,
// and only afterwards are there lines to edit and save.
class TTestWarehouseCheck : public TFormTmpltDetailMixInit {
  public:
    TTestWarehouseCheck() {
        SheetName = QStringLiteral("WarehouseCheck");
        SublistKeyField = QStringLiteral("编码");
        Kind = HeaderEdit(this, "Kind", "盘点类型", true);
        WarehouseID = HeaderEdit(this, "WarehouseID", "药库", true);
        IsFinish = HeaderEdit(this, "IsFinish", "完成", false);
        // The input is never shown. It carries the finished flag, which is 0 in the table after
        // loading and 1 after the final save.
        IsFinish->hide();
    }
    void BtnLoadClick() override { LoadDocument(QStringLiteral("WarehouseCheck"), IsFinish); }
    void SetCtrls() override {
        FinishMarker = IsFinish;
        // In add mode the document does not exist yet, so there are no lines to ask for; they are
        // loaded once BtnLoad has created it.
        if (Mode != QLatin1String("ActAdd")) SetGridSublist();
    }
    void SetGridSublist() override {
        // Passes the text of the search bar as the condition, which the WarehouseCheck script
        // allows with condition = true. The receipt passes an empty one.
        SublistParam = {"WarehouseCheck", RecordID.toStdString(), SublistSearch.toStdString(), ""};
        LoadSublist();
    }
    TMyEdit *Kind, *WarehouseID, *IsFinish;
};

// Logs in like TemplatesTest but has no main window, so each test creates and shows its own form.
// Confirmation and print handlers are not replaced here.
class BillTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Pairs the name of a server call with the Lua text that adds definitions to it, so the
        // forms below find their lists, header tables and pages.
        site_ = new test::SiteServer("", {{"GetSublist", kBillSublists},
                                          {"SingleSheet", kBillSheets},
                                          {"GetRs", kProcessRs},
                                          {"GetPage", kYbPage}});
    }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override {
        old_box_ = SetMessageBoxHandler([this](TMessageKind, const QString&, const QString& text) {
            messages.push_back(text);
        });
        ServerHost = "127.0.0.1";
        ServerPort = site_->port();
        SessionToken.clear();
        LoginInfo = Login("1", Md5Hex(QString::fromLatin1(test::kAdminPassword)).toStdString());
        CommonSets = GetCommonSets();
        // The tests type into lines up to the fourth, so the blank lines must reach that far. A
        // failed assertion in SetUp keeps the test body from running.
        ASSERT_GE(CommonSets.ItemRecs, 5);
    }
    void TearDown() override {
        // Deletes the forms that closed themselves while the recording handler is still in place.
        Flush();
        SetMessageBoxHandler(old_box_);
        SessionToken.clear();
        LoginInfo = {};
    }

    // Types into a cell as the user does.
    static void Type(TFormTmpltDetailMix* f, int row, const char* column, const QString& value) {
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        QAbstractItemModel* m = f->GridSublist->Model();
        ASSERT_TRUE(m->setData(m->index(row, c), value, Qt::EditRole));
    }
    // Reads the mark that tells the save what to do with a line. As the tests below show, 1 is a
    // new line, 2 a changed one, and 0 a line as loaded from the server.
    static int Status(TFormTmpltDetailMix* f, int row) {
        protocol::TDataSet& ds = f->GridSublist->DataSet();
        return std::stoi(ds.ViewString(row, ds.ColumnIndex("UpdateStatus")));
    }

    static test::SiteServer* site_;
    std::vector<QString> messages;

  private:
    TMessageBoxHandler old_box_;
};

test::SiteServer* BillTest::site_ = nullptr;

TEST_F(BillTest, BillSavesInsertedChangedAndDeletedLinesAndIgnoresFillers) {
    auto* form = new TTestWarehouseIn();
    // The form deletes itself when the bill is finished, so it is created with new and watched
    // through this pointer instead of being owned by the test.
    QPointer<TTestWarehouseIn> alive(form);
    form->Mode = QStringLiteral("ActAdd");
    form->RecordID = QStringLiteral("0");
    form->resize(900, 600);
    form->show();
    Flush();
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    protocol::TDataSet& items = form->GridSublist->DataSet();
    ASSERT_EQ(static_cast<int>(items.RecordCount()), CommonSets.ItemRecs);  // all filler lines
    EXPECT_EQ(items.ViewString(0, items.ColumnIndex("序号")), "1");
    EXPECT_EQ(Status(form, 0), 1);

    // Nothing filled: nothing saved.
    form->Kind->setText(U("采购入库"));
    form->WarehouseKindID->setText(QString::fromStdString(site_->Value("select min(ID) from DictDrugKind")));
    form->WarehouseID->setText(QString::fromStdString(site_->Value("select min(ID) from BaseWarehouse")));
    // Counted before the refused save, to show that not even a header without lines was written.
    const std::string headers = site_->Value("select count(*) from WarehouseIn");
    form->BtnTmpSave->click();
    EXPECT_EQ(messages.back(), U("未录入有效数据，无法保存"));
    EXPECT_EQ(site_->Value("select count(*) from WarehouseIn"), headers);

    for (int row = 0; row < 2; ++row) {
        Type(form, row, "编码", QStringLiteral("BILL%1").arg(row + 1));
        Type(form, row, "数量", QStringLiteral("5"));
        Type(form, row, "单价", QStringLiteral("1.5"));
    }
    EXPECT_EQ(Status(form, 0), 1);  // a new line stays new when typed into
    form->BtnTmpSave->click();
    ASSERT_EQ(messages.back(), U("已保存"));
    // The first save turns the form from adding to correcting. Without that the second save would
    // create another bill.
    EXPECT_EQ(form->Mode, U("ActCor"));
    const std::string id = form->RecordID.toStdString();
    EXPECT_EQ(site_->Value("select count(*) from WarehouseInItem where MainID=" + id), "2");
    // The save reloaded the lines, so the two saved ones and the blank ones together make up
    // ItemRecs again. The reference to the data set stays valid through the reload.
    EXPECT_EQ(static_cast<int>(items.RecordCount()),
              CommonSets.ItemRecs);  // reloaded and filled up
    EXPECT_EQ(Status(form, 0), 0);

    // Change line 1, clear line 2, fill a filler line; the rest stay blank.
    Type(form, 0, "数量", QStringLiteral("7"));
    // A loaded line goes from 0 to 2 when a cell changes, while a new line keeps its 1.
    EXPECT_EQ(Status(form, 0), 2);
    // Clearing works on the grid's current line, so the second line has to be selected first.
    form->GridSublist->setCurrentIndex(
        form->GridSublist->Model()->index(1, items.ColumnIndex("编码")));
    form->MenuItemClearLineClick();
    EXPECT_EQ(items.ViewString(1, items.ColumnIndex("编码")), "");
    EXPECT_EQ(items.ViewString(1, items.ColumnIndex("序号")), "2");  // the number stays
    // Index 2 is the first blank line after the two saved ones, so it is inserted and not updated.
    Type(form, 2, "编码", QStringLiteral("BILL3"));
    Type(form, 2, "数量", QStringLiteral("1"));
    Type(form, 2, "单价", QStringLiteral("2"));
    form->BtnTmpSave->click();
    ASSERT_EQ(messages.back().toStdString(), "已保存");
    EXPECT_EQ(std::stoi(site_->Value("select count(*) from WarehouseIn")),
              std::stoi(headers) + 1);  // corrected
    // One save carries three kinds of change: BILL1 goes from 5 to 7, BILL2 was cleared and is
    // deleted, BILL3 is new. The remaining blank lines leave no trace.
    EXPECT_EQ(site_->Rows("select Code,cast(Quantity as int) from WarehouseInItem where MainID=" + id + " order by Code", ":"),
              "BILL1:7,BILL3:1");

    // Saving with "完成" closes the bill.
    form->BtnSave->click();
    Flush();
    EXPECT_FALSE(alive);
}

TEST_F(BillTest, DuplicateKeysAndEditorsOverTheFocusedCell) {
    auto form = std::make_unique<TTestWarehouseIn>();
    form->Mode = QStringLiteral("ActAdd");
    form->AllowDuplicates = false;
    form->resize(900, 600);
    form->show();
    Flush();
    protocol::TDataSet& items = form->GridSublist->DataSet();
    Type(form.get(), 0, "编码", QStringLiteral("DUP1"));
    Type(form.get(), 1, "编码", QStringLiteral("DUP2"));
    // The third line between them stays blank, which shows that blank lines are not taken for
    // duplicates of each other.
    Type(form.get(), 3, "编码", QStringLiteral("DUP1"));
    form->BtnSave->click();
    EXPECT_EQ(messages.back(), U("编码DUP1有重复记录，无法保存"));
    // The list is put on the second of the two equal lines. Record numbers start at 1, so row
    // index 3 is record 4.
    EXPECT_EQ(items.RecNo(), 4u);
    EXPECT_EQ(site_->Value("select count(*) from WarehouseInItem where Code like 'DUP%'"), "0");

    // The date editor floats over the expiry cell with its value.
    Type(form.get(), 0, "有效期", QStringLiteral("2030-01-31"));
    const QModelIndex cell = form->GridSublist->Model()->index(0, items.ColumnIndex("有效期"));
    form->GridSublist->setCurrentIndex(cell);
    Flush();
    ASSERT_EQ(form->ActiveEditor(), form->Expire);
    EXPECT_TRUE(form->Expire->isVisible());
    EXPECT_EQ(form->Expire->text(), QStringLiteral("2030-01-31"));
    const QRect rect = form->GridSublist->visualRect(cell);
    // The cell's place is known within the grid's viewport and is converted to the form's
    // coordinates, in which the floating editor is positioned.
    EXPECT_EQ(form->Expire->geometry().topLeft(),
              form->GridSublist->viewport()->mapTo(form.get(), rect.topLeft()));
    EXPECT_EQ(form->Expire->width(), rect.width() + 2);
    // Another column hides it again.
    form->GridSublist->setCurrentIndex(
        form->GridSublist->Model()->index(0, items.ColumnIndex("数量")));
    EXPECT_FALSE(form->Expire->isVisible());
}

TEST_F(BillTest, StocktakeIsInitialisedByTheServerThenEditedAndFinished) {
    auto* form = new TTestWarehouseCheck();
    QPointer<TTestWarehouseCheck> alive(form);
    form->Mode = QStringLiteral("ActAdd");
    form->resize(900, 600);
    form->show();
    Flush();
    // Before the document exists, loading is the only thing offered; the two save buttons appear
    // in its place afterwards.
    EXPECT_TRUE(form->BtnSave->isHidden());
    EXPECT_TRUE(form->BtnTmpSave->isHidden());
    EXPECT_FALSE(form->BtnLoad->isHidden());

    form->Kind->setText(U("月末盘点"));
    form->WarehouseID->setText(QString::fromStdString(site_->Value("select min(ID) from BaseWarehouse")));
    form->BtnLoad->click();
    ASSERT_EQ(messages.back(), U("载入数据"));
    EXPECT_EQ(form->Mode, U("ActCor"));
    EXPECT_FALSE(form->BtnSave->isHidden());
    EXPECT_TRUE(form->BtnLoad->isHidden());
    const std::string id = form->RecordID.toStdString();
    // The number of lines is taken from the server, because the test does not know how many drugs
    // the warehouse has. It is used again at the end.
    const std::string drugs = site_->Value("select count(*) from WarehouseCheckItem where MainID=" + id);
    ASSERT_NE(drugs, "0");
    protocol::TDataSet& items = form->GridSublist->DataSet();
    EXPECT_EQ(std::to_string(items.RecordCount()), drugs);
    EXPECT_EQ(site_->Value("select IsFinish from WarehouseCheck where ID=" + id), "0");
    QStringList search_items;
    for (int i = 0; i < form->CbbItem->count(); ++i) search_items << form->CbbItem->itemText(i);
    EXPECT_TRUE(search_items.contains(U("编码")));
    EXPECT_FALSE(search_items.contains(U("序号")));

    // The search bar narrows the items; an empty item keeps the filter.
    items.First();
    // Remembered before the search, as it serves both as the condition and to find the edited line
    // on the server afterwards.
    const std::string code = items.FieldByName("编码").AsString();
    form->CbbItem->setCurrentIndex(form->CbbItem->findText(U("编码")));
    form->CbbRelation->setCurrentIndex(1);
    form->EdtCondition->setText(QString::fromStdString(code));
    form->BtnSearch->click();
    EXPECT_EQ(form->SublistSearch, U("Where 编码 = '") + QString::fromStdString(code) + "'");
    ASSERT_EQ(items.RecordCount(), 1u);
    // Without an item there is nothing to search by, so the click leaves the previous result
    // standing and does not load the full list.
    form->CbbItem->setCurrentIndex(-1);
    form->BtnSearch->click();
    EXPECT_EQ(items.RecordCount(), 1u);

    // The filter is still active, so row 0 is the line with the remembered code.
    Type(form, 0, "盘点数量", QStringLiteral("42"));
    form->BtnSave->click();
    Flush();
    EXPECT_FALSE(alive);
    EXPECT_EQ(site_->Value("select IsFinish from WarehouseCheck where ID=" + id), "1");
    EXPECT_EQ(site_->Value("select cast(CheckQuantity as int) from WarehouseCheckItem where MainID=" + id +
                           " and Code='" + code + "'"),
              "42");
    // The form was saved while it showed a single line. Lines hidden by the filter must not be
    // taken for deleted ones, so the total is unchanged.
    EXPECT_EQ(site_->Value("select count(*) from WarehouseCheckItem where MainID=" + id), drugs);
}

// ---- Batch processing.

class TTestProcess : public TFormTmpltProcessRs {
  public:
    TTestProcess() {
        // Names the column that tells whether a row has been processed; in the test record set
        // only the department with ID 1 has a text there.
        StateField = QStringLiteral("状态");
        RsParam.RsName = "TestProcess";
    }
    // Records the key list instead of sending a command, so a test can see how often the form
    // executed and with which rows.
    void ExecCMD() override { sent << SelectedKeys; }
    QStringList sent;
};

TEST_F(BillTest, ProcessingSendsOnlyTickedRowsNotYetProcessed) {
    TTestProcess form;
    form.show();
    Flush();
    form.BtnProcessClick();
    EXPECT_EQ(messages.back(), U("无数据"));

    form.BtnDetail->click();
    protocol::TDataSet& ds = form.GridItem->DataSet();
    // Three rows are the minimum: one already processed and two that can be ticked.
    ASSERT_GE(ds.RecordCount(), 3u);
    EXPECT_TRUE(form.BtnDetail->isEnabled());
    form.BtnProcessClick();
    EXPECT_EQ(messages.back(), U("请选择要进行操作的记录"));
    EXPECT_TRUE(form.sent.isEmpty());

    // Processed rows are red and cannot be ticked; others toggle.
    EXPECT_TRUE(form.IsProcessed(0));
    QStyleOptionViewItem option;
    form.GridItem->OnPrepareCanvas(0, 0, option);
    EXPECT_EQ(option.backgroundBrush.color(), QColor(Qt::red));
    // Row 0 is processed, so its click is ignored. Row 1 is clicked once and row 2 three times,
    // on, off and on again, so both end up ticked.
    form.GridItemCellClick(0);
    form.GridItemCellClick(1);
    form.GridItemCellClick(2);
    form.GridItemCellClick(2);
    form.GridItemCellClick(2);
    // Record numbers start at 1, so records 1, 2 and 3 are the rows 0, 1 and 2 clicked above.
    ds.SetRecNo(1);
    EXPECT_FALSE(ds.FieldByName("选择").AsBoolean());
    ds.SetRecNo(2);
    EXPECT_TRUE(ds.FieldByName("选择").AsBoolean());
    const QString id2 = QString::fromStdString(ds.FieldByName("ID").AsString());
    ds.SetRecNo(3);
    const QString id3 = QString::fromStdString(ds.FieldByName("ID").AsString());
    // A processed row ticked some other way is still left out.
    ds.SetRecNo(1);
    ds.Edit();
    ds.FieldByName("选择").SetInteger(1);
    ds.Post();

    form.BtnProcessClick();
    ASSERT_EQ(form.sent.size(), 1);
    // Keys are quoted and separated by commas, in the order of the list. The key of the first row
    // is missing although its tick was set in the data set.
    EXPECT_EQ(form.sent.front(), "'" + id2 + "','" + id3 + "'");
    EXPECT_EQ(messages.back(), U("已完成操作"));
    EXPECT_EQ(form.GridItem->DataSet().ColumnCount(), 0);  // back to empty
}

// ---- Code mapping.

TEST_F(BillTest, CodeMappingEditsOnlyTheInsuranceCodesAndSavesChangedRows) {
    TFormTmpltYbCode form;
    // Set before show(), as the page is loaded when the form appears.
    form.PageName = QStringLiteral("YbCodeDrug");
    form.resize(900, 500);
    form.show();
    Flush();
    protocol::TDataSet& ds = form.GridYbCode->DataSet();
    ASSERT_GE(ds.RecordCount(), 2u) << (messages.empty() ? "" : messages.back().toStdString());
    EXPECT_EQ(std::to_string(ds.RecordCount()), site_->Value("select count(*) from BaseDrugCode"));
    // Only the two code columns can change; the status column is hidden with the switches off.
    EXPECT_TRUE(ds.Column(ds.ColumnIndex("药品名称")).ReadOnly);
    EXPECT_FALSE(ds.Column(ds.ColumnIndex("医保编码")).ReadOnly);
    EXPECT_FALSE(form.GridYbCode->ColumnByField(U("医保编码"))->Visible());
    QStringList items;
    for (int i = 0; i < form.CbbItem->count(); ++i) items << form.CbbItem->itemText(i);
    EXPECT_TRUE(items.contains(U("药品名称")));
    EXPECT_FALSE(items.contains(U("序号")));

    // Unmapped rows are red.
    const auto row_of = [&](const std::string& code) {
        EXPECT_TRUE(ds.Locate("药品编码", code));
        return static_cast<int>(ds.ViewCurrent());
    };
    const std::string code = site_->Value("select min(Code) from BaseDrugCode");
    QStyleOptionViewItem option;
    form.GridYbCode->OnPrepareCanvas(row_of(code), 0, option);
    EXPECT_EQ(option.backgroundBrush.color(), QColor(Qt::red));

    QAbstractItemModel* m = form.GridYbCode->Model();
    ASSERT_TRUE(
        m->setData(m->index(row_of(code), ds.ColumnIndex("医保编码")), "YB-001", Qt::EditRole));
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), 2);
    // A read-only column refuses the edit.
    EXPECT_FALSE(m->flags(m->index(row_of(code), ds.ColumnIndex("药品名称"))) & Qt::ItemIsEditable);

    form.BtnSave->click();
    EXPECT_EQ(messages.back(), U("已保存"));
    EXPECT_EQ(site_->Value("select CodeYb from BaseDrugCode where Code='" + code + "'"), "YB-001");
    // Exactly one drug has the new code, so the save wrote the changed row and no others.
    EXPECT_EQ(site_->Value("select count(*) from BaseDrugCode where CodeYb='YB-001'"), "1");
    // The option is replaced by a fresh one within the call. Otherwise the red brush from the
    // first call would still be in it and the check would fail for a mapped row.
    form.GridYbCode->OnPrepareCanvas(row_of(code), 0, option = QStyleOptionViewItem());
    EXPECT_NE(option.backgroundBrush.color(), QColor(Qt::red));

    // The search bar: a quote in the condition is doubled, and the page narrows.
    form.CbbItem->setCurrentIndex(form.CbbItem->findText(U("药品编码")));
    form.CbbRelation->setCurrentIndex(1);
    form.EdtCondition->setText(QString::fromStdString(code));
    form.BtnSearch->click();
    EXPECT_EQ(ds.RecordCount(), 1u);
    form.EdtCondition->setText(QStringLiteral("O'Neil"));
    form.BtnSearch->click();
    // No drug has this code. An empty result and not the previous row shows that the search ran
    // with the quote in it.
    EXPECT_EQ(ds.RecordCount(), 0u);
}

}  // namespace
}  // namespace orvane::client
