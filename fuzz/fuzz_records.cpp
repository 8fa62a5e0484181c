// Record-list readers: StreamToDicts and StreamToColumnsSets on any bytes; what they accept
// writes back to the very same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/bytes.h"
#include "protocol/records.h"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    try {
        const TDicts dicts = StreamToDicts(in);
        if (DictsToStream(dicts) != in) std::abort();
    } catch (const ReadError&) {
    }
    try {
        const TColumnsSets sets = StreamToColumnsSets(in);
        if (ColumnsSetsToStream(sets) != in) std::abort();
    } catch (const ReadError&) {
    }
    return 0;
}
