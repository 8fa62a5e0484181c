// Surgery registration with its charge lines, and refunds of those lines.

#include <QGridLayout>
#include <QPushButton>
#include <QStyleOptionViewItem>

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
#include "client/modules/records/records_screens.h"
#include "client/templates/template_common.h"

namespace orvane::client::records {

namespace {

// Column names and cell values here are Chinese literals in UTF-8. They are compared as QString,
// so they go through this conversion first.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

const QString kFinished = QStringLiteral("已完成");
const QColor kRefundedColor(0xFF, 0xC0, 0xC0);

// The three kinds searched among the drugs. EditGridInGridChange sends every other kind, an empty
// one included, to a different search.
bool IsDrugKind(const QString& kind) {
    return kind == U("西药") || kind == U("中成药") || kind == U("中草药");
}

// Marks a line the program filled as changed, so that the save sends it.
void MarkChanged(protocol::TDataSet& ds) {
    // Only a line still marked unchanged becomes modified. A line with another status keeps it,
    // and a data set without the status column is left as it is.
    const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
    if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged) ds.SetInteger(status, protocol::kStatusModified);
}

}  // namespace

// ---- 手术登记

TFormSurgeryBookPage::TFormSurgeryBookPage(QWidget* parent) : TFormOutpatientPage(parent) {
    setObjectName(QStringLiteral("TFormSurgeryBookPage"));
    setWindowTitle(U("手术登记列表页"));
    PageName = SheetName = QStringLiteral("SurgeryBook");
    DetailKeyField = U("手术单号");
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormSurgeryBookDetailMix(); };
    MoneyColumns = {U("金额")};
}

// `row` counts in view order from 0, as the grid's paint hook passes it. A row out of range is not
// marked, and a missing column reads as empty and so matches neither state.
bool TFormSurgeryBookPage::Marked(int row) const {
    const protocol::TDataSet& ds = GridPage->DataSet();
    if (row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return false;
    const auto value = [&](const char* column) {
        const int c = ds.FindColumn(column);
        return c < 0 ? QString() : QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), c));
    };
    return value("完成状态") == U("未完成") || value("退费状态") == U("有退费");
}

void TFormSurgeryBookPage::SetPageFormat() {
    // The base sets up the page first; the colouring hook is assigned after it, so this handler is
    // the one in force.
    TFormOutpatientPage::SetPageFormat();
    GridPage->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        if (Marked(row)) option.palette.setColor(QPalette::Text, UnfinishedColor());
    };
}

void TFormSurgeryBookPage::ActCorExecute() {
    // On an empty list there is no current row whose state could be read, so this comes before the
    // check for a finished record.
    if (GridPage->DataSet().RecordCount() == 0) return;
    if (Current("完成状态") == kFinished) {
        ShowMessage(U("已完成，不能修改"));
        return;
    }
    TFormOutpatientPage::ActCorExecute();
}

