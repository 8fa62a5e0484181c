/*
 * Keeps failure counts and lock times for user keys and peers in two maps that share one mutex.
 * Admit refuses while either is locked, otherwise it counts the check as failed before its outcome
 * is known. The caller then reports back through Succeeded or TakeBack, which correct the counts
 * and recompute the lock. Without such a call the failure stands.
 */
#include "server/host/login_brake.h"

#include <algorithm>

namespace orvane::server {

void LoginBrake::SetRules(const Rules& rules) {
    std::lock_guard lock(mutex_);
    rules_ = rules;
}

void LoginBrake::Relock(Entry& e, int free) const {
    if (e.failures < free) {
        e.until = {};
        return;
    }
    // The first lockout, doubled for each failure past it, at most the longest.
    auto span = std::chrono::duration_cast<Clock::duration>(rules_.lock);
    const auto longest = std::chrono::duration_cast<Clock::duration>(rules_.max_lock);
    // With the default rules the 5th failure gives 30 s, the 6th 60 s, the 9th 480 s, and the 10th
    // would give 960 s but is cut to 900 s. Stopping at the longest span also keeps the doubling
    // from overflowing.
    for (int i = free; i < e.failures && span < longest; ++i) span *= 2;
    e.until = e.last + std::min(span, longest);
}

void LoginBrake::Count(Entry& e, int free, Clock::time_point now) const {
    if (Stale(e, now)) e = Entry{};
    ++e.failures;
    e.last = now;
    Relock(e, free);
}

bool LoginBrake::Stale(const Entry& e, Clock::time_point now) const {
    // The first test matters after SetRules has shortened max_lock: a lock set under the older
    // rules still runs to its end.
    return now >= e.until && now - e.last > rules_.max_lock;
}

long long LoginBrake::Admit(const std::string& key, const std::string& peer, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Sweep(now);
    Entry& k = keys_[key];
    Entry* p = peer.empty() ? nullptr : &peers_[peer];
    const Clock::time_point until = std::max(k.until, p ? p->until : Clock::time_point{});
    if (now < until) {
        // Whole seconds, rounded up: never "0 seconds" while still locked.
        return std::chrono::ceil<std::chrono::seconds>(until - now).count();
    }
    Count(k, rules_.free_per_key, now);
    if (p) Count(*p, rules_.free_per_peer, now);
    return 0;
}

void LoginBrake::Uncount(std::unordered_map<std::string, Entry>& map, const std::string& name, int free) {
    // Relock counts from the unchanged last time, so one failure fewer shortens the lock or lifts
    // it.
    if (auto it = map.find(name); it != map.end() && it->second.failures > 0) {
        --it->second.failures;
        Relock(it->second, free);
    }
}

void LoginBrake::Succeeded(const std::string& key, const std::string& peer) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
    Uncount(peers_, peer, rules_.free_per_peer);
}

void LoginBrake::TakeBack(const std::string& key, const std::string& peer) {
    std::lock_guard lock(mutex_);
    Uncount(keys_, key, rules_.free_per_key);
    Uncount(peers_, peer, rules_.free_per_peer);
}

void LoginBrake::Sweep(Clock::time_point now) {
    // Forgotten entries go at most once a minute, so a check stays cheap.
    if (now - last_sweep_ < std::chrono::minutes(1)) return;
    last_sweep_ = now;
    for (auto* map : {&keys_, &peers_}) {
        std::erase_if(*map, [&](const auto& e) { return e.second.failures == 0 || Stale(e.second, now); });
    }
}

}  // namespace orvane::server
