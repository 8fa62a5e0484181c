// Fixed-point amounts: decimal texts in and out, rounding, products, without binary floating point.

#include "protocol/fixed_point.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace orvane::protocol {
namespace {

// One unit is a ten-thousandth, so "7.5" gives 75000. A fifth place rounds half away from zero:
// "0.00005" gives 1 and "0.00004" gives 0. 922337203685477.5807 is exactly the largest int64; one
// unit more gives nullopt instead of wrapping.
TEST(FixedPoint, ParsesEveryDecimalFormTheServerSends) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> units;
    };
    const Case cases[] = {
        {"0", 0},
        {"7.5", 75000},
        {"-0.25", -2500},
        {".5", 5000},
        {"3.", 30000},
        {" 12.50 ", 125000},
        {"+1", 10000},
        {"1e-3", 10},
        {"1.5E2", 1500000},
        {"0.00005", 1},
        {"-0.00005", -1},
        {"0.00004", 0},
        {"0.30000000000000004", 3000},
        {"922337203685477.5807", 9223372036854775807},
        {"922337203685477.5808", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFixed(c.text), c.units) << c.text;
}

// Trailing zeros count, and an exponent shifts the count: "1.25e1" has two places less one, "1e-3"
// none plus three. Text that is no number counts as 0.
TEST(FixedPoint, CountsThePlacesATextCarries) {
    EXPECT_EQ(DecimalPlaces("0.10"), 2);
    EXPECT_EQ(DecimalPlaces("7"), 0);
    EXPECT_EQ(DecimalPlaces("1e-3"), 3);
    EXPECT_EQ(DecimalPlaces("1.25e1"), 1);
    EXPECT_EQ(DecimalPlaces("x"), 0);
}

TEST(FixedPoint, SumsAndProductsStayExact) {
    // The sum doubles get wrong, and a product with four places.
    EXPECT_EQ(FixedText(*ParseFixed("0.1") + *ParseFixed("0.2"), 2), "0.30");
    EXPECT_EQ(FixedText(MulFixed(*ParseFixed("2.5"), *ParseFixed("3"))), "7.5");
    EXPECT_EQ(FixedText(MulFixed(*ParseFixed("0.333"), *ParseFixed("3"))), "0.999");
    // 0.0333 * 0.15 = 0.004995: rounded at the fourth place, half away from zero.
    EXPECT_EQ(MulFixed(*ParseFixed("0.0333"), *ParseFixed("0.15")), 50);
    EXPECT_EQ(MulFixed(*ParseFixed("-0.0333"), *ParseFixed("0.15")), -50);
    // 20000 units are 2.0, and twice the int64 maximum has no int64 result.
    EXPECT_THROW(MulFixed(std::numeric_limits<std::int64_t>::max(), 20000), std::overflow_error);
}

TEST(FixedPoint, WritesTextsWithTheirPlacesRoundedHalfAwayFromZero) {
    struct Case {
        std::int64_t units;
        int places;
        const char* text;
    };
    // Asking for nine places still writes four, all that the units hold. -49 rounds to zero and
    // loses its minus sign.
    const Case cases[] = {
        {75000, 2, "7.50"},      {75000, 0, "8"},  {-75000, 0, "-8"}, {125, 2, "0.01"},
        {-125, 2, "-0.01"},      {49, 2, "0.00"},  {-49, 2, "0.00"},  {1234567, 4, "123.4567"},
        {1234567, 3, "123.457"}, {5, 9, "0.0005"}, {0, 2, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FixedText(c.units, c.places), c.text) << c.units;
    // Without a place count, trailing zeros and a bare point are dropped.
    EXPECT_EQ(FixedText(30000), "3");
    EXPECT_EQ(FixedText(-2500), "-0.25");
    EXPECT_EQ(FixedText(100000), "10");
    EXPECT_EQ(FixedText(0), "0");
    // RoundFixed keeps the scale: 125 units are 1.25 hundredths, so one hundredth, 100 units,
    // remains.
    EXPECT_EQ(RoundFixed(125, 2), 100);
    EXPECT_EQ(RoundFixed(150, 2), 200);
    EXPECT_EQ(RoundFixed(-150, 2), -200);
}

}  // namespace
}  // namespace orvane::protocol
