# Writes the schema's SQL texts into one C++ source, so that the programs make and upgrade a
# site without the source tree:
#   cmake -DSCHEMA_DIR=... -DGENERATED_DIR=... -DCODES=... -DOUT=... -P embed_schema.cmake
# An upgrade step is upgrades/NNNN.sql, written once and made into every dialect in
# GENERATED_DIR/upgrades/; steps of earlier releases were written per dialect
# (SCHEMA_DIR/upgrades/NNNN.sqlite.sql and NNNN.mssql.sql) and have no PostgreSQL form.
function(raw_literal path out_var)
  file(READ "${path}" text)
  if(text MATCHES "\\)orvane_sql\"")
    message(FATAL_ERROR "${path} holds the literal's closing mark")
  endif()
  # GCC takes a raw literal of any length, but not one over 64 KiB in some other compilers:
  # long texts are joined from pieces.
  string(LENGTH "${text}" length)
  set(literal "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${text}" ${at} 30000 piece)
    string(APPEND literal "R\"orvane_sql(${piece})orvane_sql\"\n")
    math(EXPR at "${at} + 30000")
  endwhile()
  if(literal STREQUAL "")
    set(literal "\"\"")
  endif()
  set(${out_var} "${literal}" PARENT_SCOPE)
endfunction()

raw_literal("${GENERATED_DIR}/sqlite.sql" sqlite_schema)
raw_literal("${GENERATED_DIR}/postgresql.sql" postgresql_schema)
raw_literal("${CODES}" postgresql_codes)
raw_literal("${SCHEMA_DIR}/functions.sql" function_list)
file(GLOB frozen "${SCHEMA_DIR}/upgrades/*.sqlite.sql")
file(GLOB written_once "${SCHEMA_DIR}/upgrades/[0-9][0-9][0-9][0-9].sql")
set(numbers "")
foreach(f IN LISTS frozen written_once)
  get_filename_component(name "${f}" NAME)
  string(REGEX MATCH "^[0-9]+" number "${name}")
  list(APPEND numbers "${number}")
endforeach()
list(REMOVE_DUPLICATES numbers)
list(SORT numbers)
# The step of a version in a dialect, as a literal.
function(step_literal number dialect out_var)
  if(EXISTS "${SCHEMA_DIR}/upgrades/${number}.${dialect}.sql")
    raw_literal("${SCHEMA_DIR}/upgrades/${number}.${dialect}.sql" text)
  elseif(EXISTS "${SCHEMA_DIR}/upgrades/${number}.sql")
    raw_literal("${GENERATED_DIR}/upgrades/${number}.${dialect}.sql" text)
  elseif(dialect STREQUAL "postgresql")
    set(text "\"\"")  # that release had no PostgreSQL sites
  else()
    message(FATAL_ERROR "upgrade step ${number} has no ${dialect} form")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(upgrades "")
foreach(number IN LISTS numbers)
  math(EXPR version "${number}")
  step_literal(${number} sqlite lite)
  step_literal(${number} mssql ms)
  step_literal(${number} postgresql pg)
  string(APPEND upgrades "    {${version}, ${lite},\n     ${ms},\n     ${pg}},\n")
endforeach()

set(content "// Generated from server/schema by cmake/embed_schema.cmake; do not edit.
#include \"server/schema/texts.h\"

namespace orvane::server::schema {
namespace {
const SchemaUpgrade kUpgrades[] = {
${upgrades}};
}  // namespace

std::string_view SqliteSchemaSql() { return ${sqlite_schema}; }
std::string_view PostgresSchemaSql() { return ${postgresql_schema}; }
std::string_view PostgresCharCodesSql() { return ${postgresql_codes}; }
std::string_view FunctionListSql() { return ${function_list}; }
std::span<const SchemaUpgrade> SchemaUpgrades() { return kUpgrades; }

}  // namespace orvane::server::schema
")
file(WRITE "${OUT}" "${content}")
