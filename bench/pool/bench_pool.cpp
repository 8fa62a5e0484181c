// Connection pool: borrow/return rate of the 25-connection pool with 2, 25 and 50 threads
// contending (items/s = borrows per second over all threads), alone and with a one-row query
// while the connection is held. Translator: one typical statement, uncached and cached.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "server/db/translator.h"
#include "server/host/pool.h"

using namespace orvane;

namespace {

// One database file for the whole run, removed at exit.
struct BenchDatabase {
    // The process id in the file name keeps two runs at the same time apart. The file is created
    // and filled through one connection before the pool is opened on it with create turned off.
    BenchDatabase() {
        path = (std::filesystem::temp_directory_path() /
                ("orvane-bench-pool-" + std::to_string(::getpid()) + ".db"))
                   .string();
        db::Config c;
        c.source = path;
        c.create = true;
        db::Connect(c)->ExecuteScript(
            "CREATE TABLE T (ID integer primary key, Name varchar(20)); "
            "INSERT INTO T VALUES (1, 'a');");
        c.create = false;
        pool = std::make_unique<server::ConnectionPool>(c);
        pool->ConnDB();
    }
    ~BenchDatabase() {
        // The pool goes first, so that its connections are gone before their files are removed. A
        // missing -wal or -shm file is no error to remove.
        pool.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
    std::string path;
    std::unique_ptr<server::ConnectionPool> pool;
};

// The first caller builds the database; other benchmark threads arriving meanwhile wait for it, as
// the language guarantees for a local static. Both pool benchmarks share it.
server::ConnectionPool& Pool() {
    static BenchDatabase db;
    return *db.pool;
}

void BM_BorrowReturn(benchmark::State& state) {
    auto& pool = Pool();
    for (auto _ : state) {
        // The borrow lasts until c goes out of scope at the end of the iteration, so each pass is
        // one borrow and one return.
        auto c = pool.GetMinConn();
        benchmark::DoNotOptimize(c.index());
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time makes waiting for a free connection count; CPU time would hide it.
BENCHMARK(BM_BorrowReturn)->Threads(2)->Threads(25)->Threads(50)->UseRealTime();

void BM_BorrowQueryReturn(benchmark::State& state) {
    auto& pool = Pool();
    for (auto _ : state) {
        auto c = pool.GetMinConn();
        // Declared after c and so destroyed before it: the cursor is closed while the connection
        // is still held.
        auto cur = c->Open("select Name from T where ID=1");
        benchmark::DoNotOptimize(cur->Next());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BorrowQueryReturn)->Threads(2)->Threads(25)->Threads(50)->UseRealTime();

constexpr const char* kStatement =
    "select case when isnull(max(Code),'null')='null' then substring('1203',1,2)+'1101' else "
    "max(Code)+1 end as "
    "NewCode from EmrInpatient where InpatientSN='Z0001' and Code like substring('1203',1,2)+'%'";

void BM_TranslateUncached(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(db::TranslateUncached(kStatement));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateUncached);

void BM_TranslateCached(benchmark::State& state) {
    // Fills the cache before timing starts, so the loop measures lookups and not the first
    // translation.
    db::Translate(kStatement);
    for (auto _ : state) benchmark::DoNotOptimize(db::Translate(kStatement));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateCached);

}  // namespace

BENCHMARK_MAIN();
