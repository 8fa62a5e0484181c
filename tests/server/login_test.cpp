// Login, sessions, settings, files, report layouts and blobs against a real server on the demo site.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/dataset.h"
#include "protocol/log.h"
#include "protocol/records.h"
#include "server/host/credentials.h"
#include "server/host/login_brake.h"
#include "server/host/sessions.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }

std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// A user of a given rights list, logging in with key 900+n and password "pw".
void AddUser(SiteServer& site, int n, const std::string& rights, bool with_office = true) {
    // One number serves as the ID in all three tables, so n = 2 makes group, person and user 902.
    // The user logs in with the key 902 but bears the name user902, which is what CorPwd takes.
    const std::string id = std::to_string(900 + n);
    // The client sends the MD5 digest of a password rather than the password, so the stored hash
    // is made from that digest. Hashing plain "pw" here would make every login of these users
    // fail.
    const std::string hash = server::HashPassword(Md5Hex("pw"), 1000);
    std::string sql =
        "insert into DictUserGroup (ID,Name,RightsList) values (" + id + ",'组" + id + "','" + rights + "');";
    // Without an office and person type these point at nothing; the login still works.
    const std::string office = with_office ? "(select min(ID) from BaseOffice)" : "-1";
    const std::string type = with_office ? "(select min(ID) from DictPersonnelType)" : "-1";
    sql += "insert into BasePersonnel (ID,Name,OfficeID,PersonnelTypeID) values (" + id + ",'员工" + id + "'," +
           office + "," + type + ");";
    // The user row points at the group and the person by the same id, so those two rows are
    // inserted before it.
    sql += "insert into BaseUser (ID,Name,Password,UserGroupID,PersonnelID) values (" + id + ",'user" + id + "','" +
           hash + "'," + id + "," + id + ");";
    site.ExecUnchecked(sql);
}

TEST(Login, AnswersWhoTheUserIsAndATokenAndRefusesBadCredentialsAlike) {
    SiteServer site;
    AddUser(site, 1, "110000", false);
    const Answer ok = CallOnce(site.port(), "Login", {S("1"), S(Md5Hex(kAdminPassword))});
    ASSERT_TRUE(protocol::IsSuccess(ok.out)) << Message(ok);
    ASSERT_EQ(ok.out.size(), 8u);
    protocol::TLoginInfo info;
    protocol::FromAnswerParams(ok.out, info);
    EXPECT_EQ(info.Rights, "All");
    EXPECT_GE(ok.out[7].Text.size(), 32u);  // 128-bit token

    // A wrong password, a key that names nobody, a key carrying SQL and an empty pair must all get
    // the same text; a different answer for one of them would tell a caller which keys exist.
    for (const auto& [key, pw] : std::vector<std::pair<std::string, std::string>>{
             {"1", "wrong"}, {"424242", kAdminPassword}, {"1' or '1'='1", kAdminPassword}, {"", ""}}) {
        const Answer bad = CallOnce(site.port(), "Login", {S(key), S(Md5Hex(pw))});
        EXPECT_EQ(Message(bad), "帐号错误") << key;
    }
    // The stored hash itself is not a password.
    const std::string stored = site.Value("select Password from BaseUser where ID=1");
    // The stored text is sent in place of the digest, without Md5Hex, so somebody who has read the
    // table cannot log in with what it holds.
    EXPECT_TRUE(server::IsPasswordHash(stored));
    EXPECT_EQ(Message(CallOnce(site.port(), "Login", {S("1"), S(stored)})), "帐号错误");

    const Answer no_office = CallOnce(site.port(), "Login", {S("901"), S(Md5Hex("pw"))});
    ASSERT_TRUE(protocol::IsSuccess(no_office.out)) << Message(no_office);
    // info is reused from the first login, so the two empty fields below must come from this
    // answer and not be left over.
    protocol::FromAnswerParams(no_office.out, info);
    EXPECT_EQ(info.PersonnelType, "");
    EXPECT_EQ(info.Office, "");
}

TEST(Login, CorPwdVerifiesTheOldPasswordAndStoresANewHash) {
    SiteServer site;
    AddUser(site, 2, "110000");
    // Login also keeps the token it gets, and Call sends the latest one when none is given. The
    // CorPwd calls below therefore run in this user's session.
    const std::string token = site.Login("902", "pw");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(Message(site.Call("CorPwd", {S("user902"), S(Md5Hex("nope")), S(Md5Hex("new"))})), "原密码错误");
    // Old equal to new succeeds and the password stays usable.
    EXPECT_TRUE(protocol::IsSuccess(site.Call("CorPwd", {S("user902"), S(Md5Hex("pw")), S(Md5Hex("pw"))}).out));
    // Besides checking the password, this login leaves a fresh token for the next CorPwd call.
    EXPECT_FALSE(site.Login("902", "pw").empty());
    EXPECT_TRUE(protocol::IsSuccess(site.Call("CorPwd", {S("user902"), S(Md5Hex("pw")), S(Md5Hex("n3w"))}).out));
    EXPECT_TRUE(site.Login("902", "pw").empty());
    EXPECT_FALSE(site.Login("902", "n3w").empty());
    EXPECT_TRUE(server::IsPasswordHash(site.Value("select Password from BaseUser where ID=902")));
}

