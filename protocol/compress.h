#pragma once
// zlib (RFC 1950) streams for frame payloads.

#include <cstddef>
#include <string_view>

#include "protocol/bytes.h"

namespace orvane::protocol {

// One zlib stream at the default level.
Bytes Deflate(std::string_view data);
// The largest stream Deflate makes of n bytes.
std::size_t DeflateBound(std::size_t n);

// Inflates any valid zlib stream; more than max_out bytes of output is an error, so a small
// payload cannot expand into unbounded memory.
Bytes Inflate(std::string_view data, std::size_t max_out);

}  // namespace orvane::protocol
