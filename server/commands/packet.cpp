/*
 * Builds the column layout first, then writes the rows against it in one forward pass over the
 * cursor. The layout starts with three bookkeeping integers, so result column c is described by
 * layout entry c + 3, and each row has to be written in that same order. The limits are tested
 * while the packet grows, so an oversized result ends in an exception and no partial packet is
 * returned.
 */
#include "server/commands/packet.h"

#include <limits>
#include <unordered_set>

#include "protocol/codepage.h"
#include "server/host/command.h"

namespace orvane::server {
namespace {

using protocol::TColumnDef;
using protocol::TFieldType;

constexpr std::uint16_t kOtherTextSize = 4000;
constexpr std::uint16_t kDecimalSize = 8;


// Picks the transfer type by the database type. Text of size 50 becomes String of 102; 32766 gives
// 65534 and still fits 16 bits, while 32767 gives 65536 and becomes Memo.
TColumnDef Mapped(const db::ColumnInfo& info) {
    TColumnDef def;
    switch (info.type) {
        case db::ColumnType::Text:
            // The result's size is in characters; twice that plus one leaves room for UTF-8.
            if (info.size <= 0) {
                def.DataType = TFieldType::String;
                def.Size = kOtherTextSize;
            } else if (2 * (static_cast<long>(info.size) + 1) >
                       std::numeric_limits<std::uint16_t>::max()) {
                def.DataType = TFieldType::Memo;
            } else {
                def.DataType = TFieldType::String;
                def.Size = static_cast<std::uint16_t>(2 * (info.size + 1));
            }
            break;
        case db::ColumnType::Decimal:
            def.DataType = TFieldType::BCD;
            def.Size = kDecimalSize;
            break;
        case db::ColumnType::Memo:
            def.DataType = TFieldType::Memo;
            break;
        default:
            def.DataType = TFieldType::String;
            def.Size = kOtherTextSize;
            break;
    }
    return def;
}

}  // namespace

std::vector<TColumnDef> TransferColumns(const std::vector<db::ColumnInfo>& columns,
                                        const std::string& db_codepage) {
    // The three bookkeeping columns count towards the packet's column limit, hence the + 3.
    if (columns.size() + 3 > protocol::kMaxColumns) throw CommandError("查询结果的列太多");
    std::vector<TColumnDef> defs;
    defs.reserve(columns.size() + 3);
    std::unordered_set<std::string> taken;  // names as SameName folds them
    auto take = [&](const std::string& name) { return taken.insert(protocol::LowerAscii(name)).second; };
    for (std::string_view name :
         {protocol::kRowNoColumn, protocol::kUpdateStatusColumn, protocol::kNoSortColumn}) {
        TColumnDef def;
        def.Name = def.DisplayName = std::string(name);
        def.DataType = TFieldType::Integer;
        take(def.Name);
        defs.push_back(std::move(def));
    }
    for (const db::ColumnInfo& info : columns) {
        TColumnDef def = Mapped(info);
        std::string name = protocol::ToUtf8(info.name, db_codepage);
        // Numbers an unnamed column by its place in the result: the first one sees defs.size() ==
        // 3 and becomes "Column1".
        if (name.empty()) name = "Column" + std::to_string(defs.size() - 2);
        // Two result columns of one name (a join) must stay apart in the data set.
        if (!take(name)) {
            // Three columns named Code become Code, Code_1 and Code_2. Each candidate goes through
            // take as well, so a later real column called Code_1 is renamed Code_1_1 instead of
            // clashing.
            for (int n = 1;; ++n) {
                std::string candidate = name + "_" + std::to_string(n);
                if (take(candidate)) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
        def.Name = def.DisplayName = std::move(name);
        defs.push_back(std::move(def));
    }
    return defs;
}

protocol::Bytes DataSetToStream(db::Cursor& cursor, const std::string& db_codepage, const AnswerLimits& limits) {
    const std::vector<db::ColumnInfo>& columns = cursor.Columns();
    const std::vector<TColumnDef> defs = TransferColumns(columns, db_codepage);
    protocol::CodePageConverter converter(db_codepage, "UTF-8");
    const bool identity = converter.Identity();

    protocol::Bytes out;
    out.reserve(4096);
    protocol::TPacketWriter writer(out, defs);
    std::string converted;
    const int n = static_cast<int>(columns.size());
    std::int32_t row_no = 0;
    while (cursor.Next()) {
        // row_no counts the rows already written, so max_rows = 2 lets two rows through and
        // refuses when a third is fetched. The byte test sees the packet as the previous row left
        // it.
        if (row_no >= limits.max_rows || out.size() > limits.max_bytes)
            throw CommandError("查询结果过大，请缩小查询条件");
        writer.BeginRow();
        writer.Integer(++row_no);
        writer.Integer(0);
        writer.Integer(0);
        for (int c = 0; c < n; ++c) {
            if (cursor.IsNull(c)) {
                writer.Null();
                continue;
            }
            const TColumnDef& def = defs[static_cast<std::size_t>(c) + 3];
            const std::string raw = cursor.Text(c);
            std::string_view text = raw;
            // The converted buffer is reused for every value, so text is valid only until the next
            // value is converted.
            if (!identity) {
                converted.clear();
                converter.Append(raw, converted);
                text = converted;
            }
            if (def.DataType == TFieldType::BCD) {
                if (protocol::IsDecimalText(text))
                    writer.Text(text);
                else
                    writer.Null();
            } else if (def.DataType == TFieldType::String) {
                // The column size bounds the UTF-8 text after conversion, so the cut has to follow
                // the conversion.
                writer.Text(protocol::CutUtf8(text, def.Size));
            } else {
                writer.Text(text);
            }
        }
    }
    // The test in the loop runs before a row is added, so the last row's bytes are checked here.
    if (out.size() > limits.max_bytes) throw CommandError("查询结果过大，请缩小查询条件");
    return out;
}

}  // namespace orvane::server