TEST(Login, DataCommandsNeedAValidTokenAndRunNoSqlWithout) {
    SiteServer site;
    const std::string token = site.Login();
    ASSERT_FALSE(token.empty());
    const std::vector<std::string> commands = {"GetColumnsSets", "SetColumnsSets", "GetPage", "GetRs",
                                               "GetReportFormat", "GetBlob", "CorPwd", "PutFile"};
    // Remembering the log's length lets the search below look only at what the loop adds, not at
    // anything logged while the server started or the admin logged in.
    const auto log_before = site.server().ReadLog().size();
    for (const auto& cmd : commands) {
        // A token travels as the last parameter. CallOnce adds none, so "x" stands in its place
        // here; the second call sends one of the right shape, 32 hex digits, that was not issued.
        // Both must be refused in the same words.
        EXPECT_EQ(Message(CallOnce(site.port(), cmd, {S("x")})), "未登录或登录已过期，请重新登录") << cmd;
        EXPECT_EQ(Message(site.Call(cmd, {S("x")}, "0123456789abcdef0123456789abcdef")),
                  "未登录或登录已过期，请重新登录")
            << cmd;
    }
    const std::string later = site.server().ReadLog().substr(log_before);
    // Both marks are looked for because either one in the log would mean that a statement was run
    // for a caller who is not logged in.
    EXPECT_EQ(later.find("tempsql:"), std::string::npos);
    EXPECT_EQ(later.find("Tmpsql:"), std::string::npos);

    // Unknown commands are answered by name, with or without a token.
    EXPECT_TRUE(site.Call("NoSuchThing", {}).out.empty());
    EXPECT_EQ(site.Call("NoSuchThing", {}).command, "NoSuchThing");

    // Expiry: an idle session is gone.
    site.server().daemon().Context().sessions.SetIdleExpiry(std::chrono::seconds(0));
    // The pause makes the idle time surely greater than the limit of zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Message(site.Call("GetColumnsSets", {S("g")})), "未登录或登录已过期，请重新登录");
}

// ----------------------------------------------------------------------- the brake on guessing

constexpr const char* kLocked = "密码错误次数过多，请";
const std::string kNotLoggedIn = "未登录或登录已过期，请重新登录";

// Hashes the password as a client would and folds the outcome into one string: "ok" for a success,
// otherwise the server's message, so that tests can compare a single value.
std::string LoginMessage(const SiteServer& site, const std::string& key, const std::string& password) {
    const Answer a = CallOnce(site.port(), "Login", {S(key), S(Md5Hex(password))});
    return protocol::IsSuccess(a.out) ? "ok" : Message(a);
}

// Checks only the text before and after the number of seconds, because that number depends on how
// long the test has been running.
bool IsLocked(const std::string& message) {
    return message.rfind(kLocked, 0) == 0 && message.find("秒后再试") != std::string::npos;
}

