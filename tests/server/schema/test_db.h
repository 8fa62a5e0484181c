/*
 * Opens one SQLite connection, gives it the T-SQL and site functions and turns foreign keys on, so
 * the SQL a test runs later finds them in place. CreateSchema then loads the schema and the
 * function list, and has to come before queries on the site's tables. TryExec hands an error back
 * as text for tests that expect a refusal, while Exec, Rows and Value throw with the SQL in the
 * message. The connection belongs to the object, which cannot be copied, so it is closed once.
 */
#pragma once
// A real SQLite database for the schema tests.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/sqlite/functions.h"
#include "server/schema/functions.h"
#include "server/schema/texts.h"

namespace orvane::server::schema::test {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path SchemaDir() {
    return ORVANE_SCHEMA_DIR;
}

class TestDb {
  public:
    explicit TestDb(const std::string& path = ":memory:") {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        // SQLite keeps registered functions per connection, not in the database file, so each
        // TestDb registers them again, even on a path that already holds a schema.
        db::sqlite::RegisterTsqlFunctions(db_);
        RegisterSiteFunctions(db_);
        Exec("PRAGMA foreign_keys=ON");
    }
    ~TestDb() { sqlite3_close_v2(db_); }
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    sqlite3* get() const { return db_; }

    // Runs SQL; answers the error message, empty on success.
    std::string TryExec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return {};
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        return msg;
    }
    void Exec(const std::string& sql) {
        const std::string err = TryExec(sql);
        if (!err.empty()) throw std::runtime_error(err + " in " + sql.substr(0, 200));
    }
    void CreateSchema() {
        Exec(std::string(SqliteSchemaSql()));
        Exec(std::string(FunctionListSql()));
    }
    // All rows as text (NULL as "<null>").
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
        std::vector<std::vector<std::string>> rows;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            rows.push_back(std::move(row));
        }
        // The error text is copied before sqlite3_finalize, and finalize runs before the throw, so
        // a failed step leaves no open statement behind.
        std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        if (!err.empty()) throw std::runtime_error(err + " in " + sql);
        return rows;
    }
    std::string Value(const std::string& sql) {
        const auto rows = Rows(sql);
        if (rows.empty() || rows[0].empty()) throw std::runtime_error("no row: " + sql);
        return rows[0][0];
    }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace orvane::server::schema::test
