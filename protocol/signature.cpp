/*
 * Makes and checks Ed25519 signatures through libgcrypt, whose keys, messages and signatures are
 * S-expressions: Build packs raw bytes into them and Token takes raw bytes back out. A secret key
 * is the 32-byte seed followed by the public key, and Sign gives both halves to the library. File
 * contents are first reduced by FileMessage to a short labelled hash, which is then signed like
 * any small message. Signing and key functions throw on failure, while the two verifying functions
 * answer false. InitCrypto has to run before the first libgcrypt call.
 */
#include "protocol/signature.h"

#include <gcrypt.h>

#include <memory>
#include <stdexcept>

#include "protocol/cipher.h"

namespace orvane::protocol {
namespace {

// Releases through libgcrypt rather than delete, so expressions already built are freed when a
// later step throws.
struct SexpFree {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

void Check(gcry_error_t err, const char* what) {
    if (err) throw std::runtime_error(std::string(what) + ": " + gcry_strerror(err));
}

// The data of the first (name value) list found anywhere in s.
Bytes Token(gcry_sexp_t s, const char* name) {
    Sexp list(gcry_sexp_find_token(s, name, 0));
    if (!list) throw std::runtime_error(std::string("Ed25519: no ") + name);
    std::size_t n = 0;
    // Element 0 is the name and element 1 the value. The pointer refers to memory inside list, so
    // the bytes are copied before list is released.
    const char* data = gcry_sexp_nth_data(list.get(), 1, &n);
    if (!data) throw std::runtime_error(std::string("Ed25519: empty ") + name);
    // The length test below matters: a 32-byte value that merely begins with 0x40 must stay whole.
    Bytes out(data, n);
    // A point may come with the 0x40 prefix of the native form.
    if (out.size() == 33 && static_cast<unsigned char>(out[0]) == 0x40) out.erase(0, 1);
    return out;
}

// Each %b consumes an int length and a pointer, hence the casts from size_t. Both pairs are passed
// every time; a format with fewer %b leaves the rest unread.
Sexp Build(const char* format, std::string_view a, std::string_view b = {}) {
    gcry_sexp_t s = nullptr;
    Check(gcry_sexp_build(&s, nullptr, format, static_cast<int>(a.size()), a.data(),
                          static_cast<int>(b.size()), b.data()),
          "Ed25519");
    return Sexp(s);
}

Sexp Data(std::string_view message) {
    if (message.size() > kMaxPlainMessage) throw std::runtime_error("Ed25519: message too long");
    return Build("(data(flags eddsa)(hash-algo sha512)(value %b))", message);
}

// The label keeps a file signature from standing for any other signed text.
Bytes FileMessage(std::string_view content) {
    // The explicit length of 28 includes the trailing NUL, which a plain literal conversion would
    // drop. The message is 28 + 64 = 92 bytes, far below kMaxPlainMessage. Changing the label
    // invalidates existing file signatures.
    static constexpr std::string_view kLabel{"ORVANE signed file, SHA-512\0", 28};
    Bytes out(kLabel);
    out.resize(kLabel.size() + 64);
    gcry_md_hash_buffer(GCRY_MD_SHA512, out.data() + kLabel.size(), content.data(), content.size());
    return out;
}

}  // namespace

SigningKeyPair GenerateSigningKey() {
    InitCrypto();
    Sexp params = Build("(genkey(ecc(curve Ed25519)(flags eddsa)))", {});
    gcry_sexp_t key = nullptr;
    Check(gcry_pk_genkey(&key, params.get()), "Ed25519 key generation");
    Sexp owned(key);
    // The generated expression holds a public and a private part; d exists only in the private
    // one.
    Sexp priv(gcry_sexp_find_token(key, "private-key", 0));
    if (!priv) throw std::runtime_error("Ed25519: no private key");
    const Bytes seed = Token(priv.get(), "d");
    const Bytes pub = Token(priv.get(), "q");
    if (seed.size() != 32 || pub.size() != kPublicKeySize) throw std::runtime_error("Ed25519: unexpected key size");
    return {seed + pub, pub};
}

// Does not derive the public key from the seed: it signs a probe text and verifies the result with
// the stored public half.
Bytes PublicKeyOf(std::string_view secret) {
    if (secret.size() != kSecretKeySize) throw std::runtime_error("Ed25519: a secret key has 64 bytes");
    const Bytes pub(secret.substr(32));
    // A key file whose halves do not belong together would sign what its public key rejects.
    static constexpr std::string_view kProbe = "key check";
    if (!Verify(pub, kProbe, Sign(secret, kProbe))) throw std::runtime_error("Ed25519: the key halves do not match");
    return pub;
}

Bytes Sign(std::string_view secret, std::string_view message) {
    InitCrypto();
    if (secret.size() != kSecretKeySize) throw std::runtime_error("Ed25519: a secret key has 64 bytes");
    // The format names q before d, so the halves are passed in the reverse of their order in
    // secret.
    Sexp key = Build("(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))", secret.substr(32),
                     secret.substr(0, 32));
    Sexp data = Data(message);
    gcry_sexp_t sig = nullptr;
    Check(gcry_pk_sign(&sig, data.get(), key.get()), "Ed25519 signing");
    Sexp owned(sig);
    const Bytes r = Token(sig, "r"), s = Token(sig, "s");
    if (r.size() != 32 || s.size() != 32) throw std::runtime_error("Ed25519: unexpected signature size");
    // Verify splits the signature at byte 32, so r must come first.
    return r + s;
}

// The catch is essential: an exception leaving a noexcept function would end the program.
bool Verify(std::string_view public_key, std::string_view message, std::string_view signature) noexcept {
    try {
        InitCrypto();
        if (public_key.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
        Sexp key = Build("(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", public_key);
        Sexp sig = Build("(sig-val(eddsa(r %b)(s %b)))", signature.substr(0, 32), signature.substr(32));
        Sexp data = Data(message);
        return gcry_pk_verify(sig.get(), data.get(), key.get()) == 0;
    } catch (...) {
        return false;
    }
}

Bytes SignFile(std::string_view secret, std::string_view content) {
    // FileMessage hashes before Sign gets to its own InitCrypto, so the library must be ready
    // here.
    InitCrypto();
    return Sign(secret, FileMessage(content));
}

bool VerifyFile(std::string_view public_key, std::string_view content, std::string_view signature) noexcept {
    try {
        InitCrypto();
        return Verify(public_key, FileMessage(content), signature);
    } catch (...) {
        return false;
    }
}

std::string HexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned loop variable keeps bytes from 0x80 up from giving a negative index. 0xAF gives
    // digits 10 and 15, written "af".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

Bytes HexDecode(std::string_view text, std::size_t size) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Only outer blanks were trimmed. One between digits counts towards the length and, should the
    // length still fit, fails in digit.
    if (text.size() != size * 2) throw std::runtime_error("expected " + std::to_string(size * 2) + " hex digits");
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error("not a hex digit");
    };
    Bytes out(size, '\0');
    // The first digit is the high half: "4f" gives 4 << 4 | 15 = 79.
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
    return out;
}

}  // namespace orvane::protocol
