// The bed board, a stay's medical record with its template chooser, and record templates.

#include "client/modules/records/medical_record.h"

#include <QDialog>
#include <QGridLayout>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/controls/container_ops.h"
#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/emr/emr_editor.h"
#include "client/templates/template_common.h"
#include "protocol/cipher.h"

namespace orvane::client::records {

namespace {

// Implements the bed board, the medical record of one stay and the editing of record templates.
// The board turns a search into patient tiles, and a double click on one opens a TFormEMR in a
// main window tab. There the tree decides what the editor shows: a class node leads through the
// template chooser to a new document, a document node opens for editing, and a version opens
// read-only. CurrentCode and DocumentName carry that choice to Save. Documents are enciphered
// before SetBlob and deciphered after GetBlob, both with the key from DocumentKey.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Both directions take their key here, so a stored document can be read only while this choice
// stays the same. A WireKey is used only when it is exactly 24 bytes long.
std::string DocumentKey() {
    return ClientIni.WireKey.size() == 24 ? ClientIni.WireKey : std::string(protocol::kDefaultWireKey);
}

// Makes an SQL text literal. Quotes inside are doubled so that they do not end it: O'Neil becomes
// 'O''Neil'.
QString Quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A small figure in the colour of the sex, drawn rather than shipped.
QPixmap Figure(const QString& sex) {
    QPixmap p(48, 56);
    // A new QPixmap has undefined content, so it must be cleared before anything is drawn.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Any text other than 女 or 男, the empty one included, gives a gray figure with the rounded
    // body.
    const QColor c = sex == U("女") ? QColor(0xd9, 0x5a, 0x8c) : sex == U("男") ? QColor(0x3a, 0x6e, 0xc2) : Qt::gray;
    g.setBrush(c);
    g.setPen(Qt::NoPen);
    g.drawEllipse(QRect(14, 2, 20, 20));
    if (sex == U("女"))
        g.drawPolygon(QPolygon({QPoint(24, 22), QPoint(6, 54), QPoint(42, 54)}));
    else
        g.drawRoundedRect(QRect(8, 24, 32, 30), 6, 6);
    return p;
}

}  // namespace

// The text is enciphered as UTF-8, and DecipherDocument reads it back as UTF-8; the two must
// change together.
protocol::Bytes EncipherDocument(const QString& text) {
    return protocol::EncipherDocument(DocumentKey(), text.toUtf8().toStdString());
}

QString DecipherDocument(const protocol::Bytes& stored) {
    return QString::fromStdString(protocol::DecipherDocument(DocumentKey(), stored));
}

// An empty text is handed to the editor as "Null", the same value the template form uses to clear
// it.
void ShowDocument(emr::TEmrEditor* editor, const protocol::Bytes& stored) {
    const QString text = DecipherDocument(stored);
    editor->SetDocument(text.isEmpty() ? QStringLiteral("Null") : text);
}

// Gives the editor's document only if FitsFrame accepts it and throws TEmrError with its reason
// otherwise. Callers use it before storing, so that a refused document stops the save.
QString StorableDocument(const emr::TEmrEditor* editor) {
    QString error;
    if (!editor->FitsFrame(&error)) throw emr::TEmrError(error.toStdString());
    return editor->GetDocument();
}

// ---- 病历登记: the bed board

TFrameInpatient::TFrameInpatient(const protocol::TDataSet& row, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFrameInpatient"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(250, 190);
    Serial = FieldText(row, "住院编号");
    PatientName = FieldText(row, "姓名");
    Sex = FieldText(row, "性别");
    Age = FieldText(row, "年龄");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    auto* picture = new QLabel(this);
    picture->setPixmap(Figure(Sex));
    // The figure spans the first four rows of column 0, beside the labels that run down column 1.
    grid->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
    int r = 0;
    for (const char* column : {"床位编号", "住院编号", "保险类别", "姓名", "年龄", "当前科室", "医生", "入院日期",
                               "入院诊断", "病案编号", "余额"}) {
        auto* l = new QLabel(U(column) + U("：") + FieldText(row, column), this);
        labels_[U(column)] = l;
        grid->addWidget(l, r++, 1);
    }
}

// Cuts the caption off the label's text at the first full-width colon and keeps all that follows,
// so a value that contains such a colon comes back whole. The separator must match the one the
// constructor puts in.
QString TFrameInpatient::Shown(const char* column) const {
    const auto it = labels_.find(U(column));
    return it == labels_.end() ? QString() : it->second->text().section(U("："), 1);
}

void TFrameInpatient::mouseDoubleClickEvent(QMouseEvent* e) {
    QFrame::mouseDoubleClickEvent(e);
    emit Open(this);
}

TFormInpatientListPage::TFormInpatientListPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TFormInpatientListPage"));
    setWindowTitle(U("病历登记"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    auto list = [&](const char* name, const char* label, const char* dict) {
        auto* c = NewList(bar, name, label, dict, false);
        row->addWidget(new QLabel(U(label), bar));
        row->addWidget(c);
        return c;
    };
    auto edit = [&](const char* name, const char* label) {
        auto* e = NewInput<TMyEdit>(bar, name, label, false);
        row->addWidget(new QLabel(U(label), bar));
        row->addWidget(e);
        return e;
    };
    CbbWard = list("CbbWard", "住院病区", "病区科室");
    CbbOffice = list("CbbOffice", "当前科室", "临床科室科室");
    // This list has no dictionary of its own; showEvent gives it its two states.
    CbbState = list("CbbState", "在院状态", "-");
    EdtPatientID = edit("EdtPatientID", "病案编号");
    EdtSerial = edit("EdtSerial", "住院编号");
    EdtName = edit("EdtName", "姓名");
    auto* search = new QPushButton(U("查询"), bar);
    search->setObjectName(QStringLiteral("BtnSearch"));
    row->addWidget(search);
    row->addStretch(1);
    layout->addWidget(bar);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    board_ = new QWidget(scroll);
    grid_ = new QGridLayout(board_);
    grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(board_);
    layout->addWidget(scroll, 1);
    connect(search, &QPushButton::clicked, this, [this] { ActSearchExecute(); });
}

// The lists are filled and the first search runs on the first showing only. Coming back to the
// page keeps the chosen filters and the tiles.
void TFormInpatientListPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FillDictCombos(this);
    // Cleared after FillDictCombos, which runs over the whole page, so that the list holds exactly
    // the two states below.
    CbbState->Clear();
    CbbState->AddItem(U("在院"), U("在院"));
    CbbState->AddItem(U("已出院"), U("已出院"));
    CbbState->setCurrentIndex(0);  // "在院"
    // Index -1 means no choice, and SearchString then leaves the column out.
    CbbWard->setCurrentIndex(-1);
    CbbOffice->setCurrentIndex(-1);
    ActSearchExecute();
}

// Joins the filters into a condition. It starts with 1=1 so that each part can simply be added
// with "and". With the state 在院 and the name A it gives: Where 1=1 and 在院状态='在院' and 姓名 like
// '%A%'. Lists compare for equality, typed fields match anywhere in the column.
QString TFormInpatientListPage::SearchString() const {
    QString s = QStringLiteral("1=1");
    const auto chosen = [&](const TMyComboBox* c, const char* column) {
        if (c->currentIndex() >= 0) s += U(" and ") + U(column) + U("=") + Quoted(c->currentText());
    };
    chosen(CbbWard, "住院病区");
    chosen(CbbOffice, "当前科室");
    chosen(CbbState, "在院状态");
    const auto typed = [&](const TMyEdit* e, const char* column) {
        if (!e->text().isEmpty())
            s += U(" and ") + U(column) + U(" like ") + Quoted(QLatin1Char('%') + e->text() + QLatin1Char('%'));
    };
    typed(EdtPatientID, "病案编号");
    typed(EdtSerial, "住院编号");
    typed(EdtName, "姓名");
    return U("Where ") + s;
}

// Loads the new rows before touching the board, so a failed search shows its error and leaves the
// old tiles in place.
void TFormInpatientListPage::ActSearchExecute() {
    protocol::TDataSet ds;
    try {
        ds.LoadFrom(GetPage({"InpatientList", SearchString().toStdString()}));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // deleteLater postpones the deletion until control is back in the event loop, so a tile is not
    // destroyed during one of its own events.
    for (TFrameInpatient* t : Tiles) t->deleteLater();
    Tiles.clear();
    // A tile is 250 wide and is counted as 260 to allow for the gap. A page 1000 wide gives 980 /
    // 260 = 3 per row. The lower limit of 1 prevents a division by zero on a page narrower than
    // 280.
    const int per_row = std::max(1, (width() - 20) / 260);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto* tile = new TFrameInpatient(ds, board_);
        // The number of tiles so far is the index of the new one: with 3 per row, index 4 goes to
        // row 1, column 1. The tile must therefore be added to Tiles afterwards.
        grid_->addWidget(tile, Tiles.size() / per_row, Tiles.size() % per_row);
        connect(tile, &TFrameInpatient::Open, this, &TFormInpatientListPage::OpenRecord);
        Tiles.push_back(tile);
    }
}

// Opens the record of a stay, or brings its tab to the front if it is already open. The tab's
// caption, made of the serial and 病历, is the identity that is compared, so AddTab has to receive
// the same text.
void TFormInpatientListPage::OpenRecord(TFrameInpatient* tile) {
    const QString caption = tile->Serial + U("病历");
    TFormMain* main = nullptr;
    // Climbs the parents until it meets the main window; main stays null when the page is shown
    // outside one.
    for (QWidget* w = parentWidget(); w && !main; w = w->parentWidget()) main = qobject_cast<TFormMain*>(w);
    if (main) {
        QTabWidget* tabs = main->PgCtrlMain();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) {
                ShowMessage(U("病历已打开，请完成操作"));
                tabs->setCurrentIndex(i);
                return;
            }
        }
    }
    auto* form = new TFormEMR(tile->Serial, tile->PatientName, tile->Sex, tile->Age);
    // The tile's other values fill the documents' fields of those names.
    for (const auto& [field, column] : std::initializer_list<std::pair<const char*, const char*>>{
             {"床位编号", "床位编号"}, {"科室", "当前科室"}, {"入院日期", "入院日期"}, {"医生", "医生"},
             {"诊断", "入院诊断"}, {"病案编号", "病案编号"}})
        form->Details[U(field)] = tile->Shown(column);
    form->setWindowTitle(windowTitle() + "->" + tile->Serial);
    if (main) {
        main->AddTab(form, caption);
    } else {
        // Outside a main window the form has no parent to own it, so it deletes itself when
        // closed.
        form->setAttribute(Qt::WA_DeleteOnClose, true);
        form->show();
    }
}

