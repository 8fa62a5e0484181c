#pragma once
// Helpers of the end-to-end benchmarks: timing, percentiles, a raw loopback server for floors,
// and the demo site scaled to 100k patients.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>
#include <mutex>
#include <random>

#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "protocol/socket.h"
#include "tools/demo_names.h"
#include "tests/support/test_server.h"

namespace orvane::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Calls fn repeatedly for about `seconds`; returns calls per second.
template <typename F>
double Rate(double seconds, F fn) {
    const auto start = Clock::now();
    long n = 0;
    while (Seconds(start, Clock::now()) < seconds) {
        fn();
        ++n;
    }
    return static_cast<double>(n) / Seconds(start, Clock::now());
}

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto k = std::min(v.size() - 1,
                            static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

// The floor of a call: accept, read the request, write the answer, close; nothing else.
class RawServer {
  public:
    // reply: the bytes to answer with (zeros when empty).
    RawServer(std::size_t request, std::size_t answer, std::string reply = {})
        : request_(request), answer_(answer), reply_(std::move(reply)) {
        if (reply_.size() < answer_) reply_.resize(answer_, '\0');
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 128);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            std::string buf(std::max(request_, answer_), '\0');
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) {
                    if (c >= 0) ::close(c);
                    return;
                }
                protocol::Socket s(c);
                try {
                    s.ReadExact(buf.data(), request_);
                    s.WriteAll(reply_.data(), answer_);
                } catch (const std::exception&) {
                }
            }
        });
    }
    ~RawServer() {
        stop_ = true;
        protocol::Socket::Connect("127.0.0.1", port_);  // wakes accept
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

    // One client call against it with bare system calls: connect, request, answer, close.
    void Call() const { RawCall(port_, std::string(request_, '\0'), answer_); }

    // The same against any server: sends request, reads answer bytes.
    static void RawCall(std::uint16_t port, const std::string& request, std::size_t answer) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            std::abort();
        char buf[4096];
        std::size_t got = 0;
        while (got < answer) {
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0) std::abort();
            got += static_cast<std::size_t>(r);
        }
        ::close(fd);
    }

  private:
    std::size_t request_, answer_;
    std::string reply_;
    int fd_;
    std::uint16_t port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The demo database with 100k patients: $ORVANE_BENCH_DB when set (made earlier by
// orvane-demo --scale 100000), otherwise made now in dir (about ten seconds).
inline std::filesystem::path ScaledDatabase(const test::TempDir& dir, long patients = 100000) {
    if (const char* given = std::getenv("ORVANE_BENCH_DB"); given && *given) return given;
    const std::filesystem::path db = dir.path() / "scaled.db";
    const std::string cmd = std::string("ORVANE_ADMIN_PASSWORD='") + test::kAdminPassword +
                            "' " ORVANE_BIN_DIR "/orvane-demo --db " + db.string() + " --scale " +
                            std::to_string(patients) + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("orvane-demo failed: " + cmd);
    return db;
}

// A server on a copy of a database with the site scripts and no log, open to any number of
// connections from this machine (every simulated user is here); $ORVANE_BENCH_INI adds [Host]
// lines (e.g. "MaxRunning=16").
inline std::unique_ptr<test::TestServer> SiteOn(const std::filesystem::path& db) {
    const char* extra = std::getenv("ORVANE_BENCH_INI");
    return std::make_unique<test::TestServer>(
        "[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n" + (extra ? std::string(extra) + "\n" : std::string()), true,
        [&](const std::filesystem::path& d) {
            std::filesystem::copy_file(db, d / "ORVANE.db",
                                       std::filesystem::copy_options::overwrite_existing);
        });
}

// Signs in as $ORVANE_BENCH_USER with $ORVANE_BENCH_PASSWORD: any site's database can be
// measured with one of its own accounts. Unset, the administrator of a database made here.
inline std::string Login(std::uint16_t port) {
    const char* user = std::getenv("ORVANE_BENCH_USER");
    const char* password = std::getenv("ORVANE_BENCH_PASSWORD");
    const test::Answer a = test::CallOnce(
        port, "Login",
        {protocol::TTransfeParam::String(user && *user ? user : "1"),
         protocol::TTransfeParam::String(test::Md5Hex(password ? password : test::kAdminPassword))});
    if (!protocol::IsSuccess(a.out))
        throw std::runtime_error("login failed: " + protocol::FailureMessage(a.out) +
                                 " (set ORVANE_BENCH_USER and ORVANE_BENCH_PASSWORD to an account of "
                                 "the database in ORVANE_BENCH_DB)");
    return a.out.back().Text;
}

// P3: one run of `seconds` with every user searching for a demo name, reading the answer and
// thinking; prints its figures (label: which database) and returns the searches per second.
inline double SearchRun(const std::string& label, std::uint16_t port, const std::vector<std::string>& tokens,
                        double seconds, double think_ms, long* errors_out) {
    const int users = static_cast<int>(tokens.size());
    std::mutex m;
    std::vector<double> all;
    long rows = 0, errors = 0;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int u = 0; u < users; ++u) {
        threads.emplace_back([&, u] {
            std::mt19937 rng(static_cast<unsigned>(u) + 1);
            demo::NameMaker names;
            std::exponential_distribution<double> think(think_ms > 0 ? 1.0 / think_ms : 1.0);
            std::vector<double> mine;
            long my_rows = 0, my_errors = 0;
            // Users do not all start at the same instant.
            std::this_thread::sleep_for(
                std::chrono::duration<double, std::milli>(think_ms > 0 ? think(rng) : 0));
            while (Clock::now() < deadline) {
                const std::string name = names(rng);
                const auto t0 = Clock::now();
                try {
                    const test::Answer a = test::CallOnce(
                        port, "GetPage",
                        {protocol::TTransfeParam::String("Patient"),
                         protocol::TTransfeParam::String("Where 姓名 like '" + name + "%'"),
                         protocol::TTransfeParam::String(tokens[static_cast<std::size_t>(u)])});
                    if (!protocol::IsSuccess(a.out)) {
                        ++my_errors;
                    } else {
                        protocol::TDataSet ds;  // the client loads the answer before it shows it
                        protocol::StreamToDataSet(protocol::VariantToStream(a.out.at(1)), ds);
                        my_rows += static_cast<long>(ds.RecordCount());
                    }
                } catch (const std::exception&) {
                    ++my_errors;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (think_ms > 0)
                    std::this_thread::sleep_for(
                        std::chrono::duration<double, std::milli>(think(rng)));
            }
            std::lock_guard lock(m);
            all.insert(all.end(), mine.begin(), mine.end());
            rows += my_rows;
            errors += my_errors;
        });
    }
    for (auto& t : threads) t.join();
    const double elapsed = Seconds(start, Clock::now());
    std::printf(
        "P3 patient search%s, %d users, mean think %.0f ms, 100k patients: %zu searches in %.1f s "
        "(%.1f/s, "
        "%.0f rows each)   p50 %.1f ms   p95 %.1f ms   p99 %.1f ms (target p95 <= 30)   errors "
        "%ld\n",
        label.c_str(), users, think_ms, all.size(), elapsed, all.size() / elapsed,
        all.empty() ? 0.0 : static_cast<double>(rows) / static_cast<double>(all.size()),
        Percentile(all, 0.50), Percentile(all, 0.95), Percentile(all, 0.99),
        errors);
    *errors_out += errors;
    return all.size() / elapsed;
}

}  // namespace orvane::bench
