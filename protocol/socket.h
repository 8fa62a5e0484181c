#pragma once
// Blocking TCP connection of a client (one request and one response each), plain or TLS.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

struct ssl_st;

namespace orvane::protocol {

// A socket failure: the peer closed, a time-out ran out, or the system refused.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a client reaches the server: plain TCP, or TLS 1.3 to the server whose certificate has
// the pinned SHA-256 fingerprint (hex; colons, blanks and letter case do not matter). With tls
// set there is no falling back to plain TCP.
struct Transport {
    bool tls = false;
    std::string pin;
};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& o) noexcept;
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects with a time-out for the connect step and the TLS handshake (0: the system's
    // own). A TLS server whose certificate does not match the pin is refused before anything
    // is sent.
    static Socket Connect(const std::string& host, std::uint16_t port, int timeout_ms = 0,
                          const Transport& transport = {});

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

    // A read or write that makes no progress for this long fails (0: wait for ever).
    void SetIdleTimeout(int milliseconds);
    // The same for writes (and a blocking connect) only.
    void SetSendTimeout(int milliseconds);

    // Reads exactly n bytes; a closed peer or a time-out raises SocketError.
    void ReadExact(void* buf, std::size_t n);
    // Reads whatever arrives, at most n bytes; 0 when the peer closed.
    std::size_t ReadSome(void* buf, std::size_t n);
    void WriteAll(const void* buf, std::size_t n);

private:
    void StartTls(const std::string& pin, int timeout_ms);

    int fd_ = -1;
    ssl_st* ssl_ = nullptr;  // set on a TLS connection
};

}  // namespace orvane::protocol
