/*
 * Reads Server.ini into a Settings object and converts the database password to and from its
 * stored form. Load sets the built-in keys, lets the ini parser pass each entry to OnValue, then
 * corrects a few values that are empty or out of range. Unknown keys are ignored. The password
 * stays enciphered in Settings until DecipherDbPassword is called with the wire key that
 * enciphered it.
 */
#include "server/host/settings.h"

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <thread>
#include <cstring>

#include "protocol/cipher.h"
#include "server/host/ext_script.h"

namespace orvane::server {
namespace {

// Stands in for a missing password: deciphering it gives no usable password.
constexpr const char* kPasswordFallback = "Missing";

// Section and key names match in any letter case, so "port" sets Port.
bool Eq(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

template <typename T>
void ReadNumber(const char* value, T& out) {
    // The whole text must be a number that fits T: "300" is taken, while "300s", "+5", an empty
    // text or a number too large leaves the default. A negative number parses too.
    T v{};
    const char* end = value + std::strlen(value);
    auto [p, ec] = std::from_chars(value, end, v);
    if (ec == std::errc() && p == end) out = v;  // otherwise keep the default
}

// The ini parser's callback; user is the Settings that Load passed in. When a key comes twice, the
// later readable value wins.
int OnValue(void* user, const char* section, const char* name, const char* value) {
    auto& s = *static_cast<Settings*>(user);
    if (Eq(section, "Host")) {
        // The switches IsLog and Tls are on just when the value starts with "1"; "true" or "yes"
        // leaves them off.
        if (Eq(name, "Port")) ReadNumber(value, s.Port);
        else if (Eq(name, "ExtDir")) s.ExtDir = value;
        else if (Eq(name, "IsLog")) s.IsLog = value[0] == '1';
        else if (Eq(name, "LogMaxMB")) ReadNumber(value, s.LogMaxMB);
        else if (Eq(name, "LogKeep")) ReadNumber(value, s.LogKeep);
        else if (Eq(name, "MinFreeDiskMB")) ReadNumber(value, s.MinFreeDiskMB);
        else if (Eq(name, "WireKey")) s.WireKey = value;
        else if (Eq(name, "ScriptKey")) s.ScriptKey = value;
        else if (Eq(name, "MaxFrameBytes")) ReadNumber(value, s.MaxFrameBytes);
        else if (Eq(name, "IdleTimeout")) ReadNumber(value, s.IdleTimeoutSeconds);
        else if (Eq(name, "MaxConnections")) ReadNumber(value, s.MaxConnections);
        else if (Eq(name, "MaxRunning")) ReadNumber(value, s.MaxRunning);
        else if (Eq(name, "CodePage")) s.CodePage = value;
        else if (Eq(name, "SessionIdleHours")) ReadNumber(value, s.SessionIdleHours);
        else if (Eq(name, "PasswordIterations")) ReadNumber(value, s.PasswordIterations);
        else if (Eq(name, "SessionMaxHours")) ReadNumber(value, s.SessionMaxHours);
        else if (Eq(name, "LoginFreeAttempts")) ReadNumber(value, s.LoginFreeAttempts);
        else if (Eq(name, "LoginPeerFreeAttempts")) ReadNumber(value, s.LoginPeerFreeAttempts);
        else if (Eq(name, "LoginLockSeconds")) ReadNumber(value, s.LoginLockSeconds);
        else if (Eq(name, "LoginLockMaxSeconds")) ReadNumber(value, s.LoginLockMaxSeconds);
        else if (Eq(name, "AuditKeyFile")) s.AuditKeyFile = value;
        else if (Eq(name, "PublishedDirs")) s.PublishedDirs = value;
        else if (Eq(name, "QueryTimeout")) ReadNumber(value, s.QueryTimeoutSeconds);
        else if (Eq(name, "ReportTimeout")) ReadNumber(value, s.ReportTimeoutSeconds);
        else if (Eq(name, "MaxAnswerRows")) ReadNumber(value, s.MaxAnswerRows);
        else if (Eq(name, "MaxAnswerBytes")) ReadNumber(value, s.MaxAnswerBytes);
        else if (Eq(name, "RequestTimeout")) ReadNumber(value, s.RequestTimeoutSeconds);
        else if (Eq(name, "MaxConnectionsPerAddress")) ReadNumber(value, s.MaxConnectionsPerAddress);
        else if (Eq(name, "MaxRequestBytes")) ReadNumber(value, s.MaxRequestBytes);
        else if (Eq(name, "Tls")) s.Tls = value[0] == '1';
        else if (Eq(name, "TlsCertificate")) s.TlsCertificate = value;
        else if (Eq(name, "TlsKey")) s.TlsKey = value;
    } else if (Eq(section, "DBMS")) {
        if (Eq(name, "Driver")) s.Driver = value;
        else if (Eq(name, "Source")) s.Source = value;
        else if (Eq(name, "User")) s.User = value;
        else if (Eq(name, "Password")) s.PasswordStored = value;
        else if (Eq(name, "Database")) s.Database = value;
        else if (Eq(name, "OdbcDriver")) s.OdbcDriver = value;
        else if (Eq(name, "Connections")) ReadNumber(value, s.Connections);
    }
    // Nonzero tells the parser that the entry was handled, which here includes entries of unknown
    // name.
    return 1;
}

}  // namespace

int Settings::RunningLimit() const {
    if (MaxRunning > 0) return MaxRunning;
    // hardware_concurrency may return 0 when the number is not known, and the floor of 8 covers
    // that. Two processors give 8, six give 24.
    return std::max(8, 4 * static_cast<int>(std::thread::hardware_concurrency()));
}

Settings Settings::Load(const std::string& app_path) {
    Settings s;
    s.WireKey = std::string(protocol::kDefaultWireKey);
    s.ScriptKey = std::string(kDefaultScriptKey);
    // The path is joined as it stands, so app_path must end with its separator.
    const std::string file = app_path + "Server.ini";
    // A missing or unreadable file leaves every default; a malformed line is skipped.
    ini_parse(file.c_str(), OnValue, &s);
    // Lowered first because the choice of Source compares exactly: "MSSQL" then gets the mssql
    // default. Any driver but mssql and postgresql gets the SQLite file name.
    std::transform(s.Driver.begin(), s.Driver.end(), s.Driver.begin(), ::tolower);
    if (s.Source.empty()) s.Source = s.Driver == "mssql" ? ".\\sqlexpress" : s.Driver == "postgresql" ? "localhost" : "ORVANE.db";
    // Settings{} supplies the declared default, so 0 or 1001 connections become 25 while 1000
    // stays. In the same way port 65536 becomes 1311.
    if (s.Connections <= 0 || s.Connections > 1000) s.Connections = Settings{}.Connections;
    if (s.Port <= 0 || s.Port > 65535) s.Port = 1311;
    if (s.MaxRequestBytes <= 0) s.MaxRequestBytes = Settings{}.MaxRequestBytes;
    return s;
}

std::string EncipherDbPassword(const std::string& wire_key, const std::string& password) {
    return protocol::Base64Encode(protocol::EncipherCfb8(wire_key, password));
}

std::string DecipherDbPassword(const std::string& wire_key, const std::string& stored) {
    // Both arms of the conditional give a temporary string, whose life the const reference extends
    // to the end of the function.
    const std::string& text = stored.empty() ? std::string(kPasswordFallback) : stored;
    return protocol::DecipherCfb8(wire_key, protocol::Base64Decode(text));
}

std::string LocalPath(std::string path) {
    // The default ".\Ext" becomes "./Ext".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace orvane::server
