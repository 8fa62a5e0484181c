// The in-memory data set: packet layout and round trips, navigation, editing, the grids' sort
// rule, and rejection of malformed packets.

#include "protocol/dataset.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace orvane::protocol {
namespace {

// Tests TDataSet against values and bytes computed on the test side. RowValues derives a row from
// its number; BuildRows writes it and ExpectRows computes it again, so both sides of a round trip
// share one rule. Le16, Le32 and LenText assemble packets by hand for the layout and
// malformed-packet tests. The later tests work through the cursor, where a row is opened by
// Append, Insert or Edit, filled, and then posted or cancelled. Sorting is checked by walking the
// rows and joining their values into one string.
std::string Le16(std::uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    // Low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// The length counts bytes, not characters: 序号 is written as 6 followed by its six bytes.
std::string LenText(std::string_view t) {
    return Le32(static_cast<std::uint32_t>(t.size())) + std::string(t);
}

// ---- A data set of every column type with 10k rows whose values follow from the row number.

struct Expected {
    std::int32_t no, status, nosort;
    // An empty optional means a null field, which is not the same as an empty text; memo takes
    // both forms.
    std::optional<std::string> name, amount, memo, code;
    std::optional<std::int32_t> big;
};

// The null rules use different divisors, so nulls fall in changing combinations. Row 0 has null
// name, amount, code and big but an empty memo. Row 1 gives no 2, status 1, amount "-1.25", memo
// "m备注" and big INT32_MIN + 1.
Expected RowValues(int i) {
    Expected e;
    e.no = i + 1;
    e.status = i % 4;
    e.nosort = i % 50 == 0 ? 1 : 0;
    if (i % 7 != 0) e.name = "药品" + std::to_string(i);
    if (i % 5 != 0) e.amount = (i % 2 ? "-" : "") + std::to_string(i) + ".25";
    // The third case, i % 3 == 2, leaves the memo null. Filled memos reach 298 + 6 = 304 bytes, so
    // their stored length needs more than one varint byte.
    if (i % 3 == 0)
        e.memo = "";
    else if (i % 3 == 1)
        e.memo = std::string(static_cast<std::size_t>(i % 300), 'm') + "备注";
    if (i % 11 != 0) e.code = "C" + std::to_string(i);
    // Values close to both ends of the 32-bit range need five varint bytes after zigzag. Adding or
    // subtracting i moves inward, so it can't overflow.
    if (i % 13 != 0) e.big = i % 2 ? INT32_MIN + i : INT32_MAX - i;
    return e;
}

// The order is relied on: other tests use index 0 for 序号 and index 3 for 名称. Code goes through
// TColumnDef because it also needs a display name and the read-only flag.
void DefineColumns(TDataSet& ds) {
    ds.AddColumn("序号", TFieldType::Integer);
    ds.AddColumn("UpdateStatus", TFieldType::Integer);
    ds.AddColumn("NoSort", TFieldType::Integer);
    ds.AddColumn("名称", TFieldType::String, 40);
    ds.AddColumn("金额", TFieldType::BCD, 8);
    ds.AddColumn("备注", TFieldType::Memo);
    TColumnDef code;
    code.Name = "Code";
    code.DisplayName = "编码显示";
    code.Size = 4000;
    code.ReadOnly = true;
    ds.AddColumn(code);
    ds.AddColumn("Big", TFieldType::Integer);
}

// Null must go through SetNull, since an empty string written to a text column is kept as an
// empty, non-null value.
void SetOpt(TDataSet& ds, const char* name, const std::optional<std::string>& v) {
    if (v)
        ds.FieldByName(name).SetString(*v);
    else
        ds.FieldByName(name).SetNull();
}

TDataSet BuildRows(int rows) {
    TDataSet ds;
    DefineColumns(ds);
    const int code = ds.ColumnIndex("code");
    // Code is defined read-only and would refuse the writes below. The flag is set again after the
    // loop so that saved column headers carry it.
    ds.SetColumnReadOnly(code, false);
    for (int i = 0; i < rows; ++i) {
        const Expected e = RowValues(i);
        ds.Append();
        ds.FieldByName("序号").SetInteger(e.no);
        ds.FieldByName("UpdateStatus").SetInteger(e.status);
        ds.FieldByName("NoSort").SetBoolean(e.nosort != 0);
        SetOpt(ds, "名称", e.name);
        SetOpt(ds, "金额", e.amount);
        SetOpt(ds, "备注", e.memo);
        SetOpt(ds, "Code", e.code);
        // A field that isn't written after Append stays null, so no else branch is needed.
        if (e.big) ds.FieldByName("Big").SetInteger(*e.big);
        ds.Post();
    }
    ds.SetColumnReadOnly(code, true);
    // Appended rows are marked Inserted. Merging resets them to None, so their packet rows carry
    // no order number and later tests start from unchanged rows.
    ds.MergeChangeLog();
    return ds;
}

// ASSERT leaves just this helper; the caller's loop goes on to the next field.
void ExpectOpt(TDataSet& ds, const char* name, const std::optional<std::string>& v, int row) {
    TField f = ds.FieldByName(name);
    ASSERT_EQ(f.IsNull(), !v.has_value()) << name << " row " << row;
    if (v) {
        ASSERT_EQ(f.AsString(), *v) << name << " row " << row;
    }
}

// Walks from First with Next, so row order is checked along with the values. The odd letter case
// of the names makes the lookup ignore ASCII case.
void ExpectRows(TDataSet& ds, int rows) {
    ASSERT_EQ(ds.RecordCount(), static_cast<std::size_t>(rows));
    ds.First();
    for (int i = 0; i < rows; ++i, ds.Next()) {
        ASSERT_FALSE(ds.Eof());
        const Expected e = RowValues(i);
        ASSERT_EQ(ds.FieldByName("序号").AsInteger(), e.no);
        ASSERT_EQ(ds.FieldByName("updatestatus").AsInteger(), e.status);
        ASSERT_EQ(ds.FieldByName("NOSORT").AsInteger(), e.nosort);
        ExpectOpt(ds, "名称", e.name, i);
        ExpectOpt(ds, "金额", e.amount, i);
        ExpectOpt(ds, "备注", e.memo, i);
        ExpectOpt(ds, "Code", e.code, i);
        ASSERT_EQ(ds.FieldByName("Big").IsNull(), !e.big.has_value());
        if (e.big) {
            ASSERT_EQ(ds.FieldByName("Big").AsInteger(), *e.big);
        }
    }
    EXPECT_TRUE(ds.Eof());
}

TEST(DataSetPacket, TenThousandRowsOfEveryTypeRoundTripExactly) {
    TDataSet built = BuildRows(10000);
    // A new data set saves seed 1, as the layout test shows, so 77 proves that the stored seed is
    // read.
    built.SetSeed(77);
    const Bytes packet = built.SaveToBytes();

    TDataSet loaded;
    StreamToDataSet(packet, loaded);
    EXPECT_EQ(loaded.Columns(), built.Columns());
    EXPECT_EQ(loaded.Seed(), 77u);
    EXPECT_TRUE(loaded.Column(loaded.ColumnIndex("Code")).ReadOnly);
    EXPECT_EQ(loaded.Column(loaded.ColumnIndex("Code")).DisplayName, "编码显示");
    ExpectRows(loaded, 10000);
    // Saving the loaded set must give identical bytes, which also covers whatever the field checks
    // above don't look at.
    EXPECT_EQ(loaded.SaveToBytes(), packet);
}

TEST(DataSetPacket, HeaderAndRowBytesFollowTheDocumentedLayout) {
    TDataSet ds;
    ds.AddColumn("序号", TFieldType::Integer);
    ds.AddColumn("名", TFieldType::String, 10, true);
    ds.AddColumn("额", TFieldType::BCD, 8);
    ds.AddColumn("注", TFieldType::Memo);
    // Column 1 was added read-only; the flag has to be lifted for the two rows and set again
    // before saving, because the expected header has flag byte 1.
    ds.SetColumnReadOnly(1, false);
    ds.Append();
    ds.SetInteger(0, -1);
    ds.SetString(1, "ab");
    ds.SetString(2, "1.5");
    ds.Post();
    ds.Append();
    ds.SetInteger(0, 300);
    ds.SetString(1, "");
    ds.Post();  // 额 and 注 stay null
    ds.SetColumnReadOnly(1, true);
    // Without this both rows would be saved as inserted, with four order bytes after the state
    // byte.
    ds.MergeChangeLog();

    // A column is written as name, display name, size, type and read-only flag. No display name
    // was given, so the name appears twice.
    std::string expected = "BinBufDataset" + Le16(4);
    expected += LenText("序号") + LenText("序号") + Le16(0) + Le16(3) + std::string(1, '\0');
    expected += LenText("名") + LenText("名") + Le16(10) + Le16(1) + std::string(1, '\1');
    expected += LenText("额") + LenText("额") + Le16(8) + Le16(8) + std::string(1, '\0');
    expected += LenText("注") + LenText("注") + Le16(0) + Le16(16) + std::string(1, '\0');
    // The row literals below need explicit lengths, since they contain zero bytes that would end a
    // C string. Row 1 is 2 + 1 + 3 + 4 + 1 = 11 bytes. They are split so that a hex escape doesn't
    // take in the following a or 1 as a digit.
    expected += Le32(1);  // seed
    // Row 1: -1 zigzags to 1, stored as 2; "ab" as length 2 + 1; "1.5" as 4; memo null.
    expected += std::string(
        "\xFE\x00\x02\x03"
        "ab"
        "\x04"
        "1.5"
        "\x00",
        11);
    // Row 2: 300 zigzags to 600, +1 = 601 = 0xD9 0x04; empty text is 1; two nulls.
    expected += std::string("\xFE\x00\xD9\x04\x01\x00\x00", 7);
    EXPECT_EQ(ds.SaveToBytes(), expected);

    // A changed row carries its state and its update order.
    ds.First();
    ds.Edit();
    ds.SetInteger(0, 0);
    ds.Post();
    EXPECT_EQ(ds.RowState(), TRowState::Modified);
    const Bytes changed = ds.SaveToBytes();
    // The two unchanged rows take 11 + 7 = 18 bytes at the end, so this is the offset of the first
    // row marker. The edit doesn't alter the header length, so the offset fits the new packet too.
    const std::size_t rows_at = expected.size() - 18;
    // Marker, state 2 for modified, then the order number 1 as four bytes.
    EXPECT_EQ(changed.substr(rows_at, 6), std::string("\xFE\x02", 2) + Le32(1));
    TDataSet back;
    back.LoadFrom(changed);
    EXPECT_EQ(back.RowState(), TRowState::Modified);
    EXPECT_EQ(back.AsInteger(0), 0);
    // Loading keeps the state and order number instead of treating the row as new.
    EXPECT_EQ(back.SaveToBytes(), changed);
}

TEST(DataSetPacket, EmptyPacketAndReloadReplacesEverything) {
    TDataSet empty;
    DefineColumns(empty);
    const Bytes packet = empty.SaveToBytes();
    // The target starts with rows and a sort order, so leftovers of either would show after the
    // load.
    TDataSet ds = BuildRows(3);
    ds.SetIndexFieldNames("名称");
    StreamToDataSet(packet, ds);
    EXPECT_EQ(ds.ColumnCount(), 8);
    EXPECT_EQ(ds.RecordCount(), 0u);
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0u);
    EXPECT_EQ(ds.IndexFieldNames(), "");
    // Reading a field with no current row gives null instead of an error.
    EXPECT_TRUE(ds.IsNull(0));
}

// ---- Malformed packets.

Bytes SmallPacket() {
    // The names are one ASCII byte long, which kRowsStart counts on. The change log isn't merged,
    // so rows are saved as inserted, with an order number.
    TDataSet ds;
    ds.AddColumn("I", TFieldType::Integer);
    ds.AddColumn("S", TFieldType::String, 6);
    ds.AddColumn("D", TFieldType::BCD, 8);
    ds.AddColumn("M", TFieldType::Memo);
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.SetInteger(0, i * 1000);
        ds.SetString(1, "中" + std::to_string(i));
        ds.SetString(2, "-3.25");
        ds.SetString(3, "memo");
        ds.Post();
    }
    return ds.SaveToBytes();
}

