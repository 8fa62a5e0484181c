#include "server/db/sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "protocol/bytes.h"
#include "server/db/catalog.h"
#include "server/db/hand_off.h"
#include "server/db/sqlite/functions.h"
#include "server/db/translator.h"

namespace orvane::db::sqlite {
namespace {

// SQLite counts every allocation under one process-wide mutex unless told not to; with many
// connections parsing at once, that one lock is where the workers wait. Nothing here reads the
// counts. Must come before SQLite's first use in the process, else it is refused (and harmless).
void ConfigureOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// Prepared statements of one connection kept for the next run of the same text: parsing and
// planning cost more than running most of the statements the handlers issue. The key is the
// text and the tables the authorizer allowed when it was prepared (see Key), so that a statement
// checked for one query's tables never runs for another's. When it is full, the statement used
// longest ago makes room, so that what a connection runs now stays prepared.
class StmtCache {
  public:
    static constexpr std::size_t kLimit = 64;
    ~StmtCache() {
        for (auto& [key, stmt] : order_) sqlite3_finalize(stmt);
    }
    // A ready statement of this key, or null.
    sqlite3_stmt* Take(const std::string& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        sqlite3_stmt* stmt = it->second->second;
        order_.erase(it->second);
        index_.erase(it);
        return stmt;
    }
    // Keeps a finished statement (reset, bindings cleared); false when it is not kept.
    bool Put(std::string key, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (index_.count(key)) return false;  // another one of the text came back first
        if (index_.size() >= kLimit) {
            sqlite3_finalize(order_.back().second);
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(std::move(key), stmt);
        index_.emplace(order_.front().first, order_.begin());
        return true;
    }
    // The key of a text prepared under bounds ("" when unbounded, else the allowed tables).
    static std::string Key(const std::string& sql, const std::string& bounds) {
        return bounds.empty() ? sql : sql + '\0' + bounds;
    }

  private:
    using Entry = std::pair<std::string, sqlite3_stmt*>;
    std::list<Entry> order_;  // most recently returned first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

struct StmtDeleter {
    std::shared_ptr<StmtCache> cache;  // null: finalized at once
    std::string key;
    void operator()(sqlite3_stmt* s) {
        if (!cache || !cache->Put(std::move(key), s)) sqlite3_finalize(s);
    }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct DbDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbDeleter>;

[[noreturn]] void Fail(sqlite3* db, int rc) {
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if ((rc & 0xff) == SQLITE_CONSTRAINT) throw DbError(WordConstraintMessage(msg), DbError::Kind::Constraint);
    // Interrupted only by the progress handler at a query's deadline; refused by the authorizer.
    if ((rc & 0xff) == SQLITE_INTERRUPT) throw DbError(msg, DbError::Kind::Timeout);
    if ((rc & 0xff) == SQLITE_AUTH) throw DbError(msg, DbError::Kind::Denied);
    throw DbError(msg, DbError::Kind::Other);
}

// What no query command may ever use: the schema, pragmas (also as table-valued functions),
// and functions that reach process memory or load code.
bool IsSchemaTable(std::string_view name) {
    return name == "sqlite_master" || name == "sqlite_schema" || name == "sqlite_temp_master" ||
           name == "sqlite_temp_schema" || name.rfind("pragma_", 0) == 0;
}
bool IsForbiddenFunction(std::string_view name) {
    return name == "fts3_tokenizer" || name == "load_extension" || name == "readfile" || name == "writefile";
}

[[noreturn]] void Refuse(const std::string& what) {
    throw DbError("不支持的SQL: " + what, DbError::Kind::Unsupported);
}

void ExecRaw(sqlite3* db, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_CONSTRAINT) {
            throw DbError(WordConstraintMessage(msg), DbError::Kind::Constraint);
        }
        throw DbError(msg, DbError::Kind::Other);
    }
}

std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The column type a declared SQL type stands for (T-SQL names as the schema writes them).
ColumnInfo FromDeclared(const char* declared) {
    std::string d = LowerAscii(declared);
    std::string base = d.substr(0, d.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::string arg;
    if (const auto open = d.find('('); open != std::string::npos) {
        const auto close = d.find_first_of(",)", open);
        arg = d.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        while (!arg.empty() && arg.front() == ' ') arg.erase(arg.begin());
        while (!arg.empty() && arg.back() == ' ') arg.pop_back();
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n) return true;
        return false;
    };
    if (is({"varchar", "nvarchar", "char", "nchar", "character", "character varying",
            "varying character", "native character", "nvarchar2"})) {
        if (arg == "max") return {"", ColumnType::Memo, 0};
        return {"", ColumnType::Text, arg.empty() ? 0 : std::atoi(arg.c_str())};
    }
    if (is({"text", "ntext", "clob", "mediumtext", "longtext"})) return {"", ColumnType::Memo, 0};
    if (is({"int", "integer", "bigint", "smallint", "tinyint", "mediumint", "int2", "int8"}))
        return {"", ColumnType::Integer, 0};
    if (is({"bit", "boolean", "bool"})) return {"", ColumnType::Bool, 0};
    if (is({"decimal", "numeric", "money", "smallmoney"})) return {"", ColumnType::Decimal, 0};
    if (is({"float", "real", "double", "double precision"})) return {"", ColumnType::Float, 0};
    if (is({"datetime", "date", "smalldatetime", "datetime2", "time", "timestamp"}))
        return {"", ColumnType::DateTime, 0};
    if (is({"blob", "image", "varbinary", "binary"})) return {"", ColumnType::Blob, 0};
    // SQLite's own affinity rules for anything else.
    if (d.find("int") != std::string::npos) return {"", ColumnType::Integer, 0};
    if (d.find("char") != std::string::npos || d.find("clob") != std::string::npos ||
        d.find("text") != std::string::npos)
        return {"", ColumnType::Text, 0};
    if (d.find("blob") != std::string::npos) return {"", ColumnType::Blob, 0};
    if (d.find("real") != std::string::npos || d.find("floa") != std::string::npos ||
        d.find("doub") != std::string::npos)
        return {"", ColumnType::Float, 0};
    return {"", ColumnType::Decimal, 0};
}

ColumnInfo FromStorage(int storage) {
    switch (storage) {
        case SQLITE_INTEGER:
            return {"", ColumnType::Integer, 0};
        case SQLITE_FLOAT:
            return {"", ColumnType::Float, 0};
        case SQLITE_BLOB:
            return {"", ColumnType::Blob, 0};
        default:
            return {"", ColumnType::Text, 0};
    }
}

class SqliteConnection;

class SqliteCursor final : public Cursor {
  public:
    SqliteCursor(SqliteConnection& conn, Stmt stmt, std::shared_ptr<const Translation> tr);

