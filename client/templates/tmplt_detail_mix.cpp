/*
 * Edits and stores a bill: a header held in BDSDetail and a grid of lines in the grid's own data
 * set, both sent to the server by SaveBill. Each line carries a status mark and a no-sort mark;
 * cell edits, line clearing and filler lines set them, and SaveBill turns emptied stored lines
 * into deletions. The header goes first because the lines need its ID as MainID. The flag
 * editing_done_ is shared by the code that writes to the lines, so that its own changes are not
 * taken for user edits. The Init variant starts without save buttons: LoadDocument stores the
 * header, has the server make the lines and then switches to correcting.
 */
#include "client/templates/tmplt_detail_mix.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/templates/template_common.h"
#include "client/templates/tmplt_page.h"

namespace orvane::client {

namespace {

// The right that FormShow checks before it enables the grid's column sets; the grid also carries
// the number as its Tag property.
constexpr int kColumnSetsRight = 860000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A widget that is not a bound control gives an empty text, which matches no named column in
// PlaceGridEditors.
QString LabelOf(QWidget* w) {
    auto* b = dynamic_cast<TBoundControl*>(w);
    return b ? b->LabelCaption() : QString();
}

// Sets a value of the current row whatever the column's read-only flag says.
void ForceString(protocol::TDataSet& ds, int column, const std::string& value) {
    // Callers bring the row into edit or append state first and Post afterwards. The flag is
    // remembered so that a column that was writable stays writable, while a read-only one is
    // locked again once the value is in.
    const bool ro = ds.Column(column).ReadOnly;
    if (ro) ds.SetColumnReadOnly(column, false);
    ds.SetString(column, value);
    if (ro) ds.SetColumnReadOnly(column, true);
}

}  // namespace

TFormTmpltDetailMix::TFormTmpltDetailMix(QWidget* parent) : TFormTmpltDetail(parent) {
    const TTemplateTexts& t = LanguageTexts.Template;
    BtnTmpSave = new QPushButton(t.TmpSave, PnlBtns);
    BtnTmpSave->setObjectName(QStringLiteral("BtnTmpSave"));
    // Index 1 makes it the second item of the button row.
    if (auto* btns = qobject_cast<QHBoxLayout*>(PnlBtns->layout()))
        btns->insertWidget(1, BtnTmpSave);
    BtnSave->setText(t.Save);
    // The bill's save replaces the detail form's.
    BtnSave->disconnect(this);
    // SaveBill is virtual, so the Init variant's version runs from the same connection. The button
    // handed over decides at the end whether the form stays open.
    connect(BtnSave, &QPushButton::clicked, this, [this] { SaveBill(BtnSave); });
    connect(BtnTmpSave, &QPushButton::clicked, this, [this] { SaveBill(BtnTmpSave); });

    GridSublist = new TMyGrid(this);
    GridSublist->setObjectName(QStringLiteral("GridSublist"));
    GridSublist->setProperty("Tag", kColumnSetsRight);
    GridSublist->SetEditable(true);
    GridSublist->setSortingEnabled(true);
    GridSublist->OnLoadColumnsSets = [this] { GridSublistLoadColumnsSets(); };
    GridSublist->OnSaveColumnsSets = [this] { GridSublistSaveColumnsSets(); };
    // Comparing with the last placed rectangle keeps repaints of an unmoved cell from scheduling
    // another placement. The zero timer moves the work to the event loop, because moving and
    // showing widgets does not belong inside a paint.
    GridSublist->OnDrawColumnCell = [this](const QRect& rect, int, int, bool focused) {
        // Scrolling moves the focused cell: follow it once painting is over.
        if (focused && rect != placed_rect_)
            QTimer::singleShot(0, this, [this] { PlaceGridEditors(); });
    };
    // Item 0 gives up its stretch and the grid gets 1, so spare height goes to the lines.
    if (auto* v = qobject_cast<QVBoxLayout*>(layout())) {
        v->setStretch(0, 0);
        v->insertWidget(1, GridSublist, 1);
    }
    connect(GridSublist->Model(), &QAbstractItemModel::dataChanged, this,
            [this] { GridSublistEditingDone(); });
    // This is tied to the present selection model. Qt replaces that object when a view is given
    // another model, and the editors would then stop following the current cell until connected
    // again.
    connect(GridSublist->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { PlaceGridEditors(); });

    PopupMenu1 = new QMenu(this);
    MenuItemClearLine = PopupMenu1->addAction(QStringLiteral("清除本行"));
    MenuItemClearLine->setObjectName(QStringLiteral("MenuItemClearLine"));
    connect(MenuItemClearLine, &QAction::triggered, this, [this] { MenuItemClearLineClick(); });
    GridSublist->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, hence the mapping through the viewport.
    // Outside the cells there is no menu, since its action needs a line to work on.
    connect(GridSublist, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (GridSublist->indexAt(pos).isValid())
            PopupMenu1->popup(GridSublist->viewport()->mapToGlobal(pos));
    });

