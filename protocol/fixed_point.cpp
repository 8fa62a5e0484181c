/*
 * Parses, rounds, multiplies and prints decimal amounts kept as ten-thousandths, without floating
 * point. Split breaks a text into sign, mantissa and scale, and ParseFixed brings that to four
 * places. Intermediate values are 128 bits wide, so a product or a rounding step is complete
 * before its range check. Checked and ParseFixed hold results within plus or minus the 64-bit
 * maximum.
 */
#include "protocol/fixed_point.h"

#include <limits>
#include <stdexcept>

namespace orvane::protocol {
namespace {

using Wide = __int128;

constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
// Significant digits kept from a text; far more than any amount that fits.
constexpr int kMaxDigits = 36;

// A decimal text as mantissa * 10^-scale.
struct Decimal {
    bool negative = false;
    Wide mantissa = 0;
    // The text 12.50 is kept as mantissa 1250 with scale 2. An exponent can make the scale
    // negative: 1e3 has mantissa 1 and scale -3.
    int scale = 0;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<Decimal> Split(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    bool any = false;
    bool fraction = false;
    int significant = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        const int digit = c - '0';
        // Leading zeros use up none of the 36 digits, but after the point they still move the
        // scale: 0.05 gives mantissa 5, scale 2.
        if (d.mantissa == 0 && digit == 0) {
            if (fraction) ++d.scale;
            continue;
        }
        if (significant >= kMaxDigits) {
            if (!fraction) return std::nullopt;  // far too large
            continue;                            // below any place that counts
        }
        d.mantissa = d.mantissa * 10 + digit;
        ++significant;
        if (fraction) ++d.scale;
    }
    if (!any) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
        int exponent = 0;
        int digits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (++digits > 4) return std::nullopt;
            exponent = exponent * 10 + (s[i] - '0');
        }
        if (digits == 0) return std::nullopt;
        d.scale += negative_exponent ? exponent : -exponent;
    }
    if (i != s.size()) return std::nullopt;
    return d;
}

Wide Pow10(int n) {
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// q rounded half away from zero after dividing by divisor (> 0).
Wide DivideRounded(Wide value, Wide divisor) {
    const bool negative = value < 0;
    // Integer division truncates towards zero, so rounding is done on the magnitude: -15 by 10
    // gives 1 remainder 5, which rounds to 2 and returns as -2.
    const Wide magnitude = negative ? -value : value;
    Wide q = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor) ++q;
    return negative ? -q : q;
}

std::int64_t Checked(Wide v) {
    if (v > kMax || v < -kMax) throw std::overflow_error("amount out of range");
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<std::int64_t> ParseFixed(std::string_view text) {
    const std::optional<Decimal> d = Split(text);
    if (!d) return std::nullopt;
    Wide v = d->mantissa;
    // For 12.5 the mantissa 125 has scale 1, so it is multiplied by 10 three times to 125000.
    const int shift = kFixedPlaces - d->scale;
    if (v != 0 && shift > 0) {
        for (int k = 0; k < shift; ++k) {
            if (v > kMax) return std::nullopt;
            v *= 10;
        }
    } else if (shift < 0) {
        // A mantissa has at most 36 digits, so dividing it by 10^37 or more rounds to 0, and Pow10
        // would overflow for large exponents.
        v = -shift > kMaxDigits ? 0 : DivideRounded(v, Pow10(-shift));
    }
    if (v > kMax) return std::nullopt;
    return static_cast<std::int64_t>(d->negative ? -v : v);
}

int DecimalPlaces(std::string_view text) {
    const std::optional<Decimal> d = Split(text);
    return d && d->scale > 0 ? d->scale : 0;
}

std::int64_t RoundFixed(std::int64_t value, int places) {
    if (places >= kFixedPlaces) return value;
    if (places < 0) places = 0;
    const Wide unit = Pow10(kFixedPlaces - places);
    return Checked(DivideRounded(value, unit) * unit);
}

std::int64_t MulFixed(std::int64_t a, std::int64_t b) {
    // The raw product carries eight places: 15000 * 25000 is 375000000, and dividing by 10000
    // gives 37500, or 3.75.
    return Checked(DivideRounded(static_cast<Wide>(a) * b, kFixedScale));
}

std::string FixedText(std::int64_t value, int places) {
    if (places < 0) places = 0;
    if (places > kFixedPlaces) places = kFixedPlaces;
    // Rounding comes before the digits are cut: 19999 with two places becomes 20000 and prints
    // 2.00. The sign is taken from the rounded value, so -4 prints 0.00 without a minus.
    const Wide v = RoundFixed(value, places);
    const Wide magnitude = v < 0 ? -v : v;
    std::string text = std::to_string(static_cast<std::uint64_t>(magnitude / kFixedScale));
    if (places > 0) {
        std::string fraction = std::to_string(static_cast<std::uint64_t>(magnitude % kFixedScale));
        fraction.insert(0, static_cast<std::size_t>(kFixedPlaces) - fraction.size(), '0');
        text += '.' + fraction.substr(0, static_cast<std::size_t>(places));
    }
    return v < 0 ? "-" + text : text;
}

std::string FixedText(std::int64_t value) {
    // Four places guarantee a point, which stops the stripping of zeros before the whole part:
    // 100000 gives 10, not 1.
    std::string text = FixedText(value, kFixedPlaces);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace orvane::protocol
