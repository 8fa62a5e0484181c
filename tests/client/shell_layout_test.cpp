#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <memory>

#include "client/controls/my_group.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/utils.h"
#include "tests/support/test_server.h"

// How the main window lays itself out as the user moves around it, against a real server on the
// demo database with the administrator signed in.

namespace orvane::client {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

void Flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class ShellLayoutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { site_ = new test::SiteServer(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override {
        old_box_ = SetMessageBoxHandler(
            [this](TMessageKind, const QString&, const QString& text) { messages.push_back(text); });
        ServerHost = "127.0.0.1";
        ServerPort = site_->port();
        SessionToken.clear();
        LoginInfo = Login("1", Md5Hex(QString::fromLatin1(test::kAdminPassword)).toStdString());
        CommonSets = GetCommonSets();
        Dicts = GetDict();
        main = std::make_unique<TFormMain>();
        main->resize(1280, 800);
        main->show();
        Flush();
    }
    void TearDown() override {
        main.reset();
        Flush();
        SetMessageBoxHandler(old_box_);
        SessionToken.clear();
        LoginInfo = {};
    }

    QAction* Function(const char* module, const char* function) {
        for (QAction* a : main->ActLstSub())
            if (a->property("Category").toString() == U(module) &&
                a->property("Hint").toString() == U(function))
                return a;
        return nullptr;
    }

    static test::SiteServer* site_;
    std::unique_ptr<TFormMain> main;
    std::vector<QString> messages;

  private:
    TMessageBoxHandler old_box_;
};

test::SiteServer* ShellLayoutTest::site_ = nullptr;

TEST_F(ShellLayoutTest, FunctionPanelKeepsItsWidthAcrossModuleSwitches) {
    QList<QAction*> modules;
    for (QAction* a : main->ActLstMain())
        if (a->isVisible()) modules << a;
    ASSERT_GE(modules.size(), 5);
    const int width = main->PnlLeft()->width();
    ASSERT_GT(width, 50);
    for (int i = 0; i < 20; ++i) {
        modules[i % modules.size()]->trigger();
        Flush();
        EXPECT_EQ(main->PnlLeft()->width(), width) << "after switch " << i + 1;
        // The buttons fill the panel without reaching past it.
        TMyGroup* group = main->GrpFunction();
        for (QToolButton* b : group->Buttons()) {
            const QRect r(b->mapTo(group, QPoint(0, 0)), b->size());
            EXPECT_LE(r.right(), group->rect().right()) << b->text().toStdString();
            EXPECT_GT(r.width(), group->width() / 2) << b->text().toStdString();
        }
    }
}

TEST_F(ShellLayoutTest, TabCaptionsLeaveRoomForTheCloseButton) {
    const struct {
        const char* module;
        const char* function;
    } cases[] = {
        {"院长查询", "门诊医生工作量统计"},
        {"门诊收费", "门诊挂号"},
        {"基础设置", "收费项目编码"},
    };
    for (const auto& c : cases) {
        QAction* a = Function(c.module, c.function);
        ASSERT_NE(a, nullptr) << c.function;
        for (QAction* m : main->ActLstMain())
            if (m->property("Hint").toString() == U(c.module)) m->trigger();
        a->trigger();
        Flush();
        QTabBar* bar = main->PgCtrlMain()->tabBar();
        const int index = main->PgCtrlMain()->currentIndex();
        ASSERT_GE(index, 0) << c.function;
        const QString caption = bar->tabText(index);
        const QRect tab = bar->tabRect(index);
        const QRect close(bar->mapFromGlobal(main->CloseTab()->mapToGlobal(QPoint(0, 0))),
                          main->CloseTab()->size());
        EXPECT_TRUE(main->CloseTab()->isVisible()) << c.function;
        EXPECT_TRUE(tab.contains(close)) << c.function;
        // The caption is drawn whole, left of the button.
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(caption) + close.width())
            << c.function;
        EXPECT_GE(close.left() - tab.left(), bar->fontMetrics().horizontalAdvance(caption))
            << c.function;
    }
}

}  // namespace
}  // namespace orvane::client