    HeaderNotSaved = false;
    AllowDuplicates = true;
}

TFormTmpltDetailMix::~TFormTmpltDetailMix() = default;

void TFormTmpltDetailMix::FormShow() {
    TFormTmpltDetail::FormShow();
    GridSublist->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
}

// The list holds QPointers, so an editor destroyed elsewhere reads as null and is skipped during
// placement. Editor and label start hidden; PlaceGridEditors relies on that, as it later hides
// only the editor it placed last.
void TFormTmpltDetailMix::AddGridEditor(QWidget* editor) {
    GridEditors << editor;
    editor->hide();
    if (auto* e = qobject_cast<TMyEditGrid*>(editor))
        e->SetRelatedCtrl(GridSublist);
    else if (auto* c = qobject_cast<TMyComboBox*>(editor))
        c->SetRelatedCtrl(GridSublist);
    else if (auto* d = qobject_cast<TMyDate*>(editor))
        d->SetRelatedCtrl(GridSublist);
    if (auto* b = dynamic_cast<TBoundControl*>(editor); b && b->BoundLabel())
        b->BoundLabel()->hide();
}

// Looks for editors whose label equals the field name of the focused column, lays them over the
// cell and fills them from the current row. With no rows or no current cell it leaves everything
// as it is.
void TFormTmpltDetailMix::PlaceGridEditors() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    const QModelIndex cur = GridSublist->currentIndex();
    if (ds.ViewCount() == 0 || !cur.isValid()) return;
    const QString field = Q(ds.Column(cur.column()).Name);
    const QRect rect = GridSublist->visualRect(cur);
    // Stored before the search, so a column without an editor also counts as handled and its
    // repaints schedule nothing.
    placed_rect_ = rect;
    for (const QPointer<QWidget>& editor : GridEditors) {
        if (!editor) continue;
        if (LabelOf(editor) != field) {
            // Editors other than the active one are already hidden, so only that one has to go
            // when the focus enters another column.
            if (editor == active_editor_) editor->hide();
            continue;
        }
        // The editor lives on the form rather than on the viewport, so its position must be mapped
        // to form coordinates. setParent also hides a widget, which is one reason for the show()
        // further down.
        if (editor->parentWidget() != this) editor->setParent(this);
        const QPoint at = GridSublist->viewport()->mapTo(this, rect.topLeft());
        // Two extra pixels each way let the editor overlap the cell's border lines.
        editor->setGeometry(at.x(), at.y(), rect.width() + 2, rect.height() + 2);
        const QString value = ds.ViewIsNull(ds.ViewCurrent(), cur.column())
                                  ? QString()
                                  : Q(ds.ViewString(ds.ViewCurrent(), cur.column()));
        // Filling in the stored value must not look like user input, so the editor's signals are
        // held back meanwhile. The former blocking state is restored afterwards rather than simply
        // switched off.
        const bool blocked = editor->blockSignals(true);
        // For a combo box, a value missing from its list gives index -1, which leaves nothing
        // selected.
        if (auto* e = qobject_cast<TMyEdit*>(editor))
            e->setText(value);
        else if (auto* c = qobject_cast<TMyComboBox*>(editor))
            c->setCurrentIndex(c->findText(value));
        else if (auto* d = qobject_cast<TMyDate*>(editor))
            d->setText(value);
        editor->blockSignals(blocked);
        editor->raise();
        editor->show();
        // The caption names the column; over the cell it would only cover the grid.
        if (auto* b = dynamic_cast<TBoundControl*>(editor.data()); b && b->BoundLabel())
            b->BoundLabel()->hide();
        if (editor->isEnabled() && editor->focusPolicy() != Qt::NoFocus) editor->setFocus();
        active_editor_ = editor;
    }
}

