/*
 * Keeps a hash chain over the HandleLog table, with a key file and a head file beside it. Open
 * loads both into members that the mutex guards, and has to run first, since Append refuses to
 * work without a key. A write then takes three steps in order: Append inside the caller's
 * transaction, the commit, and Advance with what Append returned, which moves the head file on.
 * Verify and Anchor both go through WalkChain, which recomputes the hashes row by row; Verify
 * turns its findings into a report, while Anchor takes the last row as the new head.
 */
#include "server/commands/audit.h"

#include <gcrypt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "protocol/cipher.h"
#include "protocol/log.h"
#include "server/commands/common.h"

namespace orvane::server {

using protocol::WriteLog;

namespace {

// Length of the raw key. The key file holds it as 64 hex digits, and Open rejects a key of another
// length.
constexpr std::size_t kKeyBytes = 32;
// Bounds the report on a badly damaged table; further findings are only counted.
constexpr std::size_t kMaxProblemLines = 50;

// Gives two lower-case digits per byte, high half first: 0xAF becomes "af". Stored hashes are
// compared as texts, so the letter case must not change.
std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) out += {d[p[i] >> 4], d[p[i] & 15]};
    return out;
}

// Takes both letter cases and fails on an odd length or a foreign character. Empty text decodes to
// an empty string, not to nullopt, so callers check the length as well.
std::optional<std::string> FromHex(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Each field with its length, so no two different rows give the same text.
std::string Fields(std::initializer_list<const std::string*> fields) {
    // The texts "ab" and "c" give "2:ab;1:c;", while "a" and "bc" give "1:a;2:bc;". Changing this
    // format would make the stored hashes stop matching.
    std::string data;
    for (const std::string* f : fields) data += std::to_string(f->size()) + ":" + *f + ";";
    return data;
}

// A file that cannot be opened reads as empty, just like an empty one. ReadHead then finds no
// numbers and returns nullopt, and Open rejects the key for its length.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Parses "first id hash", separated by blanks. The third word must be present even before any row
// is recorded, which is why WriteHead puts "-" there; with id 0 the word is dropped and the hash
// stays empty.
std::optional<AuditHead> ReadHead(const std::string& path) {
    std::istringstream in(ReadFile(path));
    AuditHead h;
    std::string hash;
    if (!(in >> h.first >> h.id >> hash) || h.first < 0 || h.id < 0) return std::nullopt;
    if (h.id > 0) {
        // A SHA-256 value has 32 bytes, so 64 digits.
        if (hash.size() != 64 || !FromHex(hash)) return std::nullopt;
        h.hash = hash;
    }
    return h;
}

// What a walk over HandleLog found.
struct Walk {
    std::vector<std::string> problems;
    std::size_t unlisted = 0;  // problems past the listed ones
    // Zero in first_keyed means that no row has matched under the key so far.
    long long rows = 0, first_id = 0, first_keyed = 0, last_id = 0;
    std::string last_hash;
    bool head_seen = false;
    std::string head_stored;

    void Problem(std::string line) {
        if (problems.size() < kMaxProblemLines) problems.push_back(std::move(line));
        else ++unlisted;
    }
};

// Recomputes each row's hash from its columns and the hash stored in the row before it. A row may
// match under the key, match the older unkeyed form, or match neither, which is a finding. The
// head row is only noted here; Verify judges it.
Walk WalkChain(db::Connection& c, const std::string& key, const std::optional<AuditHead>& head) {
    Walk w;
    // The order is essential, because a row's hash depends on its predecessor. ChainHash is column
    // 7 and stays out of the AuditRow.
    auto cur = c.Open("select ID,TableName,Action,HandleID,HandleSql,Handler,HandleTime,ChainHash from HandleLog "
                      "order by ID");
    // The first row is chained to an empty text, as in Append on an empty table.
    std::string previous;
    while (cur->Next()) {
        const AuditRow row{cur->Text(0), cur->Text(1), cur->Text(2), cur->Text(3),
                           cur->Text(4), cur->Text(5), cur->Text(6)};
        const std::string stored = cur->Text(7);
        const long long id = cur->Int(0);
        // The server fills every column: a null is an edit.
        bool has_null = false;
        for (int i = 0; i < 8; ++i) has_null = has_null || cur->IsNull(i);
        // Without a loaded key no row counts as keyed, so keyed rows then end up among the
        // findings.
        const bool keyed = !has_null && !key.empty() && stored == AuditChainHash(key, previous, row);
        if (keyed) {
            if (!w.first_keyed) w.first_keyed = id;
        } else {
            const bool unkeyed = !has_null && stored == UnkeyedAuditChainHash(previous, row);
            // Rows from before the key may only come before the first keyed one.
            const long long keyed_from = w.first_keyed ? w.first_keyed : head ? head->first : 0;
            const std::string name = "HandleLog ID=" + row.id;
            // An unkeyed match is fine as long as no keyed row precedes it. If the head says the
            // keyed chain began at ID 120, an unkeyed row 119 passes and an unkeyed row 121 is
            // reported, even when no keyed row has been met yet.
            if (unkeyed && (keyed_from == 0 || id < keyed_from)) {
            } else if (unkeyed) {
                w.Problem(name + " carries a hash made without the audit key, after the keyed chain began at ID=" +
                          std::to_string(keyed_from) + ": the row was rewritten");
            } else if (w.rows > 0 && id > w.last_id + 1) {
                // Only rows whose hash fails get here, so a gap in the IDs is no finding by
                // itself. With 7 as the last ID, a failing row 9 gets this wording and a failing
                // row 8 the next one.
                w.Problem(name + " does not fit the chain after ID=" + std::to_string(w.last_id) +
                          ": the rows between were deleted, or this row was changed");
            } else {
                w.Problem(name + " does not fit the chain: a column, its time, its ID or its hash was changed, "
                                 "or the row was inserted");
            }
        }
        if (head && id == head->id) {
            w.head_seen = true;
            w.head_stored = stored;
        }
        if (!w.rows) w.first_id = id;
        ++w.rows;
        w.last_id = id;
        w.last_hash = stored;
        // Carries on with the stored hash, not a recomputed one. A row with a changed column but
        // its old ChainHash thus causes one finding, and the rows after it still match.
        previous = stored;
    }
    return w;
}

}  // namespace

