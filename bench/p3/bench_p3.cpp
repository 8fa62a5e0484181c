// P3: patient search ("GetPage" of the site's patient list with a name condition) on the demo
// site scaled to 100k patients, 70 concurrent users, each searching, reading the answer and
// pausing a random think time (none by default: every user searches again at once) before the
// next search. Names come from the demo's own name model. Prints p50, p95 and p99 of each think
// time (without one given: none, then 200 ms), and beside the saturated run the rate of the same
// searches' SQL run straight on SQLite, one thread per core.
//   bench_p3 [seconds=10] [mean think ms] [users=70]

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

#include "bench/common/bench_common.h"
#include "protocol/envelope.h"
#include "server/db/sqlite/functions.h"
#include "server/db/translator.h"
#include "server/host/ext_script.h"

using namespace orvane;

namespace {

// Searches per second of the patient list's SQL for demo names, as the site's script writes it
// and the server translates it, run straight on the database by `threads` connections.
double RawSearchesPerSecond(const std::filesystem::path& db, int threads, double seconds) {
    test::TempDir ext;
    test::WriteSiteScripts(ext.path());
    server::ExtScripts scripts;
    scripts.Load(ext.path().string(), server::kDefaultScriptKey);
    std::mt19937 rng(7);
    demo::NameMaker names;
    std::vector<std::string> sql;
    for (int i = 0; i < 2000; ++i) {
        const auto page = server::CallExtScript(scripts, server::Script::GetPage,
                                                {"Patient", "Where 姓名 like '" + names(rng) + "%'"});
        sql.push_back(db::Translate(page.at(0).Text())->sql);
    }
    std::atomic<long> done{0};
    const auto deadline = bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(
                                                    std::chrono::duration<double>(seconds));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            sqlite3* c = nullptr;
            if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
            // The threads open the file at once; one of them may be setting up its WAL index.
            sqlite3_busy_timeout(c, 5000);
            db::sqlite::RegisterTsqlFunctions(c);
            for (std::size_t i = static_cast<std::size_t>(t); bench::Clock::now() < deadline; i += threads) {
                sqlite3_stmt* st = nullptr;
                const std::string& q = sql[i % sql.size()];
                if (sqlite3_prepare_v2(c, q.c_str(), static_cast<int>(q.size()), &st, nullptr) != SQLITE_OK) {
                    std::fprintf(stderr, "raw search: %s\n", sqlite3_errmsg(c));
                    std::abort();
                }
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int k = 0; k < sqlite3_column_count(st); ++k) sqlite3_column_text(st, k);
                }
                sqlite3_finalize(st);
                ++done;
            }
            sqlite3_close_v2(c);
        });
    }
    for (auto& w : workers) w.join();
    return static_cast<double>(done) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::vector<double> thinks =
        argc > 2 ? std::vector<double>{std::atof(argv[2])} : std::vector<double>{0.0, 200.0};
    const int users = argc > 3 ? std::atoi(argv[3]) : 70;
    test::TempDir dir;
    const auto db = bench::ScaledDatabase(dir);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto server = bench::SiteOn(db);
    const std::uint16_t port = server->port();

    std::vector<std::string> tokens;
    for (int i = 0; i < users; ++i) tokens.push_back(bench::Login(port));

    long errors = 0;
    for (const double think_ms : thinks) {
        const double rate = bench::SearchRun("", port, tokens, seconds, think_ms, &errors);
        if (think_ms != 0) continue;
        const double raw = RawSearchesPerSecond(db, cores, std::min(seconds, 5.0));
        std::printf("P3 the same searches straight on SQLite, %d threads: %.1f/s   server / raw %.2f (target >= 0.8)\n",
                    cores, raw, rate / raw);
    }
    return errors == 0 ? 0 : 1;
}
