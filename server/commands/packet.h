#pragma once
// Turns a query result into the data-set packet every query command answers with.

#include <cstdint>
#include <string>

#include "protocol/bytes.h"
#include "protocol/dataset.h"
#include "server/db/database.h"

namespace orvane::server {

// The columns of the transfer data set for a result: "序号", "UpdateStatus", "NoSort" (32-bit
// integers), then the result's columns, names converted from db_codepage to UTF-8:
// text of size n -> text of size 2 * (n + 1) (unknown size -> 4000, too large for 16 bits -> long
// text); decimal -> decimal of size 8; memo -> long text; anything else -> text of size 4000.
// A name met twice gets "_1", "_2", ... appended.
std::vector<protocol::TColumnDef> TransferColumns(const std::vector<db::ColumnInfo>& columns,
                                                  const std::string& db_codepage);

// Reads the cursor to its end (forward, once) and returns the packet: every value as its text
// converted from db_codepage to UTF-8, text cut to its column size on a character boundary,
// nulls kept as nulls; "序号" numbers the rows from 1, "UpdateStatus" and "NoSort" are 0.
// A decimal value that is no number travels as null.
// Beyond these the answer is refused with "查询结果过大，请缩小查询条件" instead of being built.
struct AnswerLimits {
    std::int64_t max_rows = INT64_MAX;
    std::size_t max_bytes = SIZE_MAX;
};
protocol::Bytes DataSetToStream(db::Cursor& cursor, const std::string& db_codepage,
                                const AnswerLimits& limits = {});

}  // namespace orvane::server
