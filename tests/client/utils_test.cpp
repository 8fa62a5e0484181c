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
    // A run of zero digits gives one "零", and an empty group of four drops its unit: 100000001 has
    // no "万". The closing "整" depends on the hundredths digit: 100.5 has none and ends in "整",
    // while 12.04 and 1.234 do not.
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
    // With the hundredths at 100, their last digit is zero, so "整" follows even though a
    // thousandths digit is written; rounding to 101 would put a "分" in the text.
    EXPECT_EQ(CapitalAmount(1.005).toStdString(), "壹元零伍厘整");  // 100.5 hundredths round to 100
    EXPECT_EQ(CapitalAmount(10.005).toStdString(), "壹拾元零伍厘整");
}

TEST(DateOfTest, TheDayOfAWireDateTime) {
    // The last second of the day must not spill into the next date.
    EXPECT_EQ(DateOf(protocol::DateTimeFromParts(2026, 1, 1, 23, 59, 59)), QDate(2026, 1, 1));
    EXPECT_EQ(DateOf(protocol::DateTimeFromParts(2024, 2, 29)), QDate(2024, 2, 29));
    EXPECT_EQ(DayText(protocol::DateTimeFromParts(2026, 12, 14, 8, 0, 0)), QStringLiteral("2026-12-14"));
}

TEST(CapitalAmountTest, FixedPointAmountsMatchTheirDecimalForm) {
    // The integer counts ten-thousandths: 12340 / 10000 = 1.234.
    EXPECT_EQ(CapitalAmountFixed(12340), CapitalAmount(1.234));
    EXPECT_EQ(CapitalAmountFixed(-30000), CapitalAmount(-3));
    EXPECT_EQ(CapitalAmountFixed(0), CapitalAmount(0));
}

TEST(Md5HexTest, UpperCaseDigestOfTheUtf8Bytes) {
    EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // A character outside ASCII makes the digest depend on the encoding; in UTF-8 this one is
    // three bytes.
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
    // The set drops duplicates, so a repeated GUID would leave fewer than 100.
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
    // The text looks like a version entry but sits in no ELF file, so a plain search of the bytes
    // would fail here. The temporary stream closes at the end of the statement, before the file is
    // read back.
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
