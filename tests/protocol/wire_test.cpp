// Frame, cipher and envelope: the bytes both programs put on the wire.

#include <gcrypt.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "protocol/cipher.h"
#include "protocol/compress.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "protocol/log.h"
#include "protocol/tls.h"

namespace orvane::protocol {
namespace {

using namespace std::string_literals;

// The reference code hands the first 24 bytes of this to libgcrypt as a 3DES key, so it must be at
// least that long. It must also equal the key of a default WireOptions, since some tests encipher
// with kKey and decode with the defaults.
const std::string kKey(kDefaultWireKey);

// The seed is fixed and std::mt19937 gives the same sequence on every platform, so a failing case
// comes back with the same bytes on each run.
Bytes RandomBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    Bytes b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng() & 0xFF);
    return b;
}

// Straight from the definition: CBC over whole blocks with IV = E(0^8), then the tail step.
Bytes ReferenceEncipher(const Bytes& plain) {
    InitCrypto();
    gcry_cipher_hd_t h;
    gcry_cipher_open(&h, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_ECB, 0);
    gcry_cipher_setkey(h, kKey.data(), 24);
    // v is the chaining value and e the cipher's output. v starts as eight zero bytes, and
    // enciphering those once gives the IV.
    unsigned char v[8] = {0}, e[8];
    gcry_cipher_encrypt(h, e, 8, v, 8);
    std::copy(e, e + 8, v);
    Bytes out = plain;
    std::size_t i = 0;
    for (; i + 8 <= out.size(); i += 8) {
        // out still holds plaintext at i here, because the ciphertext is written back only after
        // the block has been enciphered. v then carries that ciphertext into the next block.
        for (int k = 0; k < 8; ++k) v[k] ^= static_cast<unsigned char>(out[i + k]);
        gcry_cipher_encrypt(h, e, 8, v, 8);
        std::copy(e, e + 8, v);
        std::copy(e, e + 8, out.begin() + static_cast<long>(i));
    }
    // The 0 to 7 bytes left over are XORed with E(last ciphertext block), which keeps the length
    // unchanged. For 13 bytes, i stops at 8 and 5 bytes take this step; below 8 bytes, v is still
    // the IV; for whole blocks the loop does nothing.
    gcry_cipher_encrypt(h, e, 8, v, 8);
    for (std::size_t k = 0; i + k < out.size(); ++k) out[i + k] ^= static_cast<char>(e[k]);
    gcry_cipher_close(h);
    return out;
}

TEST(Cipher, EveryLengthKeepsItsSizeMatchesTheDefinitionAndRoundTrips) {
    std::vector<std::size_t> lengths;
    // 0 to 17 covers the empty text, a tail alone, one and two whole blocks, and each possible
    // tail length after a first block. The 8000 bytes added below make a long run of blocks with
    // no tail.
    for (std::size_t n = 0; n <= 17; ++n) lengths.push_back(n);
    lengths.push_back(8 * 1000);
    for (std::size_t n : lengths) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Bytes plain = RandomBytes(n, static_cast<unsigned>(n));
        Bytes data = plain;
        EncipherCbcTail(kKey, data);
        ASSERT_EQ(data.size(), n);
        EXPECT_EQ(data, ReferenceEncipher(plain));
        // An empty text has no byte that could change, so it is left out of this check.
        if (n > 0) {
            EXPECT_NE(data, plain);
        }
        DecipherCbcTail(kKey, data);
        EXPECT_EQ(data, plain);
    }
}

