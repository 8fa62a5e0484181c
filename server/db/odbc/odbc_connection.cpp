/*
 * Runs statements over ODBC for the mssql backend and hands rows back as text with mapped column
 * types. Opening a connection builds a connection string, tries the driver by name and, for
 * FreeTDS, by library path, then sets read committed. Statements go through one routine that
 * applies the deadline, binds the parameters and executes; the caller then takes either the row
 * count or a cursor that owns the statement handle. Transactions are autocommit switched off and
 * on again, tracked by a flag that the commit, rollback and release paths share. A cursor must be
 * gone before its connection, because disconnecting frees the statement handles under it.
 */
#include "server/db/odbc/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace orvane::db::odbc {
namespace {

// SUCCESS_WITH_INFO counts as success: it carries a warning or reports truncated data, which the
// callers that care tell apart themselves.
bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

struct Diagnostics {
    std::string state;    // SQLSTATE of the first record
    std::string states;   // of every record, space separated
    std::string message;  // all records, one per line
};

// Reads records from number 1 until the driver has no more. A message longer than the buffer
// arrives cut, which still counts as success, so the loop goes on. It must run before another call
// on the same handle, since that call replaces the records.
Diagnostics Diagnose(SQLSMALLINT type, SQLHANDLE handle) {
    Diagnostics d;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!Ok(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len))) break;
        if (d.state.empty()) d.state = reinterpret_cast<char*>(state);
        d.states += reinterpret_cast<char*>(state);
        d.states += ' ';
        if (!d.message.empty()) d.message += "\n";
        d.message += reinterpret_cast<char*>(text);
    }
    return d;
}

// Turns the handle's diagnostics into a DbError; `what` is used only when the driver gives no
// message. The first record's SQLSTATE overrides the kind passed in: 23000 becomes Constraint and
// HYT00 becomes Timeout.
[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const char* what,
                       DbError::Kind kind = DbError::Kind::Other) {
    const Diagnostics d = Diagnose(type, handle);
    if (d.state.rfind("23", 0) == 0)
        kind = DbError::Kind::Constraint;  // integrity constraint violation
    if (d.state == "HYT00") kind = DbError::Kind::Timeout;  // the query time-out ran out
    throw DbError(d.message.empty() ? what : d.message, kind);
}

// Closing the cursor first discards rows not yet fetched, so a result set may be dropped halfway.
struct StmtDeleter {
    void operator()(SQLHSTMT h) const {
        SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};
using Stmt = std::unique_ptr<void, StmtDeleter>;

// {value} quoting of connection-string values that carry separators.
std::string Quoted(const std::string& v) {
    // A plain value passes through unchanged. Otherwise it is wrapped in braces and each closing
    // brace is doubled, so a}b;c becomes {a}}b;c}. Leading and trailing spaces also need the
    // braces, or they could be trimmed.
    if (v.find_first_of(";{}=") == std::string::npos &&
        (v.empty() || (v.front() != ' ' && v.back() != ' ')))
        return v;
    std::string r = "{";
    for (char c : v) {
        r += c;
        if (c == '}') r += '}';
    }
    return r + "}";
}

// Maps a driver type to a ColumnType; the name stays empty for the cursor to fill in. Only text
// columns keep a size.
ColumnInfo FromSqlType(SQLSMALLINT type, SQLULEN size) {
    switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case -8:  // SQL_WCHAR
        case -9:  // SQL_WVARCHAR
            // A size of 0 is how a driver may report text without a fixed limit. That, and
            // anything above 8000, is treated as long text, so varchar(50) gives Text with size 50
            // while varchar(max) gives Memo.
            if (size == 0 || size > 8000) return {"", ColumnType::Memo, 0};
            return {"", ColumnType::Text, static_cast<int>(size)};
        case SQL_LONGVARCHAR:
        case -10:   // SQL_WLONGVARCHAR
        case -152:  // xml
            return {"", ColumnType::Memo, 0};
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
            return {"", ColumnType::Integer, 0};
        case SQL_BIT:
            return {"", ColumnType::Bool, 0};
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return {"", ColumnType::Decimal, 0};
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
            return {"", ColumnType::Float, 0};
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
        case -154:  // time(n)
        case -155:  // datetimeoffset
            return {"", ColumnType::DateTime, 0};
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return {"", ColumnType::Blob, 0};
        // An unlisted type is still readable, because every column that is not a Blob is fetched
        // as characters.
        default:
            return {"", ColumnType::Text, 0};
    }
}

