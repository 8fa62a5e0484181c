#include "protocol/compress.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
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

std::size_t StoredSize(std::size_t n) {
    const std::size_t blocks = n == 0 ? 1 : (n + kStoredBlock - 1) / kStoredBlock;
    return kStoredStreamHead.size() + n + 5 * blocks + 4;  // header, data, block heads, Adler-32
}

void AppendStoredBlockHead(Bytes& out, std::size_t len, bool final) {
    const char head[5] = {static_cast<char>(final ? 1 : 0),  // BFINAL, stored
                          static_cast<char>(len & 0xFF), static_cast<char>(len >> 8),
                          static_cast<char>(~len & 0xFF), static_cast<char>((~len >> 8) & 0xFF)};
    out.append(head, sizeof head);
}

std::uint32_t Adler32(std::uint32_t sum, std::string_view data) {
    uLong s = sum;
    for (std::size_t at = 0; at < data.size();) {
        const uInt now = static_cast<uInt>(std::min<std::size_t>(data.size() - at, std::numeric_limits<uInt>::max()));
        s = adler32(s, reinterpret_cast<const Bytef*>(data.data() + at), now);
        at += now;
    }
    return static_cast<std::uint32_t>(s);
}

void AppendAdler32(Bytes& out, std::uint32_t sum) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((sum >> shift) & 0xFF));
}

struct Inflater::State {
    z_stream zs{};
    ~State() { inflateEnd(&zs); }
};

std::unique_ptr<Inflater::State>& Inflater::Spare() {
    thread_local std::unique_ptr<State> spare;
    return spare;
}

Inflater::Inflater(std::size_t max_out, std::size_t expected) : zs_(nullptr), max_out_(max_out) {
    std::unique_ptr<State> state = std::move(Spare());
    if (state) {
        inflateReset(&state->zs);
    } else {
        state = std::make_unique<State>();
        const int rc = inflateInit(&state->zs);
        if (rc != Z_OK) {
            state->zs.state = nullptr;  // nothing to end
            throw std::runtime_error(ZMessage(state->zs, rc));
        }
    }
    // Frames come in stored blocks, whose content is a little smaller than the stream: room for
    // that at once, and geometric growth for a compressed stream from an older peer.
    out_.resize(std::min<std::size_t>(max_out_, std::max<std::size_t>(expected, 4096)));
    zs_ = state.release();
}

Inflater::~Inflater() {
    std::unique_ptr<State>& spare = Spare();
    if (!spare) {
        spare.reset(zs_);
    } else {
        delete zs_;
    }
}

void Inflater::Feed(std::string_view in) {
    z_stream& zs = zs_->zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    std::size_t left = in.size();
    // On while there is input, or output may be waiting for room.
    while (!ended_ && (left > 0 || have_ == out_.size())) {
        if (have_ == out_.size()) {
            if (out_.size() >= max_out_) throw std::runtime_error("数据解压后超出允许的大小");
            out_.resize(std::min<std::size_t>(max_out_, out_.size() * 2));
        }
        const uInt in_now = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        const uInt out_now =
            static_cast<uInt>(std::min<std::size_t>(out_.size() - have_, std::numeric_limits<uInt>::max()));
        zs.avail_in = in_now;
        zs.next_out = reinterpret_cast<Bytef*>(out_.data() + have_);
        zs.avail_out = out_now;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        left -= in_now - zs.avail_in;
        have_ += out_now - zs.avail_out;
        if (rc == Z_STREAM_END) {
            ended_ = true;
        } else if (rc == Z_BUF_ERROR) {
            if (zs.avail_out != 0) break;  // all input taken: the rest is still to come
        } else if (rc != Z_OK) {
            throw std::runtime_error(ZMessage(zs, rc));
        }
    }
}

Bytes Inflater::Take() {
    if (!ended_) throw std::runtime_error("zlib: 数据流不完整");
    out_.resize(have_);
    return std::move(out_);
}

Bytes Inflate(std::string_view data, std::size_t max_out) {
    Inflater inflater(max_out, data.size());
    inflater.Feed(data);
    return inflater.Take();
}

}  // namespace orvane::protocol
