/*
 * Moves bytes over a TCP connection, either plain or inside TLS 1.3, with ssl_ deciding which path
 * a read, write or close takes. Connect tries addresses until one answers, then StartTls performs
 * the handshake and compares the server certificate with the configured pin before the socket is
 * handed out. Under TLS, OpenSSL reaches the descriptor through the BIO callbacks here, so the
 * socket's own time-outs govern both paths. Failures surface as SocketError, except that ReadSome
 * reports an orderly end of the stream as 0.
 */
#include "protocol/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "protocol/tls.h"

namespace orvane::protocol {
namespace {

[[noreturn]] void Raise(const std::string& what, int err) {
    throw SocketError(what + ": " + std::strerror(err));
}

// A blocking call whose SO_RCVTIMEO or SO_SNDTIMEO runs out fails with these codes, so here they
// mean a time-out.
bool IsTimeout(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// TLS runs over the descriptor through these calls rather than OpenSSL's own socket layer, whose
// write(2) would let a peer that closed kill the program with SIGPIPE.
int BioWrite(BIO* bio, const char* data, std::size_t n, std::size_t* written) {
    // A retry flag left from an earlier call would make OpenSSL take a hard failure for a
    // time-out.
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    for (;;) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        // A partial send is reported as it is; OpenSSL calls again for the remainder.
        if (w >= 0) {
            *written = static_cast<std::size_t>(w);
            return 1;
        }
        if (errno == EINTR) continue;
        // This flag makes SSL_get_error answer WANT_WRITE, which WriteAll reports as a time-out.
        if (IsTimeout(errno)) BIO_set_retry_write(bio);
        return 0;
    }
}

int BioRead(BIO* bio, char* data, std::size_t n, std::size_t* read) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    for (;;) {
        const ssize_t r = ::recv(fd, data, n, 0);
        if (r > 0) {
            *read = static_cast<std::size_t>(r);
            return 1;
        }
        if (r < 0 && errno == EINTR) continue;
        // BioCtrl passes this flag on when OpenSSL asks whether the stream has ended.
        if (r == 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);  // the peer closed, as opposed to an error
        if (r < 0 && IsTimeout(errno)) BIO_set_retry_read(bio);
        return 0;
    }
}

long BioCtrl(BIO* bio, int cmd, long, void*) {
    // Nothing is buffered here, so a flush has no work, but it must report success or the
    // handshake would fail.
    if (cmd == BIO_CTRL_FLUSH) return 1;
    if (cmd == BIO_CTRL_EOF) return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    return 0;
}

// The method table is built once, on first use, and kept for the life of the process. It has no
// destroy callback, so freeing the BIO leaves the descriptor open for Close to deal with.
BIO* DescriptorBio(int fd) {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvane socket");
        BIO_meth_set_write_ex(m, BioWrite);
        BIO_meth_set_read_ex(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        return m;
    }();
    BIO* bio = BIO_new(method);
    if (!bio) throw SocketError("TLS: 内存不足");
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return bio;
}

// One client context for the process: TLS 1.3 only; the certificate is checked against the pin
// instead of a chain, since a site's server signs its own.
SSL_CTX* ClientContext() {
    static SSL_CTX* const ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (!c) throw SocketError("TLS: 无法初始化");
        SSL_CTX_set_min_proto_version(c, TLS1_3_VERSION);
        // The handshake therefore succeeds with any certificate, and the pin comparison in
        // StartTls is what identifies the server. It must stay ahead of any application data.
        SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        // A frame carries its own length: a close without close_notify reads as a plain end.
        SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
        return c;
    }();
    return ctx;
}

// The reason of a failed TLS call, in the words of the library or the system.
std::string TlsReason() {
    // Meaningful only if the caller cleared the error queue and errno before the TLS call;
    // otherwise an older failure could be reported. When both are empty, the peer is taken to have
    // closed.
    const unsigned long e = ERR_get_error();
    if (e != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        return buf;
    }
    return errno != 0 ? std::strerror(errno) : "连接已被对方关闭";
}

}  // namespace

