/*
 * Supplies the site's two SQL functions to SQLite connections and the process-wide setup that
 * installs them. The callbacks unpack SQLite values, compute, and turn failures into SQL errors;
 * FGetCode leaves its work to GetCode, which decodes UTF-8 and looks characters up in the
 * generated table, while FGetNewSN queries the connection that called it. UseSiteSchema hands the
 * registration function to the database layer together with the catalog and the constraint
 * wording.
 */
#include "server/schema/functions.h"

#include <mutex>

#include "server/db/catalog.h"
#include "server/db/sqlite/functions.h"
#include "server/schema/catalog.h"
#include "server/schema/constraints.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "server/schema/char_codes.h"

namespace orvane::server::schema {
namespace {


// Next code point of UTF-8 text; advances pos. Throws on malformed input.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t len;
    char32_t cp;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        throw std::invalid_argument("FGetCode: text is not UTF-8");
    }
    // Checked before the loop so that a sequence cut off at the end of the text is not read past
    // its end.
    if (pos + len > s.size()) throw std::invalid_argument("FGetCode: text is not UTF-8");
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) throw std::invalid_argument("FGetCode: text is not UTF-8");
        // Each continuation byte adds six bits. E4 B8 AD starts as 0x4, becomes 0x138 and ends as
        // 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

const detail::CharCode* Find(char32_t cp) {
    const auto* begin = detail::kCharCodes;
    const auto* end = detail::kCharCodes + detail::kCharCodeCount;
    // The binary search relies on the table being sorted by code point. It yields the first entry
    // not below cp, which may be a different character or the end, so equality is tested
    // afterwards.
    const auto* it = std::lower_bound(
        begin, end, cp, [](const detail::CharCode& c, char32_t v) { return c.cp < v; });
    return (it != end && it->cp == cp) ? it : nullptr;
}

void FGetCodeFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // As with most SQL functions, a NULL argument gives NULL, not an error.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its byte count, since sqlite3_value_text may convert the value
    // and so change its length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int text_len = sqlite3_value_bytes(argv[0]);
    const auto* kind = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int kind_len = sqlite3_value_bytes(argv[1]);
    // A C++ exception must not pass through SQLite's C frames, so bad input becomes an SQL error
    // here.
    try {
        const std::string code =
            GetCode(std::string_view(text ? text : "", static_cast<std::size_t>(text_len)),
                    std::string_view(kind ? kind : "", static_cast<std::size_t>(kind_len)));
        // SQLITE_TRANSIENT makes SQLite copy the text, because the local string is gone once the
        // callback returns.
        sqlite3_result_text(ctx, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// RAII for a statement prepared inside a function call.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    // Finalizing a null statement is a no-op, so this also holds when prepare failed.
    ~Stmt() { sqlite3_finalize(s); }
};

void FGetNewSNFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!table || !protocol::SameName(table, "BookInpatient")) {
        const std::string msg =
            std::string("FGetNewSN: unsupported table ") + (table ? table : "NULL");
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    const sqlite3_int64 step = sqlite3_value_int64(argv[0]);
    const auto* mask_text = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const std::string mask = mask_text ? mask_text : "";

    // Using the caller's own connection lets the query see rows its open transaction has already
    // written.
    sqlite3* db = sqlite3_context_db_handle(ctx);
    Stmt q;
    // Highest all-digit sequence among today's serials; the serial column is
    // BookInpatient.HandleSN.
    const char* sql =
        "with p as (select strftime('%Y%m%d','now','localtime')"
        "||ifnull((select SnPre from ControlSn where sntable='BookInpatient'),'') as pre) "
        "select p.pre,(select max(cast(substr(B.HandleSN,length(p.pre)+1) as integer)) "
        "from BookInpatient B where substr(B.HandleSN,1,length(p.pre))=p.pre "
        "and substr(B.HandleSN,length(p.pre)+1)<>'' "
        "and substr(B.HandleSN,length(p.pre)+1) not glob '*[^0-9]*') from p";
    // The query selects from the single row p, so it yields a row even when no serial matches;
    // anything but SQLITE_ROW is an error. Serials are compared as integers, so 10 ranks above 9,
    // and those with an empty or non-digit remainder after the prefix are ignored.
    if (sqlite3_prepare_v2(db, sql, -1, &q.s, nullptr) != SQLITE_OK ||
        sqlite3_step(q.s) != SQLITE_ROW) {
        const std::string msg = std::string("FGetNewSN: ") + sqlite3_errmsg(db);
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    const auto* pre = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    const sqlite3_int64 last = sqlite3_column_int64(q.s, 1);  // 0 when NULL
    // With 41 as the highest sequence, step 0 gives 42 and step 1 gives 43. With no serial for the
    // prefix yet, step 0 gives 1.
    const std::string seq = std::to_string(last + 1 + step);
    std::string serial = pre ? pre : "";
    // The mask's leading characters fill the missing width: "42" with mask "0000" becomes "0042".
    // A sequence as long as the mask or longer is kept whole, so 12345 is not cut.
    if (seq.size() < mask.size()) serial += mask.substr(0, mask.size() - seq.size());
    serial += seq;
    sqlite3_result_text(ctx, serial.data(), static_cast<int>(serial.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string GetCode(std::string_view utf8, std::string_view kind) {
    // The kind is settled before the text is read, so an unknown kind throws even for an empty
    // text.
    bool py;
    if (protocol::SameName(kind, "Py"))
        py = true;
    else if (protocol::SameName(kind, "Wb86"))
        py = false;
    else
        throw std::invalid_argument("FGetCode: unknown code kind " + std::string(kind));

    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, pos);
        // Full-width forms lie at a fixed distance from ASCII: U+FF21 minus 0xFEE0 is 0x41, "A".
        // Folding them first lets the tests below treat both alike.
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // full-width ASCII forms
        if (cp >= 'a' && cp <= 'z') {
            out += static_cast<char>(cp - 'a' + 'A');
        } else if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x80) {
            if (const auto* c = Find(cp)) {
                const char letter = py ? c->py : c->wb;
                // Zero marks a character that has no code of this kind; it adds nothing, so the
                // result can be shorter than the text or empty.
                if (letter) out += letter;
            }
        }
    }
    return out;
}

void RegisterSiteFunctions(sqlite3* db) {
    // The deterministic flag lets SQLite reuse a result for the same arguments. FGetNewSN is
    // registered without it, because its answer depends on the clock and on table contents.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "FGetCode", 2, flags, nullptr, FGetCodeFunc, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "FGetNewSN", 3, SQLITE_UTF8, nullptr, FGetNewSNFunc, nullptr,
                                   nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("RegisterSiteFunctions: ") + sqlite3_errmsg(db));
    }
}

void UseSiteSchema() {
    static std::once_flag once;
    // Later calls do nothing. If the setup throws, call_once leaves the flag unset and the next
    // call tries again.
    std::call_once(once, [] {
        db::InstallCatalog(SiteCatalog());
        db::sqlite::AddSqliteInitializer(RegisterSiteFunctions);
        db::SetConstraintWording(TranslateSqliteError);
    });
}

}  // namespace orvane::server::schema
