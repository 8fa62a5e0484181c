#include "client/templates/tmplt_report.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "client/controls/container_ops.h"
#include "client/controls/my_grid.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/report/default_layout.h"
#include "client/templates/template_common.h"

namespace orvane::client {

namespace {

constexpr int kDesignRight = 850000;
constexpr int kColumnSetsRight = 860000;

}  // namespace

TReportWhere& TReportWhere::Equal(const QString& column, const QString& value) {
    if (!value.isEmpty() && value != QStringLiteral("所有"))
        pieces_ << column + "=" + QuotedStr(value);
    return *this;
}

TReportWhere& TReportWhere::Between(const QString& column, const QString& begin,
                                    const QString& end) {
    pieces_ << column + " between " + QuotedStr(begin) + " and " + QuotedStr(end);
    return *this;
}

TReportWhere& TReportWhere::Raw(const QString& piece) {
    if (!piece.isEmpty()) pieces_ << piece;
    return *this;
}

QString TReportWhere::Text() const {
    return pieces_.isEmpty() ? QString() : "where " + pieces_.join(QStringLiteral(" and "));
}

void OfferAll(TMyComboBox* list) {
    list->insertItem(0, QStringLiteral("所有"), QStringLiteral("所有"));
    list->setCurrentIndex(0);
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
    LblWaiting = new QLabel(LanguageTexts.Common.GetItemHints, GridReport->viewport());
    LblWaiting->setObjectName(QStringLiteral("LblWaiting"));
    LblWaiting->hide();

    // Without the server the screen is not made; whoever opens it shows why.
    DBDate = GetDBDate();
    LoadLayoutOnQuery = true;
}

void TFormTmpltReport::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormTmpltReport::closeEvent(QCloseEvent* e) {
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(e);
}

void TFormTmpltReport::FormShow() {
    ArrangeTabOrder(PnlInput);
    SetCombosDropDownList(PnlInput);
    try {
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

void TFormTmpltReport::BtnGetReportClick(QPushButton* sender) {
    if (sender) sender->hide();
    try {
        CheckInputs(PnlInput);
        GridReport->Close();
        LblWaiting->setText(LanguageTexts.Common.GetItemHints);
        LblWaiting->adjustSize();
        LblWaiting->move((GridReport->viewport()->width() - LblWaiting->width()) / 2, 20);
        LblWaiting->show();
        QCoreApplication::processEvents();
        protocol::TGetRsParam p{ReportParam.RsName, ReportParam.SearchStr, ReportParam.ParamDate,
                                ReportParam.ParamTop};
        const TRsAnswer answer = GetReportRs(p, ReportParam.IsPivot, ReportParam.ParamSub);
        LblWaiting->hide();
        GridReport->LoadData(answer.Stream);
        BDSReport.LoadFrom(answer.Stream);
        if (LoadLayoutOnQuery && !ReportName.isEmpty()) {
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

void TFormTmpltReport::frReport1Save(const QByteArray& bytes, const QString& title) {
    SetReportFormat(ReportName.toStdString(), title.toStdString(),
                    protocol::Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    layout_bytes_ = bytes;
}

void TFormTmpltReport::GridReportLoadColumnsSets() {
    LoadColumnsSets("Report" + ReportName, GridReport);
}

void TFormTmpltReport::GridReportSaveColumnsSets() {
    SaveColumnsSets("Report" + ReportName, GridReport);
    ShowMessage(LanguageTexts.Template.Saved);
}

}  // namespace orvane::client
