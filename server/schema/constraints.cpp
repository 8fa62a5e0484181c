#include "server/schema/constraints.h"

#include "protocol/bytes.h"

#include <array>
#include <string>

namespace orvane::server::schema {
namespace {

constexpr std::array kKeys = {
    UniqueKey{"DictDepartment", "Name", "xak2dictdepartment"},
    UniqueKey{"DictPersonnelType", "Name", "xak2dictPersonnelType"},
    UniqueKey{"DictUserGroup", "Name", "xak2dictusergroup"},
    UniqueKey{"DictBedKind", "Name", "xak2DictBedKind"},
    UniqueKey{"DictBedStat", "Name", "xak2DictBedStat"},
    UniqueKey{"DictChargeKind", "Name", "xak2DictChargeKind"},
    UniqueKey{"DictChargeStat", "Name", "xak2DictChargeStat"},
    UniqueKey{"DictDrugForm", "Name", "xak2DictDrugForm"},
    UniqueKey{"DictDrugKind", "Name", "xak2DictDrugKind"},
    UniqueKey{"DictDrugStat", "Name", "xak2DictDrugStat"},
    UniqueKey{"DictImagingKind", "Name", "xak2dictImagingKind"},
    UniqueKey{"DictManufacturer", "Name", "xak2DictManufacturer"},
    UniqueKey{"DictAnaesthesia", "Name", "xak2DictAnaesthesia"},
    UniqueKey{"DictIncisionKind", "Name", "xak2DictIncisionKind"},
    UniqueKey{"DictNcYbCountySet", "Name", "xak2DictNcYbCountySet"},
    UniqueKey{"DictNcYbKind", "Name", "xak2DictNcYbKind"},
    UniqueKey{"DictProvider", "Name", "xak2DictProvider"},
    UniqueKey{"DictStuffKind", "Name", "xak2DictStuffKind"},
    UniqueKey{"DictStuffStat", "Name", "xak2DictStuffStat"},
    UniqueKey{"DictNightKind", "Name", "xak2DictNightKind"},
    UniqueKey{"DictAdministrationMethod", "Name", "xak2DictAdministrationMethod"},
    UniqueKey{"DictExecuteFreq", "Name", "xak2DictExecuteFreq"},
    UniqueKey{"DictRegisterKind", "Name", "xak2DictRegisterKind"},
    UniqueKey{"BaseBedCode", "OfficeID,Code", "xak2BaseBedCode"},
    UniqueKey{"BaseChargeCode", "Code", "xak2BaseChargeCode"},
    UniqueKey{"BaseChargeCode", "Name,Specification", "xak3BaseChargeCode"},
    UniqueKey{"BaseYbCatalogue", "Scheme,Code", "xak2BaseYbCatalogue"},
    UniqueKey{"BaseDrugCode", "Code", "xak2BaseDrugCode"},
    UniqueKey{"BaseDrugCode", "Name,Specification", "xak3BaseDrugCode"},
    UniqueKey{"BaseStuffCode", "Code", "xak2BaseStuffCode"},
    UniqueKey{"BaseStuffCode", "Name,Specification", "xak3BaseStuffCode"},
    UniqueKey{"BaseWarehouseLocation", "WarehouseID,Name", "xak2BaseWarehouseLocation"},
    UniqueKey{"BaseWarehouse", "Name", "xak2BaseWarehouse"},
    UniqueKey{"BaseOffice", "Name", "xak2baseOffice"},
    UniqueKey{"BasePersonnel", "Name", "xak2basepersonnel"},
    UniqueKey{"BaseUser", "Name", "xak2baseuser"},
    UniqueKey{"BaseUser", "PersonnelID", "xak3baseuser"},
    UniqueKey{"BaseImagingMethod", "Name", "xak2BaseImagingMethod"},
    UniqueKey{"BaseImagingPart", "Name", "xak2BaseImagingPart"},
    UniqueKey{"BaseImagingReportTemplate", "Name", "xak2BaseImagingReportTemplate"},
    UniqueKey{"BaseEmrTemplate", "Name", "xak2BaseEmrTemplate"},
    UniqueKey{"DictEmrKind", "Code", "xak1DictEmrKind"},
    UniqueKey{"DictEmrKind", "Name", "xak2DictEmrKind"},
    UniqueKey{"BookNight", "PersonnelID,BookDate,KindID", "xak2BookNight"},
    // Keys the screens do not name but the server relies on.
    UniqueKey{"BookInpatient", "HandleSN", "xak1BookInpatient"},
    UniqueKey{"BaseFunction", "Code", "xak1BaseFunction"},
    UniqueKey{"DictList", "ListName,ListKey", "xak1DictList"},
    UniqueKey{"ControlSn", "sntable", "xak1ControlSn"},
    UniqueKey{"ControlReport", "ReportName", "xak1ControlReport"},
    UniqueKey{"ControlSchema", "Version", "xak1ControlSchema"},
    UniqueKey{"ControlColumnsSets", "GridName,ColumnName", "xak1ControlColumnsSets"},
    UniqueKey{"DoctorAdviceExecute", "DoctorAdviceID,ExecDate", "xak2DoctorAdviceExecute"},
};


std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::span<const UniqueKey> UniqueKeys() {
    return kKeys;
}

std::optional<std::string_view> FindUniqueKey(std::string_view table, std::string_view columns) {
    for (const auto& k : kKeys) {
        if (protocol::SameName(k.table, table) && protocol::SameName(k.columns, columns)) return k.name;
    }
    return std::nullopt;
}

std::string TranslateSqliteError(std::string_view message) {
    constexpr std::string_view kUnique = "UNIQUE constraint failed: ";
    constexpr std::string_view kForeign = "FOREIGN KEY constraint failed";
    if (const auto at = message.find(kUnique); at != std::string_view::npos) {
        // "T.a, T.b": every item names the same table.
        std::string_view rest = Trim(message.substr(at + kUnique.size()));
        std::string table;
        std::string columns;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view item = Trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            const auto dot = item.find('.');
            if (dot == std::string_view::npos) return std::string(message);
            const std::string_view t = item.substr(0, dot);
            if (table.empty())
                table = t;
            else if (!protocol::SameName(table, t))
                return std::string(message);
            if (!columns.empty()) columns += ',';
            columns += item.substr(dot + 1);
        }
        const auto name = FindUniqueKey(table, columns);
        if (!name) return std::string(message);
        return "违反了 UNIQUE KEY 约束“" + std::string(*name) + "”。不能在对象“dbo." + table +
               "”中插入重复键。";
    }
    if (message.find(kForeign) != std::string_view::npos) {
        return "语句与 REFERENCE 约束冲突。(" + std::string(message) + ")";
    }
    return std::string(message);
}

}  // namespace orvane::server::schema
