/*
 * Listens on a loopback port picked by the system and serves clients from a background thread that
 * the constructor starts. Tests steer the replies through SetResponder, or through SetAnswer,
 * which wraps one fixed result in a responder, and read back what arrived through Requests. The
 * mutex guards the responder and the request list, which both threads use, and the atomic stop
 * flag ends the loop.
 */
#include "tests/client/test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "protocol/frame.h"

namespace orvane::test {

TestPeer::TestPeer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 ||
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("test peer cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Must precede the thread start: Serve calls the responder unchecked, and an empty
    // std::function throws.
    SetAnswer(protocol::Success());
    thread_ = std::thread([this] { Serve(); });
}

TestPeer::~TestPeer() {
    // Set before the shutdown, so that when accept4 fails Serve sees the flag and returns.
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
}

void TestPeer::SetAnswer(protocol::TTransfeParams out) {
    SetResponder([out](protocol::Socket& conn, const Request& request) {
        protocol::SendStream(conn, protocol::SetOutStream(request.command, out));
    });
}

void TestPeer::SetResponder(Responder r) {
    std::lock_guard lock(mu_);
    responder_ = std::move(r);
}

std::vector<Request> TestPeer::Requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

void TestPeer::Serve() {
    while (!stop_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stop_) return;
            continue;
        }
        protocol::Socket conn(fd);
        try {
            conn.SetIdleTimeout(10000);
            auto envelope = protocol::ReceiveStream(conn);
            if (!envelope) continue;
            Request request;
            protocol::GetInParams(*envelope, request.command, request.in);
            Responder responder;
            {
                std::lock_guard lock(mu_);
                // Recorded before answering, so a client that has its answer finds the request
                // listed.
                requests_.push_back(request);
                responder = responder_;
            }
            // Runs on a copy outside the lock, so a responder may itself call SetResponder or
            // Requests without deadlock.
            responder(conn, request);
        } catch (const std::exception&) {
            // The client went away; serve the next one.
        }
    }
}

}  // namespace orvane::test
