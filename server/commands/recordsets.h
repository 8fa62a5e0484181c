#pragma once
// Detail rows of the bill and batch forms: filled on the server ("InitRs") or written back from
// the client's edited grid ("UpdateRs"), with SQL fixed in the server.

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams InitRs(Call& call);
protocol::TTransfeParams UpdateRs(Call& call);

}  // namespace orvane::server
