#include "server/host/command.h"

#include <array>

namespace orvane::server {

// Matched in this order, ignoring ASCII case; the first equal name wins.
std::span<const CommandEntry> CommandTable() {
    static const std::array<CommandEntry, 0> table{};
    return table;
}

}  // namespace orvane::server
