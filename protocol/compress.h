#pragma once
// zlib (RFC 1950) streams for frame payloads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "protocol/bytes.h"

namespace orvane::protocol {

// One zlib stream at the default level.
Bytes Deflate(std::string_view data);
// Frames carry one zlib stream of stored (uncompressed) blocks, since their payload is
// ciphertext, which does not compress; every inflater reads it. Its size for n bytes:
std::size_t StoredSize(std::size_t n);
// The parts of such a stream, made a block at a time (FrameMaker). A block holds at most
// kStoredBlock bytes: whole cipher blocks, so that each can be enciphered on its own.
inline constexpr std::size_t kStoredBlock = 65528;
inline constexpr std::string_view kStoredStreamHead{"\x78\x01", 2};  // 32 KiB window, fastest level
void AppendStoredBlockHead(Bytes& out, std::size_t len, bool final);
void AppendAdler32(Bytes& out, std::uint32_t sum);  // the stream's end
// Adler-32 of the stream's content, carried from piece to piece (1 to start with).
std::uint32_t Adler32(std::uint32_t sum, std::string_view data);
// The largest stream Deflate makes of n bytes.
std::size_t DeflateBound(std::size_t n);

// Inflates any valid zlib stream; more than max_out bytes of output is an error, so a small
// payload cannot expand into unbounded memory.
Bytes Inflate(std::string_view data, std::size_t max_out);

// The same for a stream taken as it arrives: each piece is inflated into one growing text.
class Inflater {
public:
    // expected: the stream's size when known (a stored stream's content is a little smaller).
    explicit Inflater(std::size_t max_out, std::size_t expected = 0);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Bytes past the stream's end are ignored.
    void Feed(std::string_view in);
    // What has been inflated so far; the bytes may be changed in place (the window the inflater
    // still needs is its own copy).
    char* Data() { return out_.data(); }
    std::size_t Size() const { return have_; }
    // The whole text; an unfinished stream is an error.
    Bytes Take();

private:
    struct State;
    // One state kept per thread and reset between streams, as setting one up costs more than
    // inflating a small frame.
    static std::unique_ptr<State>& Spare();
    State* zs_;
    std::size_t max_out_;
    Bytes out_;
    std::size_t have_ = 0;
    bool ended_ = false;
};

}  // namespace orvane::protocol
