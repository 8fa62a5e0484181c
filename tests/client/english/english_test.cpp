// The English interface end to end: the main window and one screen of every template opened in
// English against a real server; every text the program shows must be free of Chinese, while the
// hospital's data stays as it is and the program still reads its own texts.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "client/core/language.h"
#include "client/modules/inpatient/inpatient_reports.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_book.h"
#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_detail_mix.h"
#include "client/templates/tmplt_process_rs.h"
#include "client/templates/tmplt_report.h"
#include "client/templates/tmplt_yb_code.h"
#include "tests/client/desk_support.h"

namespace orvane::client::english {
namespace {

using namespace desk;

bool HasChinese(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9fff) return true;
    return false;
}

// The program's visible texts under `root` that still hold Chinese once it is drawn, each as
// "name (class): text". Values shown in edits, lists, grids' cells and value labels are the
// hospital's data.
std::vector<std::string> ChineseTexts(QWidget* root) {
    root->grab();
    std::vector<std::string> found;
    const auto check = [&found](const QObject* o, const QString& text) {
        if (HasChinese(text))
            found.push_back(o->objectName().toStdString() + " (" + o->metaObject()->className() +
                            "): " + text.toStdString());
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->property("orvaneData").toBool()) continue;
        if (w->isWindow()) check(w, w->windowTitle());
        if (auto* l = qobject_cast<QLabel*>(w)) check(l, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) check(g, g->title());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) check(t, t->tabText(i));
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->horizontalHeaderItem(c)) check(t, t->horizontalHeaderItem(c)->text());
        for (QAction* a : w->actions())
            if (a->isVisible()) check(a, a->text());
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class English : public TDeskTest {
  protected:
    static void SetUpTestSuite() {
        TDeskTest::SetUpTestSuite();
        Language = QStringLiteral("English");
        LanguageTexts = LoadLanguage(QStringLiteral(ORVANE_SOURCE_DIR "/site/client/English.ini"));
        InstallLanguage(*qApp);
    }
    static void TearDownTestSuite() {
        Language = QStringLiteral("ChineseSimplified");
        LanguageTexts = {};
        TDeskTest::TearDownTestSuite();
    }
    void TearDown() override {
        ClientIni.InsuranceCity = false;
        TDeskTest::TearDown();
    }
};

