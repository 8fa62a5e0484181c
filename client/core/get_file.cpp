#include "client/core/get_file.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "client/core/call_server.h"
#include "protocol/codepage.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "protocol/socket.h"

namespace orvane::client {
namespace {

// A failure whose text is already the one to show.
class DownloadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads until n bytes arrived or the peer closed; returns how many arrived.
std::size_t ReadUpTo(protocol::Socket& conn, char* buf, std::size_t n) {
    // One read may return fewer bytes than asked for, so it repeats until n is reached. A short
    // result means that the peer closed, and callers compare it with n.
    std::size_t got = 0;
    while (got < n) {
        const std::size_t r = conn.ReadSome(buf + got, n - got);
        if (r == 0) break;
        got += r;
    }
    return got;
}

}  // namespace

QString DownloadText(std::int64_t received, std::int64_t total, std::int64_t elapsed_ms) {
    // Average speed since the start, in whole KB per second: 524288 bytes in 2000 ms give 512000 /
    // 2000 = 256. The lower bound of 1 ms avoids dividing by zero on a very fast first piece.
    const std::int64_t speed = (received * 1000 / 1024) / std::max<std::int64_t>(elapsed_ms, 1);
    return QString::fromUtf8("正在升级：") + QString::number(received / 1024) + "/" +
           QString::number(total / 1024) + "KB" + QChar(13) + QString::fromUtf8("传输速度：") +
           QString::number(speed) + "KB/S";
}

protocol::Bytes GetFile(const std::string& server_path, const DownloadProgress& progress) {
    try {
        protocol::Socket conn = ConnectServer();
        protocol::SendStream(conn, protocol::SetOutStream(
                                       "GetFile", {protocol::TTransfeParam::String(server_path)}));

        std::string head(protocol::kStreamBegin.size() + protocol::SysVer.size(), '\0');
        if (ReadUpTo(conn, head.data(), head.size()) != head.size() ||
            std::string_view(head).substr(0, protocol::kStreamBegin.size()) !=
                protocol::kStreamBegin ||
            std::string_view(head).substr(protocol::kStreamBegin.size()) != protocol::SysVer) {
            throw DownloadError("数据错误");
        }
        unsigned char len_bytes[8];
        conn.ReadExact(len_bytes, sizeof len_bytes);
        std::uint64_t raw = 0;
        for (unsigned char b : len_bytes) raw = (raw << 8) | b;
        const auto total = static_cast<std::int64_t>(raw);
        // A negative or oversized length is refused before anything is read.
        if (total < 0 || total > protocol::Wire().max_payload) throw DownloadError("数据错误");
        if (progress) progress(0, total, QString());

        // Each piece is deciphered as it arrives, so the file is ready soon after its last byte.
        const auto start = std::chrono::steady_clock::now();
        const auto piece = static_cast<std::int64_t>(protocol::kPieceSize);
        protocol::PayloadDecoder decoder(static_cast<std::size_t>(total));
        protocol::Bytes buf(protocol::kPieceSize, '\0');
        std::int64_t received = 0;
        while (received + piece < total) {
            if (ReadUpTo(conn, buf.data(), buf.size()) != buf.size()) throw DownloadError("接收错误");
            decoder.Feed(buf);
            received += piece;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (progress) progress(received, total, DownloadText(received, total, elapsed));
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto rest = static_cast<std::size_t>(total - received);
        const std::size_t got = ReadUpTo(conn, buf.data(), rest);
        conn.Close();
        if (got != rest) throw DownloadError("接收错误");
        decoder.Feed({buf.data(), rest});

        const protocol::Bytes envelope = decoder.Finish();
        std::string command;
        protocol::TTransfeParams out;
        protocol::GetInParams(envelope, command, out);
        if (protocol::IsFailure(out) && out.size() > 1)
            throw DownloadError(protocol::AnsiToUtf8(out[1].Text));
        if (!protocol::IsSuccess(out)) throw DownloadError("服务器没有应答命令 GetFile");
        if (out.size() < 2 || out[1].DataKind != protocol::DKStream) {
            throw DownloadError("服务器的应答缺少文件内容");
        }
        return protocol::VariantToStream(out[1]);
    } catch (const CallError&) {
        throw;
    } catch (const std::exception& e) {
        throw CallError(e.what());
    }
}

protocol::Bytes GetFile(const std::string& server_path, QProgressBar* bar, QLabel* label) {
    return GetFile(
        server_path, [bar, label](std::int64_t received, std::int64_t total, const QString& text) {
            // The opening call only sets the range; it has no text to show. Either widget may be
            // null and is then skipped.
            if (received == 0) {
                if (bar) {
                    bar->setMinimum(0);
                    // QProgressBar counts in int, so the total and the received bytes are both
                    // capped at INT_MAX.
                    bar->setMaximum(static_cast<int>(std::min<std::int64_t>(total, INT_MAX)));
                }
                return;
            }
            if (label) label->setText(text);
            if (bar) bar->setValue(static_cast<int>(std::min<std::int64_t>(received, INT_MAX)));
        });
}

}  // namespace orvane::client
