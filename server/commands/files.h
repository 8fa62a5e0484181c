#pragma once
// Files of the server folder, report layouts and blob columns.

#include <string>

#include "server/host/command.h"

namespace orvane::server {

protocol::TTransfeParams PutFile(Call& call);
protocol::TTransfeParams GetFile(Call& call);
protocol::TTransfeParams GetFileInfo(Call& call);
protocol::TTransfeParams GetReportFormat(Call& call);
protocol::TTransfeParams SetReportFormat(Call& call);
protocol::TTransfeParams GetBlob(Call& call);
protocol::TTransfeParams SetBlob(Call& call);

// The local path of a client path ("ClientUpgrade\Client.exe") inside a published folder of
// app_path; raises a CommandError for absolute paths, "..", or folders not published.
std::string PublishedPath(const std::string& app_path, const std::string& published_dirs,
                          const std::string& client_path);

}  // namespace orvane::server