// A text enciphered or deciphered in pieces comes out as the whole in one call would, however
// its whole blocks are cut, with another key used between the pieces.
TEST(Cipher, PiecesMakeWhatOneCallMakes) {
    const std::string other = "another key of 24 bytes.";
    // 61 bytes is seven blocks and a tail of 5, and 4099 is one 4096-byte piece and a tail of 3.
    // The shorter lengths go to Last whole, so Last must also work when no Piece came before it.
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, std::size_t{8}, std::size_t{61}, std::size_t{4099}}) {
        const Bytes plain = RandomBytes(n, static_cast<unsigned>(n) + 3);
        Bytes whole = plain;
        EncipherCbcTail(kKey, whole);
        for (std::size_t cut : {std::size_t{8}, std::size_t{24}, std::size_t{4096}}) {
            SCOPED_TRACE("length " + std::to_string(n) + ", pieces of " + std::to_string(cut));
            for (const bool encipher : {true, false}) {
                Bytes data = encipher ? plain : whole;
                CbcPieces pieces(kKey, encipher);
                std::size_t at = 0;
                // The strict > leaves the final 1 to cut bytes for Last, even when they are whole
                // blocks. 61 bytes cut by 24 go as pieces at 0 and 24, then 13 bytes to Last. As
                // at advances only when more than cut bytes remain, the unsigned subtraction
                // cannot wrap.
                for (; data.size() - at > cut; at += cut) {
                    pieces.Piece(data.data() + at, cut);
                    Bytes unrelated = plain;
                    // The result is thrown away. The call is here to disturb any cipher state
                    // shared between keys: if the pieces relied on such state, their next block
                    // would come out wrong.
                    EncipherCbcTail(other, unrelated);
                }
                pieces.Last(data.data() + at, data.size() - at);
                EXPECT_EQ(data, encipher ? whole : plain) << (encipher ? "enciphered" : "deciphered");
            }
        }
    }
    // 12 is not a multiple of 8. A tail in the middle would break the chain for what follows, so
    // only Last may take one.
    Bytes odd(12, 'x');
    EXPECT_THROW(CbcPieces(kKey, true).Piece(odd.data(), odd.size()), std::logic_error);
}

TEST(Cipher, Cfb8RoundTripAndKnownVector) {
    // NIST SP 800-38A's CFB8 is a byte-wise stream: the first byte is P0 xor E(IV)[0].
    InitCrypto();
    gcry_cipher_hd_t h;
    gcry_cipher_open(&h, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_CFB8, 0);
    gcry_cipher_setkey(h, kKey.data(), 24);
    unsigned char zero[8] = {0}, iv[8];
    gcry_cipher_hd_t ecb;
    gcry_cipher_open(&ecb, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_ECB, 0);
    gcry_cipher_setkey(ecb, kKey.data(), 24);
    // CFB8 starts from the same IV as the block mode, E(0^8). It is worked out on a separate ECB
    // handle because h is already set to CFB8.
    gcry_cipher_encrypt(ecb, iv, 8, zero, 8);
    gcry_cipher_setiv(h, iv, 8);
    // The text is 18 bytes in UTF-8, so it does not end on an 8-byte block, and its last six bytes
    // are above 0x7F, which would show up signed-char mistakes.
    std::string plain = "sa-Passw0rd!中文";
    std::string expected(plain.size(), '\0');
    gcry_cipher_encrypt(h, expected.data(), expected.size(), plain.data(), plain.size());
    gcry_cipher_close(h);
    gcry_cipher_close(ecb);

    EXPECT_EQ(EncipherCfb8(kKey, plain), expected);
    EXPECT_EQ(DecipherCfb8(kKey, expected), plain);
    EXPECT_EQ(Base64Decode(Base64Encode(expected)), expected);
    // Three bytes fill four Base64 characters exactly, while two bytes need one '=' of padding. A
    // character outside the alphabet must throw and not be skipped.
    EXPECT_EQ(Base64Encode("Man"), "TWFu");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=");
    EXPECT_THROW(Base64Decode("ab$c"), std::runtime_error);
}

