#pragma once
// Charge combinations: a named set of charge items, drugs and materials with their quantities,
// which the charging and ordering screens expand into lines.

#include "client/controls/my_check.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/templates/tmplt_detail_mix.h"

namespace orvane::client::outpatient {

class TFormComboChargeDetailMix : public TFormTmpltDetailMix {
    Q_OBJECT
  public:
    explicit TFormComboChargeDetailMix(QWidget* parent = nullptr);

    TMyEdit* ComboName = nullptr;
    TMyEdit* ComboCode = nullptr;
    TMyComboBox* Enabled = nullptr;  // "_Enabled"
    TMyCheckGroup* UseRange = nullptr;
    TMyComboBox* CbbUseRange = nullptr;     // the hidden list the ranges come from
    TMyEditGrid* EditGridInGrid = nullptr;  // the item's code, over the "编码" cell

    void SetCtrls() override;
    void SetGridSublist() override;
    // A chosen item: one of it unless a quantity was typed already.
    void EditGridInGridSetedValue();
    // Whether the item line (view order) holds a disabled item.
    bool Disabled(int row) const;
};

}  // namespace orvane::client::outpatient
