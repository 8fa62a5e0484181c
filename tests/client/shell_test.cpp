#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_group.h"
#include "client/core/call_server.h"
#include "client/core/globals.h"
#include "client/core/login.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/upgrade.h"
#include "client/core/utils.h"
#include "protocol/log.h"
#include "protocol/signature.h"
#include "protocol/version_note.h"
#include "server/host/credentials.h"
#include "tests/support/test_server.h"

// The program's way in and its main window, driven offscreen against a real server on the demo
// database; the program itself started as a process.

namespace orvane::client {
namespace {

namespace fs = std::filesystem;

// The literals with Chinese text are UTF-8 bytes and have to be decoded before they are compared
// with a QString.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Makes a user who can log in with the password "pw" and has the given rights. One number serves
// as the key of all three rows: for 902 the group, the person and the user all have ID 902, and
// the login is "user902". The group and the person go in before the user row that refers to them.
// The stored hash is made from the MD5 hex of the password, not from the password itself.
void AddUser(test::SiteServer& site, int id, const std::string& rights) {
    const std::string n = std::to_string(id);
    const std::string hash = server::HashPassword(test::Md5Hex("pw"), 1000);
    site.Exec(
        "insert into DictUserGroup (ID,Name,RightsList) values (" +
            n + ",'组" + n + "','" + rights +
            "');"
            "insert into BasePersonnel (ID,Name,OfficeID,PersonnelTypeID) values (" +
            n + ",'员工" + n +
            "',(select min(ID) from BaseOffice),(select min(ID) from DictPersonnelType));"
            "insert into BaseUser (ID,Name,Password,UserGroupID,PersonnelID) values (" +
            n + ",'user" + n + "','" + hash + "'," + n + "," + n + ");");
}

// Asks the action, not a widget, whether it is visible, and keeps the order of the list, so a
// comparison checks the order too.
QStringList Visible(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
        if (a->isVisible()) names << a->property("Hint").toString();
    return names;
}

// Captions are trimmed, so padding around a button's text does not count as a difference.
QStringList Buttons(TMyGroup* group) {
    QStringList names;
    for (QToolButton* b : group->Buttons()) names << b->text().trimmed();
    return names;
}

// Base of the fixtures here. Each test gets a new object and with it its own server and program
// folder, while the handlers and the session state are globals of the process and have to be set
// and put back by hand.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The text is recorded instead of shown, so no test stops at a box that nobody can close.
        // The kind and the second argument are dropped.
        old_box_ = SetMessageBoxHandler([this](TMessageKind, const QString&, const QString& text) {
            messages.push_back(text);
        });
        old_end_ = SetEndApplicationHandler([this] { ++ends; });
        // An earlier test in the same process may have left a session or a relogin request behind.
        SessionToken.clear();
        LoginInfo = {};
        Relogin = false;
    }
    // The handlers capture this, which is destroyed after the test, so they must be out of use
    // before then.
    void TearDown() override {
        SetMessageBoxHandler(old_box_);
        SetEndApplicationHandler(old_end_);
        SessionToken.clear();
    }

    // File names are appended to this text directly, as in AppPath() + "Client.ini", so it has to
    // end with a separator.
    QString AppPath() const { return QString::fromStdString(app.str()); }

    // Connects with the default host and the port that this test's server got. It returns without
    // waiting for the upgrade check, which runs later from a timer.
    std::unique_ptr<TFormLogin> Connect() {
        auto login = std::make_unique<TFormLogin>(AppPath());
        login->EdtPort()->setText(QString::number(site.port()));
        login->BtnConnectClick();
        return login;
    }

    // Gives null when the login is refused, since no main window has been made then. The outcome
    // is known as soon as the click returns.
    TFormMain* LogIn(TFormLogin& login, const QString& key, const QString& password) {
        login.CbbUser()->SetKey(key);
        login.EdtPassword()->setText(password);
        login.BtnLoginClick();
        return login.MainForm();
    }

    // Looks up a function's code by its name, so a test need not know the number. Codes ending in
    // 0000 are modules, such as 120000, and are left out; min picks one if several functions share
    // the name.
    std::string Code(const char* function) {
        return site.Value(std::string("select min(Code) from BaseFunction where Name='") + function +
                          "' and Code not like '%0000'");
    }

    test::SiteServer site;
    test::TempDir app;
    // In the order shown. Tests clear it between steps so that the next check sees the messages of
    // one step alone.
    std::vector<QString> messages;
    // How often the client asked to end. The handler merely counts, so the test goes on after such
    // a request.
    int ends = 0;

  private:
    TMessageBoxHandler old_box_;
    std::function<void()> old_end_;
};

