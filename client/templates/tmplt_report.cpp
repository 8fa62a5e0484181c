/*
 * Runs a report screen that queries the server, shows the rows in a grid and prints or designs a
 * layout over the same data. BtnGetReportClick() is the centre: it sends ReportParam, joins a
 * detail record set if one is named, then fills the grid, BDSReport and the layout. Printing and
 * designing use that stored data and do nothing until a layout has been loaded. TReportWhere and
 * the combo helpers build conditions, sharing the item "所有" as the value that means no
 * restriction.
 */
#include "client/templates/tmplt_report.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <map>

#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/report/default_layout.h"
#include "client/templates/template_common.h"

namespace orvane::client {

namespace {

// Checked in FormShow() for the design button and again when the designer is opened.
constexpr int kDesignRight = 850000;
constexpr int kColumnSetsRight = 860000;

}  // namespace

// An empty value or "所有" adds no piece, so a combo's text can be passed without testing it first.
// The column name goes in unquoted.
TReportWhere& TReportWhere::Equal(const QString& column, const QString& value) {
    if (!value.isEmpty() && value != QStringLiteral("所有"))
        pieces_ << column + "=" + QuotedStr(value);
    return *this;
}

// Unlike Equal(), this adds its piece even when an end is empty. SQL's between includes both ends.
TReportWhere& TReportWhere::Between(const QString& column, const QString& begin,
                                    const QString& end) {
    pieces_ << column + " between " + QuotedStr(begin) + " and " + QuotedStr(end);
    return *this;
}

// The text goes in unchanged and is later joined with "and", so a piece containing "or" needs its
// own parentheses.
TReportWhere& TReportWhere::Raw(const QString& piece) {
    if (!piece.isEmpty()) pieces_ << piece;
    return *this;
}

// No pieces give an empty string rather than a bare "where". Two pieces a and b give "where a and
// b".
QString TReportWhere::Text() const {
    return pieces_.isEmpty() ? QString() : "where " + pieces_.join(QStringLiteral(" and "));
}

// Builds one flat table in which a master row is repeated for each of its detail rows, in master
// order and then detail order. A master row without details still appears once. A negative top
// takes all details, 0 takes none, and a positive one limits them per master row.
protocol::TDataSet JoinMasterDetail(const protocol::TDataSet& master, const protocol::TDataSet& detail,
                                    const QString& keys, int top) {
    // Just the first name in the list links the two sets: "A;B" joins on A alone. It must exist in
    // both, otherwise the join throws.
    const std::string link = keys.section(QLatin1Char(';'), 0, 0).trimmed().toStdString();
    const int master_link = master.FindColumn(link);
    const int detail_link = detail.FindColumn(link);
    if (master_link < 0 || detail_link < 0)
        throw std::runtime_error("主从报表缺少关联列：" + link);
    protocol::TDataSet out;
    // Runs parallel to the columns of out: entry c tells where output column c comes from. Each
    // AddColumn() below therefore needs its matching entry, or values land in the wrong columns.
    std::vector<std::pair<int, int>> from;  // per output column: 0 master / 1 detail, its index
    for (int c = 0; c < master.ColumnCount(); ++c) {
        protocol::TColumnDef def = master.Column(c);
        def.ReadOnly = false;
        out.AddColumn(def);
        from.emplace_back(0, c);
    }
    for (int c = 0; c < detail.ColumnCount(); ++c) {
        protocol::TColumnDef def = detail.Column(c);
        // On a name clash the master's column wins. This keeps the link column from appearing
        // twice.
        if (out.FindColumn(def.Name) >= 0) continue;
        def.ReadOnly = false;
        out.AddColumn(def);
        from.emplace_back(1, c);
    }
    // The detail rows by their link value, in the detail's order.
    std::map<std::string, std::vector<std::size_t>> rows;
    for (std::size_t r = 0; r < detail.ViewCount(); ++r)
        rows[detail.ViewString(r, detail_link)].push_back(r);
    const int row_no = out.FindColumn(protocol::kRowNoColumn);
    int n = 0;
    // Appends one output row from master row m and, if d is not null, detail row *d. Null source
    // values are skipped, so those cells stay unset instead of becoming empty text.
    const auto add = [&](std::size_t m, const std::size_t* d) {
        out.Append();
        for (int c = 0; c < out.ColumnCount(); ++c) {
            const auto [side, index] = from[c];
            if (c == row_no) {
                // The row number is counted afresh, since a copied one would repeat. A first
                // master row with three details gives 1, 2 and 3, and the next master row starts
                // at 4.
                out.SetString(c, std::to_string(++n));
            } else if (side == 0 && !master.ViewIsNull(m, index)) {
                out.SetString(c, master.ViewString(m, index));
            } else if (side == 1 && d && !detail.ViewIsNull(*d, index)) {
                out.SetString(c, detail.ViewString(*d, index));
            }
        }
        out.Post();
    };
    for (std::size_t m = 0; m < master.ViewCount(); ++m) {
        const auto it = rows.find(master.ViewString(m, master_link));
        const std::size_t count = it == rows.end() ? 0 : it->second.size();
        // With five matching details, a top of 2 shows two, a top of 10 shows five and a top of -1
        // shows five. The sign is tested before the cast, because -1 as std::size_t would be a
        // huge number.
        const std::size_t shown = top < 0 ? count : std::min(count, static_cast<std::size_t>(top));
        if (shown == 0) add(m, nullptr);
        for (std::size_t i = 0; i < shown; ++i) add(m, &it->second[i]);
    }
    out.MergeChangeLog();
    return out;
}

// Text and data are both "所有", the value TReportWhere::Equal() drops, so the preselected item adds
// no condition.
void OfferAll(TMyComboBox* list) {
    list->insertItem(0, QStringLiteral("所有"), QStringLiteral("所有"));
    list->setCurrentIndex(0);
}

// An empty list means that the module does not restrict the kinds, and OfferModuleKinds() then
// offers all of them.
QStringList ModuleDrugKinds(const QString& module) {
    if (module == QStringLiteral("西药房管理")) return {QStringLiteral("西药"), QStringLiteral("中成药")};
    if (module == QStringLiteral("中草药房管理")) return {QStringLiteral("中草药")};
    return {};
}

// Expects the list to be filled already, because it removes items and adds none but "所有". A
// restricted module gets no "所有" item, so its user cannot widen the query beyond the module's
// kinds.
void OfferModuleKinds(TMyComboBox* list, const QString& module) {
    const QStringList kinds = ModuleDrugKinds(module);
    if (kinds.isEmpty()) {
        OfferAll(list);
        return;
    }
    // Goes from the end because removing an item shifts the later ones down, and a forward loop
    // would skip the item after each removal.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (!kinds.contains(list->itemText(i))) list->removeItem(i);
    }
    list->setCurrentIndex(0);
    // With a single kind left there is nothing to choose, as for "中草药房管理" when the list holds
    // "中草药".
    list->SetLock(list->count() == 1);
}

