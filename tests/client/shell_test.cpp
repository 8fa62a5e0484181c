#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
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
#include <filesystem>
#include <fstream>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_group.h"
#include "client/core/call_server.h"
#include "client/core/globals.h"
#include "client/core/login.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "protocol/version_note.h"
#include "server/host/credentials.h"
#include "tests/support/test_server.h"

// The program's way in and its main window, driven offscreen against a real server on the demo
// database; the program itself started as a process.

namespace orvane::client {
namespace {

namespace fs = std::filesystem;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

void AddUser(const fs::path& db, int id, const std::string& rights) {
    const std::string n = std::to_string(id);
    const std::string hash = server::HashPassword(test::Md5Hex("pw"), 1000);
    test::SqliteExec(
        db,
        "PRAGMA foreign_keys=OFF;"
        "insert into DictUserGroup (ID,Name,RightsList) values (" +
            n + ",'组" + n + "','" + rights +
            "');"
            "insert into BasePersonnel (ID,Name,OfficeID,PersonnelTypeID) values (" +
            n + ",'员工" + n +
            "',(select min(ID) from BaseOffice),(select min(ID) from DictPersonnelType));"
            "insert into BaseUser (ID,Name,Password,UserGroupID,PersonnelID) values (" +
            n + ",'user" + n + "','" + hash + "'," + n + "," + n + ");");
}

QStringList Visible(const QList<QAction*>& actions) {
    QStringList names;
    for (QAction* a : actions)
        if (a->isVisible()) names << a->property("Hint").toString();
    return names;
}

QStringList Buttons(TMyGroup* group) {
    QStringList names;
    for (QToolButton* b : group->Buttons()) names << b->text().trimmed();
    return names;
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_box_ = SetMessageBoxHandler([this](TMessageKind, const QString&, const QString& text) {
            messages.push_back(text);
        });
        old_end_ = SetEndApplicationHandler([this] { ++ends; });
        SessionToken.clear();
        LoginInfo = {};
        Relogin = false;
    }
    void TearDown() override {
        SetMessageBoxHandler(old_box_);
        SetEndApplicationHandler(old_end_);
        SessionToken.clear();
    }

    QString AppPath() const { return QString::fromStdString(app.str()); }

    std::unique_ptr<TFormLogin> Connect() {
        auto login = std::make_unique<TFormLogin>(AppPath());
        login->EdtPort()->setText(QString::number(site.port()));
        login->BtnConnectClick();
        return login;
    }

    TFormMain* LogIn(TFormLogin& login, const QString& key, const QString& password) {
        login.CbbUser()->SetKey(key);
        login.EdtPassword()->setText(password);
        login.BtnLoginClick();
        return login.MainForm();
    }

    std::string Code(const char* function) {
        return test::SqliteValue(
            site.db(), std::string("select min(Code) from BaseFunction where Name='") + function +
                           "' and Code not like '%0000'");
    }

    test::SiteServer site;
    test::TempDir app;
    std::vector<QString> messages;
    int ends = 0;

  private:
    TMessageBoxHandler old_box_;
    std::function<void()> old_end_;
};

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
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(U("网络错误，请重试："))) << messages[0].toStdString();
    EXPECT_FALSE(login->GrpConnect()->isHidden());
    EXPECT_EQ(login->EdtPort()->text(), "1");
    // Its upgrade check still runs, and reports its own failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 5000));
    messages.clear();

    login->EdtPort()->setText(QString::number(site.port()));
    login->BtnConnectClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(login->GrpConnect()->isHidden());
    EXPECT_FALSE(login->GrpLogin()->isHidden());
    EXPECT_GT(login->DBDate(), 0.0);
    EXPECT_EQ(login->CbbUser()->Key(), "1");  // [Last] UserID defaults to "1"
    QSettings ini(AppPath() + "Client.ini", QSettings::IniFormat);
    EXPECT_EQ(ini.value("Server/Port").toString(), QString::number(site.port()));

    EXPECT_EQ(LogIn(*login, "1", "wrong"), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], U("错误：网络错误，请重试：帐号错误"));
    EXPECT_EQ(login->CbbUser()->Key(), "1");
    EXPECT_EQ(login->EdtPassword()->text(), "");

    TFormMain* main = LogIn(*login, "1", U(test::kAdminPassword));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(login->isHidden());
    EXPECT_EQ(QString::fromStdString(LoginInfo.Rights), "All");
    EXPECT_EQ(login->EdtPassword()->text(), "");
    QSettings after(AppPath() + "Client.ini", QSettings::IniFormat);
    EXPECT_EQ(after.value("Last/UserID").toString(), "1");
    EXPECT_FALSE(after.value("Last/Run").toString().isEmpty());

    // Every module of the list, in code order, each a tool bar button; the first one pressed.
    const std::string modules = test::SqliteValue(
        site.db(),
        "select count(*) from BaseFunction where Code like '%0000' and IsMain=1 and IsHIS=1 "
        "and (DrugstoreMode=0 or DrugstoreMode=22) and OnlyYb=0");
    EXPECT_EQ(Visible(main->ActLstMain()).size(), std::stoi(modules));
    EXPECT_EQ(main->ActLstMain().first()->objectName(), "Act100000");
    EXPECT_TRUE(main->ActLstMain().first()->isChecked());
    EXPECT_EQ(main->GrpFunction()->Category(), U("报表统计"));
    EXPECT_TRUE(Buttons(main->GrpFunction()).contains(U("门诊收费统计")));
    EXPECT_EQ(main->Action("110100")->property("Category").toString(), U("门诊收费"));
    EXPECT_EQ(main->Action("110100")->property("Tag").toInt(), 110100);
    // Modules of another pharmacy mode are not listed.
    EXPECT_EQ(main->Action("130000"), nullptr);
    // Status bar.
    EXPECT_EQ(main->StatusPanel(1)->text(), " " + ComputerName);
    EXPECT_EQ(main->StatusPanel(2)->text(), " " + LocalIP);
    EXPECT_EQ(main->StatusPanel(3)->text(), " " + QString::fromStdString(LoginInfo.TrueName));
    EXPECT_TRUE(main->PgCtrlMain()->isHidden());
    EXPECT_EQ(main->windowTitle(), login->windowTitle());
}

