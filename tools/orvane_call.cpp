// orvane-call: sends one command to a server and prints the answer.
//   orvane-call [--host H] [--port P] [--key PHRASE] [--tls-pin HEX] [--out-dir DIR]
//               [--user KEY --password TEXT] COMMAND [ARG...]
// With --tls-pin, it speaks TLS and accepts only the server whose certificate has that
// SHA-256 fingerprint (Server --tls-fingerprint prints it).
// With --user, it logs in first and appends the session token to commands that need one.
// ARG is kind:value with kind s (string), i (integer), b (bool: 1/0/true/false),
// d (date-time "yyyy-mm-dd hh:mm:ss" or a day number), f (stream read from a file),
// p (a one-row data-set packet of text columns: "Name=体检科;Memo=x").

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <gcrypt.h>
#include <strings.h>

#include "protocol/cipher.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "protocol/version_note.h"
#include "protocol/frame.h"
#include "protocol/socket.h"

using namespace orvane::protocol;

namespace {

// Ends the process with status 2 and does not return, which is why ParseArg may close with a call
// to it instead of a return value. A failed exchange or a failure answer makes main return 1, so a
// script can tell a wrong command line from a failed call. An empty why prints the usage text
// alone.
[[noreturn]] void Usage(const std::string& why) {
    if (!why.empty()) std::cerr << "orvane-call: " << why << "\n";
    std::cerr << "Usage: orvane-call [--host H] [--port P] [--key PHRASE] [--tls-pin HEX] [--out-dir DIR]\n"
                 "                   [--user KEY --password TEXT] COMMAND\n"
                 "                   [s:TEXT|i:NUM|b:BOOL|d:DATETIME|f:FILE|p:COL=VALUE;COL=VALUE ...]\n";
    std::exit(2);
}

// Three matched numbers are enough: 2026-03-05 means midnight because h, m and s start at zero. A
// day number such as 46000.5 matches one field at most and falls through to stod, which throws on
// text that is no number.
double ParseDateTime(const std::string& v) {
    int Y, M, D, h = 0, m = 0, s = 0;
    if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d", &Y, &M, &D, &h, &m, &s) >= 3) {
        return DateTimeFromParts(Y, M, D, h, m, s);
    }
    return std::stod(v);
}

TTransfeParam ParseArg(const std::string& arg) {
    // The first colon alone splits, so a value may hold more of them: d:2026-01-02 08:30:00 gives
    // kind d and the whole date-time as the value.
    const auto colon = arg.find(':');
    if (colon == std::string::npos) Usage("argument without a kind: " + arg);
    const std::string kind = arg.substr(0, colon), value = arg.substr(colon + 1);
    if (kind == "s") return TTransfeParam::String(value);
    if (kind == "i") return TTransfeParam::Integer(std::stoi(value));
    if (kind == "b") return TTransfeParam::Bool(value == "1" || value == "true" || value == "True");
    if (kind == "d") return TTransfeParam::DateTime(ParseDateTime(value));
    if (kind == "p") {
        TDataSet ds;
        std::vector<std::string> values;
        std::stringstream ss(value);
        std::string pair;
        while (std::getline(ss, pair, ';')) {
            const auto eq = pair.find('=');
            if (eq == std::string::npos) Usage("packet value without '=': " + pair);
            // Column and value get the same index, which the SetString loop below relies on. Here
            // too the first sign splits: p:Name=A;Memo=x=y gives the columns Name and Memo with
            // the values A and x=y.
            ds.AddColumn(pair.substr(0, eq), TFieldType::String, 4000);
            values.push_back(pair.substr(eq + 1));
        }
        ds.Append();
        for (std::size_t c = 0; c < values.size(); ++c) ds.SetString(static_cast<int>(c), values[c]);
        ds.Post();
        return StreamToVariant(ds.SaveToBytes());
    }
    if (kind == "f") {
        std::ifstream in(value, std::ios::binary);
        if (!in) Usage("cannot read " + value);
        std::ostringstream ss;
        ss << in.rdbuf();
        return StreamToVariant(ss.str());
    }
    Usage("unknown kind " + kind);
}

std::string Hex(std::string_view bytes, std::size_t max) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        // Without the cast a byte of 0x80 or more would be negative where char is signed, and the
        // shift would index before the digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    if (bytes.size() > max) out += "...";
    return out;
}

