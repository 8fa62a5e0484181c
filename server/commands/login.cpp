/*
 * Answers the requests a client makes at start-up: log in, change one's own password, fetch the
 * database date, the dictionaries and the common settings, and load or store a grid's column
 * layout. Each handler takes its input from the call, borrows a connection, logs its SQL and wraps
 * the result with protocol::Success, while failures leave as exceptions. Login and CorPwd share
 * one attempt brake and the session store, so a password change ends the sessions that Login
 * opened for that user. GetCommonSets also leaves its result in the shared context, where
 * DirectUpdate and DirectInsert read AutoAuditDrug.
 */
#include "server/commands/login.h"

#include <cstdio>

#include "protocol/records.h"
#include "server/commands/common.h"
#include "server/commands/conn_db.h"
#include "server/host/credentials.h"

namespace orvane::server {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using protocol::WriteLog;

namespace {

// Names the caption column of ControlColumnsSets. It is concatenated into the SQL as an
// identifier, so it must be a real column name and is not quoted.
constexpr const char* kLanguage = "ChineseSimplified";
constexpr const char* kMask = "******";

// An integer-looking text binds as a number, so integer columns get numbers on every backend.
db::Param Value(const std::string& text) {
    long long v = 0;
    // The round trip through to_string accepts only the canonical spelling: "12" binds as a
    // number, while "007", "+7", "1.5" and "12a" stay text and keep their exact characters.
    if (!text.empty() && std::sscanf(text.c_str(), "%lld", &v) == 1 && std::to_string(v) == text) {
        return db::Param::Int(v);
    }
    return db::Param::Str(text);
}

// Runs a password check counted against the user key and the caller's address, refused while
// either is locked after too many wrong passwords. check raises CommandError for a wrong
// password; any other failure (the database's) is no wrong password and is not counted.
template <typename Check>
auto BrakedPasswordCheck(Call& call, const std::string& key, Check check) {
    LoginBrake& brake = call.ctx.login_brake;
    // Admit runs before the check, so a locked key or address is turned away without any password
    // work; a positive result is the number of seconds left to wait.
    const long long wait = brake.Admit(key, call.peer);
    if (wait > 0) throw CommandError("密码错误次数过多，请" + std::to_string(wait) + "秒后再试");
    try {
        auto result = check();
        brake.Succeeded(key, call.peer);
        return result;
    } catch (const CommandError&) {
        // A wrong password leaves without TakeBack, so the attempt stays counted. This handler
        // must come before the catch-all, which would otherwise undo the count.
        throw;
    } catch (...) {
        brake.TakeBack(key, call.peer);
        throw;
    }
}

// Needs at least year, month and day; a missing time stays at zero. "2024-05-06" fills three
// fields and gives midnight, while "2024-05" fills two and throws.
double ParseDate(const std::string& text) {
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mi, &ss) < 3) {
        throw std::runtime_error("无法识别的日期: " + text);
    }
    return protocol::DateTimeFromParts(y, m, d, hh, mi, ss);
}

}  // namespace

TTransfeParams Login(Call& call) {
    WriteLog("Login");
    const std::string digest = call.Arg(1);
    // User keys are integers: every spelling of one key ("7", "+7", "007") counts as that key,
    // and anything else is no user's key (counted by its first bytes).
    const std::optional<long long> id = AsInteger(call.Arg(0));
    // For an integer key this text goes unquoted into the SQL below, which is why it is rebuilt
    // from the parsed number instead of copied from the request. Other input serves only as a
    // brake key, cut to 64 bytes.
    const std::string key = id ? std::to_string(*id) : call.Arg(0).substr(0, 64);
    // Declared before row, so the cursor that row holds is destroyed before the connection it came
    // from.
    auto conn = Borrow(call);
    // The user is found by key alone; the digest is checked against the stored hash here.
    auto row = BrakedPasswordCheck(call, key, [&] {
        std::unique_ptr<db::Cursor> found;
        if (id) {
            const std::string sql =
                "SELECT U.Name as LoginName,UG.RightsList as Rights,P.Name as TrueName,isnull(PT.Name," + Quoted("") +
                ") as PersonnelType,isnull(O.Name," + Quoted("") + ") as Office,U.PersonnelID,U.Password "
                "FROM BaseUser U INNER JOIN DictUserGroup UG ON UG.ID=U.UserGroupid "
                "INNER JOIN BasePersonnel P On P.ID=U.PersonnelID "
                "LEFT JOIN DictPersonnelType PT On PT.ID=P.PersonnelTypeID "
                "LEFT JOIN BaseOffice O On O.ID=P.OfficeID WHERE U.ID=" + key;
            LogSql("tempsql:", sql);
            found = FirstRow(conn.connection(), sql);
        }
        // An unknown key costs the same work as a known one: the answer's time tells nothing.
        const bool right =
            VerifyPassword(digest, found ? found->Text(6) : DummyPasswordHash(call.ctx.settings.PasswordIterations));
        // Tested only after VerifyPassword has run, and with one message for both cases, so the
        // reply does not tell an unknown key from a wrong password.
        if (!found || !right) throw CommandError("帐号错误");
        return found;
    });

    // The indexes follow the select list above: 0 LoginName, 1 Rights, 2 TrueName, 3
    // PersonnelType, 4 Office, 5 PersonnelID, 6 Password. Reordering that list means changing
    // these and the Text(6) in the check.
    protocol::TLoginInfo info;
    info.PersonnelID = row->Text(5);
    info.LoginName = row->Text(0);
    info.TrueName = row->Text(2);
    info.PersonnelType = row->Text(3);
    info.Rights = row->Text(1);
    info.Office = row->Text(4);
    for (const char* name : {"PersonnelID", "LoginName", "TrueName", "PersonnelType", "Rights"}) WriteLog(name);
    WriteLog("Office:" + info.Office);

    // The session is stored under the canonical key, the same form CorPwd passes to EndUser. The
    // token goes out as the last parameter, after the fields of info.
    const std::string token = call.ctx.sessions.Open(conn.connection(), key);
    TTransfeParams out = protocol::ToAnswerParams(info);
    out.push_back(TTransfeParam::String(token));
    return protocol::Success(std::move(out));
}

