/*
 * Makes and checks salted PBKDF2-SHA256 texts of the form prefix, iterations, salt and key, the
 * last three separated by '$'. HashPassword writes such a text and VerifyPassword takes it apart
 * and derives the key again, both through Derive, which also adds to the shared round counter. The
 * digest is hashed as given, so both calls need it in the same spelling.
 */
#include "server/host/credentials.h"

#include <gcrypt.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "protocol/cipher.h"

namespace orvane::server {
namespace {

constexpr std::string_view kPrefix = "pbkdf2-sha256$";
// Sum of iterations over successful derivations in the process; atomic because threads may derive
// at once.
std::atomic<std::uint64_t> g_rounds{0};

std::string Derive(std::string_view digest, std::string_view salt, int iterations) {
    protocol::InitCrypto();
    std::string out(32, '\0');
    const gcry_error_t err = gcry_kdf_derive(digest.data(), digest.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256,
                                             salt.data(), salt.size(), static_cast<unsigned long>(iterations),
                                             out.size(), out.data());
    if (err) throw std::runtime_error(std::string("PBKDF2: ") + gcry_strerror(err));
    g_rounds += static_cast<std::uint64_t>(iterations);
    return out;
}

// The parts are views into s and live no longer than it does. The extra pass at i == s.size() adds
// the last part; empty parts are kept, so "a$$b" gives three.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::string PasswordDigest(std::string_view password) {
    protocol::InitCrypto();
    unsigned char d[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, d, password.data(), password.size());
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : d) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// The salt is fresh on each call, so equal digests give different texts. Iterations must lie in 1
// to 10'000'000, or VerifyPassword refuses the result.
std::string HashPassword(std::string_view digest, int iterations) {
    protocol::InitCrypto();
    std::string salt(16, '\0');
    gcry_randomize(salt.data(), salt.size(), GCRY_STRONG_RANDOM);
    return std::string(kPrefix) + std::to_string(iterations) + "$" + protocol::Base64Encode(salt) + "$" +
           protocol::Base64Encode(Derive(digest, salt, iterations));
}

bool IsPasswordHash(std::string_view text) { return text.substr(0, kPrefix.size()) == kPrefix; }

// Has the shape of HashPassword's output, so VerifyPassword parses it and spends the given
// iterations on it like on a real one.
std::string DummyPasswordHash(int iterations) {
    // A derived key of all zero bytes does not occur.
    return std::string(kPrefix) + std::to_string(iterations) + "$" + protocol::Base64Encode(std::string(16, 'x')) +
           "$" + protocol::Base64Encode(std::string(32, '\0'));
}

std::uint64_t PasswordRoundsDone() { return g_rounds.load(); }

bool VerifyPassword(std::string_view digest, std::string_view stored) {
    if (!IsPasswordHash(stored)) return false;
    const auto parts = Split(stored.substr(kPrefix.size()), '$');
    if (parts.size() != 3) return false;
    int iterations = 0;
    try {
        iterations = std::stoi(std::string(parts[0]));
        // Checked before Derive, which casts to unsigned long: a negative count would become huge.
        if (iterations < 1 || iterations > 10'000'000) return false;
        const std::string salt = protocol::Base64Decode(parts[1]);
        const std::string expected = protocol::Base64Decode(parts[2]);
        const std::string actual = Derive(digest, salt, iterations);
        // The loop below indexes both strings by actual.size(), so the lengths must match first.
        if (actual.size() != expected.size()) return false;
        unsigned char diff = 0;
        // Collects the differences of all bytes without stopping early, so the time taken does not
        // show where the first mismatch is.
        for (std::size_t i = 0; i < actual.size(); ++i) diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
        return diff == 0;
    } catch (...) {
        // A malformed number, undecodable text or failed derivation reads as a wrong password;
        // callers see no exception from these steps.
        return false;
    }
}

}  // namespace orvane::server