// Choosing a stay switches the save buttons, the kind of a line decides which search its item
// editor runs, and the item picked there completes the line or is expanded into several. SaveBill
// checks the lines and sets the finish marker before the template saves.
TFormSurgeryBookDetailMix::TFormSurgeryBookDetailMix(QWidget* parent) : TFormTmpltDetailMix(parent) {
    setObjectName(QStringLiteral("TFormSurgeryBookDetailMix"));
    setWindowTitle(U("手术登记详细页"));
    SheetName = QStringLiteral("SurgeryBook");
    ReportName = QStringLiteral("DefaultDetail");
    SublistKeyField = U("编码");
    QWidget* p = PnlInput;
    Stay = new inpatient::TStayPicker(p, "InpatientSN", true, [this](QWidget* w) { PlaceInput(w); });
    Stay->InpatientSN->setObjectName(QStringLiteral("PatientSN"));  // the column it is stored in
    Stay->InpatientSN->SetNotNull(true);
    // Handed over as a function, so the picker reads the form's mode at the time it asks, not the
    // one at construction.
    Stay->Mode = [this] { return Mode; };
    Stay->OnChosen = [this] {
        // A discharged stay takes no surgery; the server refuses it too.
        const bool open = Stay->InpatientSN->text().isEmpty() || Stay->InWard();
        // An empty stay number also leaves the buttons enabled: the first half of the condition is
        // then true and InWard is not asked. They are locked only for a chosen stay that is not in
        // the ward.
        BtnSave->setEnabled(open);
        BtnTmpSave->setEnabled(open);
    };
    auto list = [&](const char* name, const char* label, const char* dict, bool required) {
        auto* c = NewList(p, name, label, dict, required);
        PlaceInput(c);
        return c;
    };
    auto edit = [&](const char* name, const char* label, bool required) {
        auto* e = NewInput<TMyEdit>(p, name, label, required);
        PlaceInput(e);
        return e;
    };
    SurgeryDate = NewInput<TMyDate>(p, "SurgeryDate", "手术日期", true);
    PlaceInput(SurgeryDate);
    Diagnosis = edit("Diagnosis", "术前诊断", false);
    DiagnosisAfter = edit("DiagnosisAfter", "术后诊断", false);
    SurgeonID = list("SurgeonID", "手术医生", "手术医生", true);
    Assistant1ID = list("Assistant1ID", "第一助手", "手术助手医生", true);
    Assistant2ID = list("Assistant2ID", "第二助手", "手术助手医生", false);
    AnesthetistID = list("AnesthetistID", "麻醉医生", "手术麻醉室医生", false);
    DruggistID = list("DruggistID", "司药", "手术麻醉室医生", false);
    AnaesthesiaID = list("AnaesthesiaID", "麻醉方式", "麻醉方式", false);
    NurseCircuitID = list("NurseCircuitID", "巡回护士", "手术麻醉室护士", true);
    NurseScrubID = list("NurseScrubID", "洗手护士", "手术麻醉室护士", false);
    PersonnelID = list("PersonnelID", "登记人员", "手术麻醉室护士", false);
    IncisionKindID = list("IncisionKindID", "术口类别", "术口类别", false);
    // Two hidden inputs whose values come from the program, not the user: PresetCtrls gives the
    // starting values and SaveBill sets both again just before saving.
    PatientKind = NewInput<TMyEdit>(p, "PatientKind", "患者类别", false);
    PatientKind->hide();
    IsFinish = NewInput<TMyEdit>(p, "IsFinish", "完成状态", false);
    IsFinish->hide();

    // These two are not placed among the inputs with PlaceInput. They become editors of the charge
    // lines through AddGridEditor below.
    CbbKind = NewList(p, "CbbKind", "类别", "手术收费类别", false);
    EditGridInGrid = NewInput<TMyEditGrid>(p, "EditGridInGrid", "编码", false);
    EditGridInGrid->OnChange = [this] { EditGridInGridChange(); };
    EditGridInGrid->OnSetedValue = [this] { EditGridInGridSetedValue(); };
    // Basic drugs stand out in the drop-down.
    EditGridInGrid->SetOnGridPrepareCanvas([this](int row, int, QStyleOptionViewItem& option) {
        const protocol::TDataSet& ds = EditGridInGrid->SearchGrid()->DataSet();
        // Looked up on each call because the drop-down is reloaded by different searches. A result
        // without this column gets no colour.
        const int c = ds.FindColumn("基本药物");
        if (c >= 0 && row >= 0 && static_cast<std::size_t>(row) < ds.ViewCount() &&
            ds.ViewString(static_cast<std::size_t>(row), c) == "是")
            option.backgroundBrush = QColor(0xFF, 0xFF, 0xC0);
    });
    AddGridEditor(CbbKind);
    AddGridEditor(EditGridInGrid);
    GridSublist->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        if (Refunded(row)) option.backgroundBrush = kRefundedColor;
    };
}