// Tag 13, column count 2, four columns of 15 bytes and seed 4: 79, the offset of the first row
// marker.
constexpr std::size_t kRowsStart = 13 + 2 + 4 * (4 + 1 + 4 + 1 + 2 + 2 + 1) + 4;

TEST(DataSetPacket, MalformedPacketsAreRejected) {
    const Bytes good = SmallPacket();
    ASSERT_EQ(good[kRowsStart], '\xFE');
    const std::string header = good.substr(0, kRowsStart);
    // Puts a handmade row behind a valid header, so a rejection must come from the row itself.
    auto with_row = [&](std::string row) { return header + row; };
    // Ends with a seed and no rows, so the column list alone decides the outcome.
    auto column_header = [](std::uint16_t count, std::string columns) {
        return "BinBufDataset" + Le16(count) + columns + Le32(1);
    };
    auto column = [](std::string name, std::uint16_t size, std::uint16_t type, char ro) {
        return LenText(name) + LenText(name) + Le16(size) + Le16(type) + std::string(1, ro);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Stored text lengths are one too high, with 0 for null: 08 announces 7 bytes where column S
    // holds 6, and 7F announces 126 where two follow. FF FF FF FF 1F decodes to 2^33 - 1, too
    // large for a zigzagged 32-bit value plus one. A row here needs four values after its state
    // byte, so three times 01 is one short. State 1 must be followed by four order bytes.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"wrong tag", "BinBufDatasex" + good.substr(13)},
        {"tag only", "BinBufDataset"},
        {"cut column count", "BinBufDataset\x01"},
        {"column count lies", "BinBufDataset" + Le16(0xFFFF) + good.substr(15)},
        {"name length beyond the end", "BinBufDataset" + Le16(1) + Le32(0x7FFFFFF0) + "ab"},
        {"negative name length",
         "BinBufDataset" + Le16(1) + Le32(0xFFFFFFFF) + std::string(20, 'a')},
        {"unknown type", column_header(1, column("A", 0, 7, 0))},
        {"type zero", column_header(1, column("A", 0, 0, 0))},
        {"read-only flag 2", column_header(1, column("A", 0, 3, 2))},
        {"empty column name", column_header(1, column("", 0, 3, 0))},
        {"same name twice", column_header(2, column("A", 0, 3, 0) + column("a", 0, 3, 0))},
        {"cut seed", good.substr(0, kRowsStart - 2)},
        {"bad row marker", with_row(std::string("\xFD\x00\x01\x01\x01\x01", 6))},
        {"unknown row state", with_row(std::string("\xFE\x07\x01\x01\x01\x01", 6))},
        {"row state without order", with_row(std::string("\xFE\x01\x01", 3))},
        {"row cut after marker", with_row("\xFE")},
        {"row without values", with_row(std::string("\xFE\x00", 2))},
        {"row missing a value", with_row(std::string("\xFE\x00\x01\x01\x01", 5))},
        {"varint of six bytes",
         with_row(std::string("\xFE\x00\x80\x80\x80\x80\x80\x01\x01\x01\x01", 11))},
        {"integer beyond 2^32",
         with_row(std::string("\xFE\x00\xFF\xFF\xFF\xFF\x1F\x01\x01\x01", 10))},
        {"text length beyond the end", with_row(std::string("\xFE\x00\x01\x7F"
                                                            "ab",
                                                            6))},
        {"text length of 4 GB", with_row(std::string("\xFE\x00\x01\xFF\xFF\xFF\xFF\x0F"
                                                     "ab",
                                                     10))},
        {"text wider than its column", with_row(std::string("\xFE\x00\x01\x08"
                                                            "1234567\x01\x01",
                                                            13))},
        {"decimal that is no number", with_row(std::string("\xFE\x00\x01\x01\x03"
                                                           "1x\x01",
                                                           8))},
        {"garbage after the rows", good + "\x01"},
        {"more columns than a data set holds", [&] {
             std::string columns;
             // The loop includes kMaxColumns itself and so builds one column too many, under
             // distinct names, which leaves the count as the reason to reject.
             for (std::size_t i = 0; i <= kMaxColumns; ++i) columns += column("C" + std::to_string(i), 0, 3, 0);
             return column_header(static_cast<std::uint16_t>(kMaxColumns + 1), columns);
         }()},
    };
    for (const Case& c : cases) {
        // Starting from a filled set shows that a failed load leaves it empty, with neither old
        // data nor a half-read packet.
        TDataSet ds = BuildRows(2);
        EXPECT_THROW(ds.LoadFrom(c.bytes), ReadError) << c.what;
        EXPECT_EQ(ds.ColumnCount(), 0) << c.what;
        EXPECT_EQ(ds.RecordCount(), 0u) << c.what;
    }
}

