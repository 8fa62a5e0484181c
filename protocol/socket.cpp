#include "protocol/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::protocol {
namespace {

[[noreturn]] void Raise(const std::string& what, int err) {
    throw SocketError(what + ": " + std::strerror(err));
}

std::string AddressText(const sockaddr_storage& ss) {
    char buf[INET6_ADDRSTRLEN] = "";
    if (ss.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
    } else if (ss.ss_family == AF_INET6) {
        const auto& a6 = reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            inet_ntop(AF_INET, a6.s6_addr + 12, buf, sizeof buf);  // IPv4 clients of a dual-stack listener
        } else {
            inet_ntop(AF_INET6, &a6, buf, sizeof buf);
        }
    }
    return buf;
}

std::uint16_t PortOf(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
    return 0;
}

bool IsTimeout(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void Socket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void Socket::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Socket Socket::Connect(const std::string& host, std::uint16_t port, int timeout_ms) {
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
            last_err = errno == EINPROGRESS ? ETIMEDOUT : errno;
            return false;
        }
        if (timeout_ms > 0) s.SetSendTimeout(0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected = std::move(s);
        return true;
    };

    // A numeric address needs no resolver (which reads its configuration files on every call).
    sockaddr_in a4{};
    sockaddr_in6 a6{};
    if (::inet_pton(AF_INET, host.c_str(), &a4.sin_addr) == 1) {
        a4.sin_family = AF_INET;
        a4.sin_port = htons(port);
        if (attempt(AF_INET, reinterpret_cast<const sockaddr*>(&a4), sizeof a4)) return connected;
        Raise("无法连接 " + host + ":" + service, last_err);
    }
    if (::inet_pton(AF_INET6, host.c_str(), &a6.sin6_addr) == 1) {
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(port);
        if (attempt(AF_INET6, reinterpret_cast<const sockaddr*>(&a6), sizeof a6)) return connected;
        Raise("无法连接 " + host + ":" + service, last_err);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0) {
        throw SocketError("无法解析主机 " + host + ": " + gai_strerror(rc));
    }
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (attempt(ai->ai_family, ai->ai_addr, ai->ai_addrlen)) {
            freeaddrinfo(res);
            return connected;
        }
    }
    freeaddrinfo(res);
    Raise("无法连接 " + host + ":" + service, last_err);
}

void Socket::SetSendTimeout(int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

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
        if (got == 0) throw SocketError("连接已被对方关闭");
        p += got;
        n -= got;
    }
}

bool Socket::WaitForData() {
    if (fd_ < 0) return false;
    char c;
    for (;;) {
        const ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK);
        if (r > 0) return true;
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

std::size_t Socket::ReadSome(void* buf, std::size_t n) {
    if (fd_ < 0) throw SocketError("连接未打开");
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
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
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

std::string Socket::PeerAddress() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
    return AddressText(ss);
}

std::uint16_t Socket::PeerPort() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    return PortOf(ss);
}

std::string Socket::LocalAddress() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
    return AddressText(ss);
}

}  // namespace orvane::protocol
