#pragma once

#include "protocol/bytes.h"
#include "protocol/socket.h"
#include "server/host/context.h"

namespace orvane::server {

// Decodes a request envelope, runs its command and encodes the response envelope. peer: the
// client's address.
protocol::Bytes ParserStream(ServerContext& ctx, std::string_view request, const std::string& peer = {});

// Serves the one request of an accepted connection, with its connect and disconnect lines.
void ServeConnection(ServerContext& ctx, protocol::Socket& conn);

}  // namespace orvane::server
