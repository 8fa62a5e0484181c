// P2: "GetPage" of 100k rows x 12 columns (the patient list of the demo site scaled to 100k
// patients), end to end from the client's call to its decoded answer, against its floor: the
// same query run straight on the database plus Triple DES and zlib, both directions, on the
// answer's bytes. The three are timed in turn, run after run, and each figure is the median of
// its runs, so that other load on the machine weighs on all alike.
//   bench_p2 [runs=5]

#include <cstdio>

#include "bench/common/bench_common.h"
#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "server/db/database.h"

using namespace orvane;

namespace {

// What the site's "Patient" page runs for an empty condition.
constexpr const char* kPageSql =
    "select * from (select P.ID,P.HandleSN,P.Name as 姓名,S.ListValue as 性别,P.Age as "
    "年龄,P.BirthDate as 出生日期,"
    "P.Address as 地址,P.Tel as 电话,P.Nation as 民族,P.IDCardNo as 身份证号,P.YbNo as "
    "医保号,P.Memo as 备注 "
    "from Patient P left join DictList S on S.ListName='Sex' and S.ListKey=cast(P.SexID as "
    "varchar(20))) T "
    "order by ID";

template <typename F>
double Timed(F fn) {
    const auto t0 = bench::Clock::now();
    fn();
    return bench::Seconds(t0, bench::Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 5;
    test::TempDir dir;
    const auto db = bench::ScaledDatabase(dir);
    auto server = bench::SiteOn(db);
    const std::uint16_t port = server->port();
    const std::string token = bench::Login(port);
    const protocol::TTransfeParams in{protocol::TTransfeParam::String("Patient"),
                                      protocol::TTransfeParam::String(""),
                                      protocol::TTransfeParam::String(token)};

    protocol::TTransfeParams out;
    auto run_ours = [&] {
        test::Answer a = test::CallOnce(port, "GetPage", in);
        if (!protocol::IsSuccess(a.out)) {
            std::fprintf(stderr, "GetPage failed: %s\n", protocol::FailureMessage(a.out).c_str());
            std::exit(1);
        }
        out = std::move(a.out);
    };
    run_ours();
    const protocol::Bytes envelope = protocol::SetOutStream("GetPage", out);

    db::Config config;
    config.source = (server->dir().path() / "ORVANE.db").string();
    auto conn = db::Connect(config);
    long rows = 0;
    int columns = 0;
    auto run_query = [&] {
        auto cur = conn->Open(kPageSql);
        columns = static_cast<int>(cur->Columns().size());
        rows = 0;
        std::size_t bytes = 0;
        while (cur->Next()) {
            ++rows;
            for (int c = 0; c < columns; ++c) bytes += cur->Text(c).size();
        }
        if (bytes == 0) std::abort();
    };

    const std::string key(protocol::kDefaultWireKey);
    auto run_cipher_zip = [&] {
        protocol::Bytes c = envelope;
        protocol::EncipherCbcTail(key, c);
        const protocol::Bytes z = protocol::Deflate(c);
        protocol::Bytes back = protocol::Inflate(z, envelope.size() + 1);
        protocol::DecipherCbcTail(key, back);
        if (back.size() != envelope.size()) std::abort();
    };
    std::vector<double> ours_runs, query_runs, cipher_zip_runs;
    for (int i = 0; i < reps; ++i) {
        ours_runs.push_back(Timed(run_ours));
        query_runs.push_back(Timed(run_query));
        cipher_zip_runs.push_back(Timed(run_cipher_zip));
    }
    const double ours = bench::Percentile(ours_runs, 0.5);
    const double query = bench::Percentile(query_runs, 0.5);
    const double cipher_zip = bench::Percentile(cipher_zip_runs, 0.5);
    // The request is a few dozen bytes; its share of the floor is left out.
    const double floor = query + cipher_zip;
    std::printf(
        "P2 GetPage %ld rows x %d columns (%.1f MiB envelope), medians of %d runs: %.0f ms end to "
        "end   floor %.0f ms (query %.0f ms + 3DES/zlib both ways %.0f ms)   ratio %.2f (target <= "
        "1.30)\n",
        rows, columns, envelope.size() / 1048576.0, reps, ours * 1000, floor * 1000, query * 1000,
        cipher_zip * 1000, ours / floor);
    return 0;
}
