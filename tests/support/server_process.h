#pragma once
// A real Server program in a process of its own, on a folder the caller prepared (Server.ini,
// scripts, database), its output kept in the folder's out.txt.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::test {

class ServerProcess {
public:
    ServerProcess(std::string program, std::filesystem::path home, std::uint16_t port)
        : program_(std::move(program)), home_(std::move(home)), port_(port) {}
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once it answers "GetDBDate"; false when it ended first (exit_code() says how).
    bool Start();
    // SIGTERM, as systemd stops it; its exit status.
    int Stop() { return End(15); }
    int Kill9() { return End(9); }

    std::string Output() const;
    std::uint16_t port() const { return port_; }
    int exit_code() const { return exit_code_; }
    // The administrator's session token, empty when the login fails.
    std::string Login(const std::string& password) const;

private:
    int End(int signal);

    std::string program_;
    std::filesystem::path home_;
    std::uint16_t port_;
    pid_t pid_ = -1;
    int exit_code_ = -1;
};

}  // namespace orvane::test