// Holds one row at a time as text, with null kept as an empty optional. The getters convert from
// that copy, so columns can be read in any order and more than once until the next row is fetched.
class OdbcCursor final : public Cursor {
  public:
    explicit OdbcCursor(Stmt stmt) : stmt_(std::move(stmt)) {
        SQLSMALLINT n = 0;
        if (!Ok(SQLNumResultCols(stmt_.get(), &n)))
            Fail(SQL_HANDLE_STMT, stmt_.get(), "SQLNumResultCols");
        for (SQLSMALLINT i = 1; i <= n; ++i) {
            SQLCHAR name[512] = {};
            SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!Ok(SQLDescribeCol(stmt_.get(), i, name, sizeof name, &name_len, &type, &size,
                                   &digits, &nullable)))
                Fail(SQL_HANDLE_STMT, stmt_.get(), "SQLDescribeCol");
            ColumnInfo info = FromSqlType(type, size);
            info.name = reinterpret_cast<char*>(name);
            columns_.push_back(std::move(info));
            // The raw type is kept beside the mapped one because Text() must tell a pure date from
            // the other DateTime types.
            sql_types_.push_back(type);
        }
        values_.resize(columns_.size());
    }

    const std::vector<ColumnInfo>& Columns() const override { return columns_; }

    bool Next() override {
        // A statement that yields no columns, such as an update, has no rows, so nothing is
        // fetched for it.
        if (done_ || columns_.empty()) return false;
        const SQLRETURN rc = SQLFetch(stmt_.get());
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return false;
        }
        if (!Ok(rc)) Fail(SQL_HANDLE_STMT, stmt_.get(), "SQLFetch");
        // Columns are read from left to right, the order drivers may insist on for SQLGetData.
        for (std::size_t i = 0; i < columns_.size(); ++i) values_[i] = Read(i);
        ++row_;
        return true;
    }

    bool IsNull(int column) const override { return !Value(column).has_value(); }

    std::string Text(int column) const override {
        const auto& v = Value(column);
        if (!v) return {};
        const std::size_t i = static_cast<std::size_t>(column);
        if (columns_[i].type == ColumnType::DateTime) {
            // A date column keeps its first 10 characters. For other date types a text such as
            // "2024-03-05 10:20:30.123" is cut to 19 characters; a time alone has no space at
            // position 10 and passes whole.
            if (sql_types_[i] == SQL_TYPE_DATE) return v->substr(0, 10);
            if (v->size() > 19 && (*v)[10] == ' ')
                return v->substr(0, 19);  // drop the milliseconds
        }
        return *v;
    }

    std::int64_t Int(int column) const override {
        const auto& v = Value(column);
        if (!v) return 0;
        // A value with a point or an exponent goes through double and is cut towards zero, so
        // "12.75" gives 12 and "1.5e3" gives 1500, where strtoll would stop at 1. Plain digits
        // avoid double, which cannot hold every 64-bit integer exactly. Null gives 0.
        if (v->find_first_of(".eE") != std::string::npos)
            return static_cast<std::int64_t>(std::strtod(v->c_str(), nullptr));
        return std::strtoll(v->c_str(), nullptr, 10);
    }

    double Float(int column) const override {
        const auto& v = Value(column);
        return v ? std::strtod(v->c_str(), nullptr) : 0;
    }

    std::int64_t RowNumber() const override { return row_; }

  private:
    // The guard for all getters: it throws for a bad index, before the first Next() and after the
    // last row, so stale values are never returned.
    const std::optional<std::string>& Value(int column) const {
        if (column < 0 || static_cast<std::size_t>(column) >= values_.size() || row_ == 0 || done_)
            throw DbError("列序号超出范围或没有当前行: " + std::to_string(column));
        return values_[static_cast<std::size_t>(column)];
    }

    // Fetches one column in pieces of up to 8192 bytes. A text of 10000 bytes comes as 8191 bytes,
    // one place going to the NUL, and then 1809. Null shows up on the first call; an empty value
    // ends with zero bytes and stays distinct from null.
    std::optional<std::string> Read(std::size_t i) {
        const bool binary = columns_[i].type == ColumnType::Blob;
        const SQLSMALLINT ctype = binary ? SQL_C_BINARY : SQL_C_CHAR;
        std::string out;
        char buf[8192];
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(stmt_.get(), static_cast<SQLUSMALLINT>(i + 1), ctype,
                                            buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!Ok(rc)) Fail(SQL_HANDLE_STMT, stmt_.get(), "SQLGetData");
            if (ind == SQL_NULL_DATA) return std::nullopt;
            const std::size_t room =
                binary ? sizeof buf : sizeof buf - 1;  // text chunks end with NUL
            // The indicator gives the bytes that were left before this call, not those copied, so
            // it is capped at the room in the buffer. SQL_NO_TOTAL is negative and has to be
            // tested before the cast to an unsigned type.
            const std::size_t got = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room)
                                        ? room
                                        : static_cast<std::size_t>(ind);
            out.append(buf, got);
            if (rc == SQL_SUCCESS) break;  // SUCCESS_WITH_INFO: truncated, more to come
        }
        return out;
    }

    Stmt stmt_;
    std::vector<ColumnInfo> columns_;
    std::vector<SQLSMALLINT> sql_types_;
    std::vector<std::optional<std::string>> values_;
    std::int64_t row_ = 0;
    bool done_ = false;
};