TEST(LoginBrake, LockoutsDoubleUpToTheLongestAndQuietTimeForgetsThem) {
    using namespace std::chrono;
    // Admit returns 0 when a check may go ahead, otherwise the seconds still to wait. It counts
    // the check as a failure in advance; Succeeded or TakeBack undoes that afterwards, so an Admit
    // with neither stands for a wrong password.
    server::LoginBrake brake;
    // The rules in order: free checks per key, free checks per address, the first lockout and the
    // longest one. With 100 per address only the key's limit matters in this part.
    brake.SetRules({3, 100, seconds(30), seconds(100)});
    // The time is an argument of Admit, so the test moves it by hand and does not have to sleep
    // through lockouts.
    const auto t0 = server::LoginBrake::Clock::time_point{} + hours(1000);
    // Three free checks, then 30 s, 60 s, 100 s (not 120), 100 s.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(brake.Admit("7", "", t0 + seconds(i)), 0) << i;
    // The third check at t0+2 s started a lockout of 30 s, which ends at t0+32 s; at t0+3 s that
    // leaves 29.
    EXPECT_EQ(brake.Admit("7", "", t0 + seconds(3)), 29);  // locked from the third failure on
    EXPECT_EQ(brake.Admit("8", "", t0 + seconds(3)), 0);   // another key is not
    // Exactly the end of the first lockout, at which a check is let through again.
    auto t = t0 + seconds(2 + 30);
    for (const int lock : {60, 100, 100}) {
        // Let through at the moment the previous lockout ends, and counted as one more failure,
        // which starts the next and longer lockout.
        EXPECT_EQ(brake.Admit("7", "", t), 0);
        // One millisecond before the end the answer is still 1, not 0, since the wait is rounded
        // up to whole seconds. The refused check does not prolong the lockout either: the next
        // round is admitted right at its end.
        EXPECT_EQ(brake.Admit("7", "", t + seconds(lock) - milliseconds(1)), 1) << lock;
        t += seconds(lock);
    }
    // After the longest lockout and as long again without a failure, the key starts afresh.
    t += seconds(101);
    // The last failure is now 201 s back: its lockout of 100 s plus the 101 s added above. Three
    // checks are free again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(brake.Admit("7", "", t), 0) << i;
    // The lockout is back at its first length of 30 s, so the doubling was forgotten along with
    // the count.
    EXPECT_EQ(brake.Admit("7", "", t), 30);

    // A success starts the key afresh and takes the peer's count back.
    brake.SetRules({3, 3, seconds(30), seconds(100)});
    // Two checks a round stay below the limit of three only if each round starts from zero. Were
    // the counts kept, the first check of the second round would be the third failure and the next
    // one would be refused.
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(brake.Admit("9", "10.0.0.1", t), 0);
        EXPECT_EQ(brake.Admit("9", "10.0.0.1", t), 0);
        // One call for each Admit above, because each takes one check back from the address, whose
        // limit is now three as well.
        brake.Succeeded("9", "10.0.0.1");
        brake.Succeeded("9", "10.0.0.1");
    }
    // A check that could not be made (the database failed) counts for neither.
    for (int i = 0; i < 5; ++i) {
        // Five checks would pass the limit of three for both the key and the address; each is
        // taken back, so none is refused.
        EXPECT_EQ(brake.Admit("15", "10.0.0.1", t), 0);
        brake.TakeBack("15", "10.0.0.1");
    }
    // Failures from one address lock it for every key, even one that never failed.
    for (const char* key : {"11", "12", "13"}) EXPECT_EQ(brake.Admit(key, "10.0.0.1", t), 0) << key;
    // Keys 11, 12 and 13 failed once each, too few to lock any of them, but together they reach
    // the address's limit of three. The full 30 s also shows that the rounds above left nothing
    // counted against this address.
    EXPECT_EQ(brake.Admit("14", "10.0.0.1", t), 30);
    EXPECT_EQ(brake.Admit("14", "10.0.0.2", t), 0);
}

TEST(Login, WrongPasswordsLockTheKeyAndThenEvenTheRightOneIsRefused) {
    // All logins here come from one address, so its limit is set out of reach and only the key's
    // limit of three can act. A lockout of 600 s does not run out while the test is running.
    SiteServer site("[Host]\nLoginFreeAttempts=3\nLoginPeerFreeAttempts=1000\nLoginLockSeconds=600\n");
    AddUser(site, 1, "110000");
    // A real user and a key that names nobody answer alike: three times "帐号错误", then locked.
    for (const std::string key : {"901", "424242"}) {
        SCOPED_TRACE(key);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginMessage(site, key, "wrong"), "帐号错误") << i;
        // For 901 this is the right password, and it is refused all the same. Letting it through
        // would tell a guesser that the guess was right, even during a lockout.
        EXPECT_TRUE(IsLocked(LoginMessage(site, key, "pw")));
        EXPECT_TRUE(IsLocked(LoginMessage(site, key, "wrong")));
    }
    // Another spelling of the same key is the same key.
    for (const char* key : {"+901", "0901"}) EXPECT_TRUE(IsLocked(LoginMessage(site, key, "pw"))) << key;
    // Other users are not locked.
    EXPECT_EQ(LoginMessage(site, "1", kAdminPassword), "ok");

    // A success starts the count afresh.
    AddUser(site, 2, "110000");
    // Six wrong passwords in all, twice the limit of three, yet no lockout, because the success
    // that ends each round clears the count.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(LoginMessage(site, "902", "wrong"), "帐号错误");
        EXPECT_EQ(LoginMessage(site, "902", "pw"), "ok") << round;
    }
}

TEST(Login, OneAddressGuessingAtManyKeysIsLocked) {
    // The reverse of the test before: the key's limit is out of reach, and four failures lock the
    // address.
    SiteServer site("[Host]\nLoginFreeAttempts=100\nLoginPeerFreeAttempts=4\nLoginLockSeconds=600\n");
    // Right passwords do not count against the address.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(LoginMessage(site, "1", kAdminPassword), "ok") << i;
    // One failure for each key, including "abc", which is not even a number; keys that name nobody
    // count against the address too.
    for (const char* key : {"1", "2", "3", "abc"}) EXPECT_EQ(LoginMessage(site, key, "wrong"), "帐号错误") << key;
    // Key 1 has failed only once and the password is right, so only the lock on the address can
    // refuse this.
    EXPECT_TRUE(IsLocked(LoginMessage(site, "1", kAdminPassword)));
}

