// Server: the ORVANE application server.

#include <signal.h>

#include <iostream>
#include <string>

#include <unistd.h>

#include "protocol/version_note.h"
#include "server/commands/audit.h"
#include "server/db/sqlite/sqlite_connection.h"
#include "server/host/daemon.h"
#include "server/host/service.h"

namespace {

void Usage() {
    std::cout << "Usage: Server [--home DIR] [--install | --uninstall | --backup FILE | --restore FILE |\n"
                 "              --verify-audit | --anchor-audit | --tls-fingerprint]\n"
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
                 "                     pin ([Server] TlsPin); makes the key and certificate if there are none\n";
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The embedded database's file of a server folder.
std::string DatabaseFile(const std::string& home, const orvane::server::Settings& s) {
    if (s.Driver != "sqlite") throw std::runtime_error("backup and restore serve the embedded database only");
    return orvane::server::DatabaseConfig(home, s, "").source;
}

// The audit trail of a server folder, without making a key.
void OpenAudit(orvane::server::AuditTrail& trail, const std::string& home, const orvane::server::Settings& s) {
    trail.Open(orvane::server::AuditKeyPath(home, s), home + orvane::server::kAuditHeadFile, false);
}

int Maintain(const std::string& action, const std::string& home, const std::string& file) {
    namespace srv = orvane::server;
    const srv::Settings s = srv::Settings::Load(home);
    if (action == "tls-fingerprint") {
        std::cout << srv::ServerTlsFingerprint(home, s) << "\n";
        return 0;
    }
    auto connect = [&] {
        return orvane::db::Connect(srv::DatabaseConfig(home, s, srv::DecipherDbPassword(s.WireKey, s.PasswordStored)));
    };
    if (action == "backup") {
        const std::string db = DatabaseFile(home, s);
        orvane::db::sqlite::BackupSqlite(db, file);
        std::cout << "Backed up " << db << " to " << file << "\n";
        return 0;
    }
    if (action == "restore") {
        const std::string db = DatabaseFile(home, s);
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
        if (::access(srv::AuditKeyPath(home, s).c_str(), F_OK) == 0) std::cout << trail.Anchor(*connect()) << "\n";
        ::close(lock);
        return 0;
    }
    // A running server keeps its own head: anchoring waits until it is stopped.
    const int lock = action == "anchor-audit" ? srv::TakeRunLock(home) : -1;
    if (action == "anchor-audit" && lock < 0) {
        std::cerr << "The server of " << home << " is running: stop it before anchoring the audit head.\n";
        return 1;
    }
    srv::AuditTrail trail;
    OpenAudit(trail, home, s);
    auto conn = connect();
    const srv::AuditReport report = trail.Verify(*conn);
    for (const auto& line : report.problems) std::cout << line << "\n";
    std::cout << report.summary << "\n";
    if (action == "anchor-audit") {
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
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    orvane::server::Daemon daemon;
    try {
        daemon.Start(home);
    } catch (const std::exception& e) {
        std::cerr << "Start failed: " << e.what() << "\n";
        return 1;
    }
    std::cout << orvane::server::kServiceDisplayName << " listening on port " << daemon.Port() << std::endl;
    if (!daemon.TlsFingerprint().empty()) {
        std::cout << "TLS certificate SHA-256 fingerprint: " << daemon.TlsFingerprint() << std::endl;
    }
    int sig = 0;
    sigwait(&stop_signals, &sig);
    daemon.Stop();
    std::cout << orvane::server::kServiceDisplayName << " stopped" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace srv = orvane::server;
    std::string home = srv::ExecutableDir();
    std::string unit_dir = srv::kSystemUnitDir;
    std::string action = "run";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
                 a == "--tls-fingerprint") {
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
            return 2;
        }
    }
    try {
        if (action == "install") {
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
    return Run(home);
}
