/*
 * Lends database connections to commands through move-only guards, each holding a raw pointer to a
 * slot that the pool owns. Borrowing opens the pool on demand, takes the lowest free slot or waits
 * in line, and the guard's release hands the slot to a waiter or marks it free. One mutex covers
 * the state, the slots and the waiting line, while connecting, rolling back and closing returned
 * connections happen outside it.
 */
#include "server/host/pool.h"

#include <algorithm>
#include <utility>

#include "protocol/log.h"

namespace orvane::server {

using protocol::WriteLog;

// Held by unique_ptr, so its address stays the same when it moves between the pool's lists; the
// guards rely on that.
struct PoolSlot {
    std::unique_ptr<db::Connection> conn;
    int index = 0;
    bool busy = false;     // the Tag: 1 while a command uses it
    bool retired = false;  // the pool was closed while it was lent out
};

// The source is left empty, so only one guard gives the slot back.
PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), slot_(std::exchange(other.slot_, nullptr)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
    if (this != &other) {
        // The connection held so far goes back first, or it would stay busy for good.
        Release();
        pool_ = std::exchange(other.pool_, nullptr);
        slot_ = std::exchange(other.slot_, nullptr);
    }
    return *this;
}

db::Connection& PooledConnection::connection() const {
    if (!slot_) throw db::DbError("没有借用的数据库连接");
    return *slot_->conn;
}

int PooledConnection::index() const {
    return slot_ ? slot_->index : -1;
}

void PooledConnection::Release() noexcept {
    if (!slot_) return;
    pool_->Return(std::exchange(slot_, nullptr));
    pool_ = nullptr;
}

ConnectionPool::ConnectionPool(db::Config config, int size, Connector connector)
    : config_(std::move(config)), size_(size), connector_(std::move(connector)) {}

ConnectionPool::~ConnectionPool() {
    std::lock_guard lock(m_);
    slots_.clear();
    retired_.clear();
}

void ConnectionPool::ConnDB() {
    WriteLog("ConnDB", true);
    std::unique_lock lock(m_);
    bool waited = false;
    while (state_ == State::Opening) {
        waited = true;
        state_cv_.wait(lock);
    }
    if (state_ == State::Open) return;
    if (waited)
        throw db::DbError(last_error_,
                          db::DbError::Kind::Connect);  // the opening we waited for failed
    // Set under the lock, so this caller alone opens while later ones wait above.
    state_ = State::Opening;
    lock.unlock();

    // Opened outside the lock: borrowers of an open pool are never held up by a connect.
    std::vector<std::unique_ptr<PoolSlot>> opened;
    try {
        WriteLog("Conns:" + std::to_string(size_));
        opened.reserve(static_cast<std::size_t>(size_));
        WriteLog("setlength");
        for (int i = 0; i < size_; ++i) {
            WriteLog("i:" + std::to_string(i));
            auto slot = std::make_unique<PoolSlot>();
            slot->index = i;
            WriteLog("Set Params");
            slot->conn = connector_(config_);
            WriteLog("Connect");
            opened.push_back(std::move(slot));
            WriteLog("set Connection");
        }
    } catch (const std::exception& e) {
        // The connections opened so far are closed before the state changes, so a retry does not
        // open a new set beside the old one.
        opened.clear();
        lock.lock();
        state_ = State::Closed;
        last_error_ = e.what();
        lock.unlock();
        state_cv_.notify_all();
        throw;
    }
    lock.lock();
    slots_ = std::move(opened);
    state_ = State::Open;
    lock.unlock();
    state_cv_.notify_all();
    WriteLog("ConnDB at:" + protocol::NowText(), true);
}

PooledConnection ConnectionPool::GetMinConn() {
    WriteLog("GetMinConn");
    // The lock is free between this call and the next lines, so another thread may close the pool
    // meanwhile; the loop therefore looks at the state again.
    if (!IsOpen()) ConnDB();
    WriteLog("Conns:" + std::to_string(size_));
    std::unique_lock lock(m_);
    for (;;) {
        while (state_ == State::Opening) state_cv_.wait(lock);
        if (state_ == State::Closed)
            throw db::DbError("数据库连接池已关闭", db::DbError::Kind::Connect);
        // Lowest index first, so the end of the pool stays idle under light load. Nobody
        // overtakes a waiter: a connection is free only while nobody waits.
        if (waiters_.Empty()) {
            for (auto& slot : slots_) {
                if (!slot->busy) {
                    slot->busy = true;
                    return PooledConnection(this, slot.get());
                }
            }
        }
        // When the wait ends without a slot, the loop goes round and lets the state decide: a
        // closed pool throws.
        if (const auto handed = waiters_.Wait(lock)) return PooledConnection(this, *handed);
    }
}

void ConnectionPool::Return(PoolSlot* slot) noexcept {
    // A handler that forgot its transaction must not hand it to the next command.
    try {
        // Done without the lock: the slot is still marked busy, so nobody else can borrow it
        // during the rollback.
        if (slot->conn && slot->conn->InTransaction()) slot->conn->Rollback();
    } catch (...) {
    }
    // Declared outside the locked block, so a retired connection is closed after the mutex is
    // released.
    std::unique_ptr<PoolSlot> dead;
    {
        std::lock_guard lock(m_);
        if (slot->retired) {
            const auto it = std::find_if(retired_.begin(), retired_.end(),
                                         [&](const auto& s) { return s.get() == slot; });
            if (it != retired_.end()) {
                dead = std::move(*it);
                retired_.erase(it);
            }
        } else if (!waiters_.Give(slot)) {  // a slot handed over stays busy
            slot->busy = false;
        }
    }
}

void ConnectionPool::DisConnDB() {
    WriteLog("DisConnDB", true);
    std::vector<std::unique_ptr<PoolSlot>> closing;
    {
        std::unique_lock lock(m_);
        while (state_ == State::Opening) state_cv_.wait(lock);
        for (auto& slot : slots_) {
            if (slot->busy) {
                // Only the owner changes from slots_ to retired_; the guard's pointer stays valid,
                // and the flag tells Return to destroy the slot instead of lending it again.
                slot->retired = true;
                retired_.push_back(std::move(slot));
            } else {
                closing.push_back(std::move(slot));
            }
        }
        slots_.clear();
        state_ = State::Closed;
        // Comes after the state is set to Closed, so borrowers woken by it find the pool closed
        // and throw instead of waiting again.
        waiters_.CloseAll();
    }
    closing.clear();
    WriteLog("DisConnDB at:" + protocol::NowText(), true);
}

bool ConnectionPool::IsOpen() const {
    std::lock_guard lock(m_);
    return state_ == State::Open;
}

int ConnectionPool::FreeCount() const {
    std::lock_guard lock(m_);
    if (state_ != State::Open) return 0;
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->busy; }));
}

int ConnectionPool::WaitingCount() const {
    std::lock_guard lock(m_);
    return waiters_.Size();
}

}  // namespace orvane::server
