#include "server/db/catalog.h"

#include <atomic>

#include "protocol/bytes.h"

namespace orvane::db {

Catalog::Catalog(std::vector<CatalogTable> tables, std::vector<CatalogKey> keys)
    : tables_(std::move(tables)), keys_(std::move(keys)) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        table_index_.emplace(protocol::LowerAscii(tables_[i].name), i);
        for (const auto& c : tables_[i].columns) columns_.emplace(protocol::LowerAscii(c), c);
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

namespace {
std::shared_ptr<const Catalog>& Slot() {
    static std::shared_ptr<const Catalog> catalog;
    return catalog;
}
}  // namespace

void InstallCatalog(std::shared_ptr<const Catalog> catalog) {
    std::atomic_store(&Slot(), std::move(catalog));
}

std::shared_ptr<const Catalog> InstalledCatalog() {
    return std::atomic_load(&Slot());
}

}  // namespace orvane::db
