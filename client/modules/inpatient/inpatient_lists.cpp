// The lists of the inpatient desks.

#include <QToolBar>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/modules/inpatient/inpatient_screens.h"
#include "client/modules/inpatient/stay.h"

namespace orvane::client::inpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// An action of the list's tool bar, named as the mode it opens the form in.
QAction* AddAction(outpatient::TFormOutpatientPage* page, const char* name, const QString& caption) {
    // The page is the parent, so the action is destroyed with it. The caller keeps the returned
    // pointer for connecting and for passing to CreateForm.
    auto* a = new QAction(caption, page);
    a->setObjectName(QString::fromLatin1(name));
    page->ToolBarAct->addAction(a);
    // The button takes the action's name without its first three characters: "ActSetBed" gives
    // "TBtnSetBed". A name must therefore carry a three-letter prefix. The button is looked up
    // after addAction because the tool bar has no widget for the action before that, and a null
    // result leaves the naming out.
    if (QWidget* b = page->ToolBarAct->widgetForAction(a)) b->setObjectName(QStringLiteral("TBtn") + (name + 3));
    return a;
}

}  // namespace

// ---- 入院登记

TFormInpatientPage::TFormInpatientPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormInpatientPage"));
    setWindowTitle(U("入院登记列表页"));
    PageName = SheetName = QStringLiteral("BookInpatient");
    DetailKeyField = U("住院编号");
    DefaultSearchItem = U("状态");
    // Each call makes a new form without a parent; the captureless lambda holds no state of this
    // page.
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormInpatientDetail(); };
    StateColumn = U("状态");
    StateValues = {kDischarged};
    ActSetBed = AddAction(this, "ActSetBed", LanguageTexts.Template.SetBed);
    ActYb = AddAction(this, "ActYb", U("医保登记"));
    ActYbChange = AddAction(this, "ActYbChange", U("医保变更"));
    // No insurance exchange exists: the two insurance actions stay out of sight.
    ActYb->setVisible(false);
    ActYbChange->setVisible(false);
    // Passing this as the context object ends the connection when the page is destroyed, so the
    // captured pointer cannot be used afterwards.
    connect(ActSetBed, &QAction::triggered, this, [this] { ActSetBedExecute(); });
    connect(ActYb, &QAction::triggered, this, [this] { ActYbExecute(); });
    connect(ActYbChange, &QAction::triggered, this, [this] { ActYbChangeExecute(); });
}

void TFormInpatientPage::FormShow() {
    // The text goes in before the base FormShow, so whatever the base does on opening already
    // finds 在院 as the condition. Reversing the two lines would open the list without it.
    EdtCondition->setText(kInWard);
    TFormOutpatientPage::FormShow();
}

bool TFormInpatientPage::RefusedDischarged() {
    // The state comes from the row as the list holds it, with no refresh first. Callers test for
    // an empty list beforehand, so a current row exists here.
    if (Current("状态") != kDischarged) return false;
    ShowMessage(U("住院编号：") + Current("住院编号") + U("已出院"));
    return true;
}

void TFormInpatientPage::ActCorExecute() {
    // The order of the two tests matters: an empty list ends the action silently before
    // RefusedDischarged reads a row.
    if (GridPage->DataSet().RecordCount() == 0 || RefusedDischarged()) return;
    TFormOutpatientPage::ActCorExecute();
}

void TFormInpatientPage::ActSetBedExecute() {
    if (GridPage->DataSet().RecordCount() == 0 || RefusedDischarged()) return;
    CreateForm(ActSetBed);
}

void TFormInpatientPage::ActYbExecute() {
    if (GridPage->DataSet().RecordCount() == 0 || RefusedDischarged()) return;
    const QString sn = Current("住院编号");
    // An existing 医保住院号 is tested before the bed, so a registered stay without a bed is answered
    // with 已登记, not 未安床. Only a stay with a bed and no such number reaches the form.
    if (!Current("医保住院号").isEmpty()) {
        ShowMessage(U("住院编号：") + sn + U("已登记"));
    } else if (Current("床位编号").isEmpty()) {
        ShowMessage(U("住院编号：") + sn + U("未安床"));
    } else {
        CreateForm(ActYb);
    }
}

void TFormInpatientPage::ActYbChangeExecute() {
    if (GridPage->DataSet().RecordCount() == 0 || RefusedDischarged()) return;
    // The reverse of the test in ActYbExecute: a change needs the number that a registration must
    // not find.
    if (Current("医保住院号").isEmpty()) {
        ShowMessage(U("住院编号：") + Current("住院编号") + U("未登记"));
        return;
    }
    CreateForm(ActYbChange);
}

// ---- 出院结算

TFormInpatientOutPage::TFormInpatientOutPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormInpatientOutPage"));
    setWindowTitle(U("出院结算列表页"));
    PageName = SheetName = QStringLiteral("InpatientOut");
    DetailKeyField = U("出院单号");
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormInpatientOutDetail(); };
    StateColumn = U("状态");
    StateValues = {U("已取消")};
    MoneyColumns = {U("记账总计"), U("减免金额"), U("费用合计"), U("住院预交"),
                    U("出院补交"), U("实收金额"), U("找零金额")};
    // A settlement holds money taken: it is cancelled, never corrected or deleted.
    ActCor->setVisible(false);
    ActDel->setVisible(false);
    ActCancel = AddAction(this, "ActCancel", LanguageTexts.Template.CancelOut);
    connect(ActCancel, &QAction::triggered, this, [this] { ActCancelExecute(); });
}

void TFormInpatientOutPage::ActCancelExecute() {
    if (GridPage->DataSet().RecordCount() == 0) return;
    // The settlement as it stands now: another cashier may have cancelled it meanwhile.
    if (!RefreshAt(Current("ID"))) return;
    const QString state = Current("状态");
    if (state == U("已取消")) {
        ShowMessage(U("当前记录状态为") + state + U("，无法完成操作"));
        return;
    }
    CreateForm(ActCancel);
}

// ---- The lists that are definitions only.

namespace {

const std::vector<outpatient::TListDef>& Lists() {
    // Built on the first call and kept until the program ends, so the registration below finds it
    // filled even during static initialisation.
    static const std::vector<outpatient::TListDef> defs = {
        {"TFormNightPage", "夜班登记列表页", "BookNight", "BookNight", "", {"ID"}, {}, nullptr, {},
         []() -> TFormTmpltDetail* { return new TFormNightDetail(); }},
        {"TFormChangeInpatientPage1", "转科转床列表页", "ChangeInpatient", "ChangeInpatient", "", {"ID"}, {},
         nullptr, {}, []() -> TFormTmpltDetail* { return new TFormChangeInpatientDetail(); }},
        {"TFormInpatientPrepayPage", "预交费列表页", "InpatientPrepay", "InpatientPrepay", "", {"ID"}, {},
         nullptr, {}, []() -> TFormTmpltDetail* { return new TFormInpatientPrepayDetail(); }},
    };
    return defs;
}

ORVANE_REGISTER_SCREEN(TFormInpatientPage);
ORVANE_REGISTER_SCREEN(TFormInpatientOutPage);
// The constant is there for its initializer, which registers the lists as a side effect while
// statics are set up.
const bool kRegistered = outpatient::RegisterLists(Lists());

}  // namespace

}  // namespace orvane::client::inpatient
