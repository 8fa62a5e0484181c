// orvane-schema-gen: makes the schema of every database from the one written for SQL Server.
//   orvane-schema-gen SOURCE_DIR TSQL_FUNCTIONS OUT_DIR
// Reads SOURCE_DIR/mssql.sql (the schema a DBA runs on SQL Server), SOURCE_DIR/postgresql_functions.sql
// (the site functions in PL/pgSQL), SOURCE_DIR/upgrades/NNNN.sql (upgrade steps written once, in
// T-SQL) and TSQL_FUNCTIONS (the T-SQL built-ins PostgreSQL lacks). Writes OUT_DIR/sqlite.sql,
// OUT_DIR/postgresql.sql, OUT_DIR/upgrades/NNNN.{sqlite,postgresql,mssql}.sql and
// OUT_DIR/catalog.cpp (the tables, columns and keys as written, for the programs).
//
// Directives, comment lines just before a statement:
//   --@not sqlite postgresql   the statement is not made on those databases
//   --@like-search             the index serves searches by the start of a text, case ignored
//   --@bytes Col ...           the table's text columns that hold bytes (enciphered documents):
//                              binary where the database's texts must be valid characters
// and, standing alone in an upgrade step:
//   --@recreate-views          every view of the schema is made anew

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/catalog.h"
#include "server/db/translator.h"
#include "server/db/tsql_lexer.h"

namespace {

namespace fs = std::filesystem;
using orvane::db::Catalog;
using orvane::db::CatalogKey;
using orvane::db::CatalogTable;
using orvane::db::Dialect;
using orvane::db::Tk;
using orvane::db::Token;

enum class Target { Sqlite, Postgres, Mssql };
const char* TargetName(Target t) {
    return t == Target::Sqlite ? "sqlite" : t == Target::Postgres ? "postgresql" : "mssql";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // Unchanged output keeps its time, so that nothing built from it is built again.
    std::error_code ec;
    if (fs::exists(p, ec) && ReadFile(p) == text) return;
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

struct Statement {
    std::string text;            // without the closing ';'
    std::set<Target> not_made;   // databases it is not made on
    bool like_search = false;
    bool recreate_views = false;  // the directive standing alone
    std::set<std::string> bytes;  // columns holding bytes (lower case)
};

// The leading words of a statement, upper case.
std::vector<std::string> Words(const std::string& text, std::size_t n) {
    std::vector<std::string> out;
    for (const Token& t : orvane::db::Tokenize(text)) {
        if (t.kind == Tk::Space || t.kind == Tk::Comment) continue;
        if (out.size() == n) break;
        out.push_back(Upper(t.text));
    }
    return out;
}

bool IsRoutine(const std::string& text) {
    const auto w = Words(text, 2);
    return w.size() == 2 && w[0] == "CREATE" && (w[1] == "FUNCTION" || w[1] == "PROCEDURE" || w[1] == "TRIGGER");
}

// A T-SQL script as statements: batches end at "GO" lines, statements at lines ending in ";"
// (routines only at "GO"); whole-line comments are dropped, directives kept.
std::vector<Statement> ReadStatements(const std::string& script) {
    std::vector<Statement> out;
    Statement current;
    auto flush = [&] {
        std::string t = Trim(current.text);
        while (!t.empty() && t.back() == ';') t = Trim(t.substr(0, t.size() - 1));
        if (!t.empty()) {
            current.text = t;
            out.push_back(current);
            current = Statement{};
        } else {
            current.text.clear();
        }
    };
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (Upper(t) == "GO") {
            flush();
            continue;
        }
        if (t.rfind("--@", 0) == 0) {
            std::istringstream words(t.substr(3));
            std::string verb;
            words >> verb;
            if (verb == "not") {
                for (std::string db; words >> db;) {
                    if (db == "sqlite") current.not_made.insert(Target::Sqlite);
                    else if (db == "postgresql") current.not_made.insert(Target::Postgres);
                    else if (db == "mssql") current.not_made.insert(Target::Mssql);
                    else throw std::runtime_error("unknown database in directive: " + t);
                }
            } else if (verb == "like-search") {
                current.like_search = true;
            } else if (verb == "bytes") {
                for (std::string column; words >> column;) current.bytes.insert(Lower(column));
            } else if (verb == "recreate-views") {
                Statement s;
                s.recreate_views = true;
                out.push_back(s);
            } else {
                throw std::runtime_error("unknown directive: " + t);
            }
            continue;
        }
        if (t.rfind("--", 0) == 0 && Trim(current.text).empty()) continue;
        current.text += line + "\n";
        if (!t.empty() && t.back() == ';' && t.rfind("--", 0) != 0 && !IsRoutine(current.text)) flush();
    }
    flush();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tables

std::string Join(const std::vector<Token>& tokens, std::size_t b, std::size_t e) {
    std::string s;
    for (std::size_t i = b; i < e; ++i) s += tokens[i].text;
    return s;
}

bool IsSig(const Token& t) { return t.kind != Tk::Space && t.kind != Tk::Comment; }
bool IsWord(const Token& t, const char* w) { return t.kind == Tk::Word && Upper(t.text) == w; }

std::size_t NextSig(const std::vector<Token>& t, std::size_t i, std::size_t e) {
    while (i < e && !IsSig(t[i])) ++i;
    return i;
}

// The end of the parenthesised group that opens at t[open].
std::size_t GroupEnd(const std::vector<Token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i].kind == Tk::LParen) ++depth;
        if (t[i].kind == Tk::RParen && --depth == 0) return i;
    }
    throw std::runtime_error("unbalanced parentheses");
}

