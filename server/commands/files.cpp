/*
 * Serves files from published folders, report layouts from ControlReport and one blob column per
 * call definition. File commands pass the client's path through PublishedPath and run inside
 * AnswerFile, which keeps server paths out of the error text; GetFileInfo instead answers with a
 * fixed version when something fails. Database commands check their arguments, borrow a connection
 * and look for the row before they answer or update. Contents travel as streams in both
 * directions, and a missing content argument counts as empty.
 */
#include "server/commands/files.h"

#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/file_version.h"
#include "server/commands/common.h"

namespace orvane::server {

using protocol::TTransfeParam;
using protocol::TTransfeParams;
using protocol::WriteLog;
namespace fs = std::filesystem;

namespace {

// "Docs, Reports ,,Logs" gives Docs, Reports and Logs: blanks around an item are cut, blanks
// inside it stay, and empty items are dropped.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        const auto b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        if (b != std::string::npos) out.push_back(item.substr(b, e - b + 1));
    }
    return out;
}


// A table or column name: letters, digits and underscores only.
bool IsIdentifier(std::string_view s) {
    // The names go into SQL text as they are, because a table or column cannot be a bound
    // parameter; hence the narrow character set.
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    // Reading s[0] relies on the test for an empty text above.
    return !std::isdigit(static_cast<unsigned char>(s[0]));
}

// The blob column the call's definition names ("Table.Column", as the site declares it).
std::pair<std::string, std::string> AllowedBlob(const Call& call) {
    // The call must have a definition, as it is used without a test. "Doc.Scan" gives Doc and
    // Scan. Without a dot the field is empty, and with two dots it still contains one, so
    // IsIdentifier refuses both.
    const std::string& name = call.definition->name;
    const auto dot = name.find('.');
    const std::string table = name.substr(0, dot), field = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (!IsIdentifier(table) || !IsIdentifier(field)) throw CommandError("不允许访问的数据列：" + name);
    return {table, field};
}

// The client's own name of a file, cut: the only name a file error shows.
std::string Shown(const std::string& client_path) { return protocol::Abridge(client_path, 200); }

// Runs a file command whose errors name nothing of the server's: a failure of the file system
// (whose text holds the server's paths) answers with the client's name only.
template <typename Body>
TTransfeParams AnswerFile(const std::string& client_path, Body body) {
    // CommandError is caught first so that its text, written for the client, passes unchanged. Any
    // other exception is logged in full and replaced by a message with the client's own file name.
    try {
        return body();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        WriteLog(std::string("Exception:") + e.what());
        throw CommandError("文件操作失败：" + Shown(client_path));
    }
}

}  // namespace

