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

FrameMaker::FrameMaker(std::string_view envelope, const WireOptions& options)
    : envelope_(envelope), cbc_(options.key, true) {
    const std::size_t payload = StoredSize(envelope.size());
    frame_.reserve(kFrameHeaderSize + payload);  // appended into, never zero-filled or moved
    frame_.append(FrameHeader(payload)).append(kStoredStreamHead);
}

void FrameMaker::Next() {
    if (done_) return;
    const std::size_t len = std::min(kStoredBlock, envelope_.size() - at_);
    const bool last = at_ + len == envelope_.size();
    AppendStoredBlockHead(frame_, len, last);
    const std::size_t start = frame_.size();
    frame_.append(envelope_.data() + at_, len);
    char* piece = frame_.data() + start;
    if (last) {
        cbc_.Last(piece, len);
    } else {
        cbc_.Piece(piece, len);
    }
    adler_ = Adler32(adler_, {piece, len});
    at_ += len;
    if (last) {
        AppendAdler32(frame_, adler_);
        done_ = true;
    }
}

PayloadDecoder::PayloadDecoder(std::size_t payload_size, const WireOptions& options)
    : inflater_(static_cast<std::size_t>(options.max_envelope), payload_size), cbc_(options.key, false) {}

void PayloadDecoder::Feed(std::string_view bytes) {
    inflater_.Feed(bytes);
    const std::size_t whole = inflater_.Size() / 8 * 8;
    if (whole > deciphered_) {
        cbc_.Piece(inflater_.Data() + deciphered_, whole - deciphered_);
        deciphered_ = whole;
    }
}

Bytes PayloadDecoder::Finish() {
    Bytes plain = inflater_.Take();
    cbc_.Last(plain.data() + deciphered_, plain.size() - deciphered_);
    return plain;
}

Bytes EncodePayload(std::string_view envelope, const WireOptions& options) {
    FrameMaker frame(envelope, options);
    while (!frame.Done()) frame.Next();
    return frame.Take().substr(kFrameHeaderSize);
}

Bytes DecodePayload(std::string_view payload, const WireOptions& options) {
    PayloadDecoder decoder(payload.size(), options);
    decoder.Feed(payload);
    return decoder.Finish();
}

void SendStream(Socket& conn, std::string_view envelope, const WireOptions& options) {
    WriteLog("SendStream");
    FrameMaker frame(envelope, options);
    // The header leaves with the first piece: one segment for a small frame, so the peer never
    // waits for a second write (and its delayed acknowledgement) to see the request.
    std::size_t sent = 0;
    do {
        frame.Next();
        const std::string_view made = frame.Made();
        conn.WriteAll(made.data() + sent, made.size() - sent);
        sent = made.size();
    } while (!frame.Done());
}

std::span<char> FrameReader::Room() {
    if (!in_payload_) return {head_ + have_, kFrameHeaderSize - have_};
    if (decoder_) {
        if (payload_.empty()) payload_.resize(std::min(total_, 2 * kPieceSize));
        return {payload_.data(), std::min(payload_.size(), total_ - got_)};
    }
    if (got_ == payload_.size()) {
        // At most as much again as has arrived (and one piece to start with).
        payload_.resize(got_ + std::min(total_ - got_, std::max(kPieceSize, got_)));
    }
    return {payload_.data() + got_, payload_.size() - got_};
}

FrameReader::State FrameReader::Took(std::size_t n) {
    constexpr std::size_t kMarkerEnd = kStreamBegin.size(), kVersionEnd = kMarkerEnd + SysVer.size();
    if (decoder_) {
        got_ += n;
        decoder_->Feed({payload_.data(), n});
    } else if (in_payload_) {
        got_ += n;
    } else {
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
        if (size < 0 || size > max_payload_) {
            WriteLog("数据长度错误，数据将丢弃");
            return State::Rejected;
        }
        in_payload_ = true;
        total_ = static_cast<std::size_t>(size);
        if (decode_) decoder_.emplace(total_, *decode_);
    }
    if (got_ < total_) return State::More;
    WriteLog("完成接收" + std::to_string(got_));
    return State::Complete;
}

std::optional<Bytes> ReceiveStream(Socket& conn, const WireOptions& options) {
    WriteLog("ReceiveStream");
    if (!conn.IsOpen()) return std::nullopt;
    FrameReader reader(options.max_payload, options);
    for (;;) {
        const std::span<char> room = reader.Room();
        const std::size_t got = conn.ReadSome(room.data(), room.size());
        if (got == 0) throw SocketError("连接已被对方关闭");
        switch (reader.Took(got)) {
            case FrameReader::State::More: break;
            case FrameReader::State::Rejected: return std::nullopt;
            case FrameReader::State::Complete: return reader.TakeEnvelope();
        }
    }
}

}  // namespace orvane::protocol
