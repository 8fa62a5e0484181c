#pragma once
// The one database interface every handler uses. Handlers write T-SQL; each backend runs it
// (the SQLite backend through a translator). One statement per call.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::db {

// An error raised by the database or the backend; the message is the database's own text.
class DbError : public std::runtime_error {
  public:
    // Timeout: the statement ran past its query's deadline; Denied: it reached what its query
    // may not read.
    enum class Kind { Other, Connect, Constraint, Unsupported, Timeout, Denied };
    DbError(std::string message, Kind kind = Kind::Other)
        : std::runtime_error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }
    // True when a foreign-key, unique or check constraint refused the statement.
    bool IsConstraint() const { return kind_ == Kind::Constraint; }

  private:
    Kind kind_;
};

// Column types as a result set reports them (mapped to packet columns by the caller).
enum class ColumnType {
    Text,      // fixed or variable text; size = declared length in characters (0 if unknown)
    Memo,      // long text
    Integer,   // any integer width
    Float,     // floating point
    Decimal,   // exact decimal (money, numeric)
    DateTime,  // date, time or both; Text() gives "yyyy-mm-dd hh:mm:ss" or "yyyy-mm-dd"
    Bool,
    Blob,
};

struct ColumnInfo {
    std::string name;
    ColumnType type = ColumnType::Text;
    int size = 0;
};

// A forward-only result set; rows are read once.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnInfo>& Columns() const = 0;
    // Advances to the next row; false after the last one. Must be called before the first row.
    virtual bool Next() = 0;
    virtual bool IsNull(int column) const = 0;
    // The value's text form ("" for null). Blobs give their bytes.
    virtual std::string Text(int column) const = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual double Float(int column) const = 0;
    // 1-based number of the current row.
    virtual std::int64_t RowNumber() const = 0;
};

// A bound value for the "?" placeholders of Execute/Open.
struct Param {
    enum class Kind { Null, Text, Int, Float, Blob } kind = Kind::Null;
    std::string text;  // Text and Blob
    std::int64_t i = 0;
    double f = 0;
    static Param Null() { return {}; }
    static Param Str(std::string s) { return {Kind::Text, std::move(s)}; }
    static Param Int(std::int64_t v) { return {Kind::Int, {}, v}; }
    static Param Real(double v) { return {Kind::Float, {}, 0, v}; }
    static Param Bytes(std::string b) { return {Kind::Blob, std::move(b)}; }
};

// The bounds of the statements one query command runs.
struct QueryLimits {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // The only tables a statement may read (lower-case names); null: no such bound.
    std::shared_ptr<const std::set<std::string>> tables;
};

class Connection {
  public:
    virtual ~Connection() = default;
    // Runs one statement; returns the number of rows it changed (-1 when unknown).
    virtual std::int64_t Execute(std::string_view sql, const std::vector<Param>& params = {}) = 0;
    // Runs one query and returns its rows.
    virtual std::unique_ptr<Cursor> Open(std::string_view sql,
                                         const std::vector<Param>& params = {}) = 0;
    // Transactions at read committed. BeginWrite takes the database's write lock at once where
    // the backend has one (SQLite: BEGIN IMMEDIATE; PostgreSQL: an advisory lock every server of
    // the site takes), so a read-then-update sequence cannot deadlock and a check of what was
    // written sees every earlier write.
    virtual void Begin() = 0;
    virtual void BeginWrite() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // The identity the last INSERT on this connection generated (select @@IDENTITY).
    virtual std::int64_t LastIdentity() = 0;
    // "sqlite", "postgresql" or "mssql".
    virtual std::string_view Backend() const = 0;
    // Bounds the statements run until cleared (null); the limits must outlive that. A statement
    // past the deadline fails with Kind::Timeout; one reading other tables (where the backend
    // can tell) with Kind::Denied.
    virtual void SetLimits(const QueryLimits* limits) = 0;
    // The tables a query would read, as the database resolves its names (lower-case); nothing
    // where the backend cannot tell.
    virtual std::optional<std::set<std::string>> TablesRead(std::string_view sql) {
        (void)sql;
        return std::nullopt;
    }
    // Runs a script in the backend's own dialect, untranslated, several statements allowed.
    // For schema set-up by the tools only; never with text that came from a client.
    virtual void ExecuteScript(std::string_view script) = 0;
};

struct Config {
    std::string driver = "sqlite";  // "sqlite", "postgresql" or "mssql"
    std::string source;             // SQLite: database file; postgresql: host[:port]; mssql: host\instance or host,port
    std::string user = "sa";
    std::string password;
    std::string database = "ORVANE";
    std::string odbc_driver = "FreeTDS";  // ODBC driver name for mssql
    std::string charset = "UTF-8";        // client charset (code page of the database texts)
    int busy_timeout_ms = 10000;
    int login_timeout_s = 5;
    // SQLite only: create the database file when it is missing (schema tools). Off for the
    // server, so that a wrong path is a connect error instead of a new empty database.
    bool create = false;
};

// Opens one connection; raises DbError(Kind::Connect) with the database's message on failure.
std::unique_ptr<Connection> Connect(const Config& config);

// Limits set on a connection for as long as the guard lives.
class LimitsScope {
  public:
    LimitsScope(Connection& c, const QueryLimits& limits) : c_(c), limits_(limits) { c_.SetLimits(&limits_); }
    ~LimitsScope() { c_.SetLimits(nullptr); }
    LimitsScope(const LimitsScope&) = delete;
    LimitsScope& operator=(const LimitsScope&) = delete;

  private:
    Connection& c_;
    QueryLimits limits_;
};

// Rolls back unless committed; the way handlers hold a transaction.
class Transaction {
  public:
    explicit Transaction(Connection& c, bool write = true) : c_(c) {
        write ? c_.BeginWrite() : c_.Begin();
    }
    ~Transaction() {
        if (!done_) try {
                c_.Rollback();
            } catch (...) {
            }
    }
    void Commit() {
        c_.Commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

  private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace orvane::db
