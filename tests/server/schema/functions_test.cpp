// FGetCode / GetCode against the dictionary data shipped by the Debian packages, and FGetNewSN.

#include "server/schema/functions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "tests/server/schema/test_db.h"

namespace orvane::server::schema::test {
namespace {

// Codes of single characters as the package files list them (text, code, weight per line).
std::multimap<std::string, std::pair<std::string, long long>> ReadDict(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::multimap<std::string, std::pair<std::string, long long>> out;
    std::string line;
    // Entries begin after the line "...", which closes the header. That line itself is skipped
    // too, because the loop moves on right after setting the flag.
    bool body = false;
    while (std::getline(in, line)) {
        if (!body) {
            body = line == "...";
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        std::string text, code, weight;
        std::getline(cols, text, '\t');
        std::getline(cols, code, '\t');
        std::getline(cols, weight, '\t');
        // A line without a third column leaves weight empty. stoll would throw on an empty string,
        // so such an entry gets weight 0.
        out.insert({text, {code, weight.empty() ? 0 : std::stoll(weight)}});
    }
    return out;
}

// Expected Wubi-86 letters: the first key of each character's full (longest) code.
std::string WubiFromPackage(const std::vector<std::string>& chars) {
    static const auto dict = ReadDict(ORVANE_WUBI86_DICT);
    std::string out;
    for (const auto& c : chars) {
        std::string full;
        // Keeps the longest of the character's codes; on equal length the first one found stays.
        // With xta as the longest code of 张, the letter added is X.
        for (auto [it, end] = dict.equal_range(c); it != end; ++it)
            if (it->second.first.size() > full.size()) full = it->second.first;
        if (full.empty())
            ADD_FAILURE() << c << " not in the Wubi dictionary";
        else
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
    }
    return out;
}

TEST(GetCode, PinyinInitials) {
    // The pairs show what is kept and what is dropped: in 0.9%氯化钠注射液 the digits stay while the
    // point and the percent sign go, giving 09LHNZSY. Full-width ａｂｃ１２ becomes ABC12, and empty
    // text gives an empty code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"张三", "ZS"},
        {"李四", "LS"},
        {"阿莫西林胶囊", "AMXLJN"},
        {"门诊药房", "MZYF"},
        {"中草药房", "ZCYF"},
        {"维生素C片", "WSSCP"},
        {"0.9%氯化钠注射液", "09LHNZSY"},
        {"ａｂｃ１２", "ABC12"},
        {"", ""},
        {"x-y z", "XYZ"},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(GetCode(text, "Py"), code) << text;
    EXPECT_EQ(GetCode("张三", "py"), "ZS");  // kind ignores letter case
}

TEST(GetCode, WubiFirstKeysAgreeWithThePackageData) {
    const std::vector<std::vector<std::string>> names = {
        {"张", "三"},
        {"阿", "莫", "西", "林", "胶", "囊"},
        {"以", "为", "发", "产"},  // short codes differ
        {"门", "诊", "药", "房"},
        {"当", "归"},
        {"黄", "芪"},
    };
    for (const auto& chars : names) {
        std::string text;
        for (const auto& c : chars) text += c;
        EXPECT_EQ(GetCode(text, "Wb86"), WubiFromPackage(chars)) << text;
    }
    // 张 xta, 三 dggg: spot check by hand as well.
    EXPECT_EQ(GetCode("张三", "WB86"), "XD");
}

TEST(GetCode, RefusesUnknownKindsAndBrokenText) {
    // An unknown or empty kind is refused, and so is text that is not valid UTF-8: E5 BC is a
    // three-byte character cut short, and FF cannot occur in UTF-8 at all.
    EXPECT_THROW(GetCode("张三", "Wb98"), std::invalid_argument);
    EXPECT_THROW(GetCode("张三", ""), std::invalid_argument);
    EXPECT_THROW(GetCode(std::string("\xE5\xBC", 2), "Py"), std::invalid_argument);
    EXPECT_THROW(GetCode(std::string("\xFF", 1), "Py"), std::invalid_argument);
}

// GoogleTest builds a new fixture, and with it a new TestDb, for each test. SetUp creates the
// schema first, because the statements below need its tables.
class SiteFunctions : public ::testing::Test {
  protected:
    void SetUp() override { db.CreateSchema(); }
    static std::string Today() {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
        return buf;
    }
    TestDb db;
};

TEST_F(SiteFunctions, FGetCodeInSql) {
    EXPECT_EQ(db.Value("select FGetCode('张三','Py')"), "ZS");
    EXPECT_EQ(db.Value("select FGetCode('张三','Wb86')"), "XD");
    // A null text gives null, which Value shows as <null>. An unknown kind surfaces as
    // runtime_error here, unlike the invalid_argument of a direct GetCode call.
    EXPECT_EQ(db.Value("select FGetCode(null,'Py')"), "<null>");
    EXPECT_THROW(db.Value("select FGetCode('张三','Abc')"), std::runtime_error);
}

TEST_F(SiteFunctions, FGetNewSNIssuesTodaysNextInpatientSerial) {
    const std::string today = Today();
    EXPECT_EQ(db.Value("select FGetNewSN(0,'BookInpatient','0000') as NewSN"), today + "0001");
    db.Exec("insert into BookInpatient(HandleSN,Name) values('" + today + "0001','甲'),('" + today +
            "0007','乙'),"
            "('20000101"
            "0099','丙'),('" +
            today + "X1','丁')");
    // The highest number under today's date is 7, so the next is 8. The 0099 belongs to another
    // date, and X1 is not a plain number.
    EXPECT_EQ(db.Value("select FGetNewSN(0,'BookInpatient','0000')"), today + "0008");
    // The first argument is added on top: 7 + 1 + 2 = 10. The table name is matched without regard
    // to letter case.
    EXPECT_EQ(db.Value("select FGetNewSN(2,'bookinpatient','0000')"), today + "0010");
    EXPECT_EQ(db.Value("select FGetNewSN(0,'BookInpatient','000000')"), today + "000008");

    // The table's prefix from ControlSn goes between date and number; long numbers are kept whole.
    db.Exec("insert into ControlSn(sntable,SnPre) values('BookInpatient','ZY')");
    // Serials without the prefix no longer count, so numbering starts again at 1 although today's
    // 0007 is still in the table.
    EXPECT_EQ(db.Value("select FGetNewSN(0,'BookInpatient','0000')"), today + "ZY0001");
    db.Exec("insert into BookInpatient(HandleSN,Name) values('" + today + "ZY9999','戊')");
    // 9999 + 1 needs five digits, so the four zeros set a minimum width.
    EXPECT_EQ(db.Value("select FGetNewSN(0,'BookInpatient','0000')"), today + "ZY10000");

    EXPECT_THROW(db.Value("select FGetNewSN(0,'ClinicRegister','0000')"), std::runtime_error);
    // The serial key refuses a serial taken twice.
    EXPECT_NE(
        db.TryExec("insert into BookInpatient(HandleSN,Name) values('" + today + "ZY9999','己')"),
        "");
}

}  // namespace
}  // namespace orvane::server::schema::test
