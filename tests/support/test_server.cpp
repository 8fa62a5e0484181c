#include "tests/support/test_server.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "protocol/frame.h"
#include "server/host/ext_script.h"

namespace orvane::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Answer CallOnce(std::uint16_t port, const std::string& command, const protocol::TTransfeParams& in) {
    protocol::Socket conn = protocol::Socket::Connect("127.0.0.1", port, 5000);
    conn.SetIdleTimeout(60000);
    protocol::SendStream(conn, protocol::SetOutStream(command, in));
    auto reply = protocol::ReceiveStream(conn);
    if (!reply) throw std::runtime_error("answer rejected");
    Answer a;
    protocol::GetInParams(*reply, a.command, a.out);
    return a;
}

void WriteScripts(const std::filesystem::path& dir, const std::map<std::string, std::string>& sources) {
    std::filesystem::create_directories(dir);
    const std::string key = server::ScriptCipherKey(server::kDefaultScriptKey);
    for (const char* name : {"GetPage", "GetSearch", "SingleSheet", "GetPivotRs", "GetSublist", "GetRs"}) {
        auto it = sources.find(name);
        const std::string source =
            it != sources.end() ? it->second : std::string("function ") + name + "(...) return 'ErrSql' end";
        std::ofstream(dir / (std::string(name) + ".ext"), std::ios::binary) << server::EncipherScript(key, source);
    }
}

TestServer::TestServer(const std::string& server_ini, bool use_site_scripts) {
    if (!server_ini.empty()) std::ofstream(dir_.path() / "Server.ini") << server_ini;
    if (use_site_scripts) {
        const std::filesystem::path site = ORVANE_SOURCE_DIR "/site/ext";
        auto read = [](const std::filesystem::path& p) {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        };
        // As the build does: the shared helpers first, then the script.
        const std::string common = read(site / "lib" / "common.lua") + "\n";
        std::map<std::string, std::string> sources;
        for (const auto& entry : std::filesystem::directory_iterator(site)) {
            if (entry.path().extension() != ".lua") continue;
            sources[entry.path().stem().string()] = common + read(entry.path()) + "\n";
        }
        WriteScripts(dir_.path() / "Ext", sources);
    } else {
        WriteScripts(dir_.path() / "Ext");
    }
    daemon_.Start(dir_.str(), 0);
}

TestServer::~TestServer() { daemon_.Stop(); }

std::string TestServer::ReadLog() const {
    std::ifstream in(dir_.path() / "Server.log", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace orvane::test
