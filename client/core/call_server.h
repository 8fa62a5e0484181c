#pragma once
// One command exchange with the server: a new connection per call.

#include <cstdint>
#include <functional>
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

// The server's answer to a call without a valid session (its sessions end with a restart).
inline constexpr std::string_view kSessionExpired = "未登录或登录已过期，请重新登录";
// What a call that met an ended session raises once the user has logged in again: the call
// itself is not sent again, the user repeats the action.
inline constexpr std::string_view kSessionRenewed = "已重新登录，刚才的操作没有执行";

// Lets the user log in again when a call meets an ended session; true when a new session is
// open. The login window sets it; without one (or while one runs) the call just fails.
using TSessionRenewal = std::function<bool()>;
// Returns the previous one.
TSessionRenewal SetSessionRenewal(TSessionRenewal renewal);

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
