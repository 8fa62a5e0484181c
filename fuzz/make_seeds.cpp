// Writes the binary seeds of fuzz/corpus/ (frames, envelopes, packets, record lists) from the
// wire module itself, so the seeds follow the formats. Usage: make_seeds CORPUS_DIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "protocol/cipher.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "protocol/frame.h"
#include "protocol/records.h"

using namespace orvane::protocol;
namespace fs = std::filesystem;

namespace {

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    // The temporary stream is flushed and closed at the end of this statement, and an existing
    // seed of the same name is overwritten.
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string Frame(const std::string& envelope) {
    const Bytes payload = EncodePayload(envelope);
    std::string f(kStreamBegin);
    f += SysVer;
    // The payload length takes eight bytes, highest first, unlike the little-endian numbers of
    // ByteWriter: 300 bytes end in 01 2C after six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8)
        f.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
    return f + payload;
}

Bytes Packet() {
    TDataSet ds;
    ds.AddColumn("ID", TFieldType::Integer);
    ds.AddColumn("姓名", TFieldType::String, 20);
    ds.AddColumn("金额", TFieldType::BCD, 8);
    ds.AddColumn("备注", TFieldType::Memo);
    // The rows differ on purpose: IDs run -1, 0, 1, the middle name is empty, and the last row's
    // amount is never assigned.
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.SetInteger(0, i - 1);
        ds.SetString(1, i == 1 ? "" : "张三");
        if (i != 2) ds.SetString(2, "-12.50");
        ds.SetString(3, "memo");
        ds.Post();
    }
    return ds.SaveToBytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds CORPUS_DIR\n";
        return 2;
    }
    // Done before the first EncodePayload, as fuzz_frame does before it decodes.
    InitCrypto();
    const fs::path root = argv[1];
    const Bytes login =
        SetOutStream("Login", {TTransfeParam::String("1"), TTransfeParam::String("0123ABCD")});
    // Puts one parameter of each of six kinds into a single envelope, so one seed reaches several
    // decoding branches.
    const Bytes mixed =
        SetOutStream("GetPage", {TTransfeParam::Result(kResultOk), TTransfeParam::Bool(true),
                                 TTransfeParam::String("张三"), TTransfeParam::Stream("\x01\x02"),
                                 TTransfeParam::Integer(-7), TTransfeParam::DateTime(46000.5)});
    Write(root / "envelope", "login", login);
    Write(root / "envelope", "mixed", mixed);
    Write(root / "envelope", "empty", SetOutStream("GetDBDate", {}));

    // fuzz_frame: first byte even = a connection's bytes, odd = a payload alone.
    Write(root / "frame", "login", "\x00" + Frame(login));
    // The leading zero byte is even, so fuzz_frame strips it and sends the rest through a socket
    // to ReceiveStream.
    Write(root / "frame", "mixed", std::string(1, '\0') + Frame(mixed));
    // The odd first byte selects DecodePayload, so the payload goes in bare, without marker,
    // version or length.
    Write(root / "frame", "payload", "\x01" + EncodePayload(mixed));
    Write(root / "frame", "bad_marker", std::string(1, '\0') + "StreamBegix" + "Local");

    Write(root / "dataset", "packet", Packet());
    // A packet with a column but no rows, for the path where the walk over records ends at once.
    TDataSet empty;
    empty.AddColumn("A", TFieldType::String, 4);
    Write(root / "dataset", "no_rows", empty.SaveToBytes());

    // fuzz_records gives every seed to both readers, so each of these lists also tests how the
    // other reader takes a foreign layout.
    Write(root / "records", "dicts", DictsToStream({{"Sex", "1", "男"}, {"Sex", "2", "女"}}));
    Write(root / "records", "columns",
          ColumnsSetsToStream(
              {{"姓名", "1", "1", "80", "", "姓名"}, {"ID", "0", "0", "40", "0.00", "编号"}}));
    Write(root / "records", "none", DictsToStream({}));
    return 0;
}
