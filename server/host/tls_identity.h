#pragma once
// The server's TLS identity: a key pair and self-signed certificate in its folder, which
// clients trust by pinning the certificate's fingerprint.

#include <string>

namespace orvane::server {

// The SHA-256 fingerprint of the certificate file. When neither file exists, a new P-256 key
// (file mode 0600) and a self-signed certificate are created first; when only one exists the
// other is not made up, and that is an error.
std::string EnsureTlsIdentity(const std::string& certificate_file, const std::string& key_file);

}  // namespace orvane::server