// The source is left without descriptor or session, so closing it does nothing.
Socket::Socket(Socket&& o) noexcept : fd_(o.fd_), ssl_(o.ssl_) {
    o.fd_ = -1;
    o.ssl_ = nullptr;
}

Socket& Socket::operator=(Socket&& o) noexcept {
    // Without this test, a self-move would close the very connection it should keep.
    if (this != &o) {
        Close();
        fd_ = std::exchange(o.fd_, -1);
        ssl_ = std::exchange(o.ssl_, nullptr);
    }
    return *this;
}

// The session goes first because close_notify still needs the open descriptor. Both members are
// reset, so a second call has no effect.
void Socket::Close() {
    if (ssl_) {
        // close_notify only on a session that is up and has not failed.
        if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Socket Socket::Connect(const std::string& host, std::uint16_t port, int timeout_ms, const Transport& transport) {
    // Checked before any socket is opened, since an empty pin would leave nothing to compare the
    // certificate with.
    if (transport.tls && transport.pin.empty()) {
        throw SocketError("已启用 TLS，但没有设置服务器证书指纹 TlsPin");
    }
    const std::string service = std::to_string(port);
    // One candidate address; false (with last_err set) when it does not answer.
    int last_err = ECONNREFUSED;
    Socket connected;
    auto attempt = [&](int family, const sockaddr* addr, socklen_t addr_len) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_err = errno;
            return false;
        }
        Socket s(fd);
        // A blocking connect gives up after the send time-out (EINPROGRESS): two calls instead
        // of the non-blocking connect, poll and flag changes.
        if (timeout_ms > 0) s.SetSendTimeout(timeout_ms);
        const int rc = ::connect(fd, addr, addr_len);
        if (rc < 0) {
            // EINPROGRESS is how a blocking connect reports an expired send time-out; it is
            // translated so that the message speaks of a time-out.
            last_err = errno == EINPROGRESS ? ETIMEDOUT : errno;
            return false;
        }
        // The limit was meant for connecting only and must not carry over to later writes.
        if (timeout_ms > 0) s.SetSendTimeout(0);
        // Sends small writes at once instead of holding them until earlier data is acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected = std::move(s);
        return true;
    };
    // TLS starts on the address that answered; its failures are not a reason to try another.
    auto secured = [&]() -> Socket {
        if (transport.tls) connected.StartTls(transport.pin, timeout_ms);
        return std::move(connected);
    };

    // A numeric address needs no resolver (which reads its configuration files on every call).
    sockaddr_in a4{};
    sockaddr_in6 a6{};
    if (::inet_pton(AF_INET, host.c_str(), &a4.sin_addr) == 1) {
        a4.sin_family = AF_INET;
        a4.sin_port = htons(port);
        if (attempt(AF_INET, reinterpret_cast<const sockaddr*>(&a4), sizeof a4)) return secured();
        // A numeric address has no alternatives, so failure ends here without asking the resolver.
        Raise("无法连接 " + host + ":" + service, last_err);
    }
    if (::inet_pton(AF_INET6, host.c_str(), &a6.sin6_addr) == 1) {
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(port);
        if (attempt(AF_INET6, reinterpret_cast<const sockaddr*>(&a6), sizeof a6)) return secured();
        Raise("无法连接 " + host + ":" + service, last_err);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Restricts the answer to one socket type, so an address is not listed again for others.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0) {
        throw SocketError("无法解析主机 " + host + ": " + gai_strerror(rc));
    }
    // Candidates are tried in the resolver's order, each with the full time-out: three silent
    // addresses at 5000 ms can take 15 seconds. If all fail, the error tells the reason of the
    // last one.
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (attempt(ai->ai_family, ai->ai_addr, ai->ai_addrlen)) {
            // Freed before secured(), which can throw and would otherwise leak the list.
            freeaddrinfo(res);
            return secured();
        }
    }
    freeaddrinfo(res);
    Raise("无法连接 " + host + ":" + service, last_err);
}