// As many columns as a data set holds load and are found by name (a name index, not a scan).
TEST(DataSetPacket, TheWidestPacketLoadsAndFindsEveryColumn) {
    TDataSet wide;
    for (std::size_t i = 0; i < kMaxColumns; ++i) wide.AddColumn("Column" + std::to_string(i), TFieldType::String, 8);
    // The limit also holds when columns are added by hand, but there it raises DataSetError, not
    // ReadError.
    EXPECT_THROW(wide.AddColumn("OneMore", TFieldType::String, 8), DataSetError);
    wide.Append();
    // The other columns of this row stay null; a value in the last one shows that a full-width row
    // keeps its positions.
    wide.SetString(static_cast<int>(kMaxColumns) - 1, "last");
    wide.Post();
    TDataSet back;
    back.LoadFrom(wide.SaveToBytes());
    ASSERT_EQ(back.ColumnCount(), static_cast<int>(kMaxColumns));
    // Steps of 511 probe nine columns from 0 to 4088, with names in another letter case than they
    // were added in.
    for (std::size_t i = 0; i < kMaxColumns; i += 511) EXPECT_EQ(back.FindColumn("COLUMN" + std::to_string(i)), int(i));
    EXPECT_EQ(back.FieldByName("column4095").AsString(), "last");
    EXPECT_EQ(back.FindColumn("Column4096"), -1);
}

