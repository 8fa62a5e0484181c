#include "server/host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

// One job after another on an idle pool of four: the thread that finished last takes the next,
// instead of whichever has slept longest.
TEST(WorkerPool, AnIdlePoolGivesEachJobToTheThreadLastIdle) {
    WorkerPool pool(4);
    std::map<std::thread::id, int> used;
    for (int i = 0; i < 10; ++i) {
        auto ran = std::make_shared<std::promise<std::thread::id>>();
        pool.Post([ran] { ran->set_value(std::this_thread::get_id()); });
        ++used[ran->get_future().get()];
        std::this_thread::sleep_for(20ms);  // the thread is back among the idle
    }
    int most = 0;
    for (const auto& [id, n] : used) most = std::max(most, n);
    EXPECT_GE(most, 8) << used.size() << " threads served";
}

// Jobs no thread is free for wait in the order posted, and never more run at once than there are
// threads.
TEST(WorkerPool, QueuedJobsStartInOrderAndNoMoreThanTheThreadsRunAtOnce) {
    std::promise<void> release_first, release_second;
    std::shared_future<void> first = release_first.get_future().share(),
                             second = release_second.get_future().share();
    std::atomic<int> running{0}, most{0};
    std::mutex m;
    std::vector<int> order;
    const auto track = [&] {
        const int now = ++running;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
    };
    std::promise<void> both_started, done;
    std::atomic<int> started{0};
    WorkerPool pool(2);  // after what its jobs use, so that its threads are gone first
    for (auto* gate : {&first, &second}) {
        pool.Post([&, gate] {
            track();
            if (++started == 2) both_started.set_value();
            gate->wait();
            --running;
        });
    }
    both_started.get_future().wait();
    for (int i = 0; i < 6; ++i) {
        pool.Post([&, i] {
            track();
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            --running;
            if (i == 5) done.set_value();
        });
    }
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(order.empty()) << "a queued job started while both threads were busy";
    }
    release_first.set_value();  // one thread drains the queue, one job after another
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(most, 2);
    release_second.set_value();
}

// Stopping lets the running job finish, starts none of those waiting, drops later posts, and
// frees what the dropped jobs held.
TEST(WorkerPool, StopFinishesTheRunningJobAndDropsTheRest) {
    auto held = std::make_shared<int>(0);
    std::atomic<int> queued_ran{0};
    bool running_finished = false;
    {
        std::promise<void> started, release;
        WorkerPool pool(1);
        pool.Post([&] {
            started.set_value();
            release.get_future().wait();
            running_finished = true;
        });
        started.get_future().wait();
        for (int i = 0; i < 3; ++i) pool.Post([&, held] { ++queued_ran; });
        pool.Stop();
        pool.Post([&, held] { ++queued_ran; });
        release.set_value();
        pool.Join();
        EXPECT_TRUE(running_finished);
    }
    EXPECT_EQ(queued_ran, 0);
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace orvane::server
