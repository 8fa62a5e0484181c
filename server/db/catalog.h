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
    std::vector<std::string> types;    // each column's T-SQL type ("int", "varchar(50)"); "" when unknown
    std::string identity;              // the identity column; "" for none (and for views)
    bool view = false;
};

// What kind of value a T-SQL type holds.
enum class TypeKind { Unknown, Text, Number, DateTime, Blob };
TypeKind KindOfType(std::string_view tsql_type);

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
    // The kind of value a column of that name holds in every table that has it; Unknown when
    // none has it or the tables differ.
    TypeKind ColumnKind(std::string_view name) const;
    // True when every table that has a column of that name holds integers in it.
    bool ColumnIsInteger(std::string_view name) const;

  private:
    std::vector<CatalogTable> tables_;
    std::vector<CatalogKey> keys_;
    std::unordered_map<std::string, std::size_t> table_index_, key_index_;
    std::unordered_map<std::string, std::string> columns_;
    std::unordered_map<std::string, TypeKind> kinds_;
    std::unordered_map<std::string, bool> integers_;
};

// Constraint messages in the site's wording (naming the unique key, as SQL Server does). Every
// backend gives its constraint errors as SQLite words them ("UNIQUE constraint failed: T.a",
// "FOREIGN KEY constraint failed", ...); the wording set at start rewrites them.
using ConstraintWording = std::string (*)(std::string_view message);
void SetConstraintWording(ConstraintWording wording);
std::string WordConstraintMessage(std::string message);

// The catalog every connection of this process uses; none until installed.
void InstallCatalog(std::shared_ptr<const Catalog> catalog);
std::shared_ptr<const Catalog> InstalledCatalog();

}  // namespace orvane::db
