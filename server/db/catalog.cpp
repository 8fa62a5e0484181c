/*
 * Builds name lookups over the schema's tables, columns and keys, and keeps one process-wide
 * catalog and one message-rewriting function. The constructor does all the indexing; afterwards
 * the lookups only read. The pointers and views they return point into the catalog itself, so a
 * caller must hold the shared_ptr from InstalledCatalog while using them. Until something is
 * installed that pointer is null, and constraint messages pass through unchanged.
 */
#include "server/db/catalog.h"

#include <atomic>

#include "protocol/bytes.h"

namespace orvane::db {

Catalog::Catalog(std::vector<CatalogTable> tables, std::vector<CatalogKey> keys)
    : tables_(std::move(tables)), keys_(std::move(keys)) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // emplace keeps the first entry, so of two names differing only in case the earlier table
        // is the one found.
        table_index_.emplace(protocol::LowerAscii(tables_[i].name), i);
        const auto& t = tables_[i];
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            const std::string key = protocol::LowerAscii(t.columns[c]);
            columns_.emplace(key, t.columns[c]);
            const std::string type = c < t.types.size() ? protocol::LowerAscii(t.types[c]) : "";
            const TypeKind kind = KindOfType(type);
            // A column without a type leaves the verdict to other tables; a type that is given but
            // not recognised does count, as Unknown.
            if (kind == TypeKind::Unknown && type.empty()) continue;  // no vote
            const bool integer = type == "int" || type == "integer" || type == "bigint" || type == "smallint" ||
                                 type == "tinyint";
            const auto [i, first] = integers_.emplace(key, integer);
            // One non-integer table settles it: int in one and decimal in another gives false,
            // though both are Number in kinds_.
            if (!first) i->second = i->second && integer;
            const auto [it, fresh] = kinds_.emplace(key, kind);
            // Unknown is final: int, varchar, int in turn give Number, Unknown, Unknown, because
            // the last int differs from the stored Unknown.
            if (!fresh && it->second != kind) it->second = TypeKind::Unknown;
        }
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) key_index_.emplace(protocol::LowerAscii(keys_[i].name), i);
}

const CatalogTable* Catalog::FindTable(std::string_view name) const {
    const auto it = table_index_.find(protocol::LowerAscii(name));
    return it == table_index_.end() ? nullptr : &tables_[it->second];
}

const CatalogKey* Catalog::FindKey(std::string_view name) const {
    const auto it = key_index_.find(protocol::LowerAscii(name));
    return it == key_index_.end() ? nullptr : &keys_[it->second];
}

const CatalogKey* Catalog::FindUniqueKey(std::string_view table, std::string_view columns) const {
    for (const auto& k : keys_)
        if (protocol::SameName(k.table, table) && protocol::SameName(k.columns, columns)) return &k;
    return nullptr;
}

std::string_view Catalog::ColumnSpelling(std::string_view name) const {
    const auto it = columns_.find(protocol::LowerAscii(name));
    return it == columns_.end() ? std::string_view() : std::string_view(it->second);
}

TypeKind Catalog::ColumnKind(std::string_view name) const {
    const auto it = kinds_.find(protocol::LowerAscii(name));
    return it == kinds_.end() ? TypeKind::Unknown : it->second;
}

bool Catalog::ColumnIsInteger(std::string_view name) const {
    const auto it = integers_.find(protocol::LowerAscii(name));
    return it != integers_.end() && it->second;
}

TypeKind KindOfType(std::string_view tsql_type) {
    // The size is cut off first, then the blanks before it: "Decimal (10,2)" becomes "decimal ",
    // then "decimal", hence Number.
    std::string t = protocol::LowerAscii(tsql_type.substr(0, tsql_type.find('(')));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (const char* n : {"varchar", "nvarchar", "char", "nchar", "text", "ntext"})
        if (t == n) return TypeKind::Text;
    for (const char* n : {"int", "integer", "bigint", "smallint", "tinyint", "bit", "decimal", "numeric", "money",
                          "smallmoney", "float", "real"})
        if (t == n) return TypeKind::Number;
    for (const char* n : {"datetime", "date", "smalldatetime", "datetime2", "time"})
        if (t == n) return TypeKind::DateTime;
    for (const char* n : {"varbinary", "binary", "image"})
        if (t == n) return TypeKind::Blob;
    return TypeKind::Unknown;
}

namespace {
std::atomic<ConstraintWording> g_wording{nullptr};

// Reached only through atomic_load and atomic_store; a plain read of the pointer could race with
// an install.
std::shared_ptr<const Catalog>& Slot() {
    static std::shared_ptr<const Catalog> catalog;
    return catalog;
}
}  // namespace

void SetConstraintWording(ConstraintWording wording) { g_wording.store(wording); }

std::string WordConstraintMessage(std::string message) {
    // Loaded once, so the test and the call see the same function even if another thread sets a
    // new one in between.
    const ConstraintWording w = g_wording.load();
    return w ? w(message) : message;
}

void InstallCatalog(std::shared_ptr<const Catalog> catalog) {
    std::atomic_store(&Slot(), std::move(catalog));
}

std::shared_ptr<const Catalog> InstalledCatalog() {
    return std::atomic_load(&Slot());
}

}  // namespace orvane::db