void TFormTmpltDetailMix::GridSublistEditingDone() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    // Only an edit the user (or an editor) left pending; loads and refreshes pass by.
    if (editing_done_ || ds.State() == protocol::TDataSetState::Browse) return;
    // The flag stays up through Post and RowChanged, so a dataChanged raised by either returns at
    // the check above instead of starting over.
    editing_done_ = true;
    try {
        // Only an unchanged line becomes modified. A line marked inserted keeps that mark, because
        // the server does not have it yet and must still receive it as new.
        const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
        const int no_sort = ds.FindColumn(protocol::kNoSortColumn);
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            ForceString(ds, status, std::to_string(protocol::kStatusModified));
        // "0" takes the line out of the fillers; AppendFillerLines and MenuItemClearLineClick set
        // "1".
        if (no_sort >= 0) ForceString(ds, no_sort, "0");
        ds.Post();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    GridSublist->RowChanged();
    editing_done_ = false;
}

// Empties the visible cells of the current line but keeps the line and its hidden columns, such as
// ID. Removal comes later: a stored line goes from unchanged to modified here, and SaveBill marks
// it deleted once it finds its key empty.
void TFormTmpltDetailMix::MenuItemClearLineClick() {
    protocol::TDataSet& ds = GridSublist->DataSet();
    if (ds.IsEmpty()) return;
    // Without the flag, a dataChanged during the pending edit would run GridSublistEditingDone,
    // which would post early and set the no-sort mark back to "0".
    editing_done_ = true;
    try {
        ds.Edit();
        const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
        const int no_sort = ds.FindColumn(protocol::kNoSortColumn);
        if (status >= 0 && ds.AsInteger(status) == protocol::kStatusUnchanged)
            ForceString(ds, status, std::to_string(protocol::kStatusModified));
        if (no_sort >= 0) ForceString(ds, no_sort, "1");
        for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
            TGridColumn c = GridSublist->Column(i);
            if (!c.Visible() || IsBookkeepingField(c.FieldName())) continue;
            // Read-only columns are cleared as well, so the flag is lifted around SetNull just as
            // ForceString does for text.
            const bool ro = ds.Column(c.Field()).ReadOnly;
            if (ro) ds.SetColumnReadOnly(c.Field(), false);
            ds.SetNull(c.Field());
            if (ro) ds.SetColumnReadOnly(c.Field(), true);
        }
        ds.Post();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    editing_done_ = false;
    GridSublist->RowChanged();
}

void TFormTmpltDetailMix::LoadSublist() {
    const TRsAnswer answer = GetSublist(SublistParam);
    GridSublist->LoadData(answer.Stream);
    // The leading key columns the script hides (ID, MainID) are never shown nor cleared.
    int hidden = 0;
    // The row number column is passed over without being counted. With Hiding = 2 and the columns
    // 序号, ID, MainID, Name, the loop skips 序号, hides ID and MainID, and stops before Name.
    for (int i = 0; i < GridSublist->ColumnCount() && hidden < answer.Hiding; ++i) {
        TGridColumn c = GridSublist->Column(i);
        if (c.FieldName() == QStringLiteral("序号")) continue;
        c.SetVisible(false);
        ++hidden;
    }
}

void TFormTmpltDetailMix::AppendFillerLines(
    const std::function<void(protocol::TDataSet&)>& defaults) {
    protocol::TDataSet& ds = GridSublist->DataSet();
    const int row_no = ds.FindColumn(protocol::kRowNoColumn);
    const int status = ds.FindColumn(protocol::kUpdateStatusColumn);
    const int no_sort = ds.FindColumn(protocol::kNoSortColumn);
    // Fillers need all three bookkeeping columns; if one is absent, no lines are added.
    if (row_no < 0 || status < 0 || no_sort < 0) return;
    editing_done_ = true;
    // With 3 records and ItemRecs = 10 this adds the lines numbered 4 to 10. With 10 or more
    // records it adds none.
    for (int n = static_cast<int>(ds.RecordCount()) + 1; n <= CommonSets.ItemRecs; ++n) {
        ds.Append();
        ForceString(ds, row_no, std::to_string(n));
        // A filler is marked as inserted from the start, so one the user fills in later is already
        // a new line for the server.
        ForceString(ds, status, std::to_string(protocol::kStatusInserted));
        ForceString(ds, no_sort, "1");
        // The screen's defaults go into the same pending row, after the bookkeeping values and
        // before Post.
        if (defaults) defaults(ds);
        ds.Post();
    }
    ds.First();
    editing_done_ = false;
    GridSublist->Refresh();
}

