/*
 * Runs a batch screen in which a user fetches rows by conditions, ticks some and applies one
 * operation to them. BtnDetailClick() loads the grid from RsParam, GridItemCellClick() writes the
 * tick into the grid's data set, and ExecProcess() walks that same data set to build SelectedKeys
 * before calling ExecCMD(). A derived screen supplies RsParam, StateField and the virtual methods.
 * The row methods take a zero-based view row, and the state column decides both a row's colour and
 * whether it is processed.
 */
#include "client/templates/tmplt_process_rs.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include "client/controls/container_ops.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/templates/template_common.h"

namespace orvane::client {

namespace {

constexpr int kColumnSetsRight = 860000;
// Name of the column that holds the tick. A record set without it can still be shown, but clicks
// on it do nothing and ExecProcess() finds no selected rows.
constexpr char kTick[] = "选择";

}  // namespace

TFormTmpltProcessRs::TFormTmpltProcessRs(QWidget* parent) : QWidget(parent) {
    const TTemplateTexts& t = LanguageTexts.Template;
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    PnlInput = new QWidget(this);
    PnlInput->setObjectName(QStringLiteral("PnlInput"));
    PnlInput->setMinimumHeight(40);
    top->addWidget(PnlInput, 1);
    PnlBtns = new QWidget(this);
    PnlBtns->setObjectName(QStringLiteral("PnlBtns"));
    auto* btns = new QHBoxLayout(PnlBtns);
    BtnDetail = new QPushButton(t.GetRecord, PnlBtns);
    BtnDetail->setObjectName(QStringLiteral("BtnDetail"));
    BtnProcess = new QPushButton(t.Process, PnlBtns);
    BtnProcess->setObjectName(QStringLiteral("BtnProcess"));
    // Starts disabled, and no method of this class enables it, so a derived screen has to.
    BtnProcess->setEnabled(false);
    btns->addWidget(BtnDetail);
    btns->addWidget(BtnProcess);
    top->addWidget(PnlBtns);
    layout->addLayout(top);
    RgRange = new QGroupBox(t.RecordRange, this);
    RgRange->setObjectName(QStringLiteral("RgRange"));
    new QVBoxLayout(RgRange);
    RgRange->hide();  // shown once a screen gives it items
    layout->addWidget(RgRange);
    GridItem = new TMyGrid(this);
    GridItem->setObjectName(QStringLiteral("GridItem"));
    GridItem->setProperty("Tag", kColumnSetsRight);
    GridItem->SetEditable(true);
    GridItem->setSortingEnabled(true);
    // The title is read when the callback runs, not here, so a screen can still set it after
    // construction. Screens with equal titles share one set of columns.
    GridItem->OnLoadColumnsSets = [this] {
        LoadColumnsSets("ProcessRs" + windowTitle(), GridItem);
    };
    GridItem->OnSaveColumnsSets = [this] {
        SaveColumnsSets("ProcessRs" + windowTitle(), GridItem);
        ShowMessage(LanguageTexts.Template.Saved);
    };
    // Called with a view row. RowColours() is virtual, so a screen changes the colouring by
    // overriding it, and a false return leaves the option untouched.
    GridItem->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        QColor back, text;
        if (!RowColours(row, back, text)) return;
        option.backgroundBrush = back;
        option.palette.setColor(QPalette::Text, text);
    };
    layout->addWidget(GridItem, 1);
    connect(BtnDetail, &QPushButton::clicked, this, [this] { BtnDetailClick(); });
    connect(BtnProcess, &QPushButton::clicked, this, [this] { BtnProcessClick(); });
    connect(GridItem, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { GridItemCellClick(index.row()); });

    // Without the server the screen is not made; whoever opens it shows why.
    DBDate = GetDBDate();
}

int TFormTmpltProcessRs::AddRange(const QString& caption) {
    auto* b = new QRadioButton(caption, RgRange);
    RgRange->layout()->addWidget(b);
    // Tested before the button is appended, so just the first item finds the list empty and gets
    // checked.
    if (ranges_.isEmpty()) b->setChecked(true);
    ranges_ << b;
    RgRange->show();
    return static_cast<int>(ranges_.size()) - 1;
}

int TFormTmpltProcessRs::RangeIndex() const {
    for (int i = 0; i < ranges_.size(); ++i)
        if (ranges_[i]->isChecked()) return i;
    return -1;
}

