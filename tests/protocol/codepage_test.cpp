// Code page conversion through iconv: GBK both ways, bad bytes, the system code page, cutting.

#include "protocol/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvane::protocol {
namespace {

// Converts one pair of constants, the same two characters in GBK and in UTF-8, and compares the
// results byte for byte. The free functions are tried first with valid, then with damaged input.
// CodePageConverter is driven directly on a long text, and threads then share the free functions.
// The system code page is process-wide state, so the test that changes it puts the old value back.
// CutUtf8 converts nothing: it shortens UTF-8 to a byte limit.
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";  // 中文
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(CodePage, GbkBothWaysUnderEveryName) {
    // Letter case, a bare number and surrounding spaces make no difference, and CP936 counts as
    // GBK.
    for (const char* name : {"GBK", "gbk", "CP936", "936", " cp936 "}) {
        EXPECT_EQ(ToUtf8(kZhongWenGbk, name), kZhongWenUtf8) << name;
        EXPECT_EQ(FromUtf8(kZhongWenUtf8, name), kZhongWenGbk) << name;
        EXPECT_EQ(ToUtf8("ab" + kZhongWenGbk + "12", name), "ab" + kZhongWenUtf8 + "12") << name;
    }
    const std::string mixed = "药品编码：A01-β";  // β exists in GBK too
    EXPECT_EQ(ToUtf8(FromUtf8(mixed, "GBK"), "GBK"), mixed);
    EXPECT_EQ(ToUtf8("", "GBK"), "");
}

TEST(CodePage, Utf8MeansNoConversion) {
    const std::string bytes = "a\xFF\xD6" + kZhongWenUtf8;  // even invalid bytes pass untouched
    for (const char* name : {"UTF-8", "utf8", "65001"}) {
        EXPECT_TRUE(IsUtf8CodePage(name)) << name;
        EXPECT_EQ(ToUtf8(bytes, name), bytes);
        EXPECT_EQ(FromUtf8(bytes, name), bytes);
    }
    EXPECT_FALSE(IsUtf8CodePage("GBK"));
}

TEST(CodePage, BadBytesBecomeQuestionMarks) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
        // Picks the direction: true converts GBK to UTF-8, false the reverse.
        bool to_utf8;
    };
    // One question mark replaces one bad unit, not one byte: the four-byte emoji and the two
    // leftover bytes E4 B8 give a single mark each. After a bad lead byte the next byte is read
    // afresh, so 01 survives. The first literal is split because a hex escape would swallow the B
    // as another digit.
    const std::vector<Case> cases = {
        {"GBK byte that starts nothing",
         "A\xFF"
         "B",
         "A?B", true},
        {"GBK lead byte cut at the end", "A" + kZhongWenGbk + "\xD6", "A" + kZhongWenUtf8 + "?",
         true},
        {"GBK lead followed by a control byte", "\xD6\x01Z", "?\x01Z", true},
        {"character GBK lacks", "a\xF0\x9F\x98\x80z", "a?z", false},  // U+1F600
        {"invalid UTF-8 byte", "a\xC3(b", "a?(b", false},
        {"UTF-8 cut at the end", "x\xE4\xB8", "x?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.to_utf8 ? ToUtf8(c.in, "GBK") : FromUtf8(c.in, "GBK"), c.out) << c.what;
}

TEST(CodePage, UnknownCodePageIsAnError) {
    EXPECT_THROW(ToUtf8("\xB0", "NO-SUCH-CODEPAGE"), std::runtime_error);
}

TEST(CodePage, SystemCodePageDrivesAnsiConversion) {
    // The setting outlasts this test; without the restore at the end later tests would inherit
    // CP936.
    const std::string saved = SystemCodePage();
    SetSystemCodePage("");
    EXPECT_EQ(SystemCodePage(), "UTF-8");
    EXPECT_EQ(AnsiToUtf8(kZhongWenUtf8), kZhongWenUtf8);
    SetSystemCodePage("CP936");
    EXPECT_EQ(SystemCodePage(), "CP936");
    EXPECT_EQ(AnsiToUtf8(kZhongWenGbk), kZhongWenUtf8);
    EXPECT_EQ(Utf8ToAnsi(kZhongWenUtf8), kZhongWenGbk);
    SetSystemCodePage(saved);
}

TEST(CodePage, ConverterHandlesLongTexts) {
    std::string gbk, utf8;
    // A unit is 5 bytes in GBK and 7 in UTF-8, so 100000 bytes become 140000 and an even-sized
    // block can end inside a character.
    for (int i = 0; i < 20000; ++i) {
        gbk += kZhongWenGbk + "x";
        utf8 += kZhongWenUtf8 + "x";
    }
    CodePageConverter to_utf8("GBK", "UTF-8");
    EXPECT_FALSE(to_utf8.Identity());
    std::string out = "prefix:";
    to_utf8.Append(gbk, out);
    EXPECT_EQ(out, "prefix:" + utf8);
    CodePageConverter same("utf-8", "UTF8");
    EXPECT_TRUE(same.Identity());
}

TEST(CodePage, ThreadsConvertConcurrently) {
    std::vector<std::thread> threads;
    // A thread writes just its own element, so no lock is needed, and join comes before the read.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                // The number differs between threads, for example i = 2, t = 1 gives 9, so text
                // mixed in from another thread would not match.
                const std::string n = std::to_string(i * 4 + t);
                if (ToUtf8(kZhongWenGbk + n, "GBK") != kZhongWenUtf8 + n) ++failures[t];
                if (FromUtf8(kZhongWenUtf8 + n, "CP936") != kZhongWenGbk + n) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CutUtf8, NeverLeavesHalfACharacter) {
    const std::string s = "ab" + kZhongWenUtf8;  // a b 中(3) 文(3) = 8 bytes
    struct Case {
        std::size_t max;
        std::string expect;
    };
    // Limits count bytes. The last character fills bytes 5 to 7, so limits 7 and 6 both fall back
    // to 5.
    const std::vector<Case> cases = {
        {100, s},
        {8, s},
        {7, "ab\xE4\xB8\xAD"},
        {6, "ab\xE4\xB8\xAD"},
        {5, "ab\xE4\xB8\xAD"},
        {4, "ab"},
        {3, "ab"},
        {2, "ab"},
        {1, "a"},
        {0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutUtf8(s, c.max), c.expect) << c.max;
    const std::string emoji = "\xF0\x9F\x98\x80z";
    EXPECT_EQ(CutUtf8(emoji, 3), "");
    EXPECT_EQ(CutUtf8(emoji, 4), "\xF0\x9F\x98\x80");
    // Stray continuation bytes are no character: cutting among them is fine.
    EXPECT_EQ(CutUtf8("a\x80\x80\x80\x80\x80", 3), "a\x80\x80");
}

}  // namespace
}  // namespace orvane::protocol
