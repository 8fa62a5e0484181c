#pragma once
// The database connection pool: a fixed set of connections opened together on first use and
// lent to one command at a time.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/database.h"
#include "server/db/hand_off.h"

namespace orvane::server {

struct PoolSlot;  // one connection of the pool and its Tag (in use or free)

class ConnectionPool;

// A borrowed connection; it goes back to the pool when the guard dies or on Release().
// Guards must not outlive their pool.
class PooledConnection {
  public:
    PooledConnection() = default;
    PooledConnection(PooledConnection&& other) noexcept;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection() { Release(); }

    db::Connection& connection() const;
    db::Connection& operator*() const { return connection(); }
    db::Connection* operator->() const { return &connection(); }
    // Position of the connection in the pool (0 = first).
    int index() const;
    explicit operator bool() const { return slot_ != nullptr; }
    // Gives the connection back now (an open transaction is rolled back first).
    void Release() noexcept;

  private:
    friend class ConnectionPool;
    PooledConnection(ConnectionPool* pool, PoolSlot* slot) : pool_(pool), slot_(slot) {}
    ConnectionPool* pool_ = nullptr;
    PoolSlot* slot_ = nullptr;
};

class ConnectionPool {
  public:
    using Connector = std::function<std::unique_ptr<db::Connection>(const db::Config&)>;
    static constexpr int kDefaultSize = 25;

    explicit ConnectionPool(db::Config config, int size = kDefaultSize,
                            Connector connector = db::Connect);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Opens every connection unless the pool is open. Concurrent callers wait for the one that
    // opens; when that opening fails they all receive its error. A failure closes whatever was
    // opened and leaves the pool closed.
    void ConnDB();
    // Borrows the free connection with the lowest index, opening the pool first when it is
    // closed and waiting while every connection is in use. Waiters are served first come,
    // first served: a returned connection goes straight to the longest waiting borrower.
    PooledConnection GetMinConn();
    // Closes every connection; borrowed ones are closed when they come back.
    void DisConnDB();

    bool IsOpen() const;
    int FreeCount() const;
    int WaitingCount() const;
    int Size() const { return size_; }

  private:
    friend class PooledConnection;
    enum class State { Closed, Opening, Open };
    void Return(PoolSlot* slot) noexcept;

    const db::Config config_;
    const int size_;
    const Connector connector_;

    mutable std::mutex m_;
    std::condition_variable state_cv_;  // the state left Opening
    db::HandOff<PoolSlot*> waiters_;        // non-empty only while no connection is free
    State state_ = State::Closed;
    std::string last_error_;  // of the last failed opening
    std::vector<std::unique_ptr<PoolSlot>> slots_;
    std::vector<std::unique_ptr<PoolSlot>> retired_;  // lent out when the pool closed
};

}  // namespace orvane::server
