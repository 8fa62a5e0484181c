/*
 * Reads, adds, corrects and deletes a single table row through a select statement that the site
 * script returns for a table name and ID. The commands take the real table name out of that
 * statement, so the SQL they build follows whatever the script selects from. Adding and correcting
 * share one step that turns the client's data set into column names, bound values and an audit
 * text. A write, its refusal rules and its audit row sit in one transaction; the audit head moves
 * and user sessions end after the commit. Serial numbers come from a separate transaction that
 * commits before the add opens its own.
 */
#include "server/commands/sheets.h"

#include <strings.h>

#include <algorithm>
#include <unordered_map>
#include <cctype>

#include "protocol/dataset.h"
#include "server/commands/audit.h"
#include "server/commands/common.h"
#include "server/commands/packet.h"
#include "server/host/credentials.h"

namespace orvane::server {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using protocol::WriteLog;

namespace {

// Stands in the audit text where the password hash would otherwise appear.
constexpr const char* kMask = "******";
constexpr const char* kReferenced = "记录已调用，无法删除";


// The cast matters: std::isalnum is undefined for negative values, and bytes of non-ASCII text can
// be negative where char is signed.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The table a sheet statement selects from: the name after its first " from ".
std::string SheetTable(const std::string& sql) {
    // The lower-case copy has the same length as sql, so positions found in it are valid in sql,
    // from which the name is cut with its original case.
    std::string lower = sql;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t pos = lower.find("from"); pos != std::string::npos; pos = lower.find("from", pos + 4)) {
        // "from" counts as a keyword if no identifier character stands before it and white space
        // follows. In "select from_date from dbo.Goods" the first hit is followed by "_" and
        // skipped; the second leads to "Goods".
        const bool word = (pos == 0 || !IsIdentifierChar(lower[pos - 1])) &&
                          (pos + 4 < lower.size() && std::isspace(static_cast<unsigned char>(lower[pos + 4])));
        if (!word) continue;
        std::size_t b = pos + 4;
        while (b < sql.size() && std::isspace(static_cast<unsigned char>(sql[b]))) ++b;
        if (sql.compare(b, 4, "dbo.") == 0) b += 4;
        std::size_t e = b;
        while (e < sql.size() && IsIdentifierChar(sql[e])) ++e;
        // An empty name, as in "from (select ...", does not end the search; the loop goes on to
        // the next "from", here the one inside the parentheses.
        if (e > b) return sql.substr(b, e - b);
    }
    throw CommandError("单表语句不合法：" + sql);
}

// The sheet statement of the site script for (TableName, ID).
std::string SheetStatement(Call& call, const std::string& table, const std::string& id) {
    WriteLog("RecordToVariant");
    const auto results = CallExtScript(call.site->scripts, Script::SingleSheet, {table, id});
    WriteLog("执行函数");
    if (results.empty()) throw CommandError("扩展脚本没有返回查询语句");
    const std::string sql = results[0].Text();
    WriteLog("Tmpsql:" + sql);
    // "ErrSql" in any letter case is the script's way to refuse; it must be caught before the text
    // is parsed or run as SQL.
    if (strcasecmp(sql.c_str(), "ErrSql") == 0) throw CommandError("错误的数据库操作");
    return sql;
}

bool IsPasswordColumn(const std::string& table, const std::string& column) {
    return SameName(table, "BaseUser") && SameName(column, "Password");
}

// The "Now" rule: the server's local time instead of the word.
bool IsNow(const std::string& v) { return SameName(v, "Now"); }

// What BuildWrite hands to the insert or update. columns[i] and values[i] belong together and are
// bound by position, so an entry must be added to both or to neither.
struct SheetWrite {
    std::vector<std::string> columns;  // written columns
    std::vector<db::Param> values;
    std::string audit;                 // "Add,Name=...,..."
    std::string handle_sn;
    bool password_changed = false;     // BaseUser.Password gets another hash
};

// Builds the column values of an add or a correction from the client's first row.
SheetWrite BuildWrite(Call& call, const std::string& table, const std::vector<db::ColumnInfo>& columns,
                      const std::string& action, const std::string& sn, const std::string& current_sn,
                      const std::string& current_password) {
    protocol::TDataSet sheet;
    StreamToDataSet(call.in.size() > 3 ? protocol::VariantToStream(call.in[3]) : std::string(), sheet);
    WriteLog("载入数据");
    // An empty set is refused because the loop below reads the current row; rows after the first
    // are ignored.
    if (sheet.RecordCount() == 0) throw CommandError("单据没有数据");
    sheet.First();

    SheetWrite w;
    w.audit = action;
    const std::size_t n = columns.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& col = columns[i];
        WriteLog(std::to_string(i) + "/" + std::to_string(n - 1));
        WriteLog("FieldName:" + col.name);
        if (SameName(col.name, "ID")) continue;  // the key is the database's own
        std::string stored;
        bool is_null = false;
        // An add stores the new serial whatever the client sent. A correction leaves the column
        // out of the write but still notes the stored serial in the audit text.
        if (SameName(col.name, "HandleSN")) {
            if (action == "Cor") {
                w.audit += ",HandleSN=" + current_sn;
                continue;  // never changed by a correction
            }
            stored = sn;
        } else {
            const int f = sheet.FindColumn(col.name);
            // The client has to send each selected column except ID and HandleSN; a missing one
            // refuses the write rather than being stored as empty.
            if (f < 0) throw CommandError("单据缺少字段：" + col.name);
            std::string value = sheet.AsString(f);
            is_null = sheet.IsNull(f);
            auto trimmed = value;
            // For a value of spaces alone find_first_not_of gives npos, and erase(0, npos) then
            // clears the whole string.
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            // On an add, a blank 病案编号 takes the new serial, so the row carries the same number
            // there as in HandleSN. The null flag is cleared so that the number is bound instead
            // of a null.
            if (action == "Add" && col.name == "病案编号" && trimmed.find_first_not_of(' ') == std::string::npos) {
                value = sn;
                is_null = false;
            } else if (IsNow(value)) {
                WriteLog(col.name + ":" + value);
                value = protocol::NowText();
                WriteLog(value);
            }
            stored = value;
        }
        // Passwords leave the common path here, so neither the typed text nor the hash reaches the
        // audit text.
        if (IsPasswordColumn(table, col.name)) {
            // Only a hash is stored; an empty value in a correction keeps the stored one.
            const std::string hash = stored.empty() && action == "Cor"  ? current_password
                                     : IsPasswordHash(stored)          ? stored
                                                                        : HashPassword(stored, call.ctx.settings.PasswordIterations);
            // When a correction keeps the stored hash both sides are equal and the flag stays
            // false, so the user's sessions are left alone.
            w.password_changed = hash != current_password;
            w.columns.push_back(col.name);
            w.values.push_back(db::Param::Str(hash));
            w.audit += "," + col.name + "=" + kMask;
            continue;
        }
        w.columns.push_back(col.name);
        // The value is bound by the column's database type, while the audit line below keeps it as
        // plain text.
        w.values.push_back(BindAs(col.type, stored, is_null));
        w.audit += "," + col.name + "=" + stored;
    }
    w.handle_sn = action == "Cor" ? current_sn : sn;
    return w;
}

