/*
 * Gives a SQLite connection the T-SQL functions that SQLite lacks: date arithmetic, "+", and text
 * functions that count characters. Dates travel as text. An argument is parsed into a
 * DateTimeValue, worked on as days or milliseconds since 1970-01-01, and formatted back to text.
 * Failures are reported through the sqlite3_context with messages in the style of SQL Server.
 * Other code can add functions and initializers to two lists guarded by one mutex.
 * RegisterTsqlFunctions installs everything on one connection, so additions must be made before it
 * runs for that connection.
 */
#include "server/db/sqlite/functions.h"

#include <sqlite3.h>

#include <atomic>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <tuple>
#include <vector>

namespace orvane::db::sqlite {
namespace {

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian, days since 1970-01-01).

std::int64_t DaysFromCivil(int y, int m, int d) {
    // January and February count as months of the previous year, so the leap day falls at the end
    // of the counted year and needs no special case below.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking 399 off negative years makes the division round
    // down, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. The 153/5 slope reproduces the 31/30 pattern of month lengths: April is
    // month 1 and (153 + 2) / 5 gives 31, the length of March.
    const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is
    // 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: it peels off the era, the year within it, then the month and day,
// again with years that begin in March.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days counted so far before dividing by 365. Without the corrections, the
    // last days of a long run of years would land in the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Adds back the year that DaysFromCivil takes off for January and February.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// The month must already be within 1 to 12, because it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Division that rounds toward minus infinity, where C++ rounds toward zero. Moments before 1970
// need it: FloorDiv(-1, 86400000) is -1, the day before, and not 0. The divisor must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t Days(const DateTimeValue& v) {
    return DaysFromCivil(v.year, v.month, v.day);
}
// Milliseconds since 1970-01-01 00:00, negative before that. The 64-bit result of Days comes
// first, so the large products are not computed in int.
std::int64_t Millis(const DateTimeValue& v) {
    return ((Days(v) * 24 + v.hour) * 60 + v.minute) * 60000 + v.second * 1000 + v.millisecond;
}
DateTimeValue FromMillis(std::int64_t ms, bool has_time) {
    DateTimeValue v;
    // Rounding down keeps rest within 0 to 86399999 for negative input too: -1 becomes day -1 with
    // 86399999 left, which is 1969-12-31 23:59:59.999.
    const std::int64_t days = FloorDiv(ms, 86400000);
    std::int64_t rest = ms - days * 86400000;
    CivilFromDays(days, v.year, v.month, v.day);
    v.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    v.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    v.second = static_cast<int>(rest / 1000);
    v.millisecond = static_cast<int>(rest % 1000);
    v.has_time = has_time;
    return v;
}

// ---------------------------------------------------------------------------------------------
// UTF-8 code points

std::vector<std::size_t> CharStarts(std::string_view s) {
    // Byte offsets at which characters begin, found by skipping UTF-8 continuation bytes
    // (10xxxxxx). The size of the result is the length in characters, and neighbouring offsets
    // enclose one character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// Keeps at most n characters, never splitting a multi-byte one. A text of n characters or fewer
// comes back whole, which also keeps starts[n] in range.
std::string CutChars(std::string_view s, std::size_t n) {
    const auto starts = CharStarts(s);
    return n >= starts.size() ? std::string(s) : std::string(s.substr(0, starts[n]));
}

// ---------------------------------------------------------------------------------------------
// Reading sqlite values

std::string_view TextOf(sqlite3_value* v) {
    // The text must be fetched before its size: sqlite3_value_text may convert the value, and
    // sqlite3_value_bytes then reports the length of the converted form. The view points into
    // memory owned by SQLite, so copy it if it has to outlive the call.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

bool IsNull(sqlite3_value* v) {
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Numbers are spelled out here instead of by SQLite, so that a float gets the form of RealText.
// Blob bytes are copied unchanged.
std::string ValueText(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return RealText(sqlite3_value_double(v));
        case SQLITE_BLOB:
            return std::string(static_cast<const char*>(sqlite3_value_blob(v)),
                               static_cast<std::size_t>(sqlite3_value_bytes(v)));
        default:
            return std::string(TextOf(v));
    }
}

// A date from a text or from a number of days since 1900-01-01 (as T-SQL reads numbers).
std::optional<DateTimeValue> DateOf(sqlite3_value* v) {
    // Callers test for NULL first, since a NULL would otherwise be read here as an empty text.
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const double days = sqlite3_value_double(v);
        // Rounds to whole milliseconds, so a fraction of a day becomes a time: 1.5 is 129600000 ms
        // after 1900-01-01, which is 1900-01-02 12:00.
        const auto ms = static_cast<std::int64_t>(std::llround(days * 86400000.0));
        return FromMillis(DaysFromCivil(1900, 1, 1) * 86400000 + ms, true);
    }
    return ParseDateTime(TextOf(v));
}

// Shared by the date functions for an argument that DateOf cannot read.
const char* kDateError =
    "Conversion failed when converting date and/or time from character string.";

void ResultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass strings that are gone as
    // soon as the function returns.
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------------------------------------
// The functions

void FnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, LocalNowText());
}

