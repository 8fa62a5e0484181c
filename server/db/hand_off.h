#pragma once
// First come, first served hand-over of a scarce thing (a pooled connection, a turn to run a
// command, the write lock of the embedded database): whoever frees one gives it straight to
// the longest waiter, so nobody arriving later can take it first and no waiter starves.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::db {

// Every call is made with the owner's mutex held (the lock passed to Wait).
template <typename T>
class HandOff {
  public:
    bool Empty() const { return waiters_.empty(); }
    int Size() const { return static_cast<int>(waiters_.size()); }

    // Waits at the back of the queue (at most `limit` when given); the value handed over, or
    // nothing when closed or out of time.
    std::optional<T> Wait(std::unique_lock<std::mutex>& lock,
                          std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        Waiter me;
        waiters_.push_back(&me);
        const auto ready = [&] { return me.value || me.closed; };
        if (!limit)
            me.cv.wait(lock, ready);
        else if (!me.cv.wait_for(lock, *limit, ready))
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &me));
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

    // A turn, given back when the pass is left or destroyed; an empty pass holds none.
    class Pass {
      public:
        Pass() = default;
        explicit Pass(Gate& gate) : gate_(&gate) { gate.Take(std::nullopt); }
        Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Pass& operator=(Pass&& other) noexcept {
            if (this != &other) {
                Leave();
                gate_ = std::exchange(other.gate_, nullptr);
            }
            return *this;
        }
        ~Pass() { Leave(); }
        explicit operator bool() const { return gate_ != nullptr; }
        void Leave() {
            if (gate_) std::exchange(gate_, nullptr)->Leave();
        }

      private:
        friend class Gate;
        struct Entered {};
        Pass(Gate& gate, Entered) : gate_(&gate) {}
        Gate* gate_ = nullptr;
    };

    // A turn if one comes within `limit`; an empty pass otherwise.
    Pass TryEnter(std::chrono::milliseconds limit) {
        return Take(limit) ? Pass(*this, Pass::Entered{}) : Pass();
    }

    int Waiting() const {
        std::lock_guard lock(m_);
        return waiting_.Size();
    }

  private:
    // True when a turn came (a turn handed over arrives with its place already taken).
    bool Take(std::optional<std::chrono::milliseconds> limit) {
        std::unique_lock lock(m_);
        if (waiting_.Empty() && free_ > 0) {
            --free_;
            return true;
        }
        return waiting_.Wait(lock, limit).has_value();
    }
    void Leave() {
        std::lock_guard lock(m_);
        if (!waiting_.Give(true)) ++free_;
    }

    mutable std::mutex m_;
    int free_;
    HandOff<bool> waiting_;
};

}  // namespace orvane::db