TEST(DataSetPacket, EveryCutOfAPacketLoadsWholeRowsOrFails) {
    const Bytes good = SmallPacket();
    TDataSet full;
    full.LoadFrom(good);
    int packets = 0;
    // The full packet is left out because n stops below its size.
    for (std::size_t n = 0; n < good.size(); ++n) {
        TDataSet ds;
        try {
            ds.LoadFrom(std::string_view(good).substr(0, n));
        } catch (const ReadError&) {
            continue;
        }
        ++packets;
        // Only cuts at a row boundary are packets; they hold the leading rows.
        EXPECT_GE(n, kRowsStart);
        EXPECT_LT(ds.RecordCount(), full.RecordCount());
        // A packet has no row count; rows simply run to the end. A cut between two rows is
        // therefore valid and must save back to the same bytes.
        EXPECT_EQ(ds.SaveToBytes(), std::string_view(good).substr(0, n));
    }
    // The valid cuts are at 79, 102 and 126 bytes. The first row takes 23 bytes and the second 24,
    // because 1000 is stored as 2001 and needs two varint bytes.
    EXPECT_EQ(packets, 3);  // no rows, one row, two rows
}

TEST(DataSetPacket, RandomCorruptionNeverCrashes) {
    const Bytes good = BuildRows(40).SaveToBytes();
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    int loaded = 0, rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // The new byte can equal the old one and positions can repeat, so a round may leave the
        // packet unchanged.
        for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<char>(rng() & 0xFF);
        // About a third of the rounds also lose their tail, down to nothing at the extreme.
        if (rng() % 3 == 0) bad.resize(rng() % bad.size());
        TDataSet ds;
        try {
            ds.LoadFrom(bad);
            ++loaded;
            // What loads must save and load again to the same data.
            const Bytes again = ds.SaveToBytes();
            TDataSet twice;
            twice.LoadFrom(again);
            // Compared with the saved form, not with the damaged input, which may load without
            // being what a save would write.
            ASSERT_EQ(twice.SaveToBytes(), again);
        } catch (const ReadError&) {
            ++rejected;
        }
    }
    EXPECT_GT(rejected, 0);
    // A packet that loads but whose saved copy is refused would be counted twice and push the sum
    // past 3000. Exceptions other than ReadError aren't caught and fail the test.
    EXPECT_EQ(loaded + rejected, 3000);
}

