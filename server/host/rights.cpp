/*
 * Keeps the catalogue of named definitions with the function codes each one demands, and decides
 * whether a user's rights satisfy them. Load reads the definitions from the site scripts and
 * passes them through Add, which refuses badly declared ones, so a mistake shows at loading and
 * not at a user's request. Find then looks up a definition, and MayUse compares its codes with the
 * rights.
 */
#include "server/host/rights.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "protocol/bytes.h"
#include "server/commands/recordsets.h"
#include "server/host/ext_script.h"

namespace orvane::server {
namespace {

enum class Use { Read, Write, Both };

struct Kind {
    std::string_view name;
    Use use;
    std::string_view unknown;  // the answer to a name the site does not define (+ the name)
};

constexpr std::string_view kScriptRefusal = "错误的数据库操作";

// The closed list of kinds: Add throws for a kind that is not here. The array size is written out,
// so a new row needs it raised.
constexpr std::array<Kind, 15> kKinds{{
    {"GetPage", Use::Read, kScriptRefusal},
    {"GetSearch", Use::Read, kScriptRefusal},
    {"GetRs", Use::Read, kScriptRefusal},
    {"GetPivotRs", Use::Read, kScriptRefusal},
    {"GetSublist", Use::Read, kScriptRefusal},
    {"SingleSheet", Use::Both, kScriptRefusal},
    {"InitRs", Use::Write, "未知的记录集："},
    {"UpdateRs", Use::Write, "未知的记录集："},
    {"DirectUpdate", Use::Write, "未知的操作："},
    {"DirectInsert", Use::Write, "未知的操作："},
    {"GetStrings", Use::Read, "未知的操作："},
    {"GetNumerals", Use::Read, "未知的操作："},
    {"GetBool", Use::Read, "未知的操作："},
    {"Report", Use::Read, "报表格式不存在："},
    {"Blob", Use::Both, "不允许访问的数据列："},
}};

const Kind* FindKind(std::string_view name) {
    for (const Kind& k : kKinds)
        if (k.name == name) return &k;
    return nullptr;
}

bool IsAll(std::string_view rights) { return protocol::SameName(rights, "All"); }

// A function code: digits, or "*" for every logged-in user.
bool IsCode(std::string_view code) {
    if (code == kAnyone) return true;
    return !code.empty() && code.size() <= 16 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The line break keeps kind and name apart, so different pairs cannot run together into one key.
// The name is looked up without regard to ASCII case, the kind exactly.
std::string Key(std::string_view kind, std::string_view name) {
    return std::string(kind) + '\n' + protocol::LowerAscii(name);
}

bool AnyGranted(std::string_view rights, const std::vector<std::string>& codes) {
    return std::any_of(codes.begin(), codes.end(), [&](const std::string& c) { return HasRight(rights, c); });
}

}  // namespace

bool HasRight(std::string_view rights, std::string_view code) {
    if (code == kAnyone || IsAll(rights)) return true;
    // An empty code would be found in any string and so be granted to everyone; it is refused
    // instead.
    if (code.empty() || code == "All") return false;
    return rights.find(code) != std::string_view::npos;
}

// A write code also grants reading, but not the other way round. With read "101" and write "102",
// rights of "102" may do both, while "101" may only read. A definition without a fitting code is
// refused, even to a user with all rights.
bool MayUse(std::string_view rights, const DefinitionRights& d, bool write) {
    return AnyGranted(rights, d.write) || (!write && AnyGranted(rights, d.read));
}

bool RightsCatalogue::IsKnownKind(std::string_view kind) { return FindKind(kind) != nullptr; }

std::string RightsCatalogue::Unknown(std::string_view kind, std::string_view name) {
    const Kind* k = FindKind(kind);
    if (!k || k->unknown == kScriptRefusal) return std::string(kScriptRefusal);
    return std::string(k->unknown) + std::string(name);
}

// Every check comes before the insertion, so a refused definition leaves the catalogue unchanged.
void RightsCatalogue::Add(DefinitionRights d) {
    const std::string what = d.kind + " " + d.name;
    const Kind* kind = FindKind(d.kind);
    if (!kind) throw std::runtime_error("未知的定义类别：" + what);
    for (const auto* codes : {&d.read, &d.write}) {
        for (const auto& c : *codes)
            if (!IsCode(c)) throw std::runtime_error("定义的权限代码不合法：" + what + " " + c);
    }
    // A read kind must have read codes and no write codes, a write kind the reverse, and a kind
    // for both needs at least one of the two. A definition open to all has to say so with "*",
    // since an empty list fails here.
    const bool ok = kind->use == Use::Read    ? !d.read.empty() && d.write.empty()
                    : kind->use == Use::Write ? !d.write.empty() && d.read.empty()
                                              : !(d.read.empty() && d.write.empty());
    if (!ok) {
        const char* need = kind->use == Use::Read ? "read" : kind->use == Use::Write ? "write" : "read 或 write";
        throw std::runtime_error("定义没有声明权限（" + std::string(need) + "）：" + what);
    }
    if (d.condition && d.kind != "GetSublist") throw std::runtime_error("只有子列表可以声明 condition：" + what);
    // SingleSheet takes rules for Cor, Del and Saved, UpdateRs for Save and Saved; a rule on any
    // other kind or action is an error.
    for (const auto& [action, rules] : d.refuse) {
        const bool ok = d.kind == "SingleSheet" ? action == "Cor" || action == "Del" || action == "Saved"
                                                : d.kind == "UpdateRs" && (action == "Save" || action == "Saved");
        if (!ok) throw std::runtime_error("定义不能声明 refuse." + action + "：" + what);
        // An item set's rules name its document; a code table's rows stand alone and name the row.
        const char* key = d.kind == "UpdateRs" && !UpdateRsByRow(d.name) ? "{main}" : "{id}";
        for (const Refusal& r : rules) {
            // A statement without the key would not depend on the document or row being handled.
            if (r.sql.find(key) == std::string::npos)
                throw std::runtime_error("refuse." + action + " 需要含 " + key + " 的语句：" + what);
            if (r.sql.find("{codes}") != std::string::npos && r.codes.empty())
                throw std::runtime_error("refuse." + action + " 的语句用了 {codes}，却没有 codes 查询：" + what);
        }
    }
    // Built before d is moved into the map, as its kind and name are gone from d afterwards.
    const std::string key = Key(d.kind, d.name);
    if (!entries_.emplace(key, std::move(d)).second) throw std::runtime_error("定义重复声明：" + what);
}

void RightsCatalogue::Load(const ExtScripts& scripts) {
    // Emptied first, because Add refuses duplicates and a second load would fail on its first
    // definition.
    entries_.clear();
    for (Script s : {Script::GetPage, Script::GetSearch, Script::SingleSheet, Script::GetPivotRs, Script::GetSublist,
                     Script::GetRs}) {
        for (auto& d : ReadCatalogue(scripts, s)) Add(std::move(d));
    }
}

const DefinitionRights* RightsCatalogue::Find(std::string_view kind, std::string_view name) const {
    // The pointer returned leads into the map, so it must not be kept across another Load.
    const auto it = entries_.find(Key(kind, name));
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace orvane::server