QString TFormSurgeryBookDetailMix::LineText(const char* column) const {
    return FieldText(GridSublist->DataSet(), column);
}

// A line counts as refunded as soon as its refund date holds text. Lines outside the view and data
// without the column count as not refunded.
bool TFormSurgeryBookDetailMix::Refunded(int row) const {
    const protocol::TDataSet& ds = GridSublist->DataSet();
    const int c = ds.FindColumn("退费日期");
    return c >= 0 && row >= 0 && static_cast<std::size_t>(row) < ds.ViewCount() &&
           !ds.ViewString(static_cast<std::size_t>(row), c).empty();
}

void TFormSurgeryBookDetailMix::PresetCtrls() {
    SurgeryDate->SetDate(DateOf(DBDate));
    PatientKind->setText(U("住院患者"));
    IsFinish->setText(QStringLiteral("0"));
}

void TFormSurgeryBookDetailMix::SetCtrls() {
    FillDictCombos(CbbKind, true);
    // A stored surgery shows its stay's summary again.
    if (Mode != QLatin1String("ActAdd") && !Stay->InpatientSN->text().isEmpty())
        Stay->InpatientSN->SetValue(Stay->InpatientSN->text());
    SetGridSublist();
}

void TFormSurgeryBookDetailMix::SetGridSublist() {
    // A new surgery asks for the lines of "0", even if RecordID holds something, and so does a
    // form with an empty RecordID.
    const QString id = Mode == QLatin1String("ActAdd") || RecordID.isEmpty() ? QStringLiteral("0") : RecordID;
    SublistParam = {"SurgeryBookItem", id.toStdString(), "", ""};
    try {
        LoadSublist();
    } catch (const std::exception& e) {
        // After a failed load the columns are not set up and no filler lines are added.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
        // Only quantity and price can be typed straight into the grid; kind and item come through
        // the two in-grid editors.
        TGridColumn c = GridSublist->Column(i);
        c.SetReadOnly(c.FieldName() != U("数量") && c.FieldName() != U("价格"));
    }
    // Prices show two to four decimals, so 1.5 appears as 1.50 and 1.2345 in full, while amounts
    // show two.
    if (auto c = GridSublist->ColumnByField(U("价格"))) c->SetDisplayFormat(QStringLiteral("0.00##"));
    if (auto c = GridSublist->ColumnByField(U("金额"))) c->SetDisplayFormat(QStringLiteral("0.00"));
    AppendFillerLines();
}

