// Build-time generator: reads the Wubi-86 and pinyin dictionaries of the Rime data packages
// (rime-data-wubi, rime-data-pinyin-simp) and writes
//   - a C++ source with one sorted table {code point, pinyin initial, wubi first key}
//   - a T-SQL script filling dbo.DictCharCode with the same data (BMP characters only)
//   - the same for PostgreSQL's DictCharCode (every character).
//   gen_char_codes WUBI86_DICT PINYIN_DICT OUT_CPP OUT_MSSQL OUT_POSTGRESQL

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Decodes text when it holds exactly one UTF-8 encoded code point; 0 otherwise.
char32_t SingleCodePoint(const std::string& s) {
    // Zero doubles as the "not a single character" answer; both callers in main drop results below
    // 0x80, so it needs no separate test there.
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        len = 1;
        cp = b0;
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
        return 0;
    }
    // The first byte fixes the length, and the whole string must match it. A dictionary entry for
    // a word of two three-byte characters has 6 bytes, not 3, and gives 0.
    if (s.size() != len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// Empty fields between tabs are kept, so column positions hold. A tab at the very end adds no
// empty field: "a" followed by a tab gives one column.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(line);
    while (std::getline(in, cur, '\t')) out.push_back(cur);
    return out;
}

// Calls fn(text, code, weight) for every entry line after the "..." header end.
template <typename Fn>
void ReadRimeDict(const std::string& path, Fn fn) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        // Without this, a file with CRLF line ends would never match the "..." line, and its codes
        // could carry a stray carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!body) {
            if (line == "...") body = true;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const auto cols = SplitTabs(line);
        // An entry without a code column is of no use to the callers.
        if (cols.size() < 2) continue;
        long long weight = 0;
        if (cols.size() >= 3) {
            try {
                weight = std::stoll(cols[2]);
            } catch (...) {
                // A weight that is not a number or does not fit counts as 0, the same as a missing
                // one, so the entry still takes part.
                weight = 0;
            }
        }
        fn(cols[0], cols[1], weight);
    }
    // Reaching the end without "..." means the file is not in the expected format. A body with no
    // entries passes here and is left to the size check in main.
    if (!body) throw std::runtime_error(path + ": no dictionary body");
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The inverse of SingleCodePoint, used to write characters into the SQL scripts. U+4E2D takes the
// three-byte branch: 0xE0 | 0x4, 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD.
std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// Reads both dictionaries into maps by character, merges them into one table, then writes that
// table in three forms. A wrong argument count exits with 2 and a failure along the way with 1, so
// a build can stop on either.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: gen_char_codes WUBI86_DICT PINYIN_DICT OUT_CPP OUT_MSSQL OUT_POSTGRESQL\n";
        return 2;
    }
    try {
        struct Wubi {
            std::string code;
        };
        struct Pinyin {
            std::string code;
            // Starting below zero lets a first reading with weight 0 win over the empty entry.
            long long weight = -1;
        };
        std::map<char32_t, Wubi> wubi;
        std::map<char32_t, Pinyin> pinyin;

        // Short codes (jianma) are not always prefixes of the full code, so keep the longest.
        ReadRimeDict(argv[1], [&](const std::string& text, const std::string& code, long long) {
            const char32_t cp = SingleCodePoint(text);
            // This drops words and ASCII (cp below 0x80) and codes that do not begin with a to y,
            // the keys Wubi codes are made of.
            if (cp < 0x80 || code.empty() || code[0] < 'a' || code[0] > 'y') return;
            auto& w = wubi[cp];
            // Strictly longer, so among codes of equal length the first in the file stays. Codes
            // of 2, 4 and 4 letters keep the second.
            if (code.size() > w.code.size()) w.code = code;
        });
        // A character with several readings takes its most frequent one.
        ReadRimeDict(argv[2],
                     [&](const std::string& text, const std::string& code, long long weight) {
                         const char32_t cp = SingleCodePoint(text);
                         if (cp < 0x80 || code.empty() || code[0] < 'a' || code[0] > 'z') return;
                         auto& p = pinyin[cp];
                         // On equal weights the earlier reading stays: weights 10, 300, 300 select
                         // the second.
                         if (weight > p.weight) {
                             p.weight = weight;
                             p.code = code;
                         }
                     });

        // First is the pinyin initial, second the Wubi key. A character found in one dictionary
        // alone still gets a row, its other letter left at the zero the map initialises it to. The
        // map's key order is what gives the generated C++ table the sorting its binary search
        // depends on.
        std::map<char32_t, std::pair<char, char>> table;
        for (const auto& [cp, w] : wubi) table[cp].second = Upper(w.code[0]);
        for (const auto& [cp, p] : pinyin) table[cp].first = Upper(p.code[0]);
        // A plausibility check, made before the first output is opened, so that a wrong or
        // truncated dictionary does not overwrite earlier results with a nearly empty table.
        if (table.size() < 5000) throw std::runtime_error("dictionaries yield too few characters");

        std::ofstream cpp(argv[3], std::ios::trunc);
        cpp << "// Generated by gen_char_codes from the Rime Wubi-86 and pinyin dictionaries.\n"
               "#include \"server/schema/char_codes.h\"\n\n"
               "namespace orvane::server::schema::detail {\n\n"
               "const CharCode kCharCodes[] = {\n";
        for (const auto& [cp, codes] : table) {
            // The hex setting sticks to the stream, so it is switched back to decimal right after
            // the code point. A missing letter is written as a plain 0, the value GetCode skips.
            cpp << "    {0x" << std::hex << static_cast<std::uint32_t>(cp) << std::dec << ", "
                << (codes.first ? "'" + std::string(1, codes.first) + "'" : std::string("0"))
                << ", "
                << (codes.second ? "'" + std::string(1, codes.second) + "'" : std::string("0"))
                << "},\n";
        }
        cpp << "};\n\nconst std::size_t kCharCodeCount = sizeof(kCharCodes) / "
               "sizeof(kCharCodes[0]);\n\n"
               "}  // namespace orvane::server::schema::detail\n";
        // Opening is not checked separately; a stream that failed to open is also in a failed
        // state here.
        if (!cpp) throw std::runtime_error(std::string("cannot write ") + argv[3]);

        std::ofstream sql(argv[4], std::ios::trunc);
        // The script empties the table before filling it, so it can be run again without
        // duplicating rows.
        sql << "-- Generated by gen_char_codes: character codes for dbo.FGetCode (UTF-8; run with\n"
               "-- sqlcmd -f 65001 after mssql.sql).\n"
               "set nocount on\ndelete from DictCharCode\nGO\n";
        std::size_t n = 0;
        for (const auto& [cp, codes] : table) {
            if (cp > 0xFFFF || cp < 0x80) continue;  // nchar(1) holds one UTF-16 unit
            // SQL Server accepts at most 1000 rows in one INSERT ... VALUES list, so a new
            // statement begins at row 0, 1000, 2000 and so on. The first has nothing to close;
            // later ones first end the previous batch with GO. Other rows just continue the list
            // with a comma.
            sql << (n % 1000 == 0 ? (n ? "\nGO\ninsert into DictCharCode(Hz,Py,Wb) values\n"
                                       : "insert into DictCharCode(Hz,Py,Wb) values\n")
                                  : ",\n");
            // The N prefix marks a Unicode literal; without it characters could be lost in the
            // database's code page. No quote needs escaping, since ASCII characters were skipped
            // above.
            sql << "(N'" << Utf8(cp) << "',"
                << (codes.first ? "'" + std::string(1, codes.first) + "'" : std::string("null"))
                << ","
                << (codes.second ? "'" + std::string(1, codes.second) + "'" : std::string("null"))
                << ")";
            ++n;
        }
        // Ends the last batch, which the loop leaves open.
        sql << "\nGO\n";
        if (!sql) throw std::runtime_error(std::string("cannot write ") + argv[4]);

        std::ofstream pg(argv[5], std::ios::trunc);
        pg << "-- Generated by gen_char_codes: character codes for FGetCode (run after postgresql.sql).\n"
              "delete from DictCharCode;\n";
        // Counting starts afresh, as this script also takes characters above U+FFFF and its groups
        // of 1000 need not match those above.
        n = 0;
        for (const auto& [cp, codes] : table) {
            if (cp < 0x80) continue;
            // Same grouping as in the T-SQL script, but a semicolon ends each statement: row 1000
            // closes the first list and opens the second.
            pg << (n % 1000 == 0 ? (n ? ";\ninsert into DictCharCode(Hz,Py,Wb) values\n"
                                      : "insert into DictCharCode(Hz,Py,Wb) values\n")
                                 : ",\n");
            pg << "('" << Utf8(cp) << "',"
               << (codes.first ? "'" + std::string(1, codes.first) + "'" : std::string("null")) << ","
               << (codes.second ? "'" + std::string(1, codes.second) + "'" : std::string("null")) << ")";
            ++n;
        }
        pg << ";\n";
        if (!pg) throw std::runtime_error(std::string("cannot write ") + argv[5]);
    } catch (const std::exception& e) {
        std::cerr << "gen_char_codes: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