TEST(Compress, InflateAcceptsAnyZlibStreamAndBoundsOutput) {
    const Bytes data(200000, 'x');
    const Bytes packed = Deflate(data);
    EXPECT_LT(packed.size(), 2000u);
    EXPECT_EQ(Inflate(packed, data.size()), data);
    EXPECT_THROW(Inflate(packed, data.size() - 1), std::runtime_error);  // a bomb stops at the cap
    // The cap of 1 << 20 is far above the 200000 bytes the stream holds, so what is refused here
    // is the early end of the input and not its size.
    EXPECT_THROW(Inflate(packed.substr(0, packed.size() / 2), 1 << 20), std::runtime_error);
    EXPECT_THROW(Inflate("not zlib", 1 << 20), std::runtime_error);
}

// Frames carry ciphertext in stored blocks: exactly StoredSize bytes, read by any inflater,
// across block boundaries; a frame an older peer compressed is read the same.
TEST(Compress, StoredStreamsAreExactAndFramesReadBothKinds) {
    WireOptions o;
    // The lengths sit on both sides of kStoredBlock and of 65535, the most that one stored deflate
    // block can hold, because its length field has 16 bits.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, kStoredBlock, kStoredBlock + 1,
                          std::size_t{65535}, std::size_t{65536}, std::size_t{200001}}) {
        Bytes data(n, '\0');
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7919) >> 3);
        const Bytes stored = EncodePayload(data, o);
        // EncodePayload enciphers first and wraps afterwards, so inflating its result gives the
        // ciphertext and not data itself.
        Bytes cipher = data;
        EncipherCbcTail(o.key, cipher);
        EXPECT_EQ(stored.size(), StoredSize(n)) << n;
        EXPECT_LE(stored.size(), DeflateBound(n)) << n;  // request limits stay valid
        EXPECT_EQ(Inflate(stored, n + 1), cipher) << n;
        // With n = 0, n - 1 would wrap round to the largest std::size_t and the cap would refuse
        // nothing.
        if (n > 0) {
            EXPECT_THROW(Inflate(stored, n - 1), std::runtime_error) << n;
        }
        Bytes bad = stored;
        // A zlib stream ends in a four-byte Adler-32 of the inflated data. Flipping a bit there
        // leaves the data itself intact, so only a comparison of the checksum can notice it.
        bad[bad.size() - 1] ^= 1;  // the checksum is checked
        EXPECT_THROW(Inflate(bad, n + 1), std::runtime_error) << n;
    }
    const Bytes envelope = SetOutStream("GetPage", {TTransfeParam::String(std::string(100000, 'a'))});
    const Bytes payload = EncodePayload(envelope, o);
    EXPECT_EQ(payload.size(), StoredSize(envelope.size()));
    EXPECT_EQ(DecodePayload(payload, o), envelope);
    // This builds what a compressing peer would send: the same ciphertext, put through Deflate
    // where EncodePayload uses stored blocks.
    Bytes cipher = envelope;
    EncipherCbcTail(o.key, cipher);
    EXPECT_EQ(DecodePayload(Deflate(cipher), o), envelope);
}

// A frame is made in one buffer that never moves, a piece at a time; the pieces add up to the
// frame a whole encoding makes.
TEST(Frame, AFrameIsMadeInPlaceAPieceAtATime) {
    // Three full blocks and 5 bytes over make the four pieces counted below.
    const Bytes env = RandomBytes(3 * kStoredBlock + 5, 11);
    FrameMaker maker(env);
    const char* const start = maker.Made().data();
    std::size_t made = maker.Made().size(), pieces = 0;
    while (!maker.Done()) {
        // A real copy is needed: Next works in the same buffer, so a view would change along with
        // it and the prefix check would always pass.
        const Bytes before(maker.Made());
        maker.Next();
        ++pieces;
        EXPECT_EQ(maker.Made().data(), start);
        EXPECT_GT(maker.Made().size(), made);
        EXPECT_EQ(maker.Made().substr(0, before.size()), before);  // what was sent stays as sent
        made = maker.Made().size();
    }
    EXPECT_EQ(pieces, 4u);
    const Bytes frame = maker.Take();
    // The header carries the payload's length and yet goes out first. That works because
    // StoredSize follows from the envelope's length alone, before anything is enciphered.
    EXPECT_EQ(frame, FrameHeader(StoredSize(env.size())) + EncodePayload(env));
    EXPECT_EQ(DecodePayload(frame.substr(kFrameHeaderSize)), env);
}

