#pragma once
// The site database's schema version, its upgrades, and a new empty site.

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/database.h"

namespace orvane::server {

// A database the server must not serve: no site in it, newer than the server, or an upgrade that
// failed (and changed nothing).
class SchemaError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// 0: no site tables; 1: a site from before versions were recorded; else its highest version.
int SchemaVersion(db::Connection& conn);

// Brings the database to the current version in one transaction. `before(from)` runs first, only
// when there is something to apply (the embedded database's backup); it may throw to stop.
// Answers the version found. Raises SchemaError for a database it must not serve.
int UpgradeSchema(db::Connection& conn, const std::function<void(int from)>& before);

// The report layouts of `dir` (<ReportName>.layout) as stored layouts. Existing reports keep
// theirs unless `replace`; answers how many were stored.
int StoreReportLayouts(db::Connection& conn, const std::filesystem::path& dir, bool replace);

// The serial prefixes a new site starts with (ControlSn.SnPre), by table.
std::map<std::string, std::string> SerialPrefixes();
// A serial counter for every table that has none; answers how many were added.
int AddSerialCounters(db::Connection& conn);

// The lists of DictList the screens rely on, in the order a new site gets them.
struct FixedListEntry {
    std::string list, key, value;
    int order;
};
std::vector<FixedListEntry> FixedLists();

// Makes the embedded database when it is missing, the schema in an empty PostgreSQL database (a
// SQL Server database needs its schema made by its own scripts), upgrades an older one, gives an empty site its fixed lists, the
// administrator (user key 1, "admin") and the shipped layouts, and sets the administrator's
// password. Answers one line per thing done.
std::vector<std::string> InitSite(db::Config config, const std::string& admin_password,
                                  const std::filesystem::path& layouts);

// Copies the embedded database beside itself before an upgrade from `from`; answers the copy's path.
std::string BackupBeforeUpgrade(const std::string& db_file, int from);

// Where the shipped report layouts are: "Reports" beside the server program.
std::filesystem::path ShippedLayoutsDir();

}  // namespace orvane::server
