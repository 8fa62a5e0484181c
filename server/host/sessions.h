#pragma once
// Logged-in sessions: "Login" issues a random token, every later command carries it.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane::server {

struct Session {
    std::string user_key;    // BaseUser.ID
    std::string login_name;  // BaseUser.Name
    std::string rights;      // DictUserGroup.RightsList
};

class Sessions {
public:
    explicit Sessions(std::chrono::seconds idle_expiry = std::chrono::hours(12),
                      std::chrono::seconds max_age = std::chrono::hours(24))
        : idle_(idle_expiry), max_age_(max_age) {}
    void SetIdleExpiry(std::chrono::seconds idle) { idle_ = idle; }
    // A session ends this long after its login, used or not.
    void SetMaxAge(std::chrono::seconds age) { max_age_ = age; }

    // A new session; returns its token (128 random bits as 32 hex digits).
    std::string Open(Session s);
    // The session of a token, refreshing its idle time; nothing for an unknown or expired token.
    std::optional<Session> Touch(const std::string& token);
    // Ends every session of a user (BaseUser.ID), as a new password must.
    void EndUser(const std::string& user_key);
    // Gives every session its user's rights as they now stand (user key -> rights list);
    // the sessions of users not listed end.
    void FollowRights(const std::unordered_map<std::string, std::string>& rights_of_user);
    std::size_t Count();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Session session;
        Clock::time_point opened;
        Clock::time_point last_used;
    };
    bool Expired(const Entry& e, Clock::time_point now) const;
    void Sweep(Clock::time_point now);

    std::chrono::seconds idle_;
    std::chrono::seconds max_age_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    Clock::time_point last_sweep_{};
};

}  // namespace orvane::server
