#pragma once
// Blocking TCP connection used by both programs (one request and one response each).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvane::protocol {

// A socket failure: the peer closed, a time-out ran out, or the system refused.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects with a time-out for the connect step itself (0: the system's own).
    static Socket Connect(const std::string& host, std::uint16_t port, int timeout_ms = 0);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();
    // Wakes a thread blocked on this socket (used when a server stops).
    void Shutdown();

    // A read or write that makes no progress for this long fails (0: wait for ever).
    void SetIdleTimeout(int milliseconds);
    // The same for writes (and a blocking connect) only.
    void SetSendTimeout(int milliseconds);

    // Waits (within the idle time-out) for the first byte; false when the peer closed or
    // sent nothing at all, so a connection that carried nothing can be let go quietly.
    bool WaitForData();
    // Reads exactly n bytes; a closed peer or a time-out raises SocketError.
    void ReadExact(void* buf, std::size_t n);
    // Reads whatever arrives, at most n bytes; 0 when the peer closed.
    std::size_t ReadSome(void* buf, std::size_t n);
    void WriteAll(const void* buf, std::size_t n);

    std::string PeerAddress() const;
    std::uint16_t PeerPort() const;
    std::string LocalAddress() const;

private:
    int fd_ = -1;
};

}  // namespace orvane::protocol
