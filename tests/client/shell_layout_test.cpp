/*
 * Measures the main window's geometry while actions are triggered as a user would click them. The
 * fixture signs in and builds the window; a test then finds actions by their properties, triggers
 * them, lets the events run with Flush and reads widths and rectangles from the live widgets.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "client/controls/my_group.h"
#include "tests/client/desk_support.h"

// How the main window lays itself out as the user moves around it, against a real server on the
// demo database with the administrator signed in.

namespace orvane::client {
namespace {

using namespace desk;

class ShellLayoutTest : public TDeskTest {
  protected:
    void SetUp() override {
        TDeskTest::SetUp();
        LogIn("1", test::kAdminPassword);
        NewMain();
    }

    // Compares both the module in Category and the function's name in Hint. Null when nothing
    // matches, so the result is checked before it is triggered.
    QAction* Function(const char* module, const char* function) {
        for (QAction* a : main->ActLstSub())
            if (a->property("Category").toString() == U(module) &&
                a->property("Hint").toString() == U(function))
                return a;
        return nullptr;
    }
};

TEST_F(ShellLayoutTest, FunctionPanelKeepsItsWidthAcrossModuleSwitches) {
    QList<QAction*> modules;
    for (QAction* a : main->ActLstMain())
        if (a->isVisible()) modules << a;
    ASSERT_GE(modules.size(), 5);
    const int width = main->PnlLeft()->width();
    ASSERT_GT(width, 50);
    for (int i = 0; i < 20; ++i) {
        // Goes round the list more than once when it has fewer than 20 modules: with 8, the ninth
        // switch triggers the first module again, so a width that creeps on returning is caught
        // too.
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
        // The module comes before the function, because choosing a module closes the open tabs.
        for (QAction* m : main->ActLstMain())
            if (m->property("Hint").toString() == U(c.module)) m->trigger();
        a->trigger();
        Flush();
        QTabBar* bar = main->PgCtrlMain()->tabBar();
        const int index = main->PgCtrlMain()->currentIndex();
        ASSERT_GE(index, 0) << c.function;
        const QString caption = bar->tabText(index);
        const QRect tab = bar->tabRect(index);
        // tabRect is in the tab bar's coordinates, so the button is brought there by way of the
        // screen before the two are compared.
        const QRect close(bar->mapFromGlobal(main->CloseTab()->mapToGlobal(QPoint(0, 0))),
                          main->CloseTab()->size());
        EXPECT_TRUE(main->CloseTab()->isVisible()) << c.function;
        EXPECT_TRUE(tab.contains(close)) << c.function;
        // The caption is drawn whole, left of the button.
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(caption) + close.width())
            << c.function;
        // With a caption 100 pixels wide and a button of 16, the tab needs at least 116, and the
        // button must start at least 100 from the tab's left edge.
        EXPECT_GE(close.left() - tab.left(), bar->fontMetrics().horizontalAdvance(caption))
            << c.function;
    }
}

}  // namespace
}  // namespace orvane::client
