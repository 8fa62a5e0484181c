/*
 * Wraps envelopes for the socket and unwraps them again. Outgoing data is enciphered, stored and
 * sent behind a header of begin marker, version and an eight-byte length; incoming data is
 * collected by FrameReader, then inflated and deciphered in the reverse order. FrameReader does no
 * input of its own: the caller reads into the span from Room, reports the byte count to Took, and
 * repeats while the answer is More.
 */
#include "protocol/frame.h"

#include <algorithm>

#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/log.h"

namespace orvane::protocol {
namespace {

WireOptions g_wire;

}  // namespace

// Hands out a reference to the shared settings, so a later SetWire shows through it.
const WireOptions& Wire() { return g_wire; }

void SetWire(const WireOptions& options) { g_wire = options; }

Bytes EncodePayload(std::string_view envelope, const WireOptions& options) {
    Bytes cipher(envelope);
    EncipherCbcTail(options.key, cipher);
    return Store(cipher);
}

Bytes DecodePayload(std::string_view payload, const WireOptions& options) {
    // The order mirrors EncodePayload: the outer layer has to come off before the cipher can be
    // undone.
    Bytes plain = Inflate(payload, static_cast<std::size_t>(options.max_envelope));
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

Bytes FrameHeader(std::size_t payload_size) {
    Bytes head;
    head.reserve(kFrameHeaderSize);
    head.append(kStreamBegin).append(SysVer);
    const auto n = static_cast<std::uint64_t>(payload_size);
    // Highest byte first, unlike the little-endian envelope inside: 300 goes out as six zero
    // bytes, 01 and 2C.
    for (int shift = 56; shift >= 0; shift -= 8) head.push_back(static_cast<char>((n >> shift) & 0xFF));
    return head;
}

void SendPayload(Socket& conn, std::string_view payload) {
    // The header goes out together with the first piece: one segment for a small frame, so the
    // peer never waits for a second write (and its delayed acknowledgement) to see the request.
    const std::size_t first = std::min(kPieceSize, payload.size());
    Bytes head = FrameHeader(payload.size());
    head.append(payload, 0, first);
    conn.WriteAll(head.data(), head.size());
    for (std::size_t off = first; off < payload.size(); off += kPieceSize) {
        conn.WriteAll(payload.data() + off, std::min(kPieceSize, payload.size() - off));
    }
}

std::span<char> FrameReader::Room() {
    // The room ends at the header and later no further than the declared payload, so bytes of a
    // following frame stay in the socket.
    if (!in_payload_) return {head_ + have_, kFrameHeaderSize - have_};
    if (got_ == payload_.size()) {
        // At most as much again as has arrived (and one piece to start with).
        payload_.resize(got_ + std::min(total_ - got_, std::max(kPieceSize, got_)));
    }
    return {payload_.data() + got_, payload_.size() - got_};
}

FrameReader::State FrameReader::Took(std::size_t n) {
    constexpr std::size_t kMarkerEnd = kStreamBegin.size(), kVersionEnd = kMarkerEnd + SysVer.size();
    if (in_payload_) {
        got_ += n;
    } else {
        // The header may come in pieces; checked_ remembers which parts have passed, so that each
        // is compared and logged once.
        have_ += n;
        // A wrong marker is refused as soon as its bytes are in, whatever follows.
        if (checked_ < kMarkerEnd && have_ >= kMarkerEnd) {
            if (std::string_view(head_, kMarkerEnd) != kStreamBegin) {
                WriteLog("开始标志错误，数据将丢弃");
                return State::Rejected;
            }
            WriteLog("StreamBegin:StreamBegin");
            checked_ = kMarkerEnd;
        }
        if (checked_ < kVersionEnd && have_ >= kVersionEnd) {
            if (std::string_view(head_ + kMarkerEnd, SysVer.size()) != SysVer) {
                WriteLog("版本错误，数据将丢弃");
                return State::Rejected;
            }
            WriteLog("SysVer:" + std::string(SysVer));
            checked_ = kVersionEnd;
        }
        if (have_ < kFrameHeaderSize) return State::More;
        std::uint64_t raw = 0;
        for (std::size_t i = kVersionEnd; i < kFrameHeaderSize; ++i) raw = (raw << 8) | static_cast<unsigned char>(head_[i]);
        const auto size = static_cast<std::int64_t>(raw);
        WriteLog("StreamSize=" + std::to_string(size));
        // A length with its top bit set turns negative in the cast and is refused along with the
        // oversized ones.
        if (size < 0 || size > max_payload_) {
            WriteLog("数据长度错误，数据将丢弃");
            return State::Rejected;
        }
        in_payload_ = true;
        total_ = static_cast<std::size_t>(size);
    }
    // Also reached straight after the header: with a length of zero the frame completes without
    // another read.
    if (got_ < total_) return State::More;
    WriteLog("完成接收" + std::to_string(got_));
    return State::Complete;
}

std::optional<Bytes> ReceiveStream(Socket& conn, const WireOptions& options) {
    WriteLog("ReceiveStream");
    if (!conn.IsOpen()) return std::nullopt;
    FrameReader reader(options.max_payload);
    for (;;) {
        const std::span<char> room = reader.Room();
        const std::size_t got = conn.ReadSome(room.data(), room.size());
        // Room is not empty after More, so a count of zero does not come from a zero-length
        // request. An end in mid-frame throws, while a rejected header or a socket closed
        // beforehand returns nothing.
        if (got == 0) throw SocketError("连接已被对方关闭");
        switch (reader.Took(got)) {
            case FrameReader::State::More: break;
            case FrameReader::State::Rejected: return std::nullopt;
            case FrameReader::State::Complete: return DecodePayload(reader.TakePayload(), options);
        }
    }
}

}  // namespace orvane::protocol
