#pragma once
// The report form: criteria, a server-computed record set in a grid, and a printable report
// whose layout is stored on the server under ReportName.

#include <QPointer>
#include <QWidget>

#include "client/report/report_designer.h"
#include "client/report/report_layout.h"
#include "protocol/dataset.h"

class QLabel;
class QPushButton;

namespace orvane::client {

class TMyGrid;

struct TGetReportParam {
    std::string RsName, SearchStr, ParamDate, ParamTop;
    bool IsPivot = false;
    std::string ParamSub;
    // A master/detail report: the detail set, asked with the same condition and date, and its
    // key columns ("编码;细项排名": the first links a detail row to its master row); at most
    // DetailTop detail rows per master row (-1: all).
    std::string DetailRsName, DetailKeys;
    int DetailTop = -1;
};

// The rows of a master/detail report as one data set: each master row followed by its detail
// rows (those whose first key column equals the master's, in the detail's order, at most `top`
// of them, -1 for all) as one row each, with the master's columns and then the detail's
// columns the master does not have; a master row without detail rows stands alone. 序号
// numbers the rows.
protocol::TDataSet JoinMasterDetail(const protocol::TDataSet& master, const protocol::TDataSet& detail,
                                    const QString& keys, int top);

// The condition of a report: "where " + the pieces joined with " and ". A list criterion at
// "所有" (or empty) adds nothing.
class TReportWhere {
  public:
    // column = quoted value.
    TReportWhere& Equal(const QString& column, const QString& value);
    // column between quoted begin and quoted end (dates as yyyy-mm-dd).
    TReportWhere& Between(const QString& column, const QString& begin, const QString& end);
    // A piece as it stands.
    TReportWhere& Raw(const QString& piece);
    QString Text() const;

  private:
    QStringList pieces_;
};

class TMyComboBox;

// A list criterion's first entry "所有" (which adds no condition), chosen.
void OfferAll(TMyComboBox* list);
// The drug kinds a pharmacy module's reports cover: "西药房管理" 西药 and 中成药, "中草药房管理"
// 中草药; empty (every kind) under any other module.
QStringList ModuleDrugKinds(const QString& module);
// A drug-kind list for the module: only its kinds (locked when one), or "所有" and every kind.
void OfferModuleKinds(TMyComboBox* list, const QString& module);

class TFormTmpltReport : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTmpltReport(QWidget* parent = nullptr);
    ~TFormTmpltReport() override;

    // ---- Fields.
    double DBDate = 0;
    QString ReportName;
    TGetReportParam ReportParam;
    bool LoadLayoutOnQuery = true;
    QWidget* FirstControl = nullptr;

    // ---- Components.
    QWidget* PnlInput = nullptr;
    QWidget* PnlBtns = nullptr;
    QPushButton* BtnReport = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnDesign = nullptr;
    TMyGrid* GridReport = nullptr;
    // The waiting text drawn on the grid while a query runs.
    QLabel* LblWaiting = nullptr;
    protocol::TDataSet BDSReport;
    const report::TReportLayout& ReportLayout() const { return layout_; }
    bool HasLayout() const { return has_layout_; }
    report::TReportDesigner* Designer() const { return designer_; }

    // ---- Operations.
    // Derived screens fill ReportParam first, then call the template's handler.
    virtual void BtnReportClick();
    void BtnGetReportClick(QPushButton* sender);
    // Screens whose data may not be printed in every state refuse it here.
    virtual void BtnPrintClick();
    void BtnDesignClick();
    void frReport1Save(const QByteArray& bytes, const QString& title);
    // Report variables (the template knows "医院名称").
    virtual bool frReport1GetValue(const QString& name, QString& value);
    void GridReportLoadColumnsSets();
    void GridReportSaveColumnsSets();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    virtual void FormShow();

  private:
    void FormCreate();

    bool shown_ = false;
    bool has_layout_ = false;
    report::TReportLayout layout_;
    QByteArray layout_bytes_;
    QPointer<report::TReportDesigner> designer_;
};

}  // namespace orvane::client
