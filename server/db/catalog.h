#pragma once
// The site schema's names as written: tables and views, their columns, identity columns and
// unique keys. The schema's generator writes it; the program installs it once at start. Backends
// use it where the database itself keeps no spelling (PostgreSQL folds names to lower case) or no
// key names (SQLite names only the columns of a failed unique key).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::db {

struct CatalogTable {
    std::string name;
    std::vector<std::string> columns;  // in order
    std::string identity;              // the identity column; "" for none (and for views)
    bool view = false;
};

struct CatalogKey {
    std::string table;
    std::string columns;  // comma-separated, key order, no spaces
    std::string name;
};

class Catalog {
  public:
    Catalog(std::vector<CatalogTable> tables, std::vector<CatalogKey> keys);

    const std::vector<CatalogTable>& Tables() const { return tables_; }
    const std::vector<CatalogKey>& Keys() const { return keys_; }
    // Names are matched ignoring ASCII case; null when unknown.
    const CatalogTable* FindTable(std::string_view name) const;
    const CatalogKey* FindKey(std::string_view name) const;
    const CatalogKey* FindUniqueKey(std::string_view table, std::string_view columns) const;
    // The spelling of a column name of any table or view; "" when none has it.
    std::string_view ColumnSpelling(std::string_view name) const;

  private:
    std::vector<CatalogTable> tables_;
    std::vector<CatalogKey> keys_;
    std::unordered_map<std::string, std::size_t> table_index_, key_index_;
    std::unordered_map<std::string, std::string> columns_;
};

// The catalog every connection of this process uses; none until installed.
void InstallCatalog(std::shared_ptr<const Catalog> catalog);
std::shared_ptr<const Catalog> InstalledCatalog();

}  // namespace orvane::db
