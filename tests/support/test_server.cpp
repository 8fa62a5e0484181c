/*
 * Gives tests a running server and ways to look at its data from outside. TestServer fills a
 * temporary folder with Server.ini, enciphered scripts and whatever its prepare callback adds, and
 * only then starts a daemon on it. SiteServer builds on that with the demo site's data, either a
 * SQLite file or a PostgreSQL database cloned from a template. Requests go through CallOnce, one
 * connection each, while SiteServer's own statements use a separate database connection guarded by
 * mutex_. Teardown stops the server first, then closes that connection, and drops a PostgreSQL
 * database last.
 */
#include "tests/support/test_server.h"

#include <sqlite3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "protocol/dataset.h"
#include "server/db/sqlite/functions.h"
#include "server/schema/functions.h"
#include "protocol/frame.h"
#include "protocol/log.h"
#include "protocol/records.h"
#include "server/host/credentials.h"
#include "server/host/ext_script.h"

namespace orvane::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; afterwards
    // tmpl holds the name of the folder made.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, since an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
}

std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which makes bind pick a free port; getsockname then
    // reads the choice back in network order. Nothing holds the port once the socket is closed.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

Answer CallOnce(std::uint16_t port, const std::string& command, const protocol::TTransfeParams& in,
                const protocol::Transport& transport) {
    protocol::Socket conn = protocol::Socket::Connect("127.0.0.1", port, 5000, transport);
    conn.SetIdleTimeout(60000);
    protocol::SendStream(conn, protocol::SetOutStream(command, in));
    auto reply = protocol::ReceiveStream(conn);
    // An error that the server reports inside its answer is not thrown; callers test a.out with
    // IsSuccess. ServerProcess::Start relies on this difference, as any decoded answer shows that
    // the server is up.
    if (!reply) throw std::runtime_error("answer rejected");
    Answer a;
    protocol::GetInParams(*reply, a.command, a.out);
    return a;
}

void WriteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& sources) {
    std::filesystem::create_directories(dir);
    const std::string key = server::ScriptCipherKey(server::kDefaultScriptKey);
    // Only these six names are written, so an entry in sources under another name is left out.
    // Existing files are overwritten, which lets SiteServer replace the stubs that TestServer
    // wrote first.
    for (const char* name : {"GetPage", "GetSearch", "SingleSheet", "GetPivotRs", "GetSublist", "GetRs"}) {
        auto it = sources.find(name);
        // A stub refuses every request and defines nothing.
        const std::string source = it != sources.end() ? it->second
                                                       : std::string("function ") + name +
                                                             "(...) return 'ErrSql' end\nfunction Catalogue() return {} end";
        std::ofstream(dir / (std::string(name) + ".ext"), std::ios::binary) << server::EncipherScript(key, source);
    }
}

std::map<std::string, std::string> SiteScriptSources() {
    std::map<std::string, std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_SITE_LUA_DIR)) {
        if (entry.path().extension() != ".lua") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        // The added newline keeps text appended by WriteSiteScripts off the script's last line,
        // which could be a comment without a line end.
        sources[entry.path().stem().string()] = ss.str() + "\n";
    }
    return sources;
}

void WriteSiteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& extra) {
    auto sources = SiteScriptSources();
    // A name the site has no script for gets a new entry here, so the extra text alone becomes
    // that script and no stub is written for it.
    for (const auto& [name, text] : extra) sources[name] += text;
    WriteScripts(dir, sources);
}

TestServer::TestServer(const std::string& server_ini, bool use_site_scripts,
                       const std::function<void(const std::filesystem::path&)>& prepare) {
    if (!server_ini.empty()) std::ofstream(dir_.path() / "Server.ini") << server_ini;
    if (use_site_scripts) {
        WriteSiteScripts(dir_.path() / "Ext");
    } else {
        WriteScripts(dir_.path() / "Ext");
    }
    if (prepare) prepare(dir_.path());  // after the scripts, so a test may replace them
    // The daemon starts last, so it finds the folder complete. Port 0 asks for any free port, and
    // port() reports the one taken.
    daemon_ = std::make_unique<server::Daemon>();
    daemon_->Start(dir_.str(), 0);
}

void TestServer::Stop() {
    // The destructor or a later Restart stops the same daemon again, so Daemon::Stop has to accept
    // a second call.
    daemon_->Stop();
}

void TestServer::Restart() {
    // The port is read before the old daemon is replaced, because port() asks whichever daemon is
    // current. The old one must also stop before the new one can listen on the same port.
    const std::uint16_t same_port = port();
    daemon_->Stop();
    daemon_ = std::make_unique<server::Daemon>();
    daemon_->Start(dir_.str(), same_port);
}

