/*
 * Issues, checks and ends login sessions kept as rows of ControlSession. Open hands the caller a
 * random token and stores its hash, so Touch hashes the token it is given and finds the row by
 * that. Both expiry limits are measured by the database's clock, in whole seconds. Besides the
 * limits, the object keeps the time of the last sweep, guarded by the mutex.
 */
#include "server/host/sessions.h"

#include <gcrypt.h>

#include "protocol/cipher.h"

namespace orvane::server {
namespace {

// The high half of a byte comes first, so 0x3f becomes "3f". Letters are lower case, which Touch's
// check of a token's characters relies on.
std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
    return out;
}

}  // namespace

std::string TokenHash(const std::string& token) {
    protocol::InitCrypto();
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, token.data(), token.size());
    return Hex(digest, sizeof digest);
}

std::string Sessions::Open(db::Connection& c, const std::string& user_key) {
    protocol::InitCrypto();
    unsigned char raw[16];
    gcry_randomize(raw, sizeof raw, GCRY_STRONG_RANDOM);
    const std::string token = Hex(raw, sizeof raw);
    Sweep(c);
    c.Execute("insert into ControlSession(TokenHash,UserID) values(?,?)",
              {db::Param::Str(TokenHash(token)), db::Param::Int(std::stoll(user_key))});
    return token;
}

std::optional<Session> Sessions::Touch(db::Connection& c, const std::string& token) {
    // Tokens are 32 hex digits; anything else is no session's, and costs no query.
    if (token.size() != 32 || token.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    std::int64_t id = 0, age = 0, idle = 0;
    Session s;
    {
        // The inner joins drop a session whose user or group row is gone. The block ends the
        // cursor's life before the delete or update below uses the same connection.
        auto row = c.Open(
            "select S.ID,S.UserID,U.Name,G.RightsList,datediff(second,S.Opened,GETDATE()),"
            "datediff(second,S.LastUsed,GETDATE()) from ControlSession S inner join BaseUser U on U.ID=S.UserID "
            "inner join DictUserGroup G on G.ID=U.UserGroupID where S.TokenHash=?",
            {db::Param::Str(TokenHash(token))});
        if (!row->Next()) return std::nullopt;
        id = row->Int(0);
        s = Session{row->Text(1), row->Text(2), row->Text(3)};
        age = row->Int(4);
        idle = row->Int(5);
    }
    // With the default limits a session ends at 43200 idle seconds or 86400 seconds after login,
    // even when no sweep has removed its row yet.
    if (idle >= idle_.count() || age >= max_age_.count()) {
        c.Execute("delete from ControlSession where ID=?", {db::Param::Int(id)});
        return std::nullopt;
    }
    // A command 59 seconds after the last refresh writes nothing, one at 60 does.
    if (idle >= kRefreshEvery.count())
        c.Execute("update ControlSession set LastUsed=GETDATE() where ID=?", {db::Param::Int(id)});
    return s;
}

void Sessions::EndUser(db::Connection& c, const std::string& user_key) {
    c.Execute("delete from ControlSession where UserID=?", {db::Param::Int(std::stoll(user_key))});
}

std::size_t Sessions::Count(db::Connection& c) {
    auto row = c.Open("select count(*) from ControlSession");
    return row->Next() ? static_cast<std::size_t>(row->Int(0)) : 0;
}

void Sessions::Sweep(db::Connection& c) {
    // Expired sessions go at most once a minute, so logins stay cheap.
    {
        // The time is set under the lock and before the delete, so of several logins at once one
        // sweeps and the others return. The delete itself runs without the lock.
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_sweep_ < std::chrono::minutes(1)) return;
        last_sweep_ = now;
    }
    c.Execute("delete from ControlSession where datediff(second,LastUsed,GETDATE())>=? or "
              "datediff(second,Opened,GETDATE())>=?",
              {db::Param::Int(idle_.count()), db::Param::Int(max_age_.count())});
}

}  // namespace orvane::server