// tsql_text(x, length, pad, style): CONVERT/CAST to a character type.
void FnText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0])) return sqlite3_result_null(ctx);
    std::string s;
    // The style matters only for text that reads as a date. Other text passes through unchanged,
    // and numbers ignore the style.
    if (!IsNull(argv[3]) && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        if (auto d = ParseDateTime(TextOf(argv[0])))
            s = FormatDateTime(*d, sqlite3_value_int(argv[3]));
        else
            s = std::string(TextOf(argv[0]));
    } else {
        s = ValueText(argv[0]);
    }
    // A negative length means no limit, so the text is neither cut nor padded.
    const int length = sqlite3_value_int(argv[1]);
    if (length >= 0) {
        s = CutChars(s, static_cast<std::size_t>(length));
        // Fixed-width character types are filled with spaces, counted in characters and not bytes:
        // "ab" with length 5 gets three spaces.
        if (sqlite3_value_int(argv[2])) {
            const std::size_t chars = CharStarts(s).size();
            if (chars < static_cast<std::size_t>(length))
                s.append(static_cast<std::size_t>(length) - chars, ' ');
        }
    }
    ResultText(ctx, s);
}

// tsql_datetime(x, date_only): CONVERT/CAST to datetime or date.
void FnDateTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0])) return sqlite3_result_null(ctx);
    auto d = DateOf(argv[0]);
    if (!d) return sqlite3_result_error(ctx, kDateError, -1);
    // has_time is set to match the requested type, because the fallback style of FormatDateTime
    // uses it to decide whether a time is written. Style 23 is the bare yyyy-mm-dd.
    if (sqlite3_value_int(argv[1])) {
        d->has_time = false;
        ResultText(ctx, FormatDateTime(*d, 23));
    } else {
        d->has_time = true;
        ResultText(ctx, FormatDateTime(*d));
    }
}

// Part names are compared exactly, in lower case and in full, here and in the functions below.
// Abbreviations such as "dd" are not recognised.
bool IsDayOrLarger(std::string_view part) {
    return part == "year" || part == "quarter" || part == "month" || part == "dayofyear" ||
           part == "day" || part == "weekday" || part == "week";
}

