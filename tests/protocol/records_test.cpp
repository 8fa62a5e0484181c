// Request and answer records, and the exact bytes of the record-list streams.

#include "protocol/records.h"

#include <gtest/gtest.h>

#include "protocol/envelope.h"

namespace orvane::protocol {
namespace {

// Little-endian 32-bit length + bytes, built by hand so the layout is checked independently.
std::string Le32(std::uint32_t v) {
    std::string s(4, '\0');
    // Low byte first: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// The length counts bytes, not characters: "性别" is two characters but six bytes in UTF-8.
std::string LenText(std::string_view t) {
    return Le32(static_cast<std::uint32_t>(t.size())) + std::string(t);
}

// Encodes the record's in-params into an envelope, decodes it and reads the record back.
template <typename R>
R ThroughEnvelope(const R& record) {
    // The command name plays no part in the comparison; it is only there because an envelope has
    // to carry one.
    const Bytes env = SetOutStream("Cmd", ToInParams(record));
    std::string command;
    TTransfeParams params;
    GetInParams(env, command, params);
    R back;
    FromInParams(params, back);
    return back;
}

// The order of the params is the wire contract, since they carry no field names. Text fields go as
// DKString, even when they look like numbers, and binary fields as DKStream with their byte count
// in Size.
TEST(RequestRecords, FieldsTravelInOrderAsStringsAndStreams) {
    const TGetSearchParam s{"药品", "全部", "1", "a like 'x%'", "", "K9"};
    const TTransfeParams p = ToInParams(s);
    ASSERT_EQ(p.size(), 6u);
    const std::vector<std::string> expected = {"药品", "全部", "1", "a like 'x%'", "", "K9"};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].DataKind, DKString) << i;
        EXPECT_EQ(p[i].Text, expected[i]) << i;
    }

    // The length 3 is given because the bytes start with a NUL, at which a plain C string would
    // end.
    const TSingleSheetParam sheet{"张三", "BasePersonnel", "12", std::string("\x00\x01\xFE", 3)};
    const TTransfeParams q = ToInParams(sheet);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[2].Text, "12");
    EXPECT_EQ(q[3].DataKind, DKStream);
    EXPECT_EQ(q[3].Size, 3);
    EXPECT_EQ(q[3].Text, sheet.Sheet);

    const TTransfeParams u = ToInParams(TUpdateRsParam{"ClinicCharge", "rows"});
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].DataKind, DKString);
    EXPECT_EQ(u[1].DataKind, DKStream);
}