void TestServer::EndSessions() {
    auto conn = daemon_->Context().pool->GetMinConn();
    conn->Execute("delete from ControlSession");
}

TestServer::~TestServer() {
    // Members are destroyed after this body, so the daemon stops while its folder still exists.
    daemon_->Stop();
    // The log settings are process-wide and the log's folder goes with this server.
    protocol::SetLogEnabled(false);
}

std::string TestServer::ReadLog() const {
    std::ifstream in(dir_.path() / "Server.log", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace orvane::test

namespace orvane::test {

// The pipe is read to its end before pclose, since a child blocked on a full pipe would never
// exit. The code is -1 when popen fails or the shell is ended by a signal.
Outcome RunCommand(const std::string& cmd) {
    Outcome r{0, ""};
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {-1, "popen failed"};
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Md5Hex(const std::string& text) { return server::PasswordDigest(text); }

void CopyDemoDatabase(const std::filesystem::path& target) {
    static std::once_flag once;
    static std::filesystem::path made;
    static TempDir* keep = nullptr;
    // The generator runs once and later calls only copy its file. If the lambda throws, the flag
    // stays unset and the next call tries again in a new folder.
    std::call_once(once, [] {
        keep = new TempDir();  // lives for the whole test program
        made = keep->path() / "demo.db";
        const std::string cmd = std::string("ORVANE_ADMIN_PASSWORD='") + kAdminPassword + "' " ORVANE_BIN_DIR
                                "/orvane-demo --db " + made.string() + " --credentials " +
                                (keep->path() / "credentials.txt").string() + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("orvane-demo failed: " + cmd);
    });
    std::filesystem::copy_file(made, target, std::filesystem::copy_options::overwrite_existing);
}

namespace {

struct Db {
    sqlite3* h = nullptr;
    explicit Db(const std::filesystem::path& p) {
        if (sqlite3_open(p.c_str(), &h) != SQLITE_OK) throw std::runtime_error("cannot open " + p.string());
        // Waits up to ten seconds for a lock that a running server may hold on the file, instead
        // of failing at once.
        sqlite3_busy_timeout(h, 10000);
        // The views use the functions every server connection has.
        db::sqlite::RegisterTsqlFunctions(h);
        server::schema::RegisterSiteFunctions(h);
    }
    ~Db() { sqlite3_close(h); }
};

}  // namespace

void SqliteExec(const std::filesystem::path& db, const std::string& sql) {
    Db d(db);
    char* err = nullptr;
    if (sqlite3_exec(d.h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed. sqlite3_exec stops at the first
        // failing statement, and earlier ones stay in effect unless sql opened a transaction
        // around them.
        const std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(msg + " in: " + sql);
    }
}

std::string SqliteValue(const std::filesystem::path& db, const std::string& sql) {
    Db d(db);
    sqlite3_stmt* st = nullptr;
    // Only the first statement in sql is compiled and run. On an error st stays null, so there is
    // nothing to finalize, and d closes the connection as the exception leaves.
    if (sqlite3_prepare_v2(d.h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(d.h)) + " in: " + sql);
    }
    std::string out;
    // No row and a NULL both give an empty string. Taking the length from SQLite keeps zero bytes
    // inside the value.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
        out.assign(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}

protocol::Bytes SheetPacket(const std::vector<std::pair<std::string, std::string>>& values) {
    protocol::TDataSet ds;
    for (const auto& [name, _] : values) ds.AddColumn(name, protocol::TFieldType::String, 200);
    ds.Append();
    for (std::size_t i = 0; i < values.size(); ++i) ds.SetString(static_cast<int>(i), values[i].second);
    ds.Post();
    return ds.SaveToBytes();
}

SiteServer::SiteServer(const std::string& extra_ini, const std::map<std::string, std::string>& extra_scripts,
                       const std::function<void(const std::filesystem::path&)>& make_database) {
    // A caller's extra_ini replaces this default text and is not added to it.
    std::string ini = extra_ini.empty() ? "[Host]\nIsLog=1\n" : extra_ini;
    if (PgTestDatabase::Enabled()) {
        if (make_database) throw std::runtime_error("this test makes an embedded database of its own");
        pg_ = std::make_unique<PgTestDatabase>();
        ini += "\n" + pg_->ServerIni();
    }
    // With the scripts flag false, TestServer writes stubs first and this callback overwrites them
    // with the site's scripts. It runs before the daemon starts, so the SQLite file is in place by
    // then; on PostgreSQL the clone made above serves instead.
    server_ = std::make_unique<TestServer>(ini, false, [&](const std::filesystem::path& dir) {
        WriteSiteScripts(dir / "Ext", extra_scripts);
        if (!pg_) (make_database ? make_database : CopyDemoDatabase)(dir / "ORVANE.db");
    });
}

SiteServer::~SiteServer() {
    // The server goes before the test's own connection. pg_ is destroyed after this body, so its
    // database is dropped when both are gone.
    server_.reset();
    conn_.reset();
}

// Opens the connection on first use and keeps it for later calls. It takes no lock itself, so
// callers hold mutex_, which is not recursive: the methods that lock it must not call one another.
db::Connection& SiteServer::Connection() {
    if (!conn_) {
        db::Config c;
        if (pg_) {
            c = PgTestDatabase::Config(pg_->name());
        } else {
            c.source = db().string();
        }
        conn_ = db::Connect(c);
    }
    return *conn_;
}

namespace {

// Statements separated by ";" (outside quotes).
std::vector<std::string> SplitStatements(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    char quote = 0;
    for (char c : text) {
        // Inside quotes only the closing character counts, so "select 'a;b'; select [c;d]" gives
        // two statements. A doubled quote, as in 'it''s', closes and reopens at once, which leaves
        // the split unchanged.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '[') {
            quote = c == '[' ? ']' : c;
        } else if (c == ';') {
            // Pieces of nothing but blanks are dropped, so a trailing ";" adds no empty statement.
            if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
    return out;
}

}  // namespace

void SiteServer::Exec(const std::string& tsql) {
    std::lock_guard lock(mutex_);
    for (const auto& statement : SplitStatements(tsql)) Connection().Execute(statement);
}

void SiteServer::ExecUnchecked(const std::string& tsql) {
    std::lock_guard lock(mutex_);
    db::Connection& c = Connection();
    const bool lite = c.Backend() == "sqlite";
    c.ExecuteScript(lite ? "PRAGMA foreign_keys=OFF" : "SET session_replication_role = replica");
    // The connection is reused by later calls, so the destructor turns the key checks back on even
    // when a statement below throws.
    struct Again {
        db::Connection& c;
        bool lite;
        ~Again() { c.ExecuteScript(lite ? "PRAGMA foreign_keys=ON" : "SET session_replication_role = DEFAULT"); }
    } again{c, lite};
    for (const auto& statement : SplitStatements(tsql)) c.Execute(statement);
}

namespace {

// A value's text; a decimal without the zeros of its scale (PostgreSQL pads them, SQLite stores none).
std::string CellText(const db::Cursor& cur, int column) {
    std::string text = cur.Text(column);
    if (cur.Columns()[static_cast<std::size_t>(column)].type == db::ColumnType::Decimal &&
        text.find('.') != std::string::npos) {
        // "12.50" becomes "12.5", and "3.00" becomes "3." and then "3". The search for a point
        // above keeps "100" from losing its zeros.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Every row, its values (the first only, or all) joined by sep and the rows by row_sep.
std::string Joined(db::Cursor& cur, bool first_only, const std::string& sep, const std::string& row_sep) {
    const int columns = first_only ? 1 : static_cast<int>(cur.Columns().size());
    std::string out;
    // The row separator goes before each row but the first. No rows give an empty string, and so
    // does a single row whose only value is empty.
    for (bool first = true; cur.Next(); first = false) {
        out += first ? "" : row_sep;
        for (int i = 0; i < columns; ++i) out += (i ? sep : "") + CellText(cur, i);
    }
    return out;
}

}  // namespace

std::string SiteServer::Value(const std::string& tsql) {
    std::lock_guard lock(mutex_);
    // The cursor is declared after the lock, so it is destroyed before another thread can use the
    // connection.
    auto cur = Connection().Open(tsql);
    return cur->Next() ? CellText(*cur, 0) : std::string();
}

std::string SiteServer::Column(const std::string& tsql, const std::string& sep) {
    std::lock_guard lock(mutex_);
    return Joined(*Connection().Open(tsql), true, "", sep);
}

std::string SiteServer::Rows(const std::string& tsql, const std::string& sep, const std::string& row_sep) {
    std::lock_guard lock(mutex_);
    return Joined(*Connection().Open(tsql), false, sep, row_sep);
}

std::string SiteServer::DatabaseIni() const {
    return pg_ ? pg_->ServerIni() : "[DBMS]\nSource=" + db().string() + "\n";
}

// ----------------------------------------------------------------------- the PostgreSQL cluster

namespace {

std::filesystem::path PgDir() {
    const char* dir = std::getenv("ORVANE_TEST_PG_DIR");
    // Enabled() tests the same condition without throwing, so callers can ask first.
    if (!dir || !*dir) throw std::runtime_error("ORVANE_TEST_PG_DIR is not set: the PostgreSQL tests need the cluster "
                                                "orvane-test-pg starts");
    return dir;
}

db::Config PgConfig(std::uint16_t port, const std::string& database) {
    db::Config c;
    c.driver = "postgresql";
    c.source = "127.0.0.1:" + std::to_string(port);
    c.database = database;
    c.user = "orvane";
    return c;
}

}  // namespace

bool PgTestDatabase::Enabled() {
    const char* dir = std::getenv("ORVANE_TEST_PG_DIR");
    return dir && *dir;
}

db::Config PgTestDatabase::ConfigIn(const std::filesystem::path& dir, const std::string& database) {
    std::ifstream in(dir / "port");
    int port = 0;
    // A missing port file makes the read fail, so it ends in the same error as a port that is not
    // positive.
    if (!(in >> port) || port <= 0) throw std::runtime_error("no PostgreSQL test cluster in " + dir.string());
    return PgConfig(static_cast<std::uint16_t>(port), database);
}

db::Config PgTestDatabase::Config(const std::string& database) { return ConfigIn(PgDir(), database); }

void PgTestDatabase::MakeDemoDatabase(const std::filesystem::path& dir, const std::string& name,
                                      const std::string& demo_args) {
    // The administrative connection below goes to the postgres database, because PostgreSQL cannot
    // drop the database a session is connected to. FORCE ends sessions others still hold on it,
    // and template0 allows an encoding and locale that differ from the cluster's default.
    const db::Config c = ConfigIn(dir, name);
    // One statement a time: neither runs inside a transaction.
    auto admin = db::Connect(ConfigIn(dir, "postgres"));
    admin->ExecuteScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    admin->ExecuteScript("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::filesystem::path log = dir / (name + ".log");
    const std::string cmd = std::string("ORVANE_DB_PASSWORD=trust ORVANE_ADMIN_PASSWORD='") + kAdminPassword +
                            "' " ORVANE_BIN_DIR "/orvane-demo --driver postgresql --source " + c.source +
                            " --database " + name + " --user " + c.user + " --credentials " +
                            (dir / (name + "-credentials.txt")).string() + " " + demo_args + " >" + log.string() + " 2>&1";
    // The generator's output went to the log file, so its text is read back into the exception;
    // the file itself stays in dir.
    if (std::system(cmd.c_str()) != 0) {
        std::ifstream in(log);
        std::ostringstream ss;
        ss << in.rdbuf();
        throw std::runtime_error("orvane-demo failed on PostgreSQL: " + ss.str());
    }
}

PgTestDatabase::PgTestDatabase() {
    static std::atomic<int> n{0};
    // The process id keeps test programs sharing a cluster apart, and the counter keeps the
    // objects within one program apart: the second object in process 4711 is "t4711_2".
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    db::Connect(Config("postgres"))->ExecuteScript("CREATE DATABASE " + name_ + " TEMPLATE orvane_demo");
}

PgTestDatabase::~PgTestDatabase() {
    // Nothing may leave the destructor, so when the drop fails the database stays in the cluster.
    try {
        db::Connect(Config("postgres"))->ExecuteScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
}

std::string PgTestDatabase::ServerIni() const {
    const db::Config c = Config(name_);
    // A small pool: every test has a server of its own on one cluster.
    return "[DBMS]\nDriver=postgresql\nSource=" + c.source + "\nDatabase=" + name_ + "\nUser=orvane\nConnections=4\n";
}

std::string SiteServer::Login(const std::string& key, const std::string& password) {
    const Answer a = CallOnce(port(), "Login", {protocol::TTransfeParam::String(key),
                                               protocol::TTransfeParam::String(Md5Hex(password))});
    // Success also requires exactly eight out-params, the last being the token. A failed login
    // leaves token_ as it was, so Call without a token goes on using the earlier one.
    if (!protocol::IsSuccess(a.out) || a.out.size() != 8) return "";
    token_ = a.out.back().Text;
    return token_;
}

Answer SiteServer::Call(const std::string& command, protocol::TTransfeParams in, const std::string& token) {
    // The list was passed by value, so the token is added to a copy and the caller can reuse its
    // own.
    in.push_back(protocol::TTransfeParam::String(token));
    return CallOnce(port(), command, in);
}

}  // namespace orvane::test
