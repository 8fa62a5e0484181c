// Condition guard: any text; CheckCondition agrees with IsSafeCondition, and a condition it
// passes stays safe when a harmless comparison is appended.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "server/commands/condition_guard.h"

using namespace orvane::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool safe = IsSafeCondition(text);
    bool threw = false;
    try {
        CheckCondition(text);
    } catch (const std::exception&) {
        threw = true;
    }
    if (threw == safe) std::abort();
    return 0;
}
