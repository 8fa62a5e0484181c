// The connection pool and "GetConnDB" on a real SQLite database, with the real log file.

#include "server/host/pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <latch>
#include <optional>
#include <sstream>
#include <thread>

#include "protocol/log.h"
#include "server/commands/conn_db.h"
#include "server/host/context.h"
#include "tests/server/db/db_test_util.h"

namespace orvane::server {
namespace {

using db::test::Query;
using db::test::Rows;
using db::test::SqliteConfig;
using db::test::TempFolder;

// Each test gets its own database file with an empty Hits table and its own log file. The tests
// build their own pools over that file and judge them by the log lines, FreeCount and the index of
// the borrowed connection.
class PoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_path_ = dir_.File("site.db");
        log_path_ = dir_.File("Server.log");
        // Creates the file here because the pools below are configured without create and can only
        // open an existing database.
        auto c = db::Connect(SqliteConfig(db_path_, true));
        c->ExecuteScript("CREATE TABLE Hits (ID integer primary key autoincrement, Who int);");
        protocol::SetLogFile(log_path_);
        protocol::SetLogEnabled(true);
    }
    void TearDown() override { protocol::SetLogEnabled(false); }

    // The log lines written since the last call.
    std::vector<std::string> TakeLog() {
        // The whole file is read again on each call. Binary mode keeps the line ends and the byte
        // offsets in consumed_ exactly as written.
        std::ifstream in(log_path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string all = ss.str();
        std::vector<std::string> lines;
        for (std::size_t p = consumed_; p < all.size();) {
            // Lines are expected to end in CR LF. For "ConnDB\r\nConns:25\r\n" the first end is
            // found at 6 and the next line starts at 8; its end is at 16, and p becomes 18, which
            // ends the loop.
            const std::size_t e = all.find("\r\n", p);
            lines.push_back(all.substr(p, e - p));
            p = e + 2;
        }
        consumed_ = all.size();
        return lines;
    }

    // Log lines of an opening in which the first `groups` connections succeeded: 3 + 4 * groups,
    // so 103 for 25 and 31 for 7. "Conns:25" is fixed, so this fits pools of 25 only.
    static std::vector<std::string> OpeningLines(int groups) {
        std::vector<std::string> v = {"ConnDB", "Conns:25", "setlength"};
        for (int i = 0; i < groups; ++i) {
            v.push_back("i:" + std::to_string(i));
            v.push_back("Set Params");
            v.push_back("Connect");
            v.push_back("set Connection");
        }
        return v;
    }

    TempFolder dir_;
    std::string db_path_, log_path_;
    // Byte offset in the log file up to which TakeLog has already reported lines.
    std::size_t consumed_ = 0;
};

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is not scanned.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Runs the command handler directly through three states: the first call opens the pool, the
// second finds it open, and then the pool is closed. TakeLog between the steps separates the lines
// of each.
TEST_F(PoolTest, GetConnDBOpensOnceWithTheLogOfEveryConnection) {
    ServerContext ctx;
    ctx.pool = std::make_unique<ConnectionPool>(SqliteConfig(db_path_));
    Call call{ctx, "GetConnDB", {}, nullptr};

    EXPECT_TRUE(protocol::IsSuccess(GetConnDB(call)));
    auto lines = TakeLog();
    auto expected = OpeningLines(25);
    // The handler logs its own name ahead of the pool's lines, which makes 104 fixed lines plus
    // the final one with the time.
    expected.insert(expected.begin(), "GetConnDB");
    // An ASSERT, because std::equal below reads expected.size() elements from lines without
    // checking its end.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin()));
    EXPECT_TRUE(StartsWith(lines.back(), "ConnDB at:"));
    // The time differs on each run, so only its width is compared: 10 characters of prefix plus 19
    // of date and time.
    EXPECT_EQ(lines.back().size(), std::string("ConnDB at:yyyy-mm-dd hh:mm:ss").size());
    EXPECT_TRUE(ctx.pool->IsOpen());
    EXPECT_EQ(ctx.pool->FreeCount(), 25);

    const auto again = GetConnDB(call);
    EXPECT_EQ(again.size(), 1u);
    EXPECT_TRUE(protocol::IsSuccess(again));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"GetConnDB", "ConnDB"}));

    ctx.pool->DisConnDB();
    lines = TakeLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DisConnDB");
    EXPECT_TRUE(StartsWith(lines[1], "DisConnDB at:"));
    EXPECT_FALSE(ctx.pool->IsOpen());
}