// ---- Navigation and editing.

TEST(DataSetCursor, NavigationAndLocate) {
    // Record numbers start at 1 and 序号 is i + 1, so the two agree in this set.
    TDataSet ds = BuildRows(5);
    ds.First();
    EXPECT_EQ(ds.RecNo(), 1u);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    ds.Next();
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3u);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 2);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 5u);
    // Stepping past the last row sets Eof but leaves the record number at 5.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5u);
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 2);
    EXPECT_THROW(ds.SetRecNo(6), DataSetError);

    EXPECT_TRUE(ds.Locate("code", "C3"));
    EXPECT_EQ(ds.RecNo(), 4u);
    EXPECT_TRUE(ds.Locate("序号", "5"));
    EXPECT_EQ(ds.RecNo(), 5u);
    // A null field matches an empty search text.
    EXPECT_TRUE(ds.Locate("名称", ""));  // row 0 has a null name
    EXPECT_EQ(ds.RecNo(), 1u);
    // A search without a match leaves the cursor where it was.
    EXPECT_FALSE(ds.Locate("Code", "nothing"));
    EXPECT_EQ(ds.RecNo(), 1u);
    EXPECT_THROW(ds.Locate("NoSuchField", "1"), DataSetError);
}

TEST(DataSetCursor, FieldAccessByNameAndIndex) {
    TDataSet ds = BuildRows(3);
    // Record 2 is row i = 1, hence 药品1, "-1.25" and status 1.
    ds.SetRecNo(2);
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "药品1");
    EXPECT_EQ(ds.Fields(3).FieldName(), "名称");
    EXPECT_EQ(ds.FieldByName("金额").AsFloat(), -1.25);
    // The fraction goes without stepping down to -2.
    EXPECT_EQ(ds.FieldByName("金额").AsInteger(), -1);
    EXPECT_EQ(ds.FieldByName("序号").AsString(), "2");
    EXPECT_TRUE(ds.FieldByName("UpdateStatus").AsBoolean());
    // FindField reports a missing name as an empty optional, where FieldByName throws.
    EXPECT_FALSE(ds.FindField("nope").has_value());
    EXPECT_THROW(ds.FieldByName("nope"), DataSetError);
    EXPECT_THROW(ds.Fields(99), DataSetError);
    EXPECT_THROW(ds.FieldByName("名称").AsInteger(), DataSetError);
    ds.First();
    EXPECT_EQ(ds.FieldByName("金额").AsFloat(), 0);  // null reads as 0
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "");
}

