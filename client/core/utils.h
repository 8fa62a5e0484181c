#pragma once
// Small routines that several screens share.

#include <QColor>
#include <QDate>
#include <QString>
#include <cstdint>
#include <string>

namespace orvane::client {

// A money amount in Chinese capital numerals, as printed on receipts ("壹佰元整").
// The amount is rounded to four decimals first.
QString CapitalAmount(double amount);
// The same for an amount held in ten-thousandths (fixed-point money).
QString CapitalAmountFixed(std::int64_t ten_thousandths);

// The date of a date-time as the wire carries it (days since 1899-12-30, as "GetDBDate"
// answers it), and that date as "yyyy-mm-dd".
QDate DateOf(double date_time);
QString DayText(double date_time);

// A new GUID in its braced, upper-case textual form.
QString NewGuidText();

// MD5 of the text's UTF-8 bytes as 32 upper-case hexadecimal digits.
QString Md5Hex(const QString& text);

// "a.b.c.d" of the version embedded in an executable; "0.0.0.0" when it has none.
QString GetFileVersion(const QString& path);

// A colour named as the settings name it: "clRed" and the other standard names, "$00BBGGRR"
// or "#RRGGBB"; an invalid colour for anything else.
QColor ColorFromName(const QString& name);
// The colour with which screens mark unfinished records ([Color] Unfinished, red by default).
QColor UnfinishedColor();

}  // namespace orvane::client
