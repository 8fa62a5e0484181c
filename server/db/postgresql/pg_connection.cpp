#include "server/db/postgresql/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "protocol/bytes.h"
#include "server/db/catalog.h"
#include "server/db/translator.h"

namespace orvane::db::postgresql {
namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};

// Type OIDs of the built-in types (pg_type.dat).
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
    kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

ColumnInfo FromType(Oid type, int modifier) {
    switch (type) {
        case kBool:
            return {"", ColumnType::Bool, 0};
        case kBytea:
            return {"", ColumnType::Blob, 0};
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return {"", ColumnType::Integer, 0};
        case kFloat4:
        case kFloat8:
            return {"", ColumnType::Float, 0};
        case kNumeric:
            return {"", ColumnType::Decimal, 0};
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestampTz:
            return {"", ColumnType::DateTime, 0};
        case kText:
            return {"", ColumnType::Memo, 0};
        case kChar:
        case kName:
        case kBpchar:
        case kVarchar:
            // The modifier of a sized character type is its length plus the 4-byte header.
            return {"", ColumnType::Text, modifier > 4 ? modifier - 4 : 0};
        default:
            return {"", ColumnType::Text, 0};
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea in its text form ("\x" and hex digits) as its bytes.
std::string Unhex(std::string_view text) {
    if (text.substr(0, 2) != "\\x") return std::string(text);
    std::string out;
    out.reserve((text.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// A decimal as the embedded database gives it: no zeros after the last digit of its fraction
// ("12.50" -> "12.5", "2.0000" -> "2"); the value is the same, the screens format it.
std::string ShortDecimal(std::string_view v) {
    if (v.find('.') == std::string_view::npos || v.find_first_of("eE") != std::string_view::npos) return std::string(v);
    while (v.back() == '0') v.remove_suffix(1);
    if (v.back() == '.') v.remove_suffix(1);
    if (v.empty() || v == "-" || v == "-0") return "0";
    return std::string(v);
}

const char* Field(const PGresult* r, int code) {
    const char* f = PQresultErrorField(r, code);
    return f ? f : "";
}

// The spelling of a table's name, from the catalog where it is known.
std::string Spelled(const Catalog* catalog, const std::string& table) {
    if (catalog)
        if (const CatalogTable* t = catalog->FindTable(table)) return t->name;
    return table;
}

// The database's refusal as a DbError: constraint failures in SQLite's words (which the site's
// wording then rewrites), cancellations at a deadline as timeouts.
DbError ErrorOf(const PGresult* r, PGconn* conn) {
    std::string state = r ? Field(r, PG_DIAG_SQLSTATE) : "";
    std::string message = r ? Field(r, PG_DIAG_MESSAGE_PRIMARY) : "";
    if (message.empty()) {
        message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    }
    if (PQstatus(conn) == CONNECTION_BAD || state.rfind("08", 0) == 0)
        return DbError("数据库连接中断: " + message, DbError::Kind::Connect);
    if (state == "57014") return DbError(message, DbError::Kind::Timeout);
    if (state.rfind("23", 0) == 0) {
        const auto catalog = InstalledCatalog();
        const std::string table = Spelled(catalog.get(), Field(r, PG_DIAG_TABLE_NAME));
        const std::string constraint = Field(r, PG_DIAG_CONSTRAINT_NAME);
        std::string sqlite_words;
        if (state == "23505" && catalog) {
            if (const CatalogKey* key = catalog->FindKey(constraint)) {
                std::string_view cols = key->columns;
                while (!cols.empty()) {
                    const auto comma = cols.find(',');
                    sqlite_words += (sqlite_words.empty() ? "UNIQUE constraint failed: " : ", ") + key->table + "." +
                                    std::string(cols.substr(0, comma));
                    cols = comma == std::string_view::npos ? std::string_view() : cols.substr(comma + 1);
                }
            }
        } else if (state == "23503") {
            sqlite_words = "FOREIGN KEY constraint failed";
        } else if (state == "23502") {
            std::string column = Field(r, PG_DIAG_COLUMN_NAME);
            if (catalog)
                if (const auto spelled = catalog->ColumnSpelling(column); !spelled.empty()) column = spelled;
            sqlite_words = "NOT NULL constraint failed: " + table + "." + column;
        } else if (state == "23514") {
            sqlite_words = "CHECK constraint failed: " + constraint;
        }
        return DbError(WordConstraintMessage(sqlite_words.empty() ? message : sqlite_words),
                       DbError::Kind::Constraint);
    }
    if (state == "42501") return DbError(message, DbError::Kind::Denied);
    return DbError(message, DbError::Kind::Other);
}

bool Ok(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

class PgCursor final : public Cursor {
  public:
    PgCursor(Result result, const Translation& tr) : result_(std::move(result)) {
        // An INSERT answers no rows, as on the other databases (the identity it returns is kept).
        if (tr.kind == Translation::Kind::Insert) return;
        PGresult* r = result_.get();
        rows_ = PQntuples(r);
        const int n = PQnfields(r);
        const auto catalog = InstalledCatalog();
        columns_.reserve(static_cast<std::size_t>(n));
        types_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            ColumnInfo info = FromType(PQftype(r, i), PQfmod(r, i));
            // A text column is a memo; a text computed by the statement is a text of no stated size.
            if (PQftype(r, i) == kText && PQftable(r, i) == InvalidOid) info.type = ColumnType::Text;
            info.name = Spelling(PQfname(r, i), tr, catalog.get());
            // The schema's texts that hold bytes (documents) are binary here, memos elsewhere.
            if (PQftype(r, i) == kBytea && catalog && catalog->ColumnKind(info.name) == TypeKind::Text)
                info.type = ColumnType::Memo;
            columns_.push_back(std::move(info));
            types_.push_back(PQftype(r, i));
        }
    }

    const std::vector<ColumnInfo>& Columns() const override { return columns_; }
    bool Next() override {
        if (row_ >= rows_) return false;
        ++row_;
        return row_ < rows_;
    }
    bool IsNull(int column) const override { return PQgetisnull(result_.get(), Row(column), column) != 0; }
    std::string Text(int column) const override {
        const int row = Row(column);
        if (PQgetisnull(result_.get(), row, column)) return {};
        const std::string_view v(PQgetvalue(result_.get(), row, column),
                                 static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
        switch (types_[static_cast<std::size_t>(column)]) {
            case kBytea:
                return Unhex(v);
            case kBool:
                return v == "t" ? "1" : "0";
            case kTimestamp:
            case kTimestampTz:
                return std::string(v.substr(0, 19));  // no fractions, no zone, as the other backends
            case kNumeric:
                return ShortDecimal(v);
            default:
                return std::string(v);
        }
    }
    std::int64_t Int(int column) const override {
        if (IsNull(column)) return 0;
        const char* v = PQgetvalue(result_.get(), Row(column), column);
        if (types_[static_cast<std::size_t>(column)] == kBool) return v[0] == 't';
        if (std::strpbrk(v, ".eE")) return static_cast<std::int64_t>(std::strtod(v, nullptr));
        return std::strtoll(v, nullptr, 10);
    }
    double Float(int column) const override {
        return IsNull(column) ? 0 : std::strtod(PQgetvalue(result_.get(), Row(column), column), nullptr);
    }
    std::int64_t RowNumber() const override { return row_ < rows_ ? row_ + 1 : rows_; }

  private:
    // The statement's spelling of a result name, else the schema's, else the database's.
    static std::string Spelling(const char* name, const Translation& tr, const Catalog* catalog) {
        const std::string_view n(name);
        for (const auto& [lower, written] : tr.names)
            if (lower == n) return written;
        if (catalog)
            if (const auto spelled = catalog->ColumnSpelling(n); !spelled.empty()) return std::string(spelled);
        return std::string(n);
    }
    int Row(int column) const {
        if (column < 0 || column >= static_cast<int>(columns_.size()) || row_ < 0 || row_ >= rows_)
            throw DbError("列序号超出范围或没有当前行: " + std::to_string(column));
        return row_;
    }

    Result result_;
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    int rows_ = 0;
    int row_ = -1;
};

class PgConnection final : public Connection {
  public:
    explicit PgConnection(const Config& config) {
        const auto keywords = ConnectionKeywords(config);
        std::vector<const char*> keys, values;
        for (const auto& [k, v] : keywords) {
            keys.push_back(k.c_str());
            values.push_back(v.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_.reset(PQconnectdbParams(keys.data(), values.data(), 0));
        if (!conn_) throw DbError("无法连接数据库: out of memory", DbError::Kind::Connect);
        if (PQstatus(conn_.get()) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_.get());
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            throw DbError("无法连接数据库 " + config.source + ": " + msg, DbError::Kind::Connect);
        }
        // Notices (an IF EXISTS that found nothing) are not errors, and the other databases keep theirs quiet.
        PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
    }

    std::int64_t Execute(std::string_view sql, const std::vector<Param>& params) override {
        const auto tr = Translate(sql, Dialect::Postgres);
        Result r = Run(*tr, params);
        if (tr->kind == Translation::Kind::Insert) TakeIdentity(*tr, r.get());
        const char* changed = PQcmdTuples(r.get());
        return tr->kind == Translation::Kind::Select || !*changed ? 0 : std::strtoll(changed, nullptr, 10);
    }

    std::unique_ptr<Cursor> Open(std::string_view sql, const std::vector<Param>& params) override {
        const auto tr = Translate(sql, Dialect::Postgres);
        Result r = Run(*tr, params);
        if (tr->kind == Translation::Kind::Insert) TakeIdentity(*tr, r.get());
        return std::make_unique<PgCursor>(std::move(r), *tr);
    }

    void Begin() override { Simple("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    // The database's writers take turns, as on the embedded database, whichever server they run
    // in: a transaction that checks what it wrote (stock, beds, balances) must see every write
    // committed before, and none half done, which PostgreSQL's readers do not wait for.
    void BeginWrite() override {
        // One round trip for both: the lock is held while the transaction lasts.
        try {
            Simple("BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock(" + std::to_string(kWriteLock) + ")");
        } catch (...) {
            Rollback();
            throw;
        }
    }
    void Commit() override {
        Result r = Simple("COMMIT");
        // A failed transaction answers COMMIT by rolling back.
        if (std::string_view(PQcmdStatus(r.get())) == "ROLLBACK")
            throw DbError("事务中有语句失败，已回滚", DbError::Kind::Other);
    }
    void Rollback() override {
        if (InTransaction()) Simple("ROLLBACK");
    }
    bool InTransaction() const override {
        const PGTransactionStatusType s = PQtransactionStatus(conn_.get());
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    std::int64_t LastIdentity() override { return identity_.value_or(0); }
    std::string_view Backend() const override { return "postgresql"; }
    void SetLimits(const QueryLimits* limits) override { limits_ = limits; }
    void ExecuteScript(std::string_view script) override { Simple(std::string(script)); }


  private:
    // A statement of the simple protocol (several allowed), waited for like every other.
    Result Simple(const std::string& sql) {
        if (!PQsendQuery(conn_.get(), sql.c_str())) throw ErrorOf(nullptr, conn_.get());
        Result r = Await();
        if (!Ok(r.get())) throw ErrorOf(r.get(), conn_.get());
        return r;
    }

    // The value of each parameter of a translation, in the text form (bytes in the binary one).
    struct Bound {
        std::vector<std::string> text;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;
    };
    Bound Bind(const Translation& tr, const std::vector<Translation::Slot>& slots,
               const std::vector<Param>& params) const {
        std::size_t wanted = 0;
        for (const auto& s : slots)
            if (s.from == Translation::Slot::From::Param) wanted = std::max<std::size_t>(wanted, s.index + 1);
        if (wanted != params.size())
            throw DbError("参数个数不符: 语句需要 " + std::to_string(wanted) + " 个, 给出 " +
                          std::to_string(params.size()) + " 个");
        Bound b;
        b.text.resize(slots.size());
        b.values.assign(slots.size(), nullptr);
        b.lengths.assign(slots.size(), 0);
        b.formats.assign(slots.size(), 0);
        b.types.assign(slots.size(), 0);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const auto& s = slots[i];
            if (s.from == Translation::Slot::From::Identity) {
                if (!identity_) continue;
                b.text[i] = std::to_string(*identity_);
            } else if (s.from == Translation::Slot::From::Literal) {
                b.text[i] = tr.literals.at(static_cast<std::size_t>(s.index));
            } else {
                const Param& p = params[static_cast<std::size_t>(s.index)];
                switch (p.kind) {
                    case Param::Kind::Null:
                        continue;
                    case Param::Kind::Text:
                        b.text[i] = p.text;
                        break;
                    case Param::Kind::Int:
                        b.text[i] = std::to_string(p.i);
                        break;
                    case Param::Kind::Float: {
                        char buf[40];
                        std::snprintf(buf, sizeof buf, "%.17g", p.f);
                        b.text[i] = buf;
                        break;
                    }
                    case Param::Kind::Blob:
                        b.text[i] = p.text;
                        b.formats[i] = 1;
                        b.types[i] = kBytea;
                        b.lengths[i] = static_cast<int>(p.text.size());
                        break;
                }
            }
            b.values[i] = b.text[i].c_str();
        }
        return b;
    }

    // Runs a translation: its lifted form where it has one (the literals bound), prepared once
    // and kept where it will run again; otherwise in one round trip.
    Result Run(const Translation& tr, const std::vector<Param>& params) {
        const bool lift = params.empty() && tr.lifted && !unliftable_.count(*tr.lifted);
        const std::string& text = lift ? *tr.lifted : tr.sql;
        const auto& slots = lift ? tr.lifted_slots : tr.slots;
        Bound b = Bind(tr, slots, params);
        const int n = static_cast<int>(slots.size());
        // A text without literals of its own is one the program runs again and again.
        const bool keep = lift || text.find('\'') == std::string::npos;
        const std::string* name = keep ? PreparedName(text, static_cast<int>(slots.size()), b.types.data(), lift) : nullptr;
        if (!name && lift && unliftable_.count(text)) return Run(tr, params);  // its literals stay in
        const int sent = name ? PQsendQueryPrepared(conn_.get(), name->c_str(), n, b.values.data(),
                                                    b.lengths.data(), b.formats.data(), 0)
                              : PQsendQueryParams(conn_.get(), text.c_str(), n, b.types.data(), b.values.data(),
                                                  b.lengths.data(), b.formats.data(), 0);
        if (!sent) throw ErrorOf(nullptr, conn_.get());
        Result r = Await();
        if (!Ok(r.get())) throw ErrorOf(r.get(), conn_.get());
        return r;
    }

    // The name text is prepared under on this connection; null where it is not kept (the cache
    // is full inside a transaction) or, for a lifted text, when it cannot run with its literals
    // as parameters (it is then marked unliftable).
    const std::string* PreparedName(const std::string& text, int n, const Oid* types, bool lifted) {
        if (const auto it = prepared_.find(text); it != prepared_.end()) return &it->second;
        if (prepared_.size() >= kPreparedLimit) {
            if (InTransaction()) return nullptr;
            Simple("DEALLOCATE ALL");
            prepared_.clear();
        }
        const std::string name = "orvane_" + std::to_string(++prepared_count_);
        // In a transaction a failed prepare would end it: a savepoint keeps it going.
        const bool guard = lifted && InTransaction();
        if (guard) Simple("SAVEPOINT orvane_prepare");
        Result r(PQprepare(conn_.get(), name.c_str(), text.c_str(), n, types));
        if (!r || !Ok(r.get())) {
            if (!lifted) throw ErrorOf(r.get(), conn_.get());
            if (guard) Simple("ROLLBACK TO SAVEPOINT orvane_prepare");
            if (unliftable_.size() >= kPreparedLimit) unliftable_.clear();
            unliftable_.insert(text);
            return nullptr;
        }
        if (guard) Simple("RELEASE SAVEPOINT orvane_prepare");
        return &prepared_.emplace(text, name).first->second;
    }

    // Waits for the answer to what was sent; at the query's deadline the statement is cancelled
    // and fails as a timeout. The first failure among the results is the answer.
    Result Await() {
        PGconn* c = conn_.get();
        bool cancelled = false;
        // Without a deadline libpq's own wait is all there is to do.
        const bool timed = limits_ && limits_->deadline != std::chrono::steady_clock::time_point::max();
        for (; timed;) {
            if (!PQconsumeInput(c)) break;
            if (!PQisBusy(c)) break;
            int wait_ms = -1;
            if (!cancelled) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    limits_->deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    if (PGcancel* cancel = PQgetCancel(c)) {
                        char err[256];
                        PQcancel(cancel, err, sizeof err);
                        PQfreeCancel(cancel);
                    }
                    cancelled = true;
                } else {
                    wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
                }
            }
            if (cancelled) wait_ms = -1;
            pollfd p{PQsocket(c), POLLIN, 0};
            if (::poll(&p, 1, wait_ms) < 0 && errno != EINTR) break;
        }
        Result answer;
        bool failed = false;
        while (PGresult* r = PQgetResult(c)) {
            Result next(r);
            if (failed) continue;
            failed = !Ok(next.get());
            answer = std::move(next);
        }
        if (!answer) throw ErrorOf(nullptr, c);
        return answer;
    }

    // @@IDENTITY after an INSERT: the last identity it returned, NULL when it inserted nothing.
    void TakeIdentity(const Translation& tr, const PGresult* r) {
        if (!tr.returns_identity || PQntuples(r) == 0)
            identity_.reset();
        else
            identity_ = std::strtoll(PQgetvalue(r, PQntuples(r) - 1, 0), nullptr, 10);
        if (!tr.identity_given.empty()) FollowGivenIdentity(tr.identity_given);
    }

    // After an INSERT that gave the identity itself: the next generated one comes after it.
    void FollowGivenIdentity(const std::string& table) {
        const auto catalog = InstalledCatalog();
        const CatalogTable* t = catalog ? catalog->FindTable(table) : nullptr;
        if (!t || t->identity.empty()) return;
        // The catalog's names are plain identifiers; the sequence lookup takes them folded.
        const std::string table_name = protocol::LowerAscii(t->name), column = protocol::LowerAscii(t->identity);
        const std::string sql = "select setval(pg_get_serial_sequence('" + table_name + "', '" + column +
                                "'), coalesce(max(" + column + "), 0) + 1, false) from " + table_name;
        Result r(PQexec(conn_.get(), sql.c_str()));
        if (!r || !Ok(r.get())) throw ErrorOf(r.get(), conn_.get());
    }

    static constexpr std::size_t kPreparedLimit = 256;
    static constexpr long long kWriteLock = 1311;  // the advisory lock of the site's writers
    std::unique_ptr<PGconn, ConnDeleter> conn_;
    std::unordered_map<std::string, std::string> prepared_;  // text -> statement name
    std::set<std::string> unliftable_;                      // lifted texts that must keep their literals
    long long prepared_count_ = 0;
    std::optional<std::int64_t> identity_;  // @@IDENTITY: NULL until an INSERT returned one
    const QueryLimits* limits_ = nullptr;
};

}  // namespace

std::map<std::string, std::string> ConnectionKeywords(const Config& config) {
    std::map<std::string, std::string> k;
    std::string host = config.source.empty() ? "localhost" : config.source;
    if (host.front() == '[') {  // [v6]:port
        const auto close = host.find(']');
        if (close != std::string::npos && close + 2 < host.size() && host[close + 1] == ':')
            k["port"] = host.substr(close + 2);
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (host.front() != '/') {
        if (const auto colon = host.rfind(':'); colon != std::string::npos &&
                                                 host.find(':') == colon && colon + 1 < host.size() &&
                                                 host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            k["port"] = host.substr(colon + 1);
            host.resize(colon);
        }
    }
    k["host"] = host;
    // A database made with an unquoted name (CREATE DATABASE ORVANE) is called in lower case.
    k["dbname"] = protocol::LowerAscii(config.database);
    k["user"] = config.user;
    if (!config.password.empty()) k["password"] = config.password;
    k["connect_timeout"] = std::to_string(std::max(1, config.login_timeout_s));
    const bool gbk = config.charset == "GBK" || config.charset == "gbk" || config.charset == "CP936";
    k["client_encoding"] = gbk ? "GBK" : "UTF8";
    k["application_name"] = "ORVANE Server";
    // Dates as the other backends give them; literals as T-SQL reads them.
    k["options"] = "-c DateStyle=ISO,YMD -c standard_conforming_strings=on -c IntervalStyle=postgres";
    return k;
}

std::unique_ptr<Connection> ConnectPostgres(const Config& config) {
    return std::make_unique<PgConnection>(config);
}

}  // namespace orvane::db::postgresql
