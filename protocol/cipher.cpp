/*
 * Enciphers and deciphers byte strings with Triple DES through libgcrypt, keeping their length,
 * and converts bytes to and from Base64 text. Both cipher modes start from an IV derived from the
 * key itself, so nothing but the ciphertext has to travel. The CBC path runs through CbcPieces,
 * which carries the chain block between calls and borrows the calling thread's cached handles; the
 * CFB8 path opens its own handle for each call. Failures of libgcrypt surface as
 * std::runtime_error.
 */
#include "protocol/cipher.h"

#include <gcrypt.h>

#include <array>
#include <memory>
#include <string>
#include <mutex>
#include <stdexcept>

namespace orvane::protocol {
namespace {

[[noreturn]] void Fail(const char* what, gcry_error_t err) {
    throw std::runtime_error(std::string(what) + ": " + gcry_strerror(err));
}

void Check(const char* what, gcry_error_t err) {
    if (err) Fail(what, err);
}

// One libgcrypt cipher handle, closed (and so wiped) with its scope.
class Handle {
public:
    Handle(std::string_view key, int mode) {
        if (key.size() != 24) throw std::runtime_error("Triple DES key must be 24 bytes");
        // Must run before the first cipher handle is opened; repeated calls cost only the
        // once-flag check.
        InitCrypto();
        Check("gcry_cipher_open", gcry_cipher_open(&h_, GCRY_CIPHER_3DES, mode, 0));
        const gcry_error_t err = gcry_cipher_setkey(h_, key.data(), key.size());
        // A pass phrase may contain a "weak" DES half; the key is still set and usable.
        if (err && gcry_err_code(err) != GPG_ERR_WEAK_KEY) {
            // The destructor does not run when a constructor throws, so the handle is closed here.
            gcry_cipher_close(h_);
            Fail("gcry_cipher_setkey", err);
        }
    }
    ~Handle() { gcry_cipher_close(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    gcry_cipher_hd_t get() const { return h_; }

private:
    gcry_cipher_hd_t h_ = nullptr;
};

using Block = std::array<unsigned char, 8>;

Block EncryptBlock(const Handle& ecb, const unsigned char* in) {
    Block out{};
    Check("3DES block", gcry_cipher_encrypt(ecb.get(), out.data(), 8, in, 8));
    return out;
}

Block InitialVector(const Handle& ecb) {
    const Block zero{};
    return EncryptBlock(ecb, zero.data());
}

// The handles of one key, kept per thread: the key schedules and the IV cost more than
// enciphering a small frame. Each use starts the CBC chain afresh from the IV.
struct KeyState {
    // Members initialise in declaration order, so ecb has to stay declared before iv, which is
    // computed with it.
    explicit KeyState(std::string_view k)
        : key(k), ecb(k, GCRY_CIPHER_MODE_ECB), cbc(k, GCRY_CIPHER_MODE_CBC), iv(InitialVector(ecb)) {}
    std::string key;
    Handle ecb, cbc;
    Block iv;
};

// Holds one key per thread: a call with another key closes the old handles and rebuilds, so the
// returned reference is good only until then. Alternating between two keys rebuilds every time.
KeyState& StateFor(std::string_view key) {
    thread_local std::unique_ptr<KeyState> state;
    if (!state || state->key != key) {
        state.reset();
        state = std::make_unique<KeyState>(key);
    }
    return *state;
}

// Spends one block encryption per byte and uses just its first byte as key stream. Deciphering
// also runs the block cipher forwards, since both directions need the same key stream.
Bytes Cfb8(std::string_view key, std::string_view in, bool encipher) {
    Handle ecb(key, GCRY_CIPHER_MODE_ECB);
    Block reg = InitialVector(ecb);
    Bytes out(in.size(), '\0');
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Block e = EncryptBlock(ecb, reg.data());
        const auto c = static_cast<unsigned char>(in[i]);
        const unsigned char o = c ^ e[0];
        out[i] = static_cast<char>(o);
        const unsigned char feed = encipher ? o : c;  // the register shifts in the ciphertext
        std::copy(reg.begin() + 1, reg.end(), reg.begin());
        reg[7] = feed;
    }
    return out;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void InitCrypto() {
    // If the initialisation throws, the flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_check_version(GCRYPT_VERSION)) throw std::runtime_error("libgcrypt version mismatch");
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

CbcPieces::CbcPieces(std::string_view key, bool encipher) : key_(key), encipher_(encipher) {
    const Block iv = StateFor(key_).iv;
    std::copy(iv.begin(), iv.end(), chain_);
}

// Works in place on whole blocks; chain_ links one call to the next, so pieces must come in
// message order.
void CbcPieces::Piece(char* data, std::size_t n) {
    if (n % 8 != 0) throw std::logic_error("CBC piece of partial blocks");
    if (n == 0) return;
    KeyState& ks = StateFor(key_);
    auto* p = reinterpret_cast<unsigned char*>(data);
    // The cached handle is shared by every CbcPieces of this key on the thread, so its chain is
    // set anew from chain_ each time.
    Check("3DES reset", gcry_cipher_reset(ks.cbc.get()));
    Check("3DES setiv", gcry_cipher_setiv(ks.cbc.get(), chain_, 8));
    // Deciphering overwrites the buffer, so the last ciphertext block is saved beforehand; when
    // enciphering it exists only afterwards.
    if (!encipher_) std::copy(p + n - 8, p + n, chain_);
    Check("3DES CBC", encipher_ ? gcry_cipher_encrypt(ks.cbc.get(), p, n, nullptr, 0)
                                : gcry_cipher_decrypt(ks.cbc.get(), p, n, nullptr, 0));
    if (encipher_) std::copy(p + n - 8, p + n, chain_);
}

// Ends the message with no padding. For 13 bytes, 8 go through CBC and the other 5 are XORed with
// the first 5 bytes of w. Both directions share this step because chain_ holds ciphertext either
// way; with no whole block so far it is still the IV.
void CbcPieces::Last(char* data, std::size_t n) {
    const std::size_t whole = n / 8 * 8;
    Piece(data, whole);
    if (whole == n) return;
    // The tail: the last ciphertext block enciphered once more, as a key stream.
    const Block w = EncryptBlock(StateFor(key_).ecb, chain_);
    for (std::size_t i = whole; i < n; ++i) data[i] = static_cast<char>(data[i] ^ w[i - whole]);
}

void EncipherCbcTail(std::string_view key, Bytes& data) { CbcPieces(key, true).Last(data.data(), data.size()); }

Bytes EncipherDocument(std::string_view key, std::string_view text) {
    Bytes data(text);
    EncipherCbcTail(key, data);
    return data;
}

std::string DecipherDocument(std::string_view key, std::string_view stored) {
    Bytes data(stored);
    DecipherCbcTail(key, data);
    return data;
}
void DecipherCbcTail(std::string_view key, Bytes& data) { CbcPieces(key, false).Last(data.data(), data.size()); }

Bytes EncipherCfb8(std::string_view key, std::string_view plain) { return Cfb8(key, plain, true); }
Bytes DecipherCfb8(std::string_view key, std::string_view cipher) { return Cfb8(key, cipher, false); }

std::string Base64Encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) |
                           static_cast<unsigned char>(data[i + 2]);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        // A single byte 0x4D gives v = 0x4D0000, hence indexes 19 and 16 and the text "TQ==".
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += rest == 2 ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Bytes Base64Decode(std::string_view text) {
    Bytes out;
    unsigned acc = 0;
    int bits = 0;
    for (char ch : text) {
        // Padding and white space are skipped wherever they stand, so line-wrapped text decodes
        // too.
        if (ch == '=' || ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t') continue;
        int v;
        if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
        else if (ch == '+') v = 62;
        else if (ch == '/') v = 63;
        else throw std::runtime_error("Base64 文本含有非法字符");
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Emits a byte once 8 bits are pending. For "TQ==" the 12 bits yield 0x4D and the 4 left
        // over are dropped; old high bits in acc are masked off or shifted out.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace orvane::protocol
