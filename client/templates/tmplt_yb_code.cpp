/*
 * Shows one server page of codes in an editable grid, lets the user look up and change the
 * insurance-code columns, and sends the data set back in one call. The first show event, the
 * search controls and a successful save all go through ActSearchExecute, which builds the
 * condition, loads the page, sets column access and recounts unmapped rows. Moving to a code cell
 * lays an editor over it, and typing there loads matching catalogue entries. Edits return through
 * the model's dataChanged signal, where the row is marked and posted; marking_ keeps loads and the
 * form's own writes from counting as edits.
 */
#include "client/templates/tmplt_yb_code.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/templates/template_common.h"
#include "protocol/codepage.h"

namespace orvane::client {

namespace {

constexpr int kColumnSetsRight = 860000;
const char* const kYbColumns[] = {"医保编码", "医保类别", "医保名称",    "医保规格",
                                  "医保等级", "是否医保", "医保对应状态"};
const char* const kNbColumns[] = {"农保编码", "农保类别", "农保名称",    "农保规格",
                                  "农保等级", "是否农保", "农保对应状态"};

// The status columns of the switched-on schemes.
QStringList StatusColumns() {
    // These names serve both as columns in the SQL condition and as data set columns to count, so
    // they must match the page's column names exactly. With neither scheme on, the list is empty
    // and callers drop the unmapped filter and count.
    QStringList out;
    if (InsuranceInterface1()) out << QStringLiteral("医保对应状态");
    if (InsuranceInterface2()) out << QStringLiteral("农保对应状态");
    return out;
}

}  // namespace

TFormTmpltYbCode::TFormTmpltYbCode(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    const TSearchBar bar = CreateSearchBar(this);
    PnlSearch = bar.PnlSearch;
    CbbItem = bar.CbbItem;
    CbbRelation = bar.CbbRelation;
    EdtCondition = bar.EdtCondition;
    BtnSearch = bar.BtnSearch;
    BtnSave = new QPushButton(QStringLiteral("保存"), PnlSearch);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(632, 4, 70, 26);
    ChkUnmapped = new QCheckBox(QStringLiteral("只看未对应"), PnlSearch);
    ChkUnmapped->setObjectName(QStringLiteral("ChkUnmapped"));
    ChkUnmapped->setGeometry(716, 4, 96, 26);
    LblUnmapped = new QLabel(PnlSearch);
    LblUnmapped->setObjectName(QStringLiteral("LblUnmapped"));
    LblUnmapped->setGeometry(816, 4, 260, 26);
    SetCombosDropDownList(PnlSearch);
    layout->addWidget(PnlSearch);
    GridYbCode = new TMyGrid(this);
    GridYbCode->setObjectName(QStringLiteral("GridYbCode"));
    GridYbCode->setProperty("Tag", kColumnSetsRight);
    GridYbCode->SetEditable(true);
    // The layout key includes the window title as it stands at the call, so loading and saving
    // find the same entry only while the title is unchanged.
    GridYbCode->OnLoadColumnsSets = [this] {
        LoadColumnsSets("PageYbCode" + windowTitle(), GridYbCode);
    };
    GridYbCode->OnSaveColumnsSets = [this] {
        SaveColumnsSets("PageYbCode" + windowTitle(), GridYbCode);
        ShowMessage(LanguageTexts.Template.Saved);
    };
    // placed_rect_ holds the last editor position in viewport coordinates, the same ones a cell is
    // drawn in, so an editor already in place queues no new move. Using the form as the timer's
    // context drops a pending call if the form is destroyed first.
    GridYbCode->OnDrawColumnCell = [this](const QRect& rect, int, int, bool focused) {
        // Scrolling moves the focused cell: follow it once painting is over.
        if (focused && rect != placed_rect_)
            QTimer::singleShot(0, this, [this] { PlaceEditors(); });
    };
    GridYbCode->OnPrepareCanvas = [this](int row, int, QStyleOptionViewItem& option) {
        // The column argument is ignored, so one unmapped status colours every cell of the row. A
        // negative row becomes a huge unsigned number in the cast and fails the bound check.
        const protocol::TDataSet& ds = GridYbCode->DataSet();
        for (const char* c : {"医保对应状态", "农保对应状态"}) {
            const int i = ds.FindColumn(c);
            if (i >= 0 && static_cast<std::size_t>(row) < ds.ViewCount() &&
                ds.ViewString(static_cast<std::size_t>(row), i) == "未对应")
                option.backgroundBrush = QColor(0xFF, 0, 0);
        }
    };
    layout->addWidget(GridYbCode, 1);

    // The caption is never displayed; PlaceEditors compares it with the focused column's name to
    // pick the editor, so it must equal that column name.
    const auto editor = [this](const char* name, const char* label) {
        auto* e = new TMyEditGrid(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetLabelCaption(QString::fromUtf8(label));
        if (e->BoundLabel()) e->BoundLabel()->hide();
        e->SetRelatedCtrl(GridYbCode);
        e->hide();
        return e;
    };
    EditGridYbCode = editor("EditGridYbCode", "医保编码");
    EditGridNbCode = editor("EditGridNbCode", "农保编码");
    EditGridYbCode->OnChange = [this] { Search(EditGridYbCode, YbSearchName); };
    EditGridNbCode->OnChange = [this] { Search(EditGridNbCode, NbSearchName); };

    connect(BtnSearch, &QPushButton::clicked, this, [this] { ActSearchExecute(); });
    connect(EdtCondition, &QLineEdit::returnPressed, this, [this] { ActSearchExecute(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { ActSaveExecute(); });
    connect(ChkUnmapped, &QCheckBox::toggled, this, [this] { ActSearchExecute(); });
    // Both connections are bound to the selection model and data model the grid has now, so they
    // depend on the grid keeping these objects across loads.
    connect(GridYbCode->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { PlaceEditors(); });
    connect(GridYbCode->Model(), &QAbstractItemModel::dataChanged, this,
            [this] { GridYbCodeEditingDone(); });
}

void TFormTmpltYbCode::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Show events come again, for instance after hiding and reshowing, but the lists and the first
    // query are set up once. PageName and the search names must therefore be set before the form
    // is first shown.
    if (shown_) return;
    shown_ = true;
    const TTemplateTexts& t = LanguageTexts.Template;
    CbbRelation->Clear();
    CbbRelation->AddItem(t.SearchRelationLike, t.SearchRelationLike);
    CbbRelation->AddItem(t.SearchRelationEqual, t.SearchRelationEqual);
    CbbRelation->setCurrentIndex(0);
    ActSearchExecute();
    // Filled only after the search, because the columns come with the loaded page and
    // PrepareColumns has by then hidden those of switched-off schemes.
    CbbItem->Clear();
    for (int i = 0; i < GridYbCode->ColumnCount(); ++i) {
        TGridColumn c = GridYbCode->Column(i);
        if (c.Visible() && c.FieldName() != QStringLiteral("序号"))
            CbbItem->AddItem(c.FieldName(), c.FieldName());
    }
}

void TFormTmpltYbCode::closeEvent(QCloseEvent* e) {
    // Qt checks this attribute after the close event is accepted and then deletes the form, so a
    // plain pointer to it must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

void TFormTmpltYbCode::Search(TMyEditGrid* editor, const QString& search_name) {
    protocol::TGetSearchParam p;
    p.SearchName = search_name.toStdString();
    p.Condition1 = protocol::Utf8ToAnsi(editor->text().toStdString());
    protocol::TDataSet& ds = GridYbCode->DataSet();
    const int kind = ds.FindColumn("药品类别");
    // The kind comes from the data set's current row, so the second condition is left out when
    // there is no row or the page lacks the column.
    if (SearchByDrugKind && kind >= 0 && !ds.IsEmpty())
        p.Condition2 = protocol::Utf8ToAnsi(ds.AsString(kind));
    editor->SearchGrid()->LoadData(GetSearch(p));
}

QString TFormTmpltYbCode::SearchText() const {
    QString text = BuildSearchCondition(CbbItem->currentText(), CbbRelation->currentText(),
                                        EdtCondition->text());
    const QStringList status = StatusColumns();
    if (!ChkUnmapped->isChecked() || status.isEmpty()) return text;
    // The join puts the comparison between names and the tail closes the last one: with both
    // schemes on this gives (医保对应状态='未对应' or 农保对应状态='未对应'). The parentheses keep the "or" from
    // escaping the " and " added below, which also relies on a non-empty text already starting
    // with its own Where.
    const QString unmapped = "(" + status.join(QStringLiteral("='未对应' or ")) + "='未对应')";
    return text.isEmpty() ? "Where " + unmapped : text + " and " + unmapped;
}

void TFormTmpltYbCode::ActSearchExecute() {
    // The editors lie over cells whose rows are about to be replaced, so they are hidden before
    // the load.
    for (TMyEditGrid* e : {EditGridYbCode, EditGridNbCode}) e->hide();
    protocol::TGetPageParam p;
    p.PageName = PageName.toStdString();
    p.SearchStr = protocol::Utf8ToAnsi(SearchText().toStdString());
    try {
        // Signals raised while loading reach GridYbCodeEditingDone, which returns at once while
        // this is set. Both the normal path and the catch must clear it, or later edits would go
        // unmarked.
        marking_ = true;
        GridYbCode->LoadData(GetPage(p));
        marking_ = false;
        PrepareColumns();
    } catch (const std::exception& e) {
        marking_ = false;
        ShowError(QString::fromUtf8(e.what()));
    }
    CountUnmapped();
    GridYbCode->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
}

void TFormTmpltYbCode::CountUnmapped() {
    const QStringList status = StatusColumns();
    ChkUnmapped->setVisible(!status.isEmpty());
    LblUnmapped->setVisible(!status.isEmpty());
    const protocol::TDataSet& ds = GridYbCode->DataSet();
    QStringList counts;
    for (const QString& column : status) {
        const int c = ds.FindColumn(column.toStdString());
        int n = 0;
        // A status column absent from the page gives c = -1, so the loop never runs and the count
        // stays 0.
        for (std::size_t row = 0; c >= 0 && row < ds.ViewCount(); ++row)
            n += ds.ViewString(row, c) == "未对应" ? 1 : 0;
        // The first two characters name the scheme, so 3 and 0 unmapped rows read "未对应：医保 3 项，农保 0
        // 项".
        counts << column.left(2) + " " + QString::number(n) + " 项";
    }
    LblUnmapped->setText(counts.isEmpty() ? QString() : "未对应：" + counts.join(QStringLiteral("，")));
}

void TFormTmpltYbCode::PlaceEditors() {
    protocol::TDataSet& ds = GridYbCode->DataSet();
    const QModelIndex cur = GridYbCode->currentIndex();
    const QString field = ds.ViewCount() && cur.isValid()
                              ? QString::fromStdString(ds.Column(cur.column()).Name)
                              : QString();
    for (TMyEditGrid* e : {EditGridYbCode, EditGridNbCode}) {
        // An empty field, from no rows or no valid cell, matches neither caption, so both editors
        // end up hidden.
        if (e->LabelCaption() != field) {
            e->hide();
            continue;
        }
        const QRect rect = GridYbCode->visualRect(cur);
        placed_rect_ = rect;
        // The editors are children of the form, not of the viewport, so the cell's corner is
        // translated into form coordinates.
        const QPoint at = GridYbCode->viewport()->mapTo(this, rect.topLeft());
        e->setGeometry(at.x(), at.y(), rect.width() + 2, rect.height() + 2);
        // Loading the cell's text is not typing, so signals are held back meanwhile; the earlier
        // blocking state is restored rather than simply switched off.
        const bool blocked = e->blockSignals(true);
        e->LoadFieldText(ds.ViewIsNull(ds.ViewCurrent(), cur.column())
                             ? QString()
                             : QString::fromStdString(ds.ViewString(ds.ViewCurrent(), cur.column())));
        e->blockSignals(blocked);
        e->show();
        e->raise();
    }
}

void TFormTmpltYbCode::PrepareColumns() {
    protocol::TDataSet& ds = GridYbCode->DataSet();
    for (int i = 0; i < ds.ColumnCount(); ++i) {
        const std::string& name = ds.Column(i).Name;
        // UpdateStatus and NoSort stay writable beside the two code columns because
        // GridYbCodeEditingDone writes them on each edited row.
        ds.SetColumnReadOnly(i, !(name == "UpdateStatus" || name == "NoSort" ||
                                  name == "医保编码" || name == "农保编码"));
    }
    for (const char* c : kYbColumns)
        if (auto col = GridYbCode->ColumnByField(QString::fromUtf8(c)); col && !InsuranceInterface1())
            col->SetVisible(false);
    for (const char* c : kNbColumns)
        if (auto col = GridYbCode->ColumnByField(QString::fromUtf8(c)); col && !InsuranceInterface2())
            col->SetVisible(false);
}

void TFormTmpltYbCode::GridYbCodeEditingDone() {
    protocol::TDataSet& ds = GridYbCode->DataSet();
    // Outside an edit there is nothing to post, and the marking_ test stops the writes, Post and
    // RowChanged below from re-entering this handler.
    if (marking_ || ds.State() == protocol::TDataSetState::Browse) return;
    marking_ = true;
    try {
        const int status = ds.FindColumn("UpdateStatus");
        const int no_sort = ds.FindColumn("NoSort");
        // Only an unchanged row becomes modified; a row already carrying another status keeps it.
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            ds.SetInteger(status, protocol::kStatusModified);
        if (no_sort >= 0) ds.SetInteger(no_sort, 0);
        ds.Post();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    GridYbCode->RowChanged();
    marking_ = false;
}

void TFormTmpltYbCode::ActSaveExecute() {
    try {
        // On failure the handler returns without reloading, so the user's edits stay in the grid;
        // on success the page is fetched again, which also refreshes the unmapped counts.
        UpdateRs(PageName.toStdString(), GridYbCode->DataSet().SaveToBytes());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    ShowMessage(LanguageTexts.Template.Saved);
    ActSearchExecute();
}

}  // namespace orvane::client
