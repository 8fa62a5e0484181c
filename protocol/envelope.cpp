/*
 * Converts command envelopes between a list of typed parameters and a byte string, and holds the
 * result convention and date arithmetic that go with them. SetOutStream writes the command, a
 * count, then a kind byte and payload per parameter; GetInParams reads them back in that order, so
 * a change to one switch needs the same change in the other. Success and Failure put a result code
 * at index 0, which IsSuccess, IsFailure and FailureMessage rely on. Dates travel as fractional
 * day counts, built by DateTimeFromParts and printed by DateTimeText.
 */
#include "protocol/envelope.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "protocol/log.h"

namespace orvane::protocol {
namespace {

// Payload size of the reserved kinds that the decoder skips; other unknown codes carry none.
std::size_t ReservedPayload(std::uint8_t kind) {
    switch (kind) {
        case 0x41: return 4;
        case 0x80:
        case 0x81:
        case 0x82: return 8;
        default: return 0;
    }
}

// Days from 1899-12-30 to a civil date (proleptic Gregorian).
long DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. Then 2024-03-01 has doy 0 and no later step needs a leap-year test.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;  // days since 1970-01-01
}

constexpr long kEpochShift = 25569;  // 1899-12-30 to 1970-01-01

}  // namespace

TTransfeParam TTransfeParam::Result(std::uint8_t code) {
    TTransfeParam p;
    p.DataKind = DKResult;
    p.Number = code;
    return p;
}

TTransfeParam TTransfeParam::Bool(bool value) {
    TTransfeParam p;
    p.DataKind = DKBool;
    // Only the low byte is sent, so true leaves as 0xFF and is read back as 255, not -1. AsBool
    // holds for both; a direct comparison of Number does not.
    p.Number = value ? -1 : 0;
    return p;
}

TTransfeParam TTransfeParam::String(std::string text) {
    TTransfeParam p;
    p.DataKind = DKString;
    p.Text = std::move(text);
    return p;
}

TTransfeParam TTransfeParam::Stream(Bytes bytes) {
    TTransfeParam p;
    p.DataKind = DKStream;
    p.Size = static_cast<std::int32_t>(bytes.size());
    p.Text = std::move(bytes);
    return p;
}

TTransfeParam TTransfeParam::Integer(std::int32_t value) {
    TTransfeParam p;
    p.DataKind = DKInteger;
    p.Number = value;
    return p;
}

TTransfeParam TTransfeParam::DateTime(double value) {
    TTransfeParam p;
    p.DataKind = DKDateTime;
    p.Date = value;
    return p;
}

std::string TTransfeParam::ValueText() const {
    switch (DataKind) {
        case DKString:
        case DKStream: return Text;
        case DKResult:
        case DKBool:
        case DKInteger: return std::to_string(Number);
        case DKDateTime: return DateTimeText(Date);
        default: return "";
    }
}

Bytes SetOutStream(std::string_view command, const TTransfeParams& params) {
    WriteLog("SetOutStream");
    Bytes out;
    std::size_t guess = 8 + command.size();
    for (const auto& p : params) guess += 9 + p.Text.size();
    out.reserve(guess);
    ByteWriter w(out);
    w.Text(command);
    w.I32(static_cast<std::int32_t>(params.size()));
    for (const auto& p : params) {
        w.U8(p.DataKind);
        switch (p.DataKind) {
            case DKResult:
            case DKBool:
                WriteLog("DKResult,DKBool:" + std::to_string(p.Number));
                w.U8(static_cast<std::uint8_t>(p.Number & 0xFF));
                break;
            case DKString: w.Text(p.Text); break;
            case DKStream:
                // The length comes from the bytes themselves and not from Size, so prefix and data
                // agree even when a caller changed Text alone.
                w.I32(static_cast<std::int32_t>(p.Text.size()));
                w.Append(p.Text);
                break;
            case DKInteger: w.I32(static_cast<std::int32_t>(p.Number)); break;
            case DKDateTime: w.F64(p.Date); break;
            // Zero filler of the length the decoder skips keeps later parameters aligned: kind
            // 0x41 is followed by four zero bytes.
            default: w.Append(std::string(ReservedPayload(p.DataKind), '\0')); break;
        }
    }
    WriteLog("Result.Size:" + std::to_string(out.size()));
    return out;
}

