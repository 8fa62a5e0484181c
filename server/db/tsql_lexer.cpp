/*
 * Cuts a T-SQL text into a flat token list in one left-to-right pass, bringing names and some
 * operators to one spelling. Tokenize first asks IsUtf8 how the whole text is encoded, then picks
 * a branch by the byte at the cursor; each branch consumes at least one byte, so the loop ends.
 * Input it cannot read raises through Unsupported, so a partial list is never returned.
 */
#include "server/db/tsql_lexer.h"

#include <cctype>

#include "server/db/database.h"

namespace orvane::db {
namespace {

[[noreturn]] void Unsupported(const std::string& what) {
    throw DbError("不支持的SQL: " + what, DbError::Kind::Unsupported);
}

// Bytes from 0x80 up count as letters, which keeps UTF-8 and double-byte names whole. The unsigned
// parameter matters: std::isalpha is undefined for negative char values.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
// '$' and '#' continue a name but cannot begin one; at the start of a token they reach the default
// case of Tokenize and raise.
bool IsIdentChar(unsigned char c) {
    return IsIdentStart(c) || std::isdigit(c) || c == '$' || c == '#' || c == '@';
}

}  // namespace

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        // Refuses a stray continuation byte and a sequence cut off by the end: with 0xE4 as the
        // last byte, extra is 2 and i + 2 lies past the text. The loop below relies on this bound.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Reads 0 past the end, so branches can look ahead without a bounds check. Loops that wait for
    // a closing quote or bracket still test i >= n, because 0 never closes them.
    auto at = [&](std::size_t k) -> unsigned char {
        return k < n ? static_cast<unsigned char>(s[k]) : 0;
    };
    // Texts in a double-byte code page (GBK): a lead byte takes the next byte with it, whatever
    // it is, so that a trail byte such as '[' or '|' never splits a name.
    const bool dbcs = !IsUtf8(s);
    // A lead byte at the very end has no partner and counts as a single byte, so skipping a pair
    // cannot carry i past n.
    auto pair_at = [&](std::size_t k) { return dbcs && at(k) >= 0x81 && k + 1 < n; };
    while (i < n) {
        const unsigned char c = at(i);
        const std::size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(at(i))) ++i;
            out.push_back({Tk::Space, std::string(s.substr(start, i - start))});
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < n && at(i) != '\n') ++i;
            out.push_back({Tk::Comment, std::string(s.substr(start, i - start))});
        } else if (c == '/' && at(i + 1) == '*') {
            const std::size_t close = s.find("*/", i + 2);
            if (close == std::string_view::npos) Unsupported("未结束的注释");
            i = close + 2;
            out.push_back({Tk::Comment, std::string(s.substr(start, i - start))});
        } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'')) {
            if (c != '\'') ++i;  // N'...' is plain text here: SQLite texts are Unicode already
            // Marks the opening quote after any N, so N'it''s' yields 'it''s'. This branch must
            // precede the identifier branch, which would take the N as a Word.
            const std::size_t body = i;
            ++i;
            for (;;) {
                if (i >= n) Unsupported("未结束的字符串");
                // A doubled quote stays in the token as written. Pairs need no care here, as GBK
                // trail bytes start at 0x40, above the quote character.
                if (at(i) == '\'') {
                    if (at(i + 1) == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tk::String, std::string(s.substr(body, i - body))});
        } else if (c == '[') {
            // Rebuilds the name in double quotes: [a]]b] becomes "a]b", and [a"b] becomes "a""b".
            std::string name = "\"";
            ++i;
            for (;;) {
                if (i >= n) Unsupported("未结束的方括号名称");
                if (at(i) == ']') {
                    if (at(i + 1) == ']') {
                        name += ']';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (at(i) == '"') name += '"';
                // Copies the lead byte, leaving its trail byte to the next line, so a trail byte
                // of 0x5D is not taken for the closing ']'.
                if (pair_at(i)) name += s[i++];
                name += s[i++];
            }
            out.push_back({Tk::Name, name + "\""});
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= n) Unsupported("未结束的引号名称");
                if (at(i) == '"') {
                    if (at(i + 1) == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tk::Name, std::string(s.substr(start, i - start))});
        } else if (std::isdigit(c) || (c == '.' && std::isdigit(at(i + 1)))) {
            // Refused before the digit loop, which would split 0x1F into Number 0 and Word x1F.
            if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) Unsupported("十六进制常量");
            while (std::isdigit(at(i))) ++i;
            if (at(i) == '.') {
                ++i;
                while (std::isdigit(at(i))) ++i;
            }
            if ((at(i) == 'e' || at(i) == 'E') &&
                (std::isdigit(at(i + 1)) ||
                 ((at(i + 1) == '+' || at(i + 1) == '-') && std::isdigit(at(i + 2))))) {
                // Skips the 'e' and the sign or first digit already checked: in 1e-3 this lands on
                // the 3. For a bare 1e the condition fails, giving Number 1 and Word e.
                i += 2;
                while (std::isdigit(at(i))) ++i;
            }
            out.push_back({Tk::Number, std::string(s.substr(start, i - start))});
        } else if (c == '@') {
            ++i;
            if (at(i) == '@') ++i;
            while (i < n && IsIdentChar(at(i))) ++i;
            out.push_back({Tk::Variable, std::string(s.substr(start, i - start))});
        } else if (IsIdentStart(c)) {
            bool odd_trail = false;  // a trail byte SQLite would not read as part of a name
            while (i < n && IsIdentChar(at(i))) {
                if (pair_at(i)) {
                    odd_trail |= !IsIdentChar(at(i + 1));
                    ++i;
                }
                ++i;
            }
            // A pair such as 0xD5 0x5B contains a '[' byte, so its whole word is double-quoted and
            // becomes a Name.
            const std::string word(s.substr(start, i - start));
            if (odd_trail)
                out.push_back({Tk::Name, "\"" + word + "\""});
            else
                out.push_back({Tk::Word, word});
        } else {
            ++i;
            switch (c) {
                case '(':
                    out.push_back({Tk::LParen, "("});
                    break;
                case ')':
                    out.push_back({Tk::RParen, ")"});
                    break;
                case ',':
                    out.push_back({Tk::Comma, ","});
                    break;
                case '.':
                    out.push_back({Tk::Dot, "."});
                    break;
                case ';':
                    out.push_back({Tk::Semi, ";"});
                    break;
                case '?':
                    out.push_back({Tk::Param, "?"});
                    break;
                case '<':
                case '>':
                case '!': {
                    std::string op(1, static_cast<char>(c));
                    const unsigned char d = at(i);
                    if (d == '=' || (c == '<' && d == '>') ||
                        (c == '!' && (d == '<' || d == '>'))) {
                        op += static_cast<char>(d);
                        ++i;
                    }
                    if (op == "!<") op = ">=";  // T-SQL "not less than"
                    if (op == "!>") op = "<=";
                    if (op == "!") Unsupported("运算符 !");
                    out.push_back({Tk::Op, op});
                    break;
                }
                case '=':
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                case '&':
                case '|':
                case '^':
                case '~':
                    // Each is a token of its own, so += arrives as '+' then '='. '-' and '/' get
                    // here only when they do not open a comment.
                    out.push_back({Tk::Op, std::string(1, static_cast<char>(c))});
                    break;
                default:
                    Unsupported(std::string("字符 ") + static_cast<char>(c));
            }
        }
    }
    return out;
}

}  // namespace orvane::db
