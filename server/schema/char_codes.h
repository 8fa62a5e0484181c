#pragma once
// The generated character table behind GetCode: one row per character, sorted by code point.

#include <cstddef>

namespace orvane::server::schema::detail {

struct CharCode {
    char32_t cp;
    char py;  // pinyin initial, upper case; 0 when unknown
    char wb;  // first key of the Wubi-86 code, upper case; 0 when unknown
};

extern const CharCode kCharCodes[];
extern const std::size_t kCharCodeCount;

}  // namespace orvane::server::schema::detail
