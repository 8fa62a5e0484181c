// Server: the ORVANE application server.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "protocol/version_note.h"
#include "server/commands/audit.h"
#include "protocol/bytes.h"
#include "server/db/sqlite/sqlite_connection.h"
#include "server/schema/catalog.h"
#include "server/host/daemon.h"
#include "server/host/context.h"
#include "server/host/service.h"
#include "server/host/site_schema.h"
#include "server/schema/texts.h"

namespace {

// Goes to standard output in both of its uses: for --help, which exits with 0, and after an
// unknown option, whose own error line goes to standard error and which exits with 2.
void Usage() {
    std::cout << "Usage: Server [--home DIR] [--install | --uninstall | --backup FILE | --restore FILE |\n"
                 "              --verify-audit | --anchor-audit | --tls-fingerprint | --init-site | --check]\n"
                 "  (no option)   run in the foreground until SIGTERM or SIGINT\n"
                 "  --home DIR    use DIR instead of the program's folder for Server.ini, Ext, the log\n"
                 "                and the embedded database\n"
                 "  --install     register and enable the systemd service ORVANEServer\n"
                 "  --uninstall   disable and remove the systemd service\n"
                 "  --unit-dir D  write or remove the unit file in D instead of /etc/systemd/system\n"
                 "  --backup FILE   copy the embedded database to FILE (consistent, also while running)\n"
                 "  --restore FILE  replace the embedded database with FILE (the server must be stopped)\n"
                 "  --verify-audit  check the keyed chain of the audit rows and its head; report every row\n"
                 "                  that was changed, deleted, renumbered or rewritten\n"
                 "  --anchor-audit  report as --verify-audit does, then accept the audit rows as they are:\n"
                 "                  record the newest one as the head (restore does this itself)\n"
                 "  --tls-fingerprint  print the SHA-256 fingerprint of the TLS certificate that clients\n"
                 "                     pin ([Server] TlsPin); makes the key and certificate if there are none\n"
                 "  --init-site     make the embedded database of an empty site when it is missing (upgrade an\n"
                 "                  older one), and set the administrator's (admin, user key 1) password, read\n"
                 "                  from ORVANE_ADMIN_PASSWORD or asked for twice on the terminal\n"
                 "  --check         check the settings, scripts, database, schema version, audit chain, free\n"
                 "                  disk space and port; one line each; exit status 1 on any failure\n";
}

// Callers build file names by plain concatenation, such as home + "Server.ini", so a folder has to
// end in a slash. "/srv/a" becomes "/srv/a/", "/srv/a/" stays as it is, and an empty string
// becomes "/".
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The embedded database's file of a server folder.
std::string DatabaseFile(const std::string& home, const orvane::server::Settings& s) {
    // Tested before the general refusal below, so that a PostgreSQL site gets the commands to use
    // instead. Both refusals are exceptions, which main prints before it exits with 1.
    if (s.Driver == "postgresql")
        throw std::runtime_error(
            "A PostgreSQL site is backed up and restored with PostgreSQL's own tools, not by Server: "
            "pg_dump -Fc -d " + orvane::protocol::LowerAscii(s.Database) + " -f FILE while the servers run, and "
            "pg_restore --no-owner -d DATABASE FILE into an empty database (the README says how to make it); "
            "then Server --anchor-audit, as after any restore");
    if (s.Driver != "sqlite") throw std::runtime_error("backup and restore serve the embedded database only");
    // Only the source is taken from the configuration, so no password has to be deciphered and an
    // empty one is passed.
    return orvane::server::DatabaseConfig(home, s, "").source;
}

// The audit trail of a server folder, without making a key.
void OpenAudit(orvane::server::AuditTrail& trail, const std::string& home, const orvane::server::Settings& s) {
    // The last argument, false, is what keeps a key from being made, so verifying or checking a
    // folder leaves it without a new key file.
    trail.Open(orvane::server::AuditKeyPath(home, s), home + orvane::server::kAuditHeadFile, false);
}

// The administrator's new password: the environment's, or typed twice without echo.
std::string AdminPassword() {
    // A variable that is set but empty counts as not set and leads to the prompts. A value found
    // here is used as it is, without the second entry.
    if (const char* env = std::getenv("ORVANE_ADMIN_PASSWORD"); env && *env) return env;
    // The terminal is opened by name, once for reading and once for writing, so the prompts do not
    // end up in redirected standard output.
    std::ifstream tty("/dev/tty");
    std::ofstream out("/dev/tty");
    if (!tty || !out) throw std::runtime_error("Set ORVANE_ADMIN_PASSWORD or run from a terminal");
    termios saved{};
    const bool echo_off = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    auto ask = [&](const char* prompt) {
        out << prompt << std::flush;
        if (echo_off) {
            termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::string line;
        std::getline(tty, line);
        if (echo_off) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // With echo off the Enter key does not show either, so the line is ended here; otherwise
        // the next prompt would follow on the same line.
        out << "\n";
        return line;
    };
    const std::string first = ask("New administrator password: ");
    // The first answer is already stored when this second prompt runs, and a mismatch throws
    // before InitSite is called, so the database is not touched.
    if (ask("Again: ") != first) throw std::runtime_error("The two passwords differ");
    return first;
}

// One line per check, "OK" or "FAIL"; answers the number of failures.
int Check(const std::string& home) {
    namespace srv = orvane::server;
    int failures = 0;
    // Prints one result and keeps the count. The steps below turn a failure into a FAIL line and
    // go on, so one run shows several problems at once.
    auto line = [&](bool ok, const std::string& what, const std::string& detail) {
        std::cout << (ok ? "OK   " : "FAIL ") << what << ": " << detail << std::endl;
        if (!ok) ++failures;
    };
    srv::Settings s;
    try {
        s = srv::Settings::Load(home);
        // A missing or unreadable file changes only the text of the line: running on the defaults
        // counts as OK.
        const bool file = ::access((home + "Server.ini").c_str(), R_OK) == 0;
        line(true, "settings", file ? home + "Server.ini" : "no Server.ini, the defaults");
    } catch (const std::exception& e) {
        line(false, "settings", e.what());
    }
    try {
        const std::string dir = srv::ServerFile(home, s.ExtDir);
        srv::LoadSiteScripts(dir, s.ScriptKey);
        line(true, "scripts", "the six scripts of " + dir + " load");
    } catch (const std::exception& e) {
        line(false, "scripts", e.what());
    }
    // Stays null when connecting fails; the schema and audit steps look at that to decide whether
    // they can run.
    std::unique_ptr<orvane::db::Connection> conn;
    const orvane::db::Config database = srv::DatabaseConfig(home, s, "");
    try {
        // The password goes into a copy made inside the try, so one that cannot be deciphered is
        // reported as a database failure, and the configuration used for the messages holds none.
        orvane::db::Config with_password = database;
        with_password.password = srv::DecipherDbPassword(s.WireKey, s.PasswordStored);
        conn = orvane::db::Connect(with_password);
        line(true, "database", s.Driver + " " + database.source);
    } catch (const std::exception& e) {
        line(false, "database", e.what());
    }
    const int current = orvane::server::schema::CurrentSchemaVersion();
    if (!conn) {
        // Both lines are still printed as failures, so a database that cannot be opened adds three
        // to the count: database, schema and audit.
        line(false, "schema", "no database to read");
        line(false, "audit", "no database to read");
    } else {
        try {
            const int version = srv::SchemaVersion(*conn);
            const std::string of = "version " + std::to_string(version) + ", this server's " + std::to_string(current);
            // Zero has to be tested before "older", which it would also match. If this server's
            // version were 7, a database at 5 would fail as one to be upgraded, one at 9 as
            // needing a newer release, and one at 0 as holding no site.
            if (version == current) line(true, "schema", "version " + std::to_string(version));
            else if (version == 0) line(false, "schema", "no ORVANE site in the database (Server --init-site makes one)");
            else if (version < current) line(false, "schema", of + ": the server upgrades it when it starts");
            else line(false, "schema", of + ": run the newer release");
        } catch (const std::exception& e) {
            line(false, "schema", e.what());
        }
        // Has its own try, so the audit rows are still checked when the schema version could not
        // be read.
        try {
            srv::AuditTrail trail;
            OpenAudit(trail, home, s);
            const srv::AuditReport report = trail.Verify(*conn);
            // Each check has one line, so only the first problem is shown, with the summary after
            // it; --verify-audit prints them all.
            line(report.problems.empty(), "audit", report.problems.empty() ? report.summary
                                                                          : report.problems.front() + " (" + report.summary + ")");
        } catch (const std::exception& e) {
            line(false, "audit", e.what());
        }
    }
    std::vector<std::string> dirs{home};
    if (s.Driver == "sqlite") {
        // The slash is added because home ends in one and the two paths are compared by their
        // text, where "/srv/a" and "/srv/a/" differ. A database inside home thus adds no second
        // disk line.
        const std::string data = std::filesystem::path(database.source).parent_path().string() + "/";
        if (std::filesystem::path(data) != std::filesystem::path(home)) dirs.push_back(data);
    }
    for (const std::string& dir : dirs) {
        struct statvfs fs {};
        if (::statvfs(dir.c_str(), &fs) != 0) {
            line(false, "disk", dir + ": " + std::strerror(errno));
        } else {
            // The multiplication binds tighter than the shift, and shifting by 20 divides by
            // 1048576. With 2621440 available blocks of 4096 bytes the product is 10737418240,
            // which gives 10240 MB. The casts make the product 64 bits wide.
            const auto free_mb = static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize) >> 20;
            // Free space exactly equal to the minimum passes.
            line(free_mb >= s.MinFreeDiskMB, "disk",
                 dir + ": " + std::to_string(free_mb) + " MB free (at least " + std::to_string(s.MinFreeDiskMB) + ")");
        }
    }
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(static_cast<std::uint16_t>(s.Port));
    const std::string port = "port " + std::to_string(s.Port);
    // Binding is the whole test: the socket never listens and is closed below. If socket() failed,
    // bind is skipped and errno tells why the socket could not be made.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        line(true, "port", port + " is free");
    } else if (errno == EADDRINUSE) {
        // This server holds its lock while it runs: the port is its own.
        const int lock = srv::TakeRunLock(home);
        // Getting the lock means that no server of this folder is running, so another program has
        // the port and the check fails. The lock was taken only to find that out and is closed at
        // once.
        if (lock >= 0) ::close(lock);
        line(lock < 0, "port", port + (lock < 0 ? " is held by this server" : " is held by another program"));
    } else {
        line(false, "port", port + ": " + std::strerror(errno));
    }
    if (fd >= 0) ::close(fd);
    return failures;
}