    const std::vector<ColumnInfo>& Columns() const override { return columns_; }
    bool Next() override;
    bool IsNull(int column) const override { return Type(column) == SQLITE_NULL; }
    std::string Text(int column) const override;
    std::int64_t Int(int column) const override {
        return Type(column) == SQLITE_NULL ? 0 : sqlite3_column_int64(stmt_.get(), column);
    }
    double Float(int column) const override {
        return Type(column) == SQLITE_NULL ? 0 : sqlite3_column_double(stmt_.get(), column);
    }
    std::int64_t RowNumber() const override { return row_; }

  private:
    int Type(int column) const {
        if (column < 0 || column >= static_cast<int>(columns_.size()) || row_ == 0 || done_)
            throw DbError("列序号超出范围或没有当前行: " + std::to_string(column));
        return sqlite3_column_type(stmt_.get(), column);
    }
    bool Step();

    SqliteConnection& conn_;
    Stmt stmt_;
    std::shared_ptr<const Translation> tr_;
    std::vector<ColumnInfo> columns_;
    bool pending_ = false;  // the first row has been stepped to, not yet handed out
    bool done_ = false;
    std::int64_t row_ = 0;
};

// The writers of one database file in this process take turns, first come first served.
// Left to SQLite's busy handler they poll the lock with growing sleeps and oversleep its
// release by up to 100 ms; other processes still meet SQLite's lock and busy timeout.
std::shared_ptr<Gate> WriteTurnsOf(const std::string& source) {
    static std::mutex m;
    static std::map<std::string, std::weak_ptr<Gate>> turns;
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(source, ec).string();
    if (ec) key = source;
    std::lock_guard lock(m);
    std::erase_if(turns, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = turns[key];
    auto gate = slot.lock();
    if (!gate) slot = gate = std::make_shared<Gate>(1);
    return gate;
}

class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(const Config& config) {
        ConfigureOnce();
        sqlite3* raw = nullptr;
        const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (config.create ? SQLITE_OPEN_CREATE : 0);
        const int rc = sqlite3_open_v2(config.source.c_str(), &raw, flags, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK)
            throw DbError("无法打开数据库 " + config.source + ": " +
                              (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
                          DbError::Kind::Connect);
        write_turns_ = WriteTurnsOf(config.source);
        busy_timeout_ = std::chrono::milliseconds(config.busy_timeout_ms);
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, config.busy_timeout_ms);
        sqlite3_create_function_v2(raw, "last_identity", 0, SQLITE_UTF8, this,
                                   &SqliteConnection::FnLastIdentity, nullptr, nullptr, nullptr);
        try {
            RegisterTsqlFunctions(raw);
            // Reading the journal mode also proves the file is a database.
            ExecRaw(raw, "PRAGMA journal_mode=WAL");
            ExecRaw(raw, "PRAGMA foreign_keys=ON");
            // Reads go through the kernel's page cache, held once for every connection, into a
            // cache of this connection's own of at most 4 MiB. A map of the file per connection
            // would count the same file pages in the process's resident size once per connection.
            ExecRaw(raw, "PRAGMA mmap_size=0");
            ExecRaw(raw, "PRAGMA cache_size=-4096");
        } catch (const std::exception& e) {
            throw DbError("无法打开数据库 " + config.source + ": " + e.what(),
                          DbError::Kind::Connect);
        }
        sqlite3_set_authorizer(raw, &SqliteConnection::Authorize, this);
        sqlite3_progress_handler(raw, 4096, &SqliteConnection::Progress, this);
    }

    void SetLimits(const QueryLimits* limits) override {
        limits_ = limits;
        // Names are plain identifiers (the database's own), so '\0' separates them safely.
        bounds_.clear();
        if (!Bounded()) return;
        bounds_ = "tables";
        for (const auto& t : *limits_->tables) bounds_.append(1, '\0').append(t);
    }

    std::optional<std::set<std::string>> TablesRead(std::string_view sql) override {
        auto tr = Translate(sql);
        collected_.emplace();
        struct Done {
            std::optional<std::set<std::string>>& c;
            ~Done() { c.reset(); }
        } done{collected_};
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(db_.get(), tr->sql.c_str(), static_cast<int>(tr->sql.size() + 1), &raw,
                                          nullptr);
        sqlite3_finalize(raw);
        if (rc != SQLITE_OK) Fail(db_.get(), rc);
        return std::move(*collected_);
    }

    std::int64_t Execute(std::string_view sql, const std::vector<Param>& params) override {
        auto tr = Translate(sql);
        Stmt stmt = Prepare(tr->sql, params);
        for (;;) {
            const int rc = sqlite3_step(stmt.get());
            if (rc == SQLITE_ROW) continue;
            if (rc != SQLITE_DONE) Fail(db_.get(), rc);
            break;
        }
        Finished(*tr);
        return sqlite3_stmt_readonly(stmt.get()) ? 0 : sqlite3_changes64(db_.get());
    }

    std::unique_ptr<Cursor> Open(std::string_view sql, const std::vector<Param>& params) override {
        auto tr = Translate(sql);
        if (params.empty() && tr->lifted && !unliftable_.count(*tr->lifted)) {
            std::vector<Param> literals;
            literals.reserve(tr->literals.size());
            for (const auto& l : tr->literals) literals.push_back(Param::Str(l));
            if (Stmt stmt = PrepareLifted(*tr, literals))
                return std::make_unique<SqliteCursor>(*this, std::move(stmt), std::move(tr));
        }
        Stmt stmt = Prepare(tr->sql, params);
        return std::make_unique<SqliteCursor>(*this, std::move(stmt), std::move(tr));
    }

    void Begin() override { ExecRaw(db_.get(), "BEGIN"); }
    void BeginWrite() override {
        // Waiting for the turn counts against the same limit as waiting for SQLite's lock.
        write_turn_ = write_turns_->TryEnter(busy_timeout_);
        if (!write_turn_) throw DbError(sqlite3_errstr(SQLITE_BUSY));
        try {
            ExecRaw(db_.get(), "BEGIN IMMEDIATE");
        } catch (...) {
            write_turn_.Leave();
            throw;
        }
    }
    void Commit() override {
        try {
            ExecRaw(db_.get(), "COMMIT");
        } catch (...) {
            if (!InTransaction()) write_turn_.Leave();
            throw;
        }
        write_turn_.Leave();
    }
    void Rollback() override {
        // The turn goes back even when SQLite has already rolled the transaction back itself.
        struct Release {
            Gate::Pass& turn;
            ~Release() { turn.Leave(); }
        } release{write_turn_};
        if (InTransaction()) ExecRaw(db_.get(), "ROLLBACK");
    }
    bool InTransaction() const override { return sqlite3_get_autocommit(db_.get()) == 0; }
    std::int64_t LastIdentity() override { return identity_.value_or(0); }
    std::string_view Backend() const override { return "sqlite"; }
    void ExecuteScript(std::string_view script) override {
        ExecRaw(db_.get(), std::string(script).c_str());
    }

    // After a statement ran to its end: an INSERT sets the identity, NULL when it inserted nothing.
    void Finished(const Translation& tr) {
        if (tr.kind != Translation::Kind::Insert) return;
        if (sqlite3_changes64(db_.get()) > 0)
            identity_ = sqlite3_last_insert_rowid(db_.get());
        else
            identity_.reset();
    }

  private:
    // The authorizer runs while a statement is prepared (and when SQLite prepares it again):
    // a kept statement is only taken for the same tables it was checked for.
    bool Bounded() const { return limits_ && limits_->tables; }

    // The statement with its literals bound, or null where SQLite reads it otherwise than the
    // literal form: a literal in a place only a literal may stand (an alias), or a result column
    // named after an expression holding one (its name would change).
    Stmt PrepareLifted(const Translation& tr, const std::vector<Param>& literals) {
        Stmt stmt;
        try {
            stmt = Prepare(*tr.lifted, literals);
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Other) throw;
        }
        bool same = stmt != nullptr;
        for (int i = 0; same && i < sqlite3_column_count(stmt.get()); ++i) {
            const char* name = sqlite3_column_name(stmt.get(), i);
            same = !name || !std::strchr(name, '?');
        }
        if (same) return stmt;
        if (stmt) stmt.get_deleter().cache = nullptr;  // never kept
        if (unliftable_.size() >= StmtCache::kLimit) unliftable_.clear();
        unliftable_.insert(*tr.lifted);
        return nullptr;
    }