TEST_F(ShellTest, RightsDecideWhichModulesAndFunctionsShow) {
    struct Case {
        int id;
        std::string rights;
        QStringList modules;    // empty: every module
        QStringList functions;  // of the first visible module
        bool all;
    };
    const std::vector<Case> cases{
        {901, "all", {}, {}, true},
        // 1201009 is no code of its own, but 120100 is a part of it and so is granted.
        {902, "120000,1201009,", {U("门诊医生")}, {U("西药处方")}, false},
        {903, "", {}, {}, false},
    };
    for (const Case& c : cases) AddUser(site.db(), c.id, c.rights);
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
            EXPECT_EQ(shown, c.functions);
            EXPECT_EQ(Buttons(main->GrpFunction()), c.functions);
        }
        // Hidden module actions hide their buttons.
        QApplication::processEvents();
        QToolBar* bar = main->ToolBarMain();
        ASSERT_EQ(bar->actions().size(), main->ActLstMain().size());
        for (QAction* a : bar->actions()) {
            if (!a->isVisible()) {
                EXPECT_TRUE(bar->widgetForAction(a)->isHidden());
            }
        }
        if (c.modules.size() == 1) {
            EXPECT_TRUE(bar->widgetForAction(main->Action("120000"))->isVisible());
        }
    }
}

TEST_F(ShellTest, OneFunctionIsOpenAtATimeInATab) {
    test::SqliteExec(
        site.db(),
        "update ControlCommon set AutoAuditDrug=1;"
        "insert into BaseFunction(Code,Name,ChineseSimplified,English,IsMain,IsHIS,"
        "DrugstoreMode,OnlyYb) values('120900','新功能','新功能的文字','New',1,1,0,0);");
    int created = 0;
    TScreenRegistry::Instance().RegisterClass("TFormClinicRecipePage",
                                              [&](const TScreenContext& c) {
                                                  ++created;
                                                  EXPECT_EQ(c.Module, U("门诊医生"));
                                                  auto* w = new QWidget();
                                                  w->setObjectName("Recipe");
                                                  return w;
                                              });
    auto login = Connect();
    TFormMain* main = LogIn(*login, "1", U(test::kAdminPassword));
    ASSERT_NE(main, nullptr);

    // With AutoAuditDrug no drug-order audit anywhere.
    for (QAction* a : main->ActLstSub()) {
        if (a->property("Hint").toString() == U("用药医嘱审核")) {
            EXPECT_FALSE(a->isVisible());
        }
    }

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
    EXPECT_EQ(screen->property("Hint").toString(), U("门诊医生"));
    EXPECT_EQ(main->PgCtrlMain()->tabText(0), U("中草药处方"));

    // A function the table does not know: an empty screen in a tab captioned with its text.
    QPointer<QWidget> previous = screen;
    main->Action("120900")->trigger();
    EXPECT_TRUE(previous.isNull());
    ASSERT_EQ(main->PgCtrlMain()->count(), 1);
    EXPECT_EQ(main->PgCtrlMain()->tabText(0), U("新功能的文字"));
    EXPECT_NE(qobject_cast<TFormBlank*>(main->ScreenOf(0)), nullptr);
    EXPECT_EQ(main->ScreenOf(0)->windowTitle(), U("新功能"));

    // A detail tab beside it; choosing a module closes them all.
    main->AddTab(new QWidget(), U("明细"));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->PgCtrlMain()->count() == 0; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->CloseTab()->isHidden(); }, 2000));

    // The collapse arrow folds the function panel and brings it back to its width.
    const int width = main->PnlLeft()->width();
    ASSERT_GT(width, 30);
    QTest::mouseClick(main->ArrowLeft(), Qt::LeftButton);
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
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(Relogin);
}

