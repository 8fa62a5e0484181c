#pragma once
// Logged-in sessions: "Login" issues a random token, every later command carries it. Sessions
// live in the database (ControlSession), so that every server of a site knows every session and a
// restart logs nobody out; only the token's SHA-256 is stored.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "server/db/database.h"

namespace orvane::server {

struct Session {
    std::string user_key;    // BaseUser.ID
    std::string login_name;  // BaseUser.Name, as it now stands
    std::string rights;      // DictUserGroup.RightsList of the user's group, as it now stands
};

class Sessions {
public:
    explicit Sessions(std::chrono::seconds idle_expiry = std::chrono::hours(12),
                      std::chrono::seconds max_age = std::chrono::hours(24))
        : idle_(idle_expiry), max_age_(max_age) {}
    void SetIdleExpiry(std::chrono::seconds idle) { idle_ = idle; }
    // A session ends this long after its login, used or not.
    void SetMaxAge(std::chrono::seconds age) { max_age_ = age; }

    // A new session of a user (BaseUser.ID); returns its token (128 random bits as 32 hex digits).
    std::string Open(db::Connection& c, const std::string& user_key);
    // The session of a token with its user's name and rights as they now stand, its idle time
    // refreshed; nothing for an unknown or expired token, or a user no longer there.
    std::optional<Session> Touch(db::Connection& c, const std::string& token);
    // Ends every session of a user (BaseUser.ID), as a new password must.
    void EndUser(db::Connection& c, const std::string& user_key);
    std::size_t Count(db::Connection& c);

    // How long a session may go unrefreshed in the database: a command refreshes its last use at
    // most this often, so that most commands only read.
    static constexpr std::chrono::seconds kRefreshEvery{60};

private:
    void Sweep(db::Connection& c);

    std::chrono::seconds idle_;
    std::chrono::seconds max_age_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_sweep_{};
};

// The SHA-256 (hex) a token is stored as.
std::string TokenHash(const std::string& token);

}  // namespace orvane::server
