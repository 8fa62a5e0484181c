/*
 * Maps the module a screen was opened under to the settings of its pharmacy, and builds quoted
 * filter text from drug kinds or a column value.
 */
#include "client/modules/pharmacy/pharmacy_names.h"

#include <QVariant>
#include <QWidget>

#include "client/templates/template_common.h"

namespace orvane::client::pharmacy {

TPharmacy ClinicPharmacy(const QString& module) {
    if (module == U("西药房管理"))
        return {U("Clinic"), U("Xyf"), U("西药房"), {U("西药"), U("中成药")}, U("西药房人员")};
    if (module == U("中草药房管理"))
        return {U("Clinic"), U("Zyf"), U("中草药房"), {U("中草药")}, U("中草药房人员")};
    if (module == U("药房管理")) return {U("Clinic"), QString(), U("药房"), {}, U("药房人员")};
    // A module that matches none of the names above gets the general outpatient pharmacy, with no
    // variant and no limit on kinds.
    return {U("Clinic"), QString(), U("门诊药房"), {}, U("药房人员")};
}

TPharmacy WardPharmacy() { return {QString(), QString(), U("住院药房"), {}, U("住院药房人员")}; }

QString ModuleOf(const QWidget* screen) { return screen->property("Hint").toString(); }

QString KindsCondition(const QStringList& kinds) {
    // No kinds means no filter; "in ()" would not be valid SQL.
    if (kinds.isEmpty()) return QString();
    QStringList quoted;
    for (const QString& k : kinds) quoted << QuotedStr(k);
    return U("药品类别 in (") + quoted.join(QLatin1Char(',')) + U(")");
}

QString EqualsCondition(const QString& column, const QString& value) {
    return column + U(" = ") + QuotedStr(value);
}

}  // namespace orvane::client::pharmacy