std::string AuditChainHash(std::string_view key, const std::string& previous, const AuditRow& row) {
    protocol::InitCrypto();
    // The order of the fields is part of the stored format and must stay as it is.
    const std::string data = Fields({&previous, &row.id, &row.table, &row.action, &row.handle_id, &row.handle_sql,
                                     &row.handler, &row.handle_time});
    gcry_mac_hd_t h = nullptr;
    if (gcry_mac_open(&h, GCRY_MAC_HMAC_SHA256, 0, nullptr)) throw std::runtime_error("HMAC-SHA256 unavailable");
    unsigned char mac[32];
    std::size_t len = sizeof mac;
    // The first failing step skips the rest, and the handle is closed before the error is raised.
    // gcry_mac_read sets len to the number of bytes written.
    const bool ok = !gcry_mac_setkey(h, key.data(), key.size()) && !gcry_mac_write(h, data.data(), data.size()) &&
                    !gcry_mac_read(h, mac, &len);
    gcry_mac_close(h);
    if (!ok) throw std::runtime_error("HMAC-SHA256 failed");
    return Hex(mac, len);
}

std::string UnkeyedAuditChainHash(const std::string& previous, const AuditRow& row) {
    protocol::InitCrypto();
    // These fields and their order are fixed by the rows already stored in this form.
    const std::string data =
        Fields({&previous, &row.table, &row.action, &row.handle_id, &row.handle_sql, &row.handler});
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, data.data(), data.size());
    return Hex(digest, sizeof digest);
}

// Clears the old key first, so a failed reload leaves none in use. If the key file is missing and
// create is false, Open still succeeds: Append will throw, but Verify can run.
void AuditTrail::Open(const std::string& key_file, const std::string& head_file, bool create) {
    std::lock_guard lock(mutex_);
    key_file_ = key_file;
    head_file_ = head_file;
    key_.clear();
    if (!Exists(key_file) && create) {
        if (Exists(head_file)) {
            throw std::runtime_error("审计密钥文件 " + key_file + " 缺失而链头文件 " + head_file +
                                     " 存在：请恢复原来的审计密钥文件");
        }
        protocol::InitCrypto();
        unsigned char raw[kKeyBytes];
        gcry_randomize(raw, sizeof raw, GCRY_VERY_STRONG_RANDOM);
        // Written aside and linked into place, so a crash never leaves half a key.
        const std::string tmp = key_file + ".tmp";
        ::unlink(tmp.c_str());
        WriteNewFile(tmp, Hex(raw, sizeof raw) + "\n", 0600);
        // Unlike a rename, link fails when the target exists, so a key made meanwhile by another
        // process is not overwritten.
        const int linked = ::link(tmp.c_str(), key_file.c_str());
        // Saved at once, because the unlink below may change errno.
        const int err = errno;
        ::unlink(tmp.c_str());
        if (linked != 0) throw std::runtime_error("无法写入 " + key_file + ": " + std::strerror(err));
        WriteHead(AuditHead{});
    }
    // A key made just above is read back too and passes the same check as an old one.
    if (Exists(key_file)) {
        std::string text = ReadFile(key_file);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto key = FromHex(text);
        if (!key || key->size() != kKeyBytes) throw std::runtime_error("审计密钥文件无效：" + key_file);
        key_ = *key;
    }
    // An unreadable head does not raise: Advance then only warns, and Verify reports it.
    head_ = ReadHead(head_file);
    warned_ = false;
}