// The receiver decodes a payload as it arrives, in whatever slices the network gives: a stored
// payload and one an older peer compressed alike; a payload cut short, corrupted or inflating
// past the cap is refused.
TEST(Frame, PayloadsDecodeInWhateverSlicesTheyArrive) {
    // The envelope is 240026 bytes: 4 + 7 for the name, 4 for the count, 5 + 150001 and 5 + 90000
    // for the strings. That is 2 bytes past a whole cipher block, so the decoder must also get the
    // tail step right.
    const Bytes env = SetOutStream("GetPage", {TTransfeParam::String(RandomBytes(150001, 3)),
                                               TTransfeParam::String(std::string(90000, 'a'))});
    Bytes cipher = env;
    EncipherCbcTail(kKey, cipher);
    const std::vector<std::pair<std::string, Bytes>> payloads = {{"stored", EncodePayload(env)},
                                                                 {"compressed", Deflate(cipher)}};
    // A refusal may come from Feed or from Finish, and the tests below accept either. substr
    // shortens the last slice when fewer than step bytes are left.
    auto decode = [](const Bytes& payload, std::size_t step, const WireOptions& o) {
        PayloadDecoder decoder(payload.size(), o);
        for (std::size_t at = 0; at < payload.size(); at += step) {
            decoder.Feed(std::string_view(payload).substr(at, step));
        }
        return decoder.Finish();
    };
    const WireOptions o;
    for (const auto& [kind, payload] : payloads) {
        // Slices of kStoredBlock + 9 drift against the block borders, so a slice can hold the end
        // of one block and the start of the next. The last step feeds everything at once.
        for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, kStoredBlock + 9, payload.size()}) {
            SCOPED_TRACE(kind + " in slices of " + std::to_string(step));
            EXPECT_EQ(decode(payload, step, o), env);
        }
        SCOPED_TRACE(kind);
        // The decoder is told the shortened size, so the count of bytes fed agrees with it. The
        // refusal has to come from the zlib stream ending too early.
        EXPECT_THROW(decode(payload.substr(0, payload.size() - 1), 4096, o), std::runtime_error);
        Bytes bad = payload;
        bad[bad.size() - 2] ^= 1;
        EXPECT_THROW(decode(bad, 4096, o), std::runtime_error);
        WireOptions capped;
        // One byte below the true size is the tightest cap that must still refuse.
        capped.max_envelope = static_cast<std::int64_t>(env.size()) - 1;
        EXPECT_THROW(decode(payload, 4096, capped), std::runtime_error);
    }
}

TEST(Envelope, LoginBytesAreExact) {
    const Bytes env = SetOutStream("Login", {TTransfeParam::String("a"), TTransfeParam::String("b")});
    // Integers are little-endian: name length, name, parameter count, then kind 0x20, length and
    // text for each string, 4 + 5 + 4 + 6 + 6 = 25 bytes. The size is given because the text holds
    // zero bytes. The literals are split because "\x00a" would read the a as another hex digit.
    const Bytes expected("\x05\x00\x00\x00Login\x02\x00\x00\x00\x20\x01\x00\x00\x00" "a" "\x20\x01\x00\x00\x00" "b", 25);
    EXPECT_EQ(env, expected);
}

