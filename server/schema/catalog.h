#pragma once
// The site schema's catalog (generated from mssql.sql by orvane-schema-gen).

#include <memory>

#include "server/db/catalog.h"

namespace orvane::server::schema {

std::shared_ptr<const db::Catalog> SiteCatalog();

}  // namespace orvane::server::schema