    static int Authorize(void* self, int action, const char* a1, const char* a2, const char*, const char*) {
        auto* c = static_cast<SqliteConnection*>(self);
        const int verdict = c->Verdict(action, a1, a2);
        c->denied_ |= verdict == SQLITE_DENY;
        return verdict;
    }

    int Verdict(int action, const char* a1, const char* a2) {
        if (action == SQLITE_FUNCTION && a2 && IsForbiddenFunction(protocol::LowerAscii(a2))) return SQLITE_DENY;
        if (collected_) {
            if (action == SQLITE_READ && a1) collected_->insert(protocol::LowerAscii(a1));
            return SQLITE_OK;
        }
        if (!Bounded()) return SQLITE_OK;
        switch (action) {
            case SQLITE_SELECT:
            case SQLITE_FUNCTION:
            case SQLITE_RECURSIVE:
                return SQLITE_OK;
            case SQLITE_READ: {
                const std::string table = a1 ? protocol::LowerAscii(a1) : std::string();
                if (IsSchemaTable(table)) return SQLITE_DENY;
                return limits_->tables->count(table) ? SQLITE_OK : SQLITE_DENY;
            }
            default:
                return SQLITE_DENY;  // pragmas, writes, attaching another file
        }
    }

    static int Progress(void* self) {
        const auto* c = static_cast<const SqliteConnection*>(self);
        return c->limits_ && std::chrono::steady_clock::now() > c->limits_->deadline ? 1 : 0;
    }

