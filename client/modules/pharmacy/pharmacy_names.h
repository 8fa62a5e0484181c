#pragma once
// Which pharmacy a screen works for. The outpatient pharmacies travel with the prefix "Clinic"
// in every page, sheet and item-set name; the western and herbal pharmacies add a variant
// ("Xyf", "Zyf") to their confirm lists and stocktakes and see only their drug kinds. The module
// the function was opened under (the screen's "Hint") decides.

#include <QString>
#include <QStringList>
#include <string>

#include "protocol/dataset.h"

class QWidget;

namespace orvane::client::pharmacy {

inline QString U(const char* s) { return QString::fromUtf8(s); }
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
// The column's text in the data set's current record ("" without the column or a record).
inline QString RecordText(const protocol::TDataSet& ds, const char* column) {
    const int i = ds.FindColumn(column);
    return i < 0 || ds.IsEmpty() ? QString() : Q(ds.AsString(i));
}

struct TPharmacy {
    QString Prefix;     // "Clinic" for an outpatient pharmacy, "" otherwise
    QString Variant;    // "Xyf", "Zyf" or ""
    QString Office;     // the pharmacy's office: warehouse bills name it as 出库去向 / 入库来源
    QStringList Kinds;  // the drug kinds it keeps; empty: every kind
    QString Staff;      // the staff list of its bills
};

// The outpatient pharmacy of a module ("西药房管理", "中草药房管理", "药房管理", "门诊药房").
TPharmacy ClinicPharmacy(const QString& module);
// The ward pharmacy.
TPharmacy WardPharmacy();
// The module a screen was opened under.
QString ModuleOf(const QWidget* screen);

// "药品类别 in ('西药','中成药')"; empty without kinds.
QString KindsCondition(const QStringList& kinds);
// column + " = " + quoted value.
QString EqualsCondition(const QString& column, const QString& value);

}  // namespace orvane::client::pharmacy
