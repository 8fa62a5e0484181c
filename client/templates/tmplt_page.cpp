/*
 * Shows a searchable list of records and opens detail forms for adding, copying, viewing,
 * correcting and similar work on them. Filling the grid goes through ActSearchExecute, which
 * builds the condition, fetches the rows and formats the grid; the first show, the search bar, a
 * deletion and RefreshAt all use it. CreateForm turns an action into a detail form: the action's
 * object name becomes the form's mode and its text the tab caption. The grid's current row
 * supplies the record for all modes except adding.
 */
#include "client/templates/tmplt_page.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/controls/container_ops.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/templates/template_common.h"
#include "client/templates/tmplt_detail.h"

namespace orvane::client {

namespace {

// Kept in the grid's Tag property, from where ActSearchExecute reads it to decide about column
// sets.
constexpr int kColumnSetsRight = 860000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The field as text when the data set has it.
QString FieldText(protocol::TDataSet& ds, const char* name) {
    // A missing column and an empty data set both give an empty text, so callers can ask for
    // optional fields such as 父ID without checking first.
    const int i = ds.FindColumn(name);
    return i < 0 || ds.IsEmpty() ? QString() : Q(ds.AsString(i));
}

}  // namespace

TFormTmpltPage::TFormTmpltPage(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

TFormTmpltPage::~TFormTmpltPage() = default;

// The object name is more than a label: CreateForm passes it on as the detail form's Mode, where
// it is compared with texts such as "ActAdd". Renaming an action changes that behaviour.
QAction* TFormTmpltPage::NewAction(const char* name, const QString& caption, bool visible) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible(visible);
    return a;
}

void TFormTmpltPage::FormCreate() {
    const TTemplateTexts& t = LanguageTexts.Template;
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PnlToolBar = new QWidget(this);
    PnlToolBar->setObjectName(QStringLiteral("PnlToolBar"));
    auto* bar_layout = new QHBoxLayout(PnlToolBar);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    ToolBarAct = new QToolBar(PnlToolBar);
    ToolBarAct->setObjectName(QStringLiteral("ToolBarAct"));
    ToolBarAct->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar_layout->addWidget(ToolBarAct);
    layout->addWidget(PnlToolBar);

    ActAdd = NewAction("ActAdd", t.Add, true);
    ActCopy = NewAction("ActCopy", t.Copy, true);
    ActCor = NewAction("ActCor", t.Cor, true);
    ActDel = NewAction("ActDel", t.Del, true);
    ActDetail = NewAction("ActDetail", t.Detail, true);
    ActSearch = NewAction("ActSearch", t.Search, true);
    // These three start invisible but are connected like the others, so a screen only has to show
    // them.
    ActSubmit = NewAction("ActSubmit", t.Submit, false);
    ActAudit = NewAction("ActAudit", t.Audit, false);
    ActDone = NewAction("ActDone", t.Done, false);
    // ActDetail and ActSearch get no button here; a double click and the search bar do their work.
    // Cutting the first three letters turns "ActAdd" into the button name "TBtnAdd".
    for (QAction* a : {ActAdd, ActCopy, ActCor, ActDel, ActAudit, ActDone, ActSubmit}) {
        ToolBarAct->addAction(a);
        if (QWidget* b = ToolBarAct->widgetForAction(a))
            b->setObjectName("TBtn" + a->objectName().mid(3));
    }
    connect(ActAdd, &QAction::triggered, this, [this] { ActAddExecute(); });
    connect(ActCopy, &QAction::triggered, this, [this] { ActCopyExecute(); });
    connect(ActCor, &QAction::triggered, this, [this] { ActCorExecute(); });
    connect(ActDel, &QAction::triggered, this, [this] { ActDelExecute(); });
    connect(ActDetail, &QAction::triggered, this, [this] { ActDetailExecute(); });
    connect(ActSearch, &QAction::triggered, this, [this] { ActSearchExecute(); });
    connect(ActSubmit, &QAction::triggered, this, [this] { ActSubmitExecute(); });
    connect(ActAudit, &QAction::triggered, this, [this] { ActAuditExecute(); });
    connect(ActDone, &QAction::triggered, this, [this] { ActDoneExecute(); });

    const TSearchBar bar = CreateSearchBar(this);
    PnlSearch = bar.PnlSearch;
    CbbItem = bar.CbbItem;
    CbbRelation = bar.CbbRelation;
    EdtCondition = bar.EdtCondition;
    BtnSearch = bar.BtnSearch;
    EdtCondition->SetDataType(TDataType::Str);
    connect(BtnSearch, &QPushButton::clicked, this, [this] { ActSearchExecute(); });
    connect(EdtCondition, &QLineEdit::returnPressed, this, [this] { ActSearchExecute(); });
    layout->addWidget(PnlSearch);
    ArrangeTabOrder(PnlSearch);
    SetCombosDropDownList(PnlSearch);

    GridPage = new TMyGrid(this);
    GridPage->setObjectName(QStringLiteral("GridPage"));
    GridPage->setProperty("Tag", kColumnSetsRight);
    // Column sets stay off until the first search has checked the user's right.
    GridPage->SetEnabledColumnSets(false);
    GridPage->SetEnter2Next(true);
    GridPage->setSortingEnabled(true);
    GridPage->SetRowSelect(true);
    GridPage->OnLoadColumnsSets = [this] { GridPageLoadColumnsSets(); };
    GridPage->OnSaveColumnsSets = [this] { GridPageSaveColumnsSets(); };
    // Disabling ActDetail also switches off opening a record by double click.
    connect(GridPage, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActDetail->isEnabled()) ActDetailExecute();
    });
    layout->addWidget(GridPage, 1);

    // Without the server the screen is not made; whoever opens it shows why.
    DBDate = GetDBDate();
    NoSearchOnShow = false;
}

