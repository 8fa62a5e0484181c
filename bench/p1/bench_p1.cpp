// P1: "GetDBDate" with a new connection each, against a raw loopback connect / request /
// response / close loop moving the same number of bytes. Prints both rates and their ratio.

#include <cstdio>

#include "bench/common/bench_common.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "server/host/dispatcher.h"

using namespace orvane;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
    test::TempDir dir;
    test::CopyDemoDatabase(dir.path() / "demo.db");
    auto server = bench::SiteOn(dir.path() / "demo.db");
    const std::uint16_t port = server->port();
    test::CallOnce(port, "GetDBDate");  // opens the pool

    // The frames as they travel, for a floor that moves the same bytes.
    const std::size_t header = protocol::kStreamBegin.size() + protocol::SysVer.size() + 8;
    const std::size_t request =
        header + protocol::EncodePayload(protocol::SetOutStream("GetDBDate", {})).size();
    const std::size_t answer =
        header +
        protocol::EncodePayload(
            protocol::SetOutStream("GetDBDate",
                                   protocol::Success({protocol::TTransfeParam::DateTime(46000.0)})))
            .size();

    // Short slices taken in turn, so that other load on the machine weighs on both alike.
    bench::RawServer raw(request, answer);
    long n_ours = 0, n_raw = 0;
    double t_ours = 0, t_raw = 0;
    for (double spent = 0; spent < seconds; spent += 0.5) {
        auto t0 = bench::Clock::now();
        while (bench::Seconds(t0, bench::Clock::now()) < 0.25) {
            const test::Answer a = test::CallOnce(port, "GetDBDate");
            if (!protocol::IsSuccess(a.out)) std::abort();
            ++n_ours;
        }
        t_ours += bench::Seconds(t0, bench::Clock::now());
        t0 = bench::Clock::now();
        while (bench::Seconds(t0, bench::Clock::now()) < 0.25) {
            raw.Call();
            ++n_raw;
        }
        t_raw += bench::Seconds(t0, bench::Clock::now());
    }
    const double ours = n_ours / t_ours, floor = n_raw / t_raw;
    // Where the difference lies: each half of ours against the bare other half.
    std::string request_frame, answer_frame;
    {
        auto frame = [](const protocol::Bytes& envelope) {
            const protocol::Bytes payload = protocol::EncodePayload(envelope);
            std::string f(protocol::kStreamBegin);
            f += protocol::SysVer;
            for (int shift = 56; shift >= 0; shift -= 8)
                f.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
            return f + payload;
        };
        request_frame = frame(protocol::SetOutStream("GetDBDate", {}));
        answer_frame = frame(protocol::SetOutStream(
            "GetDBDate", protocol::Success({protocol::TTransfeParam::DateTime(46000.0)})));
    }
    bench::RawServer canned(request_frame.size(), answer_frame.size(), answer_frame);
    const double server_side =
        bench::Rate(seconds / 4, [&] { bench::RawServer::RawCall(port, request_frame, answer); });
    const double client_side =
        bench::Rate(seconds / 4, [&] { test::CallOnce(canned.port(), "GetDBDate"); });
    // And the server's work without any socket: decode, handle, encode.
    const protocol::Bytes request_payload =
        protocol::EncodePayload(protocol::SetOutStream("GetDBDate", {}));
    const double handler = bench::Rate(seconds / 4, [&] {
        const protocol::Bytes request_env = protocol::DecodePayload(request_payload);
        const protocol::Bytes reply = server::ParserStream(server->daemon().Context(), request_env);
        if (protocol::EncodePayload(reply).empty()) std::abort();
    });
    std::printf(
        "   bare client -> our server: %.0f/s   our client -> bare server: %.0f/s   "
        "server work without sockets: %.0f/s\n",
        server_side, client_side, handler);
    std::printf(
        "P1 GetDBDate, new connection each: %.0f calls/s   raw loopback baseline (%zu+%zu bytes): "
        "%.0f/s   "
        "ratio %.2f (target >= 0.50)\n",
        ours, request, answer, floor, ours / floor);
    return 0;
}
