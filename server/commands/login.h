#pragma once
// Start-up and per-user settings: Login, CorPwd, GetDBDate, GetDict, GetCommonSets,
// GetColumnsSets, SetColumnsSets.

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams Login(Call& call);
protocol::TTransfeParams CorPwd(Call& call);
protocol::TTransfeParams GetDBDate(Call& call);
protocol::TTransfeParams GetDict(Call& call);
protocol::TTransfeParams GetCommonSets(Call& call);
protocol::TTransfeParams GetColumnsSets(Call& call);
protocol::TTransfeParams SetColumnsSets(Call& call);

}  // namespace orvane::server
