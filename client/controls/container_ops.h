#pragma once
// Operations on all input controls of a container (only its direct children).

#include <QString>

#include "protocol/dataset.h"

class QWidget;

namespace orvane::client {

// The tab order the container operations see: the one ArrangeTabOrder gave, otherwise the
// child's creation order.
int TabOrderOf(QWidget* w);

// Numbers the inputs row by row (top, then left) and chains their focus order so.
void ArrangeTabOrder(QWidget* container);
// The focusable child with the lowest tab order, or none.
QWidget* FirstInput(QWidget* container);
// Colours every invalid input; focuses the first by tab order and raises an error naming it
// ("请正确填写：" / "请选择：" + its label caption).
void CheckInputs(QWidget* container);
// Resets every visible, enabled input except the one named skip.
void ResetInputs(QWidget* container, const QString& skip = QString());
// Fills the combo (or every combo child) from the dictionary named by FieldName or its label.
void FillDictCombos(QWidget* target, bool keys_are_values = false);
void SetCombosDropDownList(QWidget* container);
// Read-only view of a form: inputs disabled, grids and check trees still scrollable.
void LockInputs(QWidget* container);
// Copies the current row's columns into the controls (by label caption, or by component name
// without a leading "_"); a missing column or bad value leaves that control as it was.
void LoadInputs(protocol::TDataSet& record, QWidget* container, bool combos_only = false,
                bool by_name = false);
// Puts the record into edit mode and writes the controls' values (in the system code page).
void SaveInputs(QWidget* container, protocol::TDataSet& record, bool by_name = false);

// The column a control binds to.
QString BoundColumn(QWidget* control, bool by_name);

}  // namespace orvane::client
