#pragma once
// The version embedded in an executable (see version_note.h).

#include <string>
#include <string_view>

namespace orvane::protocol {

inline constexpr std::string_view kNoFileVersion = "0.0.0.0";
inline constexpr std::string_view kVersionSection = ".orvane_version";
inline constexpr std::string_view kVersionPrefix = "ORVANE_VERSION=";

// The four numbers "a.b.c.d" of the version note in the ELF section ".orvane_version";
// "0.0.0.0" when the file is missing, is no ELF file or carries no valid note. Never raises.
std::string FileVersion(const std::string& path);

}  // namespace orvane::protocol
