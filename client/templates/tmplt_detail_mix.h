#pragma once
// Bills: a header sheet (as the detail form) with an item grid from "GetSublist", edited in the
// grid through editors that float over the focused cell, saved with "UpdateRs" and the items'
// change marks. The Init variant has the server generate the items ("InitRs") and filters them
// with a search bar.

#include <QList>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "client/templates/tmplt_detail.h"
#include "protocol/records.h"

class QAction;

namespace orvane::client {

class TMyComboBox;
class TMyEdit;
class TMyGrid;

class TFormTmpltDetailMix : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormTmpltDetailMix(QWidget* parent = nullptr);
    ~TFormTmpltDetailMix() override;

    // ---- Fields.
    protocol::TGetSublistParam SublistParam;
    QString SublistKeyField;
    bool AllowDuplicates = true;
    QList<QPointer<QWidget>> GridEditors;
    bool HeaderNotSaved = false;

    // ---- Components.
    QPushButton* BtnTmpSave = nullptr;
    TMyGrid* GridSublist = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItemClearLine = nullptr;

    // (Re)loads the item grid; screens fill SublistParam and call LoadSublist.
    virtual void SetGridSublist() {}
    // Adds an in-grid editor: it floats over the cell of the column named by its label.
    void AddGridEditor(QWidget* editor);
    // The editor placed over the focused cell, if any.
    QWidget* ActiveEditor() const { return active_editor_; }

    // ---- Operations.
    // Saves the header (unless HeaderNotSaved) and the items; sender BtnSave or BtnTmpSave.
    virtual void SaveBill(QPushButton* sender);
    void MenuItemClearLineClick();
    // The current line after a cell edit: marked changed, no filler any more. Screens that
    // derive values of the line (totals) set them in the pending edit first.
    virtual void GridSublistEditingDone();
    void GridSublistLoadColumnsSets();
    void GridSublistSaveColumnsSets();
    // Places the editors over the focused cell (what the cell drawing does).
    void PlaceGridEditors();
    // After the lines were stored: false (message shown) stops the save there.
    virtual bool ItemsSaved(QPushButton* /*sender*/) { return true; }

  protected:
    void FormShow() override;
    // "GetSublist" with SublistParam into the grid.
    void LoadSublist();
    // Blank lines numbered on from the rows present up to the common setting ItemRecs.
    void AppendFillerLines(const std::function<void(protocol::TDataSet&)>& defaults = {});

  private:
    bool editing_done_ = false;
    QPointer<QWidget> active_editor_;
    QRect placed_rect_;
};

class TFormTmpltDetailMixInit : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormTmpltDetailMixInit(QWidget* parent = nullptr);

    QString SublistSearch;
    // The header's finish marker: "1" once saved with BtnSave (set after the lines are stored),
    // "0" with BtnTmpSave.
    TMyEdit* FinishMarker = nullptr;
    QPushButton* BtnLoad = nullptr;
    QWidget* PnlSearch = nullptr;
    TMyComboBox* CbbItem = nullptr;
    TMyComboBox* CbbRelation = nullptr;
    TMyEdit* EdtCondition = nullptr;
    QPushButton* BtnSearch = nullptr;

    // The template part of loading: search items, list refresh, the message.
    virtual void BtnLoadClick();
    void SetSearchItem();
    void BtnSearchClick();
    // The load pattern: the header saved as a new document with the finish marker "0", the
    // server's items ("InitRs" of rs_name), then editing as a correction.
    void LoadDocument(const QString& rs_name, TMyEdit* finish_marker);
    void SaveBill(QPushButton* sender) override;
    bool ItemsSaved(QPushButton* sender) override;

  protected:
    void FormShow() override;
};

}  // namespace orvane::client
