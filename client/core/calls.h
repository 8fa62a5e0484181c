#pragma once
// The typed calls: one function per command or named operation. Texts are UTF-8 on this side;
// the values and answers marked below are converted to and from the ANSI code page. Every
// failure raises CallError with the text to show.

#include <cstdint>
#include <string>

#include "protocol/bytes.h"
#include "protocol/records.h"

namespace orvane::client {

// A record set with the script's Hiding value.
struct TRsAnswer {
    protocol::Bytes Stream;
    std::int32_t Hiding = 0;
};

struct TAddSheetAnswer {
    std::string ID;  // new record ID
    std::string SN;  // new serial
};

struct TInpatientBalance {
    std::string Prepay, ChargeUp, Balance;
};

struct TImagingReportTemplate {
    std::string CheckView, Diagnosis;
};

// ---- Start-up, login and settings.
std::string GetFileInfo(const std::string& server_path);
double GetDBDate();
protocol::TColumnsSets GetColumnsSets(const std::string& grid_name);
void SetColumnsSets(const std::string& grid_name, const protocol::TColumnsSets& list);
protocol::TCommonSets GetCommonSets();
protocol::TDicts GetDict();
// Keeps the session token of the answer for the calls that follow.
protocol::TLoginInfo Login(const std::string& user_key, const std::string& password_digest);
void CorPwd(const std::string& login_name, const std::string& old_digest,
            const std::string& new_digest);

// ---- Queries.
protocol::Bytes GetPage(const protocol::TGetPageParam& param);
protocol::Bytes GetSearch(const protocol::TGetSearchParam& param);
TRsAnswer GetRs(const protocol::TGetRsParam& param);
protocol::Bytes GetPivotRs(const protocol::TGetPivotRsParam& param);
TRsAnswer GetSublist(const protocol::TGetSublistParam& param);
// A report screen's record set: the cross-tab of RsName/SearchStr/ParamSub when pivot is set
// (Hiding 0), otherwise "GetRs" with the record.
TRsAnswer GetReportRs(const protocol::TGetRsParam& param, bool pivot, const std::string& param_sub);

// ---- Sheets.
protocol::Bytes GetSingleSheet(const std::string& table_name, const std::string& id);
TAddSheetAnswer AddSingleSheet(const protocol::TSingleSheetParam& param);
void CorSingleSheet(const protocol::TSingleSheetParam& param);
void DelSingleSheet(const std::string& handler, const std::string& table_name,
                    const std::string& id);

// ---- Report layouts and blobs.
protocol::Bytes GetReportFormat(const std::string& report_name);
void SetReportFormat(const std::string& report_name, const std::string& report_title,
                     const protocol::Bytes& layout);
protocol::Bytes GetBlob(const std::string& table, const std::string& field, const std::string& id);
void SetBlob(const std::string& table, const std::string& field, const std::string& id,
             const protocol::Bytes& content);

// ---- Look-ups ("GetStrings", "GetBool", "GetNumerals").
TInpatientBalance InpatientBalance(const std::string& inpatient_sn);
std::string ChineseCode(const std::string& text, const std::string& second);
TImagingReportTemplate ImagingReportTemplate(const std::string& template_sn);
bool IsWarehouseChecking(const std::string& warehouse_id);
bool IsClinicDrugstoreChecking(const std::string& drug_kind_id);
bool IsWardDrugstoreChecking(const std::string& drug_kind_id);
std::int32_t RecipeVerNo(const std::string& clinic_sn, const std::string& recipe_kind);
std::int32_t CheckInpatientOut(const std::string& inpatient_sn);

// ---- Named operations ("DirectUpdate", six values sent; "DirectInsert", five).
void ConfirmWarehouseOut(const std::string& p1, const std::string& p2);
void ConfirmWarehouseIn(const std::string& p1, const std::string& p2);
void UpdateRegiserOffice(const std::string& p1, const std::string& p2, const std::string& p3);
void RecipeDrugSend(const std::string& p1, const std::string& p2);
void RegisterRed(const std::string& p1, const std::string& p2, const std::string& p3,
                 const std::string& p4);
void ClinicChargeRed(const std::string& p1, const std::string& p2, const std::string& p3,
                     const std::string& p4, const std::string& p5);
void ClinicChargeCancel(const std::string& p1, const std::string& p2, const std::string& p3,
                        const std::string& p4, const std::string& p5);
void DAProofread(const std::string& p1, const std::string& p2, const std::string& p3);
void DAEnd(const std::string& p1, const std::string& p2, const std::string& p3);
void DADrugAudit(const std::string& p1, const std::string& p2, const std::string& p3,
                 const std::string& p4, const std::string& p5);
void DAExec(const std::string& p1, const std::string& p2, const std::string& p3,
            const std::string& p4);
void DADrugSend(const std::string& p1, const std::string& p2, const std::string& p3);
void DARefund(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4);
void DADrugRefundSend(const std::string& p1, const std::string& p2, const std::string& p3);
void SurgeryRefund(const std::string& p1, const std::string& p2, const std::string& p3,
                   const std::string& p4);
// Returns the new record's ID.
std::string EmrInpatient(const std::string& p1, const std::string& p2, const std::string& p3,
                         const std::string& p4);
void RecipeGH(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4);
void BuyToOut(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4);

// ---- Record sets of the bill forms.
void InitRs(const protocol::TInitRsParam& param);
void UpdateRs(const std::string& rs_name, const protocol::Bytes& rows);

}  // namespace orvane::client