TFormTmpltReport::TFormTmpltReport(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

TFormTmpltReport::~TFormTmpltReport() {
    if (designer_) designer_->deleteLater();
}

void TFormTmpltReport::FormCreate() {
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
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, PnlBtns);
        b->setObjectName(QString::fromLatin1(name));
        btns->addWidget(b);
        return b;
    };
    BtnReport = button("BtnReport", t.Report);
    BtnPrint = button("BtnPrint", t.Print);
    BtnDesign = button("BtnDesign", t.Design);
    BtnDesign->setProperty("Tag", kDesignRight);
    top->addWidget(PnlBtns);
    layout->addLayout(top);
    connect(BtnReport, &QPushButton::clicked, this, [this] { BtnReportClick(); });
    connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    connect(BtnDesign, &QPushButton::clicked, this, [this] { BtnDesignClick(); });

    GridReport = new TMyGrid(this);
    GridReport->setObjectName(QStringLiteral("GridReport"));
    GridReport->setProperty("Tag", kColumnSetsRight);
    GridReport->OnLoadColumnsSets = [this] { GridReportLoadColumnsSets(); };
    GridReport->OnSaveColumnsSets = [this] { GridReportSaveColumnsSets(); };
    layout->addWidget(GridReport, 1);
    // A child of the viewport and in no layout, so it floats over the grid's rows and is
    // positioned by hand before each query.
    LblWaiting = new QLabel(LanguageTexts.Common.GetItemHints, GridReport->viewport());
    LblWaiting->setObjectName(QStringLiteral("LblWaiting"));
    LblWaiting->hide();

    // Without the server the screen is not made; whoever opens it shows why.
    DBDate = GetDBDate();
    // A screen that sets this to false keeps the layout it has, and its queries refresh just the
    // grid and BDSReport.
    LoadLayoutOnQuery = true;
}

void TFormTmpltReport::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

