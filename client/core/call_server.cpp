/*
 * Runs one command as one round trip on a fresh connection and turns failures into CallError.
 * CallServer hands the work to Exchange, which adds the session token where NeedsSession asks for
 * it, sends, receives and checks the answer before returning it. A refused session comes out as
 * SessionEnded; CallServer then tries one renewal but does not resend the command. Host, limits
 * and token are process-wide variables read at call time, so a change takes effect from the next
 * call.
 */
#include "client/core/call_server.h"

#include <strings.h>

#include <array>

#include "protocol/codepage.h"
#include "protocol/frame.h"
#include "protocol/socket.h"

namespace orvane::client {

std::string ServerHost = "127.0.0.1";
std::uint16_t ServerPort = 1311;
int ConnectTimeoutMs = 15000;
int ReadTimeoutMs = 300000;
protocol::Transport ServerTransport;
std::string SessionToken;

protocol::Socket ConnectServer() {
    protocol::Socket conn =
        protocol::Socket::Connect(ServerHost, ServerPort, ConnectTimeoutMs, ServerTransport);
    conn.SetIdleTimeout(ReadTimeoutMs);
    return conn;
}

// The lengths are compared first because strncasecmp looks at only that many characters: "GetDict"
// would otherwise match any longer name that begins with it. Names outside the list, unknown ones
// included, need a session.
bool NeedsSession(std::string_view command) {
    static constexpr std::array<std::string_view, 7> kOpen = {
        "GetConnDB", "GetDBDate", "GetCommonSets", "GetDict", "Login", "GetFileInfo", "GetFile"};
    for (std::string_view name : kOpen) {
        if (name.size() == command.size() &&
            strncasecmp(name.data(), command.data(), name.size()) == 0) {
            return false;
        }
    }
    return true;
}

namespace {

// The server refused the call's session token.
class SessionEnded : public CallError {
  public:
    using CallError::CallError;
};

TSessionRenewal& Renewal() {
    static TSessionRenewal renewal;
    return renewal;
}

// One renewal at a time: calls made while the login window is up fail as they are.
bool RenewSession() {
    static bool running = false;
    if (running || !Renewal()) return false;
    running = true;
    // The destructor clears the flag even when the renewal throws, so a later call can renew
    // again.
    struct Done {
        ~Done() { running = false; }
    } done;
    // Works on a copy, so that replacing the handler through SetSessionRenewal during the login
    // does not destroy the function still running.
    const TSessionRenewal renewal = Renewal();
    return renewal();
}

protocol::TTransfeParams Exchange(const std::string& command, const protocol::TTransfeParams& in) {
    try {
        protocol::Bytes request;
        if (NeedsSession(command)) {
            protocol::TTransfeParams with_token = in;
            with_token.push_back(protocol::TTransfeParam::String(SessionToken));
            request = protocol::SetOutStream(command, with_token);
        } else {
            request = protocol::SetOutStream(command, in);
        }
        protocol::Socket conn = ConnectServer();
        protocol::SendStream(conn, request);
        const auto response = protocol::ReceiveStream(conn);
        conn.Close();
        if (!response) throw std::runtime_error("服务器的应答数据无效");
        std::string answered;
        protocol::TTransfeParams out;
        protocol::GetInParams(*response, answered, out);
        if (out.empty() || out[0].DataKind != protocol::DKResult) {
            throw std::runtime_error("服务器没有应答命令 " + command);
        }
        if (protocol::IsFailure(out)) {
            if (out.size() < 2) throw std::runtime_error("服务器的应答缺少错误信息");
            // The server's messages are in its ANSI code page.
            const std::string text = protocol::AnsiToUtf8(out[1].Text);
            // An open command answered with this text stays a plain CallError, so a failing
            // "Login" does not start another login.
            if (text == kSessionExpired && NeedsSession(command))
                throw SessionEnded(std::string(kNetErrorPrefix) + text);
            throw CallError(std::string(kNetErrorPrefix) + text);
        }
        if (!protocol::IsSuccess(out)) throw std::runtime_error("服务器的应答结果无效");
        return out;
    } catch (const CallError&) {
        // Rethrowing keeps the concrete type, so SessionEnded reaches CallServer, and the prefix
        // is not added twice.
        throw;
    } catch (const std::exception& e) {
        // Socket, frame and decoding texts are this program's own, already UTF-8.
        throw CallError(std::string(kNetErrorPrefix) + e.what());
    }
}

}  // namespace

TSessionRenewal SetSessionRenewal(TSessionRenewal renewal) {
    TSessionRenewal old = std::move(Renewal());
    Renewal() = std::move(renewal);
    return old;
}

protocol::TTransfeParams CallServer(const std::string& command,
                                    const protocol::TTransfeParams& in) {
    try {
        return Exchange(command, in);
    } catch (const SessionEnded&) {
        if (RenewSession())
            throw CallError(std::string(kNetErrorPrefix) + std::string(kSessionRenewed));
        throw;
    }
}

// The result code takes one slot: count 2 needs three out-params, and an answer with two is
// reported as holding 1 value.
void RequireValues(const protocol::TTransfeParams& out, std::size_t count,
                   std::string_view command) {
    if (out.size() < count + 1) {
        throw CallError(std::string(kNetErrorPrefix) + "服务器的应答缺少数据：" +
                        std::string(command) + " 应答 " +
                        std::to_string(out.size() - (out.empty() ? 0 : 1)) + " 个值，需要 " +
                        std::to_string(count) + " 个");
    }
}

}  // namespace orvane::client
