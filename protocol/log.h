#pragma once
// The log writer both programs use: whole lines appended to one file from any thread.

#include <string>
#include <string_view>

namespace orvane::protocol {

// Set once by the host program; read by every WriteLog.
void SetLogFile(const std::string& path);
void SetLogEnabled(bool on);
bool LogEnabled();

// Appends text + CR LF when logging is on or force is set. Callers build the whole line.
void WriteLog(std::string_view text, bool force = false);

// "yyyy-mm-dd hh:mm:ss" of the local time now, as every time stamp in the logs.
std::string NowText();

}  // namespace orvane::protocol