TEST(DataSetEditing, EditPostCancelAndRowStates) {
    TDataSet ds = BuildRows(3);
    ds.SetRecNo(2);
    EXPECT_THROW(ds.FieldByName("名称").SetString("x"), DataSetError);  // not editing
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::Edit);
    ds.FieldByName("名称").SetString("改过");
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "改过");
    // Cancel drops the pending values, and the row keeps state None because nothing was posted.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "药品1");
    EXPECT_EQ(ds.RowState(), TRowState::None);

    ds.Edit();
    ds.FieldByName("名称").SetString("改过");
    // UpdateStatus is an ordinary column holding the caller's own mark; the data set tracks
    // RowState separately.
    ds.FieldByName("UpdateStatus").SetInteger(kStatusModified);
    ds.Next();  // navigation posts
    EXPECT_EQ(ds.State(), TDataSetState::Browse);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("名称").AsString(), "改过");
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), kStatusModified);
    EXPECT_EQ(ds.RowState(), TRowState::Modified);

    // Read-only columns refuse writes until the flag is lifted.
    ds.Edit();
    // The refused write doesn't end the edit: the next lines go on in the same one.
    EXPECT_THROW(ds.FieldByName("Code").SetString("x"), DataSetError);
    // The flag belongs to the column, so lifting it through this field object also affects the one
    // fetched on the next line.
    ds.FieldByName("Code").SetReadOnly(false);
    ds.FieldByName("Code").SetString("X1");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Code").AsString(), "X1");
}

TEST(DataSetEditing, AppendInsertDelete) {
    TDataSet ds = BuildRows(3);
    ds.SetRecNo(2);
    // Insert places the new row before the current one, so it becomes record 2; Append below goes
    // to the end.
    ds.Insert();
    ds.FieldByName("序号").SetInteger(100);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2u);
    EXPECT_EQ(ds.RowState(), TRowState::Inserted);
    ds.Append();
    ds.FieldByName("序号").SetInteger(200);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 5u);
    std::vector<int> order;
    for (ds.First(); !ds.Eof(); ds.Next()) order.push_back(ds.FieldByName("序号").AsInteger());
    EXPECT_EQ(order, (std::vector<int>{1, 100, 2, 3, 200}));

    ds.Append();
    ds.Cancel();  // nothing added
    EXPECT_EQ(ds.RecordCount(), 5u);

    ds.SetRecNo(2);
    // The order is 1, 100, 2, 3, 200, so removing record 2 takes out 100.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 2);  // the next row became current
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("序号").AsInteger(), 3);  // the new last row
    order.clear();
    for (ds.First(); !ds.Eof(); ds.Next()) order.push_back(ds.FieldByName("序号").AsInteger());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Deleted rows must not come back from the packet.
    TDataSet reloaded;
    reloaded.LoadFrom(ds.SaveToBytes());
    order.clear();
    for (reloaded.First(); !reloaded.Eof(); reloaded.Next()) order.push_back(reloaded.AsInteger(0));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    while (!ds.IsEmpty()) ds.Delete();
    EXPECT_TRUE(ds.Eof());
    EXPECT_THROW(ds.Delete(), DataSetError);
    ds.Edit();  // an empty data set appends
    EXPECT_EQ(ds.State(), TDataSetState::Insert);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1u);
}