TEST(Login, UnknownKeysCostTheSameWorkAsKnownOnes) {
    SiteServer site;
    const std::string stored = site.Value("select Password from BaseUser where ID=1");
    // The rounds stand as a number after the first '$' of the stored hash; stoull stops reading at
    // the first character that is not a digit.
    const std::uint64_t rounds = std::stoull(stored.substr(stored.find('$') + 1));
    ASSERT_EQ(rounds, 20000u);  // the demo's hashes have the default rounds, as the server's dummy
    // The server runs inside the test's process, so the growth of its counter of hashing rounds
    // during one login is the work that login cost.
    auto work = [&](const std::string& key) {
        const std::uint64_t before = server::PasswordRoundsDone();
        EXPECT_EQ(LoginMessage(site, key, "wrong"), "帐号错误") << key;
        return server::PasswordRoundsDone() - before;
    };
    EXPECT_EQ(work("1"), rounds);
    // If an unknown or malformed key skipped the hashing, its answer would come sooner and give
    // away that there is no such user. The server spends the same 20000 rounds on these.
    for (const char* key : {"424242", "-1", "abc", "1' or '1'='1", ""}) EXPECT_EQ(work(key), rounds) << key;
}

TEST(Login, CorPwdChangesOnlyTheSessionsOwnPasswordAndWrongOnesCount) {
    SiteServer site("[Host]\nLoginFreeAttempts=2\nLoginPeerFreeAttempts=1000\nLoginLockSeconds=600\n");
    AddUser(site, 2, "110000");
    ASSERT_FALSE(site.Login("902", "pw").empty());
    const std::string admin_hash = site.Value("select Password from BaseUser where ID=1");
    // The session belongs to user902 while the name and old password are the administrator's and
    // correct, so it is the name that gets this refused.
    EXPECT_EQ(Message(site.Call("CorPwd", {S("admin"), S(Md5Hex(kAdminPassword)), S(Md5Hex("taken"))})),
              "只能修改本人的密码");
    EXPECT_EQ(site.Value("select Password from BaseUser where ID=1"), admin_hash);

    // Two wrong old passwords use up the limit of two. The refusal for admin above did not count,
    // or the second of these would already be answered as locked.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Message(site.Call("CorPwd", {S("user902"), S(Md5Hex("nope")), S(Md5Hex("n3w"))})), "原密码错误");
    }
    // The old password is right this time. CorPwd and Login share one count per user, so the login
    // below is locked as well; otherwise CorPwd would offer guesses that the brake on logins does
    // not see.
    EXPECT_TRUE(IsLocked(Message(site.Call("CorPwd", {S("user902"), S(Md5Hex("pw")), S(Md5Hex("n3w"))}))));
    EXPECT_TRUE(IsLocked(LoginMessage(site, "902", "pw")));
}

TEST(Login, ANewPasswordEndsEverySessionOfThatUser) {
    SiteServer site;
    AddUser(site, 2, "110000");
    // Any answer but the one for a missing session counts as alive, so the result does not depend
    // on whether the command itself succeeds.
    auto alive = [&](const std::string& token) {
        return Message(site.Call("GetColumnsSets", {S("g")}, token)) != kNotLoggedIn;
    };
    const std::string admin = site.Login();
    const std::string first = site.Login("902", "pw"), second = site.Login("902", "pw");
    ASSERT_TRUE(alive(first) && alive(second) && alive(admin));
    // The change is made in the first session, and that one ends too, together with the second;
    // the client has to log in again.
    ASSERT_TRUE(protocol::IsSuccess(site.Call("CorPwd", {S("user902"), S(Md5Hex("pw")), S(Md5Hex("n3w"))}, first).out));
    EXPECT_FALSE(alive(first));
    EXPECT_FALSE(alive(second));
    EXPECT_TRUE(alive(admin));

    // The administrator's correction of the user's sheet: a new password ends the sessions, the
    // empty one the form sends for "unchanged" does not.
    auto correct = [&](const std::string& password) {
        const Answer got = site.Call("GetSingleSheet", {S("BaseUser"), S("902")}, admin);
        protocol::TDataSet ds;
        protocol::StreamToDataSet(got.out.at(1).Text, ds);
        ds.First();
        ds.Edit();
        ds.FieldByName("Password").SetString(password);
        ds.Post();
        return site.Call("CorSingleSheet", {S("admin"), S("BaseUser"), S("902"), protocol::StreamToVariant(ds.SaveToBytes())},
                         admin);
    };
    const std::string third = site.Login("902", "n3w");
    ASSERT_TRUE(alive(third));
    ASSERT_TRUE(protocol::IsSuccess(correct("").out));
    EXPECT_TRUE(alive(third));
    // The form sends the digest, not a finished hash, and the server has to hash it on the way in;
    // the login with "reset" at the end depends on that.
    ASSERT_TRUE(protocol::IsSuccess(correct(Md5Hex("reset")).out));
    EXPECT_FALSE(alive(third));
    EXPECT_TRUE(alive(admin));
    EXPECT_FALSE(site.Login("902", "reset").empty());
}

