#pragma once
// The site schema's catalog (generated from mssql.sql by orvane-schema-gen).

#include <memory>

#include "server/db/catalog.h"

namespace orvane::server::schema {

std::shared_ptr<const db::Catalog> SiteCatalog();

// Readies this process's database connections for the site schema, once: the catalog, the
// site's functions on embedded-database connections, constraint messages naming the unique key.
void UseSiteSchema();

}  // namespace orvane::server::schema
