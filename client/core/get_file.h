#pragma once
// The download of a server file with progress (used by the self-upgrade).

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/bytes.h"

class QLabel;
class QProgressBar;

namespace orvane::client {

// Called once before the pieces with received 0 (the total known), then after each full piece
// except the last with the label text of that moment.
using DownloadProgress =
    std::function<void(std::int64_t received, std::int64_t total, const QString& text)>;

// "正在升级：" received/total "KB", CR, "传输速度：" speed "KB/S".
QString DownloadText(std::int64_t received, std::int64_t total, std::int64_t elapsed_ms);

// Sends "GetFile" with the server path and reads the answer frame itself, letting the event loop
// run between 32 KB pieces. Failures raise CallError with "数据错误", "接收错误", the server's
// message or the socket's text (no prefix).
protocol::Bytes GetFile(const std::string& server_path, const DownloadProgress& progress);

// The same, showing the progress on a bar (maximum = payload size) and a label.
protocol::Bytes GetFile(const std::string& server_path, QProgressBar* bar, QLabel* label);

}  // namespace orvane::client
