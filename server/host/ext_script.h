#pragma once
// The six site scripts: loaded whole at start (still enciphered); each worker thread runs a
// script in a state of its own, prepared once and put back to that prepared state after every call.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"
#include "server/host/rights.h"

namespace orvane::server {

// Built-in 22-character script pass phrase; Server.ini [Host] ScriptKey overrides it.
inline constexpr std::string_view kDefaultScriptKey = "OrvaneSiteScripts-2026";

enum class Script { GetPage, GetSearch, SingleSheet, GetPivotRs, GetSublist, GetRs };

struct ExtScript {
    std::string file;      // "GetPage.ext"
    std::string function;  // "GetPage"
    protocol::Bytes bytes; // enciphered, as read
};

// The Triple DES key of the scripts: the 24-byte original-Tiger digest of the pass phrase.
std::string ScriptCipherKey(std::string_view pass_phrase);

// The Lua source of a .ext file and back.
protocol::Bytes DecipherScript(std::string_view cipher_key, std::string_view file_bytes);
protocol::Bytes EncipherScript(std::string_view cipher_key, std::string_view source);

class ExtScripts {
public:
    // Reads the six files from dir in the start-up order; a missing one raises an error.
    void Load(const std::string& dir, std::string_view pass_phrase);
    const ExtScript& Get(Script s) const { return scripts_[static_cast<int>(s)]; }
    const std::string& CipherKey() const { return key_; }

    // The script's compiled chunk once a call has compiled it (null before): later calls load
    // it into their fresh state instead of deciphering and parsing the source again.
    std::shared_ptr<const std::string> Chunk(Script s) const;
    void KeepChunk(Script s, std::string chunk) const;
    // Which loading of the scripts this is: states prepared from another one are not reused.
    std::uint64_t Generation() const { return chunks_->generation; }

private:
    struct Chunks {
        Chunks();
        std::mutex m;
        std::array<std::shared_ptr<const std::string>, 6> compiled;
        std::uint64_t generation;
    };
    std::array<ExtScript, 6> scripts_;
    std::string key_;
    std::shared_ptr<Chunks> chunks_ = std::make_shared<Chunks>();
};

// A script result converted as the commands use it.
struct ScriptValue {
    enum class Kind { Nil, Bool, Int, Number, String, Table } kind = Kind::Nil;
    bool b = false;
    long long i = 0;
    double d = 0;
    std::string s;
    std::vector<ScriptValue> items;
    std::string Text() const;  // text form (integral numbers as decimal text)
    int ToInt() const;         // 32-bit integer form (0 when not numeric)
};

// Runs the script's function with these arguments and returns every result it gave.
std::vector<ScriptValue> CallExtScript(const ExtScripts& scripts, Script which,
                                       const std::vector<std::string>& args);

// Calls the script's Catalogue(): kind -> name -> {read = {codes}, write = {codes}, condition}.
// Raises an error when the script has no Catalogue or answers something else.
std::vector<DefinitionRights> ReadCatalogue(const ExtScripts& scripts, Script which);

}  // namespace orvane::server
