#pragma once
// One command exchange with the server: a new connection per call.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/envelope.h"
#include "protocol/socket.h"

namespace orvane::client {

// Where every call goes (set from Client.ini and the connect step of the login window).
extern std::string ServerHost;
extern std::uint16_t ServerPort;
// Time limits of a call: connecting, and a read or write that makes no progress. A download
// keeps making progress, so the idle limit never cuts a large file short.
extern int ConnectTimeoutMs;
extern int ReadTimeoutMs;
// Plain TCP, or TLS to the server with the pinned certificate.
extern protocol::Transport ServerTransport;
// The session token answered by "Login"; sent as the last value of every call that needs one.
extern std::string SessionToken;

inline constexpr std::string_view kNetErrorPrefix = "网络错误，请重试：";

// A failed call; the text is what the screen shows.
class CallError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A new connection to the server, with the time limits above.
protocol::Socket ConnectServer();

// False for the commands a client sends before (or without) logging in.
bool NeedsSession(std::string_view command);

// Sends the command and its in-params (plus the session token where needed) and returns the
// out-params of a successful answer. Every failure raises CallError with kNetErrorPrefix.
protocol::TTransfeParams CallServer(const std::string& command, const protocol::TTransfeParams& in);

// Raises CallError (with the prefix) unless the answer holds at least count values after the
// result code.
void RequireValues(const protocol::TTransfeParams& out, std::size_t count,
                   std::string_view command);

}  // namespace orvane::client