TEST(Login, SessionsEndAtTheirLongestLifeHoweverBusy) {
    SiteServer site("[Host]\nSessionMaxHours=3\nSessionIdleHours=1\n");
    // First shows that the value from the ini text has reached the settings; the limit is then
    // shortened directly, so that the test need not wait for hours.
    const server::Settings& s = site.server().daemon().Context().settings;
    EXPECT_EQ(s.SessionMaxHours, 3);
    ASSERT_FALSE(site.Login().empty());
    EXPECT_TRUE(protocol::IsSuccess(site.Call("GetColumnsSets", {S("g")}).out));
    // Used a moment ago, so not idle: only its age can end it.
    site.server().daemon().Context().sessions.SetMaxAge(std::chrono::seconds(0));
    // The session has to be older than the limit of zero, so some time must pass after the login.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Message(site.Call("GetColumnsSets", {S("g")})), kNotLoggedIn);
}

// Sessions live in the database: a restart keeps them, and a second server on the same
// database takes a token the first issued, while a new password or a deleted user ends the
// session on both.
TEST(Login, EveryServerOfADatabaseKnowsItsSessionsAndARestartKeepsThem) {
    SiteServer site;
    AddUser(site, 5, "110000");
    ASSERT_FALSE(site.Login().empty());
    const std::string admin = site.Login();
    const std::string user = site.Login("905", "pw");
    ASSERT_FALSE(user.empty());
    // Each login adds a row of its own: two for the administrator and one for user 905. A second
    // login does not replace the first session.
    EXPECT_EQ(site.Value("select count(*) from ControlSession"), "3");
    // Only the token's hash is stored.
    EXPECT_EQ(site.Value("select count(*) from ControlSession where TokenHash='" + user + "'"), "0");
    EXPECT_EQ(site.Value("select count(*) from ControlSession where TokenHash='" + server::TokenHash(user) + "'"),
              "1");

    // A restart loses what the server held in memory, so the token can only be recognised from the
    // table.
    site.server().Restart();
    EXPECT_TRUE(protocol::IsSuccess(site.Call("GetColumnsSets", {S("g")}, admin).out));

    // Runs beside the first server, with an ini text that names the same database.
    TestServer other("[Host]\nIsLog=1\n" + site.DatabaseIni(), true);
    auto on_other = [&](const std::string& token) {
        // CallOnce adds no token, so it is put in by hand as the last parameter.
        TTransfeParams in{S("g"), S(token)};
        return CallOnce(other.port(), "GetColumnsSets", in);
    };
    EXPECT_TRUE(protocol::IsSuccess(on_other(admin).out));
    EXPECT_TRUE(protocol::IsSuccess(on_other(user).out));
    // The user's rights as they now stand, on either server.
    site.Exec("update DictUserGroup set RightsList='' where ID=905");
    // The session was opened while the group still had its rights. The refusal shows that they are
    // read again for a request and not kept from the login.
    EXPECT_EQ(Message(CallOnce(other.port(), "GetPage", {S("DictDepartment"), S(""), S(user)})), "权限不足");

    // A new password set on the first ends the user's session on the second.
    const Answer changed = site.Call("CorPwd", {S("user905"), S(Md5Hex("pw")), S(Md5Hex("pw2"))}, user);
    ASSERT_TRUE(protocol::IsSuccess(changed.out)) << Message(changed);
    EXPECT_EQ(Message(on_other(user)), kNotLoggedIn);
    EXPECT_TRUE(protocol::IsSuccess(on_other(admin).out));
    // A user deleted takes the sessions along.
    const std::string again = site.Login("905", "pw2");
    ASSERT_FALSE(again.empty());
    // Deletes the row directly in the database, without a command to either server, and the
    // sessions must still end.
    site.Exec("delete from BaseUser where ID=905");
    EXPECT_EQ(Message(on_other(again)), kNotLoggedIn);
    EXPECT_EQ(site.Value("select count(*) from ControlSession where UserID=905"), "0");
    // Tokens of another shape are nobody's.
    EXPECT_EQ(Message(on_other(admin + "0")), kNotLoggedIn);
    EXPECT_EQ(Message(on_other("' or 1=1 --")), kNotLoggedIn);
}

