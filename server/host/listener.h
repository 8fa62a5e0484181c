#pragma once
// TCP listener with a bounded set of worker threads: at most max_connections are served at
// once; further clients wait in the listen queue until a worker is free.

#include <atomic>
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
    void WorkerLoop();
    // Adds a worker (the lock held) while the cap allows one.
    void AddWorkerLocked();

    Serve serve_;
    const int max_connections_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> running_{false};

    // Workers accept for themselves (no hand-over between threads); one of them waits in
    // accept while the cap is not reached, the rest of the clients wait in the listen queue.
    std::mutex mutex_;
    std::set<int> active_;  // being served (shut down on Stop)
    std::vector<std::thread> workers_;
    int accepting_ = 0;     // workers waiting in accept
};

}  // namespace orvane::server