// Closing writes its two lines even for a pool that was never opened, and a second ConnDB writes
// only its name. The "Conns:", "setlength" and "i:" lines are missing here, so those do obey the
// log switch.
TEST_F(PoolTest, OpenAndCloseLinesAreForcedEvenWithLoggingOff) {
    protocol::SetLogEnabled(false);
    ConnectionPool pool(SqliteConfig(db_path_));
    pool.DisConnDB();  // never opened
    pool.ConnDB();
    pool.ConnDB();
    const auto lines = TakeLog();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "DisConnDB");
    EXPECT_TRUE(StartsWith(lines[1], "DisConnDB at:"));
    EXPECT_EQ(lines[2], "ConnDB");
    EXPECT_TRUE(StartsWith(lines[3], "ConnDB at:"));
    EXPECT_EQ(lines[4], "ConnDB");
}

// A failed opening must not leave the pool half open or unusable: the same pool object succeeds
// later, once the file exists.
TEST_F(PoolTest, UnavailableDatabaseLeavesThePoolClosedUntilItComes) {
    const std::string later = dir_.File("later.db");
    ServerContext ctx;
    ctx.pool = std::make_unique<ConnectionPool>(SqliteConfig(later));
    Call call{ctx, "GetConnDB", {}, nullptr};

    const auto failed = GetConnDB(call);
    ASSERT_TRUE(protocol::IsFailure(failed));
    // The reply carries the fixed text, while the file's path is looked for in the last log line.
    EXPECT_EQ(protocol::FailureMessage(failed), kConnDbFailure);
    EXPECT_FALSE(ctx.pool->IsOpen());
    EXPECT_EQ(ctx.pool->FreeCount(), 0);
    const auto lines = TakeLog();
    // The database's own message is logged once; the fixed text is not logged as a second cause.
    const auto exceptions = std::count_if(
        lines.begin(), lines.end(), [](const auto& l) { return StartsWith(l, "Exception:"); });
    EXPECT_EQ(exceptions, 1);
    EXPECT_NE(lines.back().find(later), std::string::npos) << lines.back();
    // "Connect" is logged after a connection has opened, so "i:0" without it shows that the very
    // first connection failed.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "i:0") != lines.end());
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Connect") == lines.end());

    // The returned connection is dropped at the end of this statement; only the created file is
    // needed, since the pool does not create one.
    db::Connect(SqliteConfig(later, true));  // the database appears
    EXPECT_TRUE(protocol::IsSuccess(GetConnDB(call)));
    EXPECT_TRUE(ctx.pool->IsOpen());
    EXPECT_EQ(ctx.pool->FreeCount(), 25);
}

// A real connection that counts how many are alive.
class Counted : public db::Connection {
  public:
    // The count rises only once a real connection exists: if db::Connect throws, this constructor
    // is not reached and `live` stays correct.
    explicit Counted(std::unique_ptr<db::Connection> inner) : inner_(std::move(inner)) { ++live; }
    ~Counted() override { --live; }
    std::int64_t Execute(std::string_view sql, const std::vector<db::Param>& p) override {
        return inner_->Execute(sql, p);
    }
    std::unique_ptr<db::Cursor> Open(std::string_view sql,
                                     const std::vector<db::Param>& p) override {
        return inner_->Open(sql, p);
    }
    void Begin() override { inner_->Begin(); }
    void BeginWrite() override { inner_->BeginWrite(); }
    void Commit() override { inner_->Commit(); }
    void Rollback() override { inner_->Rollback(); }
    bool InTransaction() const override { return inner_->InTransaction(); }
    std::int64_t LastIdentity() override { return inner_->LastIdentity(); }
    std::string_view Backend() const override { return inner_->Backend(); }
    void ExecuteScript(std::string_view s) override { inner_->ExecuteScript(s); }
    void SetLimits(const db::QueryLimits* l) override { inner_->SetLimits(l); }
    // Shared by all instances and atomic, so it can be read after the pool has destroyed its
    // connections. Tests using it have to end at 0.
    static inline std::atomic<int> live{0};