// ---- The medical record

TFormEMR::TFormEMR(const QString& serial, const QString& name, const QString& sex, const QString& age,
                   QWidget* parent)
    : QWidget(parent), InpatientSN(serial), PatientName(name), Sex(sex), Age(age) {
    setObjectName(QStringLiteral("TFormEMR"));
    auto* layout = new QHBoxLayout(this);
    auto* split = new QSplitter(this);
    PnlLeft = new QWidget(split);
    auto* left = new QVBoxLayout(PnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    EMRKindTree = new TMyCheckTree(PnlLeft);
    EMRKindTree->setObjectName(QStringLiteral("EMRKindTree"));
    EMRKindTree->setHeaderHidden(true);
    left->addWidget(EMRKindTree);
    PnlMain = new QWidget(split);
    auto* main = new QVBoxLayout(PnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    PnlEditor = new QWidget(PnlMain);
    PnlEditor->setObjectName(QStringLiteral("PnlEditor"));
    main->addWidget(PnlEditor);
    auto* ed = new QVBoxLayout(PnlEditor);
    ed->setContentsMargins(0, 0, 0, 0);
    Editor = new emr::TEmrEditor(PnlEditor);
    ed->addWidget(Editor);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 900});
    layout->addWidget(split);
    EMRKindTree->SetRootCaption(QStringList{serial, name, sex, age}.join(QLatin1Char(' ')));
    connect(EMRKindTree, &QTreeWidget::itemClicked, this, [this] { EMRKindTreeClick(); });
    // Expanding and collapsing only select the node.
    connect(EMRKindTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { EMRKindTree->setCurrentItem(i); });
    connect(EMRKindTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { EMRKindTree->setCurrentItem(i); });
    // The editor reports its own save command as an event, and this form answers only that one.
    connect(Editor, &emr::TEmrEditor::EditorEvent, this, [this](int event) {
        if (event == emr::kEmrEventSave) Save();  // clearing is the template form's
    });
    Editor->SetReadOnly(true);  // until a document or template is chosen
}