// Runs one action to its end and answers the exit status: 0 for success, 1 for a refusal or for
// problems found. Exceptions pass through to main, which prints them. The actions handled first
// return early; what reaches the end is verify-audit or anchor-audit.
int Maintain(const std::string& action, const std::string& home, const std::string& file) {
    namespace srv = orvane::server;
    const srv::Settings s = srv::Settings::Load(home);
    if (action == "tls-fingerprint") {
        std::cout << srv::ServerTlsFingerprint(home, s) << "\n";
        return 0;
    }
    // A function rather than a ready connection, so the password is deciphered and the database
    // opened only by actions that need it, and restore can connect after the file has been
    // replaced.
    auto connect = [&] {
        return orvane::db::Connect(srv::DatabaseConfig(home, s, srv::DecipherDbPassword(s.WireKey, s.PasswordStored)));
    };
    if (action == "init-site") {
        // Asked for first, so a missing terminal or two differing entries stop the action before
        // the database is made or upgraded.
        const std::string password = AdminPassword();
        for (const auto& done : srv::InitSite(srv::DatabaseConfig(home, s, srv::DecipherDbPassword(s.WireKey, s.PasswordStored)),
                                              password, srv::ShippedLayoutsDir()))
            std::cout << done << "\n";
        return 0;
    }
    // The count is reduced to 0 or 1, because an exit status keeps only eight bits and 256
    // failures would otherwise look like success.
    if (action == "check") return Check(home) == 0 ? 0 : 1;
    if (action == "backup") {
        const std::string db = DatabaseFile(home, s);
        // No run lock is taken here, unlike for restore, so a backup also works beside a running
        // server.
        orvane::db::sqlite::BackupSqlite(db, file);
        std::cout << "Backed up " << db << " to " << file << "\n";
        return 0;
    }
    if (action == "restore") {
        const std::string db = DatabaseFile(home, s);
        // Held from before the file is replaced until the audit head has been moved, so no server
        // can start on this folder in between. If a step throws, the lock goes when the process
        // ends.
        const int lock = srv::TakeRunLock(home);
        if (lock < 0) {
            std::cerr << "The server of " << home << " is running: stop it before restoring.\n";
            return 1;
        }
        orvane::db::sqlite::RestoreSqlite(file, db);
        std::cout << "Restored " << db << " from " << file << "\n";
        // The restored rows are the audit trail now: the head moves to their newest.
        srv::AuditTrail trail;
        OpenAudit(trail, home, s);
        // Without a key file there is nothing to anchor with, and OpenAudit makes none. The
        // restore then still succeeds, and no connection is opened.
        if (::access(srv::AuditKeyPath(home, s).c_str(), F_OK) == 0) std::cout << trail.Anchor(*connect()) << "\n";
        ::close(lock);
        return 0;
    }
    // A running server keeps its own head: anchoring waits until it is stopped.
    const int lock = action == "anchor-audit" ? srv::TakeRunLock(home) : -1;
    // -1 stands both for a lock that was refused and for one that was not asked for, so the action
    // is tested again. verify-audit goes on without a lock and can run beside the server.
    if (action == "anchor-audit" && lock < 0) {
        std::cerr << "The server of " << home << " is running: stop it before anchoring the audit head.\n";
        return 1;
    }
    srv::AuditTrail trail;
    OpenAudit(trail, home, s);
    auto conn = connect();
    // Has to come before anchoring: once the newest row is recorded as the head, the difference
    // from the old head could no longer be reported.
    const srv::AuditReport report = trail.Verify(*conn);
    for (const auto& line : report.problems) std::cout << line << "\n";
    std::cout << report.summary << "\n";
    if (action == "anchor-audit") {
        // Answers 0 even when problems were listed above, since accepting the rows as they are is
        // what this action is for.
        std::cout << trail.Anchor(*conn) << "\n";
        ::close(lock);
        return 0;
    }
    return report.problems.empty() ? 0 : 1;
}

