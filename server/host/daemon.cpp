#include "server/host/daemon.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "protocol/codepage.h"
#include "protocol/compress.h"
#include "protocol/frame.h"
#include "server/db/catalog.h"
#include "server/db/sqlite/functions.h"
#include "server/schema/catalog.h"
#include "server/schema/constraints.h"
#include "server/schema/functions.h"
#include "protocol/log.h"
#include "server/host/dispatcher.h"
#include "server/host/site_schema.h"
#include "server/schema/texts.h"
#include "server/host/tls_identity.h"

namespace orvane::server {

using protocol::WriteLog;

std::string ExecutableDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string ServerFile(const std::string& app_path, const std::string& name) {
    const std::string path = LocalPath(name);
    return !path.empty() && path[0] == '/' ? path : app_path + path;
}

std::string ServerTlsFingerprint(const std::string& app_path, const Settings& s) {
    return EnsureTlsIdentity(ServerFile(app_path, s.TlsCertificate), ServerFile(app_path, s.TlsKey));
}

db::Config DatabaseConfig(const std::string& app_path, const Settings& s, const std::string& password) {
    db::Config c;
    c.driver = s.Driver;
    c.user = s.User;
    c.password = password;
    c.database = s.Database;
    c.odbc_driver = s.OdbcDriver;
    c.charset = s.CodePage;
    // The embedded database lives in the server folder unless an absolute path is given.
    c.source = s.Driver == "sqlite" ? ServerFile(app_path, s.Source) : s.Source;
    return c;
}

Daemon::Daemon() : ctx_(std::make_unique<ServerContext>()) {
    // The site's own functions (FGetCode, FGetNewSN), its names and the wording of its keys.
    schema::UseSiteSchema();
}

std::string AuditKeyPath(const std::string& app_path, const Settings& s) {
    return ServerFile(app_path, s.AuditKeyFile);
}

int TakeRunLock(const std::string& app_path) {
    const std::string path = app_path + "Server.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::shared_ptr<SiteScripts> LoadSiteScripts(const std::string& dir, std::string_view pass_phrase) {
    auto site = std::make_shared<SiteScripts>();
    site->scripts.Load(dir, pass_phrase);
    // No definition serves anybody before its rights are known.
    site->rights.Load(site->scripts);
    return site;
}

namespace {

// What the script files look like from outside: names, sizes and change times.
std::string ScriptFilesStamp(const std::string& dir) {
    std::string stamp;
    for (const char* name : {"GetPage", "GetSearch", "SingleSheet", "GetPivotRs", "GetSublist", "GetRs"}) {
        struct stat st {};
        const std::string path = dir + "/" + name + ".ext";
        if (::stat(path.c_str(), &st) != 0) {
            stamp += std::string(name) + ":-;";
            continue;
        }
        stamp += std::string(name) + ":" + std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                 std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamp;
}

}  // namespace

void Daemon::WatchScripts(std::string dir, std::string served) {
    // A change is taken once the files have stood still for a look, so that a set being copied
    // in is not read half new.
    constexpr auto kLook = std::chrono::seconds(1);
    std::string seen = served;
    std::unique_lock lock(watch_mutex_);
    while (!watch_stop_.wait_for(lock, kLook, [this] { return stopping_; })) {
        const std::string now = ScriptFilesStamp(dir);
        if (now == served) continue;
        if (now != seen) {
            seen = now;
            continue;
        }
        served = now;
        try {
            ctx_->SetSite(LoadSiteScripts(dir, ctx_->settings.ScriptKey));
            WriteLog("ExtReload at:" + protocol::NowText(), true);
        } catch (const std::exception& e) {
            // The scripts that loaded last serve on.
            WriteLog(std::string("ExtReload failed, the previous scripts serve on: ") + e.what(), true);
        }
    }
}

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
    protocol::SetLogRotation(static_cast<std::uint64_t>(std::max(0, s.LogMaxMB)) << 20, s.LogKeep);
    protocol::WireOptions wire;
    wire.key = s.WireKey;
    wire.max_payload = s.MaxFrameBytes;
    protocol::SetWire(wire);
    const std::string password = DecipherDbPassword(s.WireKey, s.PasswordStored);

