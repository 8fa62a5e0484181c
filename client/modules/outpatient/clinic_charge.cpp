/*
 * Runs the cashier's work on outpatient bills: a list page opens, cancels or refunds bills, and a
 * detail form takes a new one or carries out the refund. Choosing a visit loads its lines and
 * remembers a version number of its prescriptions. Edits to the lines update their totals, which
 * feed the due amount and then the change. Saving checks lines and amounts, compares the
 * prescriptions with the server once more, and only then stores the bill and prints the invoice.
 * The form's Mode decides which of these paths is open.
 */
#include "client/modules/outpatient/clinic_charge.h"

#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolBar>
#include <map>
#include <optional>
#include <vector>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"
#include "client/templates/template_common.h"
#include "protocol/envelope.h"
#include "protocol/fixed_point.h"

namespace orvane::client::outpatient {

namespace {

using protocol::FixedText;
using protocol::ParseFixed;

const QString kRecipe = QStringLiteral("门诊处方");
const QString kHerbRecipe = QStringLiteral("门诊中草药");
const QString kStuff = QStringLiteral("材料费");
const QString kCombination = QStringLiteral("组合项目");
// The fees a prescription line carries besides its total.
const char* const kFees[] = {"西药费", "中成药费", "注射费", "观察费"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// Applied to the line's kind when choosing a look-up, and to its name when deciding whether the
// amounts are fixed.
bool IsRecipe(const QString& kind) {
    return kind == kRecipe || kind == kHerbRecipe;
}

// A missing column, a row outside the view and a null value all come back as empty text, so
// callers need no checks of their own but cannot tell the three apart.
QString FieldText(const protocol::TDataSet& ds, std::size_t row, const char* column) {
    const int c = ds.FindColumn(column);
    return c < 0 || row >= ds.ViewCount() || ds.ViewIsNull(row, c) ? QString()
                                                                   : Q(ds.ViewString(row, c));
}

// Sets a value of the current row (in edit state) whatever the column's read-only flag says.
// The line's total, price x quantity in fixed point; null while either is missing.
void PutLineTotal(protocol::TDataSet& ds) {
    // Reads a column as a fixed-point number. Having no value is kept apart from zero, because a
    // line with quantity 0 has a total of 0 while a line without a quantity has none.
    const auto number = [&](const char* column) -> std::optional<std::int64_t> {
        const int c = ds.FindColumn(column);
        if (c < 0 || ds.IsNull(c)) return std::nullopt;
        return ParseFixed(ds.AsString(c));
    };
    const int total = ds.FindColumn("总额");
    if (total < 0) return;
    const auto price = number("价格");
    const auto quantity = number("数量");
    const QString text =
        price && quantity ? Q(FixedText(protocol::MulFixed(*price, *quantity))) : QString();
    const QString now = ds.IsNull(total) ? QString() : Q(ds.AsString(total));
    // Written only when the text differs, so an unchanged line is not touched. Price 12.5 and
    // quantity 3 give 37.5; removing the quantity empties the total again.
    if (text != now) PutField(ds, "总额", text);
}

}  // namespace

// Installs a paint handler that greys cancelled rows and reddens refunded ones; rows in other
// states keep their normal background. The handler is stored in the grid it points to. The list of
// bills and the lines of a bill share it.
void ColourByState(TMyGrid* grid) {
    grid->OnPrepareCanvas = [grid](int row, int, QStyleOptionViewItem& option) {
        const QString state = FieldText(grid->DataSet(), static_cast<std::size_t>(row), "状态");
        if (state == kCancelled)
            option.backgroundBrush = QColor(0xC0, 0xC0, 0xC0);
        else if (state == kRefunded)
            option.backgroundBrush = QColor(0xFF, 0, 0);
    };
}

// ---- The list of bills.

TFormClinicChargePage::TFormClinicChargePage(QWidget* parent) : TFormTmpltPage(parent) {
    setObjectName(QStringLiteral("TFormClinicChargePage"));
    setWindowTitle(QStringLiteral("门诊收费列表页"));
    PageName = SheetName = QStringLiteral("ClinicCharge");
    DetailKeyField = QStringLiteral("收费单号");
    DefaultSearchItem = QStringLiteral("日期");
    DetailFormClass = []() -> TFormTmpltDetail* { return new TFormClinicChargeDetailMix(); };

    const TTemplateTexts& t = LanguageTexts.Template;
    ActCancel = new QAction(t.CancelClinicCharge, this);
    ActCancel->setObjectName(QStringLiteral("ActCancel"));
    ActRed = new QAction(t.RefundClinicCharge, this);
    ActRed->setObjectName(QStringLiteral("ActRed"));
    for (QAction* a : {ActCancel, ActRed}) {
        ToolBarAct->addAction(a);
        // Names the button after its action: "ActCancel" loses "Act" and becomes "TBtnCancel".
        if (QWidget* b = ToolBarAct->widgetForAction(a))
            b->setObjectName("TBtn" + a->objectName().mid(3));
    }
    connect(ActCancel, &QAction::triggered, this, [this] { ActCancelExecute(); });
    connect(ActRed, &QAction::triggered, this, [this] { ActRedExecute(); });
    // A bill is not copied: its prescriptions are paid once.
    ActCopy->setVisible(false);
    ActCopy->setEnabled(false);
}

void TFormClinicChargePage::FormShow() {
    // Today's bills first.
    EdtCondition->setText(DayText(DBDate));
    // The day has to be in the condition box before the base method runs; it goes with the search
    // item "日期" set in the constructor.
    TFormTmpltPage::FormShow();
}

void TFormClinicChargePage::SetPageFormat() {
    GridPage->SetKeyFields({QStringLiteral("ID")});
    for (const char* money : {"应收金额", "实收金额", "找零金额"}) {
        if (auto c = GridPage->ColumnByField(QString::fromUtf8(money)))
            c->SetDisplayFormat(QStringLiteral("0.00"));
    }
    ColourByState(GridPage);
}

// Fetches the selected bill again so that the following step works on its present state. It
// returns false, after a message, when the row can no longer be found.
bool TFormClinicChargePage::Reread() {
    const QString id = FieldText(GridPage->DataSet(), GridPage->DataSet().ViewCurrent(), "ID");
    if (!RefreshAt(id)) {
        ShowMessage(LanguageTexts.Common.PleaseSelectRecord);
        return false;
    }
    return true;
}

void TFormClinicChargePage::ActCorExecute() {
    protocol::TDataSet& ds = GridPage->DataSet();
    if (ds.IsEmpty()) return;
    // A bill is never corrected, whatever its state.
    const QString state = FieldText(ds, ds.ViewCurrent(), "状态");
    // A bill without a state is reported as charged.
    ShowMessage((state.isEmpty() ? kCharged : state) + QStringLiteral("，不能修改"));
}

void TFormClinicChargePage::ActDelExecute() {
    protocol::TDataSet& ds = GridPage->DataSet();
    if (ds.IsEmpty()) return;
    const QString state = FieldText(ds, ds.ViewCurrent(), "状态");
    ShowMessage((state.isEmpty() ? kCharged : state) + QStringLiteral("，不能删除"));
}

// The bill is read again before its date is tested, and today's date is asked from the server, so
// the client's own clock does not decide. If the date cannot be fetched, the form does not open.
void TFormClinicChargePage::ActCancelExecute() {
    if (GridPage->DataSet().IsEmpty() || !Reread()) return;
    protocol::TDataSet& ds = GridPage->DataSet();
    QString today;
    try {
        today = DayText(GetDBDate());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (FieldText(ds, ds.ViewCurrent(), "日期") != today) {
        ShowMessage(QStringLiteral("只能取消当日的收费"));
        return;
    }
    CreateForm(ActCancel);
}

// Refunds have no day limit, unlike cancelling; the bill only has to be still there.
void TFormClinicChargePage::ActRedExecute() {
    if (GridPage->DataSet().IsEmpty() || !Reread()) return;
    CreateForm(ActRed);
}

// ---- The bill.

TFormClinicChargeDetailMix::TFormClinicChargeDetailMix(QWidget* parent)
    : TFormTmpltDetailMix(parent) {
    setObjectName(QStringLiteral("TFormClinicChargeDetailMix"));
    setWindowTitle(QStringLiteral("门诊收费详细页"));
    SheetName = QStringLiteral("ClinicCharge");
    ReportName = QStringLiteral("ClinicInvoice");
    SublistKeyField = QStringLiteral("编码");
    AllowDuplicates = false;
    // A bill is taken at once: there is no temporary save.
    BtnTmpSave->hide();

    // The widget and its bound-control side are passed separately because the name belongs to one
    // and the caption to the other; callers hand in the same object twice.
    const auto bind = [](QWidget* w, TBoundControl* b, const char* name, const char* caption) {
        w->setObjectName(QString::fromLatin1(name));
        b->SetLabelCaption(QString::fromUtf8(caption));
    };
    const auto label = [&](const char* name, const char* caption) {
        auto* l = new TMyLabel(PnlInput);
        bind(l, l, name, caption);
        PlaceInput(l);
        return l;
    };
    const auto edit = [&](const char* name, const char* caption, TDataType type, bool required) {
        auto* e = new TMyEdit(PnlInput);
        bind(e, e, name, caption);
        e->SetDataType(type);
        e->SetNotNull(required);
        e->SetEnter2Tab(true);
        PlaceInput(e);
        return e;
    };
    const auto list = [&](const char* name, const char* caption, const char* dict, bool required) {
        auto* c = new TMyComboBox(PnlInput);
        bind(c, c, name, caption);
        c->SetFieldName(QString::fromUtf8(dict));
        c->SetNotNull(required);
        PlaceInput(c);
        return c;
    };
    const auto date = [&](const char* name, const char* caption) {
        auto* d = new TMyDate(PnlInput);
        bind(d, d, name, caption);
        d->SetNotNull(true);
        PlaceInput(d);
        return d;
    };

    LblSN = label("LblSN", "收费单号");
    ClinicSN = new TMyEditGrid(PnlInput);
    bind(ClinicSN, ClinicSN, "ClinicSN", "门诊编号");
    ClinicSN->SetNotNull(true);
    BindColumnSets(ClinicSN, "Search" + ClinicSN->objectName());
    PlaceInput(ClinicSN);
    ChargeDate = date("ChargeDate", "收费日期");
    ChargeDate->setEnabled(false);  // the server's date
    LblName = label("LblName", "姓名");
    LblSex = label("LblSex", "性别");
    LblAge = label("LblAge", "年龄");
    OfficeID = list("OfficeID", "科室", "临床科室科室", false);
    DoctorID = list("DoctorID", "医生", "医生", false);
    PersonnelID = list("PersonnelID", "操作员", "收费人员", true);
    AmountShould = edit("AmountShould", "应收金额", TDataType::Dec, false);
    // Due amount and change are calculated, so the user can edit only the amount received.
    AmountShould->setReadOnly(true);
    AmountFact = edit("AmountFact", "实收金额", TDataType::Dec, true);
    AmountChange = edit("AmountChange", "找零金额", TDataType::Dec, false);
    AmountChange->setReadOnly(true);
    Memo = edit("Memo", "备注", TDataType::Str, false);
    DTRedDate = date("DTRedDate", "退费日期");
    CbbRedPersonnel = list("CbbRedPersonnel", "经手人", "收费人员启用", true);
    EdtRedCause = edit("EdtRedCause", "退费原因", TDataType::Str, true);
    BtnRed = new QPushButton(LanguageTexts.Template.RefundClinicCharge, PnlInput);
    BtnRed->setObjectName(QStringLiteral("BtnRed"));
    PlaceInput(BtnRed);
    connect(BtnRed, &QPushButton::clicked, this, [this] { BtnRedClick(); });
    // Stored with the bill, never shown.
    Cash = new TMyEdit(PnlInput);
    // These two are real inputs of the panel, although hidden. Their captions are separate widgets
    // and must be hidden as well.
    bind(Cash, Cash, "Cash", "现金");
    Cash->SetDataType(TDataType::Dec);
    IsYb = new TMyEdit(PnlInput);
    bind(IsYb, IsYb, "IsYb", "医保");
    for (TMyEdit* hidden : {Cash, IsYb}) {
        hidden->hide();
        if (hidden->BoundLabel()) hidden->BoundLabel()->hide();
    }

    // Looks up visits while the user types. A new bill searches today's visits only; the other
    // modes set no range.
    ClinicSN->OnChange = [this] {
        protocol::TGetSearchParam p;
        p.SearchName = "ClinicSNNotYb";
        p.Range = Mode == QLatin1String("ActAdd") ? "Today" : "";
        p.ActMode = S(Mode);
        p.Condition1 = S(ClinicSN->text());
        ClinicSN->SearchGrid()->LoadData(GetSearch(p));
    };
    ClinicSN->OnSetedValue = [this] { ClinicSNSetedValue(); };

    // The line editors: the item's code (its look-up follows the line's kind) and the kind.
    ClinicChargeItemCode = new TMyEditGrid(PnlInput);
    bind(ClinicChargeItemCode, ClinicChargeItemCode, "ClinicChargeItemCode", "编码");
    BindColumnSets(ClinicChargeItemCode, "Search" + ClinicChargeItemCode->objectName());
    ClinicChargeItemCode->OnChange = [this] { ClinicChargeItemCodeChange(); };
    ClinicChargeItemCode->OnSetedValue = [this] { ClinicChargeItemCodeSetedValue(); };
    CbbKind = new TMyComboBox(PnlInput);
    bind(CbbKind, CbbKind, "CbbKind", "收费类别");
    CbbKind->SetFieldName(QStringLiteral("门诊收费类别"));
    // Registered as grid editors, the two controls are placed over the cells of the current line.
    // SetCtrls takes them away again for bills that are already stored.
    AddGridEditor(ClinicChargeItemCode);
    AddGridEditor(CbbKind);

    GridSublist->SetFooter(
        QStringLiteral("序号"), QStringLiteral("合计"),
        {QStringLiteral("总额"), QStringLiteral("西药费"), QStringLiteral("中成药费"),
         QStringLiteral("注射费"), QStringLiteral("观察费")});
    // A prescription's amounts come from the prescription.
    GridSublist->OnCellReadOnly = [this](int row, int field) {
        // Only price and quantity can become locked here, and only on a line whose name is a
        // prescription kind. Columns that are fixed for every line are set in SetGridSublist.
        protocol::TDataSet& ds = GridSublist->DataSet();
        const QString column = Q(ds.Column(field).Name);
        if (column != QStringLiteral("价格") && column != QStringLiteral("数量")) return false;
        return IsRecipe(FieldText(ds, static_cast<std::size_t>(row), "名称"));
    };
    ColourByState(GridSublist);
    // Edited, inserted and reloaded lines all change the total, so the three model signals lead to
    // the same recalculation.
    const auto due = [this] { AmountShouldChange(); };
    connect(GridSublist->Model(), &QAbstractItemModel::dataChanged, this, due);
    connect(GridSublist->Model(), &QAbstractItemModel::modelReset, this, due);
    connect(GridSublist->Model(), &QAbstractItemModel::rowsInserted, this, due);
    connect(AmountFact, &QLineEdit::textChanged, this, [this] { AmountFactChange(); });
}

// Cancelling and refunding share one layout and one button; BtnRedClick tells them apart by Mode.
bool TFormClinicChargeDetailMix::Refunding() const {
    return Mode == QLatin1String("ActRed") || Mode == QLatin1String("ActCancel");
}

// Reads the selected line and gives empty text when the bill has no lines.
QString TFormClinicChargeDetailMix::LineText(const char* column) const {
    const protocol::TDataSet& ds = GridSublist->DataSet();
    return ds.IsEmpty() ? QString() : FieldText(ds, ds.ViewCurrent(), column);
}

void TFormClinicChargeDetailMix::PresetCtrls() {
    ChargeDate->setText(DayText(DBDate));
    IsYb->setText(QStringLiteral("0"));
    AmountFact->clear();
    // Clearing this along with the amount received lets AmountShouldChange fill in the due amount
    // for the new bill.
    due_shown_.clear();
}

// Prepares the form for its mode: a new bill gets editable lines, a stored one is read-only, and a
// refund leaves only its own inputs open. The lines are loaded last, after the grid has been set
// up.
void TFormClinicChargeDetailMix::SetCtrls() {
    // The line kinds are stored by their names.
    FillDictCombos(CbbKind, true);
    const bool adding = Mode == QLatin1String("ActAdd");
    if (!adding) LblSN->setText(KeyValue);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DTRedDate, CbbRedPersonnel, EdtRedCause, BtnRed})
        w->setVisible(Refunding());
    if (!adding) {
        // Lines of a taken bill are not edited.
        for (const QPointer<QWidget>& e : GridEditors)
            if (e) e->hide();
        GridEditors.clear();
        GridSublist->SetRowSelect(true);
        GridSublist->ClearDrawCellHandler();
    }
    if (Refunding()) {
        // Everything is locked first, then the four refund inputs are opened again; the other
        // order would lock them too.
        LockInputs(PnlInput);
        for (QWidget* w :
             std::initializer_list<QWidget*>{DTRedDate, CbbRedPersonnel, EdtRedCause, BtnRed})
            w->setEnabled(true);
        DTRedDate->setText(DayText(DBDate));
        BtnRed->setText(Mode == QLatin1String("ActCancel")
                            ? LanguageTexts.Template.CancelClinicCharge
                            : LanguageTexts.Template.RefundClinicCharge);
        // In these modes BtnRed does the work, so the normal save must stay out of reach.
        BtnSave->setEnabled(false);
    }
    SetGridSublist();
}

// Adds the version numbers of both prescription kinds into one figure. The value has no meaning by
// itself; it is only compared with a later reading for the same visit. Without a visit it is 0.
std::int32_t TFormClinicChargeDetailMix::ReadRecipeVersion(const QString& clinic_sn) const {
    if (clinic_sn.isEmpty()) return 0;
    // Every kind of the visit's finished, unpaid prescriptions.
    std::int32_t version = 0;
    for (const char* kind : {"西成药处方", "中草药处方"})
        version += RecipeVerNo(S(clinic_sn), kind);
    return version;
}

// Loads the lines and then sets up the columns, since the columns are looked up by field name. It
// runs when the form is prepared, again when a visit is chosen, and after a failed refund to show
// what the server really holds.
void TFormClinicChargeDetailMix::SetGridSublist() {
    // A new bill has no id yet and asks with "0".
    SublistParam = {"ClinicCharge", S(RecordID.isEmpty() ? QStringLiteral("0") : RecordID), "", ""};
    LoadSublist();
    const bool adding = Mode == QLatin1String("ActAdd");
    for (const char* fixed : {"名称", "规格型号", "单位", "总额", "西药费", "中成药费", "注射费",
                              "观察费", "单据编号", "状态", "退费日期", "经手人", "退费原因"}) {
        if (auto c = GridSublist->ColumnByField(QString::fromUtf8(fixed))) c->SetReadOnly(true);
    }
    // State and refund details mean nothing on a bill being entered, so they appear only for
    // stored ones.
    for (const char* state : {"状态", "退费日期", "经手人", "退费原因"}) {
        if (auto c = GridSublist->ColumnByField(QString::fromUtf8(state))) c->SetVisible(!adding);
    }
    for (const char* money : {"价格", "总额", "西药费", "中成药费", "注射费", "观察费"}) {
        if (auto c = GridSublist->ColumnByField(QString::fromUtf8(money)))
            c->SetDisplayFormat(QStringLiteral("0.00##"));
    }
    if (auto c = GridSublist->ColumnByField(QStringLiteral("数量")))
        c->SetDisplayFormat(QStringLiteral("0.####"));
    if (adding) {
        // The added blank lines start with fees of 0 and no code. The missing code is what later
        // marks a line as unused.
        AppendFillerLines([](protocol::TDataSet& ds) {
            for (const char* fee : kFees) PutField(ds, fee, QStringLiteral("0"));
        });
    }
    // Taken together with the lines, this reading is the baseline that PrescriptionsChanged
    // compares with at saving.
    recipe_version_ = ReadRecipeVersion(ClinicSN->text());
}

// Takes office and doctor from the chosen visit and reloads the lines, which also renews the
// prescription version. Outside a new bill the visit changes nothing.
void TFormClinicChargeDetailMix::ClinicSNSetedValue() {
    if (Mode != QLatin1String("ActAdd")) return;
    OfficeID->SetKey(ClinicSN->ChosenValue(QStringLiteral("OfficeID")));
    DoctorID->SetKey(ClinicSN->ChosenValue(QStringLiteral("DoctorID")));
    try {
        SetGridSublist();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The look-up follows the line's kind, so the kind has to be chosen before the code. Prescriptions
// are searched within the chosen visit; materials and combinations have searches of their own, and
// the remaining kinds use the general fee codes.
void TFormClinicChargeDetailMix::ClinicChargeItemCodeChange() {
    const QString kind = LineText("收费类别");
    protocol::TGetSearchParam p;
    p.ActMode = S(Mode);
    p.Condition1 = S(ClinicChargeItemCode->text());
    if (IsRecipe(kind)) {
        p.SearchName = "ClinicChargeRecipe";
        p.Condition2 = S(ClinicSN->text());
    } else if (kind == kStuff) {
        p.SearchName = "FeeStuffCode";
    } else if (kind == kCombination) {
        p.SearchName = "FeeChargeComboCode";
        p.Condition2 = "10";
    } else {
        p.SearchName = "FeeChargeCode";
    }
    ClinicChargeItemCode->SearchGrid()->LoadData(GetSearch(p));
}

// Finishes a line after its code was chosen. A combination is replaced by its items, a
// prescription keeps the amounts it brought, and an ordinary item loses any prescription number
// and fees left over from an earlier choice.
void TFormClinicChargeDetailMix::ClinicChargeItemCodeSetedValue() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    if (ds.IsEmpty()) return;
    const QString code = LineText("编码");
    const QString kind = LineText("收费类别");
    if (code.isEmpty()) return;
    if (kind == kCombination) {
        ExpandCombination(code);
        return;
    }
    if (IsRecipe(LineText("名称"))) return;  // the prescription brought its own amounts
    // An item: whatever an earlier choice of a prescription left on the line goes.
    ds.Edit();
    PutField(ds, "单据编号", QString());
    for (const char* fee : kFees) PutField(ds, fee, QStringLiteral("0"));
    GridSublist->RowChanged();
}

// Replaces a combination by its items, all or none. The items are fetched before the bill is
// touched, so a failed request leaves the lines as they were.
void TFormClinicChargeDetailMix::ExpandCombination(const QString& code) {
    protocol::TDataSet items;
    try {
        protocol::TGetRsParam p;
        p.RsName = "ComboCharge";
        p.SearchStr = S("where 组合项目编码=" + QuotedStr(code));
        p.ParamTop = "-1";
        items.LoadFrom(GetRs(p).Stream);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    protocol::TDataSet& ds = GridSublist->DataSet();
    const std::size_t current = ds.ViewCurrent();
    // The combination's line, then the blank lines after it.
    std::vector<std::size_t> lines{current};
    // Filled lines are skipped, not overwritten. With the combination on row 2, row 3 filled and
    // rows 4 and 5 blank, the places are 2, 4 and 5: three items fit, a fourth makes the whole
    // combination fail.
    for (std::size_t r = current + 1; r < ds.ViewCount(); ++r) {
        if (FieldText(ds, r, "编码").isEmpty()) lines.push_back(r);
    }
    const auto mark = [&ds] {
        // Only an unchanged line is raised to modified. A line with another status keeps it, so a
        // newly added one is still treated as new.
        const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            PutField(ds, "UpdateStatus", QString::number(protocol::kStatusModified));
        PutField(ds, "NoSort", QStringLiteral("0"));
    };
    const std::size_t count = items.RecordCount();
    // An empty combination is cleared silently; the message appears only when there are too many
    // items.
    if (count == 0 || count > lines.size()) {
        // Nothing of it goes in: the line is blank again.
        ds.Edit();
        for (const char* column : {"编码", "名称", "规格型号", "单位", "价格", "数量", "总额"})
            PutField(ds, column, QString());
        ds.Post();
        GridSublist->RowChanged();
        PlaceGridEditors();
        if (count > 0) ShowMessage(QStringLiteral("组合项目内容太多，无法插入"));
        return;
    }
    std::size_t k = 0;
    for (items.First(); !items.Eof(); items.Next(), ++k) {
        // Rows in the view count from 0, record numbers from 1.
        ds.SetRecNo(lines[k] + 1);
        ds.Edit();
        const auto value = [&items](const char* column) {
            const int c = items.FindColumn(column);
            return c < 0 || items.IsNull(c) ? QString() : Q(items.AsString(c));
        };
        // The line takes the item's own kind in place of the combination's, so later look-ups and
        // checks treat it as an ordinary line.
        PutField(ds, "收费类别", value("类别"));
        for (const char* column : {"编码", "名称", "规格型号", "单位", "价格", "数量"})
            PutField(ds, column, value(column));
        PutField(ds, "单据编号", QString());
        for (const char* fee : kFees) PutField(ds, fee, QStringLiteral("0"));
        // The total needs the price and quantity written just before, and has to be set before the
        // line is posted.
        PutLineTotal(ds);
        mark();
        ds.Post();
    }
    // Filling the other lines moved the current record, so it goes back to where the user was
    // working.
    ds.SetRecNo(current + 1);
    GridSublist->Refresh();
    PlaceGridEditors();  // the editor shows the first item, no longer the combination
}

// The total is written while the line is still in edit state, before the base method finishes the
// edit. An error is shown but does not keep the base step from running.
void TFormClinicChargeDetailMix::GridSublistEditingDone() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    if (ds.State() != protocol::TDataSetState::Browse) {
        try {
            PutLineTotal(ds);
        } catch (const std::exception& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    TFormTmpltDetailMix::GridSublistEditingDone();
}

// Brings the due amount in line with the line totals, rounded to two places. Only a new bill is
// recalculated; a stored one keeps the amounts it was taken at.
void TFormClinicChargeDetailMix::AmountShouldChange() {
    if (Mode != QLatin1String("ActAdd")) return;
    const QString due =
        Q(FixedText(protocol::RoundFixed(GridSublist->ColumnSum(QStringLiteral("总额")), 2), 2));
    AmountShould->setText(due);
    // The amount received follows the due amount until the cashier types another.
    if (AmountFact->text().isEmpty() || AmountFact->text() == due_shown_) {
        // due_shown_ remembers the figure filled in last. If 20 was filled in and the due amount
        // rises to 35, the box still holds 20 and follows to 35. If the cashier then types 50, it
        // differs from 35 and later changes leave it alone.
        due_shown_ = due;
        AmountFact->setText(due);
    }
    // Called directly as well, because the text signal does not fire when the amount received
    // stays the same while the due amount moves.
    AmountFactChange();
}

void TFormClinicChargeDetailMix::AmountFactChange() {
    const auto fact = ParseFixed(S(AmountFact->text()));
    const auto due = ParseFixed(S(AmountShould->text()));
    // 100 received for 86.50 due gives 13.50 in change. If either amount cannot be read the box is
    // empty, not zero; too small an amount shows as negative until SaveBill refuses it.
    AmountChange->setText(fact && due ? Q(FixedText(*fact - *due, 2)) : QString());
}

// Compares the bill with the server in two steps, first the version number and then each
// prescription. It returns true at the first difference; errors from the server calls pass to the
// caller, which stops the save.
bool TFormClinicChargeDetailMix::PrescriptionsChanged() {
    const QString visit = ClinicSN->text();
    if (ReadRecipeVersion(visit) != recipe_version_) return true;
    // Every prescription on the bill must still wait for payment, at the amount it was taken at.
    std::map<QString, std::optional<std::int64_t>> taken;
    protocol::TDataSet& ds = GridSublist->DataSet();
    for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
        const QString bill = FieldText(ds, r, "单据编号");
        // Lines without a prescription number are ordinary items and need no comparison. The
        // amount is parsed, so 5 and 5.00 count as equal.
        if (!bill.isEmpty()) taken[bill] = ParseFixed(S(FieldText(ds, r, "总额")));
    }
    if (taken.empty()) return false;
    protocol::TGetSearchParam p;
    p.SearchName = "ClinicChargeRecipe";
    p.ActMode = S(Mode);
    p.Condition2 = S(visit);
    protocol::TDataSet waiting;
    waiting.LoadFrom(GetSearch(p));
    for (const auto& [bill, amount] : taken) {
        // The look-up carries the prescription number in its "编码" column, while the bill keeps it
        // in "单据编号". A prescription that is no longer listed cannot be charged here.
        if (!waiting.Locate("编码", S(bill))) return true;
        if (ParseFixed(waiting.FieldByName("总额").AsString()) != amount) return true;
    }
    return false;
}

// Runs the checks in a fixed order, each one ending the save on failure, and hands over to the
// base class only at the end. The server comparison comes after the confirmation, so the time the
// cashier spends on the question is covered too.
void TFormClinicChargeDetailMix::SaveBill(QPushButton* sender) {
    if (Mode != QLatin1String("ActAdd")) return;
    protocol::TDataSet& ds = GridSublist->DataSet();
    // An edit still open has to be posted first, or its values would be missing from the checks
    // and the sum.
    if (ds.State() != protocol::TDataSetState::Browse) ds.Post();
    // No line takes money back.
    for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
        // Filler lines without a code are passed over. On the others price and quantity must both
        // be present and not negative; zero is accepted for a single line.
        if (FieldText(ds, r, "编码").isEmpty()) continue;
        for (const char* column : {"价格", "数量"}) {
            const auto v = ParseFixed(S(FieldText(ds, r, column)));
            if (v && *v >= 0) continue;
            ShowMessage(LanguageTexts.Common.PleaseFill + QString::fromUtf8(column));
            // Moves the user to the cell that stopped the save.
            GridSublist->setCurrentIndex(
                GridSublist->Model()->index(static_cast<int>(r), ds.ColumnIndex(column)));
            return;
        }
    }
    // 1: the due amount is the lines' total.
    const std::int64_t due =
        protocol::RoundFixed(GridSublist->ColumnSum(QStringLiteral("总额")), 2);
    const QString due_text = Q(FixedText(due, 2));
    AmountShould->setText(due_text);
    // The cash stored is the due amount, not what was handed over, since the difference goes back
    // as change. Both texts are set before the inputs are validated.
    Cash->setText(due_text);
    // 2, 3.
    if (!InputsValid(PnlInput)) return;
    // Single lines may cost nothing, but the bill as a whole has to come to more than zero.
    if (due <= 0) {
        ShowMessage(QStringLiteral("应收金额为0，无需收费"));
        return;
    }
    const auto fact = ParseFixed(S(AmountFact->text()));
    // An unreadable amount is treated like one that is too small.
    if (!fact || *fact < due) {
        AmountFact->setFocus();
        ShowMessage(LanguageTexts.Common.PleaseFill + AmountFact->LabelCaption());
        return;
    }
    // 4.
    if (!ConfirmBox(QStringLiteral("确认收费金额:") + due_text)) return;
    // 5: a prescription changed meanwhile is not charged at its old content.
    try {
        if (PrescriptionsChanged()) {
            ShowMessage(QStringLiteral("处方已被修改，请重新收费"));
            // The form closes because its lines are out of date; opening a new bill loads the
            // present prescriptions and a new version number.
            close();
            return;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // 6: header and lines; the server marks the prescriptions charged; the invoice prints.
    TFormTmpltDetailMix::SaveBill(sender);
}

// The invoice prints right after a successful save, through the same method that reprints a stored
// bill.
void TFormClinicChargeDetailMix::DoAfterSave() {
    BtnPrintClick();
}

// The invoice is built from the stored bill on the server, not from the grid, so the bill must
// have its id first. A failed request or an empty result ends here with a message and no printout.
void TFormClinicChargeDetailMix::BtnPrintClick() {
    try {
        protocol::TGetRsParam p;
        p.RsName = "ClinicInvoiceItem";
        p.SearchStr = S("where MainID=" + (RecordID.isEmpty() ? QStringLiteral("0") : RecordID));
        p.ParamTop = "-1";
        BDSReport.LoadFrom(GetRs(p).Stream);
    } catch (const std::exception& e) {
        BDSReport.Clear();
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (BDSReport.IsEmpty()) {
        BDSReport.Clear();
        ShowMessage(QStringLiteral("无可打印项"));
        return;
    }
    std::int64_t total = 0;
    const int amount = BDSReport.ColumnIndex("金额");
    for (BDSReport.First(); !BDSReport.Eof(); BDSReport.Next()) {
        // The sum is rounded once at the end, not line by line: three amounts of 0.333 make 0.999
        // and print as 1.00, whereas rounding each first would give 0.99. Unreadable amounts are
        // left out.
        if (const auto v = ParseFixed(BDSReport.AsString(amount))) total += *v;
    }
    BDSReport.First();
    // Has to be set before the base method prints, because the report then asks frReport1GetValue
    // for the total.
    invoice_total_ = protocol::RoundFixed(total, 2);
    TFormTmpltDetailMix::BtnPrintClick();
}

// Supplies the total in words and in figures from the same rounded value, so the two agree on the
// invoice. Names not known here go to the base class.
bool TFormClinicChargeDetailMix::frReport1GetValue(const QString& name, QString& value) {
    if (name == QStringLiteral("大写合计")) {
        value = CapitalAmountFixed(invoice_total_);
    } else if (name == QStringLiteral("FeeTotal")) {
        value = Q(FixedText(invoice_total_, 2));
    } else if (name == QStringLiteral("收费单号")) {
        value = KeyValue;
    } else if (name == QStringLiteral("日期")) {
        value = ChargeDate->text();
    } else {
        return TFormTmpltDetailMix::frReport1GetValue(name, value);
    }
    return true;
}

// Carries out the cancel or refund the form was opened for. A refund concerns the selected line
// only, a cancellation every line still charged. In both modes the selected line must not be
// cancelled or refunded already.
void TFormClinicChargeDetailMix::BtnRedClick() {
    if (!Refunding() || GridSublist->DataSet().IsEmpty()) return;
    const QString state = LineText("状态");
    if (state == kCancelled || state == kRefunded) {
        ShowMessage(QStringLiteral("当前记录状态为") + state + QStringLiteral("，无法完成操作"));
        return;
    }
    const QString line = LineText("ID");
    if (line.isEmpty()) {
        ShowMessage(LanguageTexts.Common.PleaseSelectRecord);
        return;
    }
    if (!InputsValid(PnlInput)) return;
    const std::string date = S(DTRedDate->Date().toString(QStringLiteral("yyyy-MM-dd")));
    const std::string person = S(CbbRedPersonnel->Key());
    const std::string cause = S(EdtRedCause->text());
    const bool cancel = Mode == QLatin1String("ActCancel");
    try {
        if (cancel) {
            // Cancelling voids the bill: the server releases all its prescriptions, so every
            // line still charged is cancelled with it.
            protocol::TDataSet& ds = GridSublist->DataSet();
            // The ids are gathered before the first call. Lines already refunded or cancelled are
            // left out, as are lines without an id.
            std::vector<std::string> charged;
            for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
                if (FieldText(ds, r, "状态") == kCharged && !FieldText(ds, r, "ID").isEmpty())
                    charged.push_back(S(FieldText(ds, r, "ID")));
            }
            // Each line is a call of its own, so an error midway leaves the earlier lines
            // cancelled. That is why the error branch loads the lines again and keeps the form
            // open.
            for (const std::string& id : charged)
                ClinicChargeCancel(person, date, cause, S(RecordID), id);
        } else {
            ClinicChargeRed(person, date, cause, S(RecordID), S(line));
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        try {
            SetGridSublist();  // what did happen shows
        } catch (const std::exception&) {
        }
        return;
    }
    ShowMessage(cancel ? QStringLiteral("已取消收费") : QStringLiteral("已退费"));
    // The list is searched again before the form closes, so it shows the new state of the bill.
    if (PageForm) PageForm->ActSearchExecute();
    close();
}

ORVANE_REGISTER_SCREEN(TFormClinicChargePage);
ORVANE_REGISTER_SCREEN(TFormClinicChargeDetailMix);

}  // namespace orvane::client::outpatient