  private:
    std::unique_ptr<db::Connection> inner_;
};

// Seven connections open and the eighth is refused, so the pool has to destroy the seven before it
// passes the error on.
TEST_F(PoolTest, FailureHalfWayClosesWhatWasOpened) {
    std::atomic<int> attempts{0};
    std::atomic<bool> refuse_eighth{true};
    ConnectionPool pool(SqliteConfig(db_path_), 25,
                        [&](const db::Config& c) -> std::unique_ptr<db::Connection> {
                            // The increment stands first in the condition, so each attempt is
                            // counted whether or not refusal is switched on.
                            if (++attempts == 8 && refuse_eighth) {
                                db::Config broken = c;
                                // The folder does not exist, so the failure is a genuine one from
                                // the database layer rather than an exception made up by the test.
                                broken.source = dir_.File("nowhere/none.db");
                                return db::Connect(broken);
                            }
                            return std::make_unique<Counted>(db::Connect(c));
                        });
    try {
        pool.ConnDB();
        ADD_FAILURE() << "opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.kind(), db::DbError::Kind::Connect);
        EXPECT_NE(std::string(e.what()).find("none.db"), std::string::npos);
    }
    EXPECT_EQ(Counted::live, 0);
    EXPECT_FALSE(pool.IsOpen());
    auto lines = TakeLog();
    // Groups 0 to 6 are complete; the eighth stops after "Set Params", which gives 31 + 2 = 33
    // lines.
    auto expected = OpeningLines(7);
    expected.push_back("i:7");
    expected.push_back("Set Params");
    EXPECT_EQ(lines, expected);

    refuse_eighth = false;
    attempts = 0;
    // The log starts with the borrow and ends with its own "Conns:25", written after the "ConnDB
    // at:" line that finishes an opening.
    auto conn = pool.GetMinConn();  // opens the closed pool first
    EXPECT_EQ(conn.index(), 0);
    EXPECT_EQ(Counted::live, 25);
    lines = TakeLog();
    EXPECT_EQ(lines.front(), "GetMinConn");
    EXPECT_EQ(lines.back(), "Conns:25");
    // Given back before closing, because a lent connection is closed only on its return and `live`
    // would otherwise still be 1.
    conn.Release();
    pool.DisConnDB();
    EXPECT_EQ(Counted::live, 0);
}

// All eight calls log "ConnDB", but one of them does the opening: 25 connections are made instead
// of 200, and "setlength" appears once.
TEST_F(PoolTest, ConcurrentOpenersWaitForOneOpening) {
    std::atomic<int> opened{0};
    ConnectionPool pool(SqliteConfig(db_path_), 25, [&](const db::Config& c) {
        ++opened;
        return db::Connect(c);
    });
    // Holds the threads until all eight are running, so that their ConnDB calls really overlap.
    std::latch start(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            pool.ConnDB();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(opened, 25);
    const auto lines = TakeLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ConnDB"), 8);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "setlength"), 1);
}

TEST_F(PoolTest, LowestFreeConnectionFirst) {
    ConnectionPool pool(SqliteConfig(db_path_));
    std::latch both_hold(2);
    std::mutex m;
    std::condition_variable cv;
    bool release_first = false;
    std::atomic<int> first_index{-1}, second_index{-1};
    std::thread first([&] {
        auto c = pool.GetMinConn();
        // Set once the connection is held. The main thread spins on it before starting the second
        // borrower, which fixes the order as 0, then 1.
        first_index = c.index();
        c->Execute("insert into Hits(Who) values(1)");
        both_hold.arrive_and_wait();
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release_first; });
    });
    while (first_index < 0) std::this_thread::yield();
    std::thread second([&] {
        auto c = pool.GetMinConn();
        second_index = c.index();
        both_hold.arrive_and_wait();
        // Holds its connection until the next borrow below has been served.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release_first; });
    });
    // Once both threads have arrived, both hold a connection, so 25 - 2 = 23 are free and neither
    // can be returned before release_first is set.
    both_hold.wait();
    EXPECT_EQ(first_index, 0);
    EXPECT_EQ(second_index, 1);
    EXPECT_EQ(pool.FreeCount(), 23);
    {
        // The flag changes under the mutex, so a thread cannot test it, miss the notification and
        // then sleep forever.
        std::lock_guard lock(m);
        release_first = true;
    }
    cv.notify_all();
    first.join();
    second.join();
    // After both joins every connection is back, and index 0 is chosen again although 2 to 24 have
    // never been lent.
    auto again = pool.GetMinConn();
    EXPECT_EQ(again.index(), 0);
    EXPECT_EQ(Query(*again, "select count(*) from Hits"), (Rows{{"1"}}));
}

