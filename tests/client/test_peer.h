#pragma once
// A loopback peer that speaks the real frame module: it accepts connections one after another,
// reads one request from each and answers as the test tells it.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/socket.h"

namespace orvane::test {

struct Request {
    std::string command;
    protocol::TTransfeParams in;
};

class TestPeer {
  public:
    // Writes the answer on the connection; the default sends answer() as one frame.
    using Responder = std::function<void(protocol::Socket& conn, const Request& request)>;

    TestPeer();
    ~TestPeer();

    std::uint16_t port() const { return port_; }
    void SetAnswer(protocol::TTransfeParams out);
    void SetResponder(Responder r);
    std::vector<Request> Requests();

  private:
    void Serve();

    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mu_;
    Responder responder_;
    std::vector<Request> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orvane::test