TEST(Settings, ColumnSetsFollowTheStoredListAndNeedTheRight) {
    SiteServer site;
    AddUser(site, 3, "110000,120000");
    ASSERT_FALSE(site.Login().empty());
    auto set = [&](const std::string& grid, const protocol::TColumnsSets& list) {
        return site.Call("SetColumnsSets", {S(grid), protocol::StreamToVariant(protocol::ColumnsSetsToStream(list))});
    };
    auto get = [&](const std::string& grid) {
        const Answer a = site.Call("GetColumnsSets", {S(grid)});
        EXPECT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        return protocol::StreamToColumnsSets(a.out.at(1).Text);
    };
    // The apostrophe and the Chinese text in the grid's name have to survive being put into SQL,
    // on writing and on reading.
    const std::string grid = "Page部门 O'Neil";
    EXPECT_TRUE(get(grid).empty());
    // A grid with nothing stored is answered with an empty list, which in the stream is four zero
    // bytes and not an empty text.
    EXPECT_EQ(site.Call("GetColumnsSets", {S("nothing")}).out.at(1).Text, std::string(4, '\0'));

    // The second value of each column is its place in the grid and the last its caption. A new
    // column takes that caption as its English title too, as the check on B shows.
    ASSERT_TRUE(protocol::IsSuccess(set(grid, {{"A", "1", "1", "80", "", "甲"},
                                              {"B", "2", "0", "90", "0.00", "乙"},
                                              {"C", "3", "1", "100", "", "丙"}}).out));
    EXPECT_EQ(site.Value("select English from ControlColumnsSets where ColumnName='B'"), "乙");
    // The list sent replaces the stored one: B is missing from it and is deleted. A is sent first
    // but has place 2, so C with place 1 comes back first.
    ASSERT_TRUE(protocol::IsSuccess(set(grid, {{"A", "2", "1", "70", "", "甲2"}, {"C", "1", "1", "100", "", "丙"}}).out));
    const auto now = get(grid);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].ColumnName, "C");
    EXPECT_EQ(now[1].Caption, "甲2");
    EXPECT_EQ(now[1].Width, "70");
    // An existing column keeps its English title.
    EXPECT_EQ(site.Value("select English from ControlColumnsSets where ColumnName='A'"), "甲");
    ASSERT_TRUE(protocol::IsSuccess(set(grid, {}).out));
    EXPECT_TRUE(get(grid).empty());

    // This login also switches the token that set uses, from the administrator to user 903, whose
    // rights do not include this change.
    ASSERT_FALSE(site.Login("903", "pw").empty());
    EXPECT_EQ(Message(set(grid, {})), "权限不足");
}

TEST(Settings, DateDictionariesAndCommonSets) {
    SiteServer site;
    const Answer date = CallOnce(site.port(), "GetDBDate");
    ASSERT_TRUE(protocol::IsSuccess(date.out)) << Message(date);
    ASSERT_EQ(date.out.at(1).DataKind, protocol::DKDateTime);
    // The first ten characters are the date; the rest must be midnight, as the command gives the
    // day without the time.
    EXPECT_EQ(protocol::DateTimeText(date.out[1].Date).substr(10), " 00:00:00");

    const Answer dict = CallOnce(site.port(), "GetDict");
    ASSERT_TRUE(protocol::IsSuccess(dict.out)) << Message(dict);
    EXPECT_FALSE(protocol::StreamToDicts(dict.out.at(1).Text).empty());

    const Answer sets = CallOnce(site.port(), "GetCommonSets");
    ASSERT_TRUE(protocol::IsSuccess(sets.out)) << Message(sets);
    protocol::TCommonSets s;
    protocol::FromAnswerParams(sets.out, s);
    EXPECT_EQ(site.server().daemon().Context().common_sets.Get(), s);
}

TEST(Files, OnlyPublishedFilesAreServed) {
    SiteServer site;
    const auto dir = site.server().dir().path();
    std::filesystem::create_directories(dir / "ClientUpgrade");
    std::ofstream(dir / "ClientUpgrade" / "empty.bin");
    std::ofstream(dir / "ClientUpgrade" / "note.txt") << "hello";

    EXPECT_EQ(CallOnce(site.port(), "GetFileInfo", {S("ClientUpgrade\\Client.exe")}).out.at(1).Text, "0.0.0.0");
    const Answer empty = CallOnce(site.port(), "GetFile", {S("ClientUpgrade\\empty.bin")});
    ASSERT_TRUE(protocol::IsSuccess(empty.out)) << Message(empty);
    // An empty file is a success with size 0, so a client can tell it from one that is missing or
    // refused.
    EXPECT_EQ(empty.out[1].Size, 0);
    EXPECT_EQ(CallOnce(site.port(), "GetFile", {S("ClientUpgrade/note.txt")}).out.at(1).Text, "hello");

    // Covers the server's own files beside the published folder, paths that enter the folder and
    // climb out again, absolute paths in both styles and the empty path.
    for (const char* path : {"Server.ini", "ORVANE.db", "Server.log", "Ext\\GetPage.ext", "ClientUpgrade\\..\\Server.ini",
                             "..\\..\\etc\\passwd", "/etc/passwd", "C:\\Windows\\win.ini", "ClientUpgrade/../ORVANE.db",
                             ""}) {
        const Answer a = CallOnce(site.port(), "GetFile", {S(path)});
        EXPECT_TRUE(protocol::IsFailure(a.out)) << path;
    }
    // Writing needs "All" and stays in the published folders.
    const std::string token = site.Login();
    EXPECT_TRUE(protocol::IsSuccess(site.Call("PutFile", {S("ClientUpgrade\\new.bin"), protocol::StreamToVariant("xyz")}).out));
    EXPECT_EQ(CallOnce(site.port(), "GetFile", {S("ClientUpgrade\\new.bin")}).out.at(1).Text, "xyz");
    EXPECT_TRUE(protocol::IsFailure(site.Call("PutFile", {S("Server.ini"), protocol::StreamToVariant("x")}).out));
    AddUser(site, 4, "110000");
    site.Login("904", "pw");
    // The path is one that may be written to, so the refusal comes from the missing right alone.
    EXPECT_EQ(Message(site.Call("PutFile", {S("ClientUpgrade\\x.bin"), protocol::StreamToVariant("x")})), "权限不足");
}

