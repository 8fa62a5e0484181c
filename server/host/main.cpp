// Server: the ORVANE application server.

#include <signal.h>

#include <cstring>
#include <iostream>
#include <string>

#include "protocol/log.h"
#include "server/host/daemon.h"

namespace {

void Usage() {
    std::cout << "Usage: Server [--home DIR]\n"
                 "  --home DIR   use DIR instead of the program's folder for Server.ini, Ext and the log\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string home = orvane::server::ExecutableDir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::cerr << "Unknown option: " << a << "\n";
            Usage();
            return 2;
        }
    }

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
