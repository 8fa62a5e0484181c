#include "protocol/frame.h"

#include <algorithm>

#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/log.h"

namespace orvane::protocol {
namespace {

WireOptions g_wire;

}  // namespace

const WireOptions& Wire() { return g_wire; }

void SetWire(const WireOptions& options) { g_wire = options; }

Bytes EncodePayload(std::string_view envelope, const WireOptions& options) {
    Bytes cipher(envelope);
    EncipherCbcTail(options.key, cipher);
    return Deflate(cipher);
}

Bytes DecodePayload(std::string_view payload, const WireOptions& options) {
    Bytes plain = Inflate(payload, static_cast<std::size_t>(options.max_payload));
    DecipherCbcTail(options.key, plain);
    return plain;
}

void SendStream(Socket& conn, std::string_view envelope, const WireOptions& options) {
    SendPayload(conn, PrepareStream(envelope, options));
}

Bytes PrepareStream(std::string_view envelope, const WireOptions& options) {
    WriteLog("SendStream");
    return EncodePayload(envelope, options);
}

void SendPayload(Socket& conn, std::string_view payload) {
    // The header goes out together with the first piece: one segment for a small frame, so the
    // peer never waits for a second write (and its delayed acknowledgement) to see the request.
    const std::size_t first = std::min(kPieceSize, payload.size());
    Bytes head;
    head.reserve(24 + first);
    head.append(kStreamBegin).append(SysVer);
    const auto n = static_cast<std::uint64_t>(payload.size());
    for (int shift = 56; shift >= 0; shift -= 8) head.push_back(static_cast<char>((n >> shift) & 0xFF));
    head.append(payload, 0, first);
    conn.WriteAll(head.data(), head.size());
    for (std::size_t off = first; off < payload.size(); off += kPieceSize) {
        conn.WriteAll(payload.data() + off, std::min(kPieceSize, payload.size() - off));
    }
}

std::optional<Bytes> ReceiveStream(Socket& conn, const WireOptions& options) {
    WriteLog("ReceiveStream");
    if (!conn.IsOpen()) return std::nullopt;

    // The fixed header in as few reads as the bytes arrive in, yet never waiting for more than a
    // check needs: a wrong marker is refused as soon as its bytes are in.
    constexpr std::size_t kMarkerEnd = kStreamBegin.size(), kVersionEnd = kMarkerEnd + SysVer.size();
    constexpr std::size_t kHeaderSize = kVersionEnd + 8;
    char head[kHeaderSize];
    std::size_t have = 0;
    auto need = [&](std::size_t n) {
        while (have < n) {
            const std::size_t got = conn.ReadSome(head + have, kHeaderSize - have);
            if (got == 0) throw SocketError("连接已被对方关闭");
            have += got;
        }
    };
    need(kMarkerEnd);
    if (std::string_view(head, kMarkerEnd) != kStreamBegin) {
        WriteLog("开始标志错误，数据将丢弃");
        return std::nullopt;
    }
    WriteLog("StreamBegin:StreamBegin");

    need(kVersionEnd);
    if (std::string_view(head + kMarkerEnd, SysVer.size()) != SysVer) {
        WriteLog("版本错误，数据将丢弃");
        return std::nullopt;
    }
    WriteLog("SysVer:" + std::string(SysVer));

    need(kHeaderSize);
    std::uint64_t raw = 0;
    for (std::size_t i = kVersionEnd; i < kHeaderSize; ++i) raw = (raw << 8) | static_cast<unsigned char>(head[i]);
    const auto size = static_cast<std::int64_t>(raw);
    WriteLog("StreamSize=" + std::to_string(size));
    if (size < 0 || size > options.max_payload) {
        WriteLog("数据长度错误，数据将丢弃");
        return std::nullopt;
    }

    // Grows with what actually arrives, so a declared length alone allocates nothing.
    Bytes payload;
    const auto total = static_cast<std::size_t>(size);
    while (payload.size() + kPieceSize < total) {
        const std::size_t at = payload.size();
        payload.resize(at + kPieceSize);
        conn.ReadExact(payload.data() + at, kPieceSize);
    }
    const std::size_t at = payload.size();
    payload.resize(total);
    conn.ReadExact(payload.data() + at, total - at);

    WriteLog("完成接收" + std::to_string(payload.size()));
    if (payload.size() != total) {
        WriteLog("接收错误，数据将丢弃");
        return std::nullopt;
    }
    return DecodePayload(payload, options);
}

}  // namespace orvane::protocol
