#include "server/host/listener.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <atomic>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "protocol/frame.h"
#include "protocol/log.h"
#include "server/host/worker_pool.h"

namespace orvane::server {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

using TlsStream = asio::ssl::stream<tcp::socket>;

// IPv4 clients of the dual-stack listener arrive as mapped addresses; they count and log as IPv4.
asio::ip::address Plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

// A time limit from now; zero is none.
Clock::time_point After(std::chrono::seconds limit) {
    return limit.count() > 0 ? Clock::now() + limit : Clock::time_point::max();
}

// Held connections cost descriptors, not threads: let the process have all the system allows.
void RaiseDescriptorLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

// A log that cannot be written must not stop the event loop.
void Log(std::string_view text) noexcept {
    try {
        protocol::WriteLog(text);
    } catch (...) {
    }
}

bool PeerClosed(const std::error_code& ec) {
    return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

class ConnectionBase {
public:
    virtual ~ConnectionBase() = default;
    virtual void End() = 0;
};

}  // namespace

struct Listener::Impl {
    Impl(Serve s, ListenerOptions o) : serve(std::move(s)), options(std::move(o)) {
        if (options.max_connections < 1) options.max_connections = 1;
        if (options.workers < 1) options.workers = 1;
    }

    void Accept();
    void Admit(tcp::socket socket);
    // A connection has ended (event loop).
    void Closed(ConnectionBase* c, const asio::ip::address& peer);

    Serve serve;
    ListenerOptions options;
    asio::io_context io{1};  // one thread runs it
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    std::optional<asio::ssl::context> tls;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
    std::unique_ptr<WorkerPool> workers;
    std::thread loop;
    std::atomic<bool> running{false};
    std::uint16_t port = 0;

    // The event loop's own.
    bool accepting = false;  // an accept (or the pause before one) is pending
    int open = 0;
    std::map<asio::ip::address, int> per_address;
    std::map<ConnectionBase*, std::weak_ptr<ConnectionBase>> live;
};

namespace {

// One connection, on the event loop except while its request runs on a worker. Every step
// either starts the next one or ends the connection, and each wait has a time limit.
template <typename Stream>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    template <typename... StreamArgs>
    Connection(Listener::Impl& owner, asio::ip::address peer, std::string peer_text, StreamArgs&&... args)
        : owner_(owner),
          stream_(std::forward<StreamArgs>(args)...),
          timer_(owner.io),
          peer_(peer),
          peer_text_(std::move(peer_text)),
          reader_(owner.options.max_payload) {}

    void Start() {
        if (protocol::LogEnabled()) {
            std::error_code ec;
            const auto local = stream_.lowest_layer().local_endpoint(ec);
            Log("Connected With " + peer_text_ + " at:" + protocol::NowText() +
                     " Local IP:" + Plain(local.address()).to_string());
        }
        if constexpr (kTls) {
            WaitFirstByte();
        } else {
            Read();
        }
    }

    void End() override {
        // A worker may be sending on the socket: the connection ends when the work is back.
        if (executing_) {
            ended_ = true;
            return;
        }
        Finish({});
    }

private:
    auto Self() { return this->shared_from_this(); }

    void Expire(Clock::time_point at, const char* reason) {
        timer_.expires_at(at);
        timer_.async_wait([self = Self(), reason](const std::error_code& ec) {
            // A wait that had already run out when the timer was set again (or put aside for
            // the work) is stale.
            if (ec || self->executing_ || self->timer_.expiry() > Clock::now()) return;
            self->Finish(reason);
        });
    }

    Clock::time_point ReadLimit() const {
        return started_ ? std::min(deadline_, After(owner_.options.idle_timeout)) : After(owner_.options.idle_timeout);
    }

    // The request's clock starts with its first byte.
    void Started() {
        started_ = true;
        deadline_ = After(owner_.options.request_timeout);
    }

    // TLS: nothing is set up for a connection before its client speaks.
    void WaitFirstByte() {
        Expire(After(owner_.options.idle_timeout), "读取超时");
        stream_.lowest_layer().async_wait(tcp::socket::wait_read, [self = Self()](const std::error_code& ec) {
            self->OnFirstByte(ec);
        });
    }

    void OnFirstByte(const std::error_code& ec) {
        if (finished_) return;
        std::error_code ignored;
        if (ec || stream_.lowest_layer().available(ignored) == 0) return Finish({});  // closed without a word
        Started();
        Expire(deadline_, "请求超时");
        stream_.async_handshake(asio::ssl::stream_base::server, [self = Self()](const std::error_code& ec) {
            if (self->finished_) return;
            if (ec) return self->Finish("TLS 握手失败: " + ec.message());
            self->Read();
        });
    }

