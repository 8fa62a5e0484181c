/*
 * Turns typed arguments into in-params, sends them through CallServer and unpacks the answer into
 * plain values or records. Each call runs inside Guard, and Call checks the number of values
 * before anything is read by index. Slot 0 of an answer is the result code, so values start at
 * index 1. Texts go out either as given (Str) or converted (Ansi), and the choice is made per
 * argument. The named operations go through DirectUpdate and DirectInsert, which fill a fixed
 * number of slots. Apart from the session token that Login stores, the functions here keep no
 * state between calls.
 */
#include "client/core/calls.h"

#include <initializer_list>
#include <vector>

#include "client/core/call_server.h"
#include "protocol/codepage.h"
#include "protocol/envelope.h"

namespace orvane::client {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

namespace {

// Sends the bytes as they are, without a code page conversion. Operation names and other texts
// that need none go this way.
TTransfeParam Str(std::string text) {
    return TTransfeParam::String(std::move(text));
}
// For texts that have to reach the server in its ANSI code page; the input must be UTF-8.
TTransfeParam Ansi(const std::string& text) {
    return TTransfeParam::String(protocol::Utf8ToAnsi(text));
}

// Runs one call; any error that is not yet a CallError (a malformed answer) becomes one.
template <typename F>
auto Guard(F&& f) -> decltype(f()) {
    try {
        // The whole lambda runs in here, decoding included, so an answer that arrives well but
        // cannot be unpacked is reported like a failed call.
        return f();
    } catch (const CallError&) {
        // This text already carries the prefix; passing it through the handler below would add it
        // a second time.
        throw;
    } catch (const std::exception& e) {
        throw CallError(std::string(kNetErrorPrefix) + e.what());
    }
}

// Calls and checks that the answer holds at least count values.
TTransfeParams Call(const std::string& command, const TTransfeParams& in, std::size_t count) {
    TTransfeParams out = CallServer(command, in);
    // Everything that later reads out[1] to out[count] relies on this check, as the index operator
    // does none. A count of 0 means that only success matters.
    RequireValues(out, count, command);
    return out;
}

// Does no bounds check: i must lie within the count given to Call. The same holds for TextAt and
// IntAt.
protocol::Bytes StreamAt(const TTransfeParams& out, std::size_t i) {
    return protocol::VariantToStream(out[i]);
}
std::string TextAt(const TTransfeParams& out, std::size_t i) {
    return out[i].ValueText();
}
std::int32_t IntAt(const TTransfeParams& out, std::size_t i) {
    // Narrows to 32 bits without a range check, so it suits only answers known to fit.
    return static_cast<std::int32_t>(out[i].Number);
}

// Operation name, the values converted to ANSI, then empty texts up to the command's width.
TTransfeParams Operation(const std::string& op, std::initializer_list<std::string> values,
                         std::size_t width) {
    // The name takes the first slot and counts towards the width. With width 6 and two values the
    // list is name, p1, p2 and three fillers; with five values nothing is added. More values than
    // fit would not be cut off.
    TTransfeParams in{Str(op)};
    for (const auto& v : values) in.push_back(Ansi(v));
    while (in.size() < width) in.push_back(Str(""));
    return in;
}

void DirectUpdate(const std::string& op, std::initializer_list<std::string> values) {
    // Six slots leave room for the name and at most five values. The answer is dropped, so a
    // refusal is visible only as a CallError.
    Guard([&] { Call("DirectUpdate", Operation(op, values, 6), 0); });
}

// One slot fewer than DirectUpdate: the name and up to four values. Unlike there, the answer is
// returned, and count says how many values the caller is going to read.
TTransfeParams DirectInsert(const std::string& op, std::initializer_list<std::string> values,
                            std::size_t count) {
    return Guard([&] { return Call("DirectInsert", Operation(op, values, 5), count); });
}

}  // namespace

std::string GetFileInfo(const std::string& server_path) {
    return Guard([&] { return TextAt(Call("GetFileInfo", {Str(server_path)}, 1), 1); });
}

double GetDBDate() {
    // Indexing the temporary answer is fine here because the number is copied out before the
    // answer is destroyed.
    return Guard([&] { return Call("GetDBDate", {}, 1)[1].Date; });
}

// The stream is decoded first and its texts are converted afterwards, record by record. Converting
// the raw stream instead would change text lengths inside the encoded data.
protocol::TColumnsSets GetColumnsSets(const std::string& grid_name) {
    return Guard([&] {
        auto list = protocol::StreamToColumnsSets(
            StreamAt(Call("GetColumnsSets", {Ansi(grid_name)}, 1), 1));
        protocol::ConvertTexts(list, [](const std::string& s) { return protocol::AnsiToUtf8(s); });
        return list;
    });
}

void SetColumnsSets(const std::string& grid_name, const protocol::TColumnsSets& list) {
    Guard([&] {
        // ConvertTexts changes its argument in place, so it gets a copy and the caller's list
        // stays UTF-8.
        protocol::TColumnsSets ansi = list;
        protocol::ConvertTexts(ansi, [](const std::string& s) { return protocol::Utf8ToAnsi(s); });
        Call("SetColumnsSets",
             {Ansi(grid_name), protocol::StreamToVariant(protocol::ColumnsSetsToStream(ansi))}, 0);
    });
}

protocol::TCommonSets GetCommonSets() {
    return Guard([&] {
        protocol::TCommonSets sets;
        // The last argument is the index of the first value, which skips the result code. Eleven
        // values are required, in slots 1 to 11.
        protocol::FromAnswerParams(Call("GetCommonSets", {}, 11), sets, 1);
        return sets;
    });
}

// Follows the same path as GetColumnsSets: decode the stream, then bring the texts to UTF-8.
// "GetDict" needs no session, so it can run before Login.
protocol::TDicts GetDict() {
    return Guard([&] {
        auto list = protocol::StreamToDicts(StreamAt(Call("GetDict", {}, 1), 1));
        protocol::ConvertTexts(list, [](const std::string& s) { return protocol::AnsiToUtf8(s); });
        return list;
    });
}

protocol::TLoginInfo Login(const std::string& user_key, const std::string& password_digest) {
    return Guard([&] {
        // Six values, then the session token.
        const TTransfeParams out = Call("Login", {Str(user_key), Str(password_digest)}, 7);
        protocol::TLoginInfo info;
        // Slots 1 to 6 fill the record and slot 7 is the token, so the count of 7 above needs
        // eight out-params in all.
        protocol::FromAnswerParams(out, info, 1);
        for (std::string* s : {&info.LoginName, &info.TrueName, &info.PersonnelType,
                               &info.PersonnelID, &info.Rights, &info.Office}) {
            *s = protocol::AnsiToUtf8(*s);
        }
        // Stored last and unconverted. If the call, the decoding or a conversion throws, the
        // previous token stays in place.
        SessionToken = TextAt(out, 7);
        return info;
    });
}

void CorPwd(const std::string& login_name, const std::string& old_digest,
            const std::string& new_digest) {
    // Both passwords travel as digests made by the caller; nothing is hashed here.
    Guard([&] { Call("CorPwd", {Ansi(login_name), Ansi(old_digest), Ansi(new_digest)}, 0); });
}

// The record knows its own parameter order through ToInParams. The page comes back as undecoded
// bytes, with no text conversion at this level.
protocol::Bytes GetPage(const protocol::TGetPageParam& param) {
    return Guard([&] { return StreamAt(Call("GetPage", protocol::ToInParams(param), 1), 1); });
}

protocol::Bytes GetSearch(const protocol::TGetSearchParam& param) {
    return Guard([&] { return StreamAt(Call("GetSearch", protocol::ToInParams(param), 1), 1); });
}

// Slot 1 holds the record set and slot 2 the Hiding number; both are required, even when the
// caller needs only the rows.
TRsAnswer GetRs(const protocol::TGetRsParam& param) {
    return Guard([&] {
        const TTransfeParams out = Call("GetRs", protocol::ToInParams(param), 2);
        return TRsAnswer{StreamAt(out, 1), IntAt(out, 2)};
    });
}

protocol::Bytes GetPivotRs(const protocol::TGetPivotRsParam& param) {
    return Guard([&] { return StreamAt(Call("GetPivotRs", protocol::ToInParams(param), 1), 1); });
}

// Builds its parameters by hand rather than with ToInParams. The four are positional, so their
// order must not change.
TRsAnswer GetSublist(const protocol::TGetSublistParam& param) {
    return Guard([&] {
        const TTransfeParams out = Call(
            "GetSublist",
            {Ansi(param.SublistName), Ansi(param.MainID), Ansi(param.Param1), Ansi(param.Param2)},
            2);
        return TRsAnswer{StreamAt(out, 1), IntAt(out, 2)};
    });
}

TRsAnswer GetReportRs(const protocol::TGetRsParam& param, bool pivot,
                      const std::string& param_sub) {
    // The cross-tab takes only RsName and SearchStr from the record; its other members play no
    // part in this branch.
    if (pivot) return TRsAnswer{GetPivotRs({param.RsName, param.SearchStr, param_sub}), 0};
    return GetRs(param);
}

protocol::Bytes GetSingleSheet(const std::string& table_name, const std::string& id) {
    return Guard([&] {
        return StreamAt(Call("GetSingleSheet", {Str(table_name), Str(id)}, 1), 1);
    });
}

// The server assigns both results: slot 1 becomes ID and slot 2 SN. An answer with only one of
// them raises CallError, although the server has reported success by then.
TAddSheetAnswer AddSingleSheet(const protocol::TSingleSheetParam& param) {
    return Guard([&] {
        const TTransfeParams out = Call("AddSingleSheet", protocol::ToInParams(param), 2);
        return TAddSheetAnswer{TextAt(out, 1), TextAt(out, 2)};
    });
}

void CorSingleSheet(const protocol::TSingleSheetParam& param) {
    Guard([&] { Call("CorSingleSheet", protocol::ToInParams(param), 0); });
}

// The handler name comes first, ahead of the table and the record ID. All three are sent as given.
void DelSingleSheet(const std::string& handler, const std::string& table_name,
                    const std::string& id) {
    Guard([&] { Call("DelSingleSheet", {Str(handler), Str(table_name), Str(id)}, 0); });
}

protocol::Bytes GetReportFormat(const std::string& report_name) {
    return Guard([&] { return StreamAt(Call("GetReportFormat", {Str(report_name)}, 1), 1); });
}

// Only the name and title are converted. The layout is wrapped as a stream value, so its bytes are
// left alone.
void SetReportFormat(const std::string& report_name, const std::string& report_title,
                     const protocol::Bytes& layout) {
    Guard([&] {
        Call("SetReportFormat",
             {Ansi(report_name), Ansi(report_title), protocol::StreamToVariant(layout)}, 0);
    });
}

protocol::Bytes GetBlob(const std::string& table, const std::string& field, const std::string& id) {
    return Guard([&] {
        return StreamAt(Call("GetBlob", {Str(table), Str(field), Str(id)}, 1), 1);
    });
}

// Table, field and ID select the target in the same order as in GetBlob, with the content added as
// a fourth parameter.
void SetBlob(const std::string& table, const std::string& field, const std::string& id,
             const protocol::Bytes& content) {
    Guard([&] {
        Call("SetBlob", {Ansi(table), Ansi(field), Ansi(id), protocol::StreamToVariant(content)},
             0);
    });
}

// "GetStrings" is shared by several look-ups: the first parameter picks one, and that decides how
// many values to demand, here three. They are returned without conversion.
TInpatientBalance InpatientBalance(const std::string& inpatient_sn) {
    return Guard([&] {
        const TTransfeParams out =
            Call("GetStrings", {Str("InpatientBalance"), Str(inpatient_sn), Str("")}, 3);
        return TInpatientBalance{TextAt(out, 1), TextAt(out, 2), TextAt(out, 3)};
    });
}

// Only the first text is converted to ANSI; the second is passed on unchanged.
std::string ChineseCode(const std::string& text, const std::string& second) {
    return Guard([&] {
        return TextAt(Call("GetStrings", {Str("ChineseCode"), Ansi(text), Str(second)}, 1), 1);
    });
}

TImagingReportTemplate ImagingReportTemplate(const std::string& template_sn) {
    return Guard([&] {
        const TTransfeParams out =
            Call("GetStrings", {Str("ImagingReportTemplate"), Ansi(template_sn), Str("")}, 2);
        // Converted to UTF-8 here, unlike the values of InpatientBalance, so callers must not
        // convert them again.
        return TImagingReportTemplate{protocol::AnsiToUtf8(TextAt(out, 1)),
                                      protocol::AnsiToUtf8(TextAt(out, 2))};
    });
}

namespace {

// Shared by the three checks below, which differ only in the operation name. A failed call raises
// CallError and is never returned as false, so callers can tell "no" from "unknown".
bool GetBool(const char* op, const std::string& id) {
    return Guard([&] { return Call("GetBool", {Str(op), Ansi(id), Str("")}, 1)[1].AsBool(); });
}

}  // namespace

bool IsWarehouseChecking(const std::string& warehouse_id) {
    return GetBool("IsWarehouseChecking", warehouse_id);
}
bool IsClinicDrugstoreChecking(const std::string& id) {
    return GetBool("IsClinicDrugstoreChecking", id);
}
bool IsWardDrugstoreChecking(const std::string& id) {
    return GetBool("IsWardDrugstoreChecking", id);
}

// "GetNumerals" works like "GetStrings" but answers with a number, which IntAt narrows to 32 bits.
std::int32_t RecipeVerNo(const std::string& clinic_sn, const std::string& recipe_kind) {
    return Guard([&] {
        return IntAt(
            Call("GetNumerals", {Str("RecipeVerNo"), Ansi(clinic_sn), Ansi(recipe_kind)}, 1), 1);
    });
}

std::int32_t CheckInpatientOut(const std::string& inpatient_sn) {
    return Guard([&] {
        return IntAt(
            Call("GetNumerals", {Str("CheckInpatientOut"), Ansi(inpatient_sn), Str("")}, 1), 1);
    });
}

// From here on each function forwards its arguments by position. The quoted text is what is sent
// as the operation name, so it must match the server letter for letter, whatever the C++ function
// is called.
void ConfirmWarehouseOut(const std::string& p1, const std::string& p2) {
    DirectUpdate("ConfirmWarehouseOut", {p1, p2});
}
void ConfirmWarehouseIn(const std::string& p1, const std::string& p2) {
    DirectUpdate("ConfirmWarehouseIn", {p1, p2});
}
void UpdateRegiserOffice(const std::string& p1, const std::string& p2, const std::string& p3) {
    DirectUpdate("UpdateRegiserOffice", {p1, p2, p3});
}
void RecipeDrugSend(const std::string& p1, const std::string& p2) {
    DirectUpdate("RecipeDrugSend", {p1, p2});
}
void RegisterRed(const std::string& p1, const std::string& p2, const std::string& p3,
                 const std::string& p4) {
    DirectUpdate("RegisterRed", {p1, p2, p3, p4});
}
// With five values and the name all six slots are taken, so this operation cannot grow by another
// value without changing the width.
void ClinicChargeRed(const std::string& p1, const std::string& p2, const std::string& p3,
                     const std::string& p4, const std::string& p5) {
    DirectUpdate("ClinicChargeRed", {p1, p2, p3, p4, p5});
}
void ClinicChargeCancel(const std::string& p1, const std::string& p2, const std::string& p3,
                        const std::string& p4, const std::string& p5) {
    DirectUpdate("ClinicChargeCancel", {p1, p2, p3, p4, p5});
}
void DAProofread(const std::string& p1, const std::string& p2, const std::string& p3) {
    DirectUpdate("DAProofread", {p1, p2, p3});
}
void DAEnd(const std::string& p1, const std::string& p2, const std::string& p3) {
    DirectUpdate("DAEnd", {p1, p2, p3});
}
void DADrugAudit(const std::string& p1, const std::string& p2, const std::string& p3,
                 const std::string& p4, const std::string& p5) {
    DirectUpdate("DADrugAudit", {p1, p2, p3, p4, p5});
}
void DAExec(const std::string& p1, const std::string& p2, const std::string& p3,
            const std::string& p4) {
    DirectUpdate("DAExec", {p1, p2, p3, p4});
}
void DADrugSend(const std::string& p1, const std::string& p2, const std::string& p3) {
    DirectUpdate("DADrugSend", {p1, p2, p3});
}
void DARefund(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4) {
    DirectUpdate("DARefund", {p1, p2, p3, p4});
}
void DADrugRefundSend(const std::string& p1, const std::string& p2, const std::string& p3) {
    DirectUpdate("DADrugRefundSend", {p1, p2, p3});
}
void SurgeryRefund(const std::string& p1, const std::string& p2, const std::string& p3,
                   const std::string& p4) {
    DirectUpdate("SurgeryRefund", {p1, p2, p3, p4});
}

// Asks for one value, so slot 1 is known to exist when it is read. Its four values fill the
// "DirectInsert" width exactly.
std::string EmrInpatient(const std::string& p1, const std::string& p2, const std::string& p3,
                         const std::string& p4) {
    return TextAt(DirectInsert("EmrInpatient", {p1, p2, p3, p4}, 1), 1);
}
// Count 0 accepts a bare success; any values the server adds are ignored.
void RecipeGH(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4) {
    DirectInsert("RecipeGH", {p1, p2, p3, p4}, 0);
}
void BuyToOut(const std::string& p1, const std::string& p2, const std::string& p3,
              const std::string& p4) {
    DirectInsert("BuyToOut", {p1, p2, p3, p4}, 0);
}

void InitRs(const protocol::TInitRsParam& param) {
    Guard([&] { Call("InitRs", protocol::ToInParams(param), 0); });
}

// The rows are passed on as the caller encoded them, without conversion or checking.
void UpdateRs(const std::string& rs_name, const protocol::Bytes& rows) {
    Guard([&] { Call("UpdateRs", {Str(rs_name), protocol::StreamToVariant(rows)}, 0); });
}

}  // namespace orvane::client
