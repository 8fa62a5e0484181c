#pragma once
// Detail rows of the bill and batch forms: filled on the server ("InitRs") or written back from
// the client's edited grid ("UpdateRs"), with SQL fixed in the server.

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams InitRs(Call& call);
protocol::TTransfeParams UpdateRs(Call& call);
// Whether an "UpdateRs" set writes code-table rows that stand alone (its site rules run per row
// with {id}) rather than the lines of one document (rules with {main}).
bool UpdateRsByRow(const std::string& name);

}  // namespace orvane::server
