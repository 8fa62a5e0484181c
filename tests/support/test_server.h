#pragma once
// A real Server in this process, on a free loopback port, in a temporary folder of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <string>

#include <mutex>

#include "protocol/envelope.h"
#include "server/db/database.h"
#include "protocol/socket.h"
#include "server/host/daemon.h"

namespace orvane::test {

// A fresh temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

struct Answer {
    std::string command;
    protocol::TTransfeParams out;
};

// A loopback port nobody listens on just now.
std::uint16_t FreePort();

// Sends one request on a new loopback connection and returns the decoded answer.
Answer CallOnce(std::uint16_t port, const std::string& command, const protocol::TTransfeParams& in = {},
                const protocol::Transport& transport = {});

// Writes the six script files into dir (enciphered with the built-in phrase). Scripts not
// named in sources get a stub that refuses every request.
void WriteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& sources = {});

// The default site's scripts as the build assembles them (name -> Lua source).
std::map<std::string, std::string> SiteScriptSources();
// Writes the site's scripts into dir, each followed by the test's extra text for it, if any.
void WriteSiteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& extra = {});

class TestServer {
public:
    // server_ini: the text of Server.ini (empty: no file). The scripts come from the site
    // folder when use_site_scripts is set.
    // prepare runs on the server folder before the server starts (fixtures).
    explicit TestServer(const std::string& server_ini = "", bool use_site_scripts = false,
                        const std::function<void(const std::filesystem::path&)>& prepare = {});
    ~TestServer();

    std::uint16_t port() const { return daemon_->Port(); }
    const TempDir& dir() const { return dir_; }
    server::Daemon& daemon() { return *daemon_; }
    // Stops listening; connections to the port are refused until Restart.
    void Stop();
    // A new server process's state on the same folder and port (sessions live in the database
    // and stay).
    void Restart();
    // Ends every session, as their expiry does.
    void EndSessions();
    Answer Call(const std::string& command, const protocol::TTransfeParams& in = {}) const {
        return CallOnce(port(), command, in);
    }
    std::string ReadLog() const;

private:
    TempDir dir_;
    std::unique_ptr<server::Daemon> daemon_;
};

}  // namespace orvane::test

namespace orvane::test {

// The demo administrator's password in test databases.
inline constexpr const char* kAdminPassword = "Adm1n-test";

// A copy of the demo site database (made once per test program by the real generator).
void CopyDemoDatabase(const std::filesystem::path& target);

// Runs SQL statements directly on a SQLite file (fixtures and checks outside the server).
void SqliteExec(const std::filesystem::path& db, const std::string& sql);
std::string SqliteValue(const std::filesystem::path& db, const std::string& sql);

// The PostgreSQL test cluster that orvane-test-pg started in ORVANE_TEST_PG_DIR; the tests run
// on PostgreSQL when that is set. Each object is a database of its own,
// copied from the demo site's; it is dropped with the object.
class PgTestDatabase {
public:
    static bool Enabled();
    static db::Config Config(const std::string& database);
    // The same on the cluster orvane-test-pg started in dir.
    static db::Config ConfigIn(const std::filesystem::path& dir, const std::string& database);
    // Makes the database name of the cluster in dir anew and fills it with the demo site
    // (demo_args: orvane-demo's further options). The tests' template is orvane_demo.
    static void MakeDemoDatabase(const std::filesystem::path& dir, const std::string& name = "orvane_demo",
                                 const std::string& demo_args = "");

    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;
    const std::string& name() const { return name_; }
    // The [DBMS] section of a server on this database.
    std::string ServerIni() const;

private:
    std::string name_;
};

// A server on a copy of the demo database with the site scripts, logged in as the
// administrator on demand. On PostgreSQL when the tests run there (PgTestDatabase).
class SiteServer {
public:
    // extra_scripts: text appended to the named site scripts (definitions of the test's own).
    // make_database writes the server's embedded database file (default: a copy of the demo's);
    // a test that makes its own runs on the embedded database only.
    explicit SiteServer(const std::string& extra_ini = "",
                        const std::map<std::string, std::string>& extra_scripts = {},
                        const std::function<void(const std::filesystem::path&)>& make_database = {});
    ~SiteServer();
    std::uint16_t port() const { return server_->port(); }
    // The embedded database's file (SQLite only).
    std::filesystem::path db() const { return server_->dir().path() / "ORVANE.db"; }
    TestServer& server() { return *server_; }
    bool OnPostgres() const { return pg_ != nullptr; }

    // The site's database as the server sees it: statements in T-SQL, the server's own dialect,
    // separated by ";", through the server's database interface on either backend.
    void Exec(const std::string& tsql);
    // The same with foreign keys unchecked (fixtures whose references point nowhere).
    void ExecUnchecked(const std::string& tsql);
    // Values are read as text, NULL as "", decimals without the zeros of their scale, alike on
    // either backend. The first column of the first row ("" for none or NULL).
    std::string Value(const std::string& tsql);
    // The first column of every row, joined by sep.
    std::string Column(const std::string& tsql, const std::string& sep = ",");
    // Every row, its columns joined by sep and the rows by row_sep.
    std::string Rows(const std::string& tsql, const std::string& sep = "|", const std::string& row_sep = ",");
    // The [DBMS] section of another server on this database.
    std::string DatabaseIni() const;

    // Logs in (user key, password in clear) and returns the session token; empty on failure.
    std::string Login(const std::string& key = "1", const std::string& password = kAdminPassword);
    // Calls a command with the token appended as its last in-param.
    Answer Call(const std::string& command, protocol::TTransfeParams in, const std::string& token);
    Answer Call(const std::string& command, protocol::TTransfeParams in = {}) { return Call(command, in, token_); }

private:
    db::Connection& Connection();

    std::unique_ptr<PgTestDatabase> pg_;  // first made, last gone
    std::mutex mutex_;
    std::unique_ptr<db::Connection> conn_;
    std::unique_ptr<TestServer> server_;
    std::string token_;
};

// A one-row sheet packet with text columns (column, value).
protocol::Bytes SheetPacket(const std::vector<std::pair<std::string, std::string>>& values);

// A shell command's exit status and what it wrote (stderr included).
struct Outcome {
    int code;
    std::string out;
};
Outcome RunCommand(const std::string& cmd);

// Upper-case hex MD5 of the UTF-8 text: the digest the client sends for a password.
std::string Md5Hex(const std::string& text);

}  // namespace orvane::test