    // sql: a translation's text or its lifted form.
    Stmt Prepare(const std::string& sql, const std::vector<Param>& params) {
        std::string key = StmtCache::Key(sql, bounds_);
        sqlite3_stmt* raw = cache_->Take(key);
        const bool cached = raw != nullptr;
        const char* tail = nullptr;
        if (!cached) {
            denied_ = false;
            const int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(),
                                              static_cast<int>(sql.size() + 1), &raw, &tail);
            // Some refusals (of table-valued functions) come back as plain errors.
            if (rc != SQLITE_OK && denied_) throw DbError(sqlite3_errmsg(db_.get()), DbError::Kind::Denied);
            if (rc != SQLITE_OK) Fail(db_.get(), rc);
            if (!raw) Refuse("空语句");
        }
        Stmt stmt(raw, StmtDeleter{cache_, std::move(key)});
        if (!cached && tail && *tail) {
            sqlite3_stmt* extra = nullptr;
            const int rc2 = sqlite3_prepare_v2(db_.get(), tail, -1, &extra, nullptr);
            sqlite3_finalize(extra);
            if (rc2 != SQLITE_OK || extra) Refuse("一次只能执行一条语句");
        }
        const int expected = sqlite3_bind_parameter_count(raw);
        if (expected != static_cast<int>(params.size()))
            throw DbError("参数个数不符: 语句需要 " + std::to_string(expected) + " 个, 给出 " +
                          std::to_string(params.size()) + " 个");
        for (int i = 0; i < expected; ++i) {
            const Param& p = params[static_cast<std::size_t>(i)];
            int brc = SQLITE_OK;
            switch (p.kind) {
                case Param::Kind::Null:
                    brc = sqlite3_bind_null(raw, i + 1);
                    break;
                case Param::Kind::Text:
                    brc = sqlite3_bind_text64(raw, i + 1, p.text.data(), p.text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                case Param::Kind::Int:
                    brc = sqlite3_bind_int64(raw, i + 1, p.i);
                    break;
                case Param::Kind::Float:
                    brc = sqlite3_bind_double(raw, i + 1, p.f);
                    break;
                case Param::Kind::Blob:
                    brc = sqlite3_bind_blob64(raw, i + 1, p.text.data(), p.text.size(),
                                              SQLITE_TRANSIENT);
                    break;
            }
            if (brc != SQLITE_OK) Fail(db_.get(), brc);
        }
        return stmt;
    }