// One login window goes through a failed connect, a good one, a refused password and an accepted
// one, so each stage also shows that the one before left the window usable.
TEST_F(ShellTest, ConnectsWithDefaultsAndLogsInOrReportsAWrongPassword) {
    auto login = std::make_unique<TFormLogin>(AppPath());
    // No Client.ini: the defaults.
    EXPECT_EQ(login->EdtHost()->text(), "127.0.0.1");
    EXPECT_EQ(login->EdtPort()->text(), "1311");
    EXPECT_FALSE(login->GrpConnect()->isHidden());
    EXPECT_TRUE(login->GrpLogin()->isHidden());
    EXPECT_TRUE(login->windowTitle().startsWith(U("奥凡医院管理系统ORVANE网络版 V")));
    EXPECT_EQ(login->BtnConnect()->text(), U("连接"));

    // A server that is not there: the message, and the connect group stays with its values.
    login->EdtPort()->setText("1");
    login->BtnConnectClick();
    // The connect fails inside the click, so its message is already here. The one from the upgrade
    // check needs the event loop to turn, hence the wait further down.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(U("网络错误，请重试："))) << messages[0].toStdString();
    EXPECT_FALSE(login->GrpConnect()->isHidden());
    EXPECT_EQ(login->EdtPort()->text(), "1");
    // Its upgrade check still runs, and reports its own failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 5000));
    messages.clear();

    login->EdtPort()->setText(QString::number(site.port()));
    login->BtnConnectClick();
    // The same window connects after a failure, with nothing left over to report.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(login->GrpConnect()->isHidden());
    EXPECT_FALSE(login->GrpLogin()->isHidden());
    EXPECT_GT(login->DBDate(), 0.0);
    EXPECT_EQ(login->CbbUser()->Key(), "1");  // [Last] UserID defaults to "1"
    // The port typed by hand has been written to Client.ini by the connect, before any login.
    QSettings ini(AppPath() + "Client.ini", QSettings::IniFormat);
    EXPECT_EQ(ini.value("Server/Port").toString(), QString::number(site.port()));

    EXPECT_EQ(LogIn(*login, "1", "wrong"), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // The exact text of a refused login. The user stays chosen and the password is emptied, so it
    // can simply be typed again.
    EXPECT_EQ(messages[0], U("错误：网络错误，请重试：帐号错误"));
    EXPECT_EQ(login->CbbUser()->Key(), "1");
    EXPECT_EQ(login->EdtPassword()->text(), "");

    TFormMain* main = LogIn(*login, "1", U(test::kAdminPassword));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(login->isHidden());
    EXPECT_EQ(QString::fromStdString(LoginInfo.Rights), "All");
    EXPECT_EQ(login->EdtPassword()->text(), "");
    // The login writes the [Last] section: the user's key, offered again at the next start, and a
    // Run value.
    QSettings after(AppPath() + "Client.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("Last/UserID").toString(), "1");
    EXPECT_FALSE(after.value("Last/Run").toString().isEmpty());

    // Every module of the list, in code order, each a tool bar button; the first one pressed.
    const std::string modules = site.Value(
        "select count(*) from BaseFunction where Code like '%0000' and IsMain=1 and IsHIS=1 "
        "and (DrugstoreMode=0 or DrugstoreMode=22) and OnlyYb=0");
    // The expected number comes from the database, through the conditions the client has to apply,
    // so the check holds when the demo data gains or loses modules.
    EXPECT_EQ(Visible(main->ActLstMain()).size(), std::stoi(modules));
    EXPECT_EQ(main->ActLstMain().first()->objectName(), "Act100000");
    EXPECT_TRUE(main->ActLstMain().first()->isChecked());
    // With the first module pressed, the function panel is already filled before the user clicks
    // anything.
    EXPECT_EQ(main->GrpFunction()->Category(), U("报表统计"));
    EXPECT_TRUE(Buttons(main->GrpFunction()).contains(U("门诊收费统计")));
    // For a function, Category is the name of its module and Tag is its code as a number.
    EXPECT_EQ(main->Action("110100")->property("Category").toString(), U("门诊收费"));
    EXPECT_EQ(main->Action("110100")->property("Tag").toInt(), 110100);
    // Modules of another pharmacy mode are not listed.
    EXPECT_EQ(main->Action("130000"), nullptr);
    // Status bar.
    EXPECT_EQ(main->StatusPanel(1)->text(), " " + ComputerName);
    // Each panel's text starts with a space, which is part of the comparison.
    EXPECT_EQ(main->StatusPanel(2)->text(), " " + LocalIP);
    EXPECT_EQ(main->StatusPanel(3)->text(), " " + QString::fromStdString(LoginInfo.TrueName));
    // With no screen open the tab area is hidden, not shown empty.
    EXPECT_TRUE(main->PgCtrlMain()->isHidden());
    EXPECT_EQ(main->windowTitle(), login->windowTitle());
}

// Logs in once for each rights text and compares what is visible. Items without a right stay in
// the action lists and are hidden, so the lists' sizes say nothing about rights.
TEST_F(ShellTest, RightsDecideWhichModulesAndFunctionsShow) {
    struct Case {
        int id;
        std::string rights;
        QStringList modules;    // empty: every module
        QStringList functions;  // of the first visible module
        // When set, the two lists above are not looked at and everything must be visible. When not
        // set they are exact, so for user 903 the empty lists mean that nothing shows.
        bool all;
    };
    // User 901 has "all" in small letters where the demo user has "All"; both grant everything.
    // For 902 the text 120000 shows the module 门诊医生, and 120100, found inside 1201009, shows its
    // function 西药处方.
    const std::vector<Case> cases{
        {901, "all", {}, {}, true},
        // 1201009 is no code of its own, but 120100 is a part of it and so is granted.
        {902, "120000,1201009,", {U("门诊医生")}, {U("西药处方")}, false},
        {903, "", {}, {}, false},
    };
    for (const Case& c : cases) AddUser(site, c.id, c.rights);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        auto login = Connect();
        TFormMain* main = LogIn(*login, QString::number(c.id), "pw");
        ASSERT_NE(main, nullptr);
        if (c.all) {
            EXPECT_EQ(Visible(main->ActLstMain()).size(), main->ActLstMain().size());
            EXPECT_EQ(Visible(main->ActLstSub()).size(), main->ActLstSub().size());
        } else {
            EXPECT_EQ(Visible(main->ActLstMain()), c.modules);
            QStringList shown;
            for (QAction* a : main->ActLstSub())
                if (a->isVisible()) shown << a->property("Hint").toString();
            // Taken over the functions of all modules, so one left visible under a module the user
            // may not see would be caught as well.
            EXPECT_EQ(shown, c.functions);
            EXPECT_EQ(Buttons(main->GrpFunction()), c.functions);
        }
        // Hidden module actions hide their buttons.
        QApplication::processEvents();
        QToolBar* bar = main->ToolBarMain();
        // The bar has one action for each module, hidden ones included, so every one can be asked
        // for its button.
        ASSERT_EQ(bar->actions().size(), main->ActLstMain().size());
        for (QAction* a : bar->actions()) {
            if (!a->isVisible()) {
                EXPECT_TRUE(bar->widgetForAction(a)->isHidden());
            }
        }
        if (c.modules.size() == 1) {
            // Shows that hiding the other modules has not taken the granted one's button with it.
            EXPECT_TRUE(bar->widgetForAction(main->Action("120000"))->isVisible());
        }
    }
}

// Follows the tab area from the first function opened to the last tab closed, then the two folding
// panels and the way out of the program.
TEST_F(ShellTest, OneFunctionIsOpenAtATimeInATab) {
    // Done before the login, so the main window is built with both changes. Function 120900 has a
    // Name that differs from its ChineseSimplified text, which lets the checks below tell them
    // apart: the tab shows the text, the window title the name.
    site.Exec(
        "update ControlCommon set AutoAuditDrug=1;"
        "insert into BaseFunction(Code,Name,ChineseSimplified,English,IsMain,IsHIS,"
        "DrugstoreMode,OnlyYb) values('120900','新功能','新功能的文字','New',1,1,0,0);");
    int created = 0;
    // The registry is shared by the whole process and the factory refers to a local variable,
    // hence the UnregisterClass further down.
    TScreenRegistry::Instance().RegisterClass("TFormClinicRecipePage",
                                              [&](const TScreenContext& c) {
                                                  ++created;
                                                  EXPECT_EQ(c.Module, U("门诊医生"));
                                                  auto* w = new QWidget();
                                                  w->setObjectName("Recipe");
                                                  // Given no parent here: the main window puts it into
                                                  // a tab and deletes it when the screen is closed, as
                                                  // the QPointer below shows.
                                                  return w;
                                              });
    auto login = Connect();
    TFormMain* main = LogIn(*login, "1", U(test::kAdminPassword));
    ASSERT_NE(main, nullptr);

    // With AutoAuditDrug no drug-order audit anywhere.
    for (QAction* a : main->ActLstSub()) {
        // The action is still in the list with its module; the setting hides it.
        if (a->property("Hint").toString() == U("用药医嘱审核")) {
            EXPECT_FALSE(a->isVisible());
        }
    }

    // Choosing a module switches the function panel; the function chosen next opens in a tab.
    main->Action("120000")->trigger();
    EXPECT_EQ(main->GrpFunction()->Category(), U("门诊医生"));
    main->Action("120200")->trigger();  // 中草药处方: a registered class
    EXPECT_EQ(created, 1);
    ASSERT_EQ(main->PgCtrlMain()->count(), 1);
    EXPECT_FALSE(main->PgCtrlMain()->isHidden());
    EXPECT_FALSE(main->CloseTab()->isHidden());
    QWidget* screen = main->ScreenOf(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), "Recipe");
    EXPECT_EQ(screen->windowTitle(), U("中草药处方"));
    // On a screen Hint is the name of the module, while on a function's action it is the
    // function's own name.
    EXPECT_EQ(screen->property("Hint").toString(), U("门诊医生"));
    EXPECT_EQ(main->PgCtrlMain()->tabText(0), U("中草药处方"));

    // A function the table does not know: an empty screen in a tab captioned with its text.
    QPointer<QWidget> previous = screen;
    main->Action("120900")->trigger();
    // A QPointer turns null when its object is destroyed, so the earlier screen has really been
    // deleted, not just taken out of its tab, by the time trigger returns.
    EXPECT_TRUE(previous.isNull());
    ASSERT_EQ(main->PgCtrlMain()->count(), 1);
    EXPECT_EQ(main->PgCtrlMain()->tabText(0), U("新功能的文字"));
    // Nothing is registered for this function, and the user still gets a tab, with a TFormBlank in
    // it, instead of an error.
    EXPECT_NE(qobject_cast<TFormBlank*>(main->ScreenOf(0)), nullptr);
    EXPECT_EQ(main->ScreenOf(0)->windowTitle(), U("新功能"));

    // A detail tab beside it; choosing a module closes them all.
    main->AddTab(new QWidget(), U("明细"));
    // AddTab puts a tab beside the open one, while opening a function from the panel replaces what
    // is there.
    EXPECT_EQ(main->PgCtrlMain()->count(), 2);
    previous = main->ScreenOf(0);
    main->Action("110000")->trigger();
    EXPECT_TRUE(previous.isNull());
    EXPECT_EQ(main->PgCtrlMain()->count(), 0);
    EXPECT_TRUE(main->PgCtrlMain()->isHidden());
    EXPECT_TRUE(main->CloseTab()->isHidden());

    // CloseTab closes the screen and its tab.
    main->Action("110100")->trigger();
    ASSERT_EQ(main->PgCtrlMain()->count(), 1);
    QTest::mouseClick(main->CloseTab(), Qt::LeftButton);
    // The close need not be finished when the click returns, so the event loop is given up to two
    // seconds for the tab and the button to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->PgCtrlMain()->count() == 0; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->CloseTab()->isHidden(); }, 2000));

    // The collapse arrow folds the function panel and brings it back to its width.
    const int width = main->PnlLeft()->width();
    // A panel that is already folded would make the checks below prove nothing.
    ASSERT_GT(width, 30);
    QTest::mouseClick(main->ArrowLeft(), Qt::LeftButton);
    // Folding sets the width to 0, so the panel has to remember its earlier width to come back to
    // the same value.
    EXPECT_EQ(main->PnlLeft()->width(), 0);
    EXPECT_EQ(main->ArrowLeft()->arrowType(), Qt::RightArrow);
    QTest::mouseClick(main->ArrowLeft(), Qt::LeftButton);
    EXPECT_EQ(main->PnlLeft()->width(), width);
    EXPECT_EQ(main->ArrowLeft()->arrowType(), Qt::LeftArrow);
    const int height = main->PnlTop()->height();
    QTest::mouseClick(main->ArrowTop(), Qt::LeftButton);
    EXPECT_EQ(main->PnlTop()->height(), 0);
    QTest::mouseClick(main->ArrowTop(), Qt::LeftButton);
    EXPECT_EQ(main->PnlTop()->height(), height);

    TScreenRegistry::Instance().UnregisterClass("TFormClinicRecipePage");
    // "退出系统" ends the program.
    QAction* exit = main->Action(QString::fromStdString(Code("退出系统")));
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    // Leaving the program and logging in again are told apart by these two: here the end is asked
    // for once and Relogin stays false.
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(Relogin);
}

