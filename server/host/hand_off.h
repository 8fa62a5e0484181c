#pragma once
// First come, first served hand-over of a scarce thing (a pooled connection, a turn to run):
// whoever frees one gives it straight to the longest waiter, so nobody arriving later can
// take it first and no waiter starves under load.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::server {

// Every call is made with the owner's mutex held (the lock passed to Wait).
template <typename T>
class HandOff {
  public:
    bool Empty() const { return waiters_.empty(); }
    int Size() const { return static_cast<int>(waiters_.size()); }

    // Waits at the back of the queue; the value handed over, or nothing when closed.
    std::optional<T> Wait(std::unique_lock<std::mutex>& lock) {
        Waiter me;
        waiters_.push_back(&me);
        me.cv.wait(lock, [&] { return me.value || me.closed; });
        return me.value;
    }

    // Hands the value to the longest waiter; false when nobody waits.
    bool Give(T value) {
        if (waiters_.empty()) return false;
        Waiter* next = waiters_.front();
        waiters_.pop_front();
        next->value = std::move(value);
        next->cv.notify_one();
        return true;
    }

    // Wakes every waiter empty-handed.
    void CloseAll() {
        for (Waiter* w : waiters_) {
            w->closed = true;
            w->cv.notify_one();
        }
        waiters_.clear();
    }

  private:
    struct Waiter {
        std::condition_variable cv;
        std::optional<T> value;
        bool closed = false;
    };
    std::deque<Waiter*> waiters_;
};

// At most `limit` holders at a time; the others wait their turn in arrival order.
class Gate {
  public:
    explicit Gate(int limit) : free_(limit > 0 ? limit : 1) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    class Pass {
      public:
        explicit Pass(Gate& gate) : gate_(&gate) { gate.Enter(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { Leave(); }
        void Leave() {
            if (gate_) std::exchange(gate_, nullptr)->Leave();
        }

      private:
        Gate* gate_;
    };

    int Waiting() const {
        std::lock_guard lock(m_);
        return waiting_.Size();
    }

  private:
    void Enter() {
        std::unique_lock lock(m_);
        if (waiting_.Empty() && free_ > 0) {
            --free_;
            return;
        }
        waiting_.Wait(lock);  // the turn is handed over with the place already taken
    }
    void Leave() {
        std::lock_guard lock(m_);
        if (!waiting_.Give(true)) ++free_;
    }

    mutable std::mutex m_;
    int free_;
    HandOff<bool> waiting_;
};

}  // namespace orvane::server
