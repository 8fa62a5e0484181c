#pragma once
// Named business operations: state changes, server-side inserts and small look-ups whose SQL is
// fixed in the server, chosen by an operation name.

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams GetStrings(Call& call);
protocol::TTransfeParams GetNumerals(Call& call);
protocol::TTransfeParams GetBool(Call& call);
protocol::TTransfeParams GetSpRs(Call& call);
protocol::TTransfeParams DirectUpdate(Call& call);
protocol::TTransfeParams DirectInsert(Call& call);

}  // namespace orvane::server
