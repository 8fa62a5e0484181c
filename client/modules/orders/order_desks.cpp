// Daily execution, the pharmacist's audit and refunds of executed charges: batch screens over the
// orders of a stay or a ward.

#include "client/modules/orders/order_desks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_names.h"
#include "client/templates/template_common.h"

namespace orvane::client::orders {

namespace {

// Decodes a literal's bytes as UTF-8, so Chinese captions, column names and state values compare
// equal to texts that are decoded correctly elsewhere.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// An invalid date would give an empty text here, so the callers run InputsValid over the required
// dates before they build a condition from it.
QString Day(const TMyDate* d) {
    return d->Date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The inputs of a batch screen in rows of four.
std::function<void(QWidget*)> Placer(QWidget* panel) {
    // Constructed on the panel, the layout belongs to it; the returned function keeps only a
    // pointer and must not be called once the panel is gone.
    auto* grid = new QGridLayout(panel);
    // The running count lives inside the closure: the sixth widget (n = 5) lands in row 1, column
    // 1. A copy of the function counts on by itself, so widgets placed through two copies can meet
    // in one cell.
    return [grid, n = 0](QWidget* w) mutable {
        grid->addWidget(w, n / 4, n % 4);
        ++n;
    };
}

// Points a staff list at a dictionary and fills it: the user is chosen when listed.
void Staff(TMyComboBox* list, const QString& dict) {
    list->SetFieldName(dict);
    FillDictCombos(list);
}

// Ticks the rows that pass.
void Preselect(TMyGrid* grid, const std::function<bool(protocol::TDataSet&)>& pass) {
    protocol::TDataSet& ds = grid->DataSet();
    const int tick = ds.FindColumn("选择");
    // A result without the tick column is left as it came.
    if (tick < 0) return;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // The test runs on the row under the cursor while it is being edited, so it must not move
        // the cursor.
        ds.Edit();
        ds.SetInteger(tick, pass(ds) ? 1 : 0);
        ds.Post();
    }
    // The loop leaves the cursor behind the last row; it goes back to the top before the grid
    // shows the new ticks.
    ds.First();
    grid->Refresh();
}

// A missing column reads as an empty text, so a test against a state such as "未执行" simply fails
// and the row stays unticked.
QString Text(const protocol::TDataSet& ds, const char* column) {
    const int c = ds.FindColumn(column);
    return c < 0 ? QString() : QString::fromStdString(ds.AsString(c));
}

// The drug kinds, quoted, as the conditions list them.
const QString kDrugKinds = QuotedStr(U("西药")) + "," + QuotedStr(U("中草药")) + "," + QuotedStr(U("中成药"));

}  // namespace

// ---- 医嘱执行, 医技执行

TFormDAExec::TFormDAExec(QWidget* parent) : TFormTmpltProcessRs(parent) {
    setObjectName(QStringLiteral("TFormDAExec"));
    setWindowTitle(U("医嘱执行"));
    RsParam.RsName = "DAExec";
    StateField = U("执行日期");
    KeyField = U("父ID");
    ProcessedColor = kGreen;
    const auto place = Placer(PnlInput);
    Stay = new inpatient::TStayPicker(PnlInput, "InpatientSN", false, place);
    Stay->InpatientSN->SetNotNull(true);
    // A new stay invalidates the listed rows, see StayChosen.
    Stay->OnChosen = [this] { StayChosen(); };
    ExecDate = NewInput<TMyDate>(PnlInput, "ExecDate", "执行日期", true);
    place(ExecDate);
    // No dictionary yet: the list depends on the desk and on the stay's ward, and Staff supplies
    // it later.
    PersonnelID = NewList(PnlInput, "PersonnelID", "执行人", "", true);
    place(PersonnelID);
    // The order matters: BtnDetailClick switches on these positions and PresetCtrls picks its
    // default by them.
    for (const char* r : {"本用户", "用药", "非用药", "所有"}) AddRange(U(r));
    BtnProcess->setText(U("执行"));
}

// The window title tells the two desks apart. The constructor sets the ward's title, so the answer
// counts only once the title is final; that is why the choices depending on it are made in
// PresetCtrls and later, not in the constructor.
bool TFormDAExec::Technology() const {
    return windowTitle() == U("医技执行");
}

// Drops the rows of the previous stay and locks the button, because ExecCMD sends the current stay
// number together with the ticked keys and the two must belong together.
void TFormDAExec::StayChosen() {
    GridItem->Close();
    BtnProcess->setEnabled(false);
    // The ward's name is part of the dictionary's name, so another stay can mean another staff
    // list. The technology staff does not depend on the stay.
    if (!Technology()) Staff(PersonnelID, Stay->Value("住院病区") + U("护士启用"));
}

void TFormDAExec::PresetCtrls() {
    ExecDate->SetDate(DateOf(DBDate));
    Staff(PersonnelID, Technology() ? U("医技科室人员启用") : Stay->Value("住院病区") + U("护士启用"));
    // RgRange: "本用户" for the technology desk, "所有" otherwise.
    const QList<QRadioButton*> items = RgRange->findChildren<QRadioButton*>();
    // Positions in the constructor's list of ranges: 0 is "本用户", 3 is "所有".
    const int pick = Technology() ? 0 : 3;
    if (pick < items.size()) items[pick]->setChecked(true);
}

// Locks the button first, so that a refused input leaves nothing to execute; then builds the
// condition, lets the template load the rows, ticks the open ones and unlocks the button.
void TFormDAExec::BtnDetailClick() {
    BtnProcess->setEnabled(false);
    if (!InputsValid(PnlInput)) return;
    QString where = "where 住院编号=" + QuotedStr(Stay->InpatientSN->text());
    // "所有" and no choice at all both fall to the default and add no condition.
    switch (RangeIndex()) {
        case 0: where += " and 登记员=" + QuotedStr(QString::fromStdString(LoginInfo.TrueName)); break;
        case 1: where += " and 项目类别 in (" + kDrugKinds + ")"; break;
        case 2: where += " and 项目类别 not in (" + kDrugKinds + ")"; break;
        default: break;
    }
    where += Technology() ? QStringLiteral(" and IsYJ=1 ") : QStringLiteral(" and IsYJ=0 ");
    RsParam.SearchStr = where.toStdString();
    // The execution day travels beside the condition, not inside it.
    RsParam.ParamDate = Day(ExecDate).toStdString();
    TFormTmpltProcessRs::BtnDetailClick();
    // Ticks what is still to do: not executed on that day and not stopped. This needs the rows
    // loaded by the template's call just before.
    Preselect(GridItem, [](protocol::TDataSet& ds) {
        return Text(ds, "执行状态") == U("未执行") && Text(ds, "停止状态") == U("未停止");
    });
    // A stay that is no longer in the ward can still be listed, but not executed.
    BtnProcess->setEnabled(Stay->InWard() && !GridItem->DataSet().IsEmpty());
}

// Matches the preselection, so a row left unticked there for being executed or stopped cannot be
// ticked by hand.
bool TFormDAExec::Tickable(int row) const {
    return !IsProcessed(row) && RowText(row, "停止状态") != U("已停止");
}

// The template's colour goes first: an order that was executed and stopped later keeps the
// processed colour, and only the remaining stopped rows turn red.
bool TFormDAExec::RowColours(int row, QColor& back, QColor& text) const {
    if (TFormTmpltProcessRs::RowColours(row, back, text)) return true;
    if (RowText(row, "停止状态") != U("已停止")) return false;
    back = kRed;
    text = Qt::white;
    return true;
}

void TFormDAExec::ExecCMD() {
    DAExec(PersonnelID->Key().toStdString(), Day(ExecDate).toStdString(),
           Stay->InpatientSN->text().toStdString(), SelectedKeys.toStdString());
}

// ---- 用药医嘱审核

TFormDADrugAudit::TFormDADrugAudit(QWidget* parent) : TFormTmpltProcessRs(parent) {
    setObjectName(QStringLiteral("TFormDADrugAudit"));
    setWindowTitle(U("用药医嘱审核"));
    RsParam.RsName = "DoctorAdviceDrugAudit";
    StateField = U("审核日期");
    KeyField = U("医嘱ID");
    ProcessedColor = kGreen;
    const auto place = Placer(PnlInput);
    WardOfficeID = NewList(PnlInput, "WardOfficeID", "住院病区", "住院病区科室", true);
    place(WardOfficeID);
    DTAdvice = NewInput<TMyDate>(PnlInput, "DTAdvice", "医嘱登记日期", true);
    place(DTAdvice);
    PersonnelID = NewList(PnlInput, "PersonnelID", "审核人", "药师", true);
    place(PersonnelID);
    EdtMemo = NewInput<TMyEdit>(PnlInput, "EdtMemo", "审核说明", false);
    place(EdtMemo);
    for (const char* r : {"未审核", "通过", "未通过"}) AddRange(U(r));
    BtnProcess->setText(U("审核通过"));
    BtnFail = new QPushButton(U("不通过"), PnlBtns);
    BtnFail->setObjectName(QStringLiteral("BtnFail"));
    BtnFail->setEnabled(false);
    PnlBtns->layout()->addWidget(BtnFail);
    // The template's process button runs the passing audit.
    disconnect(BtnProcess, nullptr, nullptr, nullptr);
    connect(BtnProcess, &QPushButton::clicked, this, [this] { Audit(QStringLiteral("1")); });
    connect(BtnFail, &QPushButton::clicked, this, [this] { Audit(QStringLiteral("2")); });
}

// The template does not know BtnFail, so this desk locks it itself here and in BtnDetailClick.
void TFormDADrugAudit::PresetCtrls() {
    DTAdvice->SetDate(DateOf(DBDate));
    FillDictCombos(PersonnelID);  // the auditor again after a processing reset the inputs
    BtnFail->setEnabled(false);
}

void TFormDADrugAudit::BtnDetailClick() {
    BtnProcess->setEnabled(false);
    BtnFail->setEnabled(false);
    if (!InputsValid(PnlInput)) return;
    // Without a chosen range the index is negative and the condition falls back to position 0,
    // "未审核".
    const int range = RangeIndex();
    const QStringList ranges = {U("未审核"), U("通过"), U("未通过")};
    // The ward's key is joined unquoted, so it has to be numeric; the date and the state are
    // quoted texts.
    QString where = "where 住院病区=" + WardOfficeID->Key() + " " + "and 医嘱登记日期=" +
                    QuotedStr(Day(DTAdvice)) + " " + "and 审核状态=" +
                    QuotedStr(ranges.value(range < 0 ? 0 : range)) + " ";
    // The module that opened the desk narrows the drug kinds: western and patent medicines for one
    // pharmacy, herbs for the other. From another module no kind condition is added.
    const QString module = property("Hint").toString();
    if (module == U("西药房管理"))
        where += "and 项目类别 in (" + QuotedStr(U("西药")) + "," + QuotedStr(U("中成药")) + ") ";
    else if (module == U("中草药房管理"))
        where += "and 项目类别 in (" + QuotedStr(U("中草药")) + ") ";
    RsParam.SearchStr = where.toStdString();
    // The day is already part of the condition here, so no separate date is passed.
    RsParam.ParamDate.clear();
    TFormTmpltProcessRs::BtnDetailClick();
    // With the range "通过" or "未通过" no row passes, and Tickable keeps those rows unticked, so an
    // audited order is not audited again from this list.
    Preselect(GridItem, [](protocol::TDataSet& ds) { return Text(ds, "审核状态") == U("未审核"); });
    const bool rows = !GridItem->DataSet().IsEmpty();
    BtnProcess->setEnabled(rows);
    BtnFail->setEnabled(rows);
}

bool TFormDADrugAudit::Tickable(int row) const {
    return RowText(row, "审核状态") == U("未审核");
}

// Failed audits are tested before the template is asked, so they show their own colour instead of
// the processed green.
bool TFormDADrugAudit::RowColours(int row, QColor& back, QColor& text) const {
    const QString state = RowText(row, "审核状态");
    text = Qt::white;
    if (state == U("未审核")) {
        back = kRed;
        return true;
    }
    if (state == U("未通过")) {
        back = kFailedAudit;
        return true;
    }
    return TFormTmpltProcessRs::RowColours(row, back, text);
}

// ExecCMD takes no arguments, so the result is kept in the member before the template's processing
// starts. "不通过" stores "2", and ExecCMD sends that with the selected keys.
void TFormDADrugAudit::Audit(const QString& result) {
    result_ = result;
    ExecProcess();
}

void TFormDADrugAudit::ExecCMD() {
    // The audit is dated with the database's day, not with the order day chosen in DTAdvice.
    DADrugAudit(DateOf(DBDate).toString(QStringLiteral("yyyy-MM-dd")).toStdString(), PersonnelID->Key().toStdString(),
                EdtMemo->text().toStdString(), result_.toStdString(), SelectedKeys.toStdString());
}

// ---- 医嘱退费, 医技退费

TFormDoctorAdviceRefund::TFormDoctorAdviceRefund(QWidget* parent) : TFormTmpltProcessRs(parent) {
    // Unlike the other two desks, this one leaves KeyField and ProcessedColor at the template's
    // defaults.
    setObjectName(QStringLiteral("TFormDoctorAdviceRefund"));
    setWindowTitle(U("医嘱退费"));
    RsParam.RsName = "DoctorAdviceExecuteRefund";
    StateField = U("退费日期");
    const auto place = Placer(PnlInput);
    Stay = new inpatient::TStayPicker(PnlInput, "InpatientSN", false, place);
    Stay->InpatientSN->SetNotNull(true);
    Stay->OnChosen = [this] { StayChosen(); };
    CbbChargeKind = NewList(PnlInput, "CbbChargeKind", "项目类别", "", true);
    place(CbbChargeKind);
    BeginDate = NewInput<TMyDate>(PnlInput, "BeginDate", "开始日期", true);
    place(BeginDate);
    EndDate = NewInput<TMyDate>(PnlInput, "EndDate", "截止日期", true);
    place(EndDate);
    PersonnelID = NewList(PnlInput, "PersonnelID", "退费人", "人员", true);
    place(PersonnelID);
    RedCause = NewInput<TMyEdit>(PnlInput, "RedCause", "退费原因", true);
    place(RedCause);
    BtnProcess->setText(U("退费"));
}

bool TFormDoctorAdviceRefund::Technology() const {
    return windowTitle() == U("医技退费");
}

// As at the execution desk, rows of the earlier stay must not remain ready for processing under
// the new one.
void TFormDoctorAdviceRefund::StayChosen() {
    GridItem->Close();
    BtnProcess->setEnabled(false);
}

void TFormDoctorAdviceRefund::PresetCtrls() {
    FillDictCombos(PersonnelID);  // the person again after a processing reset the inputs
    BeginDate->SetDate(DateOf(DBDate));
    EndDate->SetDate(DateOf(DBDate));
    // The kinds a desk refunds: the technology charges, or every fee kind with its item kind.
    static const std::pair<const char*, const char*> kFees[] = {
        {"床位费", "普通床位"}, {"婴儿床位费", "婴儿床位"}, {"材料费", "材料费"}, {"西药费", "西药"},
        {"中草药费", "中草药"}, {"中成药费", "中成药"}};
    static const char* const kOthers[] = {"处置费",   "放疗费",   "放射费",     "护理费",     "化验费", "火化费",
                                          "检查费",   "接生费",   "救护车",     "麻醉费",     "其他费用", "抢救费",
                                          "取暖降温费", "手术费", "输血费",     "输氧费",     "特殊检查费",
                                          "特殊治疗费", "特需服务费", "诊查费", "治疗费", "注射费"};
    static const char* const kTechnology[] = {"放射费", "化验费", "检查费", "输血费", "特殊检查费"};
    // Runs again after each processing; without clearing, the kinds would be added a second time.
    CbbChargeKind->Clear();
    if (Technology()) {
        for (const char* k : kTechnology) CbbChargeKind->AddItem(U(k), U(k));
    } else {
        // The user sees the fee, the condition gets the item kind: "床位费" is shown while "普通床位" is
        // compared with 项目类别. The other kinds use one text for both.
        for (const auto& [text, key] : kFees) CbbChargeKind->AddItem(U(text), U(key));
        for (const char* k : kOthers) CbbChargeKind->AddItem(U(k), U(k));
    }
    // Starts on "床位费" at the ward's desk and on "放射费" at the technology desk.
    CbbChargeKind->setCurrentIndex(0);
}

void TFormDoctorAdviceRefund::BtnDetailClick() {
    BtnProcess->setEnabled(false);
    if (!InputsValid(PnlInput)) return;
    // Both ends of the period count, so the preset with today in both fields lists today's
    // executions. A begin after the end matches nothing.
    const QString where = "where 住院编号=" + QuotedStr(Stay->InpatientSN->text()) + " and 项目类别=" +
                          QuotedStr(CbbChargeKind->Key()) + " and " + "执行日期 between " +
                          QuotedStr(Day(BeginDate)) + " and " + QuotedStr(Day(EndDate));
    RsParam.SearchStr = where.toStdString();
    RsParam.ParamDate.clear();
    TFormTmpltProcessRs::BtnDetailClick();
    // Nothing is ticked in advance here: the user picks each charge to refund.
    BtnProcess->setEnabled(Stay->InWard() && !GridItem->DataSet().IsEmpty());
}

void TFormDoctorAdviceRefund::ExecCMD() {
    // The refund carries the database's day; the period in the inputs only selects the rows.
    DARefund(DateOf(DBDate).toString(QStringLiteral("yyyy-MM-dd")).toStdString(), PersonnelID->Key().toStdString(),
             RedCause->text().toStdString(), SelectedKeys.toStdString());
}

namespace {

ORVANE_REGISTER_SCREEN(TFormDAExec);
ORVANE_REGISTER_SCREEN(TFormDADrugAudit);
ORVANE_REGISTER_SCREEN(TFormDoctorAdviceRefund);

}  // namespace

}  // namespace orvane::client::orders