// Appends the sheet's row to its table.
void InsertRow(db::Connection& c, const std::string& table, const SheetWrite& w) {
    // Names cannot be bound as parameters, so they are joined into the SQL while the values travel
    // as markers. Columns Name and Price give "(Name,Price) values (?,?)".
    std::string names, marks;
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
        names += (i ? "," : "") + w.columns[i];
        marks += i ? ",?" : "?";
    }
    c.Execute("insert into " + table + " (" + names + ") values (" + marks + ")", w.values);
}

// Hides stored password hashes from sheet readers.
class MaskedCursor : public db::Cursor {
public:
    // A negative index equals no column, so the view then passes everything through unchanged.
    MaskedCursor(db::Cursor& inner, int masked) : inner_(inner), masked_(masked) {}
    const std::vector<db::ColumnInfo>& Columns() const override { return inner_.Columns(); }
    bool Next() override { return inner_.Next(); }
    // The masked column reads as a non-null empty text. A client that sends it back unchanged in a
    // correction thus sends an empty password, which BuildWrite takes as "keep the stored hash".
    bool IsNull(int c) const override { return c == masked_ ? false : inner_.IsNull(c); }
    std::string Text(int c) const override { return c == masked_ ? std::string() : inner_.Text(c); }
    std::int64_t Int(int c) const override { return inner_.Int(c); }
    double Float(int c) const override { return inner_.Float(c); }
    std::int64_t RowNumber() const override { return inner_.RowNumber(); }

private:
    // Held by reference: the inner cursor must outlive this view, and stepping the view steps the
    // inner cursor too.
    db::Cursor& inner_;
    int masked_;
};