class OdbcConnection final : public Connection {
  public:
    // Each failure path calls Release() before throwing, because the destructor does not run for
    // an object whose constructor threw.
    explicit OdbcConnection(const Config& config) {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            throw DbError("ODBC 环境无法分配", DbError::Kind::Connect);
        // The ODBC version must be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            Release();
            throw DbError("ODBC 连接无法分配", DbError::Kind::Connect);
        }
        SQLSetConnectAttr(
            dbc_, SQL_ATTR_LOGIN_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(config.login_timeout_s)), 0);
        SQLSetConnectAttr(
            dbc_, SQL_ATTR_CONNECTION_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(config.login_timeout_s)), 0);
        Diagnostics d;
        if (!TryConnect(ConnectionString(config, config.odbc_driver), d)) {
            // A driver that unixODBC does not know by name: FreeTDS by its library path.
            // unixODBC reports a driver it cannot load as IM002/IM003 or as a bare 01000 warning.
            const bool unknown_driver = d.states.find("IM002") != std::string::npos ||
                                        d.states.find("IM003") != std::string::npos ||
                                        d.message.find("Can't open lib") != std::string::npos;
            // The second attempt overwrites the diagnostics, so the error raised describes the
            // last connection string tried.
            bool connected = false;
            if (unknown_driver && strcasecmp(config.odbc_driver.c_str(), "FreeTDS") == 0 &&
                std::filesystem::exists(kFreeTdsLibrary))
                connected = TryConnect(ConnectionString(config, kFreeTdsLibrary), d);
            if (!connected) {
                Release();
                throw DbError(d.message.empty() ? "无法连接数据库服务器" : d.message,
                              DbError::Kind::Connect);
            }
        }
        // Set before the isolation level, so that a failure there makes Release() disconnect as
        // well as free the handles.
        connected_ = true;
        if (!Ok(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION,
                                  reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0))) {
            const Diagnostics e = Diagnose(SQL_HANDLE_DBC, dbc_);
            Release();
            throw DbError(e.message.empty() ? "无法设置事务隔离级别" : e.message,
                          DbError::Kind::Connect);
        }
    }

    ~OdbcConnection() override { Release(); }

    std::int64_t Execute(std::string_view sql, const std::vector<Param>& params) override {
        Stmt stmt = Run(sql, params);
        if (!stmt) return 0;  // SQL_NO_DATA: nothing changed
        SQLLEN count = -1;
        // The count is taken before moving on, since SQLMoreResults makes the next result current.
        // The loop then steps through the results that follow.
        SQLRowCount(stmt.get(), &count);
        while (Ok(SQLMoreResults(stmt.get()))) {
        }
        return count;
    }

    std::unique_ptr<Cursor> Open(std::string_view sql, const std::vector<Param>& params) override {
        Stmt stmt = Run(sql, params);
        if (!stmt) stmt = NewStmt();  // no result at all: an empty cursor
        return std::make_unique<OdbcCursor>(std::move(stmt));
    }

    // Both forms only switch autocommit off. No lock is taken here; the server starts the
    // transaction with the first statement, and locks come from the statements themselves.
    void Begin() override { SetAutoCommit(false); }
    void BeginWrite() override { SetAutoCommit(false); }
    void Commit() override { End(SQL_COMMIT); }
    // Does nothing without an open transaction, unlike Commit(), which throws then.
    void Rollback() override {
        if (in_transaction_) End(SQL_ROLLBACK);
    }
    bool InTransaction() const override { return in_transaction_; }

    // @@IDENTITY belongs to the session, so it has to be asked on the connection that did the
    // insert. It is null when no identity was generated, which gives 0.
    std::int64_t LastIdentity() override {
        auto c = Open("select @@IDENTITY", {});
        return c->Next() && !c->IsNull(0) ? c->Int(0) : 0;
    }

    std::string_view Backend() const override { return "mssql"; }
    // The deadline becomes each statement's query time-out; the server has no table bound.
    void SetLimits(const QueryLimits* limits) override { limits_ = limits; }

    void ExecuteScript(std::string_view script) override { Execute(script, {}); }

  private:
    // Not owned; null means no deadline. Run() reads it afresh for each statement.
    const QueryLimits* limits_ = nullptr;
    bool TryConnect(const std::string& text, Diagnostics& d) {
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        const SQLRETURN rc = SQLDriverConnect(
            dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
            out, sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
        if (Ok(rc)) return true;
        d = Diagnose(SQL_HANDLE_DBC, dbc_);
        return false;
    }

    Stmt NewStmt() {
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h)))
            Fail(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
        return Stmt(h);
    }

    // Executes with the parameters bound; null when the statement affected nothing (SQL_NO_DATA).
    Stmt Run(std::string_view sql, const std::vector<Param>& params) {
        Stmt stmt = NewStmt();
        if (limits_ && limits_->deadline != std::chrono::steady_clock::time_point::max()) {
            // Rounded up because the time-out takes whole seconds: 0.2 s left becomes 1. Nothing
            // left must throw here, since a time-out of 0 means no limit to ODBC.
            const auto left = std::chrono::ceil<std::chrono::seconds>(limits_->deadline -
                                                                      std::chrono::steady_clock::now());
            if (left.count() <= 0) throw DbError("query deadline passed", DbError::Kind::Timeout);
            SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(left.count())), 0);
        }
        // Binding stores addresses, not values. The vector therefore gets its full size up front
        // so that no element moves, and it and the parameters must stay alive until SQLExecDirect
        // has run.
        std::vector<SQLLEN> ind(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            const auto n = static_cast<SQLUSMALLINT>(i + 1);
            SQLRETURN rc = SQL_SUCCESS;
            auto* text = const_cast<char*>(p.text.data());
            switch (p.kind) {
                case Param::Kind::Null:
                    // The indicator alone marks the null; the type and the length of 1 are just a
                    // valid declaration to go with it.
                    ind[i] = SQL_NULL_DATA;
                    rc = SQLBindParameter(stmt.get(), n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                          1, 0, nullptr, 0, &ind[i]);
                    break;
                case Param::Kind::Text:
                    ind[i] = static_cast<SQLLEN>(p.text.size());
                    // Above 8000 bytes, the limit of a SQL Server varchar(n), the value is sent as
                    // long text. The declared size is at least 1, so an empty string is bound with
                    // size 1 and an indicator of 0.
                    rc = SQLBindParameter(stmt.get(), n, SQL_PARAM_INPUT, SQL_C_CHAR,
                                          p.text.size() > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                                          std::max<SQLULEN>(1, p.text.size()), 0, text, ind[i],
                                          &ind[i]);
                    break;
                case Param::Kind::Int:
                    rc = SQLBindParameter(stmt.get(), n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT,
                                          0, 0, const_cast<std::int64_t*>(&p.i), 0, nullptr);
                    break;
                case Param::Kind::Float:
                    rc = SQLBindParameter(stmt.get(), n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE,
                                          0, 0, const_cast<double*>(&p.f), 0, nullptr);
                    break;
                case Param::Kind::Blob:
                    ind[i] = static_cast<SQLLEN>(p.text.size());
                    rc = SQLBindParameter(stmt.get(), n, SQL_PARAM_INPUT, SQL_C_BINARY,
                                          p.text.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY,
                                          std::max<SQLULEN>(1, p.text.size()), 0, text, ind[i],
                                          &ind[i]);
                    break;
            }
            if (!Ok(rc)) Fail(SQL_HANDLE_STMT, stmt.get(), "SQLBindParameter");
        }
        // The length is passed explicitly because a string_view need not end in NUL.
        const SQLRETURN rc =
            SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                          static_cast<SQLINTEGER>(sql.size()));
        if (rc == SQL_NO_DATA) return nullptr;
        if (!Ok(rc)) Fail(SQL_HANDLE_STMT, stmt.get(), "SQLExecDirect");
        return stmt;
    }

    // Switching off starts a transaction and is refused inside one, so transactions do not nest.
    // The flag changes only after the driver has accepted the setting.
    void SetAutoCommit(bool on) {
        if (!on && in_transaction_) throw DbError("事务已经开始");
        const SQLRETURN rc = SQLSetConnectAttr(
            dbc_, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(
                static_cast<std::uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
            0);
        if (!Ok(rc)) Fail(SQL_HANDLE_DBC, dbc_, "SQL_ATTR_AUTOCOMMIT");
        in_transaction_ = !on;
    }

    void End(SQLSMALLINT how) {
        if (!in_transaction_) throw DbError("没有进行中的事务");
        // The transaction ends before autocommit returns, because switching autocommit on with one
        // open would commit it, even when a rollback was meant. If ending fails, the flag stays
        // set and a rollback can still be tried.
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, how);
        if (!Ok(rc)) Fail(SQL_HANDLE_DBC, dbc_, "SQLEndTran");
        SetAutoCommit(true);
    }

    // Works from any stage of construction and may be called twice, since freed handles are set to
    // null. The order matters: an open transaction blocks the disconnect, a connection must be
    // disconnected before it is freed, and the environment goes last.
    void Release() {
        if (dbc_) {
            if (connected_) {
                if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
                SQLDisconnect(dbc_);
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
        }
        if (env_) {
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
            env_ = SQL_NULL_HENV;
        }
        connected_ = false;
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool in_transaction_ = false;
};

}  // namespace

// Splits the source at its first comma: "dbhost,1433" gives SERVER=dbhost;PORT=1433;. Without a
// comma the whole text, including any \instance part, becomes the server and no port is written.
std::string ConnectionString(const Config& config, const std::string& driver) {
    std::string server = config.source;
    std::string port;
    if (const auto comma = server.find(','); comma != std::string::npos) {
        port = server.substr(comma + 1);
        server.resize(comma);
    }
    std::string s = "DRIVER={" + driver + "};SERVER=" + Quoted(server) + ";";
    if (!port.empty()) s += "PORT=" + Quoted(port) + ";";
    s += "UID=" + Quoted(config.user) + ";PWD=" + Quoted(config.password) +
         ";DATABASE=" + Quoted(config.database) + ";ClientCharset=" + Quoted(config.charset) + ";";
    return s;
}

std::unique_ptr<Connection> ConnectOdbc(const Config& config) {
    return std::make_unique<OdbcConnection>(config);
}

}  // namespace orvane::db::odbc
