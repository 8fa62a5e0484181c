#include "protocol/compress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace orvane::protocol {
namespace {

std::string ZMessage(const z_stream& zs, int rc) {
    return std::string("zlib: ") + (zs.msg ? zs.msg : zError(rc));
}

// One deflate and one inflate state per thread, reset between streams: setting a state up
// (about 256 KB for deflate) and giving it back cost more than compressing a small frame.
// A reset state produces exactly the stream a fresh one would.
class DeflateState {
public:
    DeflateState() {
        const int rc = deflateInit(&zs_, Z_DEFAULT_COMPRESSION);
        if (rc != Z_OK) throw std::runtime_error(ZMessage(zs_, rc));
    }
    ~DeflateState() { deflateEnd(&zs_); }
    DeflateState(const DeflateState&) = delete;
    DeflateState& operator=(const DeflateState&) = delete;
    z_stream& Fresh() {
        deflateReset(&zs_);
        return zs_;
    }

private:
    z_stream zs_{};
};

class InflateState {
public:
    InflateState() {
        const int rc = inflateInit(&zs_);
        if (rc != Z_OK) throw std::runtime_error(ZMessage(zs_, rc));
    }
    ~InflateState() { inflateEnd(&zs_); }
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;
    z_stream& Fresh() {
        inflateReset(&zs_);
        return zs_;
    }

private:
    z_stream zs_{};
};

}  // namespace

Bytes Deflate(std::string_view data) {
    thread_local DeflateState state;
    z_stream& zs = state.Fresh();
    int rc = Z_OK;
    Bytes out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    // Inputs beyond 4 GiB go in slices, since avail_in is 32-bit.
    std::size_t left = data.size();
    std::size_t room = out.size();
    do {
        const uInt in_now = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        const uInt out_now = static_cast<uInt>(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
        zs.avail_in = in_now;
        zs.avail_out = out_now;
        rc = deflate(&zs, in_now == left ? Z_FINISH : Z_NO_FLUSH);
        left -= in_now - zs.avail_in;
        room -= out_now - zs.avail_out;
    } while (rc == Z_OK || (rc == Z_BUF_ERROR && left > 0));
    const std::size_t produced = zs.total_out;
    if (rc != Z_STREAM_END) throw std::runtime_error(ZMessage(zs, rc));
    out.resize(produced);
    return out;
}

std::size_t DeflateBound(std::size_t n) { return compressBound(static_cast<uLong>(n)); }

namespace {

constexpr std::size_t kStoredBlock = 65535;  // the most one stored block holds

}  // namespace

std::size_t StoredSize(std::size_t n) {
    const std::size_t blocks = n == 0 ? 1 : (n + kStoredBlock - 1) / kStoredBlock;
    return 2 + n + 5 * blocks + 4;  // header, data, block heads, Adler-32
}

Bytes Store(std::string_view data) {
    Bytes out;
    out.reserve(StoredSize(data.size()));  // appended into, never zero-filled first
    out.append("\x78\x01", 2);  // deflate with a 32 KiB window, fastest level; check bits
    std::size_t off = 0;
    do {
        const std::size_t len = std::min(kStoredBlock, data.size() - off);
        const char head[5] = {static_cast<char>(off + len == data.size() ? 1 : 0),  // BFINAL, stored
                              static_cast<char>(len & 0xFF), static_cast<char>(len >> 8),
                              static_cast<char>(~len & 0xFF), static_cast<char>((~len >> 8) & 0xFF)};
        out.append(head, sizeof head);
        out.append(data.data() + off, len);
        off += len;
    } while (off < data.size());
    uLong sum = adler32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < data.size();) {
        const uInt now = static_cast<uInt>(std::min<std::size_t>(data.size() - at, std::numeric_limits<uInt>::max()));
        sum = adler32(sum, reinterpret_cast<const Bytef*>(data.data() + at), now);
        at += now;
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((sum >> shift) & 0xFF));
    return out;
}

Bytes Inflate(std::string_view data, std::size_t max_out) {
    thread_local InflateState state;
    z_stream& zs = state.Fresh();
    int rc = Z_OK;
    Bytes out;
    // Frames come in stored blocks, whose content is a little smaller than the stream: room for
    // that at once, and geometric growth for a compressed stream from an older peer.
    out.resize(std::min<std::size_t>(max_out, std::max<std::size_t>(data.size(), 4096)));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    std::size_t left = data.size();
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (out.size() >= max_out) {
                throw std::runtime_error("数据解压后超出允许的大小");
            }
            out.resize(std::min<std::size_t>(max_out, out.size() * 2));
        }
        const uInt in_now = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        const uInt out_now =
            static_cast<uInt>(std::min<std::size_t>(out.size() - have, std::numeric_limits<uInt>::max()));
        zs.avail_in = in_now;
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = out_now;
        rc = inflate(&zs, Z_NO_FLUSH);
        left -= in_now - zs.avail_in;
        have += out_now - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
        if (rc != Z_OK) {
            const std::string msg = ZMessage(zs, rc == Z_BUF_ERROR ? Z_DATA_ERROR : rc);
            throw std::runtime_error(rc == Z_BUF_ERROR ? "zlib: 数据流不完整" : msg);
        }
        if (left == 0 && zs.avail_out != 0) {
            throw std::runtime_error("zlib: 数据流不完整");
        }
    }
    out.resize(have);
    return out;
}

}  // namespace orvane::protocol