// Both ways back to the login window keep the program running: Relogin is set, no end is asked
// for, the main window goes away and the user stays chosen.
TEST_F(ShellTest, ReloginAndPasswordChangeReturnToTheLoginWindow) {
    AddUser(site, 905, "All");
    auto login = Connect();
    // Shown like in the running program, so that its return can be seen as becoming visible again.
    login->show();
    QApplication::processEvents();
    TFormMain* main = LogIn(*login, "905", "pw");
    ASSERT_NE(main, nullptr);

    main->Action(QString::fromStdString(Code("重新登录")))->trigger();
    EXPECT_TRUE(Relogin);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(login->isVisible());
    // Showing again connects again: the login group, the user kept, the password empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !login->GrpLogin()->isHidden(); }, 2000));
    EXPECT_EQ(login->CbbUser()->Key(), "905");
    EXPECT_EQ(login->EdtPassword()->text(), "");

    login->EdtPassword()->setText("pw");
    login->BtnLoginClick();
    // Read again after the second login, as the pointer from the first one need not be the current
    // window.
    main = login->MainForm();
    ASSERT_NE(main, nullptr);
    main->Action(QString::fromStdString(Code("修改密码")))->trigger();
    // The cast gives null for a blank screen, so this also shows that the function has a screen
    // class of its own.
    auto* pwd = qobject_cast<TFormCorPwd*>(main->ScreenOf(0));
    ASSERT_NE(pwd, nullptr);
    EXPECT_EQ(pwd->BtnSave()->text(), U("修改密码"));

    messages.clear();
    pwd->EdtOld()->setText("pw");
    pwd->EdtNew()->setText("neu");
    pwd->EdtNew1()->setText("new");
    pwd->BtnSaveClick();
    // This text has no network prefix, unlike the wrong old password below, which is reported as a
    // failed call.
    EXPECT_EQ(messages, std::vector<QString>{U("确认密码与新密码不一致")});
    messages.clear();
    // EdtNew is not filled again: the mismatch left "neu" in it, so changing the confirmation
    // alone makes the two equal and the old password is what gets refused.
    pwd->EdtOld()->setText("wrong");
    pwd->EdtNew1()->setText("neu");
    pwd->BtnSaveClick();
    EXPECT_EQ(messages, std::vector<QString>{U("网络错误，请重试：原密码错误")});
    EXPECT_EQ(pwd->EdtNew()->text(), "");  // reset either way
    messages.clear();
    // The refusal has emptied the new password, so the fields are filled once more.
    pwd->EdtOld()->setText("pw");
    pwd->EdtNew()->setText("neu");
    pwd->EdtNew1()->setText("neu");
    pwd->BtnSaveClick();
    EXPECT_EQ(messages, std::vector<QString>{U("密码已修改，请重新登录")});
    EXPECT_TRUE(Relogin);
    EXPECT_FALSE(main->isVisible());
    // The window becomes visible first and has to connect again before the login group shows, so
    // both are waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return login->isVisible() && !login->GrpLogin()->isHidden(); }, 2000));
    EXPECT_EQ(login->CbbUser()->Key(), "905");
    EXPECT_EQ(login->EdtPassword()->text(), "");
    // Logging in with the new password proves that the change reached the database.
    EXPECT_NE(LogIn(*login, "905", "neu"), nullptr);
    login->close();
}

