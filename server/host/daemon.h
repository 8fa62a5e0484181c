#pragma once
// The service body: start and stop events around the listener.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>

#include "server/host/context.h"
#include "server/host/listener.h"

namespace orvane::server {

inline constexpr const char* kServiceName = "ORVANEServer";
inline constexpr const char* kServiceDisplayName = "ORVANE Local Server";

class Daemon {
public:
    Daemon();
    ~Daemon();

    // Reads Server.ini in app_path (with trailing slash), loads the scripts and starts listening.
    // Raises an error (and leaves the listener off) when a script or the port fails.
    // port_override replaces the configured port (0: any free port; tests use it).
    void Start(const std::string& app_path, std::optional<std::uint16_t> port_override = std::nullopt);
    void Stop();

    ServerContext& Context() { return *ctx_; }
    std::uint16_t Port() const { return listener_ ? listener_->Port() : 0; }
    // The certificate fingerprint clients pin; empty without TLS.
    const std::string& TlsFingerprint() const { return tls_fingerprint_; }

private:
    void WatchScripts(std::string dir, std::string served);

    std::unique_ptr<ServerContext> ctx_;
    // Reloads the scripts when their files change, until Stop.
    std::thread watcher_;
    std::mutex watch_mutex_;
    std::condition_variable watch_stop_;
    bool stopping_ = false;
    int lock_fd_ = -1;  // held while running, so a restore cannot replace the database
    std::unique_ptr<Listener> listener_;
    std::string tls_fingerprint_;
    bool started_ = false;
};

// A file named in Server.ini: an absolute path, or one relative to the server folder.
std::string ServerFile(const std::string& app_path, const std::string& name);

// The TLS certificate's fingerprint of a server folder, making its key and certificate when
// there are none.
std::string ServerTlsFingerprint(const std::string& app_path, const Settings& s);

// The database connection settings of a server folder.
db::Config DatabaseConfig(const std::string& app_path, const Settings& s, const std::string& password);

// The audit chain's key file and head file of a server folder.
std::string AuditKeyPath(const std::string& app_path, const Settings& s);
inline constexpr const char* kAuditHeadFile = "AuditHead";

// Takes the folder's run lock ("Server.lock"); -1 when another server of the folder holds it.
int TakeRunLock(const std::string& app_path);

// The directory of the running executable, with a trailing slash.
std::string ExecutableDir();

}  // namespace orvane::server
