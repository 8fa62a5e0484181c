/*
 * Reads the version note out of an ELF executable by walking its section table by hand.
 * FileVersion opens the file, measures it and hands the stream to Find, which checks the
 * identification bytes, locates the section names and then looks for the version section. Header
 * fields go through ElfReader, which checks ranges against the file size and undoes the byte
 * order. An empty string from Find means no valid note, and FileVersion turns it, or an exception,
 * into the fallback text.
 */
#include "protocol/file_version.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace orvane::protocol {
namespace {

// Reads fixed-size fields of either byte order from a whole-file view.
class ElfReader {
  public:
    ElfReader(std::ifstream& in, std::uint64_t size, bool big_endian)
        : in_(in), size_(size), big_(big_endian) {}

    bool Read(std::uint64_t at, void* buf, std::uint64_t n) {
        // Comparing against the space left avoids the sum at + n, which could wrap for offsets
        // taken from the file.
        if (at > size_ || n > size_ - at) return false;
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(static_cast<char*>(buf), static_cast<std::streamsize>(n));
        return static_cast<std::uint64_t>(in_.gcount()) == n;
    }
    bool Uint(std::uint64_t at, int width, std::uint64_t& v) {
        unsigned char b[8];
        if (!Read(at, b, static_cast<std::uint64_t>(width))) return false;
        v = 0;
        for (int i = 0; i < width; ++i) {
            // Collects the highest byte first: the little-endian bytes 34 12 are taken from the
            // end and give 0x1234. Width must not exceed the 8-byte buffer.
            const int idx = big_ ? i : width - 1 - i;
            v = (v << 8) | b[idx];
        }
        return true;
    }

  private:
    std::ifstream& in_;
    std::uint64_t size_;
    bool big_;
};

struct Section {
    std::uint64_t name = 0, offset = 0, size = 0;
};

bool ValidVersion(std::string_view v) {
    int dots = 0;
    bool digit = false;
    for (char c : v) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && digit) {
            // The flag is cleared at each dot, so an empty group fails: "1..2.3" stops at the
            // second dot and "1.2.3." at the final test.
            ++dots;
            digit = false;
        } else {
            return false;
        }
    }
    return dots == 3 && digit;
}

std::string Find(std::ifstream& in, std::uint64_t size) {
    unsigned char ident[16];
    in.read(reinterpret_cast<char*>(ident), sizeof ident);
    if (in.gcount() != sizeof ident || ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' ||
        ident[3] != 'F') {
        return {};
    }
    const bool is64 = ident[4] == 2;
    if (ident[4] != 1 && !is64) return {};
    if (ident[5] != 1 && ident[5] != 2) return {};
    ElfReader r(in, size, ident[5] == 2);

    const int word = is64 ? 8 : 4;
    std::uint64_t shoff = 0, shentsize = 0, shnum = 0, shstrndx = 0;
    const std::uint64_t off_shoff = is64 ? 0x28 : 0x20;
    const std::uint64_t off_shentsize = is64 ? 0x3A : 0x2E;
    if (!r.Uint(off_shoff, word, shoff) || !r.Uint(off_shentsize, 2, shentsize) ||
        !r.Uint(off_shentsize + 2, 2, shnum) || !r.Uint(off_shentsize + 4, 2, shstrndx)) {
        return {};
    }
    if (shoff == 0 || shentsize < static_cast<std::uint64_t>(is64 ? 64 : 40)) return {};

    auto section = [&](std::uint64_t i, Section& s) {
        const std::uint64_t at = shoff + i * shentsize;
        const std::uint64_t off_offset = is64 ? 0x18 : 0x10;
        const std::uint64_t off_size = is64 ? 0x20 : 0x14;
        std::uint64_t name = 0;
        if (!r.Uint(at, 4, name)) return false;
        s.name = name;
        return r.Uint(at + off_offset, word, s.offset) && r.Uint(at + off_size, word, s.size);
    };

    // Extended numbering: the real counts live in section 0.
    Section first;
    if (shnum == 0 || shstrndx == 0xFFFF) {
        if (!section(0, first)) return {};
        std::uint64_t link = 0;
        if (shnum == 0) shnum = first.size;
        if (shstrndx == 0xFFFF && !r.Uint(shoff + (is64 ? 0x28 : 0x18), 4, link)) return {};
        if (shstrndx == 0xFFFF) shstrndx = link;
    }
    // Bounds the loop below and keeps the name index inside the table; a count still at zero fails
    // here too.
    if (shnum > 65536 || shstrndx >= shnum) return {};

    Section names;
    if (!section(shstrndx, names)) return {};
    for (std::uint64_t i = 1; i < shnum; ++i) {
        Section s;
        if (!section(i, s)) return {};
        if (s.name >= names.size) continue;
        // The last byte stays zero, so the view built below ends. Names past 31 characters are
        // cut, which cannot make them equal to the shorter section name.
        char name[32] = {};
        const std::uint64_t n = std::min<std::uint64_t>(sizeof name - 1, names.size - s.name);
        if (!r.Read(names.offset + s.name, name, n)) continue;
        if (std::string_view(name) != kVersionSection) continue;
        // Checked before the buffer is allocated. The first section of this name decides: a bad
        // note ends the search.
        if (s.size > 4096) return {};
        std::string text(s.size, '\0');
        if (!r.Read(s.offset, text.data(), s.size)) return {};
        text = text.c_str();  // the note ends at its terminator
        if (text.rfind(kVersionPrefix, 0) != 0) return {};
        text.erase(0, kVersionPrefix.size());
        return ValidVersion(text) ? text : std::string{};
    }
    return {};
}

}  // namespace

std::string FileVersion(const std::string& path) {
    try {
        // Opening at the end lets tellg give the size; Find needs the stream back at the start.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in) return std::string(kNoFileVersion);
        const auto size = static_cast<std::uint64_t>(in.tellg());
        in.seekg(0);
        std::string v = Find(in, size);
        return v.empty() ? std::string(kNoFileVersion) : v;
    } catch (const std::exception&) {
        return std::string(kNoFileVersion);
    }
}

}  // namespace orvane::protocol