TTransfeParams CorPwd(Call& call) {
    WriteLog("CorPwd");
    const std::string name = call.Arg(0), old_digest = call.Arg(1), new_digest = call.Arg(2);
    // The name in the request is only compared with the session's; the row to change is chosen by
    // the session's own user key, so a caller cannot point this at another account.
    if (!call.session || name != call.session->login_name) throw CommandError("只能修改本人的密码");
    const std::string id = std::to_string(RequireInteger(call.session->user_key));
    auto conn = Borrow(call);
    // Uses the same canonical integer as Login for its brake key, so wrong old passwords here and
    // wrong logins count towards the same lock.
    BrakedPasswordCheck(call, id, [&] {
        const std::string select = "select ID,Password from BaseUser where ID=" + id;
        LogSql("tempsql:", select);
        auto row = FirstRow(conn.connection(), select);
        if (!row || !VerifyPassword(old_digest, row->Text(1))) throw CommandError("原密码错误");
        return true;
    });

    const std::string hash = HashPassword(new_digest, call.ctx.settings.PasswordIterations);
    // The logged statement is a stand-alone text with a mask; the executed one binds the hash as a
    // parameter, so the hash does not reach this log line.
    LogSql("tempsql:", "update BaseUser set Password=" + Quoted(kMask) + " where ID=" + id);
    conn.connection().Execute("update BaseUser set Password=? where ID=" + id, {db::Param::Str(hash)});
    // Whoever holds a session of this user must log in with the new password.
    call.ctx.sessions.EndUser(conn.connection(), id);
    return protocol::Success();
}

// Connects the pool first, then reads the server's date. Any std::exception on the way, from the
// connection to the parsing, reaches the client as the one connection failure message, and the
// actual cause is only written to the log.
TTransfeParams GetDBDate(Call& call) {
    try {
        call.ctx.pool->ConnDB();
        WriteLog("GetDBDate");
        auto conn = Borrow(call);
        // Style 23 gives yyyy-mm-dd, so the cast back to datetime drops the time of day and the
        // client receives midnight.
        const std::string sql = "select cast(CONVERT(varchar(100), GETDATE(), 23) as datetime) as DBDate";
        LogSql("tempsql:", sql);
        auto row = FirstRow(conn.connection(), sql);
        if (!row) throw std::runtime_error("no date");
        const double date = ParseDate(row->Text(0));
        WriteLog("DBDate:" + protocol::DateTimeText(date));
        return protocol::Success({TTransfeParam::DateTime(date)});
    } catch (const std::exception& e) {
        WriteLog(std::string("Exception:") + e.what());
        throw CommandError(kConnDbFailure);
    }
}

TTransfeParams GetDict(Call& call) {
    WriteLog("GetDict");
    auto conn = Borrow(call);
    const std::string sql = "select ListName,ListKey,ListValue from ViewDicts order by ListName,ListOrder,ListValue";
    LogSql("tempsql:", sql);
    auto rows = conn.connection().Open(sql);
    protocol::TDicts dicts;
    while (rows->Next()) dicts.push_back({rows->Text(0), rows->Text(1), rows->Text(2)});
    return protocol::Success({protocol::StreamToVariant(protocol::DictsToStream(dicts))});
}

