// TLS around the frames: a server that makes and keeps its own certificate, clients that pin
// it and refuse any other, and no falling back to plain TCP on either side.

#include <gcrypt.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/cipher.h"
#include "protocol/frame.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::SocketError;
using protocol::TTransfeParam;



std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The SHA-256 of the certificate's DER bytes, read from the PEM file without OpenSSL.
std::string Sha256OfPem(const std::filesystem::path& pem) {
    std::ifstream in(pem);
    std::string line, base64;
    while (std::getline(in, line)) {
        if (line.rfind("-----", 0) != 0) base64 += line;
    }
    const std::string der = protocol::Base64Decode(base64);
    unsigned char md[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, md, der.data(), der.size());
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : md) out += {digits[b >> 4], digits[b & 15], ':'};
    out.pop_back();
    return out;
}

TEST(Tls, PinnedClientsAreServedAndEveryOtherClientIsRefused) {
    TestServer server("[Host]\nIsLog=1\nTls=1\n");
    const std::string fingerprint = server.daemon().TlsFingerprint();
    ASSERT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_NE(server.ReadLog().find("TlsFingerprint:" + fingerprint + "\r\n"), std::string::npos);

    // The pin as shown, and as an administrator may type it.
    std::string typed;
    for (char c : fingerprint) {
        if (c != ':') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const std::string& pin : {fingerprint, typed}) {
        EXPECT_EQ(CallOnce(server.port(), "Pinned", {}, {true, pin}).command, "Pinned") << pin;
    }
    // A request of many TLS records arrives whole.
    const Answer big = CallOnce(server.port(), "Big", {TTransfeParam::String(std::string(300000, 'b'))}, {true, typed});
    EXPECT_EQ(big.command, "Big");

    const std::size_t served = Count(server.ReadLog(), "ParserStream\r\n");
    ASSERT_EQ(served, 3u);

    // A different certificate is refused before anything is sent, and the message names the
    // fingerprint found.
    std::string wrong = fingerprint;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    try {
        CallOnce(server.port(), "Login", {TTransfeParam::String("1")}, {true, wrong});
        ADD_FAILURE() << "a wrong pin was accepted";
    } catch (const SocketError& e) {
        EXPECT_NE(std::string(e.what()).find("TlsPin 不符"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(fingerprint), std::string::npos) << e.what();
    }
    // TLS without a pin is not attempted at all.
    EXPECT_THROW(CallOnce(server.port(), "NoPin", {}, {true, ""}), SocketError);
    // A plain client gets no answer.
    EXPECT_THROW(CallOnce(server.port(), "Plain"), SocketError);

    const std::string log = server.ReadLog();
    EXPECT_EQ(Count(log, "ParserStream\r\n"), served);
    EXPECT_NE(log.find("Exception:TLS 握手失败"), std::string::npos);
}

TEST(Tls, APinnedClientNeverFallsBackToPlain) {
    TestServer plain;
    try {
        CallOnce(plain.port(), "Pinned", {}, {true, std::string(64, 'A')});
        ADD_FAILURE() << "a plain server answered a TLS client";
    } catch (const SocketError& e) {
        EXPECT_NE(std::string(e.what()).find("TLS 握手失败"), std::string::npos) << e.what();
    }
}

TEST(Tls, TheServerMakesItsKeyOnceAndShowsItsFingerprint) {
    TempDir dir;
    WriteScripts(dir.path() / "Ext");
    std::ofstream(dir.path() / "Server.ini") << "[Host]\nTls=1\nTlsCertificate=Site.crt\nTlsKey=Site.key\n";
    const auto cert = dir.path() / "Site.crt", key = dir.path() / "Site.key";

    std::string first;
    {
        server::Daemon daemon;
        daemon.Start(dir.str(), 0);
        first = daemon.TlsFingerprint();
        EXPECT_EQ(CallOnce(daemon.Port(), "Pinned", {}, {true, first}).command, "Pinned");
        daemon.Stop();
    }
    EXPECT_EQ(Sha256OfPem(cert), first);
    EXPECT_EQ(std::filesystem::status(key).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        server::Daemon again;
        again.Start(dir.str(), 0);
        EXPECT_EQ(again.TlsFingerprint(), first);  // the same pair, so pins stay valid
        again.Stop();
    }
    const Outcome shown = RunCommand(std::string(ORVANE_BIN_DIR) + "/Server --home " + dir.str() + " --tls-fingerprint");
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_EQ(shown.out, first + "\n");

    // Half a pair is an error, never a reason to make up the other half.
    std::filesystem::remove(key);
    server::Daemon half;
    EXPECT_THROW(half.Start(dir.str(), 0), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(key));
}

TEST(Tls, OrvaneCallTakesThePin) {
    TestServer server("[Host]\nTls=1\n");
    const std::string call = std::string(ORVANE_BIN_DIR) + "/orvane-call --port " + std::to_string(server.port());
    const std::string fingerprint = server.daemon().TlsFingerprint();

    const Outcome pinned = RunCommand(call + " --tls-pin " + fingerprint + " Pinned");
    EXPECT_EQ(pinned.code, 0) << pinned.out;
    EXPECT_NE(pinned.out.find("Command: Pinned"), std::string::npos) << pinned.out;

    std::string wrong = fingerprint;
    wrong.front() = wrong.front() == 'A' ? 'B' : 'A';
    const Outcome refused = RunCommand(call + " --tls-pin " + wrong + " Pinned");
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_NE(refused.out.find("TlsPin 不符"), std::string::npos) << refused.out;

    const Outcome plain = RunCommand(call + " Pinned");
    EXPECT_EQ(plain.code, 1) << plain.out;
}

}  // namespace
}  // namespace orvane::test
