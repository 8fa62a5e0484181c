// Wire benchmark: (a) round trips per second of a minimal command, a new connection each,
// against a raw TCP connect/send/receive/close loop; (b) SendStream+ReceiveStream throughput
// against raw 3DES-CBC plus zlib on the same bytes. Prints the figures and their ratios.

#include <gcrypt.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "bench/common/bench_common.h"
#include "tests/support/test_server.h"

using namespace orvane;
using bench::Clock;
using bench::Rate;
using bench::RawServer;
using bench::Seconds;

namespace {

// The fixed seed makes a run repeat the same data. Whole rows are added until size is reached,
// then the last one is cut so that the result has exactly size bytes.
protocol::Bytes TableLikeText(std::size_t size) {
    // Rows of names, codes, amounts and dates: compresses like real data-set packets.
    std::mt19937 rng(42);
    const char* names[] = {"张三", "李四", "王五", "赵六", "阿莫西林胶囊", "葡萄糖注射液", "门诊药房"};
    protocol::Bytes out;
    char row[160];
    while (out.size() < size) {
        // The modulus 7 is the number of names and must change with the array. Days stop at 28, so
        // every month gets valid dates. In UTF-8 a row has at most 56 bytes, well inside the
        // buffer, so n is the length really written.
        const int n = std::snprintf(row, sizeof row, "%s\t%08u\t%u.%02u\t2026-%02u-%02u %02u:%02u:00\n",
                                    names[rng() % 7], static_cast<unsigned>(rng() % 100000000),
                                    static_cast<unsigned>(rng() % 10000), static_cast<unsigned>(rng() % 100),
                                    static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(rng() % 28 + 1),
                                    static_cast<unsigned>(rng() % 24), static_cast<unsigned>(rng() % 60));
        out.append(row, static_cast<std::size_t>(n));
    }
    out.resize(size);
    return out;
}

void RoundTrips() {
    test::TestServer server;
    const protocol::Bytes request = protocol::SetOutStream("Foo", {});
    const double ours = Rate(2.0, [&] { test::CallOnce(server.port(), "Foo"); });

    // Client loop and RawServer must agree on both sizes, or one side would wait for bytes that
    // never come. The one buffer serves both ways because the answer is the shorter.
    constexpr std::size_t kRequest = 40, kAnswer = 33;
    RawServer raw(kRequest, kAnswer);
    const double floor = Rate(2.0, [&] {
        protocol::Socket s = protocol::Socket::Connect("127.0.0.1", raw.port());
        char buf[kRequest] = {};
        s.WriteAll(buf, kRequest);
        s.ReadExact(buf, kAnswer);
    });
    // A ratio of rates, so higher is better; the one Throughput prints is a ratio of times, where
    // lower is better.
    std::printf("round trips, new connection each: %.0f/s   raw TCP baseline: %.0f/s   ratio %.2f\n", ours,
                floor, ours / floor);
}

void Throughput(std::size_t size) {
    const protocol::Bytes env = protocol::SetOutStream("GetPage", {protocol::StreamToVariant(TableLikeText(size))});
    // The 16 MiB envelope is passed twice, the 1 MiB one eight times.
    const int reps = size > (4u << 20) ? 2 : 8;

    auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        protocol::Socket a(fds[0]), b(fds[1]);
        // A socket pair buffers only a limited amount, so sending needs its own thread: on one
        // thread a large write would block before the read began.
        std::thread writer([&] { protocol::SendStream(a, env); });
        auto got = protocol::ReceiveStream(b);
        writer.join();
        if (!got || got->size() != env.size()) std::abort();
    }
    const double ours = Seconds(t0, Clock::now()) / reps;

    const std::string key(protocol::kDefaultWireKey);
    t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
        // A fresh copy each pass, as the cipher works in place. The data is enciphered, then
        // deflated, and undone in the reverse order.
        protocol::Bytes c = env;
        protocol::EncipherCbcTail(key, c);
        const protocol::Bytes z = protocol::Deflate(c);
        protocol::Bytes back = protocol::Inflate(z, env.size());
        protocol::DecipherCbcTail(key, back);
        if (back.size() != env.size()) std::abort();
    }
    const double floor = Seconds(t0, Clock::now()) / reps;
    const double mb = env.size() / 1048576.0;
    // With 16 MiB and 0.2 s per pass this prints 80 MiB/s.
    std::printf("%5.1f MiB envelope: SendStream+ReceiveStream %.1f MiB/s   3DES+zlib floor %.1f MiB/s   "
                "time ratio %.2f\n",
                mb, mb / ours, mb / floor, ours / floor);
}

}  // namespace

int main() {
    RoundTrips();
    Throughput(1u << 20);
    Throughput(16u << 20);
    return 0;
}
