#pragma once
// What every handler shares: settings, scripts, the pool. Written at start, read afterwards;
// only the scripts are replaced while running.

#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>

#include "protocol/records.h"
#include "server/commands/audit.h"
#include "server/host/ext_script.h"
#include "server/db/hand_off.h"
#include "server/host/login_brake.h"
#include "server/host/pool.h"
#include "server/host/rights.h"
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

// The tables each query definition reads, learnt on its first use (where the database can tell).
class DefinitionTables {
public:
    using Tables = std::shared_ptr<const std::set<std::string>>;
    // False when not learnt yet; a learnt null means "no bound".
    bool Get(const std::string& key, Tables& out) const {
        std::lock_guard lock(mutex_);
        const auto it = known_.find(key);
        if (it == known_.end()) return false;
        out = it->second;
        return true;
    }
    void Put(const std::string& key, Tables tables) {
        std::lock_guard lock(mutex_);
        known_.emplace(key, std::move(tables));
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Tables> known_;
};

// The site's scripts and what is learnt from them. Replaced whole when the files change; a
// call keeps the set it started with.
struct SiteScripts {
    ExtScripts scripts;
    RightsCatalogue rights;
    DefinitionTables definition_tables;
};

// Reads the six scripts of dir and their catalogues; raises when a file is missing or a script
// does not load, so that a broken set never serves.
std::shared_ptr<SiteScripts> LoadSiteScripts(const std::string& dir, std::string_view pass_phrase);

struct ServerContext {
    std::string app_path;  // with trailing slash
    Settings settings;
    std::shared_ptr<SiteScripts> Site() const {
        std::lock_guard lock(site_mutex_);
        return site_;
    }
    void SetSite(std::shared_ptr<SiteScripts> site) {
        std::lock_guard lock(site_mutex_);
        site_ = std::move(site);
    }
    std::unique_ptr<ConnectionPool> pool;  // opened lazily by the first command that needs it
    std::unique_ptr<db::Gate> running;         // turns to execute a command (none: no limit)
    Sessions sessions;
    LoginBrake login_brake;
    AuditTrail audit;  // opened at start
    CommonSetsCopy common_sets;

  private:
    mutable std::mutex site_mutex_;
    std::shared_ptr<SiteScripts> site_;
};

}  // namespace orvane::server
