/*
 * Converts values into the forms the client uses: amounts into Chinese capital numerals, day
 * counts into dates, text into MD5 digests, and colour names into colours. The functions stand
 * alone apart from thin wrappers, such as CapitalAmount over CapitalAmountFixed and
 * UnfinishedColor over ColorFromName. They keep no state between calls, though UnfinishedColor
 * reads the shared settings in ClientIni.
 */
#include "client/core/utils.h"

#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <random>

#include "client/core/globals.h"
#include "protocol/envelope.h"
#include "protocol/file_version.h"

namespace orvane::client {
namespace {

const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char* const kInGroup[] = {"", "拾", "佰", "仟"};
const char* const kGroups[] = {"", "万", "亿", "兆"};
// Tenths, hundredths, thousandths; the fourth decimal of a fixed-point amount is 毫.
const char* const kFraction[] = {"角", "分", "厘", "毫"};

}  // namespace

// Builds the text from right to left in groups of four digits, then appends the fraction, the sign
// and the closing "整". For example 10053000 (1005.30) gives "壹仟零伍元叁角整".
QString CapitalAmountFixed(std::int64_t amount) {
    const bool negative = amount < 0;
    // Magnitude as unsigned, so the most negative value does not overflow.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(amount)
                                             : static_cast<std::uint64_t>(amount);
    const std::string integer = std::to_string(magnitude / 10000);
    std::string fraction = std::to_string(magnitude % 10000);
    // Restores the leading zeros that to_string drops: a remainder of 50 becomes "0050", and then
    // "005" once the trailing zeros are cut.
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();

    QString result;
    bool units_zero = false;
    // Stays set across groups and starts true, so zeros at the right end of the number write
    // nothing.
    bool prev_zero = true;
    const std::string reversed(integer.rbegin(), integer.rend());
    for (std::size_t g = 0; g * 4 < reversed.size(); ++g) {
        QString group;
        for (std::size_t k = 0; k < 4 && g * 4 + k < reversed.size(); ++k) {
            const int d = reversed[g * 4 + k] - '0';
            if (d == 0) {
                if (g == 0 && k == 0) units_zero = true;
                // A run of zeros is written once, on meeting its rightmost digit. At the lowest
                // place of a group nothing is written, since the group unit follows there.
                if (!prev_zero && k != 0) group.prepend(QString::fromUtf8(kDigits[0]));
                prev_zero = true;
            } else {
                group.prepend(QString::fromUtf8(kDigits[d]) + QString::fromUtf8(kInGroup[k]));
                prev_zero = false;
            }
        }
        if (group.isEmpty()) {
            // A group of four zeros leaves a single "零" between its neighbours: 100001000 reads
            // "壹亿零壹仟".
            if (!result.isEmpty() && !result.startsWith(QString::fromUtf8(kDigits[0]))) {
                result.prepend(QString::fromUtf8(kDigits[0]));
            }
        } else {
            // Amounts beyond 10^16 do not fit the four group units.
            result.prepend(group + QString::fromUtf8(kGroups[std::min<std::size_t>(g, 3)]));
        }
    }
    if (!result.isEmpty()) result += QString::fromUtf8("元");

    if (!fraction.empty()) {
        // A zero in the units place is spoken before the fraction: 10.50 gives "壹拾元零伍角整".
        if (units_zero) result += QString::fromUtf8(kDigits[0]);
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            const int d = fraction[i] - '0';
            if (d == 0) {
                // One "零" stands for a run of zeros; the unit goes only with a non-zero digit.
                if (!result.endsWith(QString::fromUtf8(kDigits[0])))
                    result += QString::fromUtf8(kDigits[0]);
            } else {
                result += QString::fromUtf8(kDigits[d]) + QString::fromUtf8(kFraction[i]);
            }
        }
    }
    // Only a zero amount arrives here empty, and it ends as "零整".
    if (result.isEmpty()) result = QString::fromUtf8(kDigits[0]);
    if (negative) result.prepend(QString::fromUtf8("负"));
    // Hundredths rounded half to even, as the money type rounds; no hundredths digit: "整".
    std::uint64_t hundredths = magnitude / 100;
    const std::uint64_t rest = magnitude % 100;
    // The rounded figure decides only whether "整" is added; the digits above are already written
    // with up to four decimals. A tie goes to the even neighbour: 10050 has 100 hundredths and
    // rest 50, and stays at 100.
    if (rest > 50 || (rest == 50 && hundredths % 2 == 1)) ++hundredths;
    if (hundredths % 10 == 0) result += QString::fromUtf8("整");
    return result;
}

