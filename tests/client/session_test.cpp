#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/core/call_server.h"
#include "client/core/globals.h"
#include "client/core/login.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_page.h"
#include "tests/support/test_server.h"

// A session that the server no longer knows (it was restarted) or a server that is not there,
// met in the middle of work: the login window, a real server restarted or stopped mid-test, the
// catalogue screens in the main window, offscreen.

namespace orvane::client {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

QString U(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void Flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// How the user answers the login window when it comes up over the main window.
enum class TAnswer { LogIn, WrongThenLogIn, Close };

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_box_ = SetMessageBoxHandler([this](TMessageKind, const QString&, const QString& text) {
            messages.push_back(text);
        });
        old_end_ = SetEndApplicationHandler([this] { ++ends; });
        old_modal_ = SetModalHandler([this](QWidget* window) { AnswerLogin(window); });
        SessionToken.clear();
        LoginInfo = {};
        Relogin = false;
        login = std::make_unique<TFormLogin>(QString::fromStdString(app.str()));
        login->EdtPort()->setText(QString::number(site.port()));
        login->BtnConnectClick();
        login->CbbUser()->SetKey("1");
        login->EdtPassword()->setText(U(test::kAdminPassword));
        login->BtnLoginClick();
        main = login->MainForm();
        ASSERT_NE(main, nullptr);
        // The connect's upgrade check is not what these tests are about.
        login->TmrUpgrade()->stop();
        Flush();
    }

    void TearDown() override {
        login.reset();
        Flush();
        SetMessageBoxHandler(old_box_);
        SetEndApplicationHandler(old_end_);
        SetModalHandler(old_modal_);
        SetSessionRenewal({});
        SessionToken.clear();
    }

    // What the user sees and does in the login window, recorded for the test.
    void AnswerLogin(QWidget* window) {
        ++prompts;
        auto* form = qobject_cast<TFormLogin*>(window);
        ASSERT_EQ(form, login.get());
        EXPECT_TRUE(form->Renewing());
        EXPECT_FALSE(form->GrpLogin()->isHidden());
        EXPECT_TRUE(form->GrpConnect()->isHidden());
        // The user of the open screens, and no other.
        EXPECT_EQ(form->CbbUser()->Key(), "1");
        EXPECT_FALSE(form->CbbUser()->isEnabled());
        EXPECT_EQ(form->EdtPassword()->text(), "");
        if (answer == TAnswer::Close) {
            form->close();
            return;
        }
        if (answer == TAnswer::WrongThenLogIn) {
            form->EdtPassword()->setText("wrong");
            form->BtnLoginClick();
            EXPECT_EQ(form->EdtPassword()->text(), "");
        }
        form->EdtPassword()->setText(U(test::kAdminPassword));
        form->BtnLoginClick();
    }

    QAction* Function(const char* module, const char* function) const {
        for (QAction* a : main->ActLstSub()) {
            if (a->property("Category").toString() == U(module) &&
                a->property("Hint").toString() == U(function))
                return a;
        }
        return nullptr;
    }

    // 基础设置 › 部门管理 open, with an add form beside it holding a typed name.
    TFormTmpltPage* OpenDepartmentsAndAnAdd(const QString& name) {
        QAction* departments = Function("基础设置", "部门管理");
        if (!departments) return nullptr;
        departments->trigger();
        Flush();
        auto* page = qobject_cast<TFormTmpltPage*>(main->ScreenOf(0));
        if (!page) return nullptr;
        add = page->CreateForm(page->ActAdd);
        Flush();
        if (!add) return nullptr;
        add->PnlInput->findChild<TMyEdit*>("_Name")->setText(name);
        main->PgCtrlMain()->setCurrentIndex(0);
        return page;
    }

    int Rows(TFormTmpltPage* page) const {
        return static_cast<int>(page->GridPage->DataSet().RecordCount());
    }

    test::SiteServer site;
    test::TempDir app;
    std::unique_ptr<TFormLogin> login;
    QPointer<TFormMain> main;
    QPointer<TFormTmpltDetail> add;
    std::vector<QString> messages;
    TAnswer answer = TAnswer::LogIn;
    int prompts = 0;
    int ends = 0;

  private:
    TMessageBoxHandler old_box_;
    std::function<void()> old_end_;
    TModalHandler old_modal_;
};

const QString kExpired = U(kNetErrorPrefix) + U(kSessionExpired);
const QString kRenewed = U(kNetErrorPrefix) + U(kSessionRenewed);