std::string NameText(const Token& t) {
    if (t.kind == Tk::Name) return t.text.substr(1, t.text.size() - 2);
    return t.text;
}

// A column's T-SQL type in a database's own words.
std::string TypeFor(const std::string& tsql, Target target) {
    const std::string low = Lower(tsql);
    const std::string base = low.substr(0, low.find('('));
    const std::string args = low.find('(') == std::string::npos ? "" : low.substr(low.find('('));
    if (target == Target::Mssql) return tsql;
    const bool max = args == "(max)";
    if (base == "text" || base == "ntext" || ((base == "varchar" || base == "nvarchar") && max)) return "text";
    if (base == "image" || base == "varbinary" || base == "binary") return target == Target::Sqlite ? "blob" : "bytea";
    if (target == Target::Sqlite) return tsql;
    if (base == "int" || base == "integer") return "integer";
    if (base == "tinyint" || base == "bit") return "smallint";
    if (base == "varchar" || base == "nvarchar") return "varchar" + args;
    if (base == "char" || base == "nchar") return "char" + args;
    if (base == "decimal" || base == "numeric") return "numeric" + args;
    if (base == "money") return "numeric(19,4)";
    if (base == "datetime" || base == "smalldatetime" || base == "datetime2") return "timestamp(0)";
    if (base == "float") return "double precision";
    return tsql;  // bigint, smallint, date, real
}

// One column definition in a database's words; the catalog learns its name and type.
std::string ColumnFor(const std::vector<Token>& t, std::size_t b, std::size_t e, Target target, CatalogTable& table,
                      const std::set<std::string>& bytes = {}) {
    const std::size_t name = NextSig(t, b, e);
    std::size_t type = NextSig(t, name + 1, e);
    std::size_t after = type + 1;
    if (NextSig(t, after, e) < e && t[NextSig(t, after, e)].kind == Tk::LParen) after = GroupEnd(t, NextSig(t, after, e)) + 1;
    std::string tsql_type;
    for (std::size_t i = type; i < after; ++i)
        if (IsSig(t[i])) tsql_type += t[i].text;
    table.columns.push_back(NameText(t[name]));
    const bool holds_bytes = bytes.count(Lower(NameText(t[name]))) > 0;
    table.types.push_back(tsql_type);

    bool identity = false;
    for (std::size_t i = after; i < e; ++i) identity = identity || IsWord(t[i], "IDENTITY");
    if (identity) table.identity = table.columns.back();
    if (target == Target::Mssql) return Join(t, b, e);

    std::string rest;
    for (std::size_t i = after; i < e; ++i) {
        if (IsWord(t[i], "IDENTITY")) {
            const std::size_t g = NextSig(t, i + 1, e);
            if (g < e && t[g].kind == Tk::LParen) i = GroupEnd(t, g);
            if (target == Target::Postgres) rest += "generated by default as identity";
            else if (i + 1 < e && t[i + 1].kind == Tk::Space) ++i;  // the blank after it goes too
            continue;
        }
        if (IsWord(t[i], "KEY") && identity && target == Target::Sqlite) {
            rest += t[i].text + " autoincrement";
            continue;
        }
        if (IsWord(t[i], "GETDATE")) {
            const std::size_t g = NextSig(t, i + 1, e);
            if (g < e && t[g].kind == Tk::LParen) {
                i = GroupEnd(t, g);
                rest += target == Target::Sqlite ? "(datetime('now','localtime'))" : "getdate()";
                continue;
            }
        }
        if (IsWord(t[i], "COLLATE")) {
            i = NextSig(t, i + 1, e);  // a binary collation: SQLite compares bytes already
            if (target == Target::Postgres) rest += "COLLATE \"C\"";
            else while (!rest.empty() && rest.back() == ' ') rest.pop_back();
            continue;
        }
        rest += t[i].text;
    }
    const std::string type_for = identity                                   ? "integer"
                                 : holds_bytes && target == Target::Postgres ? "bytea"
                                                                             : TypeFor(tsql_type, target);
    return Join(t, b, type) + type_for + rest;
}

