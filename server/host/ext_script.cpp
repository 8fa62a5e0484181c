/*
 * Runs the site's Lua scripts and turns what they return into C++ values. ExtScripts::Load keeps
 * the files enciphered in memory; LoadScript deciphers and compiles one on first use and stores
 * the compiled chunk, which threads share. Each worker thread then holds one prepared Lua state
 * per script, which CallExtScript uses and afterwards puts back or drops, so calls need no lock
 * around Lua. ReadCatalogue instead runs a state of its own and throws it away. A completed Load
 * begins a new generation, at which a thread drops the states it holds.
 */
#include "server/host/ext_script.h"

#include <gcrypt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "protocol/cipher.h"
#include "protocol/log.h"
#include "server/host/settings.h"

namespace orvane::server {
namespace {

// The position here is the slot of scripts_ that Load fills. Chunk, KeepChunk and Kept index by
// the value of Script, so this order has to agree with that enumeration.
constexpr std::array<std::pair<const char*, const char*>, 6> kFiles = {{
    {"GetPage.ext", "GetPage"},
    {"GetSearch.ext", "GetSearch"},
    {"SingleSheet.ext", "SingleSheet"},
    {"GetPivotRs.ext", "GetPivotRs"},
    {"GetSublist.ext", "GetSublist"},
    {"GetRs.ext", "GetRs"},
}};

// The memory of one Lua state. A script defines its tables with a great many small blocks
// that live only as long as the call, so they come from the state's own chunks (with a free
// list per size class) instead of the process-wide allocator that every thread shares.
class LuaArena {
public:
    LuaArena() = default;
    LuaArena(const LuaArena&) = delete;
    LuaArena& operator=(const LuaArena&) = delete;
    // Frees the chunks only. Blocks above kMaxSmall come from malloc and are freed by lua_close
    // through Alloc, so the state must be closed first.
    ~LuaArena() {
        for (void* c : chunks_) std::free(c);
    }

    // Follows Lua's allocator contract: nsize 0 frees, a null ptr allocates, anything else
    // resizes. Blocks carry no header, so osize alone tells a malloc block from a chunk block and
    // picks the free list.
    static void* Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* a = static_cast<LuaArena*>(ud);
        if (nsize == 0) {
            if (ptr) a->Free(ptr, osize);
            return nullptr;
        }
        if (!ptr) return a->Get(nsize);
        if (osize > kMaxSmall && nsize > kMaxSmall) return std::realloc(ptr, nsize);
        // Resizing within a class keeps the block: 33 and 48 bytes are both class 2, whose blocks
        // hold 48.
        if (osize <= kMaxSmall && nsize <= kMaxSmall && Class(osize) == Class(nsize)) return ptr;
        void* moved = a->Get(nsize);
        if (!moved) return nsize <= osize ? ptr : nullptr;  // shrinking must not fail
        std::memcpy(moved, ptr, std::min(osize, nsize));
        a->Free(ptr, osize);
        return moved;
    }

private:
    static constexpr std::size_t kMaxSmall = 256, kGrain = 16, kChunk = 64 * 1024;
    // Rounds up to 16-byte steps, counted from 0: 1 to 16 bytes give class 0, 17 gives 1, 256
    // gives 15, the last slot of free_. n must be at least 1, as 0 would wrap round.
    static std::size_t Class(std::size_t n) { return (n + kGrain - 1) / kGrain - 1; }

    void* Get(std::size_t n) {
        if (n > kMaxSmall) return std::malloc(n);
        const std::size_t c = Class(n);
        // A free block holds the pointer to the next one in its own first bytes, which even the
        // smallest block of 16 bytes has room for.
        if (void* p = free_[c]) {
            free_[c] = *static_cast<void**>(p);
            return p;
        }
        const std::size_t size = (c + 1) * kGrain;
        // What is left of the old chunk is given up: with 32 bytes left, a request for 48 starts a
        // new chunk.
        if (left_ < size) {
            void* chunk = std::malloc(kChunk);
            if (!chunk) return nullptr;
            chunks_.push_back(chunk);
            next_ = static_cast<char*>(chunk);
            left_ = kChunk;
        }
        void* p = next_;
        next_ += size;
        left_ -= size;
        return p;
    }

