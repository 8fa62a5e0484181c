#pragma once
// The command envelope: a command name and a list of typed values, little-endian.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bytes.h"

namespace orvane::protocol {

enum TDataKind : std::uint8_t {
    DKResult = 0x10,
    DKBool = 0x11,
    DKString = 0x20,
    DKStream = 0x30,
    DKInteger = 0x40,
    DKDateTime = 0x83,
};

// Result codes carried by DKResult.
inline constexpr std::uint8_t kResultOk = 1;
inline constexpr std::uint8_t kResultFailed = 2;

// One typed value. The kind decides which field holds it.
struct TTransfeParam {
    std::uint8_t DataKind = 0;
    std::int32_t Size = 0;   // byte count of a DKStream value
    std::string Text;        // DKString text or DKStream bytes
    std::int64_t Number = 0; // DKResult/DKBool byte (true is -1 when built here), DKInteger
    double Date = 0;         // DKDateTime: days since 1899-12-30, fraction = time of day

    static TTransfeParam Result(std::uint8_t code);
    static TTransfeParam Bool(bool value);
    static TTransfeParam String(std::string text);
    static TTransfeParam Stream(Bytes bytes);
    static TTransfeParam Integer(std::int32_t value);
    static TTransfeParam DateTime(double value);

    bool AsBool() const { return (Number & 0xFF) != 0; }
    // The text form of any value (what a script receives as its argument).
    std::string ValueText() const;

    bool operator==(const TTransfeParam&) const = default;
};

using TTransfeParams = std::vector<TTransfeParam>;

// Encodes an envelope (logs "SetOutStream" and "Result.Size:").
Bytes SetOutStream(std::string_view command, const TTransfeParams& params);

// Says which parameters carry secrets (passwords, session tokens): their text is logged masked.
using SecretParam = bool (*)(std::string_view command, std::size_t index, std::size_t count);

// Decodes an envelope; a structure cut off by the end of the buffer raises ReadError.
void GetInParams(std::string_view stream, std::string& command, TTransfeParams& params,
                 SecretParam is_secret = nullptr);

// A DKStream parameter holding these bytes, and its bytes back.
TTransfeParam StreamToVariant(Bytes bytes);
const Bytes& VariantToStream(const TTransfeParam& value);

// The result convention.
TTransfeParams Success(TTransfeParams values = {});
TTransfeParams Failure(std::string message);
bool IsSuccess(const TTransfeParams& out);
bool IsFailure(const TTransfeParams& out);
// The message of a failure answer ("" when out is no failure).
std::string FailureMessage(const TTransfeParams& out);

// Date-time values as the wire carries them.
double NowDateTime();
std::string DateTimeText(double value);  // "yyyy-mm-dd hh:mm:ss"
double DateTimeFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace orvane::protocol