// CREATE TABLE in a database's words; the catalog learns the table and its unique keys.
std::string TableFor(const std::string& text, Target target, CatalogTable& table, std::vector<CatalogKey>& keys,
                     const std::set<std::string>& bytes) {
    const std::vector<Token> t = orvane::db::Tokenize(text);
    std::size_t open = 0;
    while (open < t.size() && t[open].kind != Tk::LParen) ++open;
    if (open == t.size()) throw std::runtime_error("CREATE TABLE without columns: " + text);
    std::size_t name = open;
    while (name > 0 && !IsSig(t[name - 1])) --name;
    table.name = NameText(t[name - 1]);
    const std::size_t close = GroupEnd(t, open);
    std::string out = Join(t, 0, open + 1);
    std::size_t item = open + 1;
    int depth = 0;
    for (std::size_t i = open + 1; i <= close; ++i) {
        if (t[i].kind == Tk::LParen) ++depth;
        if (t[i].kind == Tk::RParen) --depth;
        const bool end = i == close || (t[i].kind == Tk::Comma && depth == 0);
        if (!end) continue;
        const std::size_t first = NextSig(t, item, i);
        if (first < i) {
            const std::string word = Upper(t[first].text);
            if (word == "CONSTRAINT" || word == "PRIMARY" || word == "UNIQUE" || word == "FOREIGN" || word == "CHECK") {
                if (word == "CONSTRAINT") {
                    const std::size_t key_name = NextSig(t, first + 1, i);
                    const std::size_t kind = NextSig(t, key_name + 1, i);
                    const std::size_t cols = NextSig(t, kind + 1, i);
                    if (kind < i && IsWord(t[kind], "UNIQUE") && cols < i && t[cols].kind == Tk::LParen) {
                        std::string list;
                        for (std::size_t c = cols + 1; c < GroupEnd(t, cols); ++c)
                            if (t[c].kind == Tk::Word || t[c].kind == Tk::Name) list += (list.empty() ? "" : ",") + NameText(t[c]);
                        keys.push_back({table.name, list, NameText(t[key_name])});
                    }
                }
                out += Join(t, item, i);
            } else {
                out += ColumnFor(t, item, i, target, table, bytes);
            }
        } else {
            out += Join(t, item, i);
        }
        out += t[i].text;
        item = i + 1;
    }
    return out + Join(t, close + 1, t.size());
}

// ---------------------------------------------------------------------------------------------
// The other statements

Dialect DialectOf(Target t) { return t == Target::Postgres ? Dialect::Postgres : Dialect::Sqlite; }

std::string IndexFor(const Statement& s, Target target, const Catalog& catalog) {
    if (!s.like_search || target == Target::Mssql) return s.text;
    // ON table(column): one column, compared by the start of its text ignoring case.
    const auto on = Upper(s.text).rfind(" ON ");
    const auto open = s.text.find('(', on);
    const auto close = s.text.find(')', open);
    if (on == std::string::npos || open == std::string::npos || close == std::string::npos)
        throw std::runtime_error("a like-search index names one column: " + s.text);
    const std::string table = Trim(s.text.substr(on + 4, open - on - 4));
    const std::string column = Trim(s.text.substr(open + 1, close - open - 1));
    if (target == Target::Sqlite) return s.text.substr(0, close) + " COLLATE NOCASE" + s.text.substr(close);
    std::string ops = "varchar_pattern_ops";
    if (const CatalogTable* t = catalog.FindTable(table)) {
        for (std::size_t i = 0; i < t->columns.size(); ++i)
            if (Lower(t->columns[i]) == Lower(column) && TypeFor(t->types[i], Target::Postgres) == "text")
                ops = "text_pattern_ops";
    }
    return s.text.substr(0, close) + " " + ops + s.text.substr(close);
}