// Setting the attribute here makes Qt delete the screen once the close is accepted, whichever way
// it was opened.
void TFormTmpltReport::closeEvent(QCloseEvent* e) {
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

// Runs once, at the first show, when the derived screen's inputs exist. The two rights are asked
// for last, so an exception in an earlier step leaves the buttons' enabled state as it was.
void TFormTmpltReport::FormShow() {
    ArrangeTabOrder(PnlInput);
    SetCombosDropDownList(PnlInput);
    RelabelForEnglish(PnlInput);
    try {
        // A control chosen by the screen beforehand is kept. An edit grid may be the first control
        // but is not given the focus.
        if (!FirstControl) FirstControl = FirstInput(PnlInput);
        if (FirstControl && !qobject_cast<TMyEditGrid*>(FirstControl)) FirstControl->setFocus();
        Dicts = GetDict();
        FillDictCombos(PnlInput);
        GridReport->SetRowSelect(true);
        GridReport->SetEnabledColumnSets(UserHasRight(kColumnSetsRight));
        BtnDesign->setEnabled(UserHasRight(kDesignRight));
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormTmpltReport::BtnReportClick() {
    BtnGetReportClick(BtnReport);
}

// A screen fills ReportParam before calling this. The sender is hidden during the query and shown
// again on success and failure alike; null is allowed for a query not started by a button.
void TFormTmpltReport::BtnGetReportClick(QPushButton* sender) {
    if (sender) sender->hide();
    try {
        CheckInputs(PnlInput);
        GridReport->Close();
        LblWaiting->setText(LanguageTexts.Common.GetItemHints);
        LblWaiting->adjustSize();
        LblWaiting->move((GridReport->viewport()->width() - LblWaiting->width()) / 2, 20);
        LblWaiting->show();
        // Lets the label be painted before the server call blocks the thread. Other pending events
        // run here too, and by then the hidden sender can no longer be clicked.
        QCoreApplication::processEvents();
        protocol::TGetRsParam p{ReportParam.RsName, ReportParam.SearchStr, ReportParam.ParamDate,
                                ReportParam.ParamTop};
        TRsAnswer answer = GetReportRs(p, ReportParam.IsPivot, ReportParam.ParamSub);
        if (!ReportParam.DetailRsName.empty()) {
            // The detail query shares the search text and date but not ParamTop. Its limit is
            // DetailTop, which the join applies to each master row and not to the whole set.
            protocol::TGetRsParam dp{ReportParam.DetailRsName, ReportParam.SearchStr,
                                     ReportParam.ParamDate, "-1"};
            protocol::TDataSet master, detail;
            master.LoadFrom(answer.Stream);
            detail.LoadFrom(GetReportRs(dp, false, {}).Stream);
            // The joined table replaces the master's stream, so the code below works the same with
            // and without details.
            answer.Stream = JoinMasterDetail(master, detail,
                                             QString::fromStdString(ReportParam.DetailKeys),
                                             ReportParam.DetailTop)
                                .SaveToBytes();
        }
        LblWaiting->hide();
        GridReport->LoadData(answer.Stream);
        // The grid and the report load the same bytes but hold separate data sets, so the report
        // prints from BDSReport and not from the grid.
        BDSReport.LoadFrom(answer.Stream);
        if (LoadLayoutOnQuery && !ReportName.isEmpty()) {
            // Cleared before the server is asked, so that a failed fetch leaves printing and
            // designing switched off instead of pairing an older layout with the new rows.
            has_layout_ = false;
            const protocol::Bytes bytes = GetReportFormat(ReportName.toStdString());
            layout_bytes_ = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
            report::TReportData data(BDSReport);
            layout_ = report::LayoutOrDefault(layout_bytes_, windowTitle(), data);
            has_layout_ = true;
        }
    } catch (const std::exception& e) {
        LblWaiting->hide();
        ShowError(QString::fromUtf8(e.what()));
    }
    if (sender) sender->show();
}

// The title is answered here and other names go to CommonReportValue(). Printing and the
// designer's preview both use this method, so a variable has the same value in each.
bool TFormTmpltReport::frReport1GetValue(const QString& name, QString& value) {
    if (name == QStringLiteral("报表标题")) {
        value = windowTitle();
        return true;
    }
    return CommonReportValue(name, value);
}

void TFormTmpltReport::BtnPrintClick() {
    // The layout comes with a query; before one there is nothing to print.
    if (!has_layout_) return;
    try {
        // Uses the data of the last query and does not ask the server again, so inputs changed
        // since then have no effect on the printout.
        report::TReportRenderer renderer(
            layout_, report::TReportData(BDSReport),
            [this](const QString& name, QString& value) { return frReport1GetValue(name, value); });
        PrintReport(renderer, this);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TFormTmpltReport::BtnDesignClick() {
    if (!UserHasRight(kDesignRight) || !has_layout_) return;
    // An earlier designer is discarded before the new one opens, and changes not saved in it are
    // lost.
    if (designer_) designer_->deleteLater();
    designer_ = new report::TReportDesigner(layout_, layout_bytes_, true, this);
    designer_->setAttribute(Qt::WA_DeleteOnClose, true);
    designer_->OnSave = [this](const QByteArray& bytes, const QString& title) {
        frReport1Save(bytes, title);
    };
    designer_->SetPreviewData(
        report::TReportData(BDSReport),
        [this](const QString& name, QString& value) { return frReport1GetValue(name, value); });
    designer_->show();
}

// The server is written first, so if that call throws, layout_bytes_ still holds the earlier
// layout. The next designer opened receives the bytes kept here.
void TFormTmpltReport::frReport1Save(const QByteArray& bytes, const QString& title) {
    SetReportFormat(ReportName.toStdString(), title.toStdString(),
                    protocol::Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    layout_bytes_ = bytes;
}

// Column sets are stored by ReportName and not by window title, so reports with different names
// keep separate sets.
void TFormTmpltReport::GridReportLoadColumnsSets() {
    LoadColumnsSets("Report" + ReportName, GridReport);
}

void TFormTmpltReport::GridReportSaveColumnsSets() {
    SaveColumnsSets("Report" + ReportName, GridReport);
    ShowMessage(LanguageTexts.Template.Saved);
}

}  // namespace orvane::client
