#pragma once
// The audit trail in HandleLog. Every row is chained to the row before it by an HMAC-SHA256
// over all its columns, under a key kept in the server folder, never in the database. The
// newest row (the head) is recorded in the server folder too, after each commit: it may lag
// the database after a crash but never leads it. So edits, deletions anywhere (the newest rows
// included) and chains recomputed without the key are all found by Verify.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/database.h"

namespace orvane::server {

// One HandleLog row as the chain covers it: every column but ChainHash, as texts.
struct AuditRow {
    std::string id, table, action, handle_id, handle_sql, handler, handle_time;
};

// HMAC-SHA256 (hex) under key over the previous row's ChainHash and every column of the row.
std::string AuditChainHash(std::string_view key, const std::string& previous, const AuditRow& row);

// The unkeyed SHA-256 (hex) that chained the rows written before the key existed; it covers
// neither ID nor HandleTime.
std::string UnkeyedAuditChainHash(const std::string& previous, const AuditRow& row);

// The newest audit row recorded outside the database.
struct AuditHead {
    long long first = 0;  // the first row written under the key; 0 before any
    long long id = 0;     // the newest row; 0 before any
    std::string hash;
};

struct AuditReport {
    std::vector<std::string> problems;  // one line each, naming the row
    std::string summary;
};

class AuditTrail {
public:
    // Reads the key and the head of a server folder. With create, a missing key is made (32
    // random bytes as hex, mode 0600) together with an empty head; a missing key beside an
    // existing head is refused, since the rows written under the lost key could never be
    // checked again. Raises on an unusable key file.
    void Open(const std::string& key_file, const std::string& head_file, bool create);

    struct Written {
        long long id = 0;
        std::string hash;
        bool after_head = false;  // the recorded head was still intact below this row
    };
    // Appends an audit row inside the caller's write transaction (HandleTime set here, so the
    // time hashed is the time stored). Advance it once the transaction committed.
    Written Append(db::Connection& c, const std::string& table, const std::string& action,
                   const std::string& handle_id, const std::string& handle_sql, const std::string& handler);
    // Moves the head forward to a committed row; never back, and never past a head that was
    // no longer in the database (Verify keeps reporting that until an operator anchors).
    void Advance(const Written& w);

    // Walks HandleLog in ID order against the key and the head.
    AuditReport Verify(db::Connection& c) const;
    // Records the newest row of HandleLog as the head: after a restore, or once an operator
    // has accepted what Verify reported. Returns a line saying where the head now is.
    std::string Anchor(db::Connection& c);

private:
    void WriteHead(const AuditHead& head);  // under mutex_

    mutable std::mutex mutex_;
    std::string key_;  // empty: no key (only the unkeyed rows can be checked)
    std::string key_file_, head_file_;
    std::optional<AuditHead> head_;  // none: the head file is missing or unreadable
    bool warned_ = false;            // the head mismatch was logged once
};

}  // namespace orvane::server
