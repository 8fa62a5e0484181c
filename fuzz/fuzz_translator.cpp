// T-SQL translator: any statement text; it translates or refuses with a DbError, nothing else.
// The cached translation (shared by statements that differ only in their literals' contents,
// which consecutive fuzz inputs often do) must agree with a fresh one every time.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "server/db/database.h"
#include "server/db/translator.h"

using namespace orvane::db;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Dialect dialect : {Dialect::Sqlite, Dialect::Postgres}) {
        std::optional<Translation> fresh;
        try {
            fresh = TranslateUncached(text, dialect);
        } catch (const DbError&) {
        }
        try {
            const auto cached = Translate(text, dialect);
            if (!fresh || cached->sql != fresh->sql || cached->kind != fresh->kind ||
                cached->hints.size() != fresh->hints.size() || cached->slots.size() != fresh->slots.size())
                std::abort();
        } catch (const DbError&) {
            if (fresh) std::abort();
        }
    }
    return 0;
}
