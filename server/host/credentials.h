#pragma once
// Stored credentials: BaseUser.Password holds a salted PBKDF2-SHA256 hash of the digest the
// client sends, as "pbkdf2-sha256$ITERATIONS$SALT_BASE64$HASH_BASE64".

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::server {

inline constexpr int kDefaultPasswordIterations = 20000;

// The digest a client sends for a typed password: MD5 of its UTF-8 bytes, upper-case hex.
std::string PasswordDigest(std::string_view password);
std::string HashPassword(std::string_view digest, int iterations = kDefaultPasswordIterations);
// Constant-time check of a digest against a stored hash; false for any malformed hash.
bool VerifyPassword(std::string_view digest, std::string_view stored);
// True when the text already is a stored hash (never hash a hash twice).
bool IsPasswordHash(std::string_view text);
// A well-formed hash that no digest matches: checking an unknown user against it costs what
// checking a known one costs.
std::string DummyPasswordHash(int iterations);
// PBKDF2 rounds this process has derived so far: the work of password checks, comparable
// between two checks.
std::uint64_t PasswordRoundsDone();

}  // namespace orvane::server
