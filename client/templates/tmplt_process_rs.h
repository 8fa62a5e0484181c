#pragma once
// Batch processing: a named record set fetched by the conditions of a panel, rows ticked in the
// grid, one named operation applied to the ticked rows that are not processed yet.

#include <QColor>
#include <QWidget>

#include "protocol/records.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace orvane::client {

class TMyGrid;

class TFormTmpltProcessRs : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTmpltProcessRs(QWidget* parent = nullptr);

    // ---- Fields.
    protocol::TGetRsParam RsParam;
    double DBDate = 0;
    QString StateField;
    QColor ProcessedColor = QColor(0xFF, 0, 0);
    QString KeyField = QStringLiteral("ID");
    QString SelectedKeys;
    QWidget* FirstControl = nullptr;

    // ---- Components.
    QWidget* PnlInput = nullptr;
    QWidget* PnlBtns = nullptr;
    QPushButton* BtnDetail = nullptr;
    QPushButton* BtnProcess = nullptr;
    QGroupBox* RgRange = nullptr;
    TMyGrid* GridItem = nullptr;
    // Adds an item to RgRange (the first one is selected); its index.
    int AddRange(const QString& caption);
    // The selected item of RgRange, -1 without one.
    int RangeIndex() const;

    // Defaults of the condition inputs; the operation for SelectedKeys.
    virtual void PresetCtrls() {}
    virtual void ExecCMD() {}

    // ---- Operations.
    // The template part of fetching: screens fill RsParam first.
    virtual void BtnDetailClick();
    void BtnProcessClick() { ExecProcess(); }
    void ExecProcess();
    // A click on a row: rows that cannot be ticked untick, others toggle.
    void GridItemCellClick(int row);
    // A processed row (its state column filled).
    bool IsProcessed(int row) const;
    // Whether a row may be ticked: by default every row not processed yet.
    virtual bool Tickable(int row) const { return !IsProcessed(row); }
    // The colours of a row, false for the grid's own: processed rows on ProcessedColor.
    virtual bool RowColours(int row, QColor& back, QColor& text) const;
    // The grid's value of a column in a row (view order), "" without one.
    QString RowText(int row, const char* column) const;

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    virtual void FormShow();

  private:
    bool shown_ = false;
    QList<QRadioButton*> ranges_;
};

}  // namespace orvane::client