// Fills the outputs while reading. When a read throws midway through the parameters, command is
// already replaced and params holds those decoded up to then.
void GetInParams(std::string_view stream, std::string& command, TTransfeParams& params, SecretParam is_secret) {
    WriteLog("GetInParams");
    ByteReader r(stream);
    command = r.Text();
    WriteLog("CMD:" + command);
    const std::int32_t count = r.I32();
    WriteLog("InParamsCount:" + std::to_string(count));
    // Without this test a negative count would end the loop at once and pass for an empty list.
    if (count < 0) throw ReadError("数据格式错误：负的参数个数");
    params.clear();
    // Each parameter takes at least its kind byte: a count beyond that is a lie.
    params.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), r.Remaining()));
    for (std::int32_t i = 0; i < count; ++i) {
        TTransfeParam p;
        p.DataKind = r.U8();
        WriteLog("DataKind:" + std::to_string(p.DataKind));
        switch (p.DataKind) {
            case DKResult:
            case DKBool:
                p.Number = r.U8();
                WriteLog("DKResult,DKBool:" + std::to_string(p.Number));
                break;
            case DKString:
                p.Text = r.Text();
                // Masking touches the log alone; the parameter keeps its real text. The callback
                // gets the zero-based position and the declared count, and without a callback the
                // text is logged as it is.
                WriteLog("\tDKString:" +
                         (is_secret && is_secret(command, static_cast<std::size_t>(i), static_cast<std::size_t>(count))
                              ? std::string("******")
                              : p.Text));
                break;
            case DKStream: {
                p.Size = r.I32();
                WriteLog("DKStream Size:" + std::to_string(p.Size));
                // Must come before the cast below, which would turn -1 into a huge length.
                if (p.Size < 0) throw ReadError("数据格式错误：负的长度");
                p.Text = std::string(r.View(static_cast<std::size_t>(p.Size)));
                break;
            }
            case DKInteger:
                p.Number = r.I32();
                WriteLog("DKInteger:" + std::to_string(p.Number));
                break;
            case DKDateTime:
                p.Date = r.F64();
                WriteLog("DKDateTime:" + DateTimeText(p.Date));
                break;
            default: r.Skip(ReservedPayload(p.DataKind)); break;
        }
        params.push_back(std::move(p));
    }
}

TTransfeParam StreamToVariant(Bytes bytes) {
    WriteLog("StreamToVariant");
    return TTransfeParam::Stream(std::move(bytes));
}

// The reference points into the parameter, which has to outlive it.
const Bytes& VariantToStream(const TTransfeParam& value) { return value.Text; }

TTransfeParams Success(TTransfeParams values) {
    values.insert(values.begin(), TTransfeParam::Result(kResultOk));
    return values;
}

TTransfeParams Failure(std::string message) {
    WriteLog("Exception:" + message);
    return {TTransfeParam::Result(kResultFailed), TTransfeParam::String(std::move(message))};
}

// Not the opposite of IsFailure: an empty list or one without a leading result code fails both
// tests.
bool IsSuccess(const TTransfeParams& out) {
    return !out.empty() && out[0].DataKind == DKResult && out[0].Number == kResultOk;
}

bool IsFailure(const TTransfeParams& out) {
    return !out.empty() && out[0].DataKind == DKResult && out[0].Number == kResultFailed;
}

std::string FailureMessage(const TTransfeParams& out) {
    return IsFailure(out) && out.size() > 1 ? out[1].Text : std::string();
}

// The time is added as a forward fraction, also for days before the base date: 1970-01-02 06:00
// gives 25570.25 and 1899-12-29 18:00 gives -0.25.
double DateTimeFromParts(int year, int month, int day, int hour, int minute, int second) {
    const long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kEpochShift;
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

double NowDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTimeFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string DateTimeText(double value) {
    if (!std::isfinite(value)) return "";
    // Round to the second first, so 23:59:59.9999 does not print as 24:00:00.
    const long long total = std::llround(value * 86400.0);
    long long days = total / 86400;
    long long secs = total % 86400;
    // The remainder takes the sign of the dividend. For -0.25 it is -21600 on day 0, which becomes
    // 64800 on day -1, printed as 1899-12-29 18:00:00.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // civil_from_days
    long z = static_cast<long>(days - kEpochShift) + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days already passed, so that dividing by 365 yields a year from 0 to 399
    // even on the last day of the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04ld-%02u-%02u %02lld:%02lld:%02lld", y + (m <= 2), m, d, secs / 3600,
                  secs / 60 % 60, secs % 60);
    return buf;
}

}  // namespace orvane::protocol
