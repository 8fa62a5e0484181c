#pragma once
// Threads that run posted jobs in the order they were posted, as many at once as there are
// threads. A job goes to the thread that became idle last, so under light load one warm thread
// serves: a condition variable shared by all wakes the thread that has slept longest (cold caches,
// often a sleeping core), and that cost a third of a small command's round trip.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::server {

class WorkerPool {
  public:
    explicit WorkerPool(int threads);
    ~WorkerPool();  // stops and joins; jobs never started are dropped
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // After Stop the job is dropped.
    void Post(std::function<void()> job);
    // Jobs running finish; no other starts. Join waits for the threads.
    void Stop();
    void Join();

  private:
    struct Waiting {
        std::condition_variable wake;
        std::function<void()> job;
    };
    void Run();

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // jobs no thread was free for
    std::vector<Waiting*> waiting_;            // idle threads, the latest last
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::server
