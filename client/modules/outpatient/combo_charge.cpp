/*
 * Edits a charge combination: input boxes for the combination itself and a grid of the items it
 * contains. SetCtrls fills the range choices and the stored value, then has SetGridSublist load
 * the items, lock the columns and add blank lines. Choosing an item through the in-grid look-up
 * gives its line a starting quantity, and lines whose item is disabled are painted red.
 */
#include "client/modules/outpatient/combo_charge.h"

#include <QStyleOptionViewItem>

#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/templates/template_common.h"

namespace orvane::client::outpatient {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

}  // namespace

TFormComboChargeDetailMix::TFormComboChargeDetailMix(QWidget* parent)
    : TFormTmpltDetailMix(parent) {
    setObjectName(QStringLiteral("TFormComboChargeDetailMix"));
    setWindowTitle(U("组合项目设置"));
    SheetName = QStringLiteral("BaseComboCharge");
    ReportName = QStringLiteral("DefaultDetail");
    SublistKeyField = U("编码");
    // One line per item: a second line of the same item is a slip, the quantity says how many.
    AllowDuplicates = false;

    ComboName = NewInput<TMyEdit>(PnlInput, "ComboName", "组合名称", true);
    PlaceInput(ComboName);
    ComboCode = NewInput<TMyEdit>(PnlInput, "ComboCode", "组合编码", true);
    PlaceInput(ComboCode);
    Enabled = NewInput<TMyComboBox>(PnlInput, "_Enabled", "启用状态", true);
    Enabled->SetFieldName(U("启用状态"));
    PlaceInput(Enabled);
    auto* memo = NewInput<TMyMemo>(PnlInput, "Memo", "备注", false);
    PlaceInput(memo);
    UseRange = NewInput<TMyCheckGroup>(PnlInput, "UseRange", "应用范围", false);
    UseRange->setProperty("Rows", 3);
    PlaceInput(UseRange, 2);
    // Stays hidden and serves as a source of choices: SetCtrls copies its items into the check
    // group, so they must be loaded by then.
    CbbUseRange = NewInput<TMyComboBox>(PnlInput, "CbbUseRange", "应用范围", false);
    CbbUseRange->SetFieldName(QStringLiteral("ComboChargeUseRange"));
    CbbUseRange->hide();

    EditGridInGrid = NewInput<TMyEditGrid>(PnlInput, "EditGridInGrid", "编码", false);
    // Mode is read when the callback runs, not here, because the screen factory sets it after
    // construction.
    BindLookup(EditGridInGrid, QStringLiteral("FeeComboCode"),
               [this](protocol::TGetSearchParam& p) { p.ActMode = Mode.toStdString(); });
    EditGridInGrid->OnSetedValue = [this] { EditGridInGridSetedValue(); };
    AddGridEditor(EditGridInGrid);

    GridSublist->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        if (Disabled(row)) option.backgroundBrush = QColor(0xFF, 0, 0);
    };
}

// The choices go in before the value, which refers to them. When adding there is no stored record
// to read, so the range keeps its initial state, but the item grid is still prepared.
void TFormComboChargeDetailMix::SetCtrls() {
    QStringList ranges;
    for (int i = 0; i < CbbUseRange->count(); ++i) ranges << CbbUseRange->itemText(i);
    UseRange->SetItems(ranges);
    if (Mode != QLatin1String("ActAdd")) {
        const int c = BDSDetail.FindColumn("UseRange");
        if (c >= 0 && !BDSDetail.IsEmpty())
            UseRange->SetValue(QString::fromStdString(BDSDetail.AsString(c)));
    }
    SetGridSublist();
}

void TFormComboChargeDetailMix::SetGridSublist() {
    SublistParam = {"BaseComboCharge", RecordID.toStdString(), "", ""};
    try {
        LoadSublist();
    } catch (const std::exception& e) {
        // A failed load ends here, so neither the column settings nor the blank lines are applied
        // to a grid without its data.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // What describes an item comes from the code tables; only the quantity is typed, the code
    // through its look-up.
    for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
        TGridColumn c = GridSublist->Column(i);
        c.SetReadOnly(c.FieldName() != U("数量"));
    }
    if (auto price = GridSublist->ColumnByField(U("价格")))
        price->SetDisplayFormat(QStringLiteral("0.00##"));
    AppendFillerLines();
}

// Fills in a quantity of 1 only where none is set: a line already holding 3 keeps it when its item
// is replaced, and a line without a code stays blank.
void TFormComboChargeDetailMix::EditGridInGridSetedValue() {
    protocol::TDataSet& items = GridSublist->DataSet();
    const int code = items.FindColumn("编码");
    const int quantity = items.FindColumn("数量");
    if (code < 0 || quantity < 0 || items.IsEmpty()) return;
    if (!items.AsString(code).empty() && items.IsNull(quantity))
        GridSublist->SetCurrentText(U("数量"), QStringLiteral("1"));
}

// Takes a row as displayed, hence the View calls. The negative test comes before the cast, which
// would turn -1 into a huge index. A missing state column counts as not disabled.
bool TFormComboChargeDetailMix::Disabled(int row) const {
    const protocol::TDataSet& items = GridSublist->DataSet();
    const int c = items.FindColumn("启用状态");
    if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= items.ViewCount()) return false;
    return items.ViewString(static_cast<std::size_t>(row), c) == "停用";
}

namespace {

ORVANE_REGISTER_SCREEN_FACTORY("TFormComboChargeDetailMix", [](const TScreenContext&) -> QWidget* {
    auto* form = new TFormComboChargeDetailMix();
    // Opened this way the form starts a new combination, so SetCtrls skips BDSDetail. It has no
    // parent, so whoever calls the factory must take ownership.
    form->Mode = QStringLiteral("ActAdd");
    return form;
});

}  // namespace

}  // namespace orvane::client::outpatient
