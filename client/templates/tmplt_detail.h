#pragma once
// The detail form: one record of one single sheet, loaded into input controls bound by their
// component names, saved with "AddSingleSheet" or "CorSingleSheet", printed through a stored
// report layout.

#include <QPointer>
#include <QWidget>

#include "client/report/report_designer.h"
#include "client/report/report_render.h"
#include "protocol/dataset.h"

class QPushButton;

namespace orvane::client {

class TFormTmpltPage;

// The message for a save failure: the first constraint name found in the lowered text gives
// it; otherwise the text itself.
QString TranslateSaveError(const QString& error);

class TFormTmpltDetail : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTmpltDetail(QWidget* parent = nullptr);
    ~TFormTmpltDetail() override;

    // ---- Fields.
    double DBDate = 0;
    QPointer<TFormTmpltPage> PageForm;
    QString Mode;
    QString SheetName;
    QString RecordID;
    QString ParentID;
    QString KeyValue;
    QString PageCaption;
    QString ReportName;
    QWidget* FirstControl = nullptr;
    bool BindByName = true;

    // ---- Components.
    QWidget* PnlInput = nullptr;
    QWidget* PnlBtns = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnDesign = nullptr;
    protocol::TDataSet BDSDetail;
    protocol::TDataSet BDSReport;
    // The layout loaded by the last BtnGetReportClick and its stored bytes.
    const report::TReportLayout& ReportLayout() const { return layout_; }
    // The designer opened by BtnDesignClick while it is open.
    report::TReportDesigner* Designer() const { return designer_; }

    // ---- Operations.
    void BtnSaveClick();
    void BtnCancelClick();
    // Fetches the layout named ReportName; false (message shown) when it could not.
    bool BtnGetReportClick(QPushButton* sender = nullptr);
    // Screens that print rows of their own fill BDSReport first.
    virtual void BtnPrintClick();
    void BtnDesignClick();
    // Stores a layout the designer saves (raises the server's error).
    void frReport1Save(const QByteArray& bytes, const QString& title);

    // Add-mode defaults; per-mode enabling and list filling; the follow-up of a save.
    virtual void PresetCtrls() {}
    virtual void SetCtrls() {}
    virtual void DoAfterSave() {}
    // The report's variables (the template knows "医院名称").
    virtual bool frReport1GetValue(const QString& name, QString& value);

    // Places an input on PnlInput in the next free cell of the form's two-column grid.
    void PlaceInput(QWidget* control, int span = 1);

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    virtual void FormShow();
    // Writes the controls into BDSDetail (screens with fields of their own add them).
    virtual void WriteRecord();
    // The rows to print: BDSReport when a screen filled it, otherwise the inputs as
    // caption/value columns of one row.
    virtual report::TReportData ReportData();

  private:
    void FormCreate();

    bool shown_ = false;
    int next_cell_ = 0;
    report::TReportLayout layout_;
    QByteArray layout_bytes_;
    QPointer<report::TReportDesigner> designer_;
};

}  // namespace orvane::client