// Runs in a fixed order: checks, header, marks on the lines, the lines themselves, then the
// ItemsSaved hook. Each early return comes after a message or a failed input check and leaves the
// form open with its data.
void TFormTmpltDetailMix::SaveBill(QPushButton* sender) {
    protocol::TDataSet& items = GridSublist->DataSet();
    // A cell edit may still be pending; it is posted so that the checks and the bytes sent include
    // it.
    if (items.State() != protocol::TDataSetState::Browse) items.Post();
    const int key = items.FindColumn(SublistKeyField.toStdString());
    // 1-3: something filled, no duplicates where they are not allowed.
    std::vector<QString> values;
    bool filled = false;
    for (items.First(); !items.Eof(); items.Next()) {
        // If the key column is absent, all values are empty and the save ends at the "no valid
        // data" message.
        const QString v = key >= 0 ? Q(items.AsString(key)) : QString();
        values.push_back(v);
        filled = filled || !v.trimmed().isEmpty();
    }
    items.First();
    if (!filled) {
        ShowMessage(QStringLiteral("未录入有效数据，无法保存"));
        return;
    }
    if (!AllowDuplicates) {
        std::set<QString> seen;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Blank keys are not compared, otherwise two filler lines would count as duplicates.
            if (values[i].trimmed().isEmpty()) continue;
            if (!seen.insert(values[i]).second) {
                ShowMessage(SublistKeyField + values[i] + QStringLiteral("有重复记录，无法保存"));
                // Record numbers start at 1 while the vector starts at 0. For the keys A, blank, A
                // the second A is found at index 2, so record 3 is selected.
                items.SetRecNo(i + 1);
                GridSublist->Refresh();
                if (auto c = GridSublist->ColumnByField(SublistKeyField))
                    GridSublist->SetSelectedIndex(c->Index());
                GridSublist->setFocus();
                return;
            }
        }
    }
    // 4: the header.
    const bool adding = Mode == QLatin1String("ActAdd") || Mode == QLatin1String("ActCopy");
    // When the header is skipped, RecordID must already name a stored header, because the lines
    // below take it as their MainID.
    if (!HeaderNotSaved) {
        if (!InputsValid(PnlInput)) return;
        try {
            WriteRecord();
            protocol::TSingleSheetParam param;
            param.Handler = LoginInfo.LoginName;
            param.TableName = SheetName.toStdString();
            // A copy also sends "0": its RecordID still holds the ID of the record it was copied
            // from, which must not be overwritten.
            param.ID = adding ? "0" : (RecordID.isEmpty() ? "0" : RecordID.toStdString());
            param.Sheet = BDSDetail.SaveToBytes();
            if (adding) {
                const TAddSheetAnswer answer = AddSingleSheet(param);
                // The new ID has to be in RecordID before the lines are stamped with it.
                RecordID = Q(answer.ID);
                KeyValue = Q(answer.SN);
            } else {
                CorSingleSheet(param);
            }
        } catch (const std::exception& e) {
            // WriteRecord can leave the record in edit state when it or the call fails; Cancel
            // brings it back to Browse for the next attempt.
            if (BDSDetail.State() != protocol::TDataSetState::Browse) BDSDetail.Cancel();
            ShowError(TranslateSaveError(QString::fromUtf8(e.what())));
            return;
        }
    }
    // 5: the lines' identity and the deletions of emptied lines.
    editing_done_ = true;
    const int main_id = items.FindColumn("MainID");
    const int status = items.FindColumn(protocol::kUpdateStatusColumn);
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        if (main_id >= 0) ForceString(items, main_id, RecordID.toStdString());
        // A stored line with an empty key becomes deleted, whether it was unchanged or modified.
        // An inserted one keeps its mark, as the server has nothing to delete for it.
        const bool empty = key < 0 || items.AsString(key).empty();
        if (status >= 0 && items.AsInteger(status) != protocol::kStatusInserted && empty)
            ForceString(items, status, std::to_string(protocol::kStatusDeleted));
        items.Post();
    }
    items.First();
    editing_done_ = false;
    // 6: the items.
    try {
        UpdateRs(SublistParam.SublistName, items.SaveToBytes());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // By now header and lines are stored; false only keeps the form open and skips the message,
    // the list refresh and DoAfterSave.
    if (!ItemsSaved(sender)) return;
    // 7, 8.
    ShowMessage(LanguageTexts.Template.Saved);
    // PageForm is a QPointer and turns null when the list is closed before its detail form.
    if (PageForm) PageForm->RefreshAt(RecordID);
    DoAfterSave();
    if (sender == BtnTmpSave) {
        // From here on the form corrects the stored record; otherwise the next save would add a
        // second header.
        if (Mode == QLatin1String("ActAdd") || Mode == QLatin1String("ActCopy"))
            Mode = QStringLiteral("ActCor");
        // The header is stored now: the next save corrects it.
        BDSDetail.LoadFrom(GetSingleSheet(SheetName.toStdString(), RecordID.toStdString()));
        // Reloading replaces the marks just sent. Lines still marked inserted would go to the
        // server as new again with the next save.
        SetGridSublist();
    } else {
        close();
    }
}

