#pragma once
// Registering Server as the systemd service ORVANEServer.

#include <string>

namespace orvane::server {

// What the unit runs and as whom.
struct ServiceUnit {
    std::string executable;
    std::string home;           // the server folder (--home), the only place it may write
    std::string user;           // empty: root
    std::string requires_file;  // empty: starts whenever enabled; else only once this file exists
};

// The unit file text: the service sandboxed to its folder, its output in the journal.
std::string ServiceUnitText(const ServiceUnit& unit);

// Writes the unit into unit_dir and, when unit_dir is the system's, reloads and enables it.
// Returns a line saying what was done; raises on failure.
std::string InstallService(const std::string& executable, const std::string& home, const std::string& unit_dir);
std::string UninstallService(const std::string& unit_dir);

inline constexpr const char* kSystemUnitDir = "/etc/systemd/system";

}  // namespace orvane::server