    void Free(void* p, std::size_t n) {
        if (n > kMaxSmall) {
            std::free(p);
            return;
        }
        const std::size_t c = Class(n);
        *static_cast<void**>(p) = free_[c];
        free_[c] = p;
    }

    std::vector<void*> chunks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::array<void*, kMaxSmall / kGrain> free_{};
};

int Panic(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

struct LuaCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// Copies the value out, so the result outlives the state, and leaves the stack as it was. Tables
// give only their list part 1..n; named fields are not carried over.
ScriptValue Convert(lua_State* L, int index, int depth = 0) {
    ScriptValue v;
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            v.kind = ScriptValue::Kind::Bool;
            v.b = lua_toboolean(L, index) != 0;
            break;
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, index);
            // Whole numbers become Int: 3.0 gives 3, while 2.5 stays a Number. The bound lies just
            // under 2^63, about 9.223e18, so the cast cannot overflow; infinities and NaN stay
            // Number.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
                v.kind = ScriptValue::Kind::Int;
                v.i = static_cast<long long>(d);
            } else {
                v.kind = ScriptValue::Kind::Number;
                v.d = d;
            }
            break;
        }
        case LUA_TSTRING: {
            std::size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            v.kind = ScriptValue::Kind::String;
            v.s.assign(s, len);
            break;
        }
        case LUA_TTABLE: {
            v.kind = ScriptValue::Kind::Table;
            if (depth > 16) break;  // a table that holds itself ends here
            // Reading an item pushes it, which would shift a relative index: with 5 values on the
            // stack, -1 becomes 5 + -1 + 1 = 5.
            const int abs = index > 0 ? index : lua_gettop(L) + index + 1;
            const int n = static_cast<int>(lua_objlen(L, abs));
            for (int k = 1; k <= n; ++k) {
                lua_rawgeti(L, abs, k);
                v.items.push_back(Convert(L, -1, depth + 1));
                lua_pop(L, 1);
            }
            break;
        }
        default: break;  // nil and anything else: a null value
    }
    return v;
}

