#pragma once
// Small routines that several screens share.

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::client {

// A money amount in Chinese capital numerals, as printed on receipts ("壹佰元整").
// The amount is rounded to four decimals first.
QString CapitalAmount(double amount);
// The same for an amount held in ten-thousandths (fixed-point money).
QString CapitalAmountFixed(std::int64_t ten_thousandths);

// Money and quantities in fixed point: whole ten-thousandths of a unit, so that sums and
// differences are exact. "12.5" is 125000; digits beyond the fourth decimal round half away
// from zero. Empty text, anything but "[+-]digits[.digits]" and amounts beyond 10^14 give none.
std::optional<std::int64_t> ParseFixed(const QString& text);
// A fixed-point amount with the given decimals (0 to 4), rounded half away from zero: "12.50".
QString FixedText(std::int64_t ten_thousandths, int decimals = 2);

// The date of a date-time as the wire carries it (days since 1899-12-30).
QDate DateOf(double date_time);

// A new GUID in its braced, upper-case textual form.
QString NewGuidText();

// MD5 of the text's UTF-8 bytes as 32 upper-case hexadecimal digits.
QString Md5Hex(const QString& text);

// "a.b.c.d" of the version embedded in an executable; "0.0.0.0" when it has none.
QString GetFileVersion(const QString& path);

}  // namespace orvane::client
