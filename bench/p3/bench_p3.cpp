// P3: patient search ("GetPage" of the site's patient list with a name condition) on the demo
// site scaled to 100k patients, 70 concurrent users, each searching, reading the answer and
// pausing a random think time (none by default: every user searches again at once) before the
// next search. Names come from the demo's own name model. Prints p50, p95 and p99.
//   bench_p3 [seconds=10] [mean think ms=0] [users=70]

#include <cstdio>
#include <mutex>
#include <random>

#include "bench/common/bench_common.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "tools/demo_names.h"

using namespace orvane;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double think_ms = argc > 2 ? std::atof(argv[2]) : 0.0;
    const int users = argc > 3 ? std::atoi(argv[3]) : 70;
    test::TempDir dir;
    const auto db = bench::ScaledDatabase(dir);
    auto server = bench::SiteOn(db);
    const std::uint16_t port = server->port();

    std::vector<std::string> tokens;
    for (int i = 0; i < users; ++i) tokens.push_back(bench::Login(port));

    std::mutex m;
    std::vector<double> all;
    long rows = 0, errors = 0;
    const auto start = bench::Clock::now();
    const auto deadline = start + std::chrono::duration_cast<bench::Clock::duration>(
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
            while (bench::Clock::now() < deadline) {
                const std::string name = names(rng);
                const auto t0 = bench::Clock::now();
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
                    std::chrono::duration<double, std::milli>(bench::Clock::now() - t0).count());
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
    const double elapsed = bench::Seconds(start, bench::Clock::now());
    std::printf(
        "P3 patient search, %d users, mean think %.0f ms, 100k patients: %zu searches in %.1f s "
        "(%.1f/s, "
        "%.0f rows each)   p50 %.1f ms   p95 %.1f ms   p99 %.1f ms (target p95 <= 30)   errors "
        "%ld\n",
        users, think_ms, all.size(), elapsed, all.size() / elapsed,
        all.empty() ? 0.0 : static_cast<double>(rows) / static_cast<double>(all.size()),
        bench::Percentile(all, 0.50), bench::Percentile(all, 0.95), bench::Percentile(all, 0.99),
        errors);
    return errors == 0 ? 0 : 1;
}
