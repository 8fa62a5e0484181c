#pragma once
// Certificate fingerprints: what a server shows its administrator and what clients pin.

#include <string>
#include <string_view>

namespace orvane::protocol {

// SHA-256 of a DER certificate as upper-case hex pairs joined by colons (the form
// "openssl x509 -fingerprint -sha256" prints).
std::string Fingerprint(std::string_view certificate_der);

// True when the pin names this fingerprint; colons, blanks and letter case do not matter.
bool PinMatches(std::string_view pin, std::string_view fingerprint);

}  // namespace orvane::protocol
