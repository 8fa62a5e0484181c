#pragma once
// Byte buffers and little-endian readers/writers shared by every wire structure.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::protocol {

// Every buffer on the wire is a byte string; std::string keeps texts and streams one type.
using Bytes = std::string;

// Names (commands, tables, columns, fields) compare ignoring ASCII letter case.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A name folded the way SameName compares it (for keys of name lookups).
inline std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Raised when a buffer ends before a structure read from it is complete.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void I64(std::int64_t v) { Raw(&v, 8); }
    void F64(double v) { Raw(&v, 8); }
    // 32-bit length, then the bytes.
    void Text(std::string_view s) {
        I32(static_cast<std::int32_t>(s.size()));
        out_.append(s);
    }
    void Append(std::string_view s) { out_.append(s); }

private:
    // The host is little-endian (x86-64, arm64); the wire layout is too.
    void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    Bytes& out_;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}

    std::size_t Remaining() const { return in_.size() - pos_; }
    std::size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= in_.size(); }

    std::uint8_t U8() { return static_cast<std::uint8_t>(*Take(1)); }
    std::uint16_t U16() { return Get<std::uint16_t>(); }
    std::int32_t I32() { return Get<std::int32_t>(); }
    std::uint32_t U32() { return Get<std::uint32_t>(); }
    std::int64_t I64() { return Get<std::int64_t>(); }
    double F64() { return Get<double>(); }
    std::string_view View(std::size_t n) { return {Take(n), n}; }
    void Skip(std::size_t n) { Take(n); }
    // 32-bit length, then that many bytes; a negative or overlong length is a read error.
    std::string Text() {
        const std::int32_t n = I32();
        if (n < 0) throw ReadError("数据格式错误：负的长度");
        return std::string(View(static_cast<std::size_t>(n)));
    }

private:
    template <typename T>
    T Get() {
        T v;
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    const char* Take(std::size_t n) {
        if (n > Remaining()) throw ReadError("数据不完整");
        const char* p = in_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace orvane::protocol