TEST(Envelope, DecodeThenEncodeIsByteIdentical) {
    Bytes env;
    ByteWriter w(env);
    w.Text("GetX");
    w.I32(7);
    w.U8(DKResult), w.U8(1);
    w.U8(DKBool), w.U8(0x01);  // any non-zero byte is true and keeps its byte
    w.U8(DKString), w.Text("中文 text");
    // The s suffix keeps the leading zero byte; as a plain C string this would be empty.
    w.U8(DKStream), w.I32(3), w.Append("\x00\x01\x02"s);
    w.U8(DKStream), w.I32(0);
    w.U8(DKInteger), w.I32(-123456);
    w.U8(DKDateTime), w.F64(DateTimeFromParts(2026, 12, 14, 8, 30, 5));

    std::string cmd;
    TTransfeParams params;
    GetInParams(env, cmd, params);
    ASSERT_EQ(params.size(), 7u);
    EXPECT_TRUE(params[1].AsBool());
    EXPECT_EQ(params[3].Size, 3);
    EXPECT_EQ(params[4].Text, "");
    EXPECT_EQ(params[5].Number, -123456);
    EXPECT_EQ(DateTimeText(params[6].Date), "2026-12-14 08:30:05");
    EXPECT_EQ(SetOutStream(cmd, params), env);
}

TEST(Envelope, ReservedKindsAreSkippedAndTruncationIsAnError) {
    Bytes env;
    ByteWriter w(env);
    w.Text("X");
    w.I32(3);
    // A skipped kind still takes its place in the list, so the integer ends up at index 2. The
    // widths matter too: 0x41 has a 4-byte body and 0x81 an 8-byte one, and a wrong skip would
    // read the next kind from the middle of a value.
    w.U8(0x41), w.I32(99);
    w.U8(0x81), w.F64(1.5);
    w.U8(DKInteger), w.I32(5);
    std::string cmd;
    TTransfeParams params;
    GetInParams(env, cmd, params);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[2].Number, 5);

    const Bytes good = SetOutStream("Cmd", {TTransfeParam::String("hello"), StreamToVariant(Bytes(100, 'z'))});
    // The cuts fall inside the name's length (2), inside the name (6), just after the first
    // parameter's kind byte (12), inside that string's length (15), and one byte before the end of
    // the stream.
    for (std::size_t cut : {2ul, 6ul, 12ul, 15ul, good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(GetInParams(good.substr(0, cut), cmd, params), ReadError);
    }
    // A count that promises more parameters than bytes must not reserve memory for them.
    Bytes liar;
    ByteWriter lw(liar);
    lw.Text("X");
    lw.I32(0x7FFFFFFF);
    EXPECT_THROW(GetInParams(liar, cmd, params), ReadError);
}

TEST(Envelope, FailureConventionAndDates) {
    const TTransfeParams f = Failure("帐号错误");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(IsFailure(f));
    EXPECT_EQ(FailureMessage(f), "帐号错误");
    EXPECT_TRUE(IsSuccess(Success({TTransfeParam::Integer(1)})));
    // Dates count days from 1899-12-30, so 1900-01-01 is day 2. The time is a fraction of a day
    // that a double often cannot hold exactly; 23:59:59 checks that the text does not slip by a
    // second.
    EXPECT_EQ(DateTimeText(0), "1899-12-30 00:00:00");
    EXPECT_EQ(DateTimeText(DateTimeFromParts(2000, 2, 29, 23, 59, 59)), "2000-02-29 23:59:59");
    EXPECT_EQ(DateTimeText(DateTimeFromParts(1900, 1, 1)), "1900-01-01 00:00:00");
}

// Two connected sockets in this process.
std::pair<Socket, Socket> Pair() {
    int fds[2];
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that has a result.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {Socket(fds[0]), Socket(fds[1])};
}

Bytes SendAndCapture(const Bytes& envelope) {
    auto [a, b] = Pair();
    // The writer needs its own thread: a frame larger than the socket's buffer would block
    // SendStream until someone reads. Close then ends the stream, which makes ReadSome return 0
    // and stops the loop below.
    std::thread writer([&] {
        SendStream(a, envelope);
        a.Close();
    });
    Bytes all;
    char buf[65536];
    while (std::size_t n = b.ReadSome(buf, sizeof buf)) all.append(buf, n);
    writer.join();
    return all;
}

