// Data-set packet benchmark: a query result of 12 columns turned into a packet (UTF-8 and GBK
// database texts), and packets loaded into and saved from the in-memory data set, at 100k and
// 1M rows (similar rows/s at both sizes means linear cost). Bytes/s counts packet bytes;
// "mem_per_packet" is the memory a loaded data set holds relative to its packet size.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "protocol/codepage.h"
#include "protocol/dataset.h"
#include "server/commands/packet.h"

using namespace orvane;

namespace {

// The stride of the flat value and null arrays. It must equal the number of entries in
// MakeResult's cols, or cells would be read under the wrong column.
constexpr int kColumns = 12;

// A result held in memory, so that only the packet work is measured; Text() copies like a
// database driver hands out a fresh string.
class VectorCursor : public db::Cursor {
  public:
    // Keeps references, not copies, so a cursor costs almost nothing to create but the vectors
    // must outlive it. The callers here hold the Result in the same or an enclosing scope.
    VectorCursor(const std::vector<db::ColumnInfo>& cols, const std::vector<std::string>& values,
                 const std::vector<char>& nulls, std::size_t rows)
        : cols_(cols), values_(values), nulls_(nulls), rows_(rows) {}
    const std::vector<db::ColumnInfo>& Columns() const override { return cols_; }
    // row_ counts from 1 and is 0 before the first call, so Next() must succeed before a cell is
    // read. With no rows the first call already returns false.
    bool Next() override { return ++row_ <= rows_; }
    // The flag is kept apart from the text because a null cell is stored as an empty string, which
    // a cell that is not null may hold too.
    bool IsNull(int c) const override { return nulls_[Index(c)] != 0; }
    std::string Text(int c) const override { return values_[Index(c)]; }
    std::int64_t Int(int c) const override { return std::stoll(values_[Index(c)]); }
    double Float(int c) const override { return std::stod(values_[Index(c)]); }
    std::int64_t RowNumber() const override { return static_cast<std::int64_t>(row_); }

  private:
    // Cells lie row after row: on row 3, column 4 is at (3 - 1) * 12 + 4 = 28. With row_ still 0
    // the unsigned subtraction would wrap round.
    std::size_t Index(int c) const { return (row_ - 1) * kColumns + static_cast<std::size_t>(c); }
    const std::vector<db::ColumnInfo>& cols_;
    const std::vector<std::string>& values_;
    const std::vector<char>& nulls_;
    std::size_t rows_;
    std::size_t row_ = 0;
};

// values and nulls run in parallel, with rows * kColumns entries each, and share one index for a
// cell.
struct Result {
    std::vector<db::ColumnInfo> cols;
    std::vector<std::string> values;
    std::vector<char> nulls;
    std::size_t rows = 0;
};

// A drug stock list: codes, names, specs, units, three decimals, two dates, a note, a flag.
Result MakeResult(std::size_t rows, const std::string& codepage) {
    Result r;
    r.rows = rows;
    r.cols = {{"ID", db::ColumnType::Integer, 0},        {"编码", db::ColumnType::Text, 20},
              {"名称", db::ColumnType::Text, 50},        {"规格", db::ColumnType::Text, 30},
              {"单位", db::ColumnType::Text, 10},        {"单价", db::ColumnType::Decimal, 0},
              {"数量", db::ColumnType::Decimal, 0},      {"金额", db::ColumnType::Decimal, 0},
              {"入库时间", db::ColumnType::DateTime, 0}, {"有效期", db::ColumnType::DateTime, 0},
              {"备注", db::ColumnType::Memo, 0},         {"停用", db::ColumnType::Bool, 0}};
    // Column names go through the same conversion as the cell texts below, so the whole result is
    // in the code page later named to DataSetToStream.
    for (auto& c : r.cols) c.name = protocol::FromUtf8(c.name, codepage);
    const char* names[] = {"阿莫西林胶囊", "复方甘草片", "葡萄糖注射液", "头孢克肟分散片"};
    const char* units[] = {"盒", "瓶", "支", "袋"};
    r.values.reserve(rows * kColumns);
    r.nulls.reserve(rows * kColumns);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        // Each cell depends on i alone, so every run gets the same data. For i = 1234 the name is
        // entry 2, the price 234.50, the quantity 13, the amount 3042.25 and the time ends in 44.
        // Adding 10 keeps the seconds at two digits, from 10 to 59.
        const std::string row[kColumns] = {n,
                                           "YP" + n,
                                           names[i % 4],
                                           "0.25g*24粒",
                                           units[i % 4],
                                           std::to_string(i % 1000) + ".50",
                                           std::to_string(i % 37),
                                           std::to_string((i % 1000) * (i % 37)) + ".25",
                                           "2024-03-05 14:30:" + std::to_string(10 + i % 50),
                                           "2026-12-31",
                                           i % 5 ? "" : "饭后服用，每日三次",
                                           i % 2 ? "1" : "0"};
        for (int c = 0; c < kColumns; ++c) {
            // Column 10 is the note, which takes three forms in every five rows: a text when i % 5
            // is 0, null when it is 1, and an empty string for the other three.
            const bool null = c == 10 && i % 5 == 1;
            r.nulls.push_back(null ? 1 : 0);
            r.values.push_back(null ? std::string() : protocol::FromUtf8(row[c], codepage));
        }
    }
    return r;
}

