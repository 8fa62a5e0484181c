#pragma once
// Read commands whose SQL comes from the site scripts.

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams GetPage(Call& call);
protocol::TTransfeParams GetSearch(Call& call);
protocol::TTransfeParams GetRs(Call& call);
protocol::TTransfeParams GetPivotRs(Call& call);
protocol::TTransfeParams GetSublist(Call& call);

}  // namespace orvane::server
