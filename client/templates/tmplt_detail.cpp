/*
 * Runs the life of a one-record screen, from loading through editing to saving, printing and
 * report design. The constructor builds the frame and asks the server for its date; the first show
 * fills the lists, fetches the record into BDSDetail and adapts the inputs to Mode. Saving checks
 * the inputs, writes them back into BDSDetail and sends that as an add or a correction. Printing
 * and designing both fetch the report format first, then use layout_ with rows taken from
 * BDSReport or from the inputs themselves.
 */
#include "client/templates/tmplt_detail.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

#include "client/controls/container_ops.h"
#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/report/default_layout.h"
#include "client/report/report_designer.h"
#include "client/report/report_layout.h"
#include "client/templates/template_common.h"
#include "client/templates/tmplt_page.h"

namespace orvane::client {

namespace {

// Stored as the design button's Tag, which FormShow tests to enable it; BtnDesignClick tests the
// right again.
constexpr int kDesignRight = 850000;
constexpr int kLabelWidth = 96;
constexpr int kInputWidth = 210;
// Distance between the left edges of the two input columns: 96 + 210 + 24 = 330.
constexpr int kCellWidth = kLabelWidth + kInputWidth + 24;
constexpr int kRowHeight = 34;

// key is looked for inside the server's error text; message is the UTF-8 text shown in its place.
struct SaveError {
    const char* key;
    const char* message;
};

// Unique keys of the code tables and the message each duplicate gets, in search order.
constexpr SaveError kSaveErrors[] = {
    {"xak2dictdepartment", "部门名称已存在，无法保存"},
    {"xak2dictPersonnelType", "类别名称已存在，无法保存"},
    {"xak2dictusergroup", "分组名称已存在，无法保存"},
    {"xak2DictBedKind", "类别名称已存在，无法保存"},
    {"xak2DictBedStat", "统计项已存在，无法保存"},
    {"xak2DictChargeKind", "类别名称已存在，无法保存"},
    {"xak2DictChargeStat", "统计项已存在，无法保存"},
    {"xak2DictDrugForm", "剂型名称已存在，无法保存"},
    {"xak2DictDrugKind", "类别名称已存在，无法保存"},
    {"xak2DictDrugStat", "统计项已存在，无法保存"},
    {"xak2dictImagingKind", "类型名称已存在，无法保存"},
    {"xak2DictManufacturer", "生产企业已存在，无法保存"},
    {"xak2DictAnaesthesia", "麻醉方式已存在，无法保存"},
    {"xak2DictIncisionKind", "术口类别已存在，无法保存"},
    {"xak2DictNcYbCountySet", "区县名称已存在，无法保存"},
    {"xak2DictNcYbKind", "类别名称已存在，无法保存"},
    {"xak2DictProvider", "供应商已存在，无法保存"},
    {"xak2DictStuffKind", "类别名称已存在，无法保存"},
    {"xak2DictStuffStat", "统计项已存在，无法保存"},
    {"xak2DictNightKind", "类别名称已存在，无法保存"},
    {"xak2DictAdministrationMethod", "给药方式已存在，无法保存"},
    {"xak2DictExecuteFreq", "执行频率已存在，无法保存"},
    {"xak2DictRegisterKind", "挂号类别已存在，无法保存"},
    {"xak2BaseBedCode", "床位编码已存在，无法保存"},
    {"xak2BaseChargeCode", "项目编码已存在，无法保存"},
    {"xak3BaseChargeCode", "项目名称已存在，无法保存"},
    {"xak2BaseDrugCode", "药品编码已存在，无法保存"},
    {"xak3BaseDrugCode", "药品名称已存在，无法保存"},
    {"xak2BaseStuffCode", "材料编码已存在，无法保存"},
    {"xak3BaseStuffCode", "材料名称已存在，无法保存"},
    {"xak2BaseWarehouseLocation", "库位名称已存在，无法保存"},
    {"xak2BaseWarehouse", "药库名称已存在，无法保存"},
    {"xak2baseOffice", "科室名称已存在，无法保存"},
    {"xak2basepersonnel", "人员姓名已存在，无法保存"},
    {"xak2baseuser", "用户名称已存在，无法保存"},
    {"xak3baseuser", "对应人员已有用户，无法保存"},
    {"xak2BaseImagingMethod", "方法名称已存在，无法保存"},
    {"xak2BaseImagingPart", "部位名称已存在，无法保存"},
    {"xak2BaseImagingReportTemplate", "模板名称已存在，无法保存"},
    {"xak2BaseEmrTemplate", "模板名称已存在，无法保存"},
    {"xak2BookNight", "记录已存在，无法保存"},
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The text an input shows, for printing.
QString ShownText(QWidget* w) {
    if (auto* c = qobject_cast<TMyComboBox*>(w)) return c->currentText();
    // An edit that masks its text, such as a password, prints as empty.
    if (auto* e = qobject_cast<TMyEdit*>(w))
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (auto* m = qobject_cast<TMyMemo*>(w)) return m->toPlainText();
    if (auto* d = qobject_cast<TMyDate*>(w)) return d->text();
    if (auto* l = qobject_cast<TMyLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<TMyCheckGroup*>(w)) {
        // One separator is trimmed at each end, so ",1,3," prints as "1,3".
        QString v = g->Value();
        if (v.startsWith(',')) v.remove(0, 1);
        if (v.endsWith(',')) v.chop(1);
        return v;
    }
    // A control of another type keeps its column in the report, with an empty value.
    return QString();
}

}  // namespace

QString TranslateSaveError(const QString& error) {
    const QString lowered = error.toLower();
    // The first key contained in the error wins, so a longer key must stand before one it
    // contains: with xak2BaseWarehouse ahead of xak2BaseWarehouseLocation, a duplicate location
    // would be reported as a duplicate warehouse.
    for (const SaveError& s : kSaveErrors) {
        if (lowered.contains(QString::fromLatin1(s.key).toLower()))
            return QString::fromUtf8(s.message);
    }
    // An error that names no known key is passed on unchanged, in its original case.
    return error;
}

TFormTmpltDetail::TFormTmpltDetail(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

TFormTmpltDetail::~TFormTmpltDetail() {
    // The designer's callbacks point back to this screen, so it is scheduled for deletion when the
    // screen goes.
    if (designer_) designer_->deleteLater();
}

void TFormTmpltDetail::FormCreate() {
    const TTemplateTexts& t = LanguageTexts.Template;
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    PnlInput = new QWidget(this);
    PnlInput->setObjectName(QStringLiteral("PnlInput"));
    layout->addWidget(PnlInput, 1);
    PnlBtns = new QWidget(this);
    PnlBtns->setObjectName(QStringLiteral("PnlBtns"));
    auto* btns = new QHBoxLayout(PnlBtns);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right in
    // the order they are created.
    btns->addStretch(1);
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, PnlBtns);
        b->setObjectName(QString::fromLatin1(name));
        btns->addWidget(b);
        return b;
    };
    BtnSave = button("BtnSave", t.Save);
    BtnCancel = button("BtnCancel", t.Cancel);
    BtnPrint = button("BtnPrint", t.Print);
    BtnDesign = button("BtnDesign", t.Design);
    BtnDesign->setProperty("Tag", kDesignRight);
    layout->addWidget(PnlBtns);
    connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    connect(BtnDesign, &QPushButton::clicked, this, [this] { BtnDesignClick(); });