// Only what building SQL text needs: the base functions, string, table and math. No io, os,
// package or debug, and nothing that loads code from a file or a string.
void OpenSafeLibraries(lua_State* L) {
    for (const auto& [name, open] : {std::pair<const char*, lua_CFunction>{"", luaopen_base},
                                     {LUA_STRLIBNAME, luaopen_string},
                                     {LUA_TABLIBNAME, luaopen_table},
                                     {LUA_MATHLIBNAME, luaopen_math}}) {
        lua_pushcfunction(L, open);
        lua_pushstring(L, name);
        lua_call(L, 1, 0);
    }
    // luaopen_base has just defined these, so they can only be removed after the loop above.
    for (const char* name : {"dofile", "loadfile", "load", "loadstring"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

std::string LuaError(lua_State* L) {
    // A script may raise a value with no text form, such as a table; lua_tostring then gives null.
    const char* msg = lua_tostring(L, -1);
    return msg ? msg : "Lua error";
}

int AppendChunk(lua_State*, const void* p, std::size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// Leaves the script's main function on the stack; false (with the message there) on a
// compile error. The first call compiles the deciphered source and keeps the chunk.
bool LoadScript(lua_State* L, const ExtScripts& scripts, Script which) {
    const ExtScript& script = scripts.Get(which);
    // The shared pointer keeps the bytes alive while they load, even if another thread stores a
    // chunk meanwhile.
    if (const auto chunk = scripts.Chunk(which))
        return luaL_loadbuffer(L, chunk->data(), chunk->size(), script.file.c_str()) == 0;
    const protocol::Bytes source = DecipherScript(scripts.CipherKey(), script.bytes);
    if (luaL_loadbuffer(L, source.data(), source.size(), script.file.c_str()) != 0) return false;
    std::string chunk;
    // lua_dump leaves the function on the stack for the caller. When it fails nothing is kept, and
    // the next state compiles from source again.
    if (lua_dump(L, AppendChunk, &chunk) == 0) scripts.KeepChunk(which, std::move(chunk));
    return true;
}

}  // namespace

// Tables are joined with commas at every depth, so {1, {2, 3}} gives "1,2,3"; a null value gives
// an empty text.
std::string ScriptValue::Text() const {
    switch (kind) {
        case Kind::Bool: return b ? "True" : "False";
        case Kind::Int: return std::to_string(i);
        case Kind::Number: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        case Kind::String: return s;
        case Kind::Table: {
            std::string out;
            for (std::size_t k = 0; k < items.size(); ++k) out += (k ? "," : "") + items[k].Text();
            return out;
        }
        default: return "";
    }
}

// True counts as -1. A Number rounds half away from zero, so 2.5 gives 3. Text may have a tail, so
// "12abc" gives 12; text without a leading number or out of range gives 0.
int ScriptValue::ToInt() const {
    switch (kind) {
        case Kind::Bool: return b ? -1 : 0;
        case Kind::Int: return static_cast<int>(i);
        case Kind::Number: return static_cast<int>(std::lround(d));
        case Kind::String: {
            try {
                return std::stoi(s);
            } catch (...) {
                return 0;
            }
        }
        default: return 0;
    }
}

std::string ScriptCipherKey(std::string_view pass_phrase) {
    protocol::InitCrypto();
    // Tiger's digest is 24 bytes, and gcry_md_hash_buffer writes that many without being told the
    // buffer's size.
    std::string digest(24, '\0');
    gcry_md_hash_buffer(GCRY_MD_TIGER1, digest.data(), pass_phrase.data(), pass_phrase.size());
    return digest;
}

protocol::Bytes DecipherScript(std::string_view cipher_key, std::string_view file_bytes) {
    protocol::Bytes text(file_bytes);
    protocol::DecipherCbcTail(cipher_key, text);
    return text;
}

protocol::Bytes EncipherScript(std::string_view cipher_key, std::string_view source) {
    protocol::Bytes data(source);
    protocol::EncipherCbcTail(cipher_key, data);
    return data;
}

// Throws at the first file it cannot open, leaving this object partly filled; LoadSiteScripts
// therefore fills a new object each time. A script that does not compile shows only when a state
// is built.
void ExtScripts::Load(const std::string& dir, std::string_view pass_phrase) {
    key_ = ScriptCipherKey(pass_phrase);
    for (std::size_t k = 0; k < kFiles.size(); ++k) {
        const std::string path = dir + "/" + kFiles[k].first;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("无法读取扩展脚本 " + path);
        std::ostringstream ss;
        ss << in.rdbuf();
        scripts_[k] = ExtScript{kFiles[k].first, kFiles[k].second, ss.str()};
    }
    // A new set rather than a cleared one: it leaves the former chunks behind and brings a new
    // generation, by which Kept notices the load.
    chunks_ = std::make_shared<Chunks>();
}

ExtScripts::Chunks::Chunks() {
    static std::atomic<std::uint64_t> next{0};
    // The first set gets 1, so none matches the 0 a thread starts with in Kept.
    generation = ++next;
}

// Null until KeepChunk has stored one. The lock covers only the copy of the pointer, not the
// loading.
std::shared_ptr<const std::string> ExtScripts::Chunk(Script s) const {
    std::lock_guard lock(chunks_->m);
    return chunks_->compiled[static_cast<int>(s)];
}

void ExtScripts::KeepChunk(Script s, std::string chunk) const {
    auto kept = std::make_shared<const std::string>(std::move(chunk));
    std::lock_guard lock(chunks_->m);
    chunks_->compiled[static_cast<int>(s)] = std::move(kept);
}

namespace {

// A fresh state of its own memory with the script's globals defined; raises the Lua message
// when the script does not compile or its chunk fails.
class ScriptState {
public:
    // Lua holds the address of arena_, so the object has to stay where it was built. If the body
    // throws, state_ is closed before arena_ frees its chunks.
    ScriptState(const ExtScripts& scripts, Script which) : state_(lua_newstate(LuaArena::Alloc, &arena_)) {
        if (!state_) throw std::runtime_error("无法创建 Lua 状态");
        lua_State* L = state_.get();
        lua_atpanic(L, Panic);  // as luaL_newstate does
        OpenSafeLibraries(L);
        // Loading only leaves a function on the stack; running it is what defines the globals. On
        // either failure the message is on top for LuaError.
        if (!LoadScript(L, scripts, which) || lua_pcall(L, 0, 0, 0) != 0) throw std::runtime_error(LuaError(L));
    }
    lua_State* get() const { return state_.get(); }

private:
    LuaArena arena_;  // outlives the state
    std::unique_ptr<lua_State, LuaCloser> state_;
};

// A state kept by one worker thread for one script: the libraries opened and the script's
// chunk run once. What a call may change at the top level (globals, the library tables, the
// strings' metatable, their metatables) is put back after every call, so each call sees the
// state exactly as the chunk left it, as a fresh state would show it.
class PreparedState {
public:
    PreparedState(const ExtScripts& scripts, Script which) : state_(scripts, which) {
        lua_State* L = state_.get();
        lua_newtable(L);  // {{table, copy, metatable or false}, ...}
        const int list = lua_gettop(L);
        int n = 0;
        const auto watch = [&](int index) {
            // Absolute indexes and pseudo-indexes such as LUA_GLOBALSINDEX hold while values are
            // pushed; others are converted first.
            const int t = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
            if (!lua_istable(L, t)) return;
            lua_newtable(L);
            lua_pushvalue(L, t);
            lua_rawseti(L, -2, 1);
            lua_newtable(L);
            // The key is doubled because lua_rawset takes a key with the value, and lua_next needs
            // the key again. The copy is one level deep: a table held in a field is kept by
            // reference.
            for (lua_pushnil(L); lua_next(L, t) != 0;) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            }
            lua_rawseti(L, -2, 2);
            if (!lua_getmetatable(L, t)) lua_pushboolean(L, 0);
            lua_rawseti(L, -2, 3);
            lua_rawseti(L, list, ++n);
        };
        watch(LUA_GLOBALSINDEX);
        for (const char* lib : {"string", "table", "math"}) {
            lua_getglobal(L, lib);
            watch(-1);
            lua_pop(L, 1);
        }
        // All strings share one metatable, so any string leads to it.
        lua_pushliteral(L, "");
        if (lua_getmetatable(L, -1)) {
            watch(-1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        watched_ = n;
        // Takes the list off the stack into the registry, where the collector keeps it and scripts
        // cannot reach it, as the debug library is not opened.
        snapshot_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~PreparedState() { luaL_unref(state_.get(), LUA_REGISTRYINDEX, snapshot_); }
    PreparedState(const PreparedState&) = delete;
    PreparedState& operator=(const PreparedState&) = delete;

    lua_State* get() const { return state_.get(); }

    // False when the state could not be put back (it must not be used again).
    bool Restore() {
        lua_State* L = state_.get();
        lua_settop(L, 0);
        const bool ok = lua_cpcall(L, &PreparedState::PutBack, this) == 0;
        lua_settop(L, 0);
        return ok;
    }

private:
    // Runs protected: re-adding a field may need memory.
    static int PutBack(lua_State* L) {
        auto* self = static_cast<PreparedState*>(lua_touserdata(L, 1));
        lua_settop(L, 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, self->snapshot_);
        // In the loop the stack holds the list at 1, the entry at 2, and 3 and 4 as marked; the
        // traversals work above that.
        for (int k = 1; k <= self->watched_; ++k) {
            lua_rawgeti(L, 1, k);
            lua_rawgeti(L, 2, 1);  // 3: the table
            lua_rawgeti(L, 2, 2);  // 4: its copy
            // Changed or added fields back to the copy's (clearing or assigning existing
            // fields is allowed while traversing).
            for (lua_pushnil(L); lua_next(L, 3) != 0; lua_pop(L, 1)) {
                lua_pushvalue(L, -2);
                lua_rawget(L, 4);
                // Equal fields are left alone; otherwise the copy's value is written back. For a
                // field the call added, that value is nil, which removes the field.
                if (lua_rawequal(L, -1, -2)) {
                    lua_pop(L, 1);
                } else {
                    lua_pushvalue(L, -3);
                    lua_insert(L, -2);
                    lua_rawset(L, 3);
                }
            }
            // Removed fields back.
            for (lua_pushnil(L); lua_next(L, 4) != 0; lua_pop(L, 1)) {
                // lua_next passes over fields set to nil, so the first pass could not see them.
                // Adding fields is allowed here because the traversal runs over the copy, not the
                // table written to.
                lua_pushvalue(L, -2);
                lua_rawget(L, 3);
                const bool gone = lua_isnil(L, -1);
                lua_pop(L, 1);
                if (gone) {
                    lua_pushvalue(L, -2);
                    lua_pushvalue(L, -2);
                    lua_rawset(L, 3);
                }
            }
            lua_rawgeti(L, 2, 3);
            // false marks a table that had no metatable; lua_setmetatable needs nil for that,
            // which also takes away one a call has set.
            if (lua_isboolean(L, -1)) {
                lua_pop(L, 1);
                lua_pushnil(L);
            }
            lua_setmetatable(L, 3);
            lua_settop(L, 1);
        }
        return 0;
    }

    ScriptState state_;
    int snapshot_ = LUA_NOREF;
    int watched_ = 0;
};

// The states this worker thread keeps, for the scripts of one loading.
std::unique_ptr<PreparedState>& Kept(const ExtScripts& scripts, Script which) {
    thread_local struct {
        std::uint64_t generation = 0;
        std::array<std::unique_ptr<PreparedState>, 6> states;
    } kept;
    // A thread's first call and its first after a reload both meet another number and drop all
    // states; the caller rebuilds the one it needs.
    if (kept.generation != scripts.Generation()) {
        for (auto& s : kept.states) s.reset();
        kept.generation = scripts.Generation();
    }
    return kept.states[static_cast<int>(which)];
}

// The codes of one rights list ({"270100", ...}); false when the value is not such a list.
bool ReadCodes(lua_State* L, int index, std::vector<std::string>& codes) {
    // index must be absolute, since values are pushed while it is in use. On false, codes may
    // already hold the items before the bad one.
    if (!lua_istable(L, index)) return false;
    const int n = static_cast<int>(lua_objlen(L, index));
    for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, index, k);
        // lua_type rather than lua_isstring, which also accepts numbers: an unquoted 270100 is
        // refused.
        const bool text = lua_type(L, -1) == LUA_TSTRING;
        if (text) codes.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
        if (!text) return false;
    }
    return true;
}

// refuse = {Cor = {{sql, message, codes = sql}, {sql}, ...}, ...}; false when it is not shaped so.
bool ReadRefusals(lua_State* L, int index, std::map<std::string, std::vector<Refusal>>& out) {
    if (!lua_istable(L, index)) return false;
    for (lua_pushnil(L); lua_next(L, index) != 0; lua_pop(L, 1)) {
        // The key's type is tested first because lua_tostring turns a number key into a string in
        // place, which would confuse lua_next. A false return leaves values on the stack; the
        // caller gives up the state.
        if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1)) return false;
        auto& rules = out[lua_tostring(L, -2)];
        const int list = lua_gettop(L);
        const int n = static_cast<int>(lua_objlen(L, list));
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, list, k);
            const int rule = lua_gettop(L);
            std::vector<std::string> texts;
            // By position: one text is the sql alone, two are sql and message.
            bool ok = ReadCodes(L, rule, texts) && (texts.size() == 1 || texts.size() == 2);
            Refusal r;
            if (ok) {
                lua_getfield(L, rule, "codes");
                ok = lua_isnil(L, -1) || lua_type(L, -1) == LUA_TSTRING;
                if (ok && !lua_isnil(L, -1)) r.codes = lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            if (!ok) return false;
            r.sql = texts[0];
            if (texts.size() == 2) r.message = texts[1];
            rules.push_back(std::move(r));
        }
    }
    return true;
}

}  // namespace