TTransfeParams GetCommonSets(Call& call) {
    WriteLog("GetCommonSets");
    auto conn = Borrow(call);
    const std::string sql = "SELECT * FROM ControlCommon";
    LogSql("tempsql:", sql);
    auto row = FirstRow(conn.connection(), sql);
    if (!row) throw CommandError("没有通用设置记录");
    // A column that the table lacks or that is NULL counts as 0, so select * may return fewer
    // columns than are asked for here.
    auto num = [&](const char* col) -> std::int32_t {
        const int i = ColumnIndex(*row, col);
        return i < 0 || row->IsNull(i) ? 0 : static_cast<std::int32_t>(row->Int(i));
    };
    auto text = [&](const char* col) {
        const int i = ColumnIndex(*row, col);
        return i < 0 ? std::string() : row->Text(i);
    };
    protocol::TCommonSets s;
    s.PageRecs = num("PageRecs");
    s.SearchRecs = num("SearchRecs");
    s.ItemRecs = num("ItemRecs");
    s.RecipeItemRecs = num("RecipeItemRecs");
    s.RegisterChargeExpireDay = num("RegisterChargeExpireDay");
    s.ExpireYear = num("ExpireYear");
    s.ExpireMonth = num("ExpireMonth");
    s.ExpireDay = num("ExpireDay");
    s.AutoAuditDrug = num("AutoAuditDrug") != 0;
    s.DefaultPassword = text("DefaultPassword");
    s.StartDate = text("StartDate");
    // Refreshes the server-wide copy. DirectUpdate puts its AutoAuditDrug into IsAudit when drug
    // orders are proofread, so a changed setting takes effect there once this has run.
    call.ctx.common_sets.Set(s);
    return protocol::Success(protocol::ToAnswerParams(s));
}

TTransfeParams GetColumnsSets(Call& call) {
    WriteLog("GetColumnsSets");
    const std::string grid = call.Arg(0);
    auto conn = Borrow(call);
    WriteLog("取得参数");
    const std::string sql = std::string("select ColumnName,ColumnIndex,IsVisible,Width,DisplayFormat,") + kLanguage +
                            " from ControlColumnsSets where GridName=" + Quoted(grid) + " order by ColumnIndex";
    LogSql("tempsql:", sql);
    auto rows = conn.connection().Open(sql);
    protocol::TColumnsSets list;
    while (rows->Next()) {
        list.push_back({rows->Text(0), rows->Text(1), rows->Text(2), rows->Text(3), rows->Text(4), rows->Text(5)});
    }
    return protocol::Success({protocol::StreamToVariant(protocol::ColumnsSetsToStream(list))});
}

// Makes the stored layout of one grid equal to the list sent: each entry is updated or inserted,
// then the grid's remaining columns are deleted. All of it shares one transaction, and Commit is
// reached only if no statement threw.
TTransfeParams SetColumnsSets(Call& call) {
    WriteLog("SetColumnsSets");
    const std::string grid = call.Arg(0);
    WriteLog("取得参数");
    const protocol::TColumnsSets list =
        protocol::StreamToColumnsSets(call.in.size() > 1 ? protocol::VariantToStream(call.in[1]) : std::string());
    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    // Seeds the list so that "not in(...)" has an element even when the request carries no
    // columns; an empty pair of parentheses would be a syntax error. Entries A and B make a list
    // of three.
    std::string names = Quoted("");
    for (const auto& e : list) {
        names += "," + Quoted(e.ColumnName);
        const std::string select = "select * from ControlColumnsSets where GridName=" + Quoted(grid) +
                                   " and ColumnName=" + Quoted(e.ColumnName);
        LogSql("TempSql:", select);
        const bool exists = FirstRow(c, select) != nullptr;
        // The order must match the placeholders of both statements below: index, visibility,
        // width, format, caption.
        const std::vector<db::Param> values = {Value(e.ColumnIndex), Value(e.IsVisible), Value(e.Width),
                                               db::Param::Str(e.DisplayFormat), db::Param::Str(e.Caption)};
        if (exists) {
            c.Execute(std::string("update ControlColumnsSets set ColumnIndex=?,IsVisible=?,Width=?,DisplayFormat=?,") +
                          kLanguage + "=? where GridName=" + Quoted(grid) + " and ColumnName=" + Quoted(e.ColumnName),
                      values);
        } else {
            // A new row takes the caption twice, for ChineseSimplified and for English. An update
            // writes only the kLanguage column, so an existing English caption is kept. The insert
            // spells its column names out, so a change of kLanguage has to be repeated there.
            auto insert_values = values;
            insert_values.push_back(db::Param::Str(e.Caption));
            c.Execute("insert into ControlColumnsSets (ColumnIndex,IsVisible,Width,DisplayFormat,ChineseSimplified,"
                      "English,GridName,ColumnName) values (?,?,?,?,?,?," +
                          Quoted(grid) + "," + Quoted(e.ColumnName) + ")",
                      insert_values);
        }
    }
    WriteLog("AllColumnName:" + names);
    // Must follow the loop, because names is complete only then; run earlier, it would delete
    // columns that are still to be listed.
    const std::string del =
        "delete from ControlColumnsSets where GridName=" + Quoted(grid) + " and ColumnName not in(" + names + ")";
    LogSql("TempSql:", del);
    c.Execute(del);
    tx.Commit();
    WriteLog("Commit");
    return protocol::Success();
}

}  // namespace orvane::server
