#pragma once
// One framed message on a connection: marker, version tag, big-endian length, payload
// (a zlib stream of the Triple DES ciphertext of the envelope).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/socket.h"

namespace orvane::protocol {

inline constexpr std::string_view kStreamBegin = "StreamBegin";
inline constexpr std::string_view SysVer = "Local";
inline constexpr std::size_t kPieceSize = 32768;

inline constexpr std::size_t kFrameHeaderSize = kStreamBegin.size() + SysVer.size() + 8;

// The largest request envelope a server accepts once inflated, unless its settings say
// otherwise: what a client may send in one call (a blob, an upgrade) must fit under it.
inline constexpr std::int64_t kDefaultMaxRequestBytes = std::int64_t{64} << 20;

struct WireOptions {
    std::string key{kDefaultWireKey};
    // Largest payload a peer may send, and the largest envelope it may inflate to.
    std::int64_t max_payload = std::int64_t{1} << 30;
    std::int64_t max_envelope = std::int64_t{1} << 30;
};

// Process-wide options: set by the host program before it serves or calls, read-only afterwards.
const WireOptions& Wire();
void SetWire(const WireOptions& options);

// Enciphers, frames and writes the envelope, each piece leaving as soon as it is made (the
// header with the first). Socket errors propagate.
void SendStream(Socket& conn, std::string_view envelope, const WireOptions& options = Wire());
// Marker, version tag and big-endian length of a frame with this payload size.
Bytes FrameHeader(std::size_t payload_size);

// The frame of an envelope, made a piece at a time into one buffer that never moves: the
// header, then the zlib stream of stored blocks that carries the ciphertext. What is made can
// be sent while the rest is enciphered.
class FrameMaker {
public:
    explicit FrameMaker(std::string_view envelope, const WireOptions& options = Wire());
    bool Done() const { return done_; }
    // Enciphers and frames the next piece (a stored block's worth).
    void Next();
    // The frame so far; it stays where it is while more is made.
    std::string_view Made() const { return frame_; }
    // The whole frame, once done.
    Bytes Take() { return std::move(frame_); }

private:
    std::string_view envelope_;
    std::size_t at_ = 0;
    CbcPieces cbc_;
    std::uint32_t adler_ = 1;
    Bytes frame_;
    bool done_ = false;
};

// The envelope of a payload made as the payload arrives: each piece is inflated and its whole
// cipher blocks deciphered at once, so the envelope is ready soon after the last byte. Capped at
// options.max_envelope.
class PayloadDecoder {
public:
    explicit PayloadDecoder(std::size_t payload_size, const WireOptions& options = Wire());
    void Feed(std::string_view bytes);
    // The envelope; a payload that ended early is an error.
    Bytes Finish();

private:
    Inflater inflater_;
    CbcPieces cbc_;
    std::size_t deciphered_ = 0;
};

// One incoming frame, fed with its bytes as they arrive (by a blocking socket or an event loop).
// Each part of the header is checked as soon as its bytes are in, and the payload buffer grows
// with what actually arrives, so a declared length alone allocates nothing. Writes the frame's
// log lines.
class FrameReader {
public:
    enum class State { More, Rejected, Complete };

    explicit FrameReader(std::int64_t max_payload) : max_payload_(max_payload) {}
    // With decode set, the payload is not kept but decoded as it arrives, through a buffer of
    // one piece; TakeEnvelope gives the result.
    FrameReader(std::int64_t max_payload, const WireOptions& decode)
        : max_payload_(max_payload), decode_(&decode) {}
    // Where the next bytes go; never past the end of the frame.
    std::span<char> Room();
    // Takes n bytes written at Room(). A payload that cannot be decoded throws.
    State Took(std::size_t n);
    Bytes TakePayload() { return std::move(payload_); }
    Bytes TakeEnvelope() { return decoder_->Finish(); }

private:
    std::int64_t max_payload_;
    char head_[kFrameHeaderSize];
    std::size_t have_ = 0;     // header bytes in
    std::size_t checked_ = 0;  // header bytes checked
    bool in_payload_ = false;
    std::size_t total_ = 0;
    std::size_t got_ = 0;      // payload bytes in
    Bytes payload_;            // the payload, or the piece just in when decoding
    const WireOptions* decode_ = nullptr;
    std::optional<PayloadDecoder> decoder_;
};

// Reads one frame and returns the deciphered envelope, or nothing when the frame is rejected
// (the reason is logged). The payload is decoded while it arrives. Socket and decompression
// errors propagate; the envelope is capped at options.max_envelope while it inflates.
std::optional<Bytes> ReceiveStream(Socket& conn, const WireOptions& options = Wire());

// The two halves without the socket, for tools and benchmarks.
Bytes EncodePayload(std::string_view envelope, const WireOptions& options = Wire());
Bytes DecodePayload(std::string_view payload, const WireOptions& options = Wire());

}  // namespace orvane::protocol