TEST(Files, PutFileNeverFollowsAPlantedLinkAndRefusesControlCharacters) {
    SiteServer site;
    const auto dir = site.server().dir().path();
    std::filesystem::create_directories(dir / "ClientUpgrade");
    TempDir outside;
    std::ofstream(outside.path() / "victim") << "untouched";
    // The link has the uploaded file's name with ".part" added. If the upload wrote through an
    // entry of that name, the new content would land in the victim file outside the published
    // folder.
    std::filesystem::create_symlink(outside.path() / "victim", dir / "ClientUpgrade" / "Client.part");
    ASSERT_FALSE(site.Login().empty());

    const Answer put = site.Call("PutFile", {S("ClientUpgrade\\Client"), protocol::StreamToVariant("new build")});
    ASSERT_TRUE(protocol::IsSuccess(put.out)) << Message(put);
    std::ifstream victim(outside.path() / "victim");
    std::string text;
    std::getline(victim, text);
    EXPECT_EQ(text, "untouched");
    // symlink_status looks at the entry itself and does not follow it; plain status would also
    // report a regular file for a link that leads to one.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "ClientUpgrade" / "Client")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "ClientUpgrade" / "Client.part")));
    EXPECT_EQ(CallOnce(site.port(), "GetFile", {S("ClientUpgrade/Client")}).out.at(1).Text, "new build");

    // The name with a zero byte needs its length given, because the string would otherwise end
    // there: 14 characters up to the slash, then "a", the zero byte and "b" make 17.
    for (const std::string& name : {std::string("ClientUpgrade/a\nb"), std::string("ClientUpgrade/a\x01"),
                                   std::string("ClientUpgrade/a\0b", 17), std::string("ClientUpgrade/\x7f")}) {
        EXPECT_EQ(Message(site.Call("PutFile", {S(name), protocol::StreamToVariant("x")})),
                  "文件路径不合法：含有控制字符");
    }
    // Only Client is left in the folder: the refused names created nothing, and no temporary file
    // stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ClientUpgrade"), {}), 1);
}

TEST(Files, FileErrorsNameOnlyTheClientsOwnFileAndCutIt) {
    SiteServer site;
    const auto dir = site.server().dir().path();
    std::filesystem::create_directories(dir / "ClientUpgrade");
    std::ofstream(dir / "ClientUpgrade" / "note.txt") << "hello";
    ASSERT_FALSE(site.Login().empty());
    const std::string long_name = "ClientUpgrade/" + std::string(5000, 'a');
    struct Case {
        std::string command, name;
    };
    // Each case fails for a different reason: a name too long for the file system, a missing file,
    // a path out of the folder, and a file used as if it were a folder.
    for (const Case& c : std::vector<Case>{{"GetFile", long_name},
                                           {"GetFile", "ClientUpgrade/missing.bin"},
                                           {"GetFile", "../" + std::string(5000, 'b')},
                                           {"PutFile", long_name},
                                           {"PutFile", "ClientUpgrade/note.txt/inside.bin"}}) {
        SCOPED_TRACE(c.command + " " + c.name.substr(0, 40));
        const Answer a = c.command == "PutFile" ? site.Call("PutFile", {S(c.name), protocol::StreamToVariant("x")})
                                                : CallOnce(site.port(), "GetFile", {S(c.name)});
        const std::string message = Message(a);
        ASSERT_FALSE(message.empty());
        // The system's own error texts often quote the full path; passing them on would show the
        // client where the server keeps its files.
        EXPECT_EQ(message.find(dir.string()), std::string::npos) << message;
        EXPECT_EQ(message.find("/tmp"), std::string::npos) << message;
        // The long names have over 5000 bytes, so a message under 300 can hold only part of one.
        EXPECT_LT(message.size(), 300u) << message;
    }
    const Answer info = CallOnce(site.port(), "GetFileInfo", {S(long_name)});
    ASSERT_TRUE(protocol::IsSuccess(info.out));
    EXPECT_EQ(info.out.at(1).Text, "0.0.0.0");
}

