/*
 * Converts between record structs and flat lists of typed values, and between lists of text
 * entries and length-prefixed byte streams. For a request record, one Describe table drives both
 * ToParams and FromParams, so writing and reading share a single field order. Answer records are
 * spelled out by hand in each direction, and those pairs must be kept in step. Values are matched
 * by position alone, since no field name travels. Missing or ill-typed values raise ReadError, and
 * by then the fields read earlier in that call have already been overwritten.
 */
#include "protocol/records.h"

#include <algorithm>
#include <array>

namespace orvane::protocol {
namespace {

// A record field as the envelope carries it: a text, or a data-set stream.
struct FieldRef {
    // Points into the record being described, so a table may be used only while that record lives.
    std::string* value;
    bool stream;
};

// N must equal the number of rows given in Describe. One row too many fails to compile, but one
// too few leaves a null value pointer that ToParams and FromParams would dereference.
template <std::size_t N>
using Fields = std::array<FieldRef, N>;

// Field tables in wire order; the const_cast lets one table serve reading and writing.
template <typename R>
R& Mut(const R& r) {
    // Needed because Describe takes a non-const record. ToParams only reads through the resulting
    // pointers; writing through them would be undefined for a record that was declared const.
    return const_cast<R&>(r);
}

// Row order is the wire order. Swapping two text rows raises no error on either side; the values
// simply land in each other's fields.
Fields<2> Describe(TGetPageParam& r) {
    return {{{&r.PageName, false}, {&r.SearchStr, false}}};
}
Fields<6> Describe(TGetSearchParam& r) {
    return {{{&r.SearchName, false},
             {&r.Range, false},
             {&r.ActMode, false},
             {&r.Condition1, false},
             {&r.Condition2, false},
             {&r.KeyValue, false}}};
}
Fields<4> Describe(TGetRsParam& r) {
    return {
        {{&r.RsName, false}, {&r.SearchStr, false}, {&r.ParamDate, false}, {&r.ParamTop, false}}};
}
Fields<3> Describe(TGetPivotRsParam& r) {
    return {{{&r.RsName, false}, {&r.SearchStr, false}, {&r.ParamSub, false}}};
}
Fields<4> Describe(TGetSublistParam& r) {
    return {{{&r.SublistName, false}, {&r.MainID, false}, {&r.Param1, false}, {&r.Param2, false}}};
}
// Sheet is marked as a stream, so it is written as DKStream, and FromParams refuses kinds other
// than stream or text for it.
Fields<4> Describe(TSingleSheetParam& r) {
    return {{{&r.Handler, false}, {&r.TableName, false}, {&r.ID, false}, {&r.Sheet, true}}};
}
Fields<3> Describe(TGetSpRsParam& r) {
    return {{{&r.Param1, false}, {&r.Param2, false}, {&r.Param3, false}}};
}
Fields<2> Describe(TInitRsParam& r) {
    return {{{&r.RsName, false}, {&r.MainID, false}}};
}
Fields<2> Describe(TUpdateRsParam& r) {
    return {{{&r.RsName, false}, {&r.Rows, true}}};
}

// Emits one value per table row. A TUpdateRsParam, for example, becomes two values:
// String(RsName), then Stream(Rows).
template <typename R>
TTransfeParams ToParams(const R& r) {
    TTransfeParams out;
    for (const FieldRef& f : Describe(Mut(r)))
        out.push_back(f.stream ? TTransfeParam::Stream(*f.value) : TTransfeParam::String(*f.value));
    return out;
}

// Turns a list that is too short into a ReadError instead of an out-of-range access. Surplus
// values go unnoticed, because the readers stop after their last field.
const TTransfeParam& At(const TTransfeParams& list, std::size_t i) {
    if (i >= list.size()) throw ReadError("参数不足");
    return list[i];
}

// With first = 1, a TGetPageParam is read from in[1] and in[2]. If the list holds just two values,
// PageName is already replaced when the missing SearchStr raises.
template <typename R>
void FromParams(const TTransfeParams& in, R& r, std::size_t first) {
    std::size_t i = first;
    for (const FieldRef& f : Describe(r)) {
        const TTransfeParam& p = At(in, i++);
        if (f.stream) {
            if (p.DataKind != DKStream && p.DataKind != DKString)
                throw ReadError("参数类型错误：应为数据流");
            *f.value = p.Text;
        } else {
            *f.value = p.ValueText();
        }
    }
}

// The kind has to match exactly: a text made of digits is refused here, whereas text fields accept
// other kinds through ValueText.
std::int32_t IntegerAt(const TTransfeParams& out, std::size_t i) {
    const TTransfeParam& p = At(out, i);
    if (p.DataKind != DKInteger) throw ReadError("参数类型错误：应为整数");
    return static_cast<std::int32_t>(p.Number);
}

// Every list entry is a run of texts; a text needs at least its 4-byte length.
template <typename Entry, std::size_t N>
std::vector<Entry> ReadList(std::string_view stream, std::array<std::string Entry::*, N> fields) {
    ByteReader r(stream);
    const std::int32_t count = r.I32();
    // Tested before the cast to size_t, which would turn -1 into a huge number and report it as
    // incomplete data.
    if (count < 0) throw ReadError("数据格式错误：负的记录数");
    // Bounds the count by the bytes present before the vector is allocated. With three fields an
    // entry takes at least 12 bytes, so 40 remaining bytes allow 40 / 12 = 3 entries and a count
    // of 4 is refused.
    if (static_cast<std::size_t>(count) > r.Remaining() / (4 * N)) throw ReadError("数据不完整");
    std::vector<Entry> list(static_cast<std::size_t>(count));
    for (Entry& e : list)
        for (auto field : fields) e.*field = r.Text();
    if (!r.AtEnd()) throw ReadError("数据格式错误：记录表后有多余的数据");
    return list;
}

// Adds up the exact size first so that the buffer is reserved once. One TDict holding "a", "bc"
// and an empty text takes 4 + 5 + 6 + 4 = 19 bytes; an empty list is just the 4-byte count.
template <typename Entry, std::size_t N>
Bytes WriteList(const std::vector<Entry>& list, std::array<std::string Entry::*, N> fields) {
    Bytes out;
    std::size_t size = 4;
    for (const Entry& e : list)
        for (auto field : fields) size += 4 + (e.*field).size();
    out.reserve(size);
    ByteWriter w(out);
    w.I32(static_cast<std::int32_t>(list.size()));
    for (const Entry& e : list)
        for (auto field : fields) w.Text(e.*field);
    return out;
}

// Shared by the reader and the writer, so the order here is the stream layout. The array length
// also sets the smallest entry ReadList assumes: 12 bytes here, 24 for the six column fields.
constexpr std::array<std::string TDict::*, 3> kDictFields = {&TDict::ListName, &TDict::ListKey,
                                                             &TDict::ListValue};
constexpr std::array<std::string TColumnSets::*, 6> kColumnSetsFields = {
    &TColumnSets::ColumnName, &TColumnSets::ColumnIndex,   &TColumnSets::IsVisible,
    &TColumnSets::Width,      &TColumnSets::DisplayFormat, &TColumnSets::Caption};

}  // namespace

// These overloads keep the templates and field tables private to this translation unit.
TTransfeParams ToInParams(const TGetPageParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TGetSearchParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TGetRsParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TGetPivotRsParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TGetSublistParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TSingleSheetParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TGetSpRsParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TInitRsParam& r) {
    return ToParams(r);
}
TTransfeParams ToInParams(const TUpdateRsParam& r) {
    return ToParams(r);
}

void FromInParams(const TTransfeParams& in, TGetPageParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TGetSearchParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TGetRsParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TGetPivotRsParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TGetSublistParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TSingleSheetParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TGetSpRsParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TInitRsParam& r, std::size_t first) {
    FromParams(in, r, first);
}
void FromInParams(const TTransfeParams& in, TUpdateRsParam& r, std::size_t first) {
    FromParams(in, r, first);
}

// The order differs from the declaration order in TLoginInfo, which starts with LoginName. It has
// to match the order array in the FromAnswerParams overload for this record.
TTransfeParams ToAnswerParams(const TLoginInfo& r) {
    return {TTransfeParam::String(r.PersonnelID), TTransfeParam::String(r.LoginName),
            TTransfeParam::String(r.TrueName),    TTransfeParam::String(r.PersonnelType),
            TTransfeParam::String(r.Rights),      TTransfeParam::String(r.Office)};
}

TTransfeParams ToAnswerParams(const TCommonSets& r) {
    return {TTransfeParam::Integer(r.PageRecs),
            TTransfeParam::Integer(r.SearchRecs),
            TTransfeParam::Integer(r.ItemRecs),
            TTransfeParam::Integer(r.RecipeItemRecs),
            TTransfeParam::Integer(r.RegisterChargeExpireDay),
            TTransfeParam::Integer(r.ExpireYear),
            TTransfeParam::Integer(r.ExpireMonth),
            TTransfeParam::Integer(r.ExpireDay),
            TTransfeParam::Bool(r.AutoAuditDrug),
            TTransfeParam::String(r.DefaultPassword),
            TTransfeParam::String(r.StartDate)};
}

void FromAnswerParams(const TTransfeParams& out, TLoginInfo& r, std::size_t first) {
    std::string* order[] = {&r.PersonnelID,   &r.LoginName, &r.TrueName,
                            &r.PersonnelType, &r.Rights,    &r.Office};
    std::size_t i = first;
    for (std::string* f : order) *f = At(out, i++).ValueText();
}

// With first = 1 the integers come from out[1] to out[8], the flag from out[9] and the two texts
// from out[10] and out[11], so the list needs at least 12 values.
void FromAnswerParams(const TTransfeParams& out, TCommonSets& r, std::size_t first) {
    std::int32_t* ints[] = {
        &r.PageRecs,   &r.SearchRecs,  &r.ItemRecs, &r.RecipeItemRecs, &r.RegisterChargeExpireDay,
        &r.ExpireYear, &r.ExpireMonth, &r.ExpireDay};
    std::size_t i = first;
    for (std::int32_t* f : ints) *f = IntegerAt(out, i++);
    const TTransfeParam& b = At(out, i++);
    // Checked before AsBool, so an integer 0 or 1 does not pass for a flag.
    if (b.DataKind != DKBool) throw ReadError("参数类型错误：应为布尔值");
    r.AutoAuditDrug = b.AsBool();
    r.DefaultPassword = At(out, i++).ValueText();
    r.StartDate = At(out, i++).ValueText();
}

Bytes DictsToStream(const TDicts& list) {
    return WriteList(list, kDictFields);
}
Bytes ColumnsSetsToStream(const TColumnsSets& list) {
    return WriteList(list, kColumnSetsFields);
}
TDicts StreamToDicts(std::string_view stream) {
    return ReadList(stream, kDictFields);
}
TColumnsSets StreamToColumnsSets(std::string_view stream) {
    return ReadList(stream, kColumnSetsFields);
}

}  // namespace orvane::protocol