void TFormTmpltDetailMix::GridSublistLoadColumnsSets() {
    // PageCaption is the list's window title, and the list stores its own sets under "Page" plus
    // that title. The prefix keeps the two grids apart.
    LoadColumnsSets("Sublist" + PageCaption, GridSublist);
}

void TFormTmpltDetailMix::GridSublistSaveColumnsSets() {
    SaveColumnsSets("Sublist" + PageCaption, GridSublist);
    ShowMessage(LanguageTexts.Template.Saved);
}

// ---- The Init variant.

TFormTmpltDetailMixInit::TFormTmpltDetailMixInit(QWidget* parent) : TFormTmpltDetailMix(parent) {
    const TTemplateTexts& t = LanguageTexts.Template;
    BtnLoad = new QPushButton(t.Load, PnlInput);
    BtnLoad->setObjectName(QStringLiteral("BtnLoad"));
    const TSearchBar bar = CreateSearchBar(this);
    PnlSearch = bar.PnlSearch;
    CbbItem = bar.CbbItem;
    CbbRelation = bar.CbbRelation;
    EdtCondition = bar.EdtCondition;
    BtnSearch = bar.BtnSearch;
    SetCombosDropDownList(PnlSearch);
    // Index 1 was the grid's place, so the bar ends up between the inputs and the grid.
    if (auto* v = qobject_cast<QVBoxLayout*>(layout())) v->insertWidget(1, PnlSearch);
    connect(BtnSearch, &QPushButton::clicked, this, [this] { BtnSearchClick(); });
    connect(EdtCondition, &QLineEdit::returnPressed, this, [this] { BtnSearchClick(); });
    // The call is virtual: a screen can override BtnLoadClick and run LoadDocument from there.
    connect(BtnLoad, &QPushButton::clicked, this, [this] { BtnLoadClick(); });
}

void TFormTmpltDetailMixInit::FormShow() {
    TFormTmpltDetailMix::FormShow();
    // A new document has no lines until the server makes them, so saving stays hidden until
    // LoadDocument succeeds. A document that already exists needs no loading.
    if (Mode == QLatin1String("ActAdd")) {
        BtnTmpSave->hide();
        BtnSave->hide();
    } else {
        BtnLoad->hide();
    }
    const TTemplateTexts& t = LanguageTexts.Template;
    CbbRelation->Clear();
    CbbRelation->AddItem(t.SearchRelationLike, t.SearchRelationLike);
    CbbRelation->AddItem(t.SearchRelationEqual, t.SearchRelationEqual);
    CbbRelation->setCurrentIndex(0);
}