TEST(DataSetEditing, ValuesAreCheckedAndTextIsCutOnACharacterBoundary) {
    TDataSet ds;
    // The size is in bytes, so a three-byte character may not fit even when bytes are left.
    ds.AddColumn("S", TFieldType::String, 7);
    ds.AddColumn("I", TFieldType::Integer);
    ds.AddColumn("D", TFieldType::BCD, 8);
    ds.AddColumn("M", TFieldType::Memo);
    // Names that differ just in ASCII case count as the same column.
    EXPECT_THROW(ds.AddColumn("s", TFieldType::Memo), DataSetError);
    ds.Append();
    ds.SetString(0, "ab中文字");  // 2 + 3 + 3 + 3 bytes: only "ab中" fits in 7
    EXPECT_EQ(ds.AsString(0), "ab中");
    ds.SetString(1, " 42 ");
    EXPECT_EQ(ds.AsInteger(1), 42);
    EXPECT_THROW(ds.SetString(1, "4x"), DataSetError);
    // Well-formed, but above the 32-bit maximum of 2147483647.
    EXPECT_THROW(ds.SetString(1, "9999999999"), DataSetError);
    // In an integer column empty text becomes null, while a text column keeps it as a value.
    ds.SetString(1, "");
    EXPECT_TRUE(ds.IsNull(1));
    EXPECT_THROW(ds.SetString(2, "12,5"), DataSetError);
    ds.SetString(2, "-.5");
    EXPECT_EQ(ds.AsFloat(2), -0.5);
    ds.SetFloat(2, 0.1);
    // The text is the short form 0.1, not the long binary expansion of the double.
    EXPECT_EQ(ds.AsString(2), "0.1");
    // Writing a float to an integer column rounds: 2.6 becomes 3, not 2.
    ds.SetFloat(1, 2.6);
    EXPECT_EQ(ds.AsInteger(1), 3);
    // A memo column was given no size and cuts nothing.
    ds.SetString(3, std::string(100000, 'x'));
    ds.Post();
    EXPECT_EQ(ds.AsString(3).size(), 100000u);
    // Once a row is stored, new columns are refused.
    EXPECT_THROW(ds.AddColumn("late", TFieldType::Integer), DataSetError);
}

// ---- The grids' sort rule.

struct SortRow {
    const char* code;
    std::int32_t rank;
    std::int32_t nosort;
};

TDataSet SortSet() {
    TDataSet ds;
    ds.AddColumn("NoSort", TFieldType::Integer);
    ds.AddColumn("编码", TFieldType::String, 20);
    ds.AddColumn("细项排名", TFieldType::Integer);
    // Two rows share code A and two share rank 1, so ties reveal whether the sort keeps loading
    // order. The row with NoSort 1 is the filler line.
    const SortRow rows[] = {{"B", 2, 0}, {"A", 3, 0}, {"", 5, 1}, {"C", 1, 0}, {"A", 1, 0}};
    for (const SortRow& r : rows) {
        ds.Append();
        ds.SetInteger(0, r.nosort);
        ds.SetString(1, r.code);
        ds.SetInteger(2, r.rank);
        ds.Post();
    }
    return ds;
}

// Writes code and rank per row, with _ for an empty code: B with rank 2 gives "B2 ". The walk
// leaves the cursor past the last row, so callers check the current row first.
std::string Codes(TDataSet& ds) {
    std::string s;
    for (ds.First(); !ds.Eof(); ds.Next())
        s += (ds.AsString(1).empty() ? "_" : ds.AsString(1)) + ds.AsString(2) + " ";
    return s;
}

