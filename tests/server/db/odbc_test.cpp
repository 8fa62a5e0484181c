// The ODBC backend up to the point where a real SQL Server would answer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "server/db/odbc/odbc_connection.h"

namespace orvane::db::odbc {
namespace {

Config Mssql(const std::string& source) {
    Config c;
    c.driver = "mssql";
    c.source = source;
    c.user = "sa";
    c.password = "secret";
    c.login_timeout_s = 3;
    return c;
}

TEST(OdbcBackend, ClosedPortFailsCleanlyWithTheDriversMessage) {
    // (A named instance is looked up over UDP first, which takes FreeTDS about 16 s to give up.)
    for (const char* source : {"127.0.0.1,1", "localhost,1"}) {
        try {
            Connect(Mssql(source));
            ADD_FAILURE() << "connected to " << source;
        } catch (const DbError& e) {
            EXPECT_EQ(e.kind(), DbError::Kind::Connect) << e.what();
            const std::string msg = e.what();
            EXPECT_NE(msg.find("FreeTDS"), std::string::npos) << msg;  // the driver's own words
            EXPECT_EQ(msg.find("secret"), std::string::npos) << msg;
        }
    }
}

TEST(OdbcBackend, UnregisteredFreeTdsIsLoadedByItsLibraryPath) {
    if (!std::filesystem::exists(kFreeTdsLibrary)) GTEST_SKIP() << "tdsodbc not installed";
    // An empty driver registry: "FreeTDS" is unknown to unixODBC by name.
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvane-odbcinst-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "odbcinst.ini").flush();
    std::ofstream(dir / "odbc.ini").flush();
    const char* old = std::getenv("ODBCSYSINI");
    const std::string saved = old ? old : "";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    std::string msg;
    try {
        Connect(Mssql("127.0.0.1,1"));
    } catch (const DbError& e) {
        msg = e.what();
        EXPECT_EQ(e.kind(), DbError::Kind::Connect);
    }
    old ? ::setenv("ODBCSYSINI", saved.c_str(), 1) : ::unsetenv("ODBCSYSINI");
    std::filesystem::remove_all(dir);
    // The driver itself answered, not the driver manager.
    EXPECT_NE(msg.find("[FreeTDS]"), std::string::npos) << msg;
}

TEST(OdbcBackend, UnknownDriverIsAConnectError) {
    Config c = Mssql("127.0.0.1,1");
    c.odbc_driver = "No Such ODBC Driver";
    try {
        Connect(c);
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::Connect);
        EXPECT_NE(std::string(e.what()).find("Driver Manager"), std::string::npos) << e.what();
    }
}

TEST(OdbcBackend, ConnectionStringNamesServerPortAndQuotesValues) {
    Config c = Mssql("db.local,1433");
    c.password = "p;w}d";
    c.charset = "GBK";
    EXPECT_EQ(ConnectionString(c, "FreeTDS"),
              "DRIVER={FreeTDS};SERVER=db.local;PORT=1433;UID=sa;PWD={p;w}}d};DATABASE=ORVANE;"
              "ClientCharset=GBK;");
    c.source = "host\\SQLEXPRESS";
    c.password = "plain";
    EXPECT_EQ(ConnectionString(c, kFreeTdsLibrary),
              std::string("DRIVER={") + kFreeTdsLibrary +
                  "};SERVER=host\\SQLEXPRESS;UID=sa;PWD=plain;DATABASE=ORVANE;ClientCharset=GBK;");
}

}  // namespace
}  // namespace orvane::db::odbc
