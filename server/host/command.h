#pragma once
// The handler contract: every command takes its in-params and answers by the result convention.

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/envelope.h"

namespace orvane::server {

using protocol::SameName;

struct ServerContext;

// A failure text of the server's own (UTF-8); the dispatcher converts it to the server's code
// page, while database messages pass unchanged.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Session;
struct DefinitionRights;
struct SiteScripts;

struct Call {
    ServerContext& ctx;
    std::string command;            // as the client sent it
    protocol::TTransfeParams in;    // the session token already removed
    const Session* session = nullptr;
    const DefinitionRights* definition = nullptr;  // the definition the call uses, if any
    std::string peer = {};          // the client's address, "" when not known
    std::shared_ptr<SiteScripts> site = {};  // the scripts the call runs under

    // The text form of in-param i, "" when the client sent fewer values.
    std::string Arg(std::size_t i) const { return i < in.size() ? in[i].ValueText() : std::string(); }
};

// Raises the message as the command's failure answer; the dispatcher logs and converts it.
using Handler = protocol::TTransfeParams (*)(Call&);

// What a command needs of the session's rights before its handler runs.
struct Access {
    enum class Need { None, Read, Write, Right };
    Need need = Need::None;
    std::string_view what;  // Read/Write: the kind of definition; Right: the function code
    int name = 0;           // Read/Write: the in-param naming the definition
    int name2 = -1;         // ...and one joined to it with "." (a blob's table and column)
};

inline constexpr Access Reads(std::string_view kind, int name = 0, int name2 = -1) {
    return {Access::Need::Read, kind, name, name2};
}
inline constexpr Access Writes(std::string_view kind, int name = 0, int name2 = -1) {
    return {Access::Need::Write, kind, name, name2};
}
inline constexpr Access NeedsRight(std::string_view code) { return {Access::Need::Right, code}; }

struct CommandEntry {
    std::string_view name;
    Handler handler;
    bool needs_session;  // false only for the commands a client calls before logging in
    Access access = {};
};

// The command table, in matching order. The one place a command is added.
std::span<const CommandEntry> CommandTable();
const CommandEntry* FindCommand(std::string_view name);

}  // namespace orvane::server
