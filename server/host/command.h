#pragma once
// The handler contract: every command takes its in-params and answers by the result convention.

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

struct Call {
    ServerContext& ctx;
    std::string command;            // as the client sent it
    protocol::TTransfeParams in;    // the session token already removed
    const Session* session = nullptr;
    std::string peer = {};          // the client's address, "" when not known

    // The text form of in-param i, "" when the client sent fewer values.
    std::string Arg(std::size_t i) const { return i < in.size() ? in[i].ValueText() : std::string(); }
};

// Raises the message as the command's failure answer; the dispatcher logs and converts it.
using Handler = protocol::TTransfeParams (*)(Call&);

struct CommandEntry {
    std::string_view name;
    Handler handler;
    bool needs_session;  // false only for the commands a client calls before logging in
};

// The command table, in matching order. The one place a command is added.
std::span<const CommandEntry> CommandTable();
const CommandEntry* FindCommand(std::string_view name);

}  // namespace orvane::server
