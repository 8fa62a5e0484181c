#pragma once
// Registering Server as the systemd service ORVANEServer.

#include <string>

namespace orvane::server {

// The unit file text for this executable and home folder.
std::string ServiceUnitText(const std::string& executable, const std::string& home);

// Writes the unit into unit_dir and, when unit_dir is the system's, reloads and enables it.
// Returns a line saying what was done; raises on failure.
std::string InstallService(const std::string& executable, const std::string& home, const std::string& unit_dir);
std::string UninstallService(const std::string& unit_dir);

inline constexpr const char* kSystemUnitDir = "/etc/systemd/system";

}  // namespace orvane::server