// The first show runs FormShow(); later shows skip it, so hiding and showing the window keeps what
// the user typed.
void TFormTmpltProcessRs::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// The attribute is set before Qt looks at it after the event, so an accepted close also deletes
// the screen. The screen must therefore live on the heap, and pointers to it go stale after
// closing.
void TFormTmpltProcessRs::closeEvent(QCloseEvent* e) {
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

// Runs at first show rather than in the constructor because the inputs and the PresetCtrls()
// override belong to the derived screen. Dictionary combos are filled before PresetCtrls(), so
// that defaults can pick from their items. An exception is shown and skips the steps after it.
void TFormTmpltProcessRs::FormShow() {
    ArrangeTabOrder(PnlInput);
    SetCombosDropDownList(PnlInput);
    RelabelForEnglish(PnlInput);
    try {
        FirstControl = FirstInput(PnlInput);
        if (FirstControl && !qobject_cast<TMyEditGrid*>(FirstControl)) FirstControl->setFocus();
        Dicts = GetDict();
        FillDictCombos(PnlInput);
        PresetCtrls();
        GridItem->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The button stays disabled during the fetch and is enabled again after success and failure alike.
// Input checks come before the grid is closed, so an exception from them leaves the old rows in
// place, while a failed fetch leaves the grid closed.
void TFormTmpltProcessRs::BtnDetailClick() {
    BtnDetail->setEnabled(false);
    try {
        CheckInputs(PnlInput);
        GridItem->setToolTip(LanguageTexts.Common.GetItemHints);
        GridItem->Close();
        GridItem->LoadData(GetRs(RsParam).Stream);
        GridItem->DataSet().First();
        GridItem->Refresh();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    GridItem->setToolTip(QString());
    BtnDetail->setEnabled(true);
}

// Any non-empty text counts as processed, even "0". An empty StateField, an unknown column or a
// row out of range gives false.
bool TFormTmpltProcessRs::IsProcessed(int row) const {
    const protocol::TDataSet& ds = GridItem->DataSet();
    if (StateField.isEmpty() || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount())
        return false;
    const int c = ds.FindColumn(StateField.toStdString());
    return c >= 0 && !ds.ViewString(static_cast<std::size_t>(row), c).empty();
}

bool TFormTmpltProcessRs::RowColours(int row, QColor& back, QColor& text) const {
    if (!IsProcessed(row)) return false;
    back = ProcessedColor;
    text = Qt::white;
    return true;
}

QString TFormTmpltProcessRs::RowText(int row, const char* column) const {
    const protocol::TDataSet& ds = GridItem->DataSet();
    const int c = ds.FindColumn(column);
    if (c < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return {};
    return QString::fromStdString(ds.ViewString(static_cast<std::size_t>(row), c));
}

void TFormTmpltProcessRs::GridItemCellClick(int row) {
    protocol::TDataSet& ds = GridItem->DataSet();
    const int tick = ds.FindColumn(kTick);
    if (tick < 0 || row < 0 || static_cast<std::size_t>(row) >= ds.ViewCount()) return;
    // Record numbers start at 1 and view rows at 0, so a click on row 0 moves to record 1. Edit()
    // then works on that record.
    ds.SetRecNo(static_cast<std::size_t>(row) + 1);
    ds.Edit();
    // A tickable row goes from 1 to 0 or from 0 to 1. One that is not tickable is set to 0
    // whatever it held.
    ds.SetInteger(tick, !Tickable(row) ? 0 : (ds.AsBoolean(tick) ? 0 : 1));
    ds.Post();
    GridItem->RowChanged();
}

// Collects the keys, runs ExecCMD() and clears the screen for the next batch. Invalid inputs, no
// rows or no selected keys end it before the operation.
void TFormTmpltProcessRs::ExecProcess() {
    if (!InputsValid(PnlInput)) return;
    protocol::TDataSet& ds = GridItem->DataSet();
    if (ds.IsEmpty()) {
        ShowMessage(QStringLiteral("无数据"));
        return;
    }
    SelectedKeys.clear();
    const int tick = ds.FindColumn(kTick);
    const int key = ds.FindColumn(KeyField.toStdString());
    const int state = StateField.isEmpty() ? -1 : ds.FindColumn(StateField.toStdString());
    setEnabled(false);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Without a tick or key column no row qualifies, so the user is asked to select a record.
        if (tick < 0 || key < 0 || !ds.AsBoolean(tick)) continue;
        // Processed rows are left out even when ticked. This goes by the state column and not by
        // Tickable(), so an override of Tickable() does not filter here.
        if (state >= 0 && !ds.AsString(state).empty()) continue;
        SelectedKeys += "," + QuotedStr(QString::fromStdString(ds.AsString(key)));
    }
    ds.First();
    setEnabled(true);
    // Each key was added with a comma in front, so two keys a and b give ",a,b", each quoted, and
    // become "a,b" here.
    if (SelectedKeys.startsWith(',')) SelectedKeys.remove(0, 1);
    if (SelectedKeys.isEmpty()) {
        ShowMessage(LanguageTexts.Common.PleaseSelectRecord);
        return;
    }
    try {
        ExecCMD();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // Returning here keeps the rows, ticks and inputs, so the user can try again.
        return;
    }
    ShowMessage(QStringLiteral("已完成操作"));
    GridItem->Close();
    ResetInputs(PnlInput);
    if (FirstControl) FirstControl->setFocus();
    // Has to follow ResetInputs(), which would otherwise undo the defaults set here.
    PresetCtrls();
}

}  // namespace orvane::client