// The upper-case hex MD5 the client sends for a password.
std::string Md5Hex(const std::string& text) {
    // With --user the login digest is computed before Exchange sends anything, so this may be the
    // first use of libgcrypt in the process.
    InitCrypto();
    unsigned char d[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, d, text.data(), text.size());
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : d) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// Commands a client sends before logging in carry no session token.
bool NeedsToken(const std::string& command) {
    for (const char* open : {"GetConnDB", "GetDBDate", "GetCommonSets", "GetDict", "Login", "GetFileInfo", "GetFile"}) {
        // Case is ignored, so LOGIN counts as Login. A command outside the list gets the token.
        if (strcasecmp(open, command.c_str()) == 0) return false;
    }
    return true;
}

// Each call makes a connection of its own, so the login and the command after it are joined by the
// token alone. name receives the command name the answer carries, which main prints and uses in
// file names.
TTransfeParams Exchange(const std::string& host, int port, const Transport& transport, const WireOptions& wire,
                        const std::string& command, const TTransfeParams& in, std::string& name) {
    Socket conn = Socket::Connect(host, static_cast<std::uint16_t>(port), 10000, transport);
    SendStream(conn, SetOutStream(command, in), wire);
    auto answer = ReceiveStream(conn, wire);
    if (!answer) throw std::runtime_error("the server's answer was rejected");
    TTransfeParams out;
    GetInParams(*answer, name, out);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", out_dir, user, password;
    int port = 1311;
    WireOptions wire;
    Transport transport;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value it returns, so the loop's own step then goes on to the next
        // option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--host") host = next();
        else if (a == "--port") port = std::stoi(next());
        else if (a == "--key") wire.key = next();
        else if (a == "--tls-pin") transport = {true, next()};
        else if (a == "--out-dir") out_dir = next();
        else if (a == "--user") user = next();
        else if (a == "--password") password = next();
        else if (a == "--help" || a == "-h") Usage("");
        else break;
    }
    if (i >= argc) Usage("no command given");
    const std::string command = argv[i++];
    TTransfeParams in;
    for (; i < argc; ++i) in.push_back(ParseArg(argv[i]));

    std::string name;
    TTransfeParams out;
    try {
        if (!user.empty() && NeedsToken(command)) {
            std::string login_name;
            const TTransfeParams login = Exchange(host, port, transport, wire, "Login",
                                                  {TTransfeParam::String(user), TTransfeParam::String(Md5Hex(password))},
                                                  login_name);
            if (!IsSuccess(login)) throw std::runtime_error("login failed: " + FailureMessage(login));
            // A successful Login answer carries the token as its last value, and the command must
            // carry it last too, after the caller's own arguments.
            in.push_back(login.back());  // the session token
        }
        out = Exchange(host, port, transport, wire, command, in, name);
    } catch (const std::exception& e) {
        std::cerr << "orvane-call: " << e.what() << "\n";
        return 1;
    }

    std::cout << "Command: " << name << "\nValues: " << out.size() << "\n";
    for (std::size_t k = 0; k < out.size(); ++k) {
        const TTransfeParam& p = out[k];
        std::cout << "[" << k << "] ";
        switch (p.DataKind) {
            case DKResult: std::cout << "DKResult " << p.Number; break;
            case DKBool: std::cout << "DKBool " << (p.AsBool() ? "true" : "false"); break;
            case DKString: std::cout << "DKString " << p.Text; break;
            case DKInteger: std::cout << "DKInteger " << p.Number; break;
            case DKDateTime: std::cout << "DKDateTime " << DateTimeText(p.Date); break;
            case DKStream:
                std::cout << "DKStream " << p.Size << " bytes: " << Hex(p.Text, 32);
                if (!out_dir.empty()) {
                    // The index keeps several streams of one answer apart: the third value of
                    // GetFile goes to DIR/GetFile.2.bin. The folder has to exist, since ofstream
                    // creates none.
                    const std::string file = out_dir + "/" + name + "." + std::to_string(k) + ".bin";
                    std::ofstream(file, std::ios::binary) << p.Text;
                    std::cout << " -> " << file;
                }
                break;
            // std::hex stays in force on the stream, so decimal output is restored for the values
            // that follow.
            default: std::cout << "kind 0x" << std::hex << int(p.DataKind) << std::dec; break;
        }
        std::cout << "\n";
    }
    // A failure answer has already been printed in full like any other; here it is also reported
    // on the error stream and in the exit status.
    if (IsFailure(out)) {
        std::cerr << "orvane-call: " << FailureMessage(out) << "\n";
        return 1;
    }
    return 0;
}