void Socket::StartTls(const std::string& pin, int timeout_ms) {
    if (timeout_ms > 0) SetIdleTimeout(timeout_ms);  // the handshake too gives up in time
    ssl_ = SSL_new(ClientContext());
    if (!ssl_) throw SocketError("TLS: 内存不足");
    BIO* bio = DescriptorBio(fd_);
    // One BIO serves both directions, and the session takes ownership of it, so SSL_free releases
    // it too.
    SSL_set_bio(ssl_, bio, bio);
    ERR_clear_error();
    errno = 0;
    if (SSL_connect(ssl_) != 1) {
        // WANT_READ comes from the retry flag BioRead sets when the receive time-out expires.
        const bool timed_out = SSL_get_error(ssl_, 0) == SSL_ERROR_WANT_READ;
        throw SocketError("TLS 握手失败: " + (timed_out ? std::string("超时") : TlsReason()));
    }
    const X509* cert = SSL_get0_peer_certificate(ssl_);
    unsigned char* der = nullptr;
    // Given a null der, i2d_X509 allocates the buffer itself, hence the OPENSSL_free below. The
    // certificate is only borrowed from the session and is not freed.
    const int len = cert ? i2d_X509(cert, &der) : -1;
    if (len <= 0) throw SocketError("服务器没有出示证书，连接已拒绝");
    const std::string fingerprint = Fingerprint(std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(len)));
    OPENSSL_free(der);
    if (!PinMatches(pin, fingerprint)) {
        throw SocketError("服务器证书指纹 " + fingerprint + " 与设置的 TlsPin 不符，连接已拒绝");
    }
    // Lifts the handshake limit, leaving the connection without time-outs until the caller sets
    // some.
    if (timeout_ms > 0) SetIdleTimeout(0);
}

// 2500 ms becomes 2 s and 500000 µs; 0 removes the limit.
void Socket::SetSendTimeout(int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Applies to both directions, so it also replaces a value set by SetSendTimeout. The limit holds
// for a single system call, not for a whole message.
void Socket::SetIdleTimeout(int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void Socket::ReadExact(void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const std::size_t got = ReadSome(p, n);
        // The end of the stream is an error here because the caller was promised all n bytes.
        if (got == 0) throw SocketError("连接已被对方关闭");
        p += got;
        n -= got;
    }
}

// Returns as soon as some bytes are in, possibly fewer than n, and 0 once the peer has closed. Ask
// for at least one byte, since an empty plain read also gives 0.
std::size_t Socket::ReadSome(void* buf, std::size_t n) {
    if (fd_ < 0) throw SocketError("连接未打开");
    if (ssl_) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        if (SSL_read_ex(ssl_, buf, n, &got) == 1) return got;
        const int err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) throw SocketError("读取超时");
        SSL_set_quiet_shutdown(ssl_, 1);  // a failed session sends nothing more
        throw SocketError("读取失败: " + TlsReason());
    }
    for (;;) {
        const ssize_t r = ::recv(fd_, buf, n, 0);
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno == EINTR) continue;
        if (IsTimeout(errno)) throw SocketError("读取超时");
        Raise("读取失败", errno);
    }
}

void Socket::WriteAll(const void* buf, std::size_t n) {
    if (fd_ < 0) throw SocketError("连接未打开");
    if (ssl_) {
        ERR_clear_error();
        errno = 0;
        std::size_t written = 0;
        // Partial writes are not enabled on the context, so success means all n bytes were taken.
        // An empty write returns without calling OpenSSL, like the plain loop below.
        if (n == 0 || SSL_write_ex(ssl_, buf, n, &written) == 1) return;
        const int err = SSL_get_error(ssl_, 0);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) throw SocketError("发送超时");
        // Keeps the SSL_shutdown in Close from sending close_notify on the failed session.
        SSL_set_quiet_shutdown(ssl_, 1);
        throw SocketError("发送失败: " + TlsReason());
    }
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. The kernel
        // may take less than asked: if 4 of 10 bytes go out, the loop continues with the other 6.
        // After a time-out part of the data may already be sent, so the message cannot simply be
        // repeated on this connection.
        const ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (IsTimeout(errno)) throw SocketError("发送超时");
            Raise("发送失败", errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace orvane::protocol