TEST(UpgradeRuleTest, AnyDifferenceButNoFileUpgrades) {
    const std::vector<std::tuple<const char*, const char*, bool>> cases{
        {"1.2.3.4", "1.2.3.5", true},  {"1.2.3.4", "1.2.3.3", true},  {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.a", "1.2.3.A", false}, {"1.2.3.4", "0.0.0.0", false}, {"0.0.0.0", "0.0.0.0", false},
        {"0.0.0.0", "1.0.0.0", true},
    };
    for (const auto& [local, server, upgrade] : cases)
        EXPECT_EQ(NeedsUpgrade(local, server), upgrade) << local << " " << server;
}

// ---- Upgrades

std::string ReadBytes(const fs::path& path) {
    // A file that cannot be opened reads as empty, so a log that does not exist yet simply counts
    // as having no lines.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes an executable file, replacing what was there. The stream is a temporary, so it is flushed
// and closed at the end of its statement, before the permissions are set and before the file can
// be read or run.
void WriteProgram(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// A copy of a program whose embedded version reads `version` (as long as its own).
std::string WithVersion(std::string program, const std::string& version) {
    const std::string prefix = "ORVANE_VERSION=";
    for (std::size_t at = program.find(prefix); at != std::string::npos;
         at = program.find(prefix, at + 1)) {
        const std::size_t begin = at + prefix.size();
        // The prefix may occur without a version behind it; an occurrence not followed by a digit
        // is passed over and the search goes on one byte further.
        if (begin >= program.size() || program[begin] < '0' || program[begin] > '9') continue;
        // The version ends at its null byte. A longer one would run over the bytes behind it, and
        // a shorter one would leave the end of the old one standing.
        const std::size_t end = program.find('\0', begin);
        EXPECT_EQ(end - begin, version.size());
        program.replace(begin, version.size(), version);
        return program;
    }
    // Records the failure without stopping, so the caller gets the program back unchanged.
    ADD_FAILURE() << "no version note";
    return program;
}

// Another version of the same length.
std::string OtherVersion(std::string version) {
    version[0] = version[0] == '9' ? '8' : '9';
    return version;
}

// Counts lines that are equal as a whole, so "GetFile" does not count the "GetFileInfo" lines.
int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // getline leaves the carriage return of a CRLF line in place, and the comparison would
        // then fail.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        n += l == line;
    }
    return n;
}

#ifdef ORVANE_TEST_PUBLISHER_KEY
// The build names a key file when it has the publisher's secret. With it, upgrades that the client
// accepts can be made here.
constexpr bool kHavePublisherKey = true;
constexpr const char* kPublisherKeyFile = ORVANE_TEST_PUBLISHER_KEY;
#else
// Without the secret, the tests that need an accepted upgrade are skipped; those that expect a
// refusal sign with a fresh key instead.
constexpr bool kHavePublisherKey = false;
constexpr const char* kPublisherKeyFile = "";
#endif

// The secret half of the key built into the client (the build's own pair).
protocol::Bytes PublisherSecret() {
    // The file holds the key as hex text. Callers look at kHavePublisherKey first.
    return protocol::HexDecode(ReadBytes(kPublisherKeyFile), protocol::kSecretKeySize);
}

// Builds the content of Client.sig: the signature in hex on one line.
std::string SignatureFile(const protocol::Bytes& secret, const std::string& program) {
    return protocol::HexEncode(protocol::SignFile(secret, program)) + "\n";
}

// The one text for a signature that is present but does not fit, whether the program was changed,
// another key signed it or the file holds something else. A missing signature has its own message.
const QString kInvalidSignature =
    QString::fromUtf8("升级已拒绝：新版本的签名无效（不是本院发布者签署的程序），继续使用当前版本");

// An installed stand-in client of an older version, with its Client.ini beside it, upgraded by
// the real login window from a real server.
class UpgradeTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        standin_ = ReadBytes(fs::path(ORVANE_BIN_DIR) / "client_upgrade_standin");
        old_ = WithVersion(standin_, "1.1.1.1");
        installed_ = app.path() / "Client";
        WriteProgram(installed_, old_);
        // Start() types no port, so the connection depends on this file. The hospital's name is
        // there to show that an upgrade leaves the settings alone.
        std::ofstream(app.path() / "Client.ini")
            << "[Server]\nHOST=127.0.0.1\nPort=" << site.port() << "\n[Hospital]\nName=Upgrade Hospital\n";
        fs::create_directories(Published());
        old_cwd_ = QDir::currentPath();
        // The working folder is not the program's folder, so a file saved in the wrong one of the
        // two is noticed.
        QDir::setCurrent(work_.path());
        qputenv("ORVANE_STANDIN_MARK", Mark().toUtf8());
    }
    // Leaves work_ before it is deleted with the fixture, and puts back the process-wide settings
    // before the base class does its part.
    void TearDown() override {
        qunsetenv("ORVANE_STANDIN_MARK");
        QDir::setCurrent(old_cwd_);
        ShellTest::TearDown();
    }

    // The folder below the server's own from which clients get their new program.
    fs::path Published() { return site.server().dir().path() / "ClientUpgrade"; }
    // The server in this process writes to the one log of the process, the client's (switched
    // on by Start), where its command lines are counted.
    std::string Log() const { return ReadBytes(app.path() / "Client.Log"); }
    QString Mark() const { return work_.filePath("mark"); }

    // sig: the text of Client.sig; none: no signature published.
    void Publish(const std::string& program, const std::optional<std::string>& sig) {
        WriteProgram(Published() / "Client", program);
        // Without this, a case with no signature would find the one published by the case before
        // it.
        fs::remove(Published() / "Client.sig");
        if (sig) std::ofstream(Published() / "Client.sig", std::ios::binary) << *sig;
    }

    // A start of the installed program, up to the end of its upgrade check.
    std::unique_ptr<TFormLogin> Start() {
        auto login = std::make_unique<TFormLogin>(AppPath());
        login->SetProgramFile(QString::fromStdString(installed_.string()));
        protocol::SetLogEnabled(true);
        login->BtnConnectClick();
        // The connect leaves the upgrade check to this timer; the wait ends once the timer has
        // stopped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !login->TmrUpgrade()->isActive(); }, 5000));
        QApplication::processEvents();
        return login;
    }

    std::vector<std::string> ProgramFolder() const {
        std::vector<std::string> names;
        // The program's log aside.
        for (const auto& e : fs::directory_iterator(app.path()))
            if (e.path().filename() != "Client.Log") names.push_back(e.path().filename());
        // A directory is listed in no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string standin_, old_;
    fs::path installed_;
    QTemporaryDir work_;
    QString old_cwd_;
};

