# Writes the schema's SQL texts into one C++ source, so that the programs make and upgrade a
# site without the source tree: cmake -DSCHEMA_DIR=... -DOUT=... -P embed_schema.cmake
function(raw_literal path out_var)
  file(READ "${path}" text)
  if(text MATCHES "\\)orvane_sql\"")
    message(FATAL_ERROR "${path} holds the literal's closing mark")
  endif()
  set(${out_var} "R\"orvane_sql(${text})orvane_sql\"" PARENT_SCOPE)
endfunction()

raw_literal("${SCHEMA_DIR}/sqlite.sql" sqlite_schema)
raw_literal("${SCHEMA_DIR}/functions.sql" function_list)
file(GLOB upgrade_files "${SCHEMA_DIR}/upgrades/*.sqlite.sql")
list(SORT upgrade_files)
set(upgrades "")
foreach(f IN LISTS upgrade_files)
  get_filename_component(name "${f}" NAME)
  string(REGEX MATCH "^[0-9]+" number "${name}")
  math(EXPR version "${number}")
  set(mssql_file "${SCHEMA_DIR}/upgrades/${number}.mssql.sql")
  if(NOT EXISTS "${mssql_file}")
    message(FATAL_ERROR "${name} has no SQL Server counterpart ${number}.mssql.sql")
  endif()
  raw_literal("${f}" lite)
  raw_literal("${mssql_file}" ms)
  string(APPEND upgrades "    {${version}, ${lite},\n     ${ms}},\n")
endforeach()

set(content "// Generated from server/schema by cmake/embed_schema.cmake; do not edit.
#include \"server/schema/texts.h\"

namespace orvane::server::schema {
namespace {
const SchemaUpgrade kUpgrades[] = {
${upgrades}};
}  // namespace

std::string_view SqliteSchemaSql() { return ${sqlite_schema}; }
std::string_view FunctionListSql() { return ${function_list}; }
std::span<const SchemaUpgrade> SchemaUpgrades() { return kUpgrades; }

}  // namespace orvane::server::schema
")
file(WRITE "${OUT}" "${content}")
