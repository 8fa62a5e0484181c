#pragma once
// The brake on password guessing. Wrong passwords are counted per user key and per client
// address; past the free attempts each further one locks that key or address for a time that
// doubles up to a maximum, and while locked even the right password is refused. A check is
// counted as wrong when it is admitted, so guesses sent in parallel cannot all slip in before
// the first of them failed.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

class LoginBrake {
public:
    using Clock = std::chrono::steady_clock;
    struct Rules {
        int free_per_key = 5;
        int free_per_peer = 20;
        std::chrono::seconds lock{30};       // the first lockout
        std::chrono::seconds max_lock{900};  // the longest; failures are forgotten after as long without one
    };

    void SetRules(const Rules& rules);

    // Admits a password check of key from peer (empty: no address known) and counts it as
    // wrong; returns 0. While the key or the peer is locked: the seconds left, nothing counted.
    long long Admit(const std::string& key, const std::string& peer, Clock::time_point now = Clock::now());
    // The admitted check was right: the key starts afresh, and the peer's count is taken back.
    void Succeeded(const std::string& key, const std::string& peer);
    // The admitted check could not be made (the database failed): both counts are taken back.
    void TakeBack(const std::string& key, const std::string& peer);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last{};   // the last counted check
        Clock::time_point until{};  // locked until
    };
    void Count(Entry& e, int free, Clock::time_point now) const;
    void Relock(Entry& e, int free) const;
    void Uncount(std::unordered_map<std::string, Entry>& map, const std::string& name, int free);
    bool Stale(const Entry& e, Clock::time_point now) const;
    void Sweep(Clock::time_point now);

    std::mutex mutex_;
    Rules rules_;
    std::unordered_map<std::string, Entry> keys_, peers_;
    Clock::time_point last_sweep_{};
};

}  // namespace orvane::server
