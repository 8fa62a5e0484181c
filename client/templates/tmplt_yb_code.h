#pragma once
// Code mapping: one page of base codes in an editable grid where only the two insurance-code
// columns change, with look-ups of the insurance catalogues, saved in one "UpdateRs".

#include <QRect>
#include <QWidget>

class QCheckBox;
class QLabel;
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
    // Only the rows still unmapped in a switched-on scheme, and how many of them the page holds.
    QCheckBox* ChkUnmapped = nullptr;
    QLabel* LblUnmapped = nullptr;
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
    void CountUnmapped();
    QString SearchText() const;
    void Search(TMyEditGrid* editor, const QString& search_name);
    // Puts the look-up of the focused code cell over it, with the cell's text.
    void PlaceEditors();

    bool shown_ = false;
    bool marking_ = false;
    QRect placed_rect_;
};

}  // namespace orvane::client
