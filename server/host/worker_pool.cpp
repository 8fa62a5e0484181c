#include "server/host/worker_pool.h"

#include <algorithm>

namespace orvane::server {

WorkerPool::WorkerPool(int threads) {
    threads_.reserve(static_cast<std::size_t>(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    Stop();
    Join();
}

void WorkerPool::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (waiting_.empty()) {
        queue_.push_back(std::move(job));
        return;
    }
    // An idle thread means nothing is queued: handing it the job keeps the order.
    Waiting* w = waiting_.back();
    waiting_.pop_back();
    w->job = std::move(job);
    w->wake.notify_one();  // under the lock: the thread cannot leave before it is woken
}

void WorkerPool::Stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Waiting* w : waiting_) w->wake.notify_one();
}

void WorkerPool::Join() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Run() {
    Waiting me;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::function<void()> job;
        if (stopping_) return;
        if (!queue_.empty()) {
            job = std::move(queue_.front());
            queue_.pop_front();
        } else {
            waiting_.push_back(&me);
            me.wake.wait(lock, [&] { return me.job || stopping_; });
            if (!me.job) {  // stopping
                waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &me));
                return;
            }
            job = std::move(me.job);
            me.job = nullptr;
        }
        lock.unlock();
        job();
        job = nullptr;  // what it holds goes before the lock is taken again
        lock.lock();
    }
}

}  // namespace orvane::server