// The result is built ahead of the loop, because only the loop over state is timed.
void RunDataSetToStream(benchmark::State& state, const std::string& codepage) {
    const Result r = MakeResult(static_cast<std::size_t>(state.range(0)), codepage);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The cursor only moves forward, so each pass needs a new one; a used one would yield no
        // more rows.
        VectorCursor cursor(r.cols, r.values, r.nulls, r.rows);
        const protocol::Bytes packet = server::DataSetToStream(cursor, codepage);
        bytes = packet.size();
        // Makes the packet count as used, so that the compiler cannot drop the work that produced
        // it.
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    // kIsRate divides by the elapsed time, so the counter takes the rows of all passes together,
    // not those of one.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(r.rows * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["packet_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_DataSetToStream(benchmark::State& state) {
    RunDataSetToStream(state, "UTF-8");
}
// The same rows with their texts in GBK; set against the UTF-8 run, it shows what the code page
// costs.
void BM_DataSetToStreamGbk(benchmark::State& state) {
    RunDataSetToStream(state, "GBK");
}

// The Result and the cursor are released on return, so the load and sort benchmarks do not carry
// them through their timed loops.
protocol::Bytes MakePacket(std::size_t rows) {
    const Result r = MakeResult(rows, "UTF-8");
    VectorCursor cursor(r.cols, r.values, r.nulls, r.rows);
    return server::DataSetToStream(cursor, "UTF-8");
}

void BM_StreamToDataSet(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const protocol::Bytes packet = MakePacket(rows);
    double memory_ratio = 0;
    for (auto _ : state) {
        // Loading starts from an empty data set in every pass, and its destruction at the end of
        // the pass is timed too.
        protocol::TDataSet ds;
        protocol::StreamToDataSet(packet, ds);
        benchmark::DoNotOptimize(ds.RecordCount());
        // Must be read while ds is still alive; the value of the last pass is the one reported. A
        // ratio of 2 would mean that the loaded rows take twice the bytes of their packet.
        memory_ratio = static_cast<double>(ds.MemoryUsage()) / static_cast<double>(packet.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(packet.size() * state.iterations()));
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["packet_MB"] = static_cast<double>(packet.size()) / 1e6;
    state.counters["mem_per_packet"] = memory_ratio;
}

void BM_SaveToBytes(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    protocol::TDataSet ds;
    // Loaded once, outside the timing, since only saving is measured here.
    protocol::StreamToDataSet(MakePacket(rows), ds);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const protocol::Bytes packet = ds.SaveToBytes();
        bytes = packet.size();
        benchmark::DoNotOptimize(packet.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_SortByName(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    protocol::TDataSet ds;
    protocol::StreamToDataSet(MakePacket(rows), ds);
    for (auto _ : state) {
        // Only four names occur, so at 100k rows each is shared by 25,000 rows and the code, which
        // is unique, has to settle their order. The second call changes the setting again, so that
        // no pass asks for the order already in force; both calls are timed.
        ds.SetIndexFieldNames("名称;编码");
        ds.SetIndexFieldNames("");
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace

// Arg is the row count that the functions read as state.range(0). The library may call a function
// several times while it settles the number of passes, and the untimed preparation is repeated
// each time.
BENCHMARK(BM_DataSetToStream)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSetToStreamGbk)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamToDataSet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToBytes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Arg(100000)->Unit(benchmark::kMillisecond);

// Supplies main(), which reads the library's own options, such as --benchmark_filter to run only
// some of the benchmarks.
BENCHMARK_MAIN();