    static void FnLastIdentity(sqlite3_context* ctx, int, sqlite3_value**) {
        const auto* self = static_cast<const SqliteConnection*>(sqlite3_user_data(ctx));
        if (self->identity_)
            sqlite3_result_int64(ctx, *self->identity_);
        else
            sqlite3_result_null(ctx);
    }

    std::shared_ptr<Gate> write_turns_;
    Gate::Pass write_turn_;  // held from BEGIN IMMEDIATE to COMMIT or ROLLBACK
    std::chrono::milliseconds busy_timeout_;
    DbHandle db_;
    // After db_, so it goes first; statements still lent out keep it until they come back.
    std::shared_ptr<StmtCache> cache_ = std::make_shared<StmtCache>();
    std::optional<std::int64_t> identity_;  // @@IDENTITY: NULL until an INSERT inserted a row
    const QueryLimits* limits_ = nullptr;
    bool denied_ = false;  // the authorizer refused something of the statement being prepared
    std::string bounds_;   // the tables of the current limits, as the statement cache keys them
    std::set<std::string> unliftable_;  // lifted texts that must run with their literals
    std::optional<std::set<std::string>> collected_;  // TablesRead: the tables seen so far
};

SqliteCursor::SqliteCursor(SqliteConnection& conn, Stmt stmt, std::shared_ptr<const Translation> tr)
    : conn_(conn), stmt_(std::move(stmt)), tr_(std::move(tr)) {
    pending_ = Step();
    sqlite3_stmt* s = stmt_.get();
    const int n = sqlite3_column_count(s);
    columns_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo info;
        if (const char* declared = sqlite3_column_decltype(s, i)) {
            info = FromDeclared(declared);
        } else if (static_cast<std::size_t>(i) < tr_->hints.size() &&
                   tr_->hints[static_cast<std::size_t>(i)]) {
            info = *tr_->hints[static_cast<std::size_t>(i)];
        } else if (pending_) {
            info = FromStorage(sqlite3_column_type(s, i));
        }
        const char* name = sqlite3_column_name(s, i);
        info.name = name ? name : "";
        columns_.push_back(std::move(info));
    }
}

bool SqliteCursor::Step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(sqlite3_db_handle(stmt_.get()), rc);
    done_ = true;
    conn_.Finished(*tr_);
    return false;
}

