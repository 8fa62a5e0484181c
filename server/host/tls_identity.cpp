/*
 * Gives the server its TLS certificate and key, and reports the fingerprint that identifies the
 * certificate. The entry point first looks at which of the two files exist: none leads to a fresh
 * pair, one alone is an error, and both are left as they are. In either good case the certificate
 * is then read back from disk, so the fingerprint describes the stored file and not an object in
 * memory. OpenSSL objects and C files sit in unique_ptr wrappers, so a throw from Fail releases
 * them.
 */
#include "server/host/tls_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "protocol/tls.h"

namespace orvane::server {
namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, CloseFile>;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("TLS: " + what); }

// Creates the file (never replacing one) with the given mode and writes through write(FILE*).
template <typename Write>
void WriteNew(const std::string& path, mode_t mode, Write write) {
    // O_EXCL makes the open fail when the path already exists, so an existing key is not
    // overwritten. The mode applies at creation, which leaves no moment when the key file has
    // wider permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) Fail("无法创建 " + path + ": " + std::strerror(errno));
    File f(::fdopen(fd, "w"));
    if (!f) {
        ::close(fd);
        Fail("无法写入 " + path);
    }
    // Buffered data may fail to reach the file only at the flush, and CloseFile ignores the result
    // of fclose, so the flush is checked here.
    if (!write(f.get()) || std::fflush(f.get()) != 0) Fail("无法写入 " + path);
}

void Create(const std::string& certificate_file, const std::string& key_file) {
    Key key(EVP_EC_gen("P-256"));
    if (!key) Fail("无法生成密钥");
    Certificate cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3.
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, Deleter<BN_free>> serial(BN_new());
    // At most 127 random bits keep the serial positive and within 16 bytes of a signed DER
    // integer.
    BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    // Clients pin the certificate itself, so its dates only need to cover the server's life.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // 30 * 365 days is 946,080,000 seconds, which also fits a 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ORVANE Local Server"),
                               -1, -1, 0);
    // Issuer equals subject because the certificate is signed with its own key.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) Fail("无法签发证书");

    WriteNew(key_file, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    WriteNew(certificate_file, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
}

}  // namespace

std::string EnsureTlsIdentity(const std::string& certificate_file, const std::string& key_file) {
    const bool has_cert = std::filesystem::exists(certificate_file), has_key = std::filesystem::exists(key_file);
    if (!has_cert && !has_key) {
        Create(certificate_file, key_file);
    } else if (!has_cert || !has_key) {
        Fail((has_cert ? key_file : certificate_file) + " 不存在；证书与私钥须成对存在，或都删除以重新生成");
    }
    File f(std::fopen(certificate_file.c_str(), "r"));
    if (!f) Fail("无法读取 " + certificate_file);
    Certificate cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
    if (!cert) Fail(certificate_file + " 不是 PEM 格式的证书");
    // Given a null pointer, i2d_X509 allocates the buffer itself, hence the OPENSSL_free below.
    // Hashing the DER bytes makes the fingerprint independent of the PEM text's line breaks.
    unsigned char* der = nullptr;
    const int len = i2d_X509(cert.get(), &der);
    if (len <= 0) Fail("无法读取 " + certificate_file);
    const std::string fingerprint =
        protocol::Fingerprint(std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(len)));
    OPENSSL_free(der);
    return fingerprint;
}

}  // namespace orvane::server
