#pragma once
// TCP listener, plain or TLS. One event-loop thread accepts connections, reads whole request
// frames and writes answers without blocking, so a connection that idles or trickles holds no
// thread; complete requests run on a fixed set of worker threads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/bytes.h"

namespace orvane::server {

struct ListenerOptions {
    int max_connections = 1024;  // held at once; further clients wait in the listen queue
    int max_per_address = 32;    // held at once from one peer address, beyond it refused (0: no cap)
    // Silence allowed before the first byte and at any point of a request or answer (0: none).
    std::chrono::seconds idle_timeout{300};
    // Time from a request's first byte to its last (0: none).
    std::chrono::seconds request_timeout{120};
    std::int64_t max_payload = std::int64_t{1} << 30;  // larger declared payloads are refused unread
    int workers = 8;
    // Both set: every connection is TLS 1.3 with this PEM certificate and key.
    std::string tls_certificate, tls_key;
};

class Listener {
public:
    // Turns a request payload from the peer address into the response envelope, on a worker
    // thread; the listener frames it and sends it. An exception ends the connection without an
    // answer; its text is logged.
    using Serve = std::function<protocol::Bytes(protocol::Bytes payload, const std::string& peer)>;

    Listener(Serve serve, ListenerOptions options);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds every local address on port (0: any free port) and starts accepting. A port in use
    // or an unreadable certificate raises an error. Once per listener.
    void Start(std::uint16_t port);
    // Stops accepting, ends open connections, drops requests not yet started and waits for the
    // ones running.
    void Stop();
    std::uint16_t Port() const;

    struct Impl;  // the event loop and its connections (listener.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::server