TEST(Frame, LayoutAndDeterminism) {
    const Bytes env = SetOutStream("GetDBDate", {});
    const Bytes f1 = SendAndCapture(env), f2 = SendAndCapture(env);
    EXPECT_EQ(f1, f2);
    ASSERT_GT(f1.size(), 24u);
    EXPECT_EQ(f1.substr(0, 16), "StreamBeginLocal");
    std::uint64_t n = 0;
    // The length is big-endian, unlike the integers inside the envelope: final bytes 01 2C give 1
    // * 256 + 44 = 300. The cast keeps bytes above 0x7F from being sign-extended over the higher
    // ones.
    for (int i = 16; i < 24; ++i) n = (n << 8) | static_cast<unsigned char>(f1[i]);
    EXPECT_EQ(n, f1.size() - 24);
    EXPECT_EQ(DecodePayload(f1.substr(24)), env);
}

// An envelope whose payload is exactly `target` bytes (random bytes barely compress).
Bytes EnvelopeWithPayloadSize(std::size_t target) {
    // The overhead hardly changes with the length, so correcting by the last miss closes in
    // quickly. If 199936 bytes gave a payload of 199962 for a target of 200000, the next try would
    // be 199974. The target must be above 64, or the subtraction wraps.
    std::size_t len = target - 64;
    for (int tries = 0; tries < 200; ++tries) {
        const Bytes env = RandomBytes(len, 99);
        const std::size_t got = EncodePayload(env).size();
        if (got == target) return env;
        len = len + target - got;
    }
    ADD_FAILURE() << "no envelope found with payload " << target;
    return {};
}

TEST(Frame, LargeAndPieceAlignedPayloadsCrossWhole) {
    for (std::size_t target : {std::size_t{32768} * 3, std::size_t{32768} + 1, std::size_t{200000}}) {
        SCOPED_TRACE(target);
        const Bytes env = EnvelopeWithPayloadSize(target);
        auto [a, b] = Pair();
        std::thread writer([&, &a = a] { SendStream(a, env); });
        auto got = ReceiveStream(b);
        // Join before the ASSERT below: returning from the test with a joinable std::thread would
        // end the whole program.
        writer.join();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, env);
    }
}

// Feeds bytes to a reader in slices of `step` (or less when it asks for less); the state after
// the last slice and how many bytes it took.
std::pair<FrameReader::State, std::size_t> Feed(FrameReader& reader, std::string_view bytes, std::size_t step) {
    std::size_t at = 0;
    FrameReader::State state = FrameReader::State::More;
    while (state == FrameReader::State::More && at < bytes.size()) {
        const std::span<char> room = reader.Room();
        // The reader decides how much it will take next, and a slice never goes past that room.
        // The loop relies on the room being non-empty while the state is More; with an empty one
        // it would not advance.
        const std::size_t n = std::min({room.size(), step, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, room.data());
        at += n;
        state = reader.Took(n);
    }
    return {state, at};
}

TEST(Frame, ReaderTakesAFrameInAnySlicesAndRefusesAWrongHeaderAtOnce) {
    const Bytes payload = EncodePayload(RandomBytes(100000, 5));
    const Bytes frame = FrameHeader(payload.size()) + payload;
    // 5 splits the 11-byte marker, 11 ends exactly on it, and 23 stops one byte short of the
    // 24-byte header.
    for (std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{11}, std::size_t{23}, std::size_t{4096},
                             frame.size()}) {
        SCOPED_TRACE(step);
        FrameReader reader(1 << 20);
        const auto [state, took] = Feed(reader, frame, step);
        EXPECT_EQ(state, FrameReader::State::Complete);
        EXPECT_EQ(took, frame.size());
        EXPECT_EQ(reader.TakePayload(), payload);
    }
    struct Case {
        Bytes bytes;
        std::size_t refused_after;
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\n" + frame, 11},         // the marker is checked as soon as it is in
        {"StreamBeginLOCAL" + frame.substr(16), 16},  // then the version tag
        {FrameHeader(std::size_t{1} << 21), 24},      // then the length, before any payload
        {"StreamBeginLocal" + Bytes(8, '\xff'), 24}, // negative
    };
    for (const Case& c : cases) {
        FrameReader reader(1 << 20);
        // Feeding one byte at a time makes took the exact byte at which the reader refused. Larger
        // slices could hide a late refusal.
        const auto [state, took] = Feed(reader, c.bytes, 1);
        EXPECT_EQ(state, FrameReader::State::Rejected) << c.bytes.substr(0, 16);
        EXPECT_EQ(took, c.refused_after) << c.bytes.substr(0, 16);
    }
    // A declared length alone allocates nothing: the room offered grows with what arrives.
    FrameReader reader(std::int64_t{1} << 30);
    Feed(reader, FrameHeader(std::size_t{1} << 30), 24);
    EXPECT_LE(reader.Room().size(), kPieceSize);
}