bool SqliteCursor::Next() {
    if (done_) return false;
    if (pending_) {
        pending_ = false;
        ++row_;
        return true;
    }
    if (!Step()) return false;
    ++row_;
    return true;
}

std::string SqliteCursor::Text(int column) const {
    sqlite3_stmt* s = stmt_.get();
    switch (Type(column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(s, column));
        case SQLITE_FLOAT:
            return RealText(sqlite3_column_double(s, column));
        default:
            break;
    }
    const auto* p =
        static_cast<const char*>(Type(column) == SQLITE_BLOB ? sqlite3_column_blob(s, column)
                                                             : sqlite3_column_text(s, column));
    std::string value(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    if (columns_[static_cast<std::size_t>(column)].type == ColumnType::DateTime) {
        if (const auto d = ParseDateTime(value); d && !value.empty())
            return FormatDateTime(*d, d->has_time ? 120 : 23);
    }
    return value;
}

void Retry(int rc, int& waited_ms) {
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waited_ms += 20;
}

// Copies the whole of src into dst ("main" to "main") in one step, so that the copy is one
// snapshot.
void CopyDatabase(sqlite3* src, sqlite3* dst) {
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) Fail(dst, sqlite3_errcode(dst));
    int rc = SQLITE_OK;
    int waited_ms = 0;
    do {
        rc = sqlite3_backup_step(backup, -1);
        Retry(rc, waited_ms);
    } while (((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) && waited_ms < 60000);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) Fail(dst, rc);
}

DbHandle OpenRaw(const std::string& path, int flags) {
    ConfigureOnce();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw DbError(
            "无法打开数据库 " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
            DbError::Kind::Connect);
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

}  // namespace

std::unique_ptr<Connection> ConnectSqlite(const Config& config) {
    return std::make_unique<SqliteConnection>(config);
}

void BackupSqlite(const std::string& src_path, const std::string& dest_path) {
    namespace fs = std::filesystem;
    DbHandle src = OpenRaw(src_path, SQLITE_OPEN_READWRITE);
    const std::string tmp = dest_path + ".tmp";
    std::error_code ec;
    fs::remove(tmp, ec);
    {
        DbHandle dst = OpenRaw(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        CopyDatabase(src.get(), dst.get());
        // A backup is one self-contained file.
        ExecRaw(dst.get(), "PRAGMA journal_mode=DELETE");
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(dest_path + suffix, ec);
    fs::rename(tmp, dest_path, ec);
    if (ec) throw DbError("无法写入备份文件 " + dest_path + ": " + ec.message());
}

void RestoreSqlite(const std::string& backup_path, const std::string& dest_path) {
    DbHandle bak = OpenRaw(backup_path, SQLITE_OPEN_READONLY);
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(bak.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK)
            throw DbError("备份文件不是有效的数据库 " + backup_path + ": " +
                          sqlite3_errmsg(bak.get()));
        Stmt check(raw);
        const int rc = sqlite3_step(raw);
        const auto* text =
            rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)) : nullptr;
        if (!text || std::string(text) != "ok")
            throw DbError("备份文件已损坏 " + backup_path + ": " +
                          (text ? text : sqlite3_errmsg(bak.get())));
    }
    DbHandle dst = OpenRaw(dest_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    CopyDatabase(bak.get(), dst.get());
    ExecRaw(dst.get(), "PRAGMA journal_mode=WAL");
}

}  // namespace orvane::db::sqlite