    const std::string ext_dir = ServerFile(ctx.app_path, s.ExtDir);
    // Stamped before the load, so a change made while the server starts is still taken.
    std::string ext_stamp = ScriptFilesStamp(ext_dir);
    ctx.SetSite(LoadSiteScripts(ext_dir, s.ScriptKey));
    ctx.sessions.SetIdleExpiry(std::chrono::hours(s.SessionIdleHours));
    ctx.sessions.SetMaxAge(std::chrono::hours(s.SessionMaxHours));
    ctx.login_brake.SetRules({s.LoginFreeAttempts, s.LoginPeerFreeAttempts, std::chrono::seconds(s.LoginLockSeconds),
                              std::chrono::seconds(s.LoginLockMaxSeconds)});
    ctx.audit.Open(AuditKeyPath(ctx.app_path, s), ctx.app_path + kAuditHeadFile, true);
    protocol::SetSystemCodePage(s.CodePage);
    const db::Config database = DatabaseConfig(ctx.app_path, s, password);
    // Every connection meets a database of this server's schema version: an older one is
    // upgraded (the embedded one after a backup), a newer one or no site is refused.
    auto upgrade = [database](db::Connection& conn) {
        const int from = UpgradeSchema(conn, [&](int version) {
            if (database.driver == "sqlite")
                WriteLog("SchemaBackup:" + BackupBeforeUpgrade(database.source, version), true);
        });
        if (from == schema::CurrentSchemaVersion()) return;
        WriteLog("SchemaUpgrade:" + std::to_string(from) + "->" + std::to_string(schema::CurrentSchemaVersion()), true);
        db::Transaction tx(conn);
        WriteLog("SchemaLayouts:" + std::to_string(StoreReportLayouts(conn, ShippedLayoutsDir(), false)), true);
        tx.Commit();
    };
    try {
        upgrade(*db::Connect(database));
    } catch (const db::DbError& e) {
        // A database not reachable yet is met when the pool opens.
        if (e.kind() != db::DbError::Kind::Connect) throw;
    }
    ctx.pool = std::make_unique<ConnectionPool>(database, s.Connections,
                                                [upgrade](const db::Config& config) {
                                                    auto conn = db::Connect(config);
                                                    upgrade(*conn);
                                                    return conn;
                                                });
    ctx.running = std::make_unique<db::Gate>(s.RunningLimit());

    ListenerOptions net;
    net.max_connections = s.MaxConnections;
    net.max_per_address = s.MaxConnectionsPerAddress;
    net.idle_timeout = std::chrono::seconds(s.IdleTimeoutSeconds);
    net.request_timeout = std::chrono::seconds(s.RequestTimeoutSeconds);
    // The cipher text of an envelope does not compress: a payload beyond what the largest
    // envelope deflates to cannot be a request.
    net.max_payload = std::min<std::int64_t>(
        s.MaxFrameBytes, static_cast<std::int64_t>(protocol::DeflateBound(static_cast<std::size_t>(s.MaxRequestBytes))));
    net.workers = s.RunningLimit();
    if (s.Tls) {
        tls_fingerprint_ = ServerTlsFingerprint(ctx.app_path, s);
        net.tls_certificate = ServerFile(ctx.app_path, s.TlsCertificate);
        net.tls_key = ServerFile(ctx.app_path, s.TlsKey);
    }

    lock_fd_ = TakeRunLock(ctx.app_path);
    listener_ = std::make_unique<Listener>(
        [&ctx](protocol::Bytes payload, const std::string& peer) { return ServeRequest(ctx, std::move(payload), peer); }, net);
    listener_->Start(port_override ? *port_override : static_cast<std::uint16_t>(s.Port));
    started_ = true;
    stopping_ = false;
    watcher_ = std::thread([this, ext_dir, ext_stamp = std::move(ext_stamp)] { WatchScripts(ext_dir, ext_stamp); });

    WriteLog("Start at:" + protocol::NowText(), true);
    if (s.Tls) WriteLog("TlsFingerprint:" + tls_fingerprint_, true);
    WriteLog("HostPort:" + std::to_string(s.Port));
    WriteLog("DBMSSource:" + s.Source);
    WriteLog("DBMSUser:" + s.User);
    // The password itself never reaches the log.
    WriteLog(std::string("DBMSPassword:") + (password.empty() ? "" : "******"));
}

void Daemon::Stop() {
    {
        std::lock_guard lock(watch_mutex_);
        stopping_ = true;
    }
    watch_stop_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (listener_) listener_->Stop();
    started_ = false;
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    try {
        if (ctx_->pool) ctx_->pool->DisConnDB();
    } catch (const std::exception&) {
        // Closing goes on whatever the log or a connection says.
    }
    try {
        WriteLog("Stop at:" + protocol::NowText(), true);
    } catch (const std::exception&) {
        // Stopping must finish even when the log folder has gone.
    }
}

}  // namespace orvane::server
