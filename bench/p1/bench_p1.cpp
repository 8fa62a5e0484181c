// P1: "GetDBDate" with a new connection each, against a raw loopback connect / request /
// response / close loop moving the same number of bytes. Prints both rates and their ratio.

#include <cstdio>

#include "bench/common/bench_common.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"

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
    std::printf(
        "P1 GetDBDate, new connection each: %.0f calls/s   raw loopback baseline (%zu+%zu bytes): "
        "%.0f/s   "
        "ratio %.2f (target >= 0.50)\n",
        ours, request, answer, floor, ours / floor);
    return 0;
}