// Arguments go in as strings, and all results come back. A script without the function gives no
// results and no error.
std::vector<ScriptValue> CallExtScript(const ExtScripts& scripts, Script which,
                                       const std::vector<std::string>& args) {
    const ExtScript& script = scripts.Get(which);
    std::unique_ptr<PreparedState>& kept = Kept(scripts, which);
    if (!kept) kept = std::make_unique<PreparedState>(scripts, which);
    PreparedState& state = *kept;
    lua_State* L = state.get();
    protocol::WriteLog("调用Lua");

    // Whatever happens below, the state is put back for the next call, or dropped.
    struct PutBack {
        std::unique_ptr<PreparedState>& kept;
        ~PutBack() {
            // Runs on return and on throw alike; results and error hold copies, so nothing points
            // into the state. After a reset the next call builds a new one.
            if (!kept->Restore()) kept.reset();
        }
    } put_back{kept};

    std::vector<ScriptValue> results;
    std::string error;
    lua_getglobal(L, script.function.c_str());
    if (lua_isfunction(L, -1)) {
        // lua_pcall replaces the function and its arguments with the results, so they start where
        // the function stood: function at 1, base 0, three results at 1 to 3.
        const int base = lua_gettop(L) - 1;
        for (const auto& a : args) lua_pushlstring(L, a.data(), a.size());
        if (lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, 0) != 0) {
            error = LuaError(L);
        } else {
            const int top = lua_gettop(L);
            for (int k = base + 1; k <= top; ++k) results.push_back(Convert(L, k));
        }
    }
    if (!error.empty()) throw std::runtime_error(error);
    return results;
}

