#pragma once
// Code mapping: one page of base codes in an editable grid where only the two insurance-code
// columns change, with look-ups of the insurance catalogues, saved in one "UpdateRs".

#include <QWidget>

class QPushButton;

namespace orvane::client {

class TMyComboBox;
class TMyEdit;
class TMyEditGrid;
class TMyGrid;

class TFormTmpltYbCode : public QWidget {
    Q_OBJECT
  public:
    explicit TFormTmpltYbCode(QWidget* parent = nullptr);

    QString PageName;
    // The catalogue look-ups of the two code columns ("GetSearch" names) and whether the
    // row's "药品类别" goes along as the second condition.
    QString YbSearchName, NbSearchName;
    bool SearchByDrugKind = false;

    QWidget* PnlSearch = nullptr;
    TMyComboBox* CbbItem = nullptr;
    TMyComboBox* CbbRelation = nullptr;
    TMyEdit* EdtCondition = nullptr;
    QPushButton* BtnSearch = nullptr;
    QPushButton* BtnSave = nullptr;
    TMyEditGrid* EditGridYbCode = nullptr;
    TMyEditGrid* EditGridNbCode = nullptr;
    TMyGrid* GridYbCode = nullptr;

    void ActSearchExecute();
    void ActSaveExecute();
    // A row edited in the grid: marked changed, no filler any more.
    void GridYbCodeEditingDone();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void PrepareColumns();
    void Search(TMyEditGrid* editor, const QString& search_name);

    bool shown_ = false;
    bool marking_ = false;
};

}  // namespace orvane::client
