// Server: the ORVANE application server.

#include <signal.h>

#include <iostream>
#include <string>

#include "server/host/daemon.h"
#include "server/host/service.h"

namespace {

void Usage() {
    std::cout << "Usage: Server [--home DIR] [--install | --uninstall]\n"
                 "  (no option)   run in the foreground until SIGTERM or SIGINT\n"
                 "  --home DIR    use DIR instead of the program's folder for Server.ini, Ext, the log\n"
                 "                and the embedded database\n"
                 "  --install     register and enable the systemd service ORVANEServer\n"
                 "  --uninstall   disable and remove the systemd service\n"
                 "  --unit-dir D  write or remove the unit file in D instead of /etc/systemd/system\n";
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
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
    int sig = 0;
    sigwait(&stop_signals, &sig);
    daemon.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace srv = orvane::server;
    std::string home = srv::ExecutableDir();
    std::string unit_dir = srv::kSystemUnitDir;
    std::string action = "run";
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
        else if (a == "--install" || a == "--uninstall") action = a.substr(2);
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
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return Run(home);
}