// The current line's kind picks the search, the typed text is its first condition, and drugs are
// narrowed further by the kind itself. For example, a 西药 line searches SurgeryDrugCode with 西药 as
// Condition2, while a line with no kind yet searches FeeChargeCode.
void TFormSurgeryBookDetailMix::EditGridInGridChange() {
    const QString kind = LineText("类别");
    protocol::TGetSearchParam p;
    p.ActMode = Mode.toStdString();
    p.Condition1 = EditGridInGrid->text().toStdString();
    QString sets;
    if (IsDrugKind(kind)) {
        p.SearchName = "SurgeryDrugCode";
        p.Condition2 = kind.toStdString();
        sets = QStringLiteral("WardDrugCode");
    } else if (kind == U("材料费")) {
        p.SearchName = "FeeStuffCode";
        sets = QStringLiteral("WardOtherCode");
    } else if (kind == U("组合项目")) {
        p.SearchName = "FeeChargeComboCode";
        p.Condition2 = "20";
        sets = QStringLiteral("ComboChargeCode");
    } else {
        p.SearchName = "FeeChargeCode";
        sets = QStringLiteral("WardOtherCode");
    }
    BindColumnSets(EditGridInGrid, sets);
    try {
        EditGridInGrid->SearchGrid()->LoadData(GetSearch(p));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// A combination is replaced by its items, which bring their own quantities, so it returns before
// the default. For other items the quantity becomes 1 only when it is empty, and one already
// entered stays.
void TFormSurgeryBookDetailMix::EditGridInGridSetedValue() {
    const QString code = LineText("编码");
    if (code.isEmpty()) return;
    if (LineText("类别") == U("组合项目")) {
        ExpandCombination(code);
        return;
    }
    if (LineText("数量").isEmpty()) GridSublist->SetCurrentText(U("数量"), QStringLiteral("1"));
}

void TFormSurgeryBookDetailMix::ExpandCombination(const QString& code) {
    protocol::TDataSet items;
    try {
        protocol::TGetRsParam p;
        p.RsName = "ComboCharge";
        p.SearchStr = (U("where 组合项目编码=") + QuotedStr(code)).toStdString();
        p.ParamTop = "-1";
        items.LoadFrom(GetRs(p).Stream);
    } catch (const std::exception& e) {
        // Nothing has been written to the grid yet, so a failed load leaves the current line as it
        // was.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    static const char* const kCopied[] = {"编码", "名称", "规格型号", "单位", "价格", "数量"};
    protocol::TDataSet& ds = GridSublist->DataSet();
    const std::size_t current = ds.ViewCurrent();
    std::vector<std::size_t> lines{current};
    const int code_col = ds.FindColumn("编码");
    for (std::size_t r = current + 1; r < ds.ViewCount(); ++r)
        if (code_col >= 0 && ds.ViewString(r, code_col).empty()) lines.push_back(r);
    const std::size_t count = items.RecordCount();
    // Decided before any item is written, so a combination goes in whole or not at all. Four items
    // for three lines empty the current line and show the message; a combination without items
    // empties it silently.
    if (count == 0 || count > lines.size()) {
        // The combination itself is no charge: the line is emptied again.
        ds.Edit();
        // The kind is not among the copied columns, so the emptied line keeps it and another
        // combination can be picked at once.
        for (const char* column : kCopied) PutField(ds, column, QString());
        ds.Post();
        GridSublist->RowChanged();
        PlaceGridEditors();
        if (count > 0) ShowMessage(U("组合项目内容太多，无法插入"));
        return;
    }
    std::size_t k = 0;
    for (items.First(); !items.Eof(); items.Next(), ++k) {
        // View positions count from 0 and record numbers from 1, hence the added 1. The count
        // check above keeps `k` within `lines`.
        ds.SetRecNo(lines[k] + 1);
        ds.Edit();
        // The item's own kind replaces that of the combination, so a later search on this line
        // follows the item.
        PutField(ds, "类别", FieldText(items, "类别"));
        for (const char* column : kCopied) PutField(ds, column, FieldText(items, column));
        MarkChanged(ds);
        ds.Post();
    }
    // Back to the line the expansion started from, since the loop moved the current record.
    // Several lines have changed, so the whole grid is refreshed.
    ds.SetRecNo(current + 1);
    GridSublist->Refresh();
    PlaceGridEditors();
}

void TFormSurgeryBookDetailMix::SaveBill(QPushButton* sender) {
    protocol::TDataSet& ds = GridSublist->DataSet();
    // A line still being edited is posted first, so that its last input is part of the check and
    // the save.
    if (ds.State() != protocol::TDataSetState::Browse) ds.Post();
    for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
        ds.SetRecNo(r + 1);
        // Lines without a code, such as blank filler lines, pass. On the first coded line without
        // a kind the method returns with that line current, so the user sees which one to correct,
        // and nothing is saved.
        if (!FieldText(ds, "编码").isEmpty() && FieldText(ds, "类别").isEmpty()) {
            GridSublist->Refresh();
            ShowMessage(U("类别不能为空，请检查"));
            return;
        }
    }
    ds.First();
    PatientKind->setText(U("住院患者"));
    // Only the temporary save button stores "0"; any other sender finishes the surgery, after
    // which the list page no longer opens it for correction.
    IsFinish->setText(sender == BtnTmpSave ? QStringLiteral("0") : QStringLiteral("1"));
    TFormTmpltDetailMix::SaveBill(sender);
}

// ---- 手术退费

TFormSurgeryRefund::TFormSurgeryRefund(QWidget* parent) : TFormTmpltProcessRs(parent) {
    setObjectName(QStringLiteral("TFormSurgeryRefund"));
    setWindowTitle(U("手术退费"));
    RsParam.RsName = "SurgeryFee";
    StateField = U("退费日期");
    auto* grid = new QGridLayout(PnlInput);
    int n = 0;
    // Fills the panel four inputs to a row: the sixth, with n = 5, goes to row 1, column 1.
    const auto place = [grid, &n](QWidget* w) {
        grid->addWidget(w, n / 4, n % 4);
        ++n;
    };
    Stay = new inpatient::TStayPicker(PnlInput, "InpatientSN", false, place);
    Stay->InpatientSN->SetNotNull(true);
    // Another stay closes the lines found for the former one and locks the refund button until a
    // new search, so old lines cannot be refunded under the new stay.
    Stay->OnChosen = [this] {
        GridItem->Close();
        BtnProcess->setEnabled(false);
    };
    CbbKind = NewList(PnlInput, "CbbKind", "项目类别", "", true);
    place(CbbKind);
    PersonnelID = NewList(PnlInput, "PersonnelID", "退费人员", "人员", true);
    place(PersonnelID);
    RedCause = NewInput<TMyEdit>(PnlInput, "RedCause", "退费原因", true);
    place(RedCause);
    BtnProcess->setText(U("退费"));
}

void TFormSurgeryRefund::PresetCtrls() {
    FillDictCombos(PersonnelID);  // again after a processing reset the inputs
    PersonnelID->SetKey(QString::fromStdString(LoginInfo.PersonnelID));
    // Pairs of the text shown and the key searched for. They differ for drugs: 西药费 is shown, but
    // BtnDetailClick looks for 西药.
    static const std::pair<const char*, const char*> kKinds[] = {
        {"手术费", "手术费"}, {"材料费", "材料费"}, {"西药费", "西药"}, {"中成药费", "中成药"},
        {"中草药费", "中草药"}, {"治疗费", "治疗费"}, {"检查费", "检查费"}, {"麻醉费", "麻醉费"}};
    // The presets run again after a refund, so the list is emptied first; otherwise each kind
    // would appear twice.
    CbbKind->Clear();
    for (const auto& [text, key] : kKinds) CbbKind->AddItem(U(text), U(key));
    CbbKind->setCurrentIndex(0);
}

void TFormSurgeryRefund::BtnDetailClick() {
    // Locked before anything can return early, so invalid inputs leave no refund possible on an
    // earlier result. It is enabled at the end only for a stay in the ward with at least one line
    // found.
    BtnProcess->setEnabled(false);
    if (!InputsValid(PnlInput)) return;
    RsParam.SearchStr = (U("where 住院编号=") + QuotedStr(Stay->InpatientSN->text()) + U(" and 项目类别=") +
                         QuotedStr(CbbKind->Key()))
                            .toStdString();
    // The search goes by stay and kind alone, so no date range is passed.
    RsParam.ParamDate.clear();
    TFormTmpltProcessRs::BtnDetailClick();
    BtnProcess->setEnabled(Stay->InWard() && !GridItem->DataSet().IsEmpty());
}

// The template's step that does the refund: one call for all selected lines, with one date, person
// and cause shared between them.
void TFormSurgeryRefund::ExecCMD() {
    SurgeryRefund(DateOf(DBDate).toString(QStringLiteral("yyyy-MM-dd")).toStdString(), PersonnelID->Key().toStdString(),
                  RedCause->text().toStdString(), SelectedKeys.toStdString());
}

namespace {

// The detail form is not registered, because the list page creates it itself through
// DetailFormClass.
ORVANE_REGISTER_SCREEN(TFormSurgeryBookPage);
ORVANE_REGISTER_SCREEN(TFormSurgeryRefund);

}  // namespace

}  // namespace orvane::client::records
