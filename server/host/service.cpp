/*
 * Writes, enables and removes the systemd unit that starts the server program with its home
 * folder. Installing and uninstalling both build the unit's path from the given folder and the
 * fixed service name, so they must be given the same folder. systemctl runs only when that folder
 * resolves to the system's one; elsewhere just the file is written or removed.
 */
#include "server/host/service.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "server/host/daemon.h"

namespace orvane::server {
namespace {

std::string UnitPath(const std::string& unit_dir) { return unit_dir + "/" + kServiceName + ".service"; }

bool IsSystemDir(const std::string& unit_dir) {
    return std::filesystem::weakly_canonical(unit_dir) == std::filesystem::path(kSystemUnitDir);
}

void Systemctl(const std::string& args) {
    // Best effort: a machine without systemd still gets the unit file.
    const std::string cmd = "systemctl " + args + " >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
}

}  // namespace

std::string ServiceUnitText(const ServiceUnit& unit) {
    std::string text = std::string("[Unit]\nDescription=") + kServiceDisplayName + "\nAfter=network.target\n";
    // systemd skips the start while this path is absent and does not count that as a failure.
    if (!unit.requires_file.empty()) text += "ConditionPathExists=" + unit.requires_file + "\n";
    text += "\n[Service]\nType=simple\n";
    if (!unit.user.empty()) text += "User=" + unit.user + "\n";
    text += "ExecStart=" + unit.executable + " --home " + unit.home + "\nWorkingDirectory=" + unit.home +
            "\nKillSignal=SIGTERM\nRestart=on-failure\nRestartSec=5\n"
            // What Server prints (started, stopped, why a start failed) goes to the journal.
            "StandardOutput=journal\nStandardError=journal\nSyslogIdentifier=" + kServiceName +
            "\nNoNewPrivileges=yes\nPrivateTmp=yes\nProtectSystem=strict\nReadWritePaths=" + unit.home +
            "\nUMask=0027\n\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

std::string InstallService(const std::string& executable, const std::string& home, const std::string& unit_dir) {
    const std::string path = UnitPath(unit_dir);
    std::ofstream out(path, std::ios::trunc);
    // The two empty fields leave out User= and ConditionPathExists=, so the service runs as root
    // and starts whenever enabled.
    out << ServiceUnitText({executable, home, "", ""});
    if (!out) throw std::runtime_error("无法写入 " + path);
    out.close();
    if (IsSystemDir(unit_dir)) {
        // The reload comes first so that systemd knows the new unit text before it is enabled.
        // Enabling alone does not start the service.
        Systemctl("daemon-reload");
        Systemctl(std::string("enable ") + kServiceName);
    }
    return std::string("Installed service ") + kServiceName + " (" + path + ")";
}

std::string UninstallService(const std::string& unit_dir) {
    const std::string path = UnitPath(unit_dir);
    if (IsSystemDir(unit_dir)) {
        // Must run while the unit file still exists; --now also stops the running service.
        Systemctl(std::string("disable --now ") + kServiceName);
    }
    if (!std::filesystem::remove(path)) return std::string("Service ") + kServiceName + " was not installed";
    if (IsSystemDir(unit_dir)) Systemctl("daemon-reload");
    return std::string("Removed service ") + kServiceName;
}

}  // namespace orvane::server