TEST_F(UpgradeTest, ASignedUpgradeReplacesTheInstalledProgramAndStartsItAgain) {
    // The client accepts a signature made with one key pair, so without its secret half no upgrade
    // can be made that it would install.
    if (!kHavePublisherKey) GTEST_SKIP() << "the client trusts a site key whose secret is not here";
    Publish(standin_, SignatureFile(PublisherSecret(), standin_));

    auto login = Start();
    // The text after the check is evaluated when the check fails, and then there is a first
    // message, so the index is valid.
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    // The old copy has to end, as the installed program has been started in its place.
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(login->PnlUpgrade()->isHidden());
    EXPECT_EQ(login->windowTitle(), U("版本1.1.1.1升级至9.9.9.9"));
    EXPECT_GT(login->PbUpgrade()->maximum(), 0);

    // The installed program is the new one, executable, with its settings beside it and nothing
    // else left behind; nothing is saved in the working folder.
    EXPECT_EQ(ReadBytes(installed_), standin_);
    // The new file must be executable, or it could not be started again.
    EXPECT_TRUE((fs::status(installed_).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(GetFileVersion(QString::fromStdString(installed_.string())), "9.9.9.9");
    EXPECT_EQ(ProgramFolder(), (std::vector<std::string>{"Client", "Client.ini"}));
    QSettings ini(AppPath() + "Client.ini", QSettings::IniFormat);
    EXPECT_EQ(ini.value("Hospital/Name").toString(), "Upgrade Hospital");
    EXPECT_EQ(ini.value("Server/Port").toString(), QString::number(site.port()));
    EXPECT_FALSE(QDir(work_.path()).exists("ClientSetup"));

    // Started again: the installed program, in the same working folder.
    QStringList mark;
    // Three lines, each ended by a newline, split into four parts with the last one empty. Waiting
    // for four keeps a file that is still being written from being taken as complete.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(Mark());
            mark = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n') : QStringList();
            return mark.size() == 4;
        },
        10000));
    EXPECT_EQ(mark[0], "started");
    // Both sides are canonical paths, as a temporary folder may be reached through a link.
    EXPECT_EQ(mark[1], QFileInfo(work_.path()).canonicalFilePath());
    EXPECT_EQ(mark[2], QFileInfo(QString::fromStdString(installed_.string())).canonicalFilePath());

    // The next start finds the versions equal and downloads nothing.
    const std::string log = Log();
    EXPECT_EQ(CountLines(log, "GetFile"), 2);  // the signature and the program
    ASSERT_EQ(CountLines(log, "GetFileInfo"), 1);
    auto next = Start();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(next->PnlUpgrade()->isHidden());
    EXPECT_FALSE(next->GrpLogin()->isHidden());
    const std::string after = Log();
    // The log grows over both starts: the version was asked for once more, while the two downloads
    // of the first start are still the only ones.
    EXPECT_EQ(CountLines(after, "GetFileInfo"), 2);
    EXPECT_EQ(CountLines(after, "GetFile"), 2);
}