// tsql_dateadd(part, n, x). A date without time stays a date for day-sized parts, so that it
// still compares equal to the "yyyy-mm-dd" texts the tables hold.
void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[1]) || IsNull(argv[2])) return sqlite3_result_null(ctx);
    const std::string part(TextOf(argv[0]));
    auto d = DateOf(argv[2]);
    if (!d) return sqlite3_result_error(ctx, kDateError, -1);
    // Drops any fraction of the count toward zero: 1.9 adds 1 and -1.9 adds -1.
    const std::int64_t n = static_cast<std::int64_t>(sqlite3_value_double(argv[1]));
    DateTimeValue r = *d;
    if (part == "year" || part == "quarter" || part == "month") {
        const std::int64_t months = part == "year" ? n * 12 : part == "quarter" ? n * 3 : n;
        // Counts months from year 0 so that carrying between years is one division. For 2024-01-31
        // plus one month, total is 24289, which splits into year 2024 and remainder 1, February.
        const std::int64_t total = static_cast<std::int64_t>(r.year) * 12 + (r.month - 1) + months;
        r.year = static_cast<int>(FloorDiv(total, 12));
        r.month = static_cast<int>(total - FloorDiv(total, 12) * 12) + 1;
        if (r.year < 1 || r.year > 9999)
            return sqlite3_result_error(
                ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
        // The day is pulled back to the end of a shorter month, so 2024-01-31 plus one month is
        // 2024-02-29. The year is checked first and the month is already within 1 to 12, as
        // DaysInMonth needs.
        r.day = std::min(r.day, DaysInMonth(r.year, r.month));
    } else {
        std::int64_t ms = 0;
        if (part == "day" || part == "dayofyear" || part == "weekday")
            ms = n * 86400000;
        else if (part == "week")
            ms = n * 7 * 86400000;
        else if (part == "hour")
            ms = n * 3600000;
        else if (part == "minute")
            ms = n * 60000;
        else if (part == "second")
            ms = n * 1000;
        else if (part == "millisecond")
            ms = n;
        else
            return sqlite3_result_error(ctx, "dateadd: unknown date part", -1);
        // The remaining parts have a fixed length, so adding them to the millisecond count carries
        // through days, months and years by itself.
        r = FromMillis(Millis(r) + ms, r.has_time);
    }
    // Adding hours or less to a bare date gives a result with a time, which would otherwise be
    // left out of the text.
    if (!IsDayOrLarger(part)) r.has_time = true;
    ResultText(ctx, FormatDateTime(r));
}

// tsql_datediff(part, a, b): the number of part boundaries crossed from a to b.
void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[1]) || IsNull(argv[2])) return sqlite3_result_null(ctx);
    const std::string part(TextOf(argv[0]));
    const auto a = DateOf(argv[1]);
    const auto b = DateOf(argv[2]);
    if (!a || !b) return sqlite3_result_error(ctx, kDateError, -1);
    std::int64_t r = 0;
    // Both sides are reduced to a count of whole units and then subtracted, so only boundaries
    // matter and not elapsed time: 2023-12-31 to 2024-01-01 is 1 year. For weeks, 1970-01-04, day
    // 3, was a Sunday, hence the shift by 3. The result is negative when b comes before a.
    if (part == "year")
        r = b->year - a->year;
    else if (part == "quarter")
        r = (b->year * 4 + (b->month - 1) / 3) - (a->year * 4 + (a->month - 1) / 3);
    else if (part == "month")
        r = (b->year * 12 + b->month) - (a->year * 12 + a->month);
    else if (part == "day" || part == "dayofyear" || part == "weekday")
        r = Days(*b) - Days(*a);
    else if (part == "week")
        r = FloorDiv(Days(*b) - 3, 7) - FloorDiv(Days(*a) - 3, 7);  // weeks start on Sunday
    else if (part == "hour")
        r = FloorDiv(Millis(*b), 3600000) - FloorDiv(Millis(*a), 3600000);
    else if (part == "minute")
        r = FloorDiv(Millis(*b), 60000) - FloorDiv(Millis(*a), 60000);
    else if (part == "second")
        r = FloorDiv(Millis(*b), 1000) - FloorDiv(Millis(*a), 1000);
    else if (part == "millisecond")
        r = Millis(*b) - Millis(*a);
    else
        return sqlite3_result_error(ctx, "datediff: unknown date part", -1);
    sqlite3_result_int64(ctx, r);
}

int DatePart(std::string_view part, const DateTimeValue& d) {
    const int yday = static_cast<int>(Days(d) - DaysFromCivil(d.year, 1, 1)) + 1;
    // Day 0 was a Thursday, number 4 when Sunday is 0. The second modulo lifts the negative
    // remainders of days before 1970 into 0 to 6.
    const int wday = static_cast<int>(((Days(d) + 4) % 7 + 7) % 7);  // 0 = Sunday
    if (part == "year") return d.year;
    if (part == "quarter") return (d.month - 1) / 3 + 1;
    if (part == "month") return d.month;
    if (part == "dayofyear") return yday;
    if (part == "day") return d.day;
    if (part == "weekday") return wday + 1;
    // Week 1 begins on 1 January and a new week starts each Sunday. 2024 began on a Monday, so
    // jan1 is 1: Saturday 6 January gives (5 + 1) / 7 + 1 = 1, and Sunday the 7th gives 2.
    if (part == "week") {
        const int jan1 = static_cast<int>(((DaysFromCivil(d.year, 1, 1) + 4) % 7 + 7) % 7);
        return (yday - 1 + jan1) / 7 + 1;
    }
    if (part == "hour") return d.hour;
    if (part == "minute") return d.minute;
    if (part == "second") return d.second;
    return d.millisecond;
}

