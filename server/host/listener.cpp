#include "server/host/listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::server {

Listener::Listener(Serve serve, int max_connections)
    : serve_(std::move(serve)), max_connections_(max_connections > 0 ? max_connections : 1) {}

Listener::~Listener() { Stop(); }

void Listener::Start(std::uint16_t port) {
    if (running_) return;
    // Dual-stack socket: IPv4 clients arrive as mapped addresses.
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool v6 = fd >= 0;
    if (!v6) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted connections inherit it: no call per connection.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc;
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error("无法在端口 " + std::to_string(port) + " 上监听: " + std::strerror(err));
    }
    sockaddr_in6 bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.sin6_port);  // sin_port sits at the same offset in both families
    listen_fd_ = fd;
    running_ = true;
    std::lock_guard lock(mutex_);
    AddWorkerLocked();
}

void Listener::AddWorkerLocked() {
    if (!running_ || static_cast<int>(workers_.size()) >= max_connections_) return;
    ++accepting_;
    workers_.emplace_back([this] { WorkerLoop(); });
}

void Listener::WorkerLoop() {
    for (;;) {
        // A blocking accept wakes exactly one waiting worker per client; Stop wakes them all
        // by shutting the listening socket down.
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (!running_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) ::usleep(50'000);  // let other workers free descriptors
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (!running_) {
                ::close(fd);
                return;
            }
            active_.insert(fd);
            // Someone must go on accepting while this one serves.
            if (--accepting_ == 0) AddWorkerLocked();
        }
        {
            protocol::Socket conn(fd);
            try {
                serve_(conn);
            } catch (...) {
                // The serve callback reports its own errors; a connection never ends the worker.
            }
            std::lock_guard lock(mutex_);
            active_.erase(fd);
            ++accepting_;
            // conn closes the descriptor when it leaves this scope, after leaving active_,
            // so Stop never shuts down a reused descriptor number.
        }
    }
}

void Listener::Stop() {
    if (!running_.exchange(false)) return;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the workers blocked in accept
        for (int fd : active_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(listen_fd_);
    listen_fd_ = -1;
    accepting_ = 0;
}

}  // namespace orvane::server