// Splits the client's path, matches its first part to a published folder and builds the local path
// from there. With "Docs, Reports" published, "Reports\2024\a.txt" splits into Reports, 2024 and
// a.txt and lands below the Reports folder of app_path. The result has its links resolved, so the
// caller opens the very path that was checked.
std::string PublishedPath(const std::string& app_path, const std::string& published_dirs,
                          const std::string& client_path) {
    for (unsigned char c : client_path) {
        if (c < 0x20 || c == 0x7F) throw CommandError("文件路径不合法：含有控制字符");
    }
    std::string p = client_path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // A leading slash, or a colon in second place as in C:, counts as absolute, and so does an
    // empty path.
    const bool absolute = p.empty() || p[0] == '/' || (p.size() > 1 && p[1] == ':');
    std::vector<std::string> parts;
    std::stringstream ss(p);
    std::string part;
    bool dotdot = false;
    while (std::getline(ss, part, '/')) {
        if (part == "..") dotdot = true;
        // Empty parts and "." are dropped, so "Docs//./a.txt" equals "Docs/a.txt".
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    // ".." is refused anywhere, even where it would stay inside the folder. Two parts are the
    // minimum, because a folder alone names no file.
    if (absolute || dotdot || parts.size() < 2) throw CommandError("文件路径不合法：" + Shown(client_path));
    for (const auto& dir : SplitList(published_dirs)) {
        if (!SameName(parts[0], dir)) continue;
        // The folder is spelled as in the settings, not as the client sent it.
        fs::path local = fs::path(app_path) / dir;
        for (std::size_t i = 1; i < parts.size(); ++i) local /= parts[i];
        // A link inside the folder must not lead out of it.
        const fs::path root = fs::weakly_canonical(fs::path(app_path) / dir);
        // weakly_canonical resolves the part of the path that exists and keeps the rest, so
        // PutFile can check a file that is not there yet.
        const fs::path real = fs::weakly_canonical(local);
        // With root /srv/app/Docs, a target /srv/app/Docs/a.txt gives "a.txt", but
        // /srv/app/Docs2/a.txt gives "../Docs2/a.txt" and is refused. A plain comparison of text
        // prefixes would have let the second one through.
        const auto rel = real.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") throw CommandError("文件路径不合法：" + Shown(client_path));
        return real.string();
    }
    throw CommandError("文件路径不合法：" + Shown(client_path));
}

// The path is checked before any folder is created, so a refused name leaves nothing on disk.
TTransfeParams PutFile(Call& call) {
    WriteLog("PutFile");
    const std::string name = call.Arg(0);
    const std::string& content = call.in.size() > 1 ? protocol::VariantToStream(call.in[1]) : std::string();
    return AnswerFile(name, [&] {
        const std::string path = PublishedPath(call.ctx.app_path, call.ctx.settings.PublishedDirs, name);
        fs::create_directories(fs::path(path).parent_path());
        // Written beside the target and renamed, so a reader never gets half a file. A ".part"
        // already there (left over, or a planted link) is removed, never followed.
        const std::string tmp = path + ".part";
        ::unlink(tmp.c_str());
        // WriteNewFile insists on a new file, which is why the unlink must come first. The mode
        // set here stays with the file through the rename.
        WriteNewFile(tmp, content, 0755);
        // The temporary file lies in the target's own folder, so the rename replaces an older
        // version in one step.
        fs::rename(tmp, path);
        return protocol::Success();
    });
}

// The whole file is read into memory before it is answered. An empty file gives an empty stream,
// not an error.
TTransfeParams GetFile(Call& call) {
    WriteLog("GetFile");
    const std::string name = call.Arg(0);
    return AnswerFile(name, [&] {
        std::ifstream in(PublishedPath(call.ctx.app_path, call.ctx.settings.PublishedDirs, name), std::ios::binary);
        if (!in) throw CommandError("无法读取文件：" + Shown(name));
        std::ostringstream ss;
        ss << in.rdbuf();
        return protocol::Success({protocol::StreamToVariant(ss.str())});
    });
}

// Starts from the "no version" value and overwrites it only on success, so a refused or missing
// path still answers Success.
TTransfeParams GetFileInfo(Call& call) {
    WriteLog("GetFileInfo");
    std::string version(protocol::kNoFileVersion);
    try {
        const std::string path = PublishedPath(call.ctx.app_path, call.ctx.settings.PublishedDirs, call.Arg(0));
        // Reached only for an accepted path; the resolved server path goes to the log, not to the
        // client.
        WriteLog(path);
        version = protocol::FileVersion(path);
    } catch (const std::exception&) {
        // A path outside the published folders, or one that cannot be reached, has no version to tell.
    }
    return protocol::Success({TTransfeParam::String(version)});
}

TTransfeParams GetReportFormat(Call& call) {
    WriteLog("GetReportFormat");
    // Declared before row, so the connection outlives the cursor that reads from it.
    auto conn = Borrow(call);
    const std::string name = call.Arg(0);
    WriteLog("取得参数");
    const std::string sql = "select ReportL from ControlReport where ReportName=" + Quoted(name);
    LogSql("tempsql:", sql);
    auto row = FirstRow(conn.connection(), sql);
    if (!row) throw CommandError("报表格式不存在：" + name);
    return protocol::Success({protocol::StreamToVariant(row->Text(0))});
}

// An update that matches no row would change nothing without an error, so the report is looked up
// first and a missing one is reported. Title and layout are bound as parameters; the name goes in
// as a quoted literal.
TTransfeParams SetReportFormat(Call& call) {
    WriteLog("SetReportFormat");
    auto conn = Borrow(call);
    const std::string name = call.Arg(0), title = call.Arg(1);
    const std::string& layout = call.in.size() > 2 ? protocol::VariantToStream(call.in[2]) : std::string();
    WriteLog("取得参数");
    const std::string sql = "select * from ControlReport where ReportName=" + Quoted(name);
    LogSql("tempsql:", sql);
    // The cursor is a temporary that is gone when the condition has been evaluated, before Execute
    // uses the same connection.
    if (!FirstRow(conn.connection(), sql)) throw CommandError("报表格式不存在：" + name);
    conn.connection().Execute("update ControlReport set ReportTitle=?,ReportL=? where ReportName=" + Quoted(name),
                              {db::Param::Str(title), db::Param::Bytes(layout)});
    return protocol::Success();
}

// Table and column come from the definition; of the client's arguments only the third, the ID, is
// read. Both checks precede Borrow, so a refused request takes no connection.
TTransfeParams GetBlob(Call& call) {
    WriteLog("GetBlob");
    const auto [table, field] = AllowedBlob(call);
    const long long id = RequireInteger(call.Arg(2));
    auto conn = Borrow(call);
    WriteLog("取得参数");
    // The ID is written back from the parsed number, so only digits and perhaps a minus reach the
    // statement.
    const std::string sql = "select " + field + " from " + table + " Where ID=" + std::to_string(id);
    LogSql("tempsql:", sql);
    auto row = FirstRow(conn.connection(), sql);
    if (!row) throw CommandError("记录不存在：" + table + " ID=" + std::to_string(id));
    return protocol::Success({protocol::StreamToVariant(row->Text(0))});
}

// Takes the ID from the third argument and the content from the fourth; without a fourth, the
// column is set to empty bytes.
TTransfeParams SetBlob(Call& call) {
    WriteLog("SetBlob");
    const auto [table, field] = AllowedBlob(call);
    const long long id = RequireInteger(call.Arg(2));
    const std::string& content = call.in.size() > 3 ? protocol::VariantToStream(call.in[3]) : std::string();
    auto conn = Borrow(call);
    WriteLog("取得参数");
    const std::string where = " Where ID=" + std::to_string(id);
    LogSql("tempsql:", "select * from " + table + where);
    // Selecting only ID answers whether the row exists without fetching the old blob.
    if (!FirstRow(conn.connection(), "select ID from " + table + where)) {
        throw CommandError("记录不存在：" + table + " ID=" + std::to_string(id));
    }
    WriteLog("ms.Position:=0");
    WriteLog("Tblobfield");
    conn.connection().Execute("update " + table + " set " + field + "=?" + where, {db::Param::Bytes(content)});
    WriteLog("Post");
    return protocol::Success();
}

}  // namespace orvane::server
