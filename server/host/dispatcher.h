#pragma once

#include "protocol/bytes.h"
#include "server/host/context.h"

namespace orvane::server {

// Decodes a request envelope, runs its command and encodes the response envelope. peer: the
// client's address.
protocol::Bytes ParserStream(ServerContext& ctx, std::string_view request, const std::string& peer = {});

// Turns the payload of a request frame into the payload of the response frame. Inflating and
// deciphering the request (capped at MaxRequestBytes), the command and encoding the answer all
// take a turn of ctx.running; receiving and sending take none.
protocol::Bytes ServeRequest(ServerContext& ctx, protocol::Bytes payload, const std::string& peer = {});

}  // namespace orvane::server