TEST(Tls, FingerprintIsSha256AndPinsMayBeTypedLoosely) {
    const std::string abc = Fingerprint("abc");  // SHA-256 of "abc", the published vector
    EXPECT_EQ(abc, "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD");
    // Case, colons and spaces do not matter, but exactly 64 hex digits must remain. Other
    // characters are refused and not dropped, and an empty pin matches nothing.
    const std::vector<std::pair<std::string, bool>> pins = {
        {abc, true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
        {"BA 78 16 BF 8F 01 CF EA 41 41 40 DE 5D AE 22 23 B0 03 61 A3 96 17 7A 9C B4 10 FF 61 F2 00 15 AD", true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", false},    // a digit short
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", false},   // another one
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0", false},  // a digit more
        {"xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", false},  // not a pin
        {"", false},
    };
    for (const auto& [pin, matches] : pins) EXPECT_EQ(PinMatches(pin, abc), matches) << pin;
}

// The log's settings belong to the whole process, so TearDown turns logging and rotation off again
// for the tests that follow. The process id in the file name keeps test programs running side by
// side apart.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() / ("orvane-wire-log-" + std::to_string(::getpid()));
        std::filesystem::remove(path_);
        SetLogFile(path_.string());
    }
    void TearDown() override {
        SetLogEnabled(false);
        SetLogRotation(0, 5);
        std::filesystem::remove(path_);
        for (int n = 1; n <= 5; ++n) std::filesystem::remove(Aged(n));
    }
    // A higher number is an older file: .1 is the one moved aside last.
    std::filesystem::path Aged(int n) const { return path_.string() + "." + std::to_string(n); }
    // A missing file reads as an empty string, so a test can compare the text without checking
    // first that anything was logged.
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path path_;
};

TEST_F(LogFile, ReceivedFrameLogsItsSequenceOnlyWhenOn) {
    const Bytes env = SetOutStream("Foo", {});
    const Bytes frame = SendAndCapture(env);
    // Off comes first and both rounds share one file, so the single sequence expected below also
    // proves that the first round wrote nothing.
    for (bool on : {false, true}) {
        SetLogEnabled(on);
        auto [a, b] = Pair();
        // No writer thread is needed, as this small frame fits in the socket's buffer. The sending
        // end stays open, so ReceiveStream must return once the frame is complete and not wait for
        // the end of the stream.
        a.WriteAll(frame.data(), frame.size());
        ASSERT_TRUE(ReceiveStream(b).has_value());
    }
    const std::string n = std::to_string(frame.size() - 24);
    EXPECT_EQ(Read(), "ReceiveStream\r\nStreamBegin:StreamBegin\r\nSysVer:Local\r\nStreamSize=" + n +
                          "\r\n完成接收" + n + "\r\n");
}

