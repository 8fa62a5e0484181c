/*
 * Checks the client's input controls, the container operations that walk a whole form, the in-grid
 * editors, the function panel and the drawing of the client style. Tests of a single control build
 * it directly, while those that depend on focus, keys or a parent's children derive from a fixture
 * with a shown, active window and add named, captioned controls to it. Record tests load a data
 * set into the controls, change them, save back and post before reading the columns. Dictionaries,
 * login data, language texts and the message handler are globals, so tests that change them save
 * the old value and put it back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "client/controls/client_style.h"
#include "client/controls/container_ops.h"
#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_group.h"
#include "client/controls/my_misc.h"
#include "client/controls/related_grid.h"
#include "client/core/globals.h"
#include "protocol/dataset.h"

namespace orvane::client {
namespace {

// The text of the error that f raises ("" when none).
template <typename F>
std::string ErrorOf(F&& f) {
    // Only exceptions derived from std::exception are caught; anything else passes through to the
    // test framework. An exception with an empty text gives the same result as no exception at
    // all.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The colour expected on a control after its IsValid() has returned false. It is a QColor, so it
// compares directly with what Color() returns.
QColor Yellow() {
    return QColor(Qt::yellow);
}

// A shown, active window so that focus behaves as on a desktop.
class Form : public ::testing::Test {
  protected:
    // A fatal failure in here makes the framework skip the test body, so no test goes on to send
    // keys to a window that never became active.
    void SetUp() override {
        form.resize(800, 600);
        form.show();
        form.activateWindow();
        // Activation is asynchronous on most platforms. This wait runs the event loop until it
        // happens or times out; without it, the hasFocus() checks would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // T needs a constructor taking a parent widget, and SetLabelCaption(). The form becomes the
    // owner, so tests do not delete what they add. The name and the caption both matter: depending
    // on the operation, a control is found by its object name or bound and reported by its
    // caption.
    template <typename T>
    T* Add(const QString& name, const QString& caption, int x, int y) {
        auto* w = new T(&form);
        w->setObjectName(name);
        w->SetLabelCaption(caption);
        w->move(x, y);
        // A child added to a window that is already shown stays hidden until it is shown itself,
        // and the container operations pass over hidden inputs.
        w->show();
        return w;
    }

    // Destroyed with the fixture, after TearDown(), and it takes its child controls with it.
    QWidget form;
};

// ---- TMyEdit.IsValid

struct EditCase {
    TDataType type;
    bool not_null;
    // The comparison operator; an empty text stands for no constraint, and value then plays no
    // part.
    const char* constraint;
    const char* value;
    const char* text;
    // Expected from IsValid(), and it also selects the expected colour: window colour when true,
    // yellow when false.
    bool valid;
};

// The rows hold the less obvious rules. An empty text passes a constraint such as ">= 0" unless
// the field is required. String comparison ignores case, so "aBC" equals "Abc" and "ABC" fails "<>
// Abc". "inf" is no decimal although C's number parsing accepts it, and 9223372036854775807, the
// largest 64-bit integer, is still a valid Int.
TEST(EditTest, IsValidFollowsTypeConstraintAndRequiredFlag) {
    const EditCase cases[] = {
        {TDataType::Int, false, "", "", "", true},
        {TDataType::Int, false, "", "", "12a", false},
        {TDataType::Int, false, "", "", "9223372036854775807", true},
        {TDataType::Int, true, "", "", "", false},
        {TDataType::Int, false, ">=", "0", "-1", false},
        {TDataType::Int, false, ">=", "0", "0", true},
        {TDataType::Int, false, ">=", "0", "", true},
        {TDataType::Int, true, ">=", "0", "", false},
        {TDataType::Int, false, "<>", "5", "5", false},
        {TDataType::Int, false, "<", "5", "4", true},
        {TDataType::Int, false, "<=", "5", "6", false},
        {TDataType::Int, false, "=", "5", "5", true},
        {TDataType::Int, false, ">", "5", "5", false},
        {TDataType::Dec, false, ">", "0", "0.3", true},
        {TDataType::Dec, false, ">", "0", "0", false},
        {TDataType::Dec, false, "", "", "1.5x", false},
        {TDataType::Dec, false, "", "", "inf", false},
        {TDataType::Dec, false, "<=", "2.5", "2.5", true},
        {TDataType::Str, false, "=", "Abc", "aBC", true},
        {TDataType::Str, false, "=", "Abc", "abd", false},
        {TDataType::Str, false, "<>", "Abc", "ABC", false},
        {TDataType::Str, false, "<>", "Abc", "x", true},
        {TDataType::Str, true, "", "", "", false},
        {TDataType::Str, true, "", "", "x", true},
        {TDataType::Str, false, "", "", "", true},
    };
    for (const auto& c : cases) {
        // A new edit for each row keeps the colour, flag and constraint of one row from leaking
        // into the next.
        TMyEdit edit;
        edit.SetDataType(c.type);
        edit.SetNotNull(c.not_null);
        edit.SetConstraintType(c.constraint);
        edit.SetConstraintValue(c.value);
        edit.setText(c.text);
        const std::string what =
            std::string(c.constraint) + " " + c.value + " text '" + c.text + "'";
        EXPECT_EQ(edit.IsValid(), c.valid) << what;
        EXPECT_EQ(edit.Color(), c.valid ? TBoundControl::WindowColor() : Yellow()) << what;
    }
}

// The same edit is checked twice, so the window colour at the end has to come from undoing the
// yellow and not from the initial state of a new control.
TEST(EditTest, ColourReturnsToWindowWhenFixed) {
    TMyEdit edit;
    edit.SetDataType(TDataType::Int);
    edit.setText("x1");
    EXPECT_FALSE(edit.IsValid());
    EXPECT_EQ(edit.Color(), Yellow());
    edit.setText("1");
    EXPECT_TRUE(edit.IsValid());
    EXPECT_EQ(edit.Color(), TBoundControl::WindowColor());
}

TEST(EditTest, DefaultValueSetsTextAndReset) {
    TMyEdit edit;
    EXPECT_EQ(edit.Version(), "3.0.2013.1106");
    // Setting the version has no effect on what Version() returns.
    edit.SetVersion("9");
    EXPECT_EQ(edit.Version(), "3.0.2013.1106");
    // Setting the default also writes it into the text at once, without a Reset(). Reset() later
    // brings it back over the changed text.
    edit.SetDefaultValue("abc");
    EXPECT_EQ(edit.text(), "abc");
    edit.setText("changed");
    edit.Reset();
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(edit.width(), 100);
}

// ---- The bound label

TEST(BoundLabelTest, SitsBesideItsControlAtTheSpacing) {
    QWidget parent;
    parent.resize(400, 400);
    // The edit lives on the stack and is declared after its parent, so it is destroyed first and
    // detaches itself. In the opposite order the parent would try to delete a stack object.
    TMyEdit edit(&parent);
    edit.SetLabelCaption("姓名");
    edit.setGeometry(150, 150, 100, 24);
    // Hidden widgets get their move events when shown, as a form does.
    parent.show();
    QLabel* l = edit.BoundLabel();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parentWidget(), &parent);

    EXPECT_EQ(edit.LabelPosition(), lpLeft);
    EXPECT_EQ(edit.LabelSpacing(), 3);
    // On the left, the label's right edge lies the spacing away from the control: 150 - 3 = 147.
    // Vertically it is centred with integer division, so a label 15 high would start at 150 + (24
    // - 15) / 2 = 154.
    EXPECT_EQ(l->x() + l->width() + 3, 150);
    EXPECT_EQ(l->y(), 150 + (24 - l->height()) / 2);

    edit.SetLabelSpacing(7);
    edit.SetLabelPosition(lpAbove);
    // Above and below, the left edges line up at 150. With spacing 7 the label ends at 143 when
    // above, and starts at 150 + 24 + 7 = 181 when below.
    EXPECT_EQ(l->x(), 150);
    EXPECT_EQ(l->y() + l->height() + 7, 150);

    edit.SetLabelPosition(lpBelow);
    EXPECT_EQ(l->x(), 150);
    EXPECT_EQ(l->y(), 150 + 24 + 7);

    edit.SetLabelPosition(lpRight);
    EXPECT_EQ(l->x(), 150 + 100 + 7);

    // Moving the control carries the label along.
    edit.move(200, 40);
    // Here the label is still on the right: it was at 257 for a control at 150 and has to be at
    // 307 once the control is at 200.
    EXPECT_EQ(l->x(), 200 + 100 + 7);
}

TEST(BoundLabelTest, FollowsVisibilityEnablingAndParent) {
    QWidget parent, other;
    TMyEdit edit(&parent);
    edit.SetLabelCaption("x");
    // isVisible() is true only when all ancestors are shown too, so the parent has to be shown
    // before the label's visibility says anything about the edit.
    parent.show();
    QLabel* l = edit.BoundLabel();
    EXPECT_TRUE(l->isVisible());
    edit.hide();
    EXPECT_FALSE(l->isVisible());
    edit.show();
    EXPECT_TRUE(l->isVisible());
    edit.setEnabled(false);
    EXPECT_FALSE(l->isEnabled());
    edit.setEnabled(true);
    EXPECT_TRUE(l->isEnabled());
    // The label is a sibling of the control, not its child, so Qt does not move it along with a
    // change of parent; the control has to do that. The second parent stays hidden, which is why
    // only the parent pointer is checked here.
    edit.setParent(&other);
    EXPECT_EQ(l->parentWidget(), &other);
}

TEST(BoundLabelTest, ControlForgetsADestroyedLabelAndTakesItsLabelAlong) {
    QWidget parent;
    auto* edit = new TMyEdit(&parent);
    // The label belongs to the parent widget and can die before its control. The control then has
    // to report a null label and an empty caption, and setting a caption must not touch the
    // destroyed object.
    delete edit->BoundLabel();
    EXPECT_EQ(edit->BoundLabel(), nullptr);
    EXPECT_EQ(edit->LabelCaption(), "");
    edit->SetLabelCaption("ignored");

    auto* second = new TMyEdit(&parent);
    // A QPointer becomes null when its object is destroyed, so it can still be examined after the
    // deletion and shows that the control took its label with it.
    QPointer<QLabel> label = second->BoundLabel();
    delete second;
    EXPECT_TRUE(label.isNull());
}

TEST(BoundLabelTest, RequiredFieldsHaveABlueLabel) {
    TMyEdit edit;
    // The normal colour is read before the flag is set, so the test does not depend on the palette
    // of the desktop it runs on.
    const QColor normal = edit.BoundLabel()->palette().color(QPalette::WindowText);
    edit.SetNotNull(true);
    EXPECT_EQ(edit.BoundLabel()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    edit.SetNotNull(false);
    EXPECT_EQ(edit.BoundLabel()->palette().color(QPalette::WindowText), normal);
    // A new TMyDateTime is required from the start, and a TMyLabel has the blue label without
    // SetNotNull() being called.
    TMyDateTime dt;
    EXPECT_TRUE(dt.NotNull());
    TMyLabel label;
    EXPECT_EQ(label.BoundLabel()->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

// ---- TMyComboBox

TEST(ComboTest, KeyFollowsTheSelection) {
    TMyComboBox combo;
    EXPECT_EQ(combo.Key(), "");
    combo.AddItem("男", "1");
    combo.AddItem("女", "2");
    // The same caption twice with different keys: SetKey("3") has to reach index 2, which a search
    // by caption would miss by stopping at index 1.
    combo.AddItem("女", "3");
    // Adding items must not select one, where a plain QComboBox selects the first item it
    // receives. Otherwise an untouched combo would look as if the user had chosen something.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.Key(), "");
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.Key(), "2");
    combo.SetKey("3");
    EXPECT_EQ(combo.currentIndex(), 2);
    // An unknown key clears the selection instead of keeping the previous one, so a stale key
    // cannot be saved under a new record.
    combo.SetKey("9");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.Key(), "");
    combo.SetKey("1");
    combo.Clear();
    EXPECT_EQ(combo.Key(), "");
}

TEST(ComboTest, DefaultValueAndResetIgnoreMissingItems) {
    TMyComboBox combo;
    combo.AddItem("a", "1");
    combo.AddItem("b", "2");
    // The default is an index, not a key: index 1 is the item with key "2".
    combo.SetDefaultValue(1);
    EXPECT_EQ(combo.Key(), "2");
    // Index 5 does not exist, so the selection stays at "2", yet 5 replaces 1 as the default. That
    // shows in Reset() below: it leaves key "1" selected, where a remembered default of 1 would
    // have given "2". An index of -1 is accepted and clears the selection.
    combo.SetDefaultValue(5);
    EXPECT_EQ(combo.Key(), "2");
    combo.setCurrentIndex(0);
    combo.Reset();
    EXPECT_EQ(combo.Key(), "1");
    combo.SetDefaultValue(-1);
    EXPECT_EQ(combo.Key(), "");
}

TEST(ComboTest, RequiredComboNeedsASelection) {
    TMyComboBox combo;
    combo.AddItem("a", "1");
    EXPECT_TRUE(combo.IsValid());
    combo.SetNotNull(true);
    EXPECT_FALSE(combo.IsValid());
    EXPECT_EQ(combo.Color(), Yellow());
    combo.SetKey("1");
    EXPECT_TRUE(combo.IsValid());
    EXPECT_EQ(combo.Color(), TBoundControl::WindowColor());
}

TEST_F(Form, LockedComboIgnoresTheUserButNotTheProgram) {
    auto* combo = Add<TMyComboBox>("CbbA", "a", 10, 10);
    combo->setEditable(false);
    for (int i = 0; i < 3; ++i) combo->AddItem(QString::number(i), QString::number(i));
    combo->setCurrentIndex(0);
    combo->setFocus();
    // This first key press shows that the key does move the selection, so the lack of movement
    // after SetLock(true) can be put down to the lock.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->SetLock(true);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->SetKey("2");
    EXPECT_EQ(combo->currentIndex(), 2);
}

// ---- Container operations

TEST_F(Form, TabOrderRunsRowByRow) {
    // Creation order and x both favour this edit, but it lies one pixel lower than the other, 11
    // against 10, so it comes second. Rows are told apart by the exact y, without tolerance.
    auto* late = Add<TMyEdit>("EdtLate", "late", 0, 11);
    auto* early = Add<TMyEdit>("EdtEarly", "early", 300, 10);
    auto* button = new QPushButton("ok", &form);
    button->move(0, 100);
    button->show();
    auto* label = new QLabel("no input", &form);
    // By position the label would come first. It has to be numbered after the inputs, and
    // FirstInput() must not return it.
    label->move(0, 0);
    ArrangeTabOrder(&form);
    EXPECT_EQ(TabOrderOf(early), 0);
    EXPECT_EQ(TabOrderOf(late), 1);
    EXPECT_EQ(TabOrderOf(button), 2);
    EXPECT_GT(TabOrderOf(label), 2);
    EXPECT_EQ(FirstInput(&form), early);
    early->setEnabled(false);
    EXPECT_EQ(FirstInput(&form), late);
    // The focus chain follows the same order.
    late->setFocus();
    QTest::keyClick(late, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(Form, CheckInputsNamesTheFirstInvalidByTabOrderAndColoursAll) {
    // Created first but placed lower, so an order by creation would name the wrong control in the
    // message.
    auto* lower = Add<TMyEdit>("EdtB", "电话", 10, 80);
    auto* upper = Add<TMyEdit>("EdtA", "姓名", 10, 40);
    lower->SetNotNull(true);
    upper->SetNotNull(true);
    ArrangeTabOrder(&form);
    // One call colours both edits although the error names only the first, so the check must not
    // stop at the first invalid input. The focus goes to the control that is named.
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "请正确填写：姓名");
    EXPECT_TRUE(upper->hasFocus());
    EXPECT_EQ(upper->Color(), Yellow());
    EXPECT_EQ(lower->Color(), Yellow());

    upper->setText("张三");
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "请正确填写：电话");
    EXPECT_TRUE(lower->hasFocus());
    lower->setText("1");
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "");
}

TEST_F(Form, CheckInputsAsksToSelectInCombosAndUsesTheLanguageTexts) {
    auto* combo = Add<TMyComboBox>("CbbSex", "性别", 10, 10);
    combo->SetNotNull(true);
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "请选择：性别");
    // The texts are global, so the whole structure is copied and put back at the end. The
    // expectation in between is not a fatal one, so a mismatch does not skip the restoring.
    const TLanguageTexts saved = LanguageTexts;
    LanguageTexts.Common.PleaseSelect = "Select: ";
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "Select: 性别");
    LanguageTexts = saved;
}

TEST_F(Form, HiddenAndDisabledInputsAreNeitherCheckedNorReset) {
    auto* hidden = Add<TMyEdit>("EdtHidden", "a", 10, 10);
    auto* disabled = Add<TMyMemo>("MemDisabled", "b", 10, 40);
    auto* date = Add<TMyDate>("DatHidden", "c", 10, 200);
    // All three are required and empty, so any of them would raise an error if it were checked.
    // The list type is spelled out because the pointers have different types, from which no common
    // element type can be deduced.
    for (TBoundControl* c : std::initializer_list<TBoundControl*>{hidden, disabled, date})
        c->SetNotNull(true);
    hidden->hide();
    date->hide();
    disabled->setEnabled(false);
    EXPECT_EQ(ErrorOf([&] { CheckInputs(&form); }), "");

    // Setting a default also fills the text, so the typed text has to come afterwards. Only then
    // does a wrongly performed reset show, as "d1" or "d2".
    hidden->SetDefaultValue("d1");
    disabled->SetDefaultValue("d2");
    hidden->setText("typed");
    disabled->setText("typed");
    ResetInputs(&form);
    EXPECT_EQ(hidden->text(), "typed");
    EXPECT_EQ(disabled->text(), "typed");
}

TEST_F(Form, ResetInputsSkipsTheNamedControl) {
    auto* user = Add<TMyComboBox>("CbbUser", "用户", 10, 10);
    auto* password = Add<TMyEdit>("EdtPassword", "密码", 10, 40);
    auto* shown = Add<TMyLabel>("LblShown", "显示", 10, 80);
    auto* date = Add<TMyDate>("DatDay", "日期", 10, 120);
    user->AddItem("a", "1");
    user->SetKey("1");
    password->setText("secret");
    shown->SetDefaultValue("-");
    shown->setText("value");
    date->SetDefaultValue("2024-01-01");
    date->setText("2020-02-02");
    // The control is named by its object name, not its caption. Among the others, those with a
    // default return to it, and the password edit, which has none, becomes empty.
    ResetInputs(&form, "CbbUser");
    EXPECT_EQ(user->Key(), "1");
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(shown->text(), "-");
    EXPECT_EQ(date->text(), "2024-01-01");
    ResetInputs(&form);
    EXPECT_EQ(user->Key(), "");
}

class DictForm : public Form {
  protected:
    void SetUp() override {
        // Runs first to open the window. A failed wait returns only from the base function, so the
        // globals are still saved below and TearDown() puts back real values.
        Form::SetUp();
        saved_dicts = Dicts;
        saved_login = LoginInfo;
        // Each entry holds the dictionary's name, the key and the text. Entries of one dictionary
        // share the name, and their order here is the order of the items in the combo.
        Dicts = {{"性别", "1", "男"},      {"性别", "2", "女"},   {"Enabled", "1", "启用"},
                 {"Enabled", "0", "停用"}, {"人员", "7", "张三"}, {"人员", "8", "李四"},
                 {"科室", "3", "内科"}};
    }
    void TearDown() override {
        Dicts = saved_dicts;
        LoginInfo = saved_login;
    }
    protocol::TDicts saved_dicts;
    protocol::TLoginInfo saved_login;
};

TEST_F(DictForm, FillsFromTheDictionaryOfFieldNameOrCaption) {
    auto* by_caption = Add<TMyComboBox>("CbbSex", "性别", 10, 10);
    // No dictionary is called 科, so this combo can only be filled through its field name. The
    // other one has no field name and falls back on its caption.
    auto* by_field = Add<TMyComboBox>("CbbOffice", "科", 10, 40);
    by_field->SetFieldName("科室");
    by_caption->AddItem("old", "x");
    FillDictCombos(&form);
    // Two items and not three: the item added by hand is dropped before filling. Nothing is
    // selected afterwards, so the key is empty.
    EXPECT_EQ(by_caption->count(), 2);
    EXPECT_EQ(by_caption->itemText(1), "女");
    EXPECT_EQ(by_caption->Key(), "");
    by_caption->setCurrentIndex(1);
    EXPECT_EQ(by_caption->Key(), "2");
    EXPECT_EQ(by_field->count(), 1);

    // With the flag set, the text also serves as the key, so the first entry gives "男" instead of
    // "1".
    FillDictCombos(by_caption, true);
    by_caption->setCurrentIndex(0);
    EXPECT_EQ(by_caption->Key(), "男");
}

TEST_F(DictForm, AComboThatStoresTheTextKeysEveryEntryByItsText) {
    auto* text_keys = Add<TMyComboBox>("Nation", "性别", 10, 10);
    auto* plain = Add<TMyComboBox>("SexID", "性别", 10, 40);
    // This gives one combo of a form the same text keys while its neighbour, filled from the same
    // dictionary by the same call, keeps the dictionary's own keys.
    text_keys->SetValueKeys(true);
    FillDictCombos(&form);
    text_keys->SetKey("女");
    EXPECT_EQ(text_keys->currentText(), "女");
    EXPECT_EQ(text_keys->Key(), "女");
    plain->SetKey("2");
    EXPECT_EQ(plain->currentText(), "女");
    EXPECT_EQ(plain->Key(), "2");
}

TEST_F(DictForm, EnabledComboSelectsItsDefaultItemWhenPresent) {
    auto* enabled = Add<TMyComboBox>("_enabled", "启用", 10, 10);
    // The dictionary is stored as "Enabled", so the lookup has to ignore case.
    enabled->SetFieldName("enabled");
    FillDictCombos(enabled);
    EXPECT_EQ(enabled->currentText(), "启用");
    EXPECT_EQ(enabled->Key(), "1");

    // The name again marks this as an enabled combo, but its dictionary has no 启用 entry, so
    // nothing may be selected.
    auto* without = Add<TMyComboBox>("_Enabled", "状态", 10, 40);
    without->SetFieldName("性别");
    FillDictCombos(without);
    EXPECT_EQ(without->currentIndex(), -1);
}

TEST_F(DictForm, PersonnelCombosSelectAndLockTheUser) {
    auto* combo = Add<TMyComboBox>("CbbPersonnel", "人员", 10, 10);
    // The user's name is matched with the item texts, which leads to key "8". A name that is not
    // listed leaves the combo empty but still locked, while 系统管理员 is left free to choose.
    LoginInfo.TrueName = "李四";
    FillDictCombos(&form);
    EXPECT_EQ(combo->Key(), "8");
    EXPECT_TRUE(combo->Lock());

    // Unlocking before each new fill ensures that the lock seen afterwards was set by that fill
    // and not left over from the one before.
    combo->SetLock(false);
    LoginInfo.TrueName = "王五";
    FillDictCombos(&form);
    EXPECT_EQ(combo->Key(), "");
    EXPECT_TRUE(combo->Lock());

    combo->SetLock(false);
    LoginInfo.TrueName = "系统管理员";
    FillDictCombos(&form);
    EXPECT_FALSE(combo->Lock());
}

TEST_F(Form, DropDownListAndLock) {
    auto* combo = Add<TMyComboBox>("CbbA", "a", 10, 10);
    auto* edit = Add<TMyEdit>("EdtA", "b", 10, 40);
    auto* print = new QPushButton("print", &form);
    print->setObjectName("btnprint");
    auto* tree = Add<TMyCheckTree>("TreeRights", "权限", 200, 10);
    combo->AddItem("x", "1");
    combo->SetKey("1");
    EXPECT_TRUE(combo->isEditable());
    // Turning the combo into a plain list must not lose the selection, hence the key is checked
    // again.
    SetCombosDropDownList(&form);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->Key(), "1");

    LockInputs(&form);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(print->isEnabled());
    // The tree is locked instead of disabled, since a disabled widget takes no mouse or keyboard
    // input and could not be scrolled or unfolded.
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_TRUE(tree->Locked());
}

// A grid as the container operations and in-grid editors see it.
class RecordingGrid : public QWidget, public TRelatedGrid {
  public:
    using QWidget::QWidget;
    // The interface asks for the widget behind the grid; here the interface and the widget are one
    // object.
    QWidget* GridWidget() override { return this; }
    // Keeps the writes in order instead of changing a cell, so a test can check both how many
    // there were and which column and value each carried.
    void SetCurrentText(const QString& column, const QString& value) override {
        sets.emplace_back(column, value);
    }
    void MoveOn() override { ++moves; }
    void SetRowSelect(bool on) override { row_select = on; }
    void ClearDrawCellHandler() override { draw_cleared = true; }

    std::vector<std::pair<QString, QString>> sets;
    int moves = 0;
    bool row_select = false;
    bool draw_cleared = false;
};

TEST_F(Form, LockInputsKeepsGridsScrollable) {
    auto* grid = new RecordingGrid(&form);
    // A grid is not disabled like an edit. It stays enabled, is switched to row selection and
    // loses its cell drawing handler.
    LockInputs(&form);
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_TRUE(grid->row_select);
    EXPECT_TRUE(grid->draw_cleared);
}

// ---- Binding to a record

protocol::TDataSet Record() {
    protocol::TDataSet ds;
    // All columns are strings, dates included, so loading has to parse the text and saving has to
    // format it. Both a caption-like column, 姓名, and a name-like one, Name, exist with different
    // values, which lets tests tell the two ways of binding apart.
    for (const char* c : {"姓名", "Name", "Sex", "Birthday", "Visit", "Notes", "Kinds", "Rights"}) {
        ds.AddColumn(c, protocol::TFieldType::String, 100);
    }
    ds.Append();
    ds.SetString(ds.ColumnIndex("姓名"), "张三");
    ds.SetString(ds.ColumnIndex("Name"), "zhang");
    ds.SetString(ds.ColumnIndex("Sex"), "2");
    ds.SetString(ds.ColumnIndex("Birthday"), "1980-05-06");
    ds.SetString(ds.ColumnIndex("Visit"), "2024-03-04 08:09:10");
    ds.SetString(ds.ColumnIndex("Notes"), "line");
    ds.SetString(ds.ColumnIndex("Kinds"), ",A,C,");
    // Ends the append and makes the values part of the row.
    ds.Post();
    return ds;
}

TEST_F(Form, LoadAndSaveByLabelCaption) {
    auto* name = Add<TMyEdit>("EdtName", "姓名", 10, 10);
    auto* sex = Add<TMyComboBox>("CbbSex", "Sex", 10, 40);
    auto* birthday = Add<TMyDate>("DatBirthday", "Birthday", 10, 70);
    auto* visit = Add<TMyDateTime>("DtVisit", "Visit", 10, 100);
    auto* notes = Add<TMyMemo>("MemNotes", "Notes", 10, 130);
    auto* kinds = Add<TMyCheckGroup>("GrpKinds", "Kinds", 300, 10);
    auto* missing = Add<TMyEdit>("EdtMissing", "NoSuchColumn", 10, 300);
    // Items have to exist before loading: the record holds only "2" and ",A,C,", which select
    // nothing in an empty combo or group.
    kinds->SetItems({"A", "B", "C"});
    sex->AddItem("男", "1");
    sex->AddItem("女", "2");
    // No column has this caption, so neither loading nor saving may fail, and the text has to
    // stay.
    missing->setText("kept");

    protocol::TDataSet ds = Record();
    LoadInputs(ds, &form);
    EXPECT_EQ(name->text(), "张三");
    EXPECT_EQ(sex->Key(), "2");
    EXPECT_EQ(birthday->Date(), QDate(1980, 5, 6));
    EXPECT_EQ(visit->dateTime(), QDateTime(QDate(2024, 3, 4), QTime(8, 9, 10)));
    EXPECT_EQ(notes->text(), "line");
    EXPECT_EQ(kinds->Value(), ",A,C,");
    EXPECT_EQ(missing->text(), "kept");

    name->setText("李四");
    sex->SetKey("");
    birthday->SetDate(QDate(1990, 1, 2));
    // The value keeps its time, but as a date only it is saved without it: "2024-03-04 08:09:10"
    // becomes "2024-03-04".
    visit->SetKind(TDateTimeKind::dtkDate);
    // Index 1 is B, so A and C from the record plus B are saved as ",A,B,C,", in the order of the
    // items and not of the checking.
    kinds->SetChecked(1, true);
    SaveInputs(&form, ds);
    ds.Post();
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("姓名")), "李四");
    // An empty combo stores null, not an empty text.
    EXPECT_TRUE(ds.IsNull(ds.ColumnIndex("Sex")));
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("Birthday")), "1990-01-02");
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("Visit")), "2024-03-04");
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("Kinds")), ",A,B,C,");
}

TEST_F(Form, BindByNameDropsALeadingUnderscore) {
    auto* name = Add<TMyEdit>("_Name", "姓名", 10, 10);
    auto* sex = Add<TMyComboBox>("Sex", "性别", 10, 40);
    sex->AddItem("女", "2");
    protocol::TDataSet ds = Record();
    // The last argument binds by object name instead of caption. "_Name" then reads column Name,
    // "zhang"; by caption it would have read 姓名, "张三".
    LoadInputs(ds, &form, false, true);
    EXPECT_EQ(name->text(), "zhang");
    EXPECT_EQ(sex->Key(), "2");
    name->setText("wang");
    SaveInputs(&form, ds, true);
    ds.Post();
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("Name")), "wang");
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("姓名")), "张三");
}

TEST_F(Form, CombosOnlyLoadsNothingElse) {
    auto* name = Add<TMyEdit>("EdtName", "姓名", 10, 10);
    auto* sex = Add<TMyComboBox>("CbbSex", "Sex", 10, 40);
    sex->AddItem("女", "2");
    protocol::TDataSet ds = Record();
    LoadInputs(ds, &form, true);
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(sex->Key(), "2");
}

TEST_F(Form, DateInputShowsTheDayOfADateTimeValue) {
    auto* day = Add<TMyDate>("DatVisit", "Visit", 10, 10);
    protocol::TDataSet ds = Record();  // Visit holds 2024-03-04 08:09:10
    LoadInputs(ds, &form);
    EXPECT_EQ(day->Date(), QDate(2024, 3, 4));
    // Saving writes the input's own date format even though nobody edited it, so the time of day
    // in the column is lost.
    SaveInputs(&form, ds);
    ds.Post();
    EXPECT_EQ(ds.AsString(ds.ColumnIndex("Visit")), "2024-03-04");
}

TEST_F(Form, UnparsableDatesLeaveTheControlAlone) {
    // The caption ties the date input to a column holding "line", which is no date. The earlier
    // text has to survive, not be cleared.
    auto* day = Add<TMyDate>("DatDay", "Notes", 10, 10);
    day->setText("2000-01-01");
    protocol::TDataSet ds = Record();
    LoadInputs(ds, &form);
    EXPECT_EQ(day->text(), "2000-01-01");
}

// ---- Check group and check tree

TEST(CheckGroupTest, ValueListsCheckedCaptionsBetweenCommas) {
    TMyCheckGroup group;
    group.SetItems({"甲", "乙", "丙"});
    // Nothing checked reads as one comma, not as an empty text. Every caption thus stands between
    // two commas, and a search for ",甲," cannot match part of a longer caption.
    EXPECT_EQ(group.Value(), ",");
    group.SetChecked(0, true);
    group.SetChecked(2, true);
    EXPECT_EQ(group.Value(), ",甲,丙,");
}

TEST(CheckGroupTest, WritingChecksTheNamedItemsAndKeepsTheOthers) {
    TMyCheckGroup group;
    group.SetItems({"甲", "乙", "丙", "丁"});
    // The outer commas are optional when writing, and the empty part between two commas is
    // skipped.
    group.SetValue("甲,,丙");
    EXPECT_EQ(group.Value(), ",甲,丙,");
    group.SetChecked(1, true);
    // Writing adds checks and does not remove any: 丁 joins the three items already checked. A
    // caller that wants exactly the written set has to clear the others itself.
    group.SetValue(",丁,");
    EXPECT_EQ(group.Value(), ",甲,乙,丙,丁,");
    // Matches no caption as a whole, so nothing changes; captions are not looked for inside a
    // longer part.
    group.SetValue("甲乙");
    EXPECT_EQ(group.Value(), ",甲,乙,丙,丁,");
}

// However many items a group of the form's height holds, each box keeps its own height and none
// overlaps another: items the height cannot take go into another column.
TEST(CheckGroupTest, ItemsNeverOverlapWhateverTheirNumber) {
    for (int n : {1, 3, 5, 9}) {
        TMyCheckGroup group;
        group.resize(420, 82);
        group.show();
        QStringList items;
        for (int i = 0; i < n; ++i) items << QString::fromUtf8("统计项") + QString::number(i);
        group.SetItems(items);
        // Lets pending layout events run, since the geometry read below is otherwise that of boxes
        // not yet arranged.
        QCoreApplication::processEvents();
        const QList<QCheckBox*> boxes = group.findChildren<QCheckBox*>();
        // Fatal because the loop below indexes the list up to n.
        ASSERT_EQ(boxes.size(), n);
        for (int i = 0; i < n; ++i) {
            const QRect r = boxes[i]->geometry();
            EXPECT_GE(r.height(), boxes[i]->sizeHint().height()) << n << " items, box " << i;
            EXPECT_TRUE(group.rect().contains(r)) << n << " items, box " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(boxes[j]->geometry())) << n << " items, boxes " << j << "/" << i;
        }
    }
}

// The codes carry the tree: two digits for each level, zeros below. 010101 lies under 010100,
// which lies under 010000. The rows come in code order, parents before children, and are returned
// serialised because LoadTree() takes bytes.
protocol::Bytes RightsPacket() {
    protocol::TDataSet ds;
    ds.AddColumn("ID", protocol::TFieldType::String, 10);
    ds.AddColumn("Code", protocol::TFieldType::String, 10);
    ds.AddColumn("ChineseSimplified", protocol::TFieldType::String, 40);
    const char* rows[][3] = {{"1", "010000", "门诊"}, {"2", "010100", "挂号"},
                             {"3", "010101", "退号"}, {"4", "010102", "补号"},
                             {"5", "020000", "住院"}, {"6", "020100", "入院"}};
    for (const auto& r : rows) {
        ds.Append();
        for (int c = 0; c < 3; ++c) ds.SetString(c, r[c]);
        ds.Post();
    }
    return ds.SaveToBytes();
}

TEST(CheckTreeTest, LoadTreeNestsByCode) {
    TMyCheckTree tree;
    tree.LoadTree(RightsPacket(), "ChineseSimplified");
    QTreeWidgetItem* root = tree.Root();
    ASSERT_NE(root, nullptr);
    // The root is not in the packet; the tree adds it with a code and an ID of its own.
    EXPECT_EQ(root->text(0), "所有权限");
    EXPECT_EQ(TMyCheckTree::CodeOf(root), "999999");
    EXPECT_EQ(TMyCheckTree::IdOf(root), "0");
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* clinic = root->child(0);
    EXPECT_EQ(clinic->text(0), "门诊");
    ASSERT_EQ(clinic->childCount(), 1);
    EXPECT_EQ(clinic->child(0)->childCount(), 2);
    EXPECT_EQ(clinic->child(0)->child(1)->text(0), "补号");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "入院");
}

TEST(CheckTreeTest, AllChecksEveryNodeAndReadsBackAsAll) {
    TMyCheckTree tree;
    tree.LoadTree(RightsPacket(), "ChineseSimplified");
    tree.SetValue("all");
    int checked = 0, total = 0;
    // A std::function, because the lambda has to call itself. The walk counts the root as well, so
    // total is 7 for the six rows of the packet.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        ++total;
        checked += i->checkState(0) == Qt::Checked;
        for (int k = 0; k < i->childCount(); ++k) walk(i->child(k));
    };
    walk(tree.Root());
    EXPECT_EQ(checked, total);
    // Written in lower case but read back as "All", a single word instead of the list of codes.
    EXPECT_EQ(tree.Value(), "All");
}

TEST(CheckTreeTest, CodesCheckNodesAndPartlyCheckTheirParents) {
    TMyCheckTree tree;
    // The value is set before there are any nodes, so the tree has to keep it and apply it when
    // the packet is loaded.
    tree.SetValue("010101,020000,020100,");
    tree.LoadTree(RightsPacket(), "ChineseSimplified");
    QTreeWidgetItem* root = tree.Root();
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->child(0)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->child(0)->child(0)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(root->child(0)->child(0)->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(root->child(0)->child(0)->child(1)->checkState(0), Qt::Unchecked);
    // 020000 is fully checked because its only child, 020100, is checked. 010100 has one of two
    // children checked and is partly checked, which carries up to 010000 and the root.
    EXPECT_EQ(root->child(1)->checkState(0), Qt::Checked);
    // Partly checked nodes count, in tree order, root excluded.
    EXPECT_EQ(tree.Value(), "010000,010100,010101,020000,020100,");
}

TEST(CheckTreeTest, CheckingANodeCarriesItsBranchAndLockingStopsTheUser) {
    TMyCheckTree tree;
    tree.LoadTree(RightsPacket(), "ChineseSimplified");
    QTreeWidgetItem* clinic = tree.Root()->child(0);
    // The change spreads both ways: down to every node of the branch, and up to the root, which
    // stays partly checked because 020000 is not.
    clinic->setCheckState(0, Qt::Checked);  // as a click does
    EXPECT_EQ(clinic->child(0)->child(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(tree.Root()->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(tree.Value(), "010000,010100,010101,010102,");
    tree.SetLocked(true);
    EXPECT_FALSE(clinic->flags() & Qt::ItemIsUserCheckable);
}

// ---- Keys

TEST_F(Form, EnterMovesOnWhereAsked) {
    auto* first = Add<TMyEdit>("EdtA", "a", 10, 10);
    auto* second = Add<TMyEdit>("EdtB", "b", 10, 40);
    first->setFocus();
    // Enter does nothing by default. This first half makes sure that the move further down comes
    // from SetEnter2Tab().
    QTest::keyClick(first, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(first->hasFocus());
    first->SetEnter2Tab(true);
    QTest::keyClick(first, Qt::Key_Return);
    // Gives a focus change that was queued, not made at once, the chance to happen before it is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(second->hasFocus());
}

TEST_F(Form, DateKeysStepByDayAndMonth) {
    auto* date = Add<TMyDate>("DatA", "a", 10, 10);
    date->setText("2024-01-31");
    date->setFocus();
    // A month step keeps the day where it can and otherwise takes the last day of the month: 31
    // January goes to 29 February in the leap year 2024. The original day is not remembered, so
    // stepping back from 29 February ends at 29 January, not at the 31st.
    QTest::keyClick(date, Qt::Key_PageDown);
    EXPECT_EQ(date->text(), "2024-02-29");
    QTest::keyClick(date, Qt::Key_Down);
    EXPECT_EQ(date->text(), "2024-03-01");
    QTest::keyClick(date, Qt::Key_Up);
    QTest::keyClick(date, Qt::Key_PageUp);
    EXPECT_EQ(date->text(), "2024-01-29");

    auto* dt = Add<TMyDateTime>("DtA", "b", 10, 40);
    dt->setDateTime(QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    dt->setFocus();
    QTest::keyClick(dt, Qt::Key_PageUp);
    EXPECT_EQ(dt->date(), QDate(2024, 2, 29));
    QTest::keyClick(dt, Qt::Key_Down);
    EXPECT_EQ(dt->date(), QDate(2024, 3, 1));
}

TEST(DateTest, ValidityOfDateTexts) {
    TMyDate date;
    // Single-digit months and days are accepted, but the separators are needed, and the day has to
    // exist: 2023 has no 29 February. " - - ", a date with its digits left blank, counts as empty,
    // so it is valid here and invalid once the field is required.
    const std::pair<const char*, bool> optional[] = {
        {"2024-02-29", true}, {"2024-2-3", true},  {"2023-02-29", false}, {"", true},
        {" - - ", true},      {"20240101", false}, {"abc", false}};
    for (const auto& [text, valid] : optional) {
        date.setText(text);
        EXPECT_EQ(date.IsValid(), valid) << text;
    }
    date.SetNotNull(true);
    date.setText(" - - ");
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(date.Color(), Yellow());
}

// ---- In-grid editors

std::vector<QString> g_messages;
// Installed as the controls' message handler, so a complaint ends up in g_messages, where a test
// can count and read it.
void RecordMessage(const QString& text) {
    g_messages.push_back(text);
}

TEST_F(Form, ComboEditsTheGridRowAndHandsBack) {
    auto* grid = new RecordingGrid(&form);
    // A plain QWidget takes no focus; the grid needs it because the editors hand back to it.
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->show();
    auto* combo = Add<TMyComboBox>("CbbKind", "类别", 10, 10);
    combo->setEditable(false);
    for (int i = 0; i < 12; ++i)
        combo->AddItem("item" + QString::number(i), "k" + QString::number(i));
    combo->SetRelatedCtrl(grid);
    combo->setFocus();
    // Ensures the list is closed, so the keys below step through the combo itself.
    combo->hidePopup();
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_PageDown);
    // One page is 8 items, from 0 to 8. The next page would end at 16 and is held at the last
    // item, 11.
    EXPECT_EQ(combo->currentIndex(), 8);
    QTest::keyClick(combo, Qt::Key_PageDown);
    EXPECT_EQ(combo->currentIndex(), 11);
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(combo->currentIndex(), 10);
    QTest::keyClick(combo, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(grid->sets.size(), 1u);
    // The column is named by the combo's caption, and the value is the key, "k10", not the text
    // "item10".
    EXPECT_EQ(grid->sets[0], std::make_pair(QString("类别"), QString("k10")));
    EXPECT_EQ(grid->moves, 1);
    EXPECT_TRUE(combo->isHidden());
    // The editor ends hidden and without a selection, so it does not carry this row's choice into
    // the next row.
    EXPECT_EQ(combo->Key(), "");
}

TEST_F(Form, DateEditorWritesTheDateOrComplains) {
    auto* grid = new RecordingGrid(&form);
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->show();
    auto* date = Add<TMyDate>("DatEnd", "截止日期", 10, 10);
    date->SetRelatedCtrl(grid);
    const TMessageHandler old = SetControlMessageHandler(RecordMessage);
    // The list outlives a single test, so it is emptied before the messages are counted.
    g_messages.clear();

    date->setFocus();
    // There is no month 13. One message appears, nothing reaches the grid, and the focus stays so
    // that the user can correct the text.
    date->setText("2024-13-01");
    QTest::keyClick(date, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "无效的日期格式，请重新输入");
    EXPECT_TRUE(grid->sets.empty());
    EXPECT_TRUE(date->hasFocus());

    date->setText("2024-1-5");
    QTest::keyClick(date, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(grid->sets.size(), 1u);
    // The typed "2024-1-5" is written with padded month and day, so the grid receives one uniform
    // format.
    EXPECT_EQ(grid->sets[0], std::make_pair(QString("截止日期"), QString("2024-01-05")));
    EXPECT_EQ(grid->moves, 1);
    EXPECT_TRUE(date->isHidden());
    SetControlMessageHandler(old);
}

// ---- Function panel

TEST(GroupTest, ShowFunctionsPadsCaptionsToLineUp) {
    TMyGroup group;
    group.resize(130, 400);
    QAction a("挂号"), b("门诊收费"), c("其他"), d("隐藏");
    a.setProperty("Category", "门诊");
    b.setProperty("Category", "门诊");
    c.setProperty("Category", "住院");
    d.setProperty("Category", "门诊");
    d.setVisible(false);
    group.ShowFunctions({&a, &b, &c, &d}, "门诊", "ChineseSimplified");
    EXPECT_EQ(group.Category(), "门诊");
    // The category comes from ShowFunctions(); setting it directly changes nothing.
    group.SetCategory("x");
    EXPECT_EQ(group.Category(), "门诊");
    const auto buttons = group.Buttons();
    // Two of four actions: 其他 belongs to another category and 隐藏 is not visible. The padding is
    // worked out in UTF-8 bytes, three for each Chinese character: 门诊收费 has 12 and 挂号 has 6.
    ASSERT_EQ(buttons.size(), 2);
    // (12 - 6) * 2 div 3 = 4 blanks.
    EXPECT_EQ(buttons[0]->text(), "挂号    ");
    EXPECT_EQ(buttons[1]->text(), "门诊收费");
    EXPECT_EQ(buttons[0]->height(), 30);
    EXPECT_EQ(buttons[0]->width(), 125);

    // The blanks around " Abcd " count towards the widest caption, 6 bytes, but are trimmed from
    // the button. That leaves "Ab" with 4 blanks and "Abcd" with 2. The categories "M" and "m"
    // match, so case is ignored.
    QAction e("Ab"), f(" Abcd ");
    e.setProperty("Category", "M");
    f.setProperty("Category", "m");
    group.ShowFunctions({&e, &f}, "M", "English");
    ASSERT_EQ(group.Buttons().size(), 2);
    // Widest caption 6 bytes with its blanks: (6 - 2) * 2 div 2 and (6 - 4) * 2 div 2.
    EXPECT_EQ(group.Buttons()[0]->text(), "Ab    ");
    EXPECT_EQ(group.Buttons()[1]->text(), "Abcd  ");

    int triggered = 0;
    QObject::connect(&f, &QAction::triggered, [&] { ++triggered; });
    // A click triggers the action and leaves its button checked. Clicking the other one unchecks
    // it, so one function at a time is marked.
    group.Buttons()[1]->click();
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(group.Buttons()[1]->isChecked());
    group.Buttons()[0]->click();
    EXPECT_FALSE(group.Buttons()[1]->isChecked());
}

TEST(GroupTest, TitleClickFoldsOnlyWhenAllowed) {
    TMyGroup group;
    QAction a("挂号");
    a.setProperty("Category", "门诊");
    group.ShowFunctions({&a}, "门诊", "ChineseSimplified");
    group.show();
    EXPECT_EQ(group.TitleLabel()->text(), " 功能列表");
    const int before = group.height();
    QTest::mouseClick(group.TitleLabel(), Qt::LeftButton);
    EXPECT_EQ(group.height(), before);
    // Folding is off until allowed. Once it is, a click on the title label shrinks the group to
    // 34, and a click on the image opens it again.
    group.SetCanClose(true);
    QTest::mouseClick(group.TitleLabel(), Qt::LeftButton);
    EXPECT_EQ(group.height(), 34);
    QTest::mouseClick(group.TitleImage(), Qt::LeftButton);
    EXPECT_GT(group.height(), 34);
}

// Scroll bars drawn in bands come out pixel for pixel as the platform's style draws them whole, at
// one, one and a half and two device pixels per pixel, on either kind of window image, with a
// height no band divides and a pressed handle; a painter's own clip, a bar lying across and a
// short one are left to the style.
TEST(ClientStyleTest, ScrollBarsLookAsThePlatformStyleDrawsThem) {
    TClientStyle style;
    QStyle* platform = style.baseStyle();
    ASSERT_NE(platform, nullptr);
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        qreal ratio;
        QImage::Format format;
        bool pressed;
        bool clipped;
        // Whether DrawInBands() is to accept the case. It returns false for the clipped,
        // horizontal and short bars, and the style then has to draw them whole.
        bool banded;  // expected
    };
    constexpr auto kArgb = QImage::Format_ARGB32_Premultiplied;
    const Case cases[] = {
        {Qt::Vertical, {16, 700}, 1, kArgb, false, false, true},
        {Qt::Vertical, {16, 700}, 1, QImage::Format_RGB32, false, false, true},
        {Qt::Vertical, {16, 700}, 2, kArgb, false, false, true},
        {Qt::Vertical, {17, 333}, 1, kArgb, true, false, true},
        {Qt::Vertical, {16, 700}, 1, kArgb, false, true, false},
        {Qt::Horizontal, {700, 16}, 1, kArgb, false, false, false},
        {Qt::Vertical, {16, 700}, 1.5, kArgb, false, false, true},
        {Qt::Horizontal, {300, 200}, 1, kArgb, false, false, false},
        {Qt::Vertical, {16, 60}, 1, kArgb, false, false, false},
    };
    QScrollBar bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) +
                     " at " + std::to_string(c.ratio));
        bar.setOrientation(c.orientation);
        bar.resize(c.size);
        QStyleOptionSlider option;
        // Fills the option from the widget, including its rectangle and state, so it has to come
        // before the assignments below or it would overwrite them.
        option.initFrom(&bar);
        option.orientation = c.orientation;
        option.rect = QRect(QPoint(0, 0), c.size);
        option.minimum = 0;
        option.maximum = 99999;
        option.pageStep = 30;
        option.singleStep = 1;
        option.sliderPosition = option.sliderValue = 41234;
        option.subControls = QStyle::SC_All;
        if (c.pressed) {
            option.activeSubControls = QStyle::SC_ScrollBarSlider;
            option.state |= QStyle::State_Sunken;
        }
        // The platform's drawing as a callback, so DrawInBands() and the whole drawing run the
        // same code with the same option.
        const auto draw = [&](QPainter* p) {
            platform->drawComplexControl(QStyle::CC_ScrollBar, &option, p, &bar);
        };
        // The image is measured in device pixels: 16 by 700 at ratio 1.5 becomes 24 by 1050.
        // Setting the ratio before the painter is opened lets the drawing keep to logical
        // coordinates.
        QImage banded(c.size * c.ratio, c.format), whole = banded, styled = banded;
        for (QImage* image : {&banded, &whole, &styled}) {
            image->setDevicePixelRatio(c.ratio);
            // A colour not expected in a scroll bar, so pixels that were left out stand out in the
            // comparison and in the check of the last line.
            image->fill(Qt::magenta);
            QPainter p(image);
            if (c.clipped) p.setClipRect(3, 100, 9, 250);
            if (image == &banded)
                EXPECT_EQ(DrawInBands(option, &p, draw), c.banded);
            else if (image == &whole)
                draw(&p);
            else
                style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
        }
        // Compared only where banding was accepted. The image drawn through the style has to match
        // in every case, whichever way it was drawn.
        if (c.banded) EXPECT_TRUE(banded == whole);
        EXPECT_TRUE(styled == whole);
        // The bar was drawn at all, to its last line.
        if (!c.clipped)
            EXPECT_NE(whole.pixel(whole.width() / 2, whole.height() - 1),
                      QColor(Qt::magenta).rgba());
    }

    // A shown bar paints through its window's image, as the platform's style paints it.
    QScrollBar shown(Qt::Vertical);
    shown.setRange(0, 99999);
    shown.setValue(41234);
    shown.resize(16, 700);
    // setStyle() does not take ownership. The style is declared before the bar and so outlives it.
    shown.setStyle(&style);
    const QImage ours = shown.grab().toImage();
    shown.setStyle(platform);
    EXPECT_TRUE(ours == shown.grab().toImage());
}

// The panels of a grid's cells and rows look as the platform's style draws them, whether it draws
// them or not: plain, selected, in an alternate row, with a background of their own, with focus
// and under the mouse.
TEST(ClientStyleTest, ItemPanelsLookAsThePlatformStyleDrawsThem) {
    TClientStyle style;
    QStyle* platform = style.baseStyle();
    QWidget view;
    struct Case {
        QStyle::State state;
        bool alternate;
        QBrush background;
    };
    const Case cases[] = {
        {QStyle::State_Enabled | QStyle::State_Active, false, {}},
        {QStyle::State_Enabled | QStyle::State_Selected, false, {}},
        {QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus, true, {}},
        {QStyle::State_Enabled, true, {}},
        {QStyle::State_Enabled | QStyle::State_MouseOver, false, {}},
        {QStyle::State_None, false, QColor(0xFF, 0xFF, 0xC0)},
    };
    int drawn = 0;
    for (const auto element : {QStyle::PE_PanelItemViewItem, QStyle::PE_PanelItemViewRow}) {
        for (const Case& c : cases) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            // Leaves a margin inside the 64 by 24 image, 2 pixels at the sides, 1 above and 3
            // below, so paint that goes outside the rectangle is compared too.
            option.rect = QRect(2, 1, 60, 20);
            option.state = c.state;
            option.showDecorationSelected = true;
            if (c.alternate) option.features |= QStyleOptionViewItem::Alternate;
            option.backgroundBrush = c.background;
            QImage ours(64, 24, QImage::Format_ARGB32_Premultiplied), theirs = ours;
            for (QImage* image : {&ours, &theirs}) {
                image->fill(Qt::white);
                QPainter p(image);
                (image == &ours ? static_cast<const QStyle&>(style) : *platform)
                    .drawPrimitive(element, &option, &p, &view);
            }
            EXPECT_TRUE(ours == theirs) << element << " state " << c.state;
            // Two blank images would be equal as well, so panels that really changed the white at
            // one inner pixel are counted. Two elements with six cases make 12 comparisons, of
            // which at least 6 have to show something.
            if (theirs.pixel(30, 10) != qRgb(255, 255, 255)) ++drawn;
        }
    }
    EXPECT_GE(drawn, 6);  // the cases that have a panel were drawn
}

}  // namespace
}  // namespace orvane::client
