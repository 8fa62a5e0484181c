// Envelope decoder: GetInParams on any bytes; what it accepts encodes and decodes back alike.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/bytes.h"
#include "protocol/envelope.h"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string command;
    TTransfeParams params;
    try {
        GetInParams(in, command, params);
    } catch (const ReadError&) {
        return 0;
    }
    const Bytes once = SetOutStream(command, params);
    std::string command2;
    TTransfeParams params2;
    GetInParams(once, command2, params2);  // must not throw: it was built here
    if (command2 != command || SetOutStream(command2, params2) != once) std::abort();
    return 0;
}
