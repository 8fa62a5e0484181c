// T-SQL translator: any statement text; it translates or refuses with a DbError, nothing else.

#include <cstdint>
#include <string>

#include "server/db/database.h"
#include "server/db/sqlite/translator.h"

using namespace orvane::db;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const sqlite::Translation t = sqlite::TranslateUncached(text);
        (void)t.sql.size();
    } catch (const DbError&) {
    }
    return 0;
}