TEST(Files, ReportLayoutsAndBlobs) {
    // The extension script grants everybody the right to read this one report. Its name holds an
    // apostrophe, which the SQL below has to double.
    SiteServer site("", {{"GetRs", "ServerRights.Report[\"O'Neil报表\"] = {read = Anyone}\n"}});
    site.Exec("insert into ControlReport (ReportName,ReportTitle) values ('O''Neil报表','t');"
              "insert into EmrInpatient (ID,InpatientSN,Name) values (995,'ZY0001','病程');");
    ASSERT_FALSE(site.Login().empty());
    // The length is given because the layout starts with a zero byte: two bytes, the six letters
    // of "layout" and a last byte make 9. It must come back unchanged.
    const std::string layout("\x00\x01layout\xff", 9);
    ASSERT_TRUE(protocol::IsSuccess(
        site.Call("SetReportFormat", {S("O'Neil报表"), S("标题"), protocol::StreamToVariant(layout)}).out));
    EXPECT_EQ(site.Call("GetReportFormat", {S("O'Neil报表")}).out.at(1).Text, layout);
    EXPECT_TRUE(protocol::IsFailure(site.Call("GetReportFormat", {S("没有")}).out));

    ASSERT_TRUE(protocol::IsSuccess(site.Call("SetBlob", {S("EmrInpatient"), S("EMR"), S("995"), protocol::StreamToVariant("doc")}).out));
    // Written as "EMR" and read as "Emr": the case of the field name does not matter.
    EXPECT_EQ(site.Call("GetBlob", {S("EmrInpatient"), S("Emr"), S("995")}).out.at(1).Text, "doc");
    EXPECT_NE(site.server().ReadLog().find("Where ID=995\r\n"), std::string::npos);
    // In turn: a table that is not open to this command, SQL in the ID, a semicolon in the field,
    // a space in the table, a field that is no blob, and an ID without a row.
    for (const auto& [table, field, id] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"BaseUser", "Password", "1"}, {"EmrInpatient", "Emr", "995 or 1=1"}, {"EmrInpatient", "Emr;", "995"},
             {"Emr Inpatient", "Emr", "995"}, {"EmrInpatient", "Name", "995"}, {"EmrInpatient", "Emr", "999"}}) {
        EXPECT_TRUE(protocol::IsFailure(site.Call("GetBlob", {S(table), S(field), S(id)}).out)) << table << field << id;
    }
}

// True when the text is well-formed UTF-8.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xE7, which starts "病", shifted right by
        // 4 is 14, so three bytes. A byte that cannot start a character gives 0 and ends the
        // check.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also catches a character cut off at the end of the text, which is what a careless cut of
        // a log line would leave.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

TEST(Login, HugeValuesAreCutInTheLogWithTheirLabels) {
    SiteServer site;
    // The "x" shifts the three-byte characters so that they start at 1, 4, 7 and so on; a cut at a
    // fixed length must still fall between two of them.
    const std::string ascii(300000, '7'), chinese = "x" + [] {
        std::string t;
        for (int i = 0; i < 5000; ++i) t += "病";
        return t;
    }();
    for (const std::string& key : {ascii, chinese}) {
        EXPECT_EQ(LoginMessage(site, key, "pw"), "帐号错误");
        EXPECT_EQ(LoginMessage(site, "1' or '" + key, "pw"), "帐号错误");
    }
    const std::string log = site.server().ReadLog();
    std::size_t cut_lines = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // The 64 bytes on top leave room for the mark that says how much was cut.
        EXPECT_LE(line.size(), protocol::kMaxLogLine + 64) << line.substr(0, 80);
        EXPECT_TRUE(IsUtf8(line)) << line.substr(0, 80);
        if (line.find("...(截断，共") != std::string::npos) {
            ++cut_lines;
            EXPECT_EQ(line.rfind("\tDKString:", 0), 0u) << line.substr(0, 80);  // the label stays
        }
    }
    // Two long keys, each sent plain and with SQL in front, give four logins and one cut line for
    // each.
    EXPECT_EQ(cut_lines, 4u);
    // The total includes the label: a tab and "DKString:" are 10 bytes, and the plain key of
    // digits adds 300000.
    EXPECT_NE(log.find("...(截断，共300010字节)"), std::string::npos);
}

TEST(Login, NoDigestReachesTheLog) {
    SiteServer site;
    AddUser(site, 5, "110000");
    const std::string token = site.Login("905", "pw");
    site.Call("CorPwd", {S("user905"), S(Md5Hex("pw")), S(Md5Hex("secret2"))});
    const std::string log = site.server().ReadLog();
    // A digest is all that a login needs, so one in the log would be as good as the password to
    // whoever reads it.
    for (const std::string& secret : {Md5Hex("pw"), Md5Hex("secret2"), Md5Hex(kAdminPassword)}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
    // Searching for the name of the hashing scheme also covers the hash that CorPwd has just made,
    // whose exact text the test does not know.
    EXPECT_EQ(log.find("pbkdf2"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test
