/*
 * Computes a certificate's SHA-256 fingerprint and compares it with a pin, reducing both to bare
 * upper-case hex digits first so that their separators and letter case do not count.
 */
#include "protocol/tls.h"

#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>

namespace orvane::protocol {
namespace {

std::string HexDigits(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The casts matter because a negative char passed to the cctype functions is undefined
        // behaviour.
        if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::string Fingerprint(std::string_view certificate_der) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(certificate_der.data(), certificate_der.size(), md, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("无法计算证书指纹");
    }
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        if (i) out += ':';
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

bool PinMatches(std::string_view pin, std::string_view fingerprint) {
    // Only separators may be dropped: any other character makes the pin wrong, not shorter.
    for (char c : pin) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != ' ' && c != '-') return false;
    }
    const std::string digits = HexDigits(pin);
    // A SHA-256 is 32 bytes, so 64 digits; the length test keeps an empty or shortened pin from
    // matching.
    return digits.size() == 64 && digits == HexDigits(fingerprint);
}

}  // namespace orvane::protocol