// Write requests carry the handler as their first value, which shifts the table name and ID from
// positions 0 and 1 to 1 and 2.
void LogHandlerTableId(const Call& call, bool with_handler) {
    if (with_handler) WriteLog("Handler" + call.Arg(0));
    WriteLog("TableName" + call.Arg(with_handler ? 1 : 0));
    WriteLog("ID" + call.Arg(with_handler ? 2 : 1));
}

// Appends the audit row in the name of the session's user, commits it with the record and then
// moves the audit head to it.
void CommitAudited(Call& call, db::Connection& c, db::Transaction& tx, const std::string& table,
                   const std::string& action, const std::string& handle_id, const std::string& handle_sql) {
    // Checked before the append and the commit, so without a session the record change is not
    // committed either.
    if (!call.session) throw CommandError("未登录或登录已过期，请重新登录");
    // Uses the connection that holds the open transaction, so the audit row and the record are
    // committed together or not at all.
    const auto row = call.ctx.audit.Append(c, table, action, handle_id, handle_sql, call.session->login_name);
    tx.Commit();
    WriteLog("Commit");
    // Comes after the commit: if Commit throws, the head is not moved to a row that was never
    // stored.
    call.ctx.audit.Advance(row);
}

}  // namespace

// Issues the next serial for a table and commits it at once on its own connection. A serial is
// therefore used up even if the record it was meant for is refused later, and gaps can occur.
std::string MakeSN(Call& call, const std::string& table, int width) {
    WriteLog("MakeSN");
    try {
        auto conn = Borrow(call);
        db::Connection& c = conn.connection();
        // This table's numbers come whole from a database function; ControlSn and width play no
        // part.
        if (SameName(table, "BookInpatient")) {
            const std::string sql = "select dbo.FGetNewSN(0," + Quoted(table) + "," + Quoted("0000") + ") as NewSN";
            auto row = FirstRow(c, sql);
            if (!row) throw std::runtime_error("FGetNewSN returned nothing");
            return row->Text(0);
        }
        // The counter row is read and advanced under a write lock, so no serial is issued twice.
        db::Transaction tx(c);
        // The hint is SQL Server syntax, so it is added for that backend alone. UPDLOCK makes a
        // second caller wait at the select instead of reading the same seed.
        const std::string hint = c.Backend() == "mssql" ? " with (UPDLOCK, ROWLOCK)" : "";
        // Style 121 cut to ten characters gives yyyy-mm-dd from the database's clock, so servers
        // with differing clocks agree on the day.
        const std::string select = "select CONVERT(char(10), GETDATE(), 121) as DbDate,SnDate,SnSeed,SnPre from ControlSn" +
                                   hint + " where sntable=" + Quoted(table);
        WriteLog(select);
        auto row = FirstRow(c, select);
        if (!row) throw CommandError("没有单据序号设置：" + table);
        const std::string db_date = row->Text(0), sn_date = row->Text(1), pre = row->Text(3);
        // The seed restarts daily: with SnSeed 41 the next serial gets 42 if SnDate is today,
        // otherwise 1.
        const long long seed = db_date == sn_date ? row->Int(2) + 1 : 1;
        // The values were copied above, so the row can be released before the same connection runs
        // the update.
        row.reset();
        const std::string update = "update ControlSn set SnDate=" + Quoted(db_date) + ",SnSeed=" + std::to_string(seed) +
                                   " where sntable=" + Quoted(table);
        WriteLog(update);
        c.Execute(update);
        tx.Commit();
        WriteLog("ExecSQL");
        std::string date = db_date;
        date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
        const std::string digits = std::to_string(seed);
        // The comparison guards the unsigned subtraction. Width 4 and seed 42 give the pad "00";
        // seed 12345 gets no pad and is written in full, making the serial longer.
        const std::string pad =
            width > static_cast<int>(digits.size()) ? std::string(static_cast<std::size_t>(width) - digits.size(), '0') : "";
        // Eight date digits, prefix, pad and seed in that order: prefix "A" with seed 42 and width
        // 4 ends in "A0042".
        const std::string sn = date + pre + pad + digits;
        WriteLog("ResultSN:" + sn);
        return sn;
    } catch (const std::exception& e) {
        // Logged and rethrown unchanged, so the caller still sees the original exception type.
        WriteLog(std::string("Exception:") + e.what());
        throw;
    }
}