AuditTrail::Written AuditTrail::Append(db::Connection& c, const std::string& table, const std::string& action,
                                       const std::string& handle_id, const std::string& handle_sql,
                                       const std::string& handler) {
    std::optional<AuditHead> head;
    std::string key;
    {
        // Works on copies, so the mutex is not held during the database calls.
        std::lock_guard lock(mutex_);
        head = head_;
        key = key_;
    }
    if (key.empty()) throw std::runtime_error("审计密钥未载入");
    // The newest row, which no other writer (of any server of the site) may pass until this one
    // commits: SQL Server locks it by the hints; the other databases' writers take turns.
    long long last_id = 0;
    std::string previous;
    {
        auto cur = c.Open("select top 1 ID,ChainHash from HandleLog with (UPDLOCK, HOLDLOCK) order by ID desc");
        if (cur->Next()) {
            // On an empty table last_id stays 0 and previous stays empty, which starts a new
            // chain.
            last_id = cur->Int(0);
            previous = cur->Text(1);
        }
    }
    Written w;
    // The head may only move on while the row it names is still there, unchanged.
    if (!head) {
        w.after_head = false;
    } else if (head->id == 0 || (last_id == head->id && previous == head->hash)) {
        // With id 0 there is no recorded row to lose. Otherwise the head is the newest row and can
        // be compared directly.
        w.after_head = true;
    } else if (last_id > head->id) {
        // Rows were committed without moving this head. With the head at 10 and the newest row 12,
        // row 10 is fetched and compared. If the newest ID is below the head's, no branch applies
        // and after_head stays false.
        auto cur = c.Open("select ChainHash from HandleLog where ID=" + std::to_string(head->id));
        w.after_head = cur->Next() && cur->Text(0) == head->hash;
    }

    // The time is taken once and used for both the insert and the hash. The ID stays empty until
    // the database has assigned it.
    AuditRow row{"", table, action, handle_id, handle_sql, handler, protocol::NowText()};
    const std::string sql = "insert into HandleLog(TableName,Action,HandleID,HandleSql,Handler,HandleTime) values(" +
                            Quoted(table) + "," + Quoted(action) + "," + Quoted(handle_id) + "," +
                            Quoted(handle_sql) + "," + Quoted(handler) + ",CONVERT(datetime," +
                            Quoted(row.handle_time) + ",120))";
    WriteLog(sql);
    c.Execute(sql);
    w.id = c.LastIdentity();
    row.id = std::to_string(w.id);
    // The hash covers the ID, so the row must be inserted first and given its ChainHash by a
    // second statement in the same transaction.
    w.hash = AuditChainHash(key, previous, row);
    c.Execute("update HandleLog set ChainHash=" + Quoted(w.hash) + " where ID=" + row.id);
    WriteLog("ExecSQL");
    return w;
}

void AuditTrail::Advance(const Written& w) {
    std::lock_guard lock(mutex_);
    if (!w.after_head || !head_) {
        if (!warned_) {
            // Warns once, until Open or Anchor resets the flag; otherwise each audited write would
            // log it again.
            warned_ = true;
            WriteLog("审计链头" + (head_ ? "所记的 HandleLog ID=" + std::to_string(head_->id) + " 已不在数据库中"
                                        : std::string("文件缺失")) +
                         "，链头不再前移：请运行 Server --verify-audit 核查",
                     true);
        }
        return;
    }
    // Commits may arrive here out of order: once 12 is recorded, a late 11 changes nothing.
    if (w.id <= head_->id) return;  // a later row is recorded already
    // The first keyed ID is set once and then kept: from 0 and 0, row 5 gives 5 and 5, and row 6
    // then gives 5 and 6.
    const AuditHead next{head_->first ? head_->first : w.id, w.id, w.hash};
    try {
        // The file goes first: if writing it throws, the head in memory stays equal to the one on
        // disk.
        WriteHead(next);
        head_ = next;
    } catch (const std::exception& e) {
        // The row is committed; the head only lags until the next write.
        WriteLog(std::string("Exception:") + e.what(), true);
    }
}