// The values within a record differ from one another, so two fields swapped in only one of the two
// directions would show up as an inequality.
TEST(RequestRecords, EveryRecordSurvivesTheEnvelope) {
    EXPECT_EQ(ThroughEnvelope(TGetPageParam{"Page药品", "Where 编码 like '%1%'"}),
              (TGetPageParam{"Page药品", "Where 编码 like '%1%'"}));
    const TGetSearchParam search{"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(ThroughEnvelope(search), search);
    const TGetRsParam rs{"Rs", "Where 1=1", "2024-01-02", "10"};
    EXPECT_EQ(ThroughEnvelope(rs), rs);
    const TGetPivotRsParam pivot{"Rs", "S", "Sub"};
    EXPECT_EQ(ThroughEnvelope(pivot), pivot);
    const TGetSublistParam sub{"Items", "42", "p1", "p2"};
    EXPECT_EQ(ThroughEnvelope(sub), sub);
    const TSingleSheetParam sheet{"h", "T", "7", std::string(1000, '\xAB')};
    EXPECT_EQ(ThroughEnvelope(sheet), sheet);
    const TGetSpRsParam sp{"x", "y", "z"};
    EXPECT_EQ(ThroughEnvelope(sp), sp);
    const TInitRsParam init{"InitRs", "5"};
    EXPECT_EQ(ThroughEnvelope(init), init);
    // Two NUL bytes have to come back as two, not as an empty text.
    const TUpdateRsParam update{"Rs", std::string("\0\0", 2)};
    EXPECT_EQ(ThroughEnvelope(update), update);
}

// The third argument is the index of the first param to read. Reading from 1 skips "skip" and
// fills the two fields from "Rs" and "77".
TEST(RequestRecords, ReadingStartsAtTheGivenParamAndRejectsMissingOrWrongValues) {
    TTransfeParams in = {TTransfeParam::String("skip"), TTransfeParam::String("Rs"),
                         TTransfeParam::String("77")};
    TInitRsParam init;
    FromInParams(in, init, 1);
    EXPECT_EQ(init, (TInitRsParam{"Rs", "77"}));

    TGetRsParam rs;
    EXPECT_THROW(FromInParams(in, rs, 0), ReadError);  // four fields, three values

    TUpdateRsParam update;
    // The second field is a stream, and an integer is not accepted in its place.
    TTransfeParams wrong = {TTransfeParam::String("Rs"), TTransfeParam::Integer(3)};
    EXPECT_THROW(FromInParams(wrong, update), ReadError);

    // A text field takes the text form of any kind.
    TTransfeParams numbers = {TTransfeParam::Integer(12), TTransfeParam::String("x")};
    FromInParams(numbers, init);
    EXPECT_EQ(init.RsName, "12");
}

// The answer is not in member order: the fourth member, "P001", travels first and the other five
// follow in their own order. Code that fills or reads these params by position has to respect
// that.
TEST(AnswerRecords, LoginAnswerStartsWithPersonnelId) {
    const TLoginInfo info{"admin", "管理员", "医生", "P001", "All", "内科"};
    const TTransfeParams values = ToAnswerParams(info);
    ASSERT_EQ(values.size(), 6u);
    const std::vector<std::string> order = {"P001", "admin", "管理员", "医生", "All", "内科"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(values[i].DataKind, DKString);
        EXPECT_EQ(values[i].Text, order[i]) << i;
    }
    TLoginInfo back;
    // The reader takes the whole answer as Success builds it, not the bare values.
    FromAnswerParams(Success(values), back);
    EXPECT_EQ(back, info);
    // A result mark with no values behind it is refused rather than read as an empty login.
    EXPECT_THROW(FromAnswerParams(TTransfeParams{TTransfeParam::Result(1)}, back), ReadError);
}

// Eight integers come first, then the bool, then two texts. The round trip goes through real
// envelope bytes, so the kinds must survive encoding too. The negative ExpireMonth checks that the
// sign is kept.
TEST(AnswerRecords, CommonSetsKindsAndRoundTrip) {
    TCommonSets sets;
    sets.PageRecs = 100;
    sets.SearchRecs = 50;
    sets.ItemRecs = 12;
    sets.RecipeItemRecs = 5;
    sets.RegisterChargeExpireDay = 3;
    sets.ExpireYear = 1;
    sets.ExpireMonth = -2;
    sets.ExpireDay = 30;
    sets.AutoAuditDrug = true;
    sets.DefaultPassword = "x";
    sets.StartDate = "2024-01-01";
    const TTransfeParams values = ToAnswerParams(sets);
    ASSERT_EQ(values.size(), 11u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i].DataKind, DKInteger) << i;
    EXPECT_EQ(values[8].DataKind, DKBool);
    EXPECT_EQ(values[9].DataKind, DKString);
    EXPECT_EQ(values[10].DataKind, DKString);

    const Bytes env = SetOutStream("GetCommonSets", Success(values));
    std::string cmd;
    TTransfeParams out;
    GetInParams(env, cmd, out);
    TCommonSets back;
    FromAnswerParams(out, back);
    EXPECT_EQ(back, sets);

    // Conversion works one way only: a text field accepts an integer, but an integer field refuses
    // even the text "12".
    out[3] = TTransfeParam::String("12");
    EXPECT_THROW(FromAnswerParams(out, back), ReadError);
}