// Answers with the rows of the sheet statement as a packet, with the password column of BaseUser
// blanked on the way.
TTransfeParams GetSingleSheet(Call& call) {
    WriteLog("GetSingleSheet");
    LogHandlerTableId(call, false);
    const std::string sql = SheetStatement(call, call.Arg(0), call.Arg(1));
    const std::string table = SheetTable(sql);
    auto conn = Borrow(call);
    auto cursor = conn.connection().Open(sql);
    int masked = -1;
    if (SameName(table, "BaseUser")) masked = ColumnIndex(*cursor, "Password");
    MaskedCursor view(*cursor, masked);
    protocol::Bytes packet = DataSetToStream(view, call.ctx.settings.CodePage);
    // The count is right only here, after DataSetToStream has read the cursor to its end.
    WriteLog("RecordCount:" + std::to_string(cursor->RowNumber()));
    return protocol::Success({protocol::StreamToVariant(std::move(packet))});
}

// Inserts a new row and answers with its ID and serial. The name from the request selects the
// script statement, the serial counter and the audit entry; the name parsed from the SQL is used
// for the insert.
TTransfeParams AddSingleSheet(Call& call) {
    WriteLog("AddSingleSheet");
    LogHandlerTableId(call, true);
    const std::string table_name = call.Arg(1);
    const std::string sql = SheetStatement(call, table_name, call.Arg(2));
    const std::string table = SheetTable(sql);
    // Runs before this command borrows a connection and opens its transaction, so the counter row
    // is not kept locked while the record is written.
    const std::string sn = MakeSN(call, table_name);
    WriteLog(sn);

    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    std::vector<db::ColumnInfo> columns;
    {
        auto cur = c.Open(sql);
        columns = cur->Columns();
        // Reading to the end serves the row count in the log. The insert itself needs just the
        // column list, and the block closes the cursor before the connection is used again.
        while (cur->Next()) {
        }
        WriteLog("RecordCount:" + std::to_string(cur->RowNumber()));
    }
    WriteLog("Add");
    SheetWrite w = BuildWrite(call, table, columns, "Add", sn, "", "");
    WriteLog("Log:" + w.audit);
    InsertRow(c, table, w);
    WriteLog("提交记录");
    // Has to be read straight after the insert: the audit row is appended later on the same
    // connection, and an insert there could change the last identity.
    const std::string id = std::to_string(c.LastIdentity());
    WriteLog("ResultID:" + id);
    WriteLog("ResultSN:" + sn);
    // The "Saved" rules run after the insert and before the commit, so they can look at the new
    // row and still stop it from being committed.
    EnforceRefusals(call, c, "Saved", "id", std::to_string(RequireInteger(id)));
    CommitAudited(call, c, tx, table_name, "Add", id, w.audit);
    return protocol::Success({TTransfeParam::String(id), TTransfeParam::String(sn)});
}