void TFormTmpltDetailMixInit::BtnLoadClick() {
    SetSearchItem();
    if (PageForm) PageForm->ActSearchExecute();
    ShowMessage(LanguageTexts.Template.Load);
}

// Needs a loaded grid, because the choices are the names of its visible columns. Hidden key
// columns and the row number are left out.
void TFormTmpltDetailMixInit::SetSearchItem() {
    CbbItem->Clear();
    for (int i = 0; i < GridSublist->ColumnCount(); ++i) {
        TGridColumn c = GridSublist->Column(i);
        if (!c.Visible() || c.FieldName() == QStringLiteral("序号")) continue;
        CbbItem->AddItem(c.FieldName(), c.FieldName());
    }
    if (CbbItem->count() > 0) CbbItem->setCurrentIndex(0);
}

void TFormTmpltDetailMixInit::BtnSearchClick() {
    const QString item = CbbItem->currentText();
    // An empty item keeps the filter as it was.
    if (!item.isEmpty()) {
        // The condition is only stored here; the reload below gives the screen's SetGridSublist
        // the chance to use it. An empty result also leaves the former filter in place.
        const QString s =
            BuildSearchCondition(item, CbbRelation->currentText(), EdtCondition->text());
        if (!s.isEmpty()) SublistSearch = s;
    }
    SetGridSublist();
}

void TFormTmpltDetailMixInit::SaveBill(QPushButton* sender) {
    // The header and the lines are stored as unfinished first: "完成" closes the document only
    // once its lines are in, so a finished document never takes lines afterwards.
    if (FinishMarker) FinishMarker->setText(QStringLiteral("0"));
    TFormTmpltDetailMix::SaveBill(sender);
}

// Writes the header a second time, now with "1", and only for BtnSave. If that fails, the document
// stays stored as unfinished with its lines, and the form stays open. RecordID is valid even for a
// new document, because the header step has filled it.
bool TFormTmpltDetailMixInit::ItemsSaved(QPushButton* sender) {
    if (sender != BtnSave || !FinishMarker) return true;
    FinishMarker->setText(QStringLiteral("1"));
    try {
        WriteRecord();
        CorSingleSheet({LoginInfo.LoginName, SheetName.toStdString(), RecordID.toStdString(),
                        BDSDetail.SaveToBytes()});
    } catch (const std::exception& e) {
        if (BDSDetail.State() != protocol::TDataSetState::Browse) BDSDetail.Cancel();
        ShowError(TranslateSaveError(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// The order matters: storing the header yields the ID, InitRs makes lines for that ID, and only
// then is there something for SetGridSublist to fetch. The marker is remembered for later calls of
// SaveBill and ItemsSaved.
void TFormTmpltDetailMixInit::LoadDocument(const QString& rs_name, TMyEdit* finish_marker) {
    FinishMarker = finish_marker;
    if (!InputsValid(PnlInput)) return;
    try {
        if (finish_marker) finish_marker->setText(QStringLiteral("0"));
        WriteRecord();
        const TAddSheetAnswer answer = AddSingleSheet({LoginInfo.LoginName, SheetName.toStdString(),
                                                       std::string("0"), BDSDetail.SaveToBytes()});
        RecordID = Q(answer.ID);
        KeyValue = Q(answer.SN);
        Mode = QStringLiteral("ActCor");
        // Reads the header back as stored, so that later corrections start from the server's
        // record.
        BDSDetail.LoadFrom(GetSingleSheet(SheetName.toStdString(), RecordID.toStdString()));
        InitRs({rs_name.toStdString(), RecordID.toStdString()});
        SetGridSublist();
    } catch (const std::exception& e) {
        if (BDSDetail.State() != protocol::TDataSetState::Browse) BDSDetail.Cancel();
        ShowError(TranslateSaveError(QString::fromUtf8(e.what())));
        return;
    }
    // Reached only when all steps succeeded; after a failure the load button stays in place.
    BtnTmpSave->show();
    BtnSave->show();
    BtnLoad->hide();
    // The qualified name avoids the virtual call. A screen whose BtnLoadClick override calls
    // LoadDocument would otherwise be entered again without end.
    TFormTmpltDetailMixInit::BtnLoadClick();
}

}  // namespace orvane::client
