#pragma once
// What an input control needs from the grid it edits in (its RelatedCtrl), and what the
// container operations need from a grid child. The grid of the control pack implements it.

#include <QString>

class QWidget;

namespace orvane::client {

class TRelatedGrid {
  public:
    virtual ~TRelatedGrid() = default;

    // The grid widget itself (focus goes back to it when in-grid editing ends).
    virtual QWidget* GridWidget() = 0;
    // Puts the grid's data set into edit mode on its current row and sets the named column.
    virtual void SetCurrentText(const QString& column, const QString& value) = 0;
    // Asks the grid to move on to its next editable cell.
    virtual void MoveOn() = 0;
    // Viewing mode of a locked form: whole-row selection, no cell-drawing handler (the pop-up
    // editors of screens are shown from there).
    virtual void SetRowSelect(bool on) = 0;
    virtual void ClearDrawCellHandler() = 0;
};

}  // namespace orvane::client
