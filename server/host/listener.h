#pragma once
// TCP listener with a bounded set of worker threads: at most max_connections are served at
// once; further clients wait in the listen queue until a worker is free.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "protocol/socket.h"

namespace orvane::server {

class Listener {
public:
    using Serve = std::function<void(protocol::Socket&)>;

    Listener(Serve serve, int max_connections);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds every local address on port (0: any free port) and starts accepting.
    // A port in use raises an error.
    void Start(std::uint16_t port);
    // Stops accepting, ends open connections and waits for the workers.
    void Stop();
    std::uint16_t Port() const { return port_; }
    bool Running() const { return running_; }

private:
    void AcceptLoop();
    void WorkerLoop();

    Serve serve_;
    const int max_connections_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptor_;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable worker_free_;
    std::vector<int> pending_;   // accepted, not yet taken by a worker
    std::set<int> active_;       // being served (shut down on Stop)
    std::vector<std::thread> workers_;
    int idle_workers_ = 0;
};

}  // namespace orvane::server
