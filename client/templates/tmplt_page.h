#pragma once
// The list page: one server page in a grid, a one-line search bar, and the record actions that
// open detail forms in new tabs of the main window.

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"

class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace orvane::client {

class TFormTmpltDetail;

// Creates the detail form a list opens (the configured class).
using TDetailFormClass = std::function<TFormTmpltDetail*()>;

class TFormTmpltPage : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTmpltPage(QWidget* parent = nullptr);
    ~TFormTmpltPage() override;

    // ---- Configuration (set by a derived screen after construction, before showing).
    QString DefaultSearchItem;
    double DBDate = 0;
    QString PageName;
    QString SheetName;
    TDetailFormClass DetailFormClass;
    QString DetailKeyField;
    bool NoSearchOnShow = false;
    QString FixedWhere;
    QString AddKeyValue;
    QString ExtraWhere;

    // ---- Components.
    QWidget* PnlToolBar = nullptr;
    QToolBar* ToolBarAct = nullptr;
    QAction *ActAdd = nullptr, *ActCopy = nullptr, *ActCor = nullptr, *ActDel = nullptr,
            *ActDetail = nullptr, *ActSearch = nullptr, *ActSubmit = nullptr, *ActAudit = nullptr,
            *ActDone = nullptr;
    QWidget* PnlSearch = nullptr;
    TMyComboBox* CbbItem = nullptr;
    TMyComboBox* CbbRelation = nullptr;
    TMyEdit* EdtCondition = nullptr;
    QPushButton* BtnSearch = nullptr;
    TMyGrid* GridPage = nullptr;
    QToolButton* ToolButton(QAction* action) const;

    // ---- Operations.
    // The condition the search bar (and FixedWhere, ExtraWhere) give now.
    QString SearchString() const;
    void ActSearchExecute();
    // Searches again and makes the record with this "ID" the current one; false (the first
    // row current) when the list no longer shows it.
    bool RefreshAt(const QString& id);
    // The record actions; screens with refusals of their own override them.
    virtual void ActAddExecute();
    virtual void ActCopyExecute();
    virtual void ActCorExecute();
    virtual void ActDelExecute();
    virtual void ActDetailExecute();
    virtual void ActSubmitExecute();
    virtual void ActAuditExecute();
    virtual void ActDoneExecute();
    // Opens the detail form for the action (its object name is the mode).
    TFormTmpltDetail* CreateForm(QAction* sender);
    void GridPageLoadColumnsSets();
    void GridPageSaveColumnsSets();

    // After every successful load of the page.
    virtual void SetPageFormat() {}

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    virtual void FormShow();

    // The main window's page control, or none for a list outside it.
    QTabWidget* TabContainer() const;

  private:
    void FormCreate();
    QAction* NewAction(const char* name, const QString& caption, bool visible);
    bool HasRecord() const;

    bool shown_ = false;
};

}  // namespace orvane::client