void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[1])) return sqlite3_result_null(ctx);
    const auto d = DateOf(argv[1]);
    if (!d) return sqlite3_result_error(ctx, kDateError, -1);
    sqlite3_result_int(ctx, DatePart(TextOf(argv[0]), *d));
}

// One body serves three SQL functions: Part 0 is the year, 1 the month and 2 the day.
template <int Part>
void FnYmd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0])) return sqlite3_result_null(ctx);
    const auto d = DateOf(argv[0]);
    if (!d) return sqlite3_result_error(ctx, kDateError, -1);
    sqlite3_result_int(ctx, Part == 0 ? d->year : Part == 1 ? d->month : d->day);
}

// A number read from a value; T-SQL converts character operands of arithmetic to numbers.
bool NumberOf(sqlite3_value* v, std::int64_t& i, double& f, bool& is_int) {
    // Fills i or f and sets is_int to say which one; the other is left untouched. Returns false
    // when a text is not entirely a number.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            i = sqlite3_value_int64(v);
            is_int = true;
            return true;
        case SQLITE_FLOAT:
            f = sqlite3_value_double(v);
            is_int = false;
            return true;
        default: {
            std::string s(TextOf(v));
            const auto b = s.find_first_not_of(' ');
            if (b == std::string::npos) {  // '' converts to 0
                i = 0;
                is_int = true;
                return true;
            }
            // Trailing spaces have to go, because the checks below demand that the conversion
            // stops exactly at the end of the text.
            s = s.substr(b, s.find_last_not_of(' ') - b + 1);
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it, so an old value would look
            // like a failure.
            errno = 0;
            const long long ll = std::strtoll(s.c_str(), &end, 10);
            // Whole numbers are tried first so they stay integers. "1.5" stops at the point and a
            // number too big for 64 bits sets errno; both then go on to strtod.
            if (end && *end == '\0' && errno == 0) {
                i = ll;
                is_int = true;
                return true;
            }
            const double d = std::strtod(s.c_str(), &end);
            if (end && *end == '\0' && !s.empty()) {
                f = d;
                is_int = false;
                return true;
            }
            return false;
        }
    }
}

// tsql_add(a, b): T-SQL "+": text + text concatenates, anything else adds numbers.
void FnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
    const int ta = sqlite3_value_type(argv[0]);
    const int tb = sqlite3_value_type(argv[1]);
    // Concatenation needs text or blob on both sides. The result is a blob only if both are blobs;
    // a mix gives text. With one number the sum is numeric: '5' + 3 is 8.
    if ((ta == SQLITE_TEXT || ta == SQLITE_BLOB) && (tb == SQLITE_TEXT || tb == SQLITE_BLOB)) {
        std::string s = ValueText(argv[0]) + ValueText(argv[1]);
        if (ta == SQLITE_BLOB && tb == SQLITE_BLOB)
            return sqlite3_result_blob(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return ResultText(ctx, s);
    }
    std::int64_t ia = 0, ib = 0;
    double fa = 0, fb = 0;
    bool inta = false, intb = false;
    // Converts both operands with the same code, k choosing the variables to fill, so the error
    // message can quote the operand that failed.
    for (int k = 0; k < 2; ++k) {
        if (!NumberOf(argv[k], k ? ib : ia, k ? fb : fa, k ? intb : inta)) {
            const std::string msg = "Conversion failed when converting the varchar value '" +
                                    std::string(TextOf(argv[k])) + "' to data type int.";
            return sqlite3_result_error(ctx, msg.c_str(), -1);
        }
    }
    // Two integers give an integer. One real operand makes the whole sum real.
    if (inta && intb) return sqlite3_result_int64(ctx, ia + ib);
    sqlite3_result_double(
        ctx, (inta ? static_cast<double>(ia) : fa) + (intb ? static_cast<double>(ib) : fb));
}

void FnLeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
    if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(
            ctx, "Invalid length parameter passed to the LEFT or RIGHT function.", -1);
    const std::string s = ValueText(argv[0]);
    const auto starts = CharStarts(s);
    // Asking for at least as many characters as there are returns the whole text.
    if (static_cast<std::size_t>(n) >= starts.size()) return ResultText(ctx, s);
    if (left) return ResultText(ctx, s.substr(0, starts[static_cast<std::size_t>(n)]));
    ResultText(ctx, s.substr(starts[starts.size() - static_cast<std::size_t>(n)]));
}
void FnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    FnLeftRight(ctx, argv, true);
}
void FnRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
    FnLeftRight(ctx, argv, false);
}

// charindex(find, text[, start]): 1-based character position, ASCII case ignored, 0 when absent.
void FnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
    const std::string find = ValueText(argv[0]);
    const std::string text = ValueText(argv[1]);
    const auto starts = CharStarts(text);
    // A missing or NULL start means 1, and a start below 1 is raised to 1. One past the end skips
    // the loop and gives 0.
    std::int64_t from = argc > 2 && !IsNull(argv[2]) ? sqlite3_value_int64(argv[2]) : 1;
    if (from < 1) from = 1;
    if (find.empty()) return sqlite3_result_int(ctx, 0);
    // Steps through characters but compares bytes, so a match can begin only at a character.
    // Searching 'B' in 'äbc' has starts 0, 2, 3; the match at byte 2 is character index 1,
    // reported as 2.
    for (std::size_t c = static_cast<std::size_t>(from - 1); c < starts.size(); ++c) {
        const std::size_t p = starts[c];
        // Later starts leave even fewer bytes, so the search can end here. This also keeps p + k
        // inside the text.
        if (p + find.size() > text.size()) break;
        bool same = true;
        for (std::size_t k = 0; k < find.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[p + k])) ==
                   std::tolower(static_cast<unsigned char>(find[k]));
        if (same) return sqlite3_result_int64(ctx, static_cast<std::int64_t>(c) + 1);
    }
    sqlite3_result_int(ctx, 0);
}

// replicate(text, n), space(n): the text n times; NULL for a negative count, as in T-SQL.
void Repeat(sqlite3_context* ctx, const std::string& piece, sqlite3_int64 n) {
    if (n < 0) return sqlite3_result_null(ctx);
    // The size is estimated in double, because the integer product could overflow for a huge n and
    // slip under the limit.
    if (static_cast<double>(piece.size()) * static_cast<double>(n) > 100e6)
        return sqlite3_result_error(ctx, "replicate: the result is too long", -1);
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(n));
    for (sqlite3_int64 i = 0; i < n; ++i) out += piece;
    ResultText(ctx, out);
}
void FnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
    Repeat(ctx, ValueText(argv[0]), sqlite3_value_int64(argv[1]));
}
void FnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0])) return sqlite3_result_null(ctx);
    Repeat(ctx, " ", sqlite3_value_int64(argv[0]));
}

// reverse(text): the characters in the opposite order.
void FnReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (IsNull(argv[0])) return sqlite3_result_null(ctx);
    const std::string s = ValueText(argv[0]);
    const auto starts = CharStarts(s);
    std::string out;
    out.reserve(s.size());
    // Whole characters are copied from last to first, so the bytes inside each one keep their
    // order. The test-then-decrement form ends correctly with an unsigned index and does nothing
    // for an empty text.
    for (std::size_t k = starts.size(); k-- > 0;) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
        out.append(s, starts[k], end - starts[k]);
    }
    ResultText(ctx, out);
}

// A function added by other code, kept so it can be installed on each connection set up later.
struct Registered {
    std::string name;
    int nargs;
    SqliteFunction fn;
};
// Guards both lists below. They are returned by reference, so hold it for as long as a list is in
// use.
std::mutex g_registry_mutex;
// A static inside a function is built on first use, so other files can register during their own
// static initialization whatever order they run in.
std::vector<Registered>& Registry() {
    static std::vector<Registered> r;
    return r;
}
std::vector<SqliteInitializer>& Initializers() {
    static std::vector<SqliteInitializer> r;
    return r;
}

