/*
 * Checks signing at two levels. The first tests call the library directly: published vectors fix
 * the exact bytes, then changed files, signatures and keys must each fail to verify. The later
 * ones run orvane-sign through a shell in a folder of their own and judge it by exit code,
 * captured output and the files it leaves. Both levels meet where the library decodes and verifies
 * what the tool wrote. Files and plain messages have separate signing calls whose signatures are
 * not interchangeable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/signature.h"

// Publisher signatures: the library against the published Ed25519 vectors, and orvane-sign run
// as the program a publisher uses.

namespace orvane::protocol {
namespace {

namespace fs = std::filesystem;

// HexDecode wants the expected byte count; half the number of digits makes it fit whatever vector
// is passed, including the empty message.
Bytes Hex(const std::string& text) {
    return HexDecode(text, text.size() / 2);
}

TEST(SignatureTest, MatchesThePublishedEd25519Vectors) {
    struct Vector {
        const char* seed;
        const char* pub;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
         "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
         "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.pub);
        // A secret key is the 32-byte seed followed by its 32-byte public key, which is why
        // PublicKeyOf needs nothing else.
        const Bytes secret = Hex(v.seed) + Hex(v.pub);
        // Ed25519 signing uses no randomness, so the signature can be compared byte for byte.
        EXPECT_EQ(HexEncode(Sign(secret, Hex(v.message))), v.signature);
        EXPECT_EQ(PublicKeyOf(secret), Hex(v.pub));
        EXPECT_TRUE(Verify(Hex(v.pub), Hex(v.message), Hex(v.signature)));
    }
}

TEST(SignatureTest, AnyChangedByteOfAFileFailsVerification) {
    const SigningKeyPair pair = GenerateSigningKey();
    ASSERT_EQ(pair.secret.size(), kSecretKeySize);
    ASSERT_EQ(pair.public_key.size(), kPublicKeySize);
    EXPECT_EQ(PublicKeyOf(pair.secret), pair.public_key);
    // Larger than what one plain signature carries.
    const Bytes file(3 * 1024 * 1024 + 7, 'x');
    const Bytes sig = SignFile(pair.secret, file);
    ASSERT_TRUE(VerifyFile(pair.public_key, file, sig));
    EXPECT_TRUE(VerifyFile(pair.public_key, "", SignFile(pair.secret, "")));

    // First, middle and last byte: a digest that missed either end of a large file would be
    // caught.
    for (std::size_t at : {std::size_t{0}, file.size() / 2, file.size() - 1}) {
        Bytes changed = file;
        changed[at] ^= 1;
        EXPECT_FALSE(VerifyFile(pair.public_key, changed, sig)) << at;
    }
    // An Ed25519 signature has two 32-byte halves; 0 lies in the first, 40 and the last byte in
    // the second.
    for (std::size_t at : {std::size_t{0}, std::size_t{40}, kSignatureSize - 1}) {
        Bytes changed = sig;
        changed[at] ^= 1;
        EXPECT_FALSE(VerifyFile(pair.public_key, file, changed)) << at;
    }
    EXPECT_FALSE(VerifyFile(GenerateSigningKey().public_key, file, sig));  // another key
    EXPECT_FALSE(VerifyFile(pair.public_key, file + "y", sig));          // appended
    EXPECT_FALSE(VerifyFile(pair.public_key, file, sig.substr(1)));      // short
    // The length is right here, so the refusal has to come from the check itself.
    EXPECT_FALSE(VerifyFile(pair.public_key, file, Bytes(kSignatureSize, '\0')));
    EXPECT_FALSE(VerifyFile(pair.public_key.substr(1), file, sig));
    // A file signature is no plain signature of the file, nor the other way round.
    const Bytes small = "small file";
    EXPECT_FALSE(Verify(pair.public_key, small, SignFile(pair.secret, small)));
    EXPECT_FALSE(VerifyFile(pair.public_key, small, Sign(pair.secret, small)));
    // Plain signatures stop at their limit instead of failing inside the library.
    EXPECT_THROW(Sign(pair.secret, Bytes(kMaxPlainMessage + 1, 'x')), std::runtime_error);
    // Verify answers false for an oversized message, where Sign throws.
    EXPECT_FALSE(Verify(pair.public_key, Bytes(kMaxPlainMessage + 1, 'x'), sig));
}

TEST(SignatureTest, KeyHalvesThatDoNotBelongTogetherAreRefused) {
    const SigningKeyPair a = GenerateSigningKey(), b = GenerateSigningKey();
    // The seed of one pair with the public half of another has the right size, so only deriving
    // the public key from the seed and comparing can expose it.
    EXPECT_THROW(PublicKeyOf(a.secret.substr(0, 32) + b.public_key), std::runtime_error);
    EXPECT_THROW(Sign(a.secret.substr(1), "m"), std::runtime_error);
}

// Either case and surrounding whitespace are accepted, so a key file may end in a newline. An odd
// digit, a letter outside hex, too many bytes or none at all throw: the result has exactly the
// size asked for.
TEST(SignatureTest, HexTextIsExact) {
    EXPECT_EQ(HexEncode(std::string("\x00\xff\x10", 3)), "00ff10");
    EXPECT_EQ(HexDecode(" 00FF10\n", 3), std::string("\x00\xff\x10", 3));
    EXPECT_THROW(HexDecode("00ff1", 3), std::runtime_error);
    EXPECT_THROW(HexDecode("00ff1g", 3), std::runtime_error);
    EXPECT_THROW(HexDecode("00ff1000", 3), std::runtime_error);
    EXPECT_THROW(HexDecode("", 3), std::runtime_error);
}

// ---- orvane-sign

class SignToolTest : public ::testing::Test {
  protected:
    // Process id and test name keep tests that run at the same time out of each other's folders.
    // Anything left under that name is removed first, because a stray key would change what keygen
    // and sign do.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvane-sign-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool in the test folder; its exit code.
    int Run(const std::string& args) {
        // The cd comes first, so the tool's default file names and out.txt land in the test
        // folder. Each run overwrites out.txt, so read it before the next one. The arguments are
        // unquoted and the shell splits them into words.
        const std::string cmd = "cd '" + dir_.string() + "' && '" ORVANE_BIN_DIR "/orvane-sign' " + args +
                                " >out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        // -1 stands for a shell that did not end normally; no exit code can equal it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A missing file reads as empty text, not as an error.
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The temporary stream is closed at the end of the statement, so the tool started next sees
    // the complete file.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    fs::path dir_;
};

TEST_F(SignToolTest, KeygenSignVerifyAndAFlippedByteFails) {
    ASSERT_EQ(Run("keygen"), 0) << Read("out.txt");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "orvane-publisher.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the secret half is the publisher's alone
    const Bytes pub = HexDecode(Read("orvane-publisher.pub"), kPublicKeySize);
    // The key files hold hex text; the secret one also contains the public half, which must match
    // the .pub file.
    EXPECT_EQ(PublicKeyOf(HexDecode(Read("orvane-publisher.key"), kSecretKeySize)), pub);
    // A second keygen never replaces the key.
    const std::string key = Read("orvane-publisher.key");
    EXPECT_NE(Run("keygen"), 0);
    EXPECT_EQ(Read("orvane-publisher.key"), key);

    const std::string program(300000, '\x7f');
    Write("Client", program);
    ASSERT_EQ(Run("sign Client"), 0) << Read("out.txt");
    const Bytes sig = HexDecode(Read("Client.sig"), kSignatureSize);
    EXPECT_TRUE(VerifyFile(pub, program, sig));  // what the client checks
    EXPECT_EQ(Run("verify Client"), 0) << Read("out.txt");

    Bytes flipped = program;
    // One bit changes and the size stays the same, so only the content can give it away.
    flipped[123456] ^= 0x20;
    Write("Client", flipped);
    EXPECT_EQ(Run("verify Client"), 1);
    EXPECT_NE(Read("out.txt").find("does not verify"), std::string::npos) << Read("out.txt");

    // Signing again replaces the signature; another key's signature fails under this key.
    ASSERT_EQ(Run("sign Client"), 0);
    EXPECT_EQ(Run("verify Client"), 0);
    ASSERT_EQ(Run("keygen other"), 0);
    // This overwrites Client.sig, so from here on the default public key fails with 1 and
    // other.pub succeeds.
    ASSERT_EQ(Run("sign --key other.key Client"), 0);
    EXPECT_EQ(Run("verify Client"), 1);
    EXPECT_EQ(Run("verify --pub other.pub Client"), 0);
    // A signature file that does not exist counts as a failed check, exit code 1, not as the 2
    // used for wrong usage or an unusable key.
    EXPECT_EQ(Run("verify --pub other.pub Client Missing.sig"), 1);
}

TEST_F(SignToolTest, RefusesWhatItCannotUse) {
    Write("Client", "x");
    EXPECT_EQ(Run("sign Client"), 2);  // no key in the folder
    Write("orvane-publisher.key", "not a key\n");
    EXPECT_EQ(Run("sign Client"), 2);
    // Neither failed attempt may leave a signature file behind.
    EXPECT_FALSE(fs::exists(dir_ / "Client.sig"));
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("frobnicate"), 2);
}

}  // namespace
}  // namespace orvane::protocol
