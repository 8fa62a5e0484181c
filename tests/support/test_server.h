#pragma once
// A real Server in this process, on a free loopback port, in a temporary folder of its own.

#include <filesystem>
#include <map>
#include <string>

#include "protocol/envelope.h"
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

// Sends one request on a new loopback connection and returns the decoded answer.
Answer CallOnce(std::uint16_t port, const std::string& command, const protocol::TTransfeParams& in = {});

// Writes the six script files into dir (enciphered with the built-in phrase). Scripts not
// named in sources get a stub that refuses every request.
void WriteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& sources = {});

class TestServer {
public:
    // server_ini: the text of Server.ini (empty: no file). The scripts come from the site
    // folder when use_site_scripts is set.
    explicit TestServer(const std::string& server_ini = "", bool use_site_scripts = false);
    ~TestServer();

    std::uint16_t port() const { return daemon_.Port(); }
    const TempDir& dir() const { return dir_; }
    server::Daemon& daemon() { return daemon_; }
    Answer Call(const std::string& command, const protocol::TTransfeParams& in = {}) const {
        return CallOnce(port(), command, in);
    }
    std::string ReadLog() const;

private:
    TempDir dir_;
    server::Daemon daemon_;
};

}  // namespace orvane::test