// Reads exactly count digits without moving a position. It returns false if the text is too short
// or has another character there, and out may be overwritten even then.
bool Digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) return false;
    out = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        out = out * 10 + (s[k] - '0');
    }
    return true;
}

// 1 or 2 digits at pos; advances pos.
bool SmallNumber(std::string_view s, std::size_t& pos, int& out) {
    std::size_t k = pos;
    out = 0;
    // Stops after two digits. A third stays in the text, where the caller's check for a separator
    // or the end rejects it.
    while (k < s.size() && k < pos + 2 && std::isdigit(static_cast<unsigned char>(s[k])))
        out = out * 10 + (s[k++] - '0');
    if (k == pos) return false;
    pos = k;
    return true;
}

// Reads h:mm with optional seconds and fraction, and leaves pos after the last character used. The
// caller must check that nothing follows. Fields of v may be changed even when it fails.
bool ParseTime(std::string_view s, std::size_t& pos, DateTimeValue& v) {
    if (!SmallNumber(s, pos, v.hour) || pos >= s.size() || s[pos] != ':') return false;
    ++pos;
    if (!SmallNumber(s, pos, v.minute)) return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!SmallNumber(s, pos, v.second)) return false;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            int scale = 100;
            v.millisecond = 0;
            std::size_t k = pos;
            // Digits weigh 100, 10 and 1, so ".5" is 500 ms. From the fourth digit scale is 0: the
            // digits are consumed but dropped, and ".1239" gives 123.
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                if (scale >= 1) v.millisecond += (s[k] - '0') * scale;
                scale /= 10;
                ++k;
            }
            if (k == pos) return false;
            pos = k;
        }
    }
    v.has_time = true;
    return v.hour < 24 && v.minute < 60 && v.second < 60;
}

}  // namespace

// Accepts yyyymmdd, or a year-first date with matching '-', '/' or '.' separators, each with an
// optional time, or a time alone. Surrounding spaces are ignored and a blank text gives a default
// DateTimeValue. Anything else, including trailing characters or a day the month lacks, gives
// nullopt.
std::optional<DateTimeValue> ParseDateTime(std::string_view text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return DateTimeValue{};
    std::string_view s = text.substr(b, text.find_last_not_of(' ') - b + 1);
    DateTimeValue v;
    std::size_t pos = 0;
    if (s.size() >= 8 && Digits(s, 0, 8, v.year) &&
        (s.size() == 8 || !std::isdigit(static_cast<unsigned char>(s[8])))) {
        // yyyymmdd
        v.month = v.year / 100 % 100;
        // All eight digits were read into year, so month and day are taken out before it is cut
        // down: 20240305 gives month 3, day 5 and then year 2024.
        v.day = v.year % 100;
        v.year /= 10000;
        pos = 8;
    } else if (Digits(s, 0, 4, v.year) && s.size() > 4 &&
               (s[4] == '-' || s[4] == '/' || s[4] == '.')) {
        const char sep = s[4];
        pos = 5;
        if (!SmallNumber(s, pos, v.month) || pos >= s.size() || s[pos] != sep) return std::nullopt;
        ++pos;
        if (!SmallNumber(s, pos, v.day)) return std::nullopt;
    } else {
        // A time alone.
        if (!ParseTime(s, pos, v) || pos != s.size()) return std::nullopt;
        return v;
    }
    // The month test must come before DaysInMonth, which uses the month as a table index.
    if (v.year < 1 || v.month < 1 || v.month > 12 || v.day < 1 ||
        v.day > DaysInMonth(v.year, v.month))
        return std::nullopt;
    // Once a separator follows the date, a complete time is required up to the end of the text.
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
        if (!ParseTime(s, pos, v) || pos != s.size()) return std::nullopt;
    }
    return v;
}

