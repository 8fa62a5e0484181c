/*
 * Keeps the logged-in sessions in memory, in one map from token to entry behind one mutex. Open
 * adds an entry, Touch renews it and hands out a copy, and EndUser and FollowRights end or change
 * entries by user. Expired and Sweep take no lock themselves, so their callers must already hold
 * it.
 */
#include "server/host/sessions.h"

#include <gcrypt.h>

#include "protocol/cipher.h"

namespace orvane::server {

std::string Sessions::Open(Session s) {
    protocol::InitCrypto();
    unsigned char raw[16];
    gcry_randomize(raw, sizeof raw, GCRY_STRONG_RANDOM);
    static const char* digits = "0123456789abcdef";
    std::string token;
    // Each byte becomes two digits, high half first: 0xA7 gives "a7".
    for (unsigned char b : raw) token += {digits[b >> 4], digits[b & 15]};
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    Sweep(now);
    entries_[token] = Entry{std::move(s), now, now};
    return token;
}

std::optional<Session> Sessions::Touch(const std::string& token) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    auto it = entries_.find(token);
    if (it == entries_.end()) return std::nullopt;
    if (Expired(it->second, now)) {
        entries_.erase(it);
        return std::nullopt;
    }
    it->second.last_used = now;
    return it->second.session;
}

void Sessions::EndUser(const std::string& user_key) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) { return e.second.session.user_key == user_key; });
}

// Use renews only the idle limit. With the default limits, a session touched every hour still ends
// once it is more than 24 hours old.
bool Sessions::Expired(const Entry& e, Clock::time_point now) const {
    return now - e.last_used > idle_ || now - e.opened > max_age_;
}

void Sessions::FollowRights(const std::unordered_map<std::string, std::string>& rights_of_user) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto now = rights_of_user.find(it->second.session.user_key);
        if (now == rights_of_user.end()) {
            it = entries_.erase(it);
        } else {
            // The next Touch returns these rights; copies handed out earlier keep the old ones.
            it->second.session.rights = now->second;
            ++it;
        }
    }
}

// Includes expired sessions that neither Touch nor Sweep has removed yet.
std::size_t Sessions::Count() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void Sessions::Sweep(Clock::time_point now) {
    // Expired sessions go at most once a minute, so logins stay cheap.
    if (now - last_sweep_ < std::chrono::minutes(1)) return;
    last_sweep_ = now;
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = Expired(it->second, now) ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace orvane::server
