#pragma once
// One framed message on a connection: marker, version tag, big-endian length, payload
// (the zlib-compressed Triple DES ciphertext of the envelope).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/cipher.h"
#include "protocol/socket.h"

namespace orvane::protocol {

inline constexpr std::string_view kStreamBegin = "StreamBegin";
inline constexpr std::string_view SysVer = "Local";
inline constexpr std::size_t kPieceSize = 32768;

struct WireOptions {
    std::string key{kDefaultWireKey};
    // Largest payload (and largest inflated envelope) a peer may send.
    std::int64_t max_payload = std::int64_t{1} << 30;
};

// Process-wide options: set by the host program before it serves or calls, read-only afterwards.
const WireOptions& Wire();
void SetWire(const WireOptions& options);

// Enciphers, compresses and writes the envelope as one frame. Socket errors propagate.
void SendStream(Socket& conn, std::string_view envelope, const WireOptions& options = Wire());
// The same in two steps, so that the writing (as slow as the peer reads) can happen apart
// from the work: the payload of the frame, then the frame.
Bytes PrepareStream(std::string_view envelope, const WireOptions& options = Wire());
void SendPayload(Socket& conn, std::string_view payload);

// Reads one frame and returns the deciphered envelope, or nothing when the frame is rejected
// (the reason is logged). Socket and decompression errors propagate.
std::optional<Bytes> ReceiveStream(Socket& conn, const WireOptions& options = Wire());

// The two halves without the socket, for tools and benchmarks.
Bytes EncodePayload(std::string_view envelope, const WireOptions& options = Wire());
Bytes DecodePayload(std::string_view payload, const WireOptions& options = Wire());

}  // namespace orvane::protocol
