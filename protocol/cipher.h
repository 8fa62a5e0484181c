#pragma once
// Triple DES (three-key EDE) as the wire, the scripts and the stored password use it.

#include <string>
#include <string_view>

#include "protocol/bytes.h"

namespace orvane::protocol {

// Built-in 24-character wire pass phrase; a setting overrides it on both sides.
inline constexpr std::string_view kDefaultWireKey = "OrvaneWire 1311-20261214";

// Makes libgcrypt ready; safe to call from many threads, done once.
void InitCrypto();

// CBC over whole blocks, then the tail step for 1-7 trailing bytes, so the output keeps the
// input's length. The IV is E(0^8) under the key. Each call starts from a fresh state.
// The key must be 24 bytes.
void EncipherCbcTail(std::string_view key, Bytes& data);
void DecipherCbcTail(std::string_view key, Bytes& data);

// The same over a text taken a piece at a time, in place: every piece but the last holds
// whole blocks, the last ends the text (tail step included). The pieces together come out as
// one EncipherCbcTail/DecipherCbcTail of the whole would make them.
class CbcPieces {
public:
    CbcPieces(std::string_view key, bool encipher);
    void Piece(char* data, std::size_t n);  // n a multiple of 8
    void Last(char* data, std::size_t n);

private:
    std::string key_;
    bool encipher_;
    unsigned char chain_[8];  // the last ciphertext block so far (the IV to start with)
};

// A stored clinical document or record template: its text enciphered as a frame payload is
// (CBC with the tail step, the wire pass phrase as key) but not compressed, so that a document
// written by one client is read by every other.
Bytes EncipherDocument(std::string_view key, std::string_view text);
std::string DecipherDocument(std::string_view key, std::string_view stored);

// 8-bit cipher feedback with the same IV rule (the stored database password).
Bytes EncipherCfb8(std::string_view key, std::string_view plain);
Bytes DecipherCfb8(std::string_view key, std::string_view cipher);

// Standard Base64 (with padding); decoding ignores whitespace and fails on other characters.
std::string Base64Encode(std::string_view data);
Bytes Base64Decode(std::string_view text);

}  // namespace orvane::protocol