// Each refused publication has to leave the disk, the login and the window title as if nothing had
// been published, apart from one message.
TEST_F(UpgradeTest, AnUnsignedOrAlteredUpgradeIsRefusedAndThisVersionKeepsWorking) {
    const protocol::Bytes secret = kHavePublisherKey ? PublisherSecret() : protocol::GenerateSigningKey().secret;
    std::string tampered = standin_;
    // Flips a single bit in the middle and keeps the size, so the length cannot give the change
    // away.
    tampered[tampered.size() / 2] ^= 0x01;
    const struct Case {
        const char* name;
        std::string program;
        std::optional<std::string> sig;
        QString message;  // the start of the message
        // An empty signature file still counts as a signature that is there: the program is
        // fetched, which makes two calls, and the message is the one for an invalid signature.
        int downloads;    // "GetFile" calls: an unsigned program is not downloaded at all
    } cases[] = {
        {"a changed byte", tampered, SignatureFile(secret, standin_), kInvalidSignature, 2},
        {"no signature", standin_, std::nullopt, U("升级已拒绝：新版本没有签名（"), 1},
        {"another publisher", standin_, SignatureFile(protocol::GenerateSigningKey().secret, standin_),
         kInvalidSignature, 2},
        {"not a signature", standin_, std::string("signed, honestly\n"), kInvalidSignature, 2},
        {"an empty signature file", standin_, std::string(), kInvalidSignature, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Publish(c.program, c.sig);
        // The log runs on through all the cases, so each one counts the calls added since its own
        // beginning.
        const int downloads = CountLines(Log(), "GetFile");
        auto login = Start();
        EXPECT_EQ(CountLines(Log(), "GetFile") - downloads, c.downloads);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(c.message)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(U("继续使用当前版本"))) << messages[0].toStdString();
        EXPECT_EQ(ends, 0);
        // The old program stays, untouched, and this copy goes on to the login.
        EXPECT_EQ(ReadBytes(installed_), old_);
        EXPECT_EQ(ProgramFolder(), (std::vector<std::string>{"Client", "Client.ini"}));
        EXPECT_TRUE(login->PnlUpgrade()->isHidden());
        EXPECT_FALSE(login->GrpLogin()->isHidden());
        EXPECT_TRUE(login->windowTitle().startsWith(U("奥凡医院管理系统ORVANE网络版 V")));
        // No mark means that the refused program was not run either.
        EXPECT_FALSE(QFile::exists(Mark()));
    }
}