// A stream is a 32-bit record count, then each record's fields as length and bytes, with no
// separators or padding. An empty list is therefore four zero bytes, not an empty string.
TEST(RecordLists, ExactLayouts) {
    EXPECT_EQ(DictsToStream({}), std::string(4, '\0'));
    EXPECT_EQ(ColumnsSetsToStream({}), std::string(4, '\0'));
    EXPECT_TRUE(StreamToDicts(std::string(4, '\0')).empty());

    // The empty last field still takes its four length bytes; leaving them out would shift
    // whatever follows.
    const TDicts dicts = {{"性别", "1", "男"}, {"性别", "2", ""}};
    const std::string expected = Le32(2) + LenText("性别") + LenText("1") + LenText("男") +
                                 LenText("性别") + LenText("2") + LenText("");
    EXPECT_EQ(DictsToStream(dicts), expected);
    EXPECT_EQ(StreamToDicts(expected), dicts);

    const TColumnsSets cols = {{"编码", "1", "1", "75", "0.00", "编码"}};
    const std::string expected_cols = Le32(1) + LenText("编码") + LenText("1") + LenText("1") +
                                      LenText("75") + LenText("0.00") + LenText("编码");
    EXPECT_EQ(ColumnsSetsToStream(cols), expected_cols);
    EXPECT_EQ(StreamToColumnsSets(expected_cols), cols);
}

TEST(RecordLists, LargeListRoundTrips) {
    TColumnsSets cols;
    // The index is part of two fields, so a lost or reordered record would break the comparison.
    for (int i = 0; i < 2000; ++i)
        cols.push_back(
            {"列" + std::to_string(i), std::to_string(i), i % 2 ? "1" : "0", "600", "", "标题"});
    EXPECT_EQ(StreamToColumnsSets(ColumnsSetsToStream(cols)), cols);
}

// Counts and lengths are signed and have to be checked against the bytes that remain: 0xFFFFFFFF
// reads as -1 and 0xFFFFFFFE as -2. Leftover bytes are an error as well, so a stream must be used
// up exactly.
TEST(RecordLists, MalformedStreamsAreRejected) {
    // One record of three one-byte fields: 4 bytes of count and three times 5 bytes, 19 in all.
    // Substr(4) drops the count so that a case can put a different one in front.
    const std::string good = DictsToStream({{"a", "b", "c"}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"cut count", std::string(3, '\0')},
        {"negative count", Le32(0xFFFFFFFF)},
        {"count beyond the bytes", Le32(0x7FFFFFFF) + LenText("a")},
        {"count one too many", Le32(2) + good.substr(4)},
        {"cut text", good.substr(0, good.size() - 1)},
        {"negative text length", Le32(1) + Le32(0xFFFFFFFE) + "ab"},
        {"text length beyond the end", Le32(1) + Le32(100) + "ab"},
        {"bytes left over", good + "x"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(StreamToDicts(c.bytes), ReadError) << c.what;
        // A column record has six fields, so in the "bytes left over" case this reader fails for
        // want of a fourth field, while the dict reader fails on the surplus byte.
        EXPECT_THROW(StreamToColumnsSets(c.bytes), ReadError) << c.what;
    }
}

// The converter changes the records in place and stores what the function returns for each text.
// Every field starts with a different letter, so one that was skipped or converted twice would be
// visible.
TEST(RecordLists, ConvertTextsTouchesEveryField) {
    TColumnsSets cols = {{"a", "b", "c", "d", "e", "f"}};
    ConvertTexts(cols, [](const std::string& s) { return s + "!"; });
    EXPECT_EQ(cols[0], (TColumnSets{"a!", "b!", "c!", "d!", "e!", "f!"}));
    TDicts dicts = {{"a", "b", "c"}};
    ConvertTexts(dicts, [](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(dicts[0], (TDict{"<a>", "<b>", "<c>"}));
}

}  // namespace
}  // namespace orvane::protocol
