// PostgreSQL beside the embedded database, in one run, on the demo site scaled to 100k patients:
// P1 "GetDBDate" calls per second, P2 one 100k-row "GetPage" end to end, P3 the patient search
// of 70 users (searching again at once, then with a mean think time of 200 ms), each through a
// server on SQLite and a server on PostgreSQL, with the ratio (goal: PostgreSQL within 1.5x);
// then the outpatient day's write mix (orvane-load --scenario clinic-day) through one server on
// SQLite, one on PostgreSQL and two on the same PostgreSQL database (goal: two sustain more than one).
//   bench_postgresql [seconds=10]
// ORVANE_BENCH_PG_DIR: a cluster started by orvane-test-pg (else one is started and stopped here);
// ORVANE_BENCH_PG_DATABASE: a database on it filled by orvane-demo --scale 100000 (else made
// here, which takes a few minutes); ORVANE_BENCH_DB: the SQLite one (else made here).

#include <unistd.h>

#include <cstdio>

#include "bench/common/bench_common.h"

using namespace orvane;

namespace {

// The cluster: the one named, or one of this run's own.
struct Cluster {
    std::filesystem::path dir;
    bool own = false;
    Cluster() {
        if (const char* given = std::getenv("ORVANE_BENCH_PG_DIR"); given && *given) {
            dir = given;
            return;
        }
        dir = std::filesystem::temp_directory_path() / ("orvane-bench-pg-" + std::to_string(::getpid()));
        own = true;
        if (std::system((ORVANE_BIN_DIR "/orvane-test-pg start " + dir.string() + " >/dev/null").c_str()) != 0)
            throw std::runtime_error("orvane-test-pg could not start a cluster");
    }
    ~Cluster() {
        if (own) std::system((ORVANE_BIN_DIR "/orvane-test-pg stop " + dir.string()).c_str());
    }
    db::Config Database(const std::string& name) const { return test::PgTestDatabase::ConfigIn(dir, name); }
};

// The scaled site on PostgreSQL: the database named, or one made now.
std::string ScaledPostgres(const Cluster& cluster) {
    if (const char* given = std::getenv("ORVANE_BENCH_PG_DATABASE"); given && *given) return given;
    const std::string name = "bench_scaled";
    std::fprintf(stderr, "filling %s with the demo site scaled to 100k patients (a few minutes)...\n", name.c_str());
    test::PgTestDatabase::MakeDemoDatabase(cluster.dir, name, "--scale 100000");
    return name;
}

// A copy of a database of the cluster, made anew (the write runs use up the demo's stock).
std::string CopyOf(const Cluster& cluster, const std::string& database, const std::string& copy) {
    // One statement a time: neither runs inside a transaction.
    auto admin = db::Connect(cluster.Database("postgres"));
    admin->ExecuteScript("DROP DATABASE IF EXISTS " + copy + " WITH (FORCE)");
    admin->ExecuteScript("CREATE DATABASE " + copy + " TEMPLATE " + database);
    return copy;
}

std::unique_ptr<test::TestServer> SiteOnPostgres(const Cluster& cluster, const std::string& database) {
    return std::make_unique<test::TestServer>("[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n[DBMS]\nDriver=postgresql\n"
                                              "Source=" + cluster.Database(database).source + "\nDatabase=" + database +
                                                  "\nUser=orvane\n",
                                              true);
}

// "GetDBDate" calls per second through each server, taken in turn in short slices, so that other
// load on the machine weighs on both alike.
std::pair<double, double> GetDbDateRates(std::uint16_t a, std::uint16_t b, double seconds) {
    long n[2] = {0, 0};
    double t[2] = {0, 0};
    for (const std::uint16_t port : {a, b}) test::CallOnce(port, "GetDBDate");  // opens the pools
    for (double spent = 0; spent < seconds; spent += 0.5) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = bench::Clock::now();
            while (bench::Seconds(t0, bench::Clock::now()) < 0.25) {
                if (!protocol::IsSuccess(test::CallOnce(k ? b : a, "GetDBDate").out)) std::abort();
                ++n[k];
            }
            t[k] += bench::Seconds(t0, bench::Clock::now());
        }
    }
    return {n[0] / t[0], n[1] / t[1]};
}

