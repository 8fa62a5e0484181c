#pragma once
// Text conversion between UTF-8 (the programs' own texts) and a code page (the database's, the
// ANSI code page of the machine). Bytes that cannot be converted become '?': a bad byte in a
// database text must not fail a whole query.

#include <iconv.h>

#include <string>
#include <string_view>

namespace orvane::protocol {

// The code page of the machine's ANSI texts, process-wide ("UTF-8" unless set). Set once at start.
void SetSystemCodePage(std::string code_page);
std::string SystemCodePage();

// True when the code page names UTF-8 itself, so no conversion is needed.
bool IsUtf8CodePage(std::string_view code_page);

// Explicit code pages ("GBK", "CP936", "936", "UTF-8", any name iconv knows).
// An unknown code page raises std::runtime_error.
std::string ToUtf8(std::string_view text, std::string_view code_page);
std::string FromUtf8(std::string_view text, std::string_view code_page);

// The same with the system code page: the "from ANSI" and "to ANSI" of the client's calls.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// The longest prefix of s that has at most max_bytes bytes and does not end inside a UTF-8
// character (a cut never leaves half a character).
std::string_view CutUtf8(std::string_view s, std::size_t max_bytes);

// One conversion direction held open for many texts (one iconv descriptor). Not shareable between
// threads; each user owns its own.
class CodePageConverter {
  public:
    // from/to are code page names; equal or both UTF-8 means plain copying.
    CodePageConverter(std::string_view from, std::string_view to);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    bool Identity() const { return cd_ == reinterpret_cast<iconv_t>(-1); }
    // Appends the converted text to out.
    void Append(std::string_view text, std::string& out);
    std::string Convert(std::string_view text) {
        std::string out;
        Append(text, out);
        return out;
    }

  private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    bool from_utf8_ = false;
    bool ascii_safe_ = false;
};

}  // namespace orvane::protocol
