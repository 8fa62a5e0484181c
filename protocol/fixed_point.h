#pragma once
// Exact decimal amounts: money and quantities held as ten-thousandths in a 64-bit integer, so
// that sums, products and printed totals never pass through binary floating point.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::protocol {

inline constexpr std::int64_t kFixedScale = 10000;
inline constexpr int kFixedPlaces = 4;

// The amount of a decimal text ("12.5", "-.25", "3.", "1e-3", blanks around it allowed) in
// ten-thousandths; places beyond the fourth round half away from zero. Nothing for a text that
// is no number or does not fit.
std::optional<std::int64_t> ParseFixed(std::string_view text);
// The places after the point that a decimal text carries, its exponent applied (0 for none).
int DecimalPlaces(std::string_view text);
// The value rounded to `places` decimals (0 to 4), half away from zero.
std::int64_t RoundFixed(std::int64_t value, int places);
// The product of two amounts, rounded half away from zero to the fourth place; raises
// std::overflow_error when it does not fit.
std::int64_t MulFixed(std::int64_t a, std::int64_t b);
// The text with exactly `places` decimals (0 to 4), rounded half away from zero:
// 75000 -> "7.50" with two places.
std::string FixedText(std::int64_t value, int places);
// The shortest exact text: 75000 -> "7.5", 30000 -> "3", -2500 -> "-0.25".
std::string FixedText(std::int64_t value);

}  // namespace orvane::protocol