// 25 threads drain the pool and keep their connections; a 26th can finish only after one of them
// lets go.
TEST_F(PoolTest, BorrowersBeyondThePoolWaitAndAllFinish) {
    ConnectionPool pool(SqliteConfig(db_path_));
    pool.ConnDB();
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::latch holding(25);
    std::atomic<int> finished{0};
    std::vector<int> indexes(26, -1);
    auto work = [&](int n, bool hold) {
        auto c = pool.GetMinConn();
        indexes[static_cast<std::size_t>(n)] = c.index();
        db::Transaction tx(*c);
        c->Execute("insert into Hits(Who) values(?)", {db::Param::Int(n)});
        // Committed before the thread goes to sleep below. Sleeping with the transaction open
        // would hold up the other writers, and `holding` might not reach zero.
        tx.Commit();
        if (hold) {
            holding.count_down();
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return go; });
        }
        ++finished;
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 25; ++n) threads.emplace_back(work, n, true);
    holding.wait();
    EXPECT_EQ(pool.FreeCount(), 0);
    threads.emplace_back(work, 25, false);  // the 26th: must wait for a connection
    // Nobody can have finished: 25 threads wait for `go`, and the last one finds no free
    // connection.
    EXPECT_EQ(finished, 0);
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(finished, 26);
    EXPECT_EQ(pool.FreeCount(), 25);
    // These 25 were held at the same time, so their indexes must be 0 to 24 in some order. The
    // 26th gets whichever came back, so its index is only checked to be valid.
    std::vector<int> first25(indexes.begin(), indexes.begin() + 25);
    std::sort(first25.begin(), first25.end());
    for (int i = 0; i < 25; ++i) EXPECT_EQ(first25[static_cast<std::size_t>(i)], i);
    EXPECT_GE(indexes[25], 0);
    auto c = pool.GetMinConn();
    EXPECT_EQ(Query(*c, "select count(*), count(distinct Who) from Hits"), (Rows{{"26", "26"}}));
}

