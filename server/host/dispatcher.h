#pragma once

#include "protocol/bytes.h"
#include "server/host/context.h"

namespace orvane::server {

// Decodes a request envelope, runs its command and encodes the response envelope. peer: the
// client's address.
protocol::Bytes ParserStream(ServerContext& ctx, std::string_view request, const std::string& peer = {});

// Turns the payload of a request frame into the response envelope. Inflating and deciphering
// the request (capped at MaxRequestBytes) and the command take a turn of ctx.running; receiving,
// and enciphering the answer while it is sent, take none.
protocol::Bytes ServeRequest(ServerContext& ctx, protocol::Bytes payload, const std::string& peer = {});

}  // namespace orvane::server