// "CREATE VIEW name AS select": the name and the select.
std::pair<std::string, std::string> SplitView(const std::string& text) {
    const std::vector<Token> t = orvane::db::Tokenize(text);
    std::size_t i = NextSig(t, 0, t.size());           // CREATE
    i = NextSig(t, NextSig(t, i + 1, t.size()) + 1, t.size());  // the name, after VIEW
    const std::string name = NameText(t[i]);
    const std::size_t as = NextSig(t, i + 1, t.size());
    if (as >= t.size() || !IsWord(t[as], "AS")) throw std::runtime_error("CREATE VIEW without AS: " + text);
    return {name, Trim(Join(t, as + 1, t.size()))};
}

std::string ViewFor(const std::string& text, Target target, const Catalog& catalog) {
    if (target == Target::Mssql) return text;
    const auto [name, select] = SplitView(text);
    return "CREATE VIEW " + name + " AS\n" + orvane::db::TranslateSchemaStatement(select, DialectOf(target), catalog);
}

struct Schema {
    std::vector<Statement> statements;
    std::vector<CatalogTable> tables;
    std::vector<CatalogKey> keys;
    std::vector<Statement> views;
};

// The kind of a statement by its first words.
std::string KindOf(const Statement& s) {
    if (s.recreate_views) return "RECREATE VIEWS";
    const auto w = Words(s.text, 3);
    if (w.empty()) return "";
    if (w[0] == "SET" || IsRoutine(s.text)) return "SQL SERVER";
    if (w.size() >= 2 && w[0] == "CREATE" && w[1] == "TABLE") return "CREATE TABLE";
    if (w.size() >= 2 && w[0] == "CREATE" && (w[1] == "INDEX" || (w[1] == "UNIQUE" && w.size() > 2 && w[2] == "INDEX")))
        return "CREATE INDEX";
    if (w.size() >= 2 && w[0] == "CREATE" && w[1] == "VIEW") return "CREATE VIEW";
    if (w.size() >= 2 && w[0] == "DROP" && w[1] == "VIEW") return "DROP VIEW";
    if (w.size() >= 2 && w[0] == "ALTER" && w[1] == "TABLE") return "ALTER TABLE";
    if (w[0] == "INSERT" || w[0] == "UPDATE" || w[0] == "DELETE") return "DML";
    throw std::runtime_error("a statement the schema generator does not know: " + s.text.substr(0, 80));
}

// One statement in a database's words ("" when it is not made there).
std::string StatementFor(const Statement& s, Target target, const Catalog& catalog, const Schema& schema) {
    if (s.not_made.count(target)) return "";
    const std::string kind = KindOf(s);
    if (kind == "SQL SERVER") return target == Target::Mssql ? s.text : "";
    if (kind == "CREATE INDEX") return IndexFor(s, target, catalog);
    if (kind == "CREATE VIEW") return ViewFor(s.text, target, catalog);
    if (kind == "CREATE TABLE") {
        CatalogTable table;
        std::vector<CatalogKey> keys;
        return TableFor(s.text, target, table, keys, s.bytes);
    }
    if (kind == "DROP VIEW") {
        const std::vector<Token> t = orvane::db::Tokenize(s.text);
        std::size_t i = t.size();
        while (i > 0 && !IsSig(t[i - 1])) --i;
        const std::string name = NameText(t[i - 1]);
        return target == Target::Mssql ? s.text : "DROP VIEW IF EXISTS " + name;
    }
    if (kind == "ALTER TABLE") {
        // ALTER TABLE t ADD column definition
        const std::vector<Token> t = orvane::db::Tokenize(s.text);
        std::size_t add = 0;
        while (add < t.size() && !IsWord(t[add], "ADD")) ++add;
        if (add == t.size()) throw std::runtime_error("ALTER TABLE other than ADD: " + s.text);
        if (target == Target::Mssql) return s.text;
        CatalogTable scratch;
        return Join(t, 0, add) + "ADD COLUMN" + ColumnFor(t, add + 1, t.size(), target, scratch);
    }
    if (kind == "RECREATE VIEWS") {
        std::string out;
        const std::string sep = target == Target::Mssql ? ";\nGO\n" : ";\n";
        for (auto v = schema.views.rbegin(); v != schema.views.rend(); ++v) {
            const std::string name = SplitView(v->text).first;
            out += "DROP VIEW IF EXISTS " + name + sep;
        }
        for (std::size_t i = 0; i < schema.views.size(); ++i) {
            const std::string made = StatementFor(schema.views[i], target, catalog, schema);
            if (!made.empty()) out += made + (i + 1 < schema.views.size() ? sep : "");
        }
        return out;
    }
    // DML
    if (target == Target::Mssql) return s.text;
    return orvane::db::TranslateSchemaStatement(s.text, DialectOf(target), catalog);
}