    void Read() {
        const Clock::time_point limit = ReadLimit();
        Expire(limit, started_ && limit == deadline_ ? "请求超时" : "读取超时");
        std::span<char> room;
        try {
            room = reader_.Room();
        } catch (const std::exception& e) {
            return Finish(e.what());
        }
        stream_.async_read_some(asio::buffer(room.data(), room.size()),
                                [self = Self()](const std::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const std::error_code& ec, std::size_t n) {
        if (finished_) return;
        if (ec) {
            if (!PeerClosed(ec)) return Finish("读取失败: " + ec.message());
            // A connection that carried nothing is let go quietly.
            return Finish(framing_ ? "连接已被对方关闭" : "");
        }
        if (!framing_) {
            framing_ = true;
            if (!started_) Started();
            Log("ReceiveStream");
        }
        protocol::FrameReader::State state;
        try {
            state = reader_.Took(n);
        } catch (const std::exception& e) {
            return Finish(e.what());
        }
        switch (state) {
            case protocol::FrameReader::State::More: return Read();
            case protocol::FrameReader::State::Rejected: return Finish({});
            case protocol::FrameReader::State::Complete: return Execute();
        }
    }

    // The request runs on a worker; the connection waits without a timer, since the work
    // cannot be cut short anyway, and the event loop leaves its socket alone meanwhile.
    void Execute() {
        timer_.expires_at(Clock::time_point::max());
        executing_ = true;
        owner_.workers->Post([self = Self(), payload = reader_.TakePayload()]() mutable {
            Listener::Impl& owner = self->owner_;
            if (!owner.running) return;  // stopping: requests not yet started are dropped
            protocol::Bytes frame;
            std::size_t sent = 0;
            std::optional<std::string> failure;
            try {
                const protocol::Bytes envelope = owner.serve(std::move(payload), self->peer_address_);
                Log("SendStream");
                protocol::FrameMaker maker(envelope);
                do {
                    maker.Next();
                    if constexpr (!kTls) sent += self->SendNow(maker.Made().substr(sent));
                } while (!maker.Done());
                frame = maker.Take();
            } catch (const std::exception& e) {
                failure = e.what();
            }
            asio::post(owner.io, [self = std::move(self), frame = std::move(frame), sent,
                                  failure = std::move(failure)]() mutable {
                self->executing_ = false;
                if (failure) return self->Finish(*failure);
                self->Write(std::move(frame), sent);
            });
        });
    }

    // On the worker, after each piece is made: what the socket's buffer takes leaves at once,
    // without waiting for the event loop, so a small answer is gone before the worker is done
    // and a large one is on its way while the rest is enciphered. Returns the bytes sent.
    std::size_t SendNow(std::string_view bytes) {
        if (bytes.empty()) return 0;
        const ssize_t n = ::send(stream_.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? static_cast<std::size_t>(n) : 0;  // errors show again on the event loop
    }

    // The rest of the frame (past what the worker sent).
    void Write(protocol::Bytes frame, std::size_t sent) {
        if (finished_) return;
        if (ended_) return Finish({});
        frame_ = std::move(frame);
        sent_ = sent;
        if (sent_ == frame_.size()) return Done();
        WriteMore();
    }

    void WriteMore() {
        Expire(After(owner_.options.idle_timeout), "发送超时");
        stream_.async_write_some(asio::buffer(frame_) + sent_, [self = Self()](const std::error_code& ec, std::size_t n) {
            if (self->finished_) return;
            if (ec) return self->Finish("发送失败: " + ec.message());
            self->sent_ += n;
            if (self->sent_ < self->frame_.size()) return self->WriteMore();
            self->Done();
        });
    }

    void Done() {
        if constexpr (kTls) {
            // close_notify, and the client's in return (it closes as soon as it has the answer).
            Expire(After(owner_.options.idle_timeout), "");
            stream_.async_shutdown([self = Self()](const std::error_code&) { self->Finish({}); });
        } else {
            Finish({});
        }
    }

    void Finish(const std::string& reason) {
        if (finished_) return;
        finished_ = true;
        if (!reason.empty()) Log("Exception:" + reason);
        timer_.cancel();
        std::error_code ignored;
        stream_.lowest_layer().close(ignored);
        frame_ = {};
        owner_.Closed(this, peer_);
        if (protocol::LogEnabled()) Log("Disconnected With " + peer_text_ + " at:" + protocol::NowText());
    }

    Listener::Impl& owner_;
    Stream stream_;
    asio::steady_timer timer_;
    const asio::ip::address peer_;
    const std::string peer_text_;
    const std::string peer_address_ = peer_.to_string();  // as the commands see the client
    protocol::FrameReader reader_;
    bool started_ = false;  // the first byte has arrived
    bool framing_ = false;  // the first byte of the frame has arrived
    bool finished_ = false;
    bool executing_ = false;  // a worker has the request
    bool ended_ = false;      // the listener stopped meanwhile
    Clock::time_point deadline_ = Clock::time_point::max();
    protocol::Bytes frame_;
    std::size_t sent_ = 0;
};

}  // namespace

void Listener::Impl::Accept() {
    if (!running || open >= options.max_connections) {
        accepting = false;  // Closed() takes it up again
        return;
    }
    accepting = true;
    acceptor.async_accept([this](const std::error_code& ec, tcp::socket socket) {
        if (!running) return;
        if (ec) {
            // Mostly out of descriptors: let open connections end before accepting again.
            accept_pause.expires_after(std::chrono::milliseconds(50));
            accept_pause.async_wait([this](const std::error_code& ec) {
                if (!ec) Accept();
            });
            return;
        }
        Admit(std::move(socket));
        Accept();
    });
}

void Listener::Impl::Admit(tcp::socket socket) {
    std::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const asio::ip::address peer = Plain(remote.address());
    std::string peer_text = peer.to_string() + ":" + std::to_string(remote.port());
    int& from_peer = per_address[peer];
    if (options.max_per_address > 0 && from_peer >= options.max_per_address) {
        if (protocol::LogEnabled()) {
            Log("Refused " + peer_text + " at:" + protocol::NowText() + " 同一地址的连接过多");
        }
        return;  // the socket closes as it leaves
    }
    ++from_peer;
    ++open;
    if (tls) {
        auto t = std::make_shared<Connection<TlsStream>>(*this, peer, std::move(peer_text), std::move(socket), *tls);
        live[t.get()] = t;
        t->Start();
    } else {
        auto p = std::make_shared<Connection<tcp::socket>>(*this, peer, std::move(peer_text), std::move(socket));
        live[p.get()] = p;
        p->Start();
    }
}

void Listener::Impl::Closed(ConnectionBase* c, const asio::ip::address& peer) {
    live.erase(c);
    --open;
    if (auto it = per_address.find(peer); it != per_address.end() && --it->second <= 0) per_address.erase(it);
    if (running && !accepting) Accept();
}

Listener::Listener(Serve serve, ListenerOptions options)
    : impl_(std::make_unique<Impl>(std::move(serve), std::move(options))) {}

Listener::~Listener() { Stop(); }

std::uint16_t Listener::Port() const { return impl_->port; }

void Listener::Start(std::uint16_t port) {
    Impl& m = *impl_;
    if (m.running || m.loop.joinable()) return;
    RaiseDescriptorLimit();
    if (!m.options.tls_certificate.empty()) {
        try {
            m.tls.emplace(asio::ssl::context::tls_server);
            SSL_CTX* ctx = m.tls->native_handle();
            SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
            SSL_CTX_set_num_tickets(ctx, 0);  // one request per connection: nothing to resume
            m.tls->use_certificate_chain_file(m.options.tls_certificate);
            m.tls->use_private_key_file(m.options.tls_key, asio::ssl::context::pem);
        } catch (const std::system_error& e) {
            m.tls.reset();
            throw std::runtime_error("无法使用 TLS 证书 " + m.options.tls_certificate + " 与私钥 " +
                                     m.options.tls_key + ": " + e.what());
        }
    }
    // Dual-stack socket: IPv4 clients arrive as mapped addresses.
    std::error_code ec;
    m.acceptor.open(tcp::v6(), ec);
    const bool v6 = !ec;
    if (v6) {
        m.acceptor.set_option(asio::ip::v6_only(false), ec);
        ec.clear();
    } else {
        m.acceptor.open(tcp::v4(), ec);
    }
    if (!ec) m.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Accepted connections inherit it: no call per connection.
    if (!ec) m.acceptor.set_option(tcp::no_delay(true), ec);
    if (!ec) {
        m.acceptor.bind(v6 ? tcp::endpoint(asio::ip::address_v6::any(), port)
                           : tcp::endpoint(asio::ip::address_v4::any(), port),
                        ec);
    }
    if (!ec) m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::error_code ignored;
        m.acceptor.close(ignored);
        throw std::runtime_error("无法在端口 " + std::to_string(port) + " 上监听: " + ec.message());
    }
    m.port = m.acceptor.local_endpoint().port();
    m.workers = std::make_unique<WorkerPool>(m.options.workers);
    m.keep_running.emplace(m.io.get_executor());
    m.running = true;
    asio::post(m.io, [&m] { m.Accept(); });
    m.loop = std::thread([&m] {
        for (;;) {
            try {
                m.io.run();
                return;
            } catch (const std::exception& e) {
                Log("Exception:" + std::string(e.what()));
            }
        }
    });
}

void Listener::Stop() {
    Impl& m = *impl_;
    if (!m.running.exchange(false)) return;
    asio::post(m.io, [&m] {
        std::error_code ignored;
        m.acceptor.close(ignored);
        m.accept_pause.cancel();
        std::vector<std::weak_ptr<ConnectionBase>> open;
        for (const auto& [c, weak] : m.live) open.push_back(weak);
        for (const auto& weak : open) {
            if (auto c = weak.lock()) c->End();
        }
    });
    // Requests running finish (their answers go nowhere); queued ones are dropped, which
    // closes their connections once the event loop no longer posts any.
    m.workers->Stop();
    m.workers->Join();
    m.keep_running.reset();
    m.loop.join();
    m.workers.reset();
}

}  // namespace orvane::server