int Run(const std::string& home) {
    // SIGTERM and SIGINT run the stop event; everything else keeps its default.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Done before the daemon starts, because new threads inherit the mask; a thread with the
    // signals open would let their default action kill the process. A signal that arrives during
    // the start stays pending and is picked up by sigwait below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the client has closed would otherwise end the whole process;
    // ignored, the write fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN);

    orvane::server::Daemon daemon;
    try {
        daemon.Start(home);
    } catch (const std::exception& e) {
        std::cerr << "Start failed: " << e.what() << "\n";
        return 1;
    }
    // Printed only after a successful start, with the port asked from the daemon. The flush makes
    // the line appear at once when output goes to a file or pipe.
    std::cout << orvane::server::kServiceDisplayName << " listening on port " << daemon.Port() << std::endl;
    if (!daemon.TlsFingerprint().empty()) {
        std::cout << "TLS certificate SHA-256 fingerprint: " << daemon.TlsFingerprint() << std::endl;
    }
    int sig = 0;
    // The main thread sleeps here for the life of the server. Either signal ends the wait, and
    // both stay blocked afterwards, so a second one cannot cut Stop short.
    sigwait(&stop_signals, &sig);
    daemon.Stop();
    std::cout << orvane::server::kServiceDisplayName << " stopped" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace srv = orvane::server;
    // Comes before the options are read, so that the maintenance actions and the server itself
    // both run with it in place.
    srv::schema::UseSiteSchema();
    std::string home = srv::ExecutableDir();
    std::string unit_dir = srv::kSystemUnitDir;
    std::string action = "run";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index on, so the value is not read as an option afterwards. In
        // "--home /srv/a --check" it answers "/srv/a" and the loop continues with --check. A
        // missing value ends the program with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--home") home = WithSlash(value());
        else if (a == "--unit-dir") unit_dir = value();
        else if (a == "--install" || a == "--uninstall" || a == "--verify-audit" || a == "--anchor-audit" ||
                 a == "--tls-fingerprint" || a == "--init-site" || a == "--check") {
            // Cutting off the two dashes gives the names compared below and in Maintain:
            // "--verify-audit" becomes "verify-audit". If several actions are given, the last one
            // counts.
            action = a.substr(2);
        }
        else if (a == "--backup" || a == "--restore") {
            action = a.substr(2);
            file = value();
        }
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "Unknown option: " << a << "\n";
            Usage();
            // Status 2 marks a wrong command line, while 1 means that the action itself failed.
            return 2;
        }
    }
    try {
        if (action == "install") {
            // The program path comes from the executable's own folder, not from home, so --home
            // changes only which folder the service works on. Neither service action goes through
            // Maintain, so no settings are loaded here.
            std::cout << srv::InstallService(srv::ExecutableDir() + "Server", home, unit_dir) << "\n";
            return 0;
        }
        if (action == "uninstall") {
            std::cout << srv::UninstallService(unit_dir) << "\n";
            return 0;
        }
        if (action != "run") return Maintain(action, home, file);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Outside the try above, since Run reports a failed start itself.
    return Run(home);
}