std::string Script(const std::vector<Statement>& statements, Target target, const Catalog& catalog,
                   const Schema& schema) {
    std::string out;
    for (const auto& s : statements) {
        const std::string made = StatementFor(s, target, catalog, schema);
        if (made.empty()) continue;
        out += made + ";\n";
        // SQL Server makes a view, a routine or a column's first use in a batch of its own.
        if (target == Target::Mssql) out += "GO\n";
    }
    return out;
}

std::string CppString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string CatalogSource(const Schema& schema) {
    std::string out =
        "// Generated by orvane-schema-gen from server/schema/mssql.sql; do not edit.\n"
        "#include \"server/schema/catalog.h\"\n\n"
        "namespace orvane::server::schema {\n\n"
        "std::shared_ptr<const db::Catalog> SiteCatalog() {\n"
        "    static const auto catalog = std::make_shared<const db::Catalog>(\n"
        "        std::vector<db::CatalogTable>{\n";
    for (const auto& t : schema.tables) {
        out += "            {" + CppString(t.name) + ", {";
        for (std::size_t i = 0; i < t.columns.size(); ++i) out += (i ? ", " : "") + CppString(t.columns[i]);
        out += "}, {";
        for (std::size_t i = 0; i < t.types.size(); ++i) out += (i ? ", " : "") + CppString(t.types[i]);
        out += "}, " + CppString(t.identity) + ", " + (t.view ? "true" : "false") + "},\n";
    }
    out += "        },\n        std::vector<db::CatalogKey>{\n";
    for (const auto& k : schema.keys)
        out += "            {" + CppString(k.table) + ", " + CppString(k.columns) + ", " + CppString(k.name) + "},\n";
    out += "        });\n    return catalog;\n}\n\n}  // namespace orvane::server::schema\n";
    return out;
}

Schema ReadSchema(const std::string& mssql) {
    Schema schema;
    schema.statements = ReadStatements(mssql);
    for (const auto& s : schema.statements) {
        const std::string kind = KindOf(s);
        if (kind == "CREATE TABLE") {
            CatalogTable table;
            TableFor(s.text, Target::Mssql, table, schema.keys, s.bytes);
            schema.tables.push_back(std::move(table));
        } else if (kind == "CREATE VIEW") {
            schema.views.push_back(s);
            CatalogTable view;
            const auto [name, select] = SplitView(s.text);
            view.name = name;
            view.view = true;
            view.columns = orvane::db::ResultNames(select);
            view.types.assign(view.columns.size(), "");
            schema.tables.push_back(std::move(view));
        }
    }
    return schema;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 4) throw std::invalid_argument("usage: orvane-schema-gen SOURCE_DIR TSQL_FUNCTIONS OUT_DIR");
        const fs::path source = argv[1], out = argv[3];
        const Schema schema = ReadSchema(ReadFile(source / "mssql.sql"));
        const Catalog catalog(schema.tables, schema.keys);
        const std::string header = "-- Generated by orvane-schema-gen from mssql.sql; do not edit.\n";
        WriteFile(out / "sqlite.sql", header + "-- Foreign keys need \"PRAGMA foreign_keys=ON\" on every connection.\n" +
                                          Script(schema.statements, Target::Sqlite, catalog, schema));
        WriteFile(out / "postgresql.sql",
                  header + "-- Run on an empty database made with ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'.\n" +
                      ReadFile(argv[2]) + Script(schema.statements, Target::Postgres, catalog, schema) +
                      ReadFile(source / "postgresql_functions.sql"));
        std::vector<fs::path> steps;
        if (fs::is_directory(source / "upgrades"))
            for (const auto& e : fs::directory_iterator(source / "upgrades")) {
                const std::string n = e.path().filename().string();
                // NNNN.sql: a step written once; NNNN.<database>.sql are steps of a release before.
                if (n.size() == 8 && n.substr(4) == ".sql") steps.push_back(e.path());
            }
        std::sort(steps.begin(), steps.end());
        for (const auto& step : steps) {
            const std::vector<Statement> statements = ReadStatements(ReadFile(step));
            for (Target t : {Target::Sqlite, Target::Postgres, Target::Mssql})
                WriteFile(out / "upgrades" / (step.stem().string() + "." + TargetName(t) + ".sql"),
                          header + Script(statements, t, catalog, schema));
        }
        WriteFile(out / "catalog.cpp", CatalogSource(schema));
    } catch (const std::exception& e) {
        std::cerr << "orvane-schema-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
