#pragma once
// Ed25519 signatures of published programs, and the one-line hex text form of keys and
// signatures in files.

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/bytes.h"

namespace orvane::protocol {

inline constexpr std::size_t kPublicKeySize = 32;
// The 32-byte seed followed by its public key.
inline constexpr std::size_t kSecretKeySize = 64;
inline constexpr std::size_t kSignatureSize = 64;

struct SigningKeyPair {
    Bytes secret;      // kSecretKeySize bytes
    Bytes public_key;  // kPublicKeySize bytes
};

SigningKeyPair GenerateSigningKey();

// The public half of a secret key (its last 32 bytes), checked to belong to the seed.
Bytes PublicKeyOf(std::string_view secret);

// Plain Ed25519 of a short message (libgcrypt carries at most kMaxPlainMessage bytes).
inline constexpr std::size_t kMaxPlainMessage = 4096;
// The detached signature of message. Raises on a malformed key or a longer message.
Bytes Sign(std::string_view secret, std::string_view message);
// True only for a well-formed signature of exactly this message under this key. Never raises.
bool Verify(std::string_view public_key, std::string_view message, std::string_view signature) noexcept;

// Files of any size: the signed message is a fixed label and the file's SHA-512.
Bytes SignFile(std::string_view secret, std::string_view content);
bool VerifyFile(std::string_view public_key, std::string_view content, std::string_view signature) noexcept;

std::string HexEncode(std::string_view bytes);
// The bytes of a hex text (blanks and line ends around it ignored) that must come to exactly
// size bytes; raises otherwise.
Bytes HexDecode(std::string_view text, std::size_t size);

}  // namespace orvane::protocol