// Expects Catalogue() to return {kind = {name = {read, write, condition, master, refuse}}} and
// flattens it to one entry per kind and name, in lua_next's order, which is not fixed. One
// malformed definition fails the whole reading.
std::vector<DefinitionRights> ReadCatalogue(const ExtScripts& scripts, Script which) {
    const ExtScript& script = scripts.Get(which);
    ScriptState state(scripts, which);
    lua_State* L = state.get();
    const std::string where = "扩展脚本 " + script.file + " ";
    lua_getglobal(L, "Catalogue");
    if (!lua_isfunction(L, -1)) throw std::runtime_error(where + "没有声明各定义的权限（Catalogue）");
    if (lua_pcall(L, 0, 1, 0) != 0) throw std::runtime_error(where + LuaError(L));
    if (!lua_istable(L, -1)) throw std::runtime_error(where + "的 Catalogue 没有返回表");
    std::vector<DefinitionRights> out;
    const int kinds = lua_gettop(L);
    for (lua_pushnil(L); lua_next(L, kinds) != 0; lua_pop(L, 1)) {
        if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1))
            throw std::runtime_error(where + "的 Catalogue 格式不对");
        const std::string kind = lua_tostring(L, -2);
        const int defs = lua_gettop(L);
        for (lua_pushnil(L); lua_next(L, defs) != 0; lua_pop(L, 1)) {
            if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1))
                throw std::runtime_error(where + kind + " 的定义格式不对");
            DefinitionRights d;
            d.kind = kind;
            d.name = lua_tostring(L, -2);
            const int def = lua_gettop(L);
            for (const char* field : {"read", "write"}) {
                lua_getfield(L, def, field);
                // The first letter tells read from write. A missing list leaves its vector empty,
                // the same as an empty list.
                auto& codes = field[0] == 'r' ? d.read : d.write;
                if (!lua_isnil(L, -1) && !ReadCodes(L, lua_gettop(L), codes))
                    throw std::runtime_error("定义的权限格式不对：" + kind + " " + d.name + " " + field);
                lua_pop(L, 1);
            }
            lua_getfield(L, def, "condition");
            // In Lua only nil and false count as false, so condition = 0 also sets it.
            d.condition = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
            lua_getfield(L, def, "master");
            if (lua_type(L, -1) == LUA_TSTRING) d.master = lua_tostring(L, -1);
            else if (!lua_isnil(L, -1)) throw std::runtime_error("定义的 master 格式不对：" + kind + " " + d.name);
            lua_pop(L, 1);
            lua_getfield(L, def, "refuse");
            if (!lua_isnil(L, -1) && !ReadRefusals(L, lua_gettop(L), d.refuse))
                throw std::runtime_error("定义的 refuse 格式不对：" + kind + " " + d.name);
            lua_pop(L, 1);
            out.push_back(std::move(d));
        }
    }
    return out;
}

}  // namespace orvane::server
