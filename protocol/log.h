#pragma once
// The log writer both programs use: whole lines appended to one file from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::protocol {

// Set once by the host program; read by every WriteLog.
void SetLogFile(const std::string& path);
// A line that would take the file past max_bytes first moves it to path.1 (path.1 to path.2,
// ..., the oldest of `keep` such files removed) and starts a new one; 0 bytes: never (the
// default). A file that cannot be moved is written on, so no line is lost.
void SetLogRotation(std::uint64_t max_bytes, int keep);
void SetLogEnabled(bool on);
bool LogEnabled();

// Appends text + CR LF when logging is on or force is set. Callers build the whole line
// (label first); a line longer than kMaxLogLine is cut, so a huge value cannot flood the log.
void WriteLog(std::string_view text, bool force = false);
inline constexpr std::size_t kMaxLogLine = 4096;

// The text cut to at most max bytes at a UTF-8 character boundary, with a note of its whole
// length when cut.
std::string Abridge(std::string_view text, std::size_t max);

// "yyyy-mm-dd hh:mm:ss" of the local time now, as every time stamp in the logs.
std::string NowText();

}  // namespace orvane::protocol