TEST_F(UpgradeTest, InstallingChecksTheVersionAndNeverWritesThroughALink) {
    // A download whose version is not the one announced is not installed.
    try {
        InstallProgram(QString::fromStdString(installed_.string()), WithVersion(standin_, "2.2.2.2"),
                       "9.9.9.9");
        // Reached when nothing was thrown, which would mean that the wrong version had been
        // installed.
        ADD_FAILURE() << "installed";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  U("升级失败：下载的程序版本 2.2.2.2 与服务器版本 9.9.9.9 不符，继续使用当前版本"));
    }
    EXPECT_EQ(ReadBytes(installed_), old_);
    // No Client.upgrade is left, so a refused install cleans up after itself or stops before
    // writing.
    EXPECT_EQ(ProgramFolder(), (std::vector<std::string>{"Client", "Client.ini"}));

    // A link planted where the download is written is replaced, not followed.
    const fs::path victim = fs::path(work_.path().toStdString()) / "victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, app.path() / "Client.upgrade");
    InstallProgram(QString::fromStdString(installed_.string()), standin_, "9.9.9.9");
    // Had the link been followed, the program's bytes would now stand in this file.
    EXPECT_EQ(ReadBytes(victim), "keep");
    EXPECT_EQ(ReadBytes(installed_), standin_);
    EXPECT_EQ(ProgramFolder(), (std::vector<std::string>{"Client", "Client.ini"}));
}

TEST(ClientProgramTest, ASecondCopyReportsAndEnds) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The lock file is made in the temporary folder, so a folder of its own keeps this test apart
    // from any other client running on the machine.
    env.insert("TMPDIR", tmp.path());
    const QString client = QString(ORVANE_BIN_DIR) + "/Client";

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(tmp.path());
    first.start(client, {});
    ASSERT_TRUE(first.waitForStarted());
    // The second copy may start once the first holds the lock; started earlier, it could take the
    // lock itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tmp.filePath("ORVANE.lock")); }, 10000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(tmp.path());
    second.start(client, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Starting the program twice is a normal end and not an error; offscreen the message goes to
    // standard error.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(U("程序已运行!")));
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy is unaffected

    // The first copy is waiting at its login window and would not end by itself.
    first.kill();
    first.waitForFinished(5000);
}

