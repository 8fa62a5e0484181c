#pragma once
// Server.ini: read once at start, read-only afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "server/db/database.h"

namespace orvane::server {

struct Settings {
    // [Host]
    int Port = 1311;
    std::string ExtDir = ".\\Ext";
    bool IsLog = false;
    // Server.log is moved aside at LogMaxMB (0: never), keeping LogKeep old files.
    int LogMaxMB = 100;
    int LogKeep = 5;
    // Server --check fails below this much free space where the data and the log live.
    int MinFreeDiskMB = 1024;
    std::string WireKey;    // 24 characters; default the built-in wire phrase
    std::string ScriptKey;  // 22 characters; default the built-in script phrase
    std::int64_t MaxFrameBytes = std::int64_t{1} << 30;
    int IdleTimeoutSeconds = 300;
    int MaxConnections = 1024;
    // Commands executing at once (the rest wait their turn, first come first served);
    // 0: four per processor, at least 8.
    int MaxRunning = 0;
    std::string CodePage = "UTF-8";  // the code page of the database's texts
    int SessionIdleHours = 12;       // a session unused this long must log in again
    int PasswordIterations = 20000;  // PBKDF2 rounds of newly stored password hashes
    int SessionMaxHours = 24;        // a session this old must log in again, however busy
    // Wrong passwords allowed per user key and per client address before a lockout of
    // LoginLockSeconds, which doubles with each further one up to LoginLockMaxSeconds.
    int LoginFreeAttempts = 5;
    int LoginPeerFreeAttempts = 20;
    int LoginLockSeconds = 30;
    int LoginLockMaxSeconds = 900;
    // The audit chain's key, relative to AppPath unless absolute (made on first start).
    std::string AuditKeyFile = "AuditKey";
    // Folders below AppPath that "GetFile"/"GetFileInfo"/"PutFile" may reach (comma list).
    std::string PublishedDirs = "ClientUpgrade";
    // The budget of one query: seconds for lists, look-ups and sheets, and for record sets and
    // cross tabs (reports); rows and packet bytes of one answer.
    int QueryTimeoutSeconds = 10;
    int ReportTimeoutSeconds = 120;
    std::int64_t MaxAnswerRows = 500000;
    std::int64_t MaxAnswerBytes = std::int64_t{256} << 20;
    // Requests: whole within RequestTimeout seconds of their first byte, at most
    // MaxConnectionsPerAddress connections from one address (0: no cap), an envelope of at
    // most MaxRequestBytes once inflated.
    int RequestTimeoutSeconds = 120;
    int MaxConnectionsPerAddress = 32;
    std::int64_t MaxRequestBytes = protocol::kDefaultMaxRequestBytes;
    // TLS 1.3 around every frame, with this certificate and key (made on first start).
    bool Tls = false;
    std::string TlsCertificate = "Server.crt";
    std::string TlsKey = "Server.key";
    // [DBMS]
    std::string Driver = "sqlite";
    std::string Source;  // default depends on Driver: "ORVANE.db", "localhost" or ".\sqlexpress"
    std::string User = "sa";
    std::string PasswordStored;  // as written in the file (Base64 of CFB-8)
    std::string Database = "ORVANE";
    std::string OdbcDriver = "FreeTDS";
    int Connections = 25;  // connections of the pool

    // MaxRunning, or its automatic value.
    int RunningLimit() const;

    // Reads AppPath + "Server.ini"; a missing file or key leaves the default.
    static Settings Load(const std::string& app_path);
};

// The stored form of the database password and back (Base64 of Triple DES CFB-8).
std::string EncipherDbPassword(const std::string& wire_key, const std::string& password);
std::string DecipherDbPassword(const std::string& wire_key, const std::string& stored);

// Backslashes of Windows-style relative paths become slashes.
std::string LocalPath(std::string path);

}  // namespace orvane::server
