// Query results to data-set packets, read from a real SQLite database through the database
// layer, then loaded into the in-memory data set as a client would.

#include "server/commands/packet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "protocol/dataset.h"

namespace orvane::server {
namespace {

using protocol::TDataSet;
using protocol::TFieldType;

// Load takes a query the whole way: a cursor on a real SQLite file, the packet made from it, and a
// data set filled from that packet. The tests therefore check both ends of the conversion together
// and do not look at the packet's bytes.
class PacketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time apart. Tests within one
        // process share the path, one after the other.
        path_ = (std::filesystem::temp_directory_path() /
                 ("orvane_packet_test_" + std::to_string(::getpid()) + ".db"))
                    .string();
        // A file left by a run that was broken off would make the create table below fail.
        std::filesystem::remove(path_);
        db::Config config;
        config.driver = "sqlite";
        config.source = path_;
        config.create = true;
        conn_ = db::Connect(config);
        // One ordinary row, one with nulls in all columns but the ID, and one of limits: the
        // largest 32-bit ID, empty text, an empty blob and 'n/a' in the decimal column. SQLite
        // accepts that last value because a declared type is only a preference there.
        conn_->ExecuteScript(
            "create table BaseDrug (ID int primary key, 编码 varchar(10), 名称 varchar(4), "
            "单价 decimal(18,2), 说明 text, 入库时间 datetime, 有效期 date, 比例 float, 停用 bit, "
            "照片 blob);"
            "insert into BaseDrug values (1, 'A001', '阿莫西林胶囊', 12.5, '饭后服用', "
            "'2024-03-05 14:30:00.000', '2026-12-31', 0.25, 1, x'00FF');"
            "insert into BaseDrug values (-7, null, null, null, null, null, null, null, null, "
            "null);"
            "insert into BaseDrug values (2147483647, '', 'ab', 'n/a', '', '2024-01-01 00:00:00', "
            "'2024-01-02', -1.5, 0, x'');");
    }
    void TearDown() override {
        // The connection is closed before its file is removed. The -wal and -shm files exist only
        // in some journal modes; removing a missing file is no error.
        conn_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }

    // The code page is that of the texts in the database; what comes out is UTF-8 either way.
    TDataSet Load(const std::string& sql, const std::string& codepage = "UTF-8") {
        std::unique_ptr<db::Cursor> cursor = conn_->Open(sql);
        const protocol::Bytes packet = DataSetToStream(*cursor, codepage);
        TDataSet ds;
        protocol::StreamToDataSet(packet, ds);
        return ds;
    }

    std::string path_;
    std::unique_ptr<db::Connection> conn_;
};

TEST_F(PacketTest, EmptyResultHasBookkeepingAndMappedColumnsOnly) {
    // The condition is never true, so the answer carries columns and no rows, and the types must
    // come from the table's declaration and not from values.
    TDataSet ds = Load("select * from BaseDrug where 1=0");
    EXPECT_EQ(ds.RecordCount(), 0u);
    struct Col {
        const char* name;
        TFieldType type;
        std::uint16_t size;
    };
    // A varchar(n) becomes a string of 2n+2 bytes: 22 for varchar(10), 10 for varchar(4). Decimal
    // and text have types of their own, while int, the dates, float, bit and blob all cross as
    // strings of 4000.
    const std::vector<Col> expected = {
        {"序号", TFieldType::Integer, 0},       {"UpdateStatus", TFieldType::Integer, 0},
        {"NoSort", TFieldType::Integer, 0},     {"ID", TFieldType::String, 4000},
        {"编码", TFieldType::String, 22},       {"名称", TFieldType::String, 10},
        {"单价", TFieldType::BCD, 8},           {"说明", TFieldType::Memo, 0},
        {"入库时间", TFieldType::String, 4000}, {"有效期", TFieldType::String, 4000},
        {"比例", TFieldType::String, 4000},     {"停用", TFieldType::String, 4000},
        {"照片", TFieldType::String, 4000},
    };
    // Stops the test on a wrong count, as the loop below reads a column for every expected entry:
    // three for bookkeeping and the ten of the table.
    ASSERT_EQ(ds.ColumnCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& c = ds.Column(static_cast<int>(i));
        EXPECT_EQ(c.Name, expected[i].name);
        EXPECT_EQ(c.DataType, expected[i].type) << c.Name;
        EXPECT_EQ(c.Size, expected[i].size) << c.Name;
        EXPECT_FALSE(c.ReadOnly);
    }
}

