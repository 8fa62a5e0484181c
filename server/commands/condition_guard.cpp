#include "server/commands/condition_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string>

namespace orvane::server {
namespace {

constexpr std::array<std::string_view, 25> kStatementWords = {
    "select", "insert",   "update",  "delete",   "drop",      "alter",      "create",
    "exec",   "execute",  "declare", "union",    "into",      "merge",      "truncate",
    "grant",  "revoke",   "waitfor", "shutdown", "backup",    "restore",    "openrowset",
    "opendatasource", "openquery", "bulk", "dbcc",
};

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '@' || c == '#' || c >= 0x80; }

bool IsStatementWord(std::string word) {
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word.rfind("xp_", 0) == 0 || word.rfind("sp_", 0) == 0) return true;
    return std::find(kStatementWords.begin(), kStatementWords.end(), word) != kStatementWords.end();
}

}  // namespace

bool IsSafeCondition(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\'') {
            // A literal runs to the next lone quote; '' is a quote inside it.
            ++i;
            for (;;) {
                if (i >= s.size()) return false;  // unterminated
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == ';' || c == '\0' || c == '"' || c == '`' || c == '\\') return false;
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') return false;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') return false;
        if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') return false;
        if (c == '[') {
            // A bracketed name is an identifier; it must close on the same name.
            const std::size_t end = s.find(']', i);
            if (end == std::string_view::npos) return false;
            if (IsStatementWord(std::string(s.substr(i + 1, end - i - 1)))) return false;
            i = end + 1;
            continue;
        }
        if (IsWordByte(c)) {
            std::size_t j = i;
            while (j < s.size() && IsWordByte(static_cast<unsigned char>(s[j]))) ++j;
            // N'text' is a literal: the N is a prefix, not a word of its own.
            if (IsStatementWord(std::string(s.substr(i, j - i)))) return false;
            i = j;
            continue;
        }
        ++i;
    }
    return true;
}

void CheckCondition(std::string_view condition) {
    if (!IsSafeCondition(condition)) throw std::runtime_error("查询条件不合法");
}

}  // namespace orvane::server
