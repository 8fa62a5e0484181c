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
    explicit Sessions(std::chrono::seconds idle_expiry = std::chrono::hours(12)) : idle_(idle_expiry) {}
    void SetIdleExpiry(std::chrono::seconds idle) { idle_ = idle; }

    // A new session; returns its token (128 random bits as 32 hex digits).
    std::string Open(Session s);
    // The session of a token, refreshing its idle time; nothing for an unknown or expired token.
    std::optional<Session> Touch(const std::string& token);
    std::size_t Count();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Session session;
        Clock::time_point last_used;
    };
    void Sweep(Clock::time_point now);

    std::chrono::seconds idle_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    Clock::time_point last_sweep_{};
};

}  // namespace orvane::server
