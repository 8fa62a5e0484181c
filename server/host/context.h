#pragma once
// What every handler shares: settings, scripts, the pool. Written at start, read afterwards.

#include <memory>
#include <mutex>
#include <string>

#include "protocol/records.h"
#include "server/commands/audit.h"
#include "server/host/ext_script.h"
#include "server/db/hand_off.h"
#include "server/host/login_brake.h"
#include "server/host/pool.h"
#include "server/host/sessions.h"
#include "server/host/settings.h"

namespace orvane::server {

// The server's copy of the last "GetCommonSets" answer; readers never see a half-written copy.
class CommonSetsCopy {
public:
    protocol::TCommonSets Get() const {
        std::lock_guard lock(mutex_);
        return sets_;
    }
    void Set(const protocol::TCommonSets& sets) {
        std::lock_guard lock(mutex_);
        sets_ = sets;
    }

private:
    mutable std::mutex mutex_;
    protocol::TCommonSets sets_;
};

struct ServerContext {
    std::string app_path;  // with trailing slash
    Settings settings;
    ExtScripts scripts;
    std::unique_ptr<ConnectionPool> pool;  // opened lazily by the first command that needs it
    std::unique_ptr<db::Gate> running;         // turns to execute a command (none: no limit)
    Sessions sessions;
    LoginBrake login_brake;
    AuditTrail audit;  // opened at start
    CommonSetsCopy common_sets;
};

}  // namespace orvane::server
