#pragma once
// The records that name the values of a request or an answer, and the record-list streams
// (TDicts, TColumnsSets) carried inside a DKStream value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/envelope.h"

namespace orvane::protocol {

// ---- Request records: every field travels as one DKString in field order; Bytes fields are
// data-set streams and travel as DKStream.

struct TGetPageParam {
    std::string PageName, SearchStr;
    bool operator==(const TGetPageParam&) const = default;
};
struct TGetSearchParam {
    std::string SearchName, Range, ActMode, Condition1, Condition2, KeyValue;
    bool operator==(const TGetSearchParam&) const = default;
};
struct TGetRsParam {
    std::string RsName, SearchStr, ParamDate, ParamTop;
    bool operator==(const TGetRsParam&) const = default;
};
struct TGetPivotRsParam {
    std::string RsName, SearchStr, ParamSub;
    bool operator==(const TGetPivotRsParam&) const = default;
};
struct TGetSublistParam {
    std::string SublistName, MainID, Param1, Param2;
    bool operator==(const TGetSublistParam&) const = default;
};
struct TSingleSheetParam {
    std::string Handler, TableName, ID;
    Bytes Sheet;  // data-set stream
    bool operator==(const TSingleSheetParam&) const = default;
};
struct TGetSpRsParam {
    std::string Param1, Param2, Param3;
    bool operator==(const TGetSpRsParam&) const = default;
};
struct TInitRsParam {
    std::string RsName, MainID;
    bool operator==(const TInitRsParam&) const = default;
};
struct TUpdateRsParam {
    std::string RsName;
    Bytes Rows;  // data-set stream
    bool operator==(const TUpdateRsParam&) const = default;
};

// All fields of the record as in-params, in field order.
TTransfeParams ToInParams(const TGetPageParam& r);
TTransfeParams ToInParams(const TGetSearchParam& r);
TTransfeParams ToInParams(const TGetRsParam& r);
TTransfeParams ToInParams(const TGetPivotRsParam& r);
TTransfeParams ToInParams(const TGetSublistParam& r);
TTransfeParams ToInParams(const TSingleSheetParam& r);
TTransfeParams ToInParams(const TGetSpRsParam& r);
TTransfeParams ToInParams(const TInitRsParam& r);
TTransfeParams ToInParams(const TUpdateRsParam& r);

// Fills the record from in-params first, first + 1, ... A missing value, or a stream field that
// holds no stream or text, raises ReadError. Text fields take the text form of any kind.
void FromInParams(const TTransfeParams& in, TGetPageParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TGetSearchParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TGetRsParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TGetPivotRsParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TGetSublistParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TSingleSheetParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TGetSpRsParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TInitRsParam& r, std::size_t first = 0);
void FromInParams(const TTransfeParams& in, TUpdateRsParam& r, std::size_t first = 0);

// ---- Answer records.

struct TLoginInfo {
    std::string LoginName, TrueName, PersonnelType, PersonnelID, Rights, Office;
    bool operator==(const TLoginInfo&) const = default;
};

struct TCommonSets {
    std::int32_t PageRecs = 0, SearchRecs = 0, ItemRecs = 0, RecipeItemRecs = 0,
                 RegisterChargeExpireDay = 0, ExpireYear = 0, ExpireMonth = 0, ExpireDay = 0;
    bool AutoAuditDrug = false;
    std::string DefaultPassword, StartDate;
    bool operator==(const TCommonSets&) const = default;
};

// The values of the "Login" answer (after DKResult): six DKString in the order
// PersonnelID, LoginName, TrueName, PersonnelType, Rights, Office.
TTransfeParams ToAnswerParams(const TLoginInfo& r);
// The values of the "GetCommonSets" answer: eight DKInteger, DKBool AutoAuditDrug,
// DKString DefaultPassword, StartDate.
TTransfeParams ToAnswerParams(const TCommonSets& r);

// Reads the answer values starting at out[first] (1: right after DKResult). Too few values or a
// value of the wrong kind raises ReadError.
void FromAnswerParams(const TTransfeParams& out, TLoginInfo& r, std::size_t first = 1);
void FromAnswerParams(const TTransfeParams& out, TCommonSets& r, std::size_t first = 1);

// ---- Record lists.

struct TDict {
    std::string ListName, ListKey, ListValue;
    bool operator==(const TDict&) const = default;
};
using TDicts = std::vector<TDict>;

struct TColumnSets {
    std::string ColumnName, ColumnIndex, IsVisible, Width, DisplayFormat, Caption;
    bool operator==(const TColumnSets&) const = default;
};
using TColumnsSets = std::vector<TColumnSets>;

// 32-bit count n, then n entries of length-prefixed texts, in field order.
Bytes DictsToStream(const TDicts& list);
Bytes ColumnsSetsToStream(const TColumnsSets& list);

// The inverse. A negative count, a count beyond the bytes present, a cut text or bytes left
// over after the last entry raise ReadError.
TDicts StreamToDicts(std::string_view stream);
TColumnsSets StreamToColumnsSets(std::string_view stream);

// Applies a text conversion (e.g. AnsiToUtf8) to every text of every entry.
template <typename Convert>
void ConvertTexts(TDicts& list, Convert&& convert) {
    for (auto& d : list) {
        d.ListName = convert(d.ListName);
        d.ListKey = convert(d.ListKey);
        d.ListValue = convert(d.ListValue);
    }
}
template <typename Convert>
void ConvertTexts(TColumnsSets& list, Convert&& convert) {
    for (auto& c : list) {
        c.ColumnName = convert(c.ColumnName);
        c.ColumnIndex = convert(c.ColumnIndex);
        c.IsVisible = convert(c.IsVisible);
        c.Width = convert(c.Width);
        c.DisplayFormat = convert(c.DisplayFormat);
        c.Caption = convert(c.Caption);
    }
}

}  // namespace orvane::protocol