TEST_F(LogFile, RejectedFramesSayWhy) {
    SetLogEnabled(true);
    const Bytes frame = SendAndCapture(SetOutStream("Foo", {}));
    struct Case {
        Bytes bytes;
        const char* line;
    };
    // 2^62 is a positive length far above what is accepted, and the next one is -2 as a signed
    // number. Both need the explicit 8 because of their raw bytes.
    Bytes huge = "StreamBeginLocal" + Bytes("\x40\x00\x00\x00\x00\x00\x00\x00", 8);
    Bytes negative = "StreamBeginLocal" + Bytes("\xff\xff\xff\xff\xff\xff\xff\xfe", 8);
    const std::vector<Case> cases = {
        {"streambegin" + frame.substr(11), "开始标志错误，数据将丢弃"},
        {"StreamBeginLOCAL" + frame.substr(16), "版本错误，数据将丢弃"},
        {"StreamBeginRemot" + frame.substr(16), "版本错误，数据将丢弃"},
        {huge, "数据长度错误，数据将丢弃"},
        {negative, "数据长度错误，数据将丢弃"},
    };
    for (const auto& c : cases) {
        // Starting each case without a file means a line found below was written by this case. It
        // relies on the logger creating the file again at the same path.
        std::filesystem::remove(path_);
        auto [a, b] = Pair();
        a.WriteAll(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(ReceiveStream(b).has_value());
        EXPECT_NE(Read().find(std::string(c.line) + "\r\n"), std::string::npos) << c.line;
    }
}

// A full log moves aside before the line that would overfill it: every line is kept whole in
// exactly one file, the newest in the log itself, and only as many old files as asked.
TEST_F(LogFile, AFullLogMovesAsideKeepingTheNewestFiles) {
    SetLogRotation(1000, 2);
    // TearDown of an earlier test leaves logging off, so it is the second argument that gets these
    // lines written. Ten lines are 910 bytes, and an eleventh would make 1001, one over the limit.
    for (int i = 0; i < 50; ++i) WriteLog("line" + std::to_string(1000 + i) + ":" + std::string(80, 'x'), true);
    // 91 bytes a line: ten lines fill a file; 50 lines make five files, of which three stay.
    EXPECT_FALSE(std::filesystem::exists(Aged(3)));
    std::vector<std::string> kept;
    // Going from oldest to newest puts the lines in the order they were written: 1020 to 1029,
    // 1030 to 1039, then 1040 to 1049 in the log itself.
    for (const auto& f : {Aged(2), Aged(1), path_}) {
        ASSERT_TRUE(std::filesystem::exists(f)) << f;
        EXPECT_LE(std::filesystem::file_size(f), 1000u) << f;
        std::ifstream in(f, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) kept.push_back(line.substr(0, 8));
    }
    ASSERT_EQ(kept.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(kept[static_cast<std::size_t>(i)], "line" + std::to_string(1020 + i));
    // Without a limit the log only grows.
    SetLogRotation(0, 2);
    // Each line is 102 bytes with its line end, so these add 2040 to the 910 already there.
    for (int i = 0; i < 20; ++i) WriteLog(std::string(100, 'y'), true);
    EXPECT_GT(std::filesystem::file_size(path_), 2000u);
}

TEST_F(LogFile, ConcurrentAppendsStayWholeLines) {
    SetLogEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            // Each thread writes its own letter after its own digit, so a line mixed from two
            // threads gives itself away. The fixed offsets below need the thread number to stay a
            // single digit.
            for (int i = 0; i < 200; ++i) WriteLog("thread" + std::to_string(t) + ":" + std::string(100, 'a' + t));
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream in(Read());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 8 + 100 + 1u) << line;  // "threadN:" + payload + "\r"
        // The digit at index 6 gives the expected letter: thread 3 must have written only 'd'.
        EXPECT_EQ(line.substr(8, 100), std::string(100, line[6] - '0' + 'a'));
    }
    // Whole lines are not enough: the count shows that no append was lost or overwritten by
    // another thread.
    EXPECT_EQ(count, 8 * 200);
}

}  // namespace
}  // namespace orvane::protocol
