#include "server/host/dispatcher.h"

#include <strings.h>

#include "protocol/frame.h"
#include "protocol/log.h"
#include "server/host/command.h"

namespace orvane::server {

using protocol::WriteLog;

const CommandEntry* FindCommand(std::string_view name) {
    for (const auto& e : CommandTable()) {
        if (e.name.size() == name.size() && strncasecmp(e.name.data(), name.data(), name.size()) == 0) return &e;
    }
    return nullptr;
}

protocol::Bytes ParserStream(ServerContext& ctx, std::string_view request) {
    WriteLog("ParserStream");
    Call call{ctx, {}, {}, nullptr};
    protocol::GetInParams(request, call.command, call.in);
    protocol::TTransfeParams out;
    if (const CommandEntry* entry = FindCommand(call.command)) {
        try {
            out = entry->handler(call);
        } catch (const std::exception& e) {
            out = protocol::Failure(e.what());
        }
    }
    return protocol::SetOutStream(call.command, out);
}

void ServeConnection(ServerContext& ctx, protocol::Socket& conn) {
    const std::string peer = conn.PeerAddress() + ":" + std::to_string(conn.PeerPort());
    WriteLog("Connected With " + peer + " at:" + protocol::NowText() + " Local IP:" + conn.LocalAddress());
    try {
        conn.SetIdleTimeout(ctx.settings.IdleTimeoutSeconds * 1000);
        if (!conn.WaitForData()) {
            // Nothing was sent: no request to read.
        } else if (auto request = protocol::ReceiveStream(conn)) {
            const protocol::Bytes response = ParserStream(ctx, *request);
            WriteLog("ResultStream Size:" + std::to_string(response.size()));
            WriteLog("返回ResultStream");
            protocol::SendStream(conn, response);
        }
    } catch (const std::exception& e) {
        // Socket, decoding and encoding errors end this connection only.
        WriteLog("Exception:" + std::string(e.what()));
    }
    conn.Close();
    WriteLog("Disconnected With " + peer + " at:" + protocol::NowText());
}

}  // namespace orvane::server
