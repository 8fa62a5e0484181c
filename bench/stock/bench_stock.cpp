// Stock: a store of 5,000 drugs with two years of daily movements (orvane-demo --scale 5000).
// Prints (a) the warehouse stock query ("GetRs" "WarehouseStock" for 西药库) and (b) the
// "库存查询" report as its screen asks for it (the same query and its layout) through the server,
// each against the same SQL run straight on SQLite (ratio, target <= 1.3); (c) the time to take
// stock of 5,000 lines through the server: the header added unfinished, the lines filled from
// stock, 5,000 counted quantities written back, the stocktake finished.
//   bench_stock [seconds per figure=5]

#include <sqlite3.h>

#include <cstdio>

#include "bench/common/bench_common.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "server/db/sqlite/functions.h"
#include "server/db/translator.h"
#include "server/host/ext_script.h"

using namespace orvane;
using protocol::TTransfeParam;

namespace {

// Both sides filter with this one condition, so the direct run and the server run answer the same
// question.
const std::string kCondition = "where 查询药库='西药库'";

// Expands the GetRs script in this process and translates the result to SQLite's dialect, which
// gives the direct run the statement to time. The script files are needed only while they load, so
// their directory may go when the function returns.
std::string StockSql() {
    test::TempDir ext;
    test::WriteSiteScripts(ext.path());
    server::ExtScripts scripts;
    scripts.Load(ext.path().string(), server::kDefaultScriptKey);
    // These four arguments must stay equal to the ones ServerQuery sends, or the ratio compares
    // two different queries.
    const auto rs = server::CallExtScript(scripts, server::Script::GetRs,
                                          {"WarehouseStock", kCondition, "", "-1"});
    return db::Translate(rs.at(0).Text())->sql;
}

// Runs sql straight on the database, reading every value as the server does; rows.
long RawQuery(sqlite3* c, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    // SQLite leaves the statement null when preparing fails, so there is nothing to finalize
    // before the throw.
    if (sqlite3_prepare_v2(c, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(c));
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Asking for the text makes SQLite fetch and convert each value; stepping alone would
        // leave that work out of the direct figure.
        for (int k = 0; k < sqlite3_column_count(st); ++k) sqlite3_column_text(st, k);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// Takes the parameters by value because it appends the token as the last one. A failure answer
// becomes an exception carrying the command's name, so callers may read the output parameters
// straight away and a refused call is never timed as a quick one.
test::Answer Call(std::uint16_t port, const std::string& command, protocol::TTransfeParams in,
                  const std::string& token) {
    in.push_back(TTransfeParam::String(token));
    test::Answer a = test::CallOnce(port, command, in);
    if (!protocol::IsSuccess(a.out))
        throw std::runtime_error(command + ": " + protocol::FailureMessage(a.out));
    return a;
}

// The stock query through the server, its answer loaded as the client loads it; rows.
long ServerQuery(std::uint16_t port, const std::string& token, bool with_layout) {
    const test::Answer a = Call(port, "GetRs",
                                {TTransfeParam::String("WarehouseStock"), TTransfeParam::String(kCondition),
                                 TTransfeParam::String(""), TTransfeParam::String("-1")},
                                token);
    // Decoding the answer into a data set belongs to the timed work, and its record count is the
    // result.
    protocol::TDataSet ds;
    protocol::StreamToDataSet(protocol::VariantToStream(a.out.at(1)), ds);
    // The layout's content is dropped: only the cost of the second round trip matters here.
    if (with_layout) Call(port, "GetReportFormat", {TTransfeParam::String("WarehouseStock")}, token);
    return static_cast<long>(ds.RecordCount());
}

// One stocktake of 西药库 through the server; seconds and lines.
std::pair<double, long> Stocktake(std::uint16_t port, const std::string& token,
                                  const std::filesystem::path& db) {
    // Both IDs are looked up before the clock starts, so the lookups don't count.
    const std::string store = test::SqliteValue(db, "select ID from BaseWarehouse where Name='西药库'");
    const std::string keeper = test::SqliteValue(db, "select ID from BasePersonnel where Name='胡军'");
    // Packs the same header for both ends of the stocktake: "0" when it is added, "1" when it is
    // finished.
    const auto header = [&](const char* finish) {
        return protocol::StreamToVariant(test::SheetPacket({{"CheckDate", "2030-01-01"},
                                                            {"Kind", "盘点"},
                                                            {"WarehouseID", store},
                                                            {"PersonnelID", keeper},
                                                            {"Memo", "bench"},
                                                            {"IsFinish", finish}}));
    };
    // The first timed span covers adding the header and filling its lines.
    const auto t0 = bench::Clock::now();
    const test::Answer added = Call(port, "AddSingleSheet",
                                    {TTransfeParam::String("bench"), TTransfeParam::String("WarehouseCheck"),
                                     TTransfeParam::String("0"), header("0")},
                                    token);
    // The new sheet's ID comes back as the second output parameter; filling, reading, writing back
    // and finishing all refer to it.
    const std::string id = added.out.at(1).Text;
    Call(port, "InitRs", {TTransfeParam::String("WarehouseCheck"), TTransfeParam::String(id)}, token);
    // The clock stops here because reading the lines and building the grid is the benchmark's own
    // work.
    const double init = bench::Seconds(t0, bench::Clock::now());
    // The counted quantities: every line one more than the book (read here, as the grid shows it).
    protocol::TDataSet grid;
    using protocol::TFieldType;
    // The setters below address columns by position, so the order of these calls matters: 0 to 2
    // are the integers, 3 to 7 the strings added by the loop, ending with 盘点数量 at 7.
    grid.AddColumn("序号", TFieldType::Integer);
    grid.AddColumn("UpdateStatus", TFieldType::Integer);
    grid.AddColumn("NoSort", TFieldType::Integer);
    for (const char* c : {"ID", "MainID", "编码", "账面数量", "盘点数量"}) grid.AddColumn(c, TFieldType::String, 40);
    sqlite3* c = nullptr;
    // Reads the server's own database file while the server runs; a read-only connection is
    // enough, since the changes go back through UpdateRs.
    sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "select ID,Code,AccountQuantity from WarehouseCheckItem where MainID=" + id;
    sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr);
    long lines = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        grid.Append();
        // The counter is raised first, so serial numbers start at 1 and its final value is the
        // number of lines.
        grid.SetInteger(0, static_cast<std::int32_t>(++lines));
        grid.SetInteger(1, protocol::kStatusModified);
        grid.SetInteger(2, 0);
        grid.SetString(3, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        grid.SetString(4, id);
        grid.SetString(5, reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        grid.SetString(6, reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        // Every line gets a difference of one: a book quantity of 12 is sent as "13.000000", since
        // std::to_string prints six decimals.
        grid.SetString(7, std::to_string(sqlite3_column_double(st, 2) + 1));
        grid.Post();
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(c);
    // The second timed span covers sending all lines in one packet and finishing the sheet.
    const auto t1 = bench::Clock::now();
    // The counts go in before the header with IsFinish "1", so the sheet is finished with them
    // already written.
    Call(port, "UpdateRs",
         {TTransfeParam::String("WarehouseCheck"), protocol::StreamToVariant(grid.SaveToBytes())}, token);
    Call(port, "CorSingleSheet",
         {TTransfeParam::String("bench"), TTransfeParam::String("WarehouseCheck"), TTransfeParam::String(id),
          header("1")},
         token);
    return {init + bench::Seconds(t1, bench::Clock::now()), lines};
}

}  // namespace

// Times the direct query first, then the server's query and report, and the stocktake last because
// it changes the database that the queries read. Exceptions from any step end the run with exit
// code 1.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    try {
        test::TempDir dir;
        const auto db = bench::ScaledDatabase(dir, 5000);
        const std::string sql = StockSql();
        sqlite3* c = nullptr;
        if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
        // SQLite resolves function names while preparing, so these must be registered on this
        // connection before RawQuery first runs.
        db::sqlite::RegisterTsqlFunctions(c);
        long raw_rows = 0;
        // Rate gives runs per second, hence 1000 / rate for milliseconds and raw / query for the
        // ratio of times: 50 direct runs against 40 through the server is 20 ms against 25 ms, a
        // ratio of 1.25.
        const double raw = bench::Rate(seconds, [&] { raw_rows = RawQuery(c, sql); });
        sqlite3_close_v2(c);

        auto server = std::make_unique<test::TestServer>(
            "[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n", false, [&](const std::filesystem::path& d) {
                // The server works on its own copy, so the stocktake leaves the scaled database as
                // it was built.
                std::filesystem::copy_file(db, d / "ORVANE.db",
                                           std::filesystem::copy_options::overwrite_existing);
                test::WriteSiteScripts(d / "Ext");
            });
        const std::uint16_t port = server->port();
        const std::string token = bench::Login(port);
        long rows = 0;
        const double query = bench::Rate(seconds, [&] { rows = ServerQuery(port, token, false); });
        const double report = bench::Rate(seconds, [&] { ServerQuery(port, token, true); });
        std::printf("stock query \"WarehouseStock\" (西药库, %ld rows): server %.1f ms, straight on SQLite %.1f ms"
                    " (%ld rows)   server / raw %.2f (target <= 1.3)\n",
                    rows, 1000 / query, 1000 / raw, raw_rows, raw / query);
        std::printf("report \"库存查询\" (the query and its layout): server %.1f ms   server / raw %.2f (target <= 1.3)\n",
                    1000 / report, raw / report);
        // The path is that of the server's copy, where the new sheet and its lines are stored.
        const auto [taken, lines] = Stocktake(port, token, server->dir().path() / "ORVANE.db");
        std::printf("stocktake of %ld lines through the server (add, fill, %ld counted, finish): %.2f s\n", lines,
                    lines, taken);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stock: %s\n", e.what());
        return 1;
    }
}