// The style numbers are those of T-SQL CONVERT. Fields are zero-padded, so texts of one year-first
// style sort in date order for four-digit years.
std::string FormatDateTime(const DateTimeValue& v, int style) {
    char buf[64];
    switch (style) {
        case 23:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
            break;
        case 102:
            std::snprintf(buf, sizeof buf, "%04d.%02d.%02d", v.year, v.month, v.day);
            break;
        case 111:
            std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", v.year, v.month, v.day);
            break;
        case 112:
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.year, v.month, v.day);
            break;
        case 108:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second);
            break;
        case 20:
        case 120:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day,
                          v.hour, v.minute, v.second);
            break;
        case 21:
        case 121:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", v.year, v.month,
                          v.day, v.hour, v.minute, v.second, v.millisecond);
            break;
        case 126:
            // Milliseconds appear only when they are not zero, here and in the fallback style.
            if (v.millisecond)
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", v.year,
                              v.month, v.day, v.hour, v.minute, v.second, v.millisecond);
            else
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", v.year, v.month,
                              v.day, v.hour, v.minute, v.second);
            break;
        // Any other style gives yyyy-mm-dd, followed by the time only when has_time is set.
        default:
            if (!v.has_time)
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month, v.day);
            else if (v.millisecond)
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", v.year,
                              v.month, v.day, v.hour, v.minute, v.second, v.millisecond);
            else
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month,
                              v.day, v.hour, v.minute, v.second);
    }
    return buf;
}

// The server's local time in whole seconds, in the same layout as the fallback style of
// FormatDateTime. localtime_r fills a caller's buffer, so threads do not share one.
std::string LocalNowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, and 2.0 as 2.
// Not every double survives a round trip through this text.
std::string RealText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Only records the function. Connections already set up do not get it; it takes effect at the next
// RegisterTsqlFunctions.
void RegisterSqliteFunction(std::string name, int nargs, SqliteFunction fn) {
    std::lock_guard lock(g_registry_mutex);
    Registry().push_back({std::move(name), nargs, fn});
}

void AddSqliteInitializer(SqliteInitializer init) {
    std::lock_guard lock(g_registry_mutex);
    // The same initializer is kept once, compared by pointer, so adding it again does not run it
    // twice per connection.
    for (SqliteInitializer known : Initializers())
        if (known == init) return;
    Initializers().push_back(init);
}

void RegisterTsqlFunctions(sqlite3* db) {
    struct Def {
        const char* name;
        int nargs;
        SqliteFunction fn;
        // Tells SQLite that equal arguments give equal results, so it may reuse one. getdate must
        // not claim this, as its result changes with the clock.
        bool deterministic;
    };
    // SQLite tells functions apart by name and argument count, which is why charindex has an entry
    // for each of its two forms.
    static const Def kDefs[] = {
        {"getdate", 0, FnGetDate, false},       {"tsql_text", 4, FnText, true},
        {"tsql_datetime", 2, FnDateTime, true}, {"tsql_dateadd", 3, FnDateAdd, true},
        {"tsql_datediff", 3, FnDateDiff, true}, {"tsql_datepart", 2, FnDatePart, true},
        {"tsql_add", 2, FnAdd, true},           {"tsql_left", 2, FnLeft, true},
        {"tsql_right", 2, FnRight, true},       {"charindex", 2, FnCharIndex, true},
        {"charindex", 3, FnCharIndex, true},    {"year", 1, FnYmd<0>, true},
        {"month", 1, FnYmd<1>, true},           {"day", 1, FnYmd<2>, true},
        {"replicate", 2, FnReplicate, true},    {"space", 1, FnSpace, true},
        {"reverse", 1, FnReverse, true},
    };
    for (const Def& d : kDefs) {
        const int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, d.name, d.nargs, flags, nullptr, d.fn, nullptr, nullptr,
                                   nullptr);
    }
    // Added functions come after the built-in ones, so one with the same name and argument count
    // replaces the built-in on this connection.
    std::lock_guard lock(g_registry_mutex);
    for (const Registered& r : Registry())
        sqlite3_create_function_v2(db, r.name.c_str(), r.nargs, SQLITE_UTF8, nullptr, r.fn, nullptr,
                                   nullptr, nullptr);
    // Initializers run last, when all the functions are in place. The mutex is still held and is
    // not recursive, so an initializer must not call RegisterSqliteFunction or
    // AddSqliteInitializer.
    for (SqliteInitializer init : Initializers()) init(db);
}

}  // namespace orvane::db::sqlite