// Overwrites the row the statement finds, or inserts one if it finds none. The "Cor" rules judge
// the row as stored, the "Saved" rules as changed, both inside the transaction.
TTransfeParams CorSingleSheet(Call& call) {
    WriteLog("CorSingleSheet");
    LogHandlerTableId(call, true);
    const std::string table_name = call.Arg(1), id = call.Arg(2);
    const std::string sql = SheetStatement(call, table_name, id);
    const std::string table = SheetTable(sql);

    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    db::Transaction tx(c);
    std::vector<db::ColumnInfo> columns;
    std::string current_sn, current_password, row_id;
    bool found = false;
    {
        auto cur = c.Open(sql);
        columns = cur->Columns();
        const int sn_col = ColumnIndex(*cur, "HandleSN");
        if (sn_col < 0) throw CommandError("单表语句缺少HandleSN列");
        if (cur->Next()) {
            found = true;
            current_sn = cur->Text(sn_col);
            const int id_col = ColumnIndex(*cur, "ID");
            // Without an ID column in the statement, the ID from the request identifies the row.
            row_id = id_col >= 0 ? cur->Text(id_col) : id;
        }
        WriteLog("RecordCount:" + std::to_string(found ? 1 : 0));
    }
    WriteLog(current_sn);
    EnforceRefusals(call, c, "Cor", "id", std::to_string(RequireInteger(found ? row_id : id)));
    if (found && SameName(table, "BaseUser")) {
        // BuildWrite needs the stored hash to keep it when the client sends an empty password, and
        // to tell whether the password changes.
        if (auto pw = FirstRow(c, "select Password from BaseUser where ID=" + std::to_string(RequireInteger(row_id)))) {
            current_password = pw->Text(0);
        }
    }
    WriteLog("Cor");
    SheetWrite w = BuildWrite(call, table, columns, "Cor", "", current_sn, current_password);
    WriteLog("Log:" + w.audit);
    if (found) {
        std::string sets;
        for (std::size_t i = 0; i < w.columns.size(); ++i) sets += (i ? "," : "") + w.columns[i] + "=?";
        // A statement that selects just ID and HandleSN leaves nothing to write; "set" with an
        // empty list would be invalid SQL, so the update is skipped.
        if (!sets.empty()) {
            c.Execute("update " + table + " set " + sets + " where ID=" + std::to_string(RequireInteger(row_id)),
                      w.values);
        }
    } else {
        InsertRow(c, table, w);  // the statement found no row: the correction adds it
        // The "Saved" rules below must check the row just inserted, so its new identity replaces
        // the empty row_id.
        row_id = std::to_string(c.LastIdentity());
    }
    EnforceRefusals(call, c, "Saved", "id", std::to_string(RequireInteger(row_id)));
    WriteLog("提交记录");
    CommitAudited(call, c, tx, table_name, "Cor", id, w.audit);
    // A new password ends every session of the user; changed rights hold from the next command
    // (a session reads its user's rights as they stand).
    if (found && w.password_changed) call.ctx.sessions.EndUser(c, row_id);
    return protocol::Success();
}

// Deletes the first row the statement finds and records it in the audit.
TTransfeParams DelSingleSheet(Call& call) {
    WriteLog("DelSingleSheet");
    LogHandlerTableId(call, true);
    const std::string table_name = call.Arg(1), id = call.Arg(2);
    const std::string sql = SheetStatement(call, table_name, id);
    const std::string table = SheetTable(sql);

    auto conn = Borrow(call);
    db::Connection& c = conn.connection();
    // The transaction lives inside the try, so it is already destroyed when the handler runs, and
    // a database error raised by the commit is translated as well.
    try {
        db::Transaction tx(c);
        std::string row_id;
        {
            auto cur = c.Open(sql);
            const int id_col = ColumnIndex(*cur, "ID");
            // A missing row is refused here, before a delete that matches nothing could be audited
            // as done.
            if (!cur->Next()) throw CommandError("记录不存在，无法删除");
            row_id = id_col >= 0 ? cur->Text(id_col) : id;
            WriteLog("RecordCount:1");
        }
        // The "Del" rules have to run first, while the row can still be looked up.
        EnforceRefusals(call, c, "Del", "id", std::to_string(RequireInteger(row_id)));
        c.Execute("delete from " + table + " where ID=" + std::to_string(RequireInteger(row_id)));
        CommitAudited(call, c, tx, table_name, "Del", id, "Del");
        // Placed after the commit, so a refused or failed delete leaves the user's sessions
        // running.
        if (SameName(table, "BaseUser")) call.ctx.sessions.EndUser(c, row_id);
    } catch (const db::DbError& e) {
        // Other records still refer to this one.
        if (e.IsConstraint() || std::string(e.what()).find("约束") != std::string::npos) throw CommandError(kReferenced);
        throw;
    }
    return protocol::Success();
}

}  // namespace orvane::server