void AuditTrail::WriteHead(const AuditHead& head) {
    // A new file renamed over the old one: a reader or a crash sees the old head or the new.
    const std::string tmp = head_file_ + ".tmp";
    ::unlink(tmp.c_str());  // left by a crash
    WriteNewFile(tmp, std::to_string(head.first) + " " + std::to_string(head.id) + " " +
                          (head.hash.empty() ? "-" : head.hash) + "\n",
                 0600);
    // The temporary file lies in the same folder, as rename cannot cross file systems.
    if (std::rename(tmp.c_str(), head_file_.c_str()) != 0) {
        throw std::runtime_error("无法写入 " + head_file_ + ": " + std::strerror(errno));
    }
}

AuditReport AuditTrail::Verify(db::Connection& c) const {
    std::string key, key_file, head_file;
    std::optional<AuditHead> head;
    {
        // The head is copied before the walk. Copied afterwards, it could name a row appended
        // behind the walk, which would look missing.
        std::lock_guard lock(mutex_);
        key = key_;
        key_file = key_file_;
        head_file = head_file_;
        head = head_;
    }
    Walk w = WalkChain(c, key, head);
    AuditReport r;
    r.problems = std::move(w.problems);
    if (w.unlisted) r.problems.push_back("... and " + std::to_string(w.unlisted) + " more rows that do not fit");
    if (key.empty()) {
        // No key and no head: no server has written here under a key yet.
        if (head || Exists(head_file)) {
            r.problems.push_back("The audit key file " + key_file + " is missing: the keyed rows cannot be checked");
        }
    } else if (!head) {
        r.problems.push_back("The audit head file " + head_file +
                             " is missing or unreadable: deleting the newest rows cannot be detected");
    } else if (head->id > 0 && !w.head_seen) {
        r.problems.push_back("HandleLog ID=" + std::to_string(head->id) +
                             ", the newest row the audit head recorded, is missing: the newest rows were deleted "
                             "or renumbered");
    } else if (head->id > 0 && w.head_stored != head->hash) {
        r.problems.push_back("HandleLog ID=" + std::to_string(head->id) +
                             " does not match the audit head: the newest row was rewritten");
    }
    if (!r.problems.empty()) {
        // The closing "... and N more" line stands for N findings but is already counted as one.
        // With 53 bad rows there are 50 lines plus that one, so 51 + 3 - 1 = 53.
        const std::size_t n = r.problems.size() + (w.unlisted ? w.unlisted - 1 : 0);
        r.summary = "Audit chain broken: " + std::to_string(n) + (n == 1 ? " finding" : " findings");
        return r;
    }
    r.summary = "Audit chain intact: " + std::to_string(w.rows) + " rows";
    if (w.first_keyed) {
        r.summary += ", keyed from ID=" + std::to_string(w.first_keyed);
        if (w.first_keyed > w.first_id) {
            r.summary += " (the rows before it were chained without a key; the keyed rows cover them through the "
                         "chain)";
        }
    } else if (w.rows) {
        r.summary += ", none written under the audit key yet";
    }
    if (head && head->id) r.summary += ", head at ID=" + std::to_string(head->id);
    return r;
}

// Holds the mutex for the whole walk, so Append and Advance in this process wait and the head
// cannot move meanwhile. Findings of the walk are ignored here.
std::string AuditTrail::Anchor(db::Connection& c) {
    std::lock_guard lock(mutex_);
    if (key_.empty()) throw std::runtime_error("The audit key file " + key_file_ + " is missing");
    const Walk w = WalkChain(c, key_, head_);
    // On an empty table all values are zero or empty, which is the same head that Open writes
    // beside a new key.
    const AuditHead head{w.first_keyed, w.last_id, w.last_hash};
    WriteHead(head);
    head_ = head;
    warned_ = false;
    return head.id ? "Audit head set to HandleLog ID=" + std::to_string(head.id) : "Audit head set: HandleLog is empty";
}

}  // namespace orvane::server