    // Loading and saving both pass this flag, so a value goes back to the column it came from.
    BindByName = true;
    // Without the server the screen is not made; whoever opens it shows why.
    DBDate = GetDBDate();
}

// Fills a two-column grid in call order, next_cell_ counting cells from the left. Cell 3 is row 1,
// column 1, so its control lands at x = 16 + 96 + 330 = 442 and y = 12 + 34 = 46.
void TFormTmpltDetail::PlaceInput(QWidget* control, int span) {
    const int row = next_cell_ / 2;
    const int column = next_cell_ % 2;
    // A wide control needs both columns, so the right-hand cell is left blank and the control
    // starts the next row. The count is then even, so this recurses once at most.
    if (span > 1 && column == 1) {
        ++next_cell_;
        PlaceInput(control, span);
        return;
    }
    // 330 + 210 = 540 makes a wide control end at the right edge of the second column.
    const int width = span > 1 ? kCellWidth + kInputWidth : kInputWidth;
    int height = 26;
    // Rows is read here, so it must be set before the control is placed. Two rows give 2 * 34 - 8
    // = 60 pixels; unset or zero counts as three rows, 94 pixels.
    if (qobject_cast<TMyCheckGroup*>(control) || qobject_cast<TMyCheckTree*>(control))
        height = control->property("Rows").toInt() > 0
                     ? control->property("Rows").toInt() * kRowHeight - 8
                     : 3 * kRowHeight - 8;
    control->setParent(PnlInput);
    control->setGeometry(16 + kLabelWidth + column * kCellWidth, 12 + row * kRowHeight, width,
                         height);
    next_cell_ += span > 1 ? 2 : 1;
    // Rounds up to whole rows: a height of 26 takes one row and 94 takes (94 + 8 + 33) / 34 = 3.
    const int rows_used = (height + 8 + kRowHeight - 1) / kRowHeight;
    // Each further row holds two cells. A wide three-row control at cell 0 moves the count to 2 +
    // 4 = 6, the start of row 3.
    if (rows_used > 1) next_cell_ += (rows_used - 1) * 2;
    // The panel only grows, so a short control placed beside a tall one does not shrink it; 12
    // pixels stay free below the lowest.
    PnlInput->setMinimumHeight(std::max(PnlInput->minimumHeight(), 24 + row * kRowHeight + height));
}

void TFormTmpltDetail::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A hidden screen can be shown again; loading a second time would overwrite what the user has
    // typed.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormTmpltDetail::closeEvent(QCloseEvent* e) {
    // Qt looks at this attribute after the close event and then deletes the screen later, so a
    // slot that called close() can still return, but no pointer to the screen should be kept.
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

void TFormTmpltDetail::FormShow() {
    ArrangeTabOrder(PnlInput);
    SetCombosDropDownList(PnlInput);
    RelabelForEnglish(PnlInput);
    try {
        FirstControl = FirstInput(PnlInput);
        if (FirstControl && !qobject_cast<TMyEditGrid*>(FirstControl)) FirstControl->setFocus();
        // Lists are filled before the record's values go into the inputs, so those values meet
        // complete lists.
        Dicts = GetDict();
        FillDictCombos(PnlInput);
        if (RecordID.isEmpty()) RecordID = QStringLiteral("0");
        // An add loads too, because WriteRecord needs BDSDetail to have the sheet's columns. A
        // copy loads its source record here and becomes a new one only when saved.
        BDSDetail.LoadFrom(GetSingleSheet(SheetName.toStdString(), RecordID.toStdString()));
        if (Mode == QLatin1String("ActAdd")) {
            BtnPrint->hide();
            BtnDesign->hide();
            PresetCtrls();
        } else {
            LoadInputs(BDSDetail, PnlInput, false, BindByName);
        }
        // Runs in each mode once the inputs hold their values, and before the lock, so that
        // nothing it enables escapes detail mode.
        SetCtrls();
        if (Mode == QLatin1String("ActDetail")) {
            LockInputs(PnlInput);
            LockInputs(PnlBtns);
            LockInputs(this);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Placed after the lock and outside the try, so the right alone decides, even when loading
    // failed.
    BtnDesign->setEnabled(UserHasRight(BtnDesign->property("Tag").toInt()));
}

// Changes only the local BDSDetail; BtnSaveClick does the sending.
void TFormTmpltDetail::WriteRecord() {
    SaveInputs(PnlInput, BDSDetail, BindByName);
}

void TFormTmpltDetail::BtnSaveClick() {
    // Checked before anything is written, so a refused save leaves the record as it was.
    if (!InputsValid(PnlInput)) return;
    const bool adding = Mode == QLatin1String("ActAdd") || Mode == QLatin1String("ActCopy");
    try {
        WriteRecord();
        if (RecordID.isEmpty()) RecordID = QStringLiteral("0");
        protocol::TSingleSheetParam param;
        param.Handler = LoginInfo.LoginName;
        param.TableName = SheetName.toStdString();
        // RecordID cannot be sent for an add: it may hold the copied record's ID or the one from
        // the previous add. After record 57 is added, the next add still sends "0".
        param.ID = adding ? "0" : RecordID.toStdString();
        param.Sheet = BDSDetail.SaveToBytes();
        if (adding) {
            const TAddSheetAnswer answer = AddSingleSheet(param);
            // Taken from the answer before the list is refreshed, so RefreshAt can look for the
            // new record.
            RecordID = Q(answer.ID);
            KeyValue = Q(answer.SN);
        } else {
            CorSingleSheet(param);
        }
    } catch (const std::exception& e) {
        // The record keeps what was written; a second try sends it again.
        if (BDSDetail.State() != protocol::TDataSetState::Browse) BDSDetail.Cancel();
        // The screen stays open with its inputs intact, so the user can correct a duplicate and
        // save again.
        ShowError(TranslateSaveError(QString::fromUtf8(e.what())));
        return;
    }
    ShowMessage(LanguageTexts.Template.Saved);
    // The list shows the record just saved (a new one too, when its search lets it in).
    if (PageForm) PageForm->RefreshAt(RecordID);
    // Only a plain add stays open for the next record; a copy or a correction closes the screen.
    if (Mode == QLatin1String("ActAdd")) {
        // Called before the inputs are reset, while they still show the saved record.
        DoAfterSave();
        ResetInputs(PnlInput);
        // The next record starts from the sheet's empty row again; RecordID keeps the one just
        // added (an add always sends "0").
        BDSDetail.EmptyDataSet();
        if (FirstControl) FirstControl->setFocus();
        // Has to follow the reset, which would otherwise wipe the preset values.
        PresetCtrls();
    } else {
        DoAfterSave();
        close();
    }
}

void TFormTmpltDetail::BtnCancelClick() {
    close();
}

// Fetches the format into layout_bytes_ and layout_ for printing or designing. On failure the
// error has already been shown, and the caller just stops.
bool TFormTmpltDetail::BtnGetReportClick(QPushButton* sender) {
    // A button hidden by the mode (print after an add) stays hidden afterwards.
    const bool shown = sender && !sender->isHidden();
    // While hidden, the button cannot be clicked again during the fetch.
    if (sender) sender->hide();
    bool ok = false;
    try {
        const protocol::Bytes bytes = GetReportFormat(ReportName.toStdString());
        // QByteArray copies the data here, which it must, as bytes ends with the try block.
        layout_bytes_ = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        layout_ = report::LayoutOrDefault(layout_bytes_, windowTitle(), ReportData());
        ok = true;
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // shown is false for a null sender, so this needs no further test.
    if (shown) sender->show();
    return ok;
}

bool TFormTmpltDetail::frReport1GetValue(const QString& name, QString& value) {
    // The screen's own name is tried first, then the shared ones; false tells the renderer that
    // the name is unknown.
    if (name == QStringLiteral("报表标题")) {
        value = windowTitle();
        return true;
    }
    return CommonReportValue(name, value);
}

report::TReportData TFormTmpltDetail::ReportData() {
    // Having columns is enough: a BDSReport without rows still wins and gives a report with no
    // rows. Otherwise the inputs make up a single row.
    if (BDSReport.ColumnCount() > 0) return report::TReportData(BDSReport);
    std::vector<QString> names;
    std::vector<QString> row;
    std::vector<std::pair<int, QWidget*>> inputs;
    for (QObject* o : PnlInput->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        auto* bound = dynamic_cast<TBoundControl*>(o);
        // isHidden is true only for an input hidden on its own account, so inputs still count
        // while the whole screen is not showing.
        if (!w || !bound || w->isHidden() || bound->LabelCaption().isEmpty()) continue;
        inputs.emplace_back(TabOrderOf(w), w);
    }
    // Columns follow the tab order, and inputs with equal order keep their order as children.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, w] : inputs) {
        // Caption and text are added in the same pass, so both lists keep the same length and
        // index.
        names.push_back(dynamic_cast<TBoundControl*>(w)->LabelCaption());
        row.push_back(ShownText(w));
    }
    return report::TReportData(std::move(names), {std::move(row)});
}

void TFormTmpltDetail::BtnPrintClick() {
    if (!BtnGetReportClick(BtnPrint)) return;
    try {
        // The renderer lives only in this call and its callback uses this screen, so a print
        // handler must be done with it before returning.
        report::TReportRenderer renderer(
            layout_, ReportData(),
            [this](const QString& name, QString& value) { return frReport1GetValue(name, value); });
        PrintReport(renderer, this);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormTmpltDetail::BtnDesignClick() {
    if (!UserHasRight(kDesignRight)) return;
    if (!BtnGetReportClick(BtnDesign)) return;
    // A screen has one designer at a time: an earlier one is scheduled for deletion before the
    // pointer moves on.
    if (designer_) designer_->deleteLater();
    designer_ =
        new report::TReportDesigner(layout_, layout_bytes_, UserHasRight(kDesignRight), this);
    designer_->setAttribute(Qt::WA_DeleteOnClose, true);
    designer_->OnSave = [this](const QByteArray& bytes, const QString& title) {
        frReport1Save(bytes, title);
    };
    // The rows are collected now, so later typing in the inputs does not reach them, whereas
    // variables are looked up when the preview asks.
    designer_->SetPreviewData(ReportData(), [this](const QString& name, QString& value) {
        return frReport1GetValue(name, value);
    });
    // Returns at once, unlike a preview, which is why the designer is created on the heap and
    // deletes itself on closing.
    designer_->show();
}

void TFormTmpltDetail::frReport1Save(const QByteArray& bytes, const QString& title) {
    // Sent before the local copy changes, so a failed save leaves layout_bytes_ as it was. layout_
    // is not rebuilt here; the next print or design fetches the format again.
    SetReportFormat(ReportName.toStdString(), title.toStdString(),
                    protocol::Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    layout_bytes_ = bytes;
}

}  // namespace orvane::client