// The median time of a 100k-row page, end to end.
double PageSeconds(std::uint16_t port, const std::string& token) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = bench::Clock::now();
        const test::Answer a = test::CallOnce(port, "GetPage", {protocol::TTransfeParam::String("Patient"),
                                                                 protocol::TTransfeParam::String(""),
                                                                 protocol::TTransfeParam::String(token)});
        if (!protocol::IsSuccess(a.out)) throw std::runtime_error("GetPage: " + protocol::FailureMessage(a.out));
        protocol::TDataSet ds;
        protocol::StreamToDataSet(protocol::VariantToStream(a.out.at(1)), ds);
        runs.push_back(bench::Seconds(t0, bench::Clock::now()));
    }
    return bench::Percentile(runs, 0.5);
}

// The clinic day's patients per second through the servers on these ports, users shared out.
double ClinicDay(const std::vector<std::uint16_t>& ports, int users, double seconds) {
    std::vector<FILE*> runs;
    for (std::uint16_t port : ports) {
        const std::string cmd = std::string(ORVANE_BIN_DIR) + "/orvane-load --port " + std::to_string(port) +
                                " --users " + std::to_string(users / static_cast<int>(ports.size())) +
                                " --seconds " + std::to_string(static_cast<int>(seconds)) +
                                " --user 1 --password '" + test::kAdminPassword + "' --scenario clinic-day 2>&1";
        runs.push_back(::popen(cmd.c_str(), "r"));
    }
    double total = 0;
    for (FILE* p : runs) {
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
        const auto at = out.find("clinic day: ");
        if (at == std::string::npos) throw std::runtime_error("orvane-load: " + out);
        total += std::atof(out.c_str() + at + 12);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
        test::TempDir dir;
        const auto lite_db = bench::ScaledDatabase(dir);
        Cluster cluster;
        const std::string pg_db = ScaledPostgres(cluster);
        auto lite = bench::SiteOn(lite_db);
        auto pg = SiteOnPostgres(cluster, pg_db);

        const auto [p1_lite, p1_pg] = GetDbDateRates(lite->port(), pg->port(), seconds);
        std::printf("P1 GetDBDate, new connection each: SQLite %.0f/s   PostgreSQL %.0f/s   SQLite / PostgreSQL %.2f\n",
                    p1_lite, p1_pg, p1_lite / p1_pg);
        const std::string lite_token = bench::Login(lite->port()), pg_token = bench::Login(pg->port());
        const double p2_lite = PageSeconds(lite->port(), lite_token), p2_pg = PageSeconds(pg->port(), pg_token);
        std::printf("P2 GetPage of 100k rows end to end: SQLite %.0f ms   PostgreSQL %.0f ms   PostgreSQL / SQLite %.2f "
                    "(goal <= 1.5)\n",
                    p2_lite * 1000, p2_pg * 1000, p2_pg / p2_lite);
        long errors = 0;
        for (const double think : {0.0, 200.0}) {
            std::vector<std::string> lite_tokens, pg_tokens;
            for (int i = 0; i < 70; ++i) {
                lite_tokens.push_back(bench::Login(lite->port()));
                pg_tokens.push_back(bench::Login(pg->port()));
            }
            const double a = bench::SearchRun(" on SQLite", lite->port(), lite_tokens, seconds, think, &errors);
            const double b = bench::SearchRun(" on PostgreSQL", pg->port(), pg_tokens, seconds, think, &errors);
            if (think == 0)
                std::printf("P3 saturated searches: SQLite / PostgreSQL %.2f (goal <= 1.5)\n", a / b);
        }
        // Writes: one server on SQLite for scale; one on PostgreSQL, then two on one database,
        // each on a fresh copy of the site.
        const double embedded = ClinicDay({lite->port()}, 32, seconds);
        lite.reset();
        pg.reset();
        double one = 0, two = 0;
        {
            const std::string copy = CopyOf(cluster, pg_db, "bench_writes_one");
            auto server = SiteOnPostgres(cluster, copy);
            one = ClinicDay({server->port()}, 32, seconds);
        }
        {
            const std::string copy = CopyOf(cluster, pg_db, "bench_writes_two");
            auto first = SiteOnPostgres(cluster, copy), second = SiteOnPostgres(cluster, copy);
            two = ClinicDay({first->port(), second->port()}, 32, seconds);
        }
        std::printf("clinic day, 32 users: SQLite %.1f patients/s   PostgreSQL one server %.1f patients/s   two servers "
                    "%.1f patients/s   two / one %.2f (goal > 1)\n",
                    embedded, one, two, two / one);
        return errors == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_postgresql: %s\n", e.what());
        return 1;
    }
}