TEST(DataSetSort, IndexFieldNamesRule) {
    // What is passed in, what IndexFieldNames returns afterwards, and the resulting row order.
    struct Case {
        const char* set;
        const char* stored;
        const char* order;
    };
    // A trailing _desc turns the whole list around, not just the last field: 编码;细项排名_desc puts C
    // before B, and A3 before A1. The filler line then ends up last because its empty code is the
    // smallest, not because of NoSort. Ranks 1 and 1 leave C1 before A1, as loaded. In the last
    // case NoSort is put in front although the list already names it, and the stored text keeps
    // the spaces.
    const std::vector<Case> cases = {
        // Ascending: filler lines (NoSort 1) stay last; equal keys keep the order of loading.
        {"编码", "NoSort;编码", "A3 A1 B2 C1 _5 "},
        {"编码;细项排名", "NoSort;编码;细项排名", "A1 A3 B2 C1 _5 "},
        {"细项排名", "NoSort;细项排名", "C1 A1 B2 A3 _5 "},
        // Descending: last five characters dropped, no NoSort first.
        {"细项排名_desc", "细项排名_desc", "_5 A3 B2 C1 A1 "},
        {"编码;细项排名_desc", "编码;细项排名_desc", "C1 B2 A3 A1 _5 "},
        // Empty: the order of loading.
        {"", "", "B2 A3 _5 C1 A1 "},
        // Names ignore ASCII case; spaces around them are dropped.
        {"nosort; 编码 ", "NoSort;nosort; 编码 ", "A3 A1 B2 C1 _5 "},
    };
    for (const Case& c : cases) {
        TDataSet ds = SortSet();
        ds.SetIndexFieldNames(c.set);
        EXPECT_EQ(ds.IndexFieldNames(), c.stored) << c.set;
        EXPECT_EQ(Codes(ds), c.order) << c.set;
    }
}

TEST(DataSetSort, ResortingKeepsTheCurrentRowAndUnknownFieldsChangeNothing) {
    TDataSet ds = SortSet();
    ds.SetIndexFieldNames("编码");
    ds.Locate("细项排名", "2");
    ds.SetIndexFieldNames("细项排名_desc");
    EXPECT_EQ(ds.AsString(1), "B");
    // The cursor follows the row, not the position: B comes third in _5 A3 B2.
    EXPECT_EQ(ds.RecNo(), 3u);
    // The first name is valid and the second isn't, so the names must be checked before the old
    // order is given up.
    EXPECT_THROW(ds.SetIndexFieldNames("编码;没有"), DataSetError);
    EXPECT_EQ(ds.IndexFieldNames(), "细项排名_desc");
    EXPECT_EQ(Codes(ds), "_5 A3 B2 C1 A1 ");
    ds.SetIndexFieldNames("");
    EXPECT_EQ(Codes(ds), "B2 A3 _5 C1 A1 ");
}

TEST(DataSetSort, PostedRowsTakeTheirPlaceAndSavingKeepsTheOrder) {
    TDataSet ds = SortSet();
    ds.SetIndexFieldNames("编码");
    // Post sorts the row in by its key, so where Append started it doesn't matter.
    ds.Append();  // a new filler line stays last
    ds.SetInteger(0, 1);
    ds.SetString(1, "");
    ds.SetInteger(2, 9);
    ds.Post();
    ds.Append();
    ds.SetInteger(0, 0);
    ds.SetString(1, "AB");
    ds.SetInteger(2, 7);
    ds.Post();
    EXPECT_EQ(ds.AsString(1), "AB");
    // AB sorts after both A rows and before B, and the cursor moves along with the new row.
    EXPECT_EQ(ds.RecNo(), 3u);
    EXPECT_EQ(Codes(ds), "A3 A1 AB7 B2 C1 _5 _9 ");
    // Needed because Codes has left the cursor at the end.
    ds.Locate("编码", "C");
    ds.Edit();
    // The key 0 sorts before the letters, so posting moves the row from fifth to first. The rank
    // is still 1, which gives "01" below.
    ds.SetString(1, "0");
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 1u);
    EXPECT_EQ(Codes(ds), "01 A3 A1 AB7 B2 _5 _9 ");

    // A data set without NoSort still sorts ascending by the given fields.
    TDataSet plain;
    plain.AddColumn("K", TFieldType::BCD, 8);
    // As text, 10 would come before 9.5; the expected order shows that decimals compare as
    // numbers.
    for (const char* v : {"10", "9.5", "-1"}) {
        plain.Append();
        plain.SetString(0, v);
        plain.Post();
    }
    plain.SetIndexFieldNames("k");
    // The NoSort prefix is stored even without such a column and causes no error, unlike an
    // unknown field named by the caller.
    EXPECT_EQ(plain.IndexFieldNames(), "NoSort;k");
    TDataSet reloaded;
    // The new set has no sort order of its own, so walking it shows the order in which the rows
    // were saved.
    reloaded.LoadFrom(plain.SaveToBytes());
    std::string order;
    for (reloaded.First(); !reloaded.Eof(); reloaded.Next()) order += reloaded.AsString(0) + " ";
    EXPECT_EQ(order, "-1 9.5 10 ");
}

}  // namespace
}  // namespace orvane::protocol