TEST_F(English, TheMainWindowShowsOnlyEnglishTexts) {
    Desk("admin");
    Flush();
    EXPECT_EQ(ChineseTexts(main.get()), std::vector<std::string>{}) << Joined(ChineseTexts(main.get()));
    // The menus come from the functions' English column, the program's captions from the file.
    bool found_module = false;
    for (QAction* a : main->ActLstMain())
        if (a->property("Hint").toString() == U("患者管理")) found_module = a->text() == QStringLiteral("Patients");
    EXPECT_TRUE(found_module);
    auto* supplier = main->findChild<QLabel*>(QStringLiteral("StatusPanel7"));
    ASSERT_NE(supplier, nullptr);
    EXPECT_EQ(supplier->text().trimmed(), QStringLiteral("ORVANE Hospital Information System"));
    // The signed-in user's name is data and stays as the hospital wrote it.
    auto* user = main->findChild<QLabel*>(QStringLiteral("StatusPanel4"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->text().trimmed(), QString::fromStdString(LoginInfo.TrueName));
}

// One screen of every template, each reached the way a user reaches it.
TEST_F(English, OneScreenOfEveryTemplateShowsOnlyEnglishTexts) {
    const struct {
        const char* name;
        const char *module, *function;
        bool insurance;
        std::function<QWidget*(QWidget*)> open;  // from the function's screen
    } cases[] = {
        {"list page", "患者管理", "患者信息", false, [](QWidget* s) { return s; }},
        {"detail", "患者管理", "患者信息", false,
         [this](QWidget* s) -> QWidget* {
             qobject_cast<TFormTmpltPage*>(s)->ActAdd->trigger();
             return Shown<TFormTmpltDetail>();
         }},
        {"master-detail", "手术管理", "手术登记", false,
         [this](QWidget* s) -> QWidget* {
             qobject_cast<TFormTmpltPage*>(s)->ActAdd->trigger();
             return Shown<TFormTmpltDetailMix>();
         }},
        {"report", "院长查询", "药品排名", false,
         [](QWidget* s) -> QWidget* { return qobject_cast<TFormTmpltReport*>(s); }},
        {"batch process", "手术管理", "手术退费", false,
         [](QWidget* s) -> QWidget* { return qobject_cast<TFormTmpltProcessRs*>(s); }},
        {"code mapping", "医保管理", "药品编码", true,
         [](QWidget* s) -> QWidget* { return qobject_cast<TFormTmpltYbCode*>(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientIni.InsuranceCity = c.insurance;
        Desk("admin");
        QWidget* screen = OpenFunction(*main, U(c.module), U(c.function));
        ASSERT_NE(screen, nullptr);
        QWidget* shown = c.open(screen);
        ASSERT_NE(shown, nullptr);
        Flush();
        // The whole window: the screen, its tab and the menus around it.
        const std::vector<std::string> chinese = ChineseTexts(main.get());
        EXPECT_TRUE(chinese.empty()) << Joined(chinese);
        // Something was translated: the screen shows texts at all, in Latin letters.
        int latin = 0;
        for (QLabel* l : shown->findChildren<QLabel*>())
            if (l->isVisible() && !l->property("orvaneData").toBool() && !l->text().isEmpty()) ++latin;
        for (QAbstractButton* b : shown->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty()) ++latin;
        EXPECT_GT(latin, 0);
        if (QString(c.name) == QStringLiteral("list page")) {
            const QString target = qEnvironmentVariable("ORVANE_SCREENSHOT_EN");
            if (!target.isEmpty()) EXPECT_TRUE(main->grab().save(target));
        }
    }
}

// The program still reads its own texts behind the English ones: the order book selects its
// record range by the range's Chinese name, and a bound control binds through its own caption.
TEST_F(English, TheProgramReadsItsOwnTextsBehindTheEnglishOnes) {
    Desk("admin");
    auto* book = Open<orders::TFormDABookPage>("医嘱管理", "长期医嘱登记");
    ASSERT_NE(book, nullptr);
    Flush();
    QRadioButton* checked = nullptr;
    for (QRadioButton* b : book->findChildren<QRadioButton*>())
        if (b->isChecked()) checked = b;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text(), QStringLiteral("All"));
    EXPECT_EQ(SourceText(checked, checked->text()), U("所有"));
    EXPECT_EQ(book->Range(), U("所有"));
    TMyEdit* sn = book->Stay->InpatientSN;
    EXPECT_EQ(sn->LabelCaption(), U("住院编号"));
    ASSERT_NE(sn->BoundLabel(), nullptr);
    EXPECT_EQ(sn->BoundLabel()->text(), QStringLiteral("Inpatient No."));
    // A caption set while shown is shown in English at once and still read as given.
    sn->SetLabelCaption(U("病案编号"));
    EXPECT_EQ(sn->BoundLabel()->text(), QStringLiteral("Case No."));
    EXPECT_EQ(sn->LabelCaption(), U("病案编号"));
}

// Report and batch screens label their inputs from the controls' names, as the detail screens do;
// the captions the program reads stay its own.
TEST_F(English, InputsAreLabelledFromTheirNames) {
    Desk("admin");
    auto* r = Open<inpatient::TFormInpatientReport>("院长查询", "药品排名");
    ASSERT_NE(r, nullptr);
    Flush();
    const struct {
        QWidget* control;
        const char* shown;
    } cases[] = {{r->DateBegin, "Begin"}, {r->EdtCount, "Count"}};
    for (const auto& c : cases) {
        auto* bound = dynamic_cast<TBoundControl*>(c.control);
        ASSERT_NE(bound, nullptr);
        ASSERT_NE(bound->BoundLabel(), nullptr);
        EXPECT_EQ(bound->BoundLabel()->text(), QString::fromLatin1(c.shown)) << c.shown;
        EXPECT_TRUE(HasChinese(bound->LabelCaption())) << bound->LabelCaption().toStdString();
    }
}

// Messages are looked up too, also when the program composes them from a caption and a field.
TEST_F(English, MessagesAreShownInEnglish) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"已保存", "Saved"},
        {"请正确填写：住院编号", "Please fill in correctly: Inpatient No."},
        {"网络错误，请重试：未登录或登录已过期，请重新登录",
         "Network error, please try again: Not logged in or the login expired; please log in again"},
        {"张三", "张三"},  // data, not in the file: left as it is
    };
    for (const auto& c : cases) {
        capture.messages.clear();
        ShowMessage(U(c.text));
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.LastMessage(), U(c.shown)) << c.text;
    }
}

// A report layout's fixed captions follow the language; its values stay the data's.
TEST_F(English, ReportCaptionsFollowTheLanguage) {
    const report::TReportData data({U("住院编号"), U("姓名")}, {{U("Z0001"), U("张三")}}, {false, false});
    report::TReportLayout l;
    l.Title = U("住院登记单");
    l.AddBand(report::TBandKind::Detail, 60);
    const report::TReportRenderer r(l, data);
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"住院编号：[住院编号]", "Inpatient No.:Z0001"},
        {"姓名：[姓名]", "Name:张三"},
        {"[报表标题]", "Admission Form"},
        {"第 [页码] 页 / 共 [总页数] 页", "Page 1 of 1 "},
        {"甲乙：[姓名]", "甲乙：张三"},  // a caption the file does not know stays
    };
    for (const auto& c : cases) EXPECT_EQ(r.Expand(U(c.text), {}, 0, 0), U(c.expected)) << c.text;
}

}  // namespace
}  // namespace orvane::client::english
