#pragma once
// The list pages of the outpatient day: the keys a list works with stay out of sight, and rows
// in a state the desk must notice (cancelled, refunded, disabled) are drawn on red. List pages
// that need nothing more are a definition each (outpatient_lists.cpp).

#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "client/templates/tmplt_page.h"

namespace orvane::client::outpatient {

// A list page that differs from the others only in these values.
struct TListDef {
    const char* PageClass;
    const char* Caption;
    const char* PageName;
    const char* SheetName;
    const char* DetailKeyField;
    std::vector<const char*> HiddenColumns;
    std::vector<std::pair<const char*, const char*>> Titles;  // field, the title it shows
    const char* StateColumn;                                  // nullptr: no rows drawn on red
    std::vector<const char*> StateValues;
    TDetailFormClass Detail;
};

class TFormOutpatientPage : public TFormTmpltPage {
    Q_OBJECT
  public:
    explicit TFormOutpatientPage(QWidget* parent = nullptr);
    explicit TFormOutpatientPage(const TListDef& def, QWidget* parent = nullptr);

    // Columns the grid hides, titles it shows instead of field names, and the column whose
    // values in StateValues draw a row on red.
    QStringList HiddenColumns;
    std::vector<std::pair<QString, QString>> Titles;
    QString StateColumn;
    QStringList StateValues;
    // Amounts shown with two decimals.
    QStringList MoneyColumns;

    void SetPageFormat() override;
    // Whether the grid row (view order) is in one of the marked states.
    bool Marked(int row) const;

  protected:
    // The current record's value of a page column ("" without a record or column).
    QString Current(const char* column) const;
};

// The list screens that are definitions only.
const std::vector<TListDef>& ListDefs();
// Registers each definition under its class name (the definitions must outlive the program).
bool RegisterLists(const std::vector<TListDef>& defs);

}  // namespace orvane::client::outpatient