TEST_F(PacketTest, ValuesCrossAsTextWithBookkeepingAndNulls) {
    // Sorted by ID the null row (-7) comes first, then 1, then 2147483647. The values of 序号 follow
    // this order and have nothing to do with the ID.
    TDataSet ds = Load("select * from BaseDrug order by ID");
    ASSERT_EQ(ds.RecordCount(), 3u);

    ds.First();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName("ID").AsString(), "-7");
    for (const char* name :
         {"编码", "名称", "单价", "说明", "入库时间", "有效期", "比例", "停用", "照片"}) {
        // A null stays a null and yet reads as empty text, so a reader who must tell it from real
        // empty text has to ask IsNull.
        EXPECT_TRUE(ds.FieldByName(name).IsNull()) << name;
        EXPECT_EQ(ds.FieldByName(name).AsString(), "") << name;
    }

    ds.Next();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), 0);
    EXPECT_EQ(ds.FieldByName("NoSort").AsInteger(), 0);
    EXPECT_FALSE(ds.FieldByName("NoSort").IsNull());
    EXPECT_EQ(ds.FieldByName("ID").AsString(), "1");
    EXPECT_EQ(ds.FieldByName("编码").AsString(), "A001");
    // varchar(4) holds 10 bytes here: six characters of three bytes cut to three whole ones.
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "阿莫西");
    EXPECT_EQ(ds.FieldByName("单价").AsFloat(), 12.5);
    EXPECT_EQ(ds.FieldByName("说明").AsString(), "饭后服用");
    // Stored with ".000"; the fraction of a second is dropped on the way.
    EXPECT_EQ(ds.FieldByName("入库时间").AsString(), "2024-03-05 14:30:00");
    EXPECT_EQ(ds.FieldByName("有效期").AsString(), "2026-12-31");
    EXPECT_EQ(ds.FieldByName("比例").AsFloat(), 0.25);
    EXPECT_EQ(ds.FieldByName("停用").AsString(), "1");
    // The length is given because the first byte is zero: built from the literal alone, the
    // expected string would be empty.
    EXPECT_EQ(ds.FieldByName("照片").AsString(), std::string("\x00\xFF", 2));  // bytes as they are

    ds.Next();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 3);
    EXPECT_EQ(ds.FieldByName("ID").AsString(), "2147483647");
    EXPECT_FALSE(ds.FieldByName("编码").IsNull());  // empty text is not null
    EXPECT_EQ(ds.FieldByName("编码").AsString(), "");
    EXPECT_TRUE(ds.FieldByName("单价").IsNull());  // no number in a decimal column
    EXPECT_EQ(ds.FieldByName("入库时间").AsString(), "2024-01-01 00:00:00");
    EXPECT_EQ(ds.FieldByName("比例").AsFloat(), -1.5);
}

TEST_F(PacketTest, DuplicateAndChineseColumnNames) {
    TDataSet ds = Load(
        "select a.ID, b.ID, a.编码 as 药品编码, 1 as 序号 from BaseDrug a join BaseDrug b on "
        "a.ID=b.ID "
        "where a.ID=1");
    std::vector<std::string> names;
    for (const auto& c : ds.Columns()) names.push_back(c.Name);
    // The first column of a name keeps it and a later one gets a suffix. The bookkeeping columns
    // come first, so the query's own 序号 is the one renamed.
    EXPECT_EQ(names, (std::vector<std::string>{"序号", "UpdateStatus", "NoSort", "ID", "ID_1",
                                               "药品编码", "序号_1"}));
    ASSERT_EQ(ds.RecordCount(), 1u);
    EXPECT_EQ(ds.FieldByName("药品编码").AsString(), "A001");
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 1);
}

TEST_F(PacketTest, GbkDatabaseTextsArriveInUtf8) {
    // 中文 in GBK, stored as raw bytes, named in GBK too.
    conn_->ExecuteScript("create table G (\"\xC3\xFB\xB3\xC6\" varchar(6))");  // 名称
    // The cast stores the bytes as text unchanged, since SQLite does not check them against an
    // encoding.
    conn_->ExecuteScript(
        "insert into G values (cast(x'D6D0CEC441FF' as text))");  // 中文A + a byte GBK lacks
    TDataSet ds = Load("select * from G", "GBK");
    // Three bookkeeping columns and the one of the table, which is therefore at index 3.
    ASSERT_EQ(ds.ColumnCount(), 4);
    EXPECT_EQ(ds.Column(3).Name, "名称");
    ds.First();
    // Only the byte without a character turns into "?"; the text before it is kept. The result is
    // 3+3+1+1 = 8 bytes, within the 14 that varchar(6) gets.
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "中文A?");
}

TEST_F(PacketTest, ManyRowsNumberedInOrder) {
    conn_->ExecuteScript("create table N (V int, T varchar(20))");
    // The recursion counts x from 1 to 5000. V is three times x, so sorting by V gives the order
    // of x, and row i must hold V = 3i and the text "row" with i.
    conn_->ExecuteScript(
        "with recursive c(x) as (select 1 union all select x+1 from c where x<5000) "
        "insert into N select x*3, 'row' || x from c");
    TDataSet ds = Load("select * from N order by V");
    ASSERT_EQ(ds.RecordCount(), 5000u);
    int i = 0;
    // Assertions end the test at the first wrong row, where expectations could report thousands.
    // The count after the loop shows that stepping reached every row and that RecordCount was not
    // merely right by itself.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ++i;
        ASSERT_EQ(ds.FieldByName("序号").AsInteger(), i);
        ASSERT_EQ(ds.FieldByName("V").AsString(), std::to_string(i * 3));
        ASSERT_EQ(ds.FieldByName("T").AsString(), "row" + std::to_string(i));
    }
    EXPECT_EQ(i, 5000);
}

}  // namespace
}  // namespace orvane::server
