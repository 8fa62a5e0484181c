#include "protocol/codepage.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace orvane::protocol {
namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

std::mutex g_system_mutex;
std::string g_system_code_page = "UTF-8";

// Upper-case, trimmed; a bare number is a Windows code page ("936" -> "CP936").
std::string Normalize(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    std::string n;
    bool digits = !name.empty();
    for (char c : name) {
        n.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        digits = digits && c >= '0' && c <= '9';
    }
    if (n == "65001" || n == "UTF8" || n == "CP65001") return "UTF-8";
    if (digits) return "CP" + n;
    return n;
}

bool AllAscii(std::string_view s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80) return false;
    return true;
}

// Length of the UTF-8 sequence starting at p (1 for a stray byte), never past end.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
    std::size_t n = 1;
    while (n < left && n < 4 && (p[n] & 0xC0) == 0x80) ++n;
    return n;
}

struct CachedConverters {
    std::map<std::pair<std::string, std::string>, std::unique_ptr<CodePageConverter>> map;
};

// One converter per direction and thread: iconv descriptors are not thread-safe.
CodePageConverter& Cached(std::string_view from, std::string_view to) {
    thread_local CachedConverters cache;
    auto key = std::make_pair(Normalize(from), Normalize(to));
    auto it = cache.map.find(key);
    if (it != cache.map.end()) return *it->second;
    if (cache.map.size() >= 16) cache.map.clear();
    auto conv = std::make_unique<CodePageConverter>(key.first, key.second);
    return *cache.map.emplace(std::move(key), std::move(conv)).first->second;
}

}  // namespace

void SetSystemCodePage(std::string code_page) {
    std::lock_guard lock(g_system_mutex);
    g_system_code_page = code_page.empty() ? std::string("UTF-8") : std::move(code_page);
}

std::string SystemCodePage() {
    std::lock_guard lock(g_system_mutex);
    return g_system_code_page;
}

bool IsUtf8CodePage(std::string_view code_page) {
    return Normalize(code_page) == "UTF-8";
}

std::string ToUtf8(std::string_view text, std::string_view code_page) {
    if (IsUtf8CodePage(code_page)) return std::string(text);
    return Cached(code_page, "UTF-8").Convert(text);
}

std::string FromUtf8(std::string_view text, std::string_view code_page) {
    if (IsUtf8CodePage(code_page)) return std::string(text);
    return Cached("UTF-8", code_page).Convert(text);
}

std::string AnsiToUtf8(std::string_view text) {
    return ToUtf8(text, SystemCodePage());
}

std::string Utf8ToAnsi(std::string_view text) {
    return FromUtf8(text, SystemCodePage());
}

std::string_view CutUtf8(std::string_view s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    std::size_t n = max_bytes;
    // s[n] is the first byte dropped; when it continues a character, that character goes too.
    std::size_t k = n;
    while (k > 0 && n - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    if (k < n && static_cast<unsigned char>(s[k]) >= 0xC0) n = k;
    return s.substr(0, n);
}

CodePageConverter::CodePageConverter(std::string_view from, std::string_view to) {
    const std::string f = Normalize(from);
    const std::string t = Normalize(to);
    if (f == t) return;
    cd_ = iconv_open(t.c_str(), f.c_str());
    if (cd_ == kNoIconv) throw std::runtime_error("不支持的代码页：" + f + " -> " + t);
    from_utf8_ = f == "UTF-8";
    // The ASCII shortcut holds only for code pages that keep ASCII bytes as they are.
    std::string probe;
    for (int c = 1; c < 128; ++c) probe.push_back(static_cast<char>(c));
    ascii_safe_ = false;
    std::string converted;
    Append(probe, converted);
    ascii_safe_ = converted == probe;
}

CodePageConverter::~CodePageConverter() {
    if (cd_ != kNoIconv) iconv_close(cd_);
}

void CodePageConverter::Append(std::string_view text, std::string& out) {
    // Both sides of every code page in use keep ASCII as it is; most database texts are ASCII.
    if (Identity() || (ascii_safe_ && AllAscii(text))) {
        out.append(text);
        return;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    std::size_t used = out.size();
    out.resize(used + text.size() * 2 + 16);
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dst_left = out.size() - used;
        const std::size_t rc = iconv(cd_, &in, &in_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (rc != static_cast<std::size_t>(-1)) {
            // Flush any shift state.
            dst = out.data() + used;
            dst_left = out.size() - used;
            if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1)) {
                used = out.size() - dst_left;
                break;
            }
            out.resize(out.size() + 16);
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() + in_left * 2 + 16);
            continue;
        }
        // EILSEQ (bad or unrepresentable input) or EINVAL (cut at the end): one '?' for the
        // offending character, then go on after it.
        if (out.size() - used < 1) out.resize(out.size() + 16);
        out[used++] = '?';
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const std::size_t skip = errno == EINVAL ? in_left
                                 : from_utf8_    ? Utf8SequenceLength(p, in_left)
                                                 : 1;
        in += skip;
        in_left -= skip;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (in_left == 0) break;
    }
    out.resize(used);
}

}  // namespace orvane::protocol
