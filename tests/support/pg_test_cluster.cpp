// orvane-test-pg: a private PostgreSQL cluster for the tests, in a folder of its own, on a free
// loopback port; no system service and no root (as root, the cluster runs as an unprivileged
// user, since PostgreSQL refuses to run as root).
//   orvane-test-pg start DIR   makes the cluster (in a folder of its own under /tmp, named in
//                              DIR/cluster), starts it, fills the database orvane_demo with the
//                              demo site (the template of every test's database), writes DIR/port
//   orvane-test-pg stop DIR    stops it and removes both folders
// The tests find it through ORVANE_TEST_PG_DIR (tests/support/test_server.h).

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace fs = std::filesystem;

namespace {

// The folder of the server programs (initdb, pg_ctl) of the newest PostgreSQL installed.
fs::path ServerBinaries() {
    fs::path best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "initdb") && (best.empty() || e.path().filename() > best.parent_path().filename()))
            best = e.path() / "bin";
    if (best.empty()) throw std::runtime_error("PostgreSQL's server programs are not installed (/usr/lib/postgresql/*/bin/initdb)");
    return best;
}

// The user the cluster runs as: this one, or an unprivileged one when this is root.
struct RunAs {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    bool switched = false;
};

RunAs ClusterUser() {
    RunAs r;
    if (::geteuid() != 0) return r;
    for (const char* name : {"postgres", "nobody"}) {
        if (const passwd* pw = ::getpwnam(name)) {
            r.uid = pw->pw_uid;
            r.gid = pw->pw_gid;
            r.switched = true;
            return r;
        }
    }
    throw std::runtime_error("running as root, and neither the user postgres nor nobody exists");
}

// Runs a program as the cluster's user; answers its exit status.
int Run(const RunAs& as, const std::vector<std::string>& argv, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (as.switched && (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)) _exit(126);
        if (!log.empty() && !std::freopen(log.c_str(), "a", stdout)) _exit(126);
        if (!log.empty()) ::dup2(::fileno(stdout), 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return s;
}

// The cluster's own folder, recorded in DIR/cluster: under /tmp, which the cluster's user can
// reach whatever the folders above DIR allow.
fs::path ClusterFolder(const fs::path& dir) {
    std::ifstream in(dir / "cluster");
    std::string path;
    std::getline(in, path);
    return path;
}

void Stop(const fs::path& dir) {
    std::error_code ec;
    const fs::path home = ClusterFolder(dir);
    if (!home.empty() && fs::exists(home / "data")) {
        const RunAs as = ClusterUser();
        Run(as, {(ServerBinaries() / "pg_ctl").string(), "-D", (home / "data").string(), "-m", "fast", "-w", "stop"},
            home / "cluster.log");
    }
    if (!home.empty()) fs::remove_all(home, ec);
    fs::remove_all(dir, ec);
}

void Start(const fs::path& dir) {
    const fs::path bin = ServerBinaries();
    const RunAs as = ClusterUser();
    Stop(dir);  // a cluster left by a run that was killed
    fs::create_directories(dir);
    std::string tmpl = (fs::temp_directory_path() / "orvane-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    const fs::path home = tmpl;
    std::ofstream(dir / "cluster") << home.string() << "\n";
    if (as.switched && ::chown(home.c_str(), as.uid, as.gid) != 0)
        throw std::runtime_error("cannot give " + home.string() + " to the cluster's user");
    const fs::path log = home / "cluster.log";
    if (Run(as, {(bin / "initdb").string(), "-D", (home / "data").string(), "-U", "orvane", "--auth=trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"},
            log) != 0)
        throw std::runtime_error("initdb failed:\n" + ReadAll(log));
    const std::uint16_t port = orvane::test::FreePort();
    // A cluster for tests: no durability, room for every test's pool.
    const std::string options = "-p " + std::to_string(port) + " -k " + home.string() +
                                " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                " -c full_page_writes=off -c max_connections=400 -c shared_buffers=64MB";
    if (Run(as, {(bin / "pg_ctl").string(), "-D", (home / "data").string(), "-o", options, "-l",
                 (home / "server.log").string(), "-w", "-t", "60", "start"},
            log) != 0)
        throw std::runtime_error("pg_ctl start failed:\n" + ReadAll(log) + ReadAll(home / "server.log"));
    std::ofstream(dir / "port") << port << "\n";
    orvane::test::PgTestDatabase::MakeDemoDatabase(dir);
    std::cout << "PostgreSQL test cluster on port " << port << " in " << home.string() << " (log server.log)\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 3) throw std::invalid_argument("usage: orvane-test-pg start|stop DIR");
        const std::string verb = argv[1];
        const fs::path dir = fs::absolute(argv[2]);
        if (verb == "start") Start(dir);
        else if (verb == "stop") Stop(dir);
        else throw std::invalid_argument("usage: orvane-test-pg start|stop DIR");
    } catch (const std::exception& e) {
        std::cerr << "orvane-test-pg: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
