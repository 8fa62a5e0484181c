#include "client/core/utils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <set>

#include "protocol/envelope.h"
#include "protocol/version_note.h"

namespace orvane::client {
namespace {

struct AmountCase {
    double amount;
    const char* text;
};

TEST(CapitalAmountTest, WritesAmountsInCapitalNumerals) {
    const AmountCase cases[] = {
        {0, "零整"},
        {0.5, "零伍角整"},
        {-3, "负叁元整"},
        {1.234, "壹元贰角叁分肆厘"},
        {100, "壹佰元整"},
        {1001, "壹仟零壹元整"},
        {100010, "壹拾万零壹拾元整"},
        {12.04, "壹拾贰元零肆分"},
        {10.05, "壹拾元零伍分"},
        {100000001, "壹亿零壹元整"},
        // Further shapes of the same rule.
        {10000, "壹万元整"},
        {101000, "壹拾万壹仟元整"},
        {10100, "壹万零壹佰元整"},
        {100.5, "壹佰元零伍角整"},
        {0.01, "零壹分"},
        {1.2, "壹元贰角整"},
        {-0.5, "负零伍角整"},
        {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {1000000000000.0, "壹兆元整"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CapitalAmount(c.amount).toStdString(), c.text) << c.amount;
    }
}

TEST(CapitalAmountTest, ZerosInsideTheFractionAreWrittenOnce) {
    // A zero between fraction digits is one "零", and no unit stands for a zero digit.
    EXPECT_EQ(CapitalAmount(1.203).toStdString(), "壹元贰角零叁厘整");
    EXPECT_EQ(CapitalAmount(1.005).toStdString(), "壹元零伍厘整");  // 100.5 hundredths round to 100
    EXPECT_EQ(CapitalAmount(10.005).toStdString(), "壹拾元零伍厘整");
}

TEST(FixedPointTest, ParsesDecimalTextIntoTenThousandths) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"12.5", 125000},
        {" 7.00 ", 70000},
        {"-3", -30000},
        {"+0.0001", 1},
        {".5", 5000},
        {"5.", 50000},
        {"1.00005", 10001},  // the fifth decimal rounds half away from zero
        {"-1.00005", -10001},
        {"1.00004999", 10000},
        {"99999999999999.9999", 999999999999999999},
        {"100000000000000", std::nullopt},  // beyond 10^14
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1,000", std::nullopt},
        {"1e3", std::nullopt},
        {"abc", std::nullopt},
        {"１２", std::nullopt},  // full-width digits are no amount
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFixed(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(FixedPointTest, WritesAmountsWithTheirDecimalsRoundedHalfAwayFromZero) {
    struct Case {
        std::int64_t value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {180000, 2, "18.00"}, {20000, 2, "2.00"},
        {-20000, 2, "-2.00"}, {125, 2, "0.01"},
        {124, 2, "0.01"},     {49, 2, "0.00"},
        {-49, 2, "0.00"},     {-50, 2, "-0.01"},
        {75000, 0, "8"},      {74999, 0, "7"},
        {12345, 4, "1.2345"}, {12345, 3, "1.235"},
        {0, 2, "0.00"},       {999999999999999999, 4, "99999999999999.9999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedText(c.value, c.decimals).toStdString(), c.text) << c.value;
    // What one writes the other reads back.
    EXPECT_EQ(ParseFixed(FixedText(-123456, 4)), -123456);
}

TEST(FixedPointTest, DateOfAWireDateTime) {
    EXPECT_EQ(DateOf(protocol::DateTimeFromParts(2026, 1, 1, 23, 59, 59)), QDate(2026, 1, 1));
    EXPECT_EQ(DateOf(protocol::DateTimeFromParts(2024, 2, 29)), QDate(2024, 2, 29));
}

TEST(CapitalAmountTest, FixedPointAmountsMatchTheirDecimalForm) {
    EXPECT_EQ(CapitalAmountFixed(12340), CapitalAmount(1.234));
    EXPECT_EQ(CapitalAmountFixed(-30000), CapitalAmount(-3));
    EXPECT_EQ(CapitalAmountFixed(0), CapitalAmount(0));
}

TEST(Md5HexTest, UpperCaseDigestOfTheUtf8Bytes) {
    EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Md5Hex(QString::fromUtf8("中")), "AED1DFBC31703955E64806B799B67645");
}

TEST(NewGuidTextTest, BracedUpperCaseAndUnique) {
    static const QRegularExpression shape(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    std::set<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString g = NewGuidText();
        EXPECT_TRUE(shape.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(GetFileVersionTest, ReadsTheVersionEmbeddedInThisProgram) {
    ASSERT_STRNE(kOrvaneVersionNote, "");
    EXPECT_EQ(GetFileVersion("/proc/self/exe").toStdString(), ORVANE_VERSION_TEXT);
}

TEST(GetFileVersionTest, FilesWithoutAVersionGiveZeros) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString() + "/";
    EXPECT_EQ(GetFileVersion(QString::fromStdString(dir + "missing.exe")), "0.0.0.0");
    EXPECT_EQ(GetFileVersion(QString::fromStdString(dir)), "0.0.0.0");

    const std::string text_file = dir + "notes.txt";
    std::ofstream(text_file) << "ORVANE_VERSION=1.2.3.4\n";
    EXPECT_EQ(GetFileVersion(QString::fromStdString(text_file)), "0.0.0.0");

    // An ELF file cut after its header: the section table lies beyond the end.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string head(4096, '\0');
    self.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string cut = dir + "cut.exe";
    std::ofstream(cut, std::ios::binary) << head;
    EXPECT_EQ(GetFileVersion(QString::fromStdString(cut)), "0.0.0.0");
}

TEST(GetFileVersionTest, ProgramsWithoutTheNoteGiveZeros) {
    // A system program built elsewhere carries no note.
    EXPECT_EQ(GetFileVersion("/bin/sh"), "0.0.0.0");
}

}  // namespace
}  // namespace orvane::client