QString CapitalAmount(double amount) {
    // llround takes ties away from zero. The scaled amount has to fit 64 bits, which limits it to
    // about 9.2e14.
    return CapitalAmountFixed(static_cast<std::int64_t>(std::llround(amount * 10000.0)));
}

QDate DateOf(double date_time) {
    // The fraction is the time of day and is dropped: 2.75 gives 1900-01-01.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date_time)));
}

QString DayText(double date_time) { return DateOf(date_time).toString(QStringLiteral("yyyy-MM-dd")); }

QString NewGuidText() {
    const QUuid id = QUuid::createUuid();
    if (!id.isNull()) return id.toString(QUuid::WithBraces).toUpper();
    // No system source: the same shape from a seeded generator.
    std::random_device rd;
    std::mt19937_64 gen(rd());
    QString hex;
    for (int i = 0; i < 32; ++i) hex += QString::number(static_cast<int>(gen() % 16), 16).toUpper();
    // Cuts the 32 digits as 8-4-4-4-12.
    return "{" + hex.mid(0, 8) + "-" + hex.mid(8, 4) + "-" + hex.mid(12, 4) + "-" + hex.mid(16, 4) +
           "-" + hex.mid(20, 12) + "}";
}

QString Md5Hex(const QString& text) {
    return QString::fromLatin1(
               QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex())
        .toUpper();
}

QString GetFileVersion(const QString& path) {
    return QString::fromStdString(protocol::FileVersion(path.toStdString()));
}

QColor ColorFromName(const QString& name) {
    // These values are in red-green-blue order, unlike the "$" form below.
    static const struct {
        const char* name;
        QRgb rgb;
    } kNamed[] = {
        {"clBlack", 0x000000},  {"clMaroon", 0x800000}, {"clGreen", 0x008000},
        {"clOlive", 0x808000},  {"clNavy", 0x000080},   {"clPurple", 0x800080},
        {"clTeal", 0x008080},   {"clGray", 0x808080},   {"clSilver", 0xC0C0C0},
        {"clRed", 0xFF0000},    {"clLime", 0x00FF00},   {"clYellow", 0xFFFF00},
        {"clBlue", 0x0000FF},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},
        {"clWhite", 0xFFFFFF},  {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0},
        {"clCream", 0xFFFBF0},  {"clMedGray", 0xA0A0A4},
    };
    const QString n = name.trimmed();
    for (const auto& c : kNamed) {
        if (n.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return QColor(c.rgb);
    }
    bool ok = false;
    // "$000080FF" gives red 255, green 128, blue 0. Digits that do not parse fall through to the
    // invalid colour.
    if (n.startsWith(QLatin1Char('$'))) {
        // Blue, green, red from the high byte down; the top byte is a palette flag.
        const uint v = n.mid(1).toUInt(&ok, 16);
        if (ok) return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                              static_cast<int>((v >> 16) & 0xFF));
    }
    // The length test admits just "#RRGGBB", because QColor itself would also accept shorter and
    // longer forms.
    if (n.startsWith(QLatin1Char('#')) && n.size() == 7) return QColor(n);
    return QColor();
}

QColor UnfinishedColor() {
    const QColor c = ColorFromName(QString::fromStdString(ClientIni.Unfinished));
    // A missing or misspelt setting still gives a visible colour.
    return c.isValid() ? c : QColor(Qt::red);
}

}  // namespace orvane::client
