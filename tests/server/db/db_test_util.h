/*
 * Gives each test a private directory that vanishes with its TempFolder, a config for a SQLite
 * file inside it, and a way to compare whole query results as nested vectors of strings.
 */
#pragma once
// Helpers of the database tests: a temporary folder and rows read back as texts.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "server/db/database.h"

namespace orvane::db::test {

class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test processes apart, and the static counter separates
        // several folders within one process.
        path_ = std::filesystem::temp_directory_path() /
                ("orvane-db-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids get reused, so leftovers of an aborted run under the same name are removed
        // before the folder is created.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline Config SqliteConfig(const std::string& path, bool create = false) {
    Config c;
    c.driver = "sqlite";
    c.source = path;
    c.create = create;
    return c;
}

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, NULL as "<null>".
inline Rows Query(Connection& c, std::string_view sql, const std::vector<Param>& params = {}) {
    auto cursor = c.Open(sql, params);
    Rows rows;
    while (cursor->Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < static_cast<int>(cursor->Columns().size()); ++i)
            row.push_back(cursor->IsNull(i) ? "<null>" : cursor->Text(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace orvane::db::test