// The tree is loaded once, on the first showing; after that, Save reloads it.
void TFormEMR::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    AssignTree();
    Editor->show();
}

// Fetches the nodes of this stay only. If the request fails, the error is shown and the tree keeps
// its present nodes.
void TFormEMR::AssignTree() {
    try {
        const TRsAnswer rs = GetRs({"EMRTree", (U("where InpatientSN=") + Quoted(InpatientSN)).toStdString(), "", ""});
        EMRKindTree->LoadTree(rs.Stream, QStringLiteral("Name"), QStringLiteral("ParentID"));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Searches the whole tree and gives the first node with the id, or null. Save needs it because
// nodes held from before a reload can no longer be used.
QTreeWidgetItem* TFormEMR::NodeOf(const QString& id) const {
    for (QTreeWidgetItemIterator it(EMRKindTree); *it; ++it)
        if (TMyCheckTree::IdOf(*it) == id) return *it;
    return nullptr;
}

// Builds the patient data that OpenEmr puts into a document. Values are escaped, so a name with an
// ampersand or angle bracket keeps the XML well formed. The keys of Details become element names
// unescaped and so must be valid ones.
QString TFormEMR::PatientXml() const {
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    QStringList lines{U("<a>"), U("<Name>") + esc(PatientName) + U("</Name>"), U("<Sex>") + esc(Sex) + U("</Sex>"),
                      U("<年龄>") + esc(Age) + U("</年龄>"), U("<住院编号>") + esc(InpatientSN) + U("</住院编号>")};
    for (const auto& [field, value] : Details) lines << "<" + field + ">" + esc(value) + "</" + field + ">";
    lines << U("</a>");
    return lines.join(QLatin1Char('\n'));
}

void TFormEMR::EMRKindTreeClick() {
    QTreeWidgetItem* node = EMRKindTree->currentItem();
    if (!node || node == EMRKindTree->Root()) return;
    const QString code = TMyCheckTree::CodeOf(node);
    // "0000" anywhere in the code marks a class node, and a click on it starts a new document of
    // that class. CurrentCode must be set before AddEmr, which filters the templates by it.
    if (code.contains(QStringLiteral("0000"))) {
        CurrentCode = code;
        AddEmr();
        return;
    }
    // A version (under a document) opens read-only; the document itself opens its newest one.
    const bool version = node->parent() && !TMyCheckTree::CodeOf(node->parent()).contains(QStringLiteral("0000"));
    CurrentCode = code;
    // A version takes the name of the document above it, not its own caption.
    DocumentName = (version ? node->parent() : node)->text(0);
    OpenEmr(QStringLiteral("EmrInpatient"), TMyCheckTree::IdOf(node), version);
}

// Lets the user pick a template for CurrentCode. The dialog lives on the stack and owns the
// chooser, so both are gone on return and a RunChooser function must not keep its reference.
void TFormEMR::AddEmr() {
    QDialog dialog(this);
    dialog.setWindowTitle(U("选择病历模板"));
    dialog.resize(640, 400);
    auto* box = new QVBoxLayout(&dialog);
    auto* chooser = new TFormNewEmr(this, CurrentCode, &dialog);
    box->addWidget(chooser);
    connect(chooser, &TFormNewEmr::Chosen, &dialog, &QDialog::accept);
    // The search is started here because the chooser sets NoSearchOnShow.
    chooser->ActSearchExecute();
    // A RunChooser function, when set, drives the chooser in place of the modal dialog.
    if (RunChooser)
        RunChooser(*chooser);
    else
        dialog.exec();
}

// Shows a stored template or document. The blob is fetched before the editor is touched, so a
// failed fetch leaves the present document and mode alone.
void TFormEMR::OpenEmr(const QString& table, const QString& id, bool read_only) {
    try {
        const QString field = table == U("BaseEmrTemplate") ? U("Template") : U("Emr");
        const protocol::Bytes stored = GetBlob(table.toStdString(), field.toStdString(), id.toStdString());
        // Read-only mode is lifted for loading and filling, and the requested mode is set only at
        // the end.
        Editor->SetReadOnly(false);
        ShowDocument(Editor, stored);
        // Patient data is refreshed in whatever can be edited; a version opened read-only keeps
        // the values it was stored with.
        if (!read_only) Editor->SetParameterValueXml(QStringLiteral("PatientInfo"), PatientXml());
        Editor->SetReadOnly(read_only);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Does nothing without a chosen node or while the editor is read-only, which also covers versions.
// EmrInpatient comes before SetBlob because it returns the id the document is stored under.
void TFormEMR::Save() {
    if (CurrentCode.isEmpty() || Editor->IsReadOnly()) return;
    try {
        // Checked before anything is stored: a document too large or unreadable stores nothing.
        const protocol::Bytes stored = EncipherDocument(StorableDocument(Editor));
        const std::string id = EmrInpatient(CurrentCode.toStdString(), InpatientSN.toStdString(),
                                            DocumentName.toStdString(), LoginInfo.TrueName);
        SetBlob("EmrInpatient", "Emr", id, stored);
        ShowMessage(U("已保存"));
        AssignTree();
        if (QTreeWidgetItem* node = NodeOf(QString::fromStdString(id))) {
            // Selecting the node from code does not emit itemClicked, so the document in the
            // editor is not loaded again.
            EMRKindTree->setCurrentItem(node);
            CurrentCode = TMyCheckTree::CodeOf(node);  // the next save is a version of this document
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

TFormNewEmr::TFormNewEmr(TFormEMR* record, const QString& class_code, QWidget* parent)
    : TFormTmpltPage(parent), record_(record) {
    setObjectName(QStringLiteral("TFormNewEmr"));
    setWindowTitle(U("选择病历模板"));
    PageName = QStringLiteral("BaseEmrTemplate");
    // The search waits for AddEmr to call it, once the chooser is placed and connected.
    NoSearchOnShow = true;
    // The page serves only for choosing here, so the template's editing actions are hidden.
    for (QAction* a : {ActAdd, ActCopy, ActCor, ActDel, ActSubmit, ActAudit, ActDone}) a->setVisible(false);
    const QString office = QString::fromStdString(LoginInfo.Office);
    const QString person = QString::fromStdString(LoginInfo.TrueName);
    // A template must meet all three conditions: the given class, the office list and the person
    // list. The lists carry the login's Office and TrueName.
    ExtraWhere = U("病历类别=") + Quoted(class_code) + U(" and 应用科室 in(") + Quoted("") + "," + Quoted(office) +
                 ")" + U(" and 应用人员 in(") + Quoted("") + "," + Quoted(person) + ")";
    disconnect(GridPage, &QAbstractItemView::doubleClicked, this, nullptr);
    // Replaces the double click dropped above: it picks the template, and Chosen closes the dialog
    // only if there was a row to pick.
    connect(GridPage, &QAbstractItemView::doubleClicked, this, [this] {
        if (Choose()) emit Chosen();
    });
}

// Loads the current template into the record's editor and names the document after it. The
// record's CurrentCode remains the class code, so the next Save makes a new document instead of a
// version. An empty list gives false and changes nothing.
bool TFormNewEmr::Choose() {
    protocol::TDataSet& ds = GridPage->DataSet();
    if (ds.RecordCount() == 0) return false;
    record_->DocumentName = FieldText(ds, "模板名称");
    record_->OpenEmr(QStringLiteral("BaseEmrTemplate"), FieldText(ds, "ID"));
    return true;
}

// ---- Record templates

TFormEmrTemplateDetail::TFormEmrTemplateDetail(QWidget* parent) : TFormTmpltDetail(parent) {
    setObjectName(QStringLiteral("TFormEmrTemplateDetail"));
    setWindowTitle(U("电子病历模板详细页"));
    SheetName = QStringLiteral("BaseEmrTemplate");
    ReportName = QStringLiteral("DefaultDetail");
    QWidget* p = PnlInput;
    Name = NewInput<TMyEdit>(p, "_Name", "模板名称", true);
    PlaceInput(Name);
    KindID = NewList(p, "KindID", "模板类别", "EmrTemplateKind", true);
    PlaceInput(KindID);
    OfficeID = NewList(p, "OfficeID", "应用科室", "临床科室科室", false);
    PlaceInput(OfficeID);
    PersonnelID = NewList(p, "PersonnelID", "应用人员", "医生", false);
    PlaceInput(PersonnelID);
    EmrKindID = NewList(p, "EmrKindID", "病历类别", "EmrKind", true);
    PlaceInput(EmrKindID);
    Memo = NewInput<TMyMemo>(p, "Memo", "备注", false);
    PlaceInput(Memo);
    PnlEditor = new QWidget(this);
    PnlEditor->setObjectName(QStringLiteral("PnlEditor"));
    auto* ed = new QVBoxLayout(PnlEditor);
    ed->setContentsMargins(0, 0, 0, 0);
    Editor = new emr::TEmrEditor(PnlEditor);
    ed->addWidget(Editor);
    // The editor goes directly above the buttons; its stretch of 1 gives it the spare height.
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(box->indexOf(PnlBtns), PnlEditor, 1);
    connect(KindID, &QComboBox::currentIndexChanged, this, [this] { KindIDSelect(); });
    connect(OfficeID, &QComboBox::currentIndexChanged, this, [this] { OfficeIDSelect(); });
    connect(Editor, &emr::TEmrEditor::EditorEvent, this, [this](int event) {
        // The editor's save command takes the same way as the form's save button, so the sheet and
        // the document are stored together.
        if (event == emr::kEmrEventSave) BtnSaveClick();
        if (event == emr::kEmrEventClear) Editor->SetDocument(QStringLiteral("Null"));
    });
}

// Sets which fields the kind makes mandatory: 科室模板 needs an office, 个人模板 needs an office and a
// person, any other kind needs neither.
void TFormEmrTemplateDetail::KindIDSelect() {
    const QString kind = KindID->currentIndex() >= 0 ? KindID->currentText() : QString();
    OfficeID->SetNotNull(kind == U("科室模板") || kind == U("个人模板"));
    PersonnelID->SetNotNull(kind == U("个人模板"));
}

// Narrows the persons to the chosen office through a dictionary named after it: 内科 leads to
// 内科医生启用, and no office leads to 医生. The key is saved first because refilling replaces the
// entries.
void TFormEmrTemplateDetail::OfficeIDSelect() {
    const QString key = PersonnelID->Key();
    PersonnelID->SetFieldName(OfficeID->currentIndex() >= 0 ? OfficeID->currentText() + U("医生启用") : U("医生"));
    FillDictCombos(PersonnelID);
    PersonnelID->SetKey(key);
}

void TFormEmrTemplateDetail::PresetCtrls() {
    KindID->setCurrentIndex(0);  // 标准模板
    // Called directly because setting index 0 emits no signal when it was already the current one.
    KindIDSelect();
}

// The sheet's fields come from the record, while the document is fetched separately as a blob. If
// that fetch fails, the error is shown and the loaded fields stay.
void TFormEmrTemplateDetail::SetCtrls() {
    KindIDSelect();
    if (Mode == QLatin1String("ActAdd")) return;
    OfficeIDSelect();
    LoadInputs(BDSDetail, PnlInput, true, BindByName);
    try {
        ShowDocument(Editor, GetBlob("BaseEmrTemplate", "Template", RecordID.toStdString()));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormEmrTemplateDetail::WriteRecord() {
    // The returned text is dropped on purpose; only the exception for a document that does not fit
    // matters here.
    StorableDocument(Editor);  // a template too large is refused before the sheet is stored
    TFormTmpltDetail::WriteRecord();
}

// The document is stored in a second step, under the RecordID of the sheet just saved. If this
// fails, the method returns before clearing, so the text is still in the editor.
void TFormEmrTemplateDetail::DoAfterSave() {
    try {
        SetBlob("BaseEmrTemplate", "Template", RecordID.toStdString(), EncipherDocument(StorableDocument(Editor)));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // After adding, the editor is emptied for the next template; in the other modes the document
    // stays on view.
    if (Mode == QLatin1String("ActAdd")) Editor->SetDocument(QStringLiteral("Null"));
}

namespace {

// Only the template page goes through a list definition. The static inside the function is built
// on first use, in time for kRegistered below.
const std::vector<outpatient::TListDef>& Lists() {
    static const std::vector<outpatient::TListDef> defs = {
        {"TFormEmrTemplatePage", "病历模板列表页", "BaseEmrTemplate", "BaseEmrTemplate", "模板编号", {"ID"}, {},
         nullptr, {}, []() -> TFormTmpltDetail* { return new TFormEmrTemplateDetail(); }},
    };
    return defs;
}

const bool kRegistered = outpatient::RegisterLists(Lists());

// The bed board is a QWidget of its own and not a template list, so it is registered directly as a
// screen.
ORVANE_REGISTER_SCREEN(TFormInpatientListPage);

}  // namespace

}  // namespace orvane::client::records