// Waiters are served in arrival order and a newcomer never overtakes them, so no borrower
// starves under load; closing the pool wakes every waiter with an error.
TEST_F(PoolTest, WaitersAreServedInArrivalOrder) {
    // With a single connection, each thread records its number while holding it, so `served` is
    // the order of lending.
    ConnectionPool pool(SqliteConfig(db_path_), 1);
    auto held = pool.GetMinConn();
    std::mutex m;
    std::vector<int> served;
    auto wait_until_waiting = [&](int n) {
        while (pool.WaitingCount() < n) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (int n = 0; n < 3; ++n) {
        threads.emplace_back([&, n] {
            auto c = pool.GetMinConn();
            std::lock_guard lock(m);
            served.push_back(n);
        });
        // The next thread starts only when this one is queued, which makes the arrival order 0, 1,
        // 2 certain.
        wait_until_waiting(n + 1);
    }
    held.Release();
    // The main thread comes last even though it asks while the others are being served.
    auto last = pool.GetMinConn();
    {
        std::lock_guard lock(m);
        served.push_back(3);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(last.index(), 0);
    last.Release();
    EXPECT_EQ(pool.FreeCount(), 1);
    EXPECT_EQ(pool.WaitingCount(), 0);

    held = pool.GetMinConn();
    std::atomic<bool> refused{false};
    std::thread waiter([&] {
        try {
            pool.GetMinConn();
        } catch (const db::DbError&) {
            refused = true;
        }
    });
    // The thread must already be queued when the pool closes, as a later GetMinConn would find a
    // closed pool and try to reopen it.
    wait_until_waiting(1);
    pool.DisConnDB();
    waiter.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(pool.WaitingCount(), 0);
}

// The command gate: at most its limit inside, the others admitted in arrival order.
TEST(Gate, AdmitsUpToItsLimitInArrivalOrder) {
    db::Gate gate(2);
    // Optionals let the test give up each pass at a chosen moment with reset().
    std::optional<db::Gate::Pass> a, b;
    a.emplace(gate);
    b.emplace(gate);
    EXPECT_EQ(gate.Waiting(), 0);
    std::mutex m;
    std::vector<int> admitted;
    // One flag per thread, all false at first; a thread keeps its pass until its own flag is set.
    std::array<std::atomic<bool>, 3> leave{};
    std::vector<std::thread> threads;
    for (int n = 0; n < 3; ++n) {
        threads.emplace_back([&, n] {
            // The pass is taken before the mutex, so a thread waiting at the gate does not block
            // admitted_now().
            db::Gate::Pass pass(gate);
            {
                std::lock_guard lock(m);
                admitted.push_back(n);
            }
            while (!leave[static_cast<std::size_t>(n)]) std::this_thread::yield();
        });
        while (gate.Waiting() < n + 1) std::this_thread::yield();
    }
    auto admitted_now = [&] {
        std::lock_guard lock(m);
        return admitted;
    };
    auto wait_for = [&](std::size_t count) {
        while (admitted_now().size() < count) std::this_thread::yield();
    };
    // Passes change hands one at a time: a's goes to thread 0, b's to thread 1, and thread 0's to
    // thread 2 once leave[0] is set.
    a.reset();
    wait_for(1);
    b.reset();
    wait_for(2);
    EXPECT_EQ(gate.Waiting(), 1);  // two inside: the third still waits
    EXPECT_EQ(admitted_now(), (std::vector<int>{0, 1}));
    leave[0] = true;
    wait_for(3);
    leave[1] = leave[2] = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(admitted_now(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(gate.Waiting(), 0);
}

TEST_F(PoolTest, GuardReturnsOnEveryPathAndRollsBackForgottenWork) {
    ConnectionPool pool(SqliteConfig(db_path_), 3);
    try {
        auto c = pool.GetMinConn();
        c->BeginWrite();
        c->Execute("insert into Hits(Who) values(7)");
        // Unwinding destroys the guard while its write transaction is still open, so the guard has
        // to roll back before it returns the connection.
        throw std::runtime_error("handler failed without rolling back");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(pool.FreeCount(), 3);
    // The lowest free index is lent first, so this is the very connection abandoned above, and a
    // leftover transaction would show on it.
    PooledConnection a = pool.GetMinConn();
    EXPECT_FALSE(a->InTransaction());
    EXPECT_EQ(Query(*a, "select count(*) from Hits"), (Rows{{"0"}}));

    // Moving empties the source, so one connection is not returned twice; one of three stays lent.
    PooledConnection b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(a.index(), -1);
    EXPECT_EQ(b.index(), 0);
    EXPECT_EQ(pool.FreeCount(), 2);
    PooledConnection c = pool.GetMinConn();
    EXPECT_EQ(c.index(), 1);
    b = std::move(c);  // gives 0 back, keeps 1
    EXPECT_EQ(b.index(), 1);
    EXPECT_EQ(pool.FreeCount(), 2);
    b.Release();
    EXPECT_EQ(pool.FreeCount(), 3);
    EXPECT_THROW(b.connection(), db::DbError);
}

// Closing does not cut off a borrower. Its connection still works and is given up on return, and
// the next borrow opens a new set of two, leaving one free.
TEST_F(PoolTest, ClosingWhileLentClosesOnReturn) {
    ConnectionPool pool(SqliteConfig(db_path_), 2);
    auto lent = pool.GetMinConn();
    pool.DisConnDB();
    EXPECT_FALSE(pool.IsOpen());
    // The borrower finishes its command on its connection.
    EXPECT_EQ(lent->Execute("insert into Hits(Who) values(1)"), 1);
    lent.Release();
    auto fresh = pool.GetMinConn();  // reopens
    EXPECT_EQ(fresh.index(), 0);
    EXPECT_EQ(pool.FreeCount(), 1);
}

}  // namespace
}  // namespace orvane::server