QToolButton* TFormTmpltPage::ToolButton(QAction* action) const {
    return qobject_cast<QToolButton*>(ToolBarAct->widgetForAction(action));
}

// Qt sends a show event each time the widget reappears, for instance on a change of tabs. The flag
// limits FormShow to the first one, and it is set beforehand so that a show event during FormShow
// does not start it again.
void TFormTmpltPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormTmpltPage::closeEvent(QCloseEvent* e) {
    // Qt looks at this attribute after the close event has been accepted, so setting it here is
    // early enough to have the page deleted.
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

void TFormTmpltPage::FormShow() {
    const TTemplateTexts& t = LanguageTexts.Template;
    CbbRelation->Clear();
    CbbRelation->AddItem(t.SearchRelationLike, t.SearchRelationLike);
    CbbRelation->AddItem(t.SearchRelationEqual, t.SearchRelationEqual);
    CbbRelation->setCurrentIndex(0);
    // With NoSearchOnShow the grid stays empty, and the list of search items is not filled either,
    // since it comes from the grid's columns.
    if (NoSearchOnShow) return;
    // The search must come first because the items below are the columns it loads. At this point
    // no item is chosen yet, so SearchString falls back to DefaultSearchItem.
    ActSearchExecute();
    CbbItem->Clear();
    for (int i = 0; i < GridPage->ColumnCount(); ++i) {
        TGridColumn c = GridPage->Column(i);
        if (!c.Visible() || c.FieldName() == QStringLiteral("序号")) continue;
        CbbItem->AddItem(c.FieldName(), c.FieldName());
    }
    if (CbbItem->count() > 0) CbbItem->setCurrentIndex(0);
    // If the default is not among the visible columns, findText gives -1 and nothing stays
    // selected; SearchString then uses DefaultSearchItem by itself.
    if (!DefaultSearchItem.isEmpty())
        CbbItem->setCurrentIndex(CbbItem->findText(DefaultSearchItem));
}

QString TFormTmpltPage::SearchString() const {
    QString item = CbbItem->currentText();
    if (item.isEmpty()) item = DefaultSearchItem;
    QString search = BuildSearchCondition(item, CbbRelation->currentText(), EdtCondition->text());
    // A fixed condition replaces what the user typed instead of adding to it. It has to be a
    // complete clause with its own "Where", as none is put in front of it.
    if (!FixedWhere.isEmpty()) search = FixedWhere;
    // ExtraWhere is written without "Where". For "A=1", an empty search becomes "Where A=1", and
    // "Where B=2" becomes "Where B=2 and A=1".
    if (!ExtraWhere.isEmpty()) {
        if (search.isEmpty())
            search = "Where " + ExtraWhere;
        else
            search += " and " + ExtraWhere;
    }
    return search;
}

void TFormTmpltPage::ActSearchExecute() {
    protocol::TGetPageParam param;
    param.PageName = PageName.toStdString();
    param.SearchStr = SearchString().toStdString();
    try {
        // If the call fails, LoadData is not reached and the rows shown before remain.
        const protocol::Bytes rows = GetPage(param);
        GridPage->LoadData(rows);
        SetPageFormat();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Stands outside the try block, so the right is applied after a failed search as well.
    GridPage->SetEnabledColumnSets(UserHasRight(GridPage->property("Tag").toInt()));
}

// Reloads with the current search and then moves to the record. A record that was just saved may
// not match that search; the result is then false although the list has been refreshed.
bool TFormTmpltPage::RefreshAt(const QString& id) {
    ActSearchExecute();
    if (id.isEmpty() || !GridPage->DataSet().Locate("ID", id.toStdString())) return false;
    GridPage->Refresh();
    return true;
}

bool TFormTmpltPage::HasRecord() const {
    return GridPage->DataSet().RecordCount() > 0;
}

// Adding works on an empty list; the actions below need a current row and do nothing without one.
void TFormTmpltPage::ActAddExecute() {
    CreateForm(ActAdd);
}
void TFormTmpltPage::ActCopyExecute() {
    if (HasRecord()) CreateForm(ActCopy);
}
void TFormTmpltPage::ActDetailExecute() {
    if (HasRecord()) CreateForm(ActDetail);
}
void TFormTmpltPage::ActSubmitExecute() {
    if (HasRecord()) CreateForm(ActSubmit);
}
void TFormTmpltPage::ActAuditExecute() {
    if (HasRecord()) CreateForm(ActAudit);
}
void TFormTmpltPage::ActDoneExecute() {
    if (HasRecord()) CreateForm(ActDone);
}

void TFormTmpltPage::ActCorExecute() {
    if (!HasRecord()) return;
    protocol::TDataSet& ds = GridPage->DataSet();
    // The column is optional: lists without IsSys allow every record to be changed, the others
    // refuse the flagged ones before a form is opened.
    const int sys = ds.FindColumn("IsSys");
    if (sys >= 0 && ds.AsBoolean(sys)) {
        ShowMessage(QStringLiteral("系统内置项目，不允许修改"));
        return;
    }
    CreateForm(ActCor);
}

void TFormTmpltPage::ActDelExecute() {
    if (!HasRecord()) return;
    protocol::TDataSet& ds = GridPage->DataSet();
    const int sys = ds.FindColumn("IsSys");
    if (sys >= 0 && ds.AsBoolean(sys)) {
        ShowMessage(QStringLiteral("系统内置项目，不允许删除"));
        return;
    }
    // The question comes after the built-in check, so the user is not asked about a record that
    // cannot be deleted.
    if (!ConfirmBox(QStringLiteral("确认删除当前记录"))) return;
    try {
        DelSingleSheet(LoginInfo.LoginName, SheetName.toStdString(),
                       FieldText(ds, "ID").toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        // After a failed deletion the list is left alone and keeps its current row.
        return;
    }
    ActSearchExecute();
}

// Climbs the parents up to the main window. A page outside it gets a null pointer, and CreateForm
// then skips the check for open tabs.
QTabWidget* TFormTmpltPage::TabContainer() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<TFormMain*>(w)) return main->PgCtrlMain();
    }
    return nullptr;
}