TEST_F(ShellTest, ReloginAndPasswordChangeReturnToTheLoginWindow) {
    AddUser(site.db(), 905, "All");
    auto login = Connect();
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
    main = login->MainForm();
    ASSERT_NE(main, nullptr);
    main->Action(QString::fromStdString(Code("修改密码")))->trigger();
    auto* pwd = qobject_cast<TFormCorPwd*>(main->ScreenOf(0));
    ASSERT_NE(pwd, nullptr);
    EXPECT_EQ(pwd->BtnSave()->text(), U("修改密码"));

    messages.clear();
    pwd->EdtOld()->setText("pw");
    pwd->EdtNew()->setText("neu");
    pwd->EdtNew1()->setText("new");
    pwd->BtnSaveClick();
    EXPECT_EQ(messages, std::vector<QString>{U("确认密码与新密码不一致")});
    messages.clear();
    pwd->EdtOld()->setText("wrong");
    pwd->EdtNew1()->setText("neu");
    pwd->BtnSaveClick();
    EXPECT_EQ(messages, std::vector<QString>{U("网络错误，请重试：原密码错误")});
    EXPECT_EQ(pwd->EdtNew()->text(), "");  // reset either way
    messages.clear();
    pwd->EdtOld()->setText("pw");
    pwd->EdtNew()->setText("neu");
    pwd->EdtNew1()->setText("neu");
    pwd->BtnSaveClick();
    EXPECT_EQ(messages, std::vector<QString>{U("密码已修改，请重新登录")});
    EXPECT_TRUE(Relogin);
    EXPECT_FALSE(main->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return login->isVisible() && !login->GrpLogin()->isHidden(); }, 2000));
    EXPECT_EQ(login->CbbUser()->Key(), "905");
    EXPECT_EQ(login->EdtPassword()->text(), "");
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

TEST_F(ShellTest, ADifferentClientOnTheServerIsDownloadedAndStarted) {
    const fs::path published = site.server().dir().path() / "ClientUpgrade";
    fs::create_directories(published);
    QTemporaryDir work;
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString mark = work.filePath("mark");
    qputenv("ORVANE_STANDIN_MARK", mark.toUtf8());

    // The same version as this program: nothing happens.
    fs::copy_file(QCoreApplication::applicationFilePath().toStdString(), published / "Client");
    {
        auto login = Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login->TmrUpgrade()->isActive(); }, 2000));
        QApplication::processEvents();
        EXPECT_TRUE(login->PnlUpgrade()->isHidden());
        EXPECT_FALSE(login->GrpLogin()->isHidden());
        EXPECT_FALSE(QFile::exists("ClientSetup/Client"));
    }

    // Another version: downloaded, made executable, started, and this program ends.
    fs::remove(published / "Client");
    const fs::path standin = fs::path(ORVANE_BIN_DIR) / "client_upgrade_standin";
    fs::copy_file(standin, published / "Client");
    auto login = Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 10000));
    EXPECT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_FALSE(login->PnlUpgrade()->isHidden());
    EXPECT_TRUE(login->GrpLogin()->isHidden());
    EXPECT_EQ(login->windowTitle(),
              U("版本") + QString(ORVANE_VERSION_TEXT) + U("升级至") + QString("9.9.9.9"));
    QFile saved("ClientSetup/Client");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    std::ifstream in(standin, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.readAll().toStdString(), expected);
    EXPECT_TRUE(saved.permissions() & QFileDevice::ExeOwner);
    EXPECT_GT(login->PbUpgrade()->maximum(), 0);  // the size of the answer frame
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 10000));

    qunsetenv("ORVANE_STANDIN_MARK");
    QDir::setCurrent(old_dir);
}

TEST(ClientProgramTest, ASecondCopyReportsAndEnds) {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", tmp.path());
    const QString client = QString(ORVANE_BIN_DIR) + "/Client";

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(tmp.path());
    first.start(client, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tmp.filePath("ORVANE.lock")); }, 10000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(tmp.path());
    second.start(client, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(U("程序已运行!")));
    EXPECT_EQ(first.state(), QProcess::Running);  // the first copy is unaffected

    first.kill();
    first.waitForFinished(5000);
}

}  // namespace
}  // namespace orvane::client
