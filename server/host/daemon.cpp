#include "server/host/daemon.h"

#include <unistd.h>

#include <climits>

#include "protocol/frame.h"
#include "protocol/log.h"
#include "server/host/dispatcher.h"

namespace orvane::server {

using protocol::WriteLog;

std::string ExecutableDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

Daemon::Daemon() : ctx_(std::make_unique<ServerContext>()) {}

Daemon::~Daemon() {
    if (started_) Stop();
}

void Daemon::Start(const std::string& app_path, std::optional<std::uint16_t> port_override) {
    ServerContext& ctx = *ctx_;
    ctx.app_path = app_path.empty() || app_path.back() == '/' ? app_path : app_path + "/";
    protocol::SetLogFile(ctx.app_path + "Server.log");
    WriteLog("AppPath:" + ctx.app_path, true);

    ctx.settings = Settings::Load(ctx.app_path);
    const Settings& s = ctx.settings;
    protocol::SetLogEnabled(s.IsLog);
    protocol::WireOptions wire;
    wire.key = s.WireKey;
    wire.max_payload = s.MaxFrameBytes;
    protocol::SetWire(wire);
    const std::string password = DecipherDbPassword(s.WireKey, s.PasswordStored);

    ctx.scripts.Load(ctx.app_path + LocalPath(s.ExtDir), s.ScriptKey);

    listener_ = std::make_unique<Listener>([&ctx](protocol::Socket& c) { ServeConnection(ctx, c); },
                                           s.MaxConnections);
    listener_->Start(port_override ? *port_override : static_cast<std::uint16_t>(s.Port));
    started_ = true;

    WriteLog("Start at:" + protocol::NowText(), true);
    WriteLog("HostPort:" + std::to_string(s.Port));
    WriteLog("DBMSSource:" + s.Source);
    WriteLog("DBMSUser:" + s.User);
    // The password itself never reaches the log.
    WriteLog(std::string("DBMSPassword:") + (password.empty() ? "" : "******"));
}

void Daemon::Stop() {
    if (listener_) listener_->Stop();
    started_ = false;
    try {
        WriteLog("Stop at:" + protocol::NowText(), true);
    } catch (const std::exception&) {
        // Stopping must finish even when the log folder has gone.
    }
}

}  // namespace orvane::server