// The real program installed in a folder of its own, started as a process against a real server.
class InstalledClient {
  public:
    explicit InstalledClient(std::uint16_t port) {
        // The program and the working folder are separate folders in one temporary folder, so the
        // test can tell which of them a file or a restarted copy uses.
        folder_ = QDir(tmp_.path()).filePath("inst");
        work_ = QDir(tmp_.path()).filePath("work");
        QDir().mkpath(folder_);
        QDir().mkpath(work_);
        WriteProgram(Program(), ReadBytes(fs::path(ORVANE_BIN_DIR) / "Client"));
        // Nobody clicks in this process, so the client has to find its server through these
        // settings.
        std::ofstream(Folder() / "Client.ini")
            << "[Server]\nHOST=127.0.0.1\nPort=" << port << "\n[Hospital]\nName=Upgrade Hospital\n";
    }
    // Ends the process started here and waits for it before its folder is removed. A copy that the
    // client itself starts is a different process, and the test has to end that one by its pid.
    ~InstalledClient() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    fs::path Folder() const { return folder_.toStdString(); }
    fs::path Program() const { return Folder() / "Client"; }
    QString Work() const { return work_; }
    QProcess& Process() { return process_; }

    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", tmp_.path());  // its single-instance lock
        env.insert("ORVANE_STANDIN_MARK", QDir(tmp_.path()).filePath("mark"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(work_);
        // A copy it starts writes here too.
        process_.setStandardErrorFile(QDir(tmp_.path()).filePath("stderr.txt"));
        process_.start(QString::fromStdString(Program().string()), {});
        ASSERT_TRUE(process_.waitForStarted());
    }
    std::string Stderr() const { return ReadBytes(QDir(tmp_.path()).filePath("stderr.txt").toStdString()); }
    // The process holding the single-instance lock, 0 when none.
    qint64 LockHolder() const {
        // The lock's information is read without trying to take the lock, so asking does not
        // disturb the client that holds it.
        QLockFile lock(QDir(tmp_.path()).filePath("ORVANE.lock"));
        qint64 pid = 0;
        QString host, app;
        return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
    }
    bool Marked() const { return QFile::exists(QDir(tmp_.path()).filePath("mark")); }

  private:
    // Declared before process_ and therefore destroyed after it, so the folder outlives the
    // process object.
    QTemporaryDir tmp_;
    QString folder_, work_;
    QProcess process_;
};

TEST(ClientProgramTest, UpgradesItselfInPlaceAndTheNewCopyFindsNothingToDo) {
    if (!kHavePublisherKey) GTEST_SKIP() << "the client trusts a site key whose secret is not here";
    test::SiteServer site;
    InstalledClient client(site.port());
    // The same real program with one character of its version changed, so what gets installed is a
    // complete client that can start, take the lock and connect.
    const std::string newer = WithVersion(ReadBytes(client.Program()), OtherVersion(ORVANE_VERSION_TEXT));
    const fs::path published = site.server().dir().path() / "ClientUpgrade";
    fs::create_directories(published);
    WriteProgram(published / "Client", newer);
    std::ofstream(published / "Client.sig") << SignatureFile(PublisherSecret(), newer);

    client.Start();
    // Kept now, because QProcess reports 0 once the process has ended.
    const qint64 first = client.Process().processId();
    ASSERT_TRUE(client.Process().waitForFinished(120000)) << client.Stderr();
    EXPECT_EQ(client.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.Process().exitCode(), 0);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both whole programs if they differed.
    EXPECT_TRUE(ReadBytes(client.Program()) == newer);
    EXPECT_FALSE(fs::exists(client.Folder() / "Client.upgrade"));

    // The new copy: the installed program, in the same folders, holding the lock and checking
    // its version with the server without downloading anything.
    qint64 second = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            second = client.LockHolder();
            // While one copy hands over to the other there may be no holder, or still the old one,
            // so both are waited out.
            return second != 0 && second != first;
        },
        30000));
    const QString proc = "/proc/" + QString::number(second);
    // On Linux these links show which file the process was started from and where it works,
    // whatever the client itself reports.
    EXPECT_EQ(QFileInfo(proc + "/exe").symLinkTarget(),
              QFileInfo(QString::fromStdString(client.Program().string())).canonicalFilePath());
    EXPECT_EQ(QFileInfo(proc + "/cwd").symLinkTarget(), QFileInfo(client.Work()).canonicalFilePath());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CountLines(site.server().ReadLog(), "GetFileInfo") == 2; }, 30000));
    // The two GetFileInfo calls come from the old copy and the new one. Both GetFile calls, for
    // the signature and the program, belong to the old copy, so the new one fetched nothing.
    EXPECT_EQ(CountLines(site.server().ReadLog(), "GetFile"), 2);
    QSettings ini(QString::fromStdString((client.Folder() / "Client.ini").string()), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Hospital/Name").toString(), "Upgrade Hospital");
    EXPECT_EQ(client.Stderr().find("网络错误"), std::string::npos) << client.Stderr();
    EXPECT_TRUE(QFileInfo::exists(proc));  // still running at its login
    ::kill(static_cast<pid_t>(second), SIGKILL);
}

TEST(ClientProgramTest, RefusesAnAlteredUpgradeAndKeepsRunning) {
    test::SiteServer site;
    InstalledClient client(site.port());
    const std::string installed = ReadBytes(client.Program());
    std::string standin = ReadBytes(fs::path(ORVANE_BIN_DIR) / "client_upgrade_standin");
    const protocol::Bytes secret = kHavePublisherKey ? PublisherSecret() : protocol::GenerateSigningKey().secret;
    // Signed before the byte is changed below, so the signature is right for the original and
    // wrong for what is published.
    const std::string sig = SignatureFile(secret, standin);
    standin[standin.size() / 2] ^= 0x01;
    const fs::path published = site.server().dir().path() / "ClientUpgrade";
    fs::create_directories(published);
    WriteProgram(published / "Client", standin);
    std::ofstream(published / "Client.sig") << sig;

    client.Start();
    // The client goes on running after a refusal, so its message on standard error is what tells
    // the test that the check is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.Stderr().find(kInvalidSignature.toStdString()) != std::string::npos; }, 60000))
        << client.Stderr();
    EXPECT_EQ(client.Process().state(), QProcess::Running);
    EXPECT_TRUE(ReadBytes(client.Program()) == installed);
    EXPECT_FALSE(fs::exists(client.Folder() / "Client.upgrade"));
    // The lock still belongs to the process started here, so no other copy has taken its place.
    EXPECT_EQ(client.LockHolder(), client.Process().processId());
    EXPECT_FALSE(client.Marked());
}

}  // namespace
}  // namespace orvane::client
