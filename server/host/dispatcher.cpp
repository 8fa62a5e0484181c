/*
 * Turns one request payload into one response envelope. ServeRequest holds a running turn, decodes
 * the payload and hands the plain request to ParserStream, which looks the command up, resolves
 * its session where one is needed, checks rights and runs the handler. Errors in those last three
 * steps become a failure answer; errors in decoding or parsing leave as exceptions.
 */
#include "server/host/dispatcher.h"

#include <strings.h>

#include <optional>

#include "protocol/codepage.h"
#include "protocol/frame.h"
#include "protocol/log.h"
#include "server/commands/conn_db.h"
#include "server/host/command.h"

namespace orvane::server {

using protocol::WriteLog;

namespace {
constexpr const char* kNotLoggedIn = "未登录或登录已过期，请重新登录";
constexpr const char* kNoRight = "权限不足";

// Refuses the call unless the session's rights allow what the command needs; a command that
// uses a definition gets it in call.definition.
void Authorize(const CommandEntry& entry, Call& call) {
    const Access& a = entry.access;
    if (a.need == Access::Need::None) return;
    const std::string& rights = call.session->rights;
    if (a.need == Access::Need::Right) {
        if (!HasRight(rights, a.what)) throw CommandError(kNoRight);
        return;
    }
    // The indexes count the in-params without the session token, which ParserStream has already
    // removed. Two parts join with a dot: "A" and "B" look up "A.B".
    std::string name = call.Arg(static_cast<std::size_t>(a.name));
    if (a.name2 >= 0) name += "." + call.Arg(static_cast<std::size_t>(a.name2));
    const DefinitionRights* d = call.site->rights.Find(a.what, name);
    // What the site does not define serves nobody, even where the server could run it.
    if (!d) throw CommandError(RightsCatalogue::Unknown(a.what, name));
    if (!MayUse(rights, *d, a.need == Access::Need::Write)) throw CommandError(kNoRight);
    call.definition = d;
}


// Password digests and session tokens never reach the log.
bool IsSecret(std::string_view command, std::size_t index, std::size_t count) {
    if (SameName(command, "Login")) return index == 1;
    // Other CorPwd parameters fall through to the table check below, which hides the token.
    if (SameName(command, "CorPwd") && (index == 1 || index == 2)) return true;
    const CommandEntry* entry = FindCommand(command);
    // The token comes last: of 3 parameters, index 2 is hidden.
    return entry && entry->needs_session && index + 1 == count;
}
}  // namespace

const CommandEntry* FindCommand(std::string_view name) {
    for (const auto& e : CommandTable()) {
        if (SameName(e.name, name)) return &e;
    }
    return nullptr;
}

protocol::Bytes ParserStream(ServerContext& ctx, std::string_view request, const std::string& peer) {
    WriteLog("ParserStream");
    // One snapshot of the site serves the whole call: a reload swaps the context's pointer, while
    // this one keeps the old set alive for the rights check and the handler.
    Call call{ctx, {}, {}, nullptr, nullptr, peer, ctx.Site()};
    protocol::GetInParams(request, call.command, call.in, IsSecret);
    protocol::TTransfeParams out;
    // For an unknown command nothing runs, and the default-constructed answer is encoded.
    if (const CommandEntry* entry = FindCommand(call.command)) {
        std::optional<Session> session;
        const std::string& code_page = ctx.settings.CodePage;
        try {
            if (entry->needs_session) {
                // The token is the last in-param; the handler never sees it.
                if (!call.in.empty() && call.in.back().DataKind == protocol::DKString) {
                    auto conn = ctx.pool->GetMinConn();
                    session = ctx.sessions.Touch(conn.connection(), call.in.back().Text);
                }
                if (session) {
                    call.in.pop_back();
                    // Points into the local optional, so it is valid only until this function
                    // returns.
                    call.session = &*session;
                }
            }
        } catch (const std::exception& e) {
            WriteLog(std::string("Exception:") + e.what());
            out = protocol::Failure(protocol::FromUtf8(kConnDbFailure, code_page));
            return protocol::SetOutStream(call.command, out);
        }
        if (entry->needs_session && !session) {
            out = protocol::Failure(protocol::FromUtf8(kNotLoggedIn, code_page));
        } else {
            try {
                // Must precede the handler: it sets call.definition as well as refusing.
                if (session) Authorize(*entry, call);
                out = entry->handler(call);
            } catch (const CommandError& e) {
                out = protocol::Failure(protocol::FromUtf8(e.what(), code_page));
            } catch (const std::exception& e) {
                out = protocol::Failure(e.what());
            }
        }
    }
    return protocol::SetOutStream(call.command, out);
}

protocol::Bytes ServeRequest(ServerContext& ctx, protocol::Bytes payload, const std::string& peer) {
    db::Gate::Pass turn;
    if (ctx.running) turn = db::Gate::Pass(*ctx.running);
    protocol::WireOptions wire = protocol::Wire();
    // The cap is set on a local copy, so the process-wide wire options stay as they are.
    wire.max_envelope = ctx.settings.MaxRequestBytes;
    const protocol::Bytes request = protocol::DecodePayload(payload, wire);
    // Swapping with a temporary gives up the payload's buffer now, so it is not held beside the
    // decoded request while the command runs.
    protocol::Bytes().swap(payload);
    protocol::Bytes response = ParserStream(ctx, request, peer);
    WriteLog("ResultStream Size:" + std::to_string(response.size()));
    WriteLog("返回ResultStream");
    return response;
}

}  // namespace orvane::server
