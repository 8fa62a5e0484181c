// orvane-sign: the publisher's Ed25519 key pair and the signatures of published client programs.
//   orvane-sign keygen [NAME]                 NAME.key (secret, mode 0600) and NAME.pub
//   orvane-sign sign [--key KEY] FILE...      FILE.sig beside each FILE
//   orvane-sign verify [--pub PUB] FILE [SIG] exit 0 when SIG (default FILE.sig) signs FILE
// NAME defaults to "orvane-publisher"; KEY and PUB to that name's files in the current folder.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/signature.h"
#include "protocol/version_note.h"

namespace {

namespace p = orvane::protocol;

constexpr const char* kDefaultName = "orvane-publisher";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Never replaces a file: an existing key may be the only copy of a publisher's key.
void WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// The signature replaces an older one of the same file.
void WriteFile(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".part";
    ::unlink(tmp.c_str());
    WriteNewFile(tmp, text, 0644);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

int Usage() {
    std::cerr << "Usage: orvane-sign keygen [NAME]\n"
                 "       orvane-sign sign [--key KEY] FILE...\n"
                 "       orvane-sign verify [--pub PUB] FILE [SIG]\n";
    return 2;
}

// Takes "--flag VALUE" out of args, or the default.
std::string Option(std::vector<std::string>& args, const std::string& flag, const std::string& fallback) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == flag) {
            std::string v = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return v;
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (mode == "keygen") {
            if (args.size() > 1) return Usage();
            const std::string name = args.empty() ? kDefaultName : args[0];
            const p::SigningKeyPair pair = p::GenerateSigningKey();
            WriteNewFile(name + ".key", p::HexEncode(pair.secret) + "\n", 0600);
            WriteNewFile(name + ".pub", p::HexEncode(pair.public_key) + "\n", 0644);
            std::cout << name << ".key: the secret key (keep it off the server)\n"
                      << name << ".pub: the public key (built into the client)\n";
            return 0;
        }
        if (mode == "sign") {
            const std::string key_file = Option(args, "--key", std::string(kDefaultName) + ".key");
            if (args.empty()) return Usage();
            const p::Bytes secret = p::HexDecode(ReadFile(key_file), p::kSecretKeySize);
            p::PublicKeyOf(secret);
            for (const std::string& file : args) {
                WriteFile(file + ".sig", p::HexEncode(p::SignFile(secret, ReadFile(file))) + "\n");
                std::cout << file << ".sig\n";
            }
            return 0;
        }
        if (mode == "verify") {
            const std::string pub_file = Option(args, "--pub", std::string(kDefaultName) + ".pub");
            if (args.empty() || args.size() > 2) return Usage();
            const std::string sig_file = args.size() == 2 ? args[1] : args[0] + ".sig";
            const p::Bytes pub = p::HexDecode(ReadFile(pub_file), p::kPublicKeySize);
            p::Bytes sig;
            try {
                sig = p::HexDecode(ReadFile(sig_file), p::kSignatureSize);
            } catch (const std::exception& e) {
                std::cerr << "orvane-sign: " << sig_file << ": " << e.what() << "\n";
                return 1;
            }
            if (!p::VerifyFile(pub, ReadFile(args[0]), sig)) {
                std::cerr << "orvane-sign: " << args[0] << ": the signature does not verify\n";
                return 1;
            }
            std::cout << args[0] << ": signature valid\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "orvane-sign: " << e.what() << "\n";
        return mode == "verify" ? 1 : 2;
    }
    return Usage();
}