// Returns null when no form was made: no sender or no factory, a tab already open for the same
// work, or an error from the factory.
TFormTmpltDetail* TFormTmpltPage::CreateForm(QAction* sender) {
    if (!sender || !DetailFormClass) return nullptr;
    const QString mode = sender->objectName();
    const QString caption = sender->text();
    const bool adding = mode == QLatin1String("ActAdd") || mode == QLatin1String("ActCopy");
    protocol::TDataSet& ds = GridPage->DataSet();
    // New and copied records have no ID of their own yet, so "0" stands in.
    const QString id = adding ? QStringLiteral("0") : FieldText(ds, "ID");

    QTabWidget* tabs = TabContainer();
    if (tabs) {
        // Without an ID, adding and copying are recognised by the tab caption, so one tab of each
        // can be open at a time. Other modes compare the record's ID with the Tag of each tab, so
        // a record open for viewing is not opened a second time for correcting.
        for (int i = 0; i < tabs->count(); ++i) {
            if (adding && tabs->tabText(i) == caption) {
                ShowMessage(caption + QStringLiteral("窗口已打开，请完成操作"));
                tabs->setCurrentIndex(i);
                return nullptr;
            }
            if (!adding && tabs->widget(i)->property("Tag").toString() == id) {
                ShowMessage(QStringLiteral("记录已打开，请完成操作"));
                tabs->setCurrentIndex(i);
                return nullptr;
            }
        }
    }

    TFormTmpltDetail* form = nullptr;
    try {
        form = DetailFormClass();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    form->setWindowTitle(windowTitle() + "->" + caption);
    form->setPalette(palette());
    // The fields are filled in before the form is shown, because its FormShow depends on them, for
    // example on Mode for choosing the buttons.
    form->PageForm = this;
    form->Mode = mode;
    form->SheetName = SheetName;
    form->PageCaption = windowTitle();
    if (mode == QLatin1String("ActAdd")) {
        form->RecordID = QStringLiteral("0");
        form->ParentID = QStringLiteral("0");
        form->KeyValue = AddKeyValue;
    } else {
        // A copy receives the ID of its source, which tells the form what to copy from; it is the
        // Mode that makes the save create a new record.
        form->RecordID = FieldText(ds, "ID");
        form->ParentID = FieldText(ds, "父ID");
        // Without DetailKeyField, KeyValue is left untouched. The buffer from toUtf8 is a
        // temporary that lives until the call has returned, which is long enough for the column
        // lookup.
        if (!DetailKeyField.isEmpty())
            form->KeyValue = FieldText(ds, DetailKeyField.toUtf8().constData());
    }

    TFormMain* main = nullptr;
    for (QWidget* w = parentWidget(); w && !main; w = w->parentWidget())
        main = qobject_cast<TFormMain*>(w);
    if (main) {
        QWidget* page = main->AddTab(form, caption);
        // The Tag goes on the widget AddTab returns, as the check for open records reads it from
        // the tab's page.
        page->setProperty("Tag", adding ? QStringLiteral("0") : id);
    } else {
        // A list outside the main window opens its forms as windows of their own.
        form->setAttribute(Qt::WA_DeleteOnClose, true);
        form->show();
    }
    return form;
}

void TFormTmpltPage::GridPageLoadColumnsSets() {
    // The window title is part of the key, so changing it makes the list look for its column sets
    // under another name.
    LoadColumnsSets("Page" + windowTitle(), GridPage);
}

void TFormTmpltPage::GridPageSaveColumnsSets() {
    SaveColumnsSets("Page" + windowTitle(), GridPage);
    ShowMessage(LanguageTexts.Template.Saved);
}

}  // namespace orvane::client