TEST_F(SessionTest, AfterTheSessionEndsTheLoginWindowComesBackAndTheOpenScreensStay) {
    for (TAnswer how : {TAnswer::LogIn, TAnswer::WrongThenLogIn}) {
        SCOPED_TRACE(static_cast<int>(how));
        answer = how;
        prompts = 0;
        messages.clear();
        main->CloseAllTab();
        const QString name = U("重启后部门") + QString::number(static_cast<int>(how));
        TFormTmpltPage* page = OpenDepartmentsAndAnAdd(name);
        ASSERT_NE(page, nullptr);
        const int rows = Rows(page);
        ASSERT_GT(rows, 0);
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();

        site.server().EndSessions();
        page->BtnSearch->click();
        Flush();

        // Asked once; the search pressed is not run again, and the user is told so once.
        EXPECT_EQ(prompts, 1);
        std::vector<QString> expected;
        if (how == TAnswer::WrongThenLogIn)
            expected.push_back(U("错误：网络错误，请重试：帐号错误"));
        expected.push_back(kRenewed);
        EXPECT_EQ(messages, expected);
        // The same main window, its tabs and what was typed in them; the login window away.
        EXPECT_EQ(login->MainForm(), main.data());
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(login->isHidden());
        EXPECT_FALSE(login->Renewing());
        EXPECT_TRUE(login->CbbUser()->isEnabled());
        ASSERT_EQ(main->PgCtrlMain()->count(), 2);
        EXPECT_EQ(main->ScreenOf(0), page);
        EXPECT_EQ(main->PgCtrlMain()->currentIndex(), 0);
        ASSERT_TRUE(add);
        EXPECT_EQ(add->PnlInput->findChild<TMyEdit*>("_Name")->text(), name);
        EXPECT_EQ(Rows(page), rows);
        EXPECT_EQ(ends, 0);

        // The next action works on the new session: the search, then saving the typed record.
        messages.clear();
        page->BtnSearch->click();
        add->BtnSave->click();
        Flush();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(messages, std::vector<QString>{U("已保存")});
        EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='" + name.toStdString() + "'"), "1");
    }
}

TEST_F(SessionTest, ClosingTheLoginWindowLeavesTheClientAsAfterAFailedCall) {
    TFormTmpltPage* page = OpenDepartmentsAndAnAdd(U("重启后部门"));
    ASSERT_NE(page, nullptr);
    const int rows = Rows(page);
    site.server().EndSessions();

    answer = TAnswer::Close;
    page->BtnSearch->click();
    Flush();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(messages, std::vector<QString>{kExpired});
    // Nothing lost and nothing ended.
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(login->isHidden());
    EXPECT_EQ(main->PgCtrlMain()->count(), 2);
    EXPECT_EQ(Rows(page), rows);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->PnlInput->findChild<TMyEdit*>("_Name")->text(), U("重启后部门"));

    // A save asks again; closed again, the form keeps its input and nothing is written.
    messages.clear();
    add->BtnSave->click();
    Flush();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(messages, std::vector<QString>{kExpired});
    ASSERT_TRUE(add);
    EXPECT_EQ(add->PnlInput->findChild<TMyEdit*>("_Name")->text(), U("重启后部门"));
    EXPECT_EQ(site.Value("select count(*) from DictDepartment where Name='重启后部门'"), "0");

    // Later the user logs in and goes on.
    answer = TAnswer::LogIn;
    messages.clear();
    page->BtnSearch->click();
    page->BtnSearch->click();
    Flush();
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(messages, std::vector<QString>{kRenewed});
    EXPECT_EQ(Rows(page), rows);
}

TEST_F(SessionTest, WithoutADisplayTheLoginWindowIsNotWaitedFor) {
    // The default way of showing it: offscreen nobody can answer, so the call fails at once.
    SetModalHandler({});
    TFormTmpltPage* page = OpenDepartmentsAndAnAdd(U("重启后部门"));
    ASSERT_NE(page, nullptr);
    site.server().EndSessions();
    page->BtnSearch->click();
    Flush();
    EXPECT_EQ(messages, std::vector<QString>{kExpired});
    EXPECT_TRUE(login->isHidden());
    EXPECT_FALSE(login->Renewing());
    EXPECT_EQ(ends, 0);
}

TEST_F(SessionTest, WithTheServerDownAFunctionShowsOneMessageAndOpensNoTab) {
    const std::vector<std::pair<const char*, const char*>> functions{
        {"基础设置", "部门管理"},  // a list page
        {"用户中心", "修改密码"},  // a screen of its own
    };
    site.server().Stop();
    for (const auto& [module, function] : functions) {
        SCOPED_TRACE(function);
        messages.clear();
        QAction* action = Function(module, function);
        ASSERT_NE(action, nullptr);
        action->trigger();
        Flush();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(U(kNetErrorPrefix))) << messages[0].toStdString();
        EXPECT_EQ(main->PgCtrlMain()->count(), 0);
        EXPECT_TRUE(main->PgCtrlMain()->isHidden());
        EXPECT_TRUE(main->CloseTab()->isHidden());
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(ends, 0);
    }

    // The server back: the session lives in the database, so the function opens without
    // another login.
    site.server().Restart();
    messages.clear();
    Function("基础设置", "部门管理")->trigger();
    Flush();
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(main->PgCtrlMain()->count(), 1);
    auto* page = qobject_cast<TFormTmpltPage*>(main->ScreenOf(0));
    ASSERT_NE(page, nullptr);
    messages.clear();
    page->BtnSearch->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_GT(Rows(page), 0);
}

}  // namespace
}  // namespace orvane::client
