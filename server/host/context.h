#pragma once
// What every handler shares: settings, scripts, the pool. Written at start, read afterwards.

#include <string>

#include "server/host/ext_script.h"
#include "server/host/settings.h"

namespace orvane::server {

struct ServerContext {
    std::string app_path;  // with trailing slash
    Settings settings;
    ExtScripts scripts;
};

}  // namespace orvane::server
