/*
 * Drives the client's remote calls against a test peer on the loopback address and checks both
 * directions: the commands and values that leave the client, and the results or error texts that
 * come back. The CallsTest fixture owns the peer; a test first installs an answer with SetAnswer
 * or SetResponder, then makes the call, then reads what was sent from peer.Requests(). Host, port,
 * session token and system code page are program-wide, so the fixture sets them before each test.
 * Requests add up within one test, which the fixed indexes and counts rely on. The last part
 * covers GetFile, whose errors carry no prefix and whose progress depends on the size of the
 * answer frame.
 */
#include "client/core/calls.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <random>

#include "client/core/call_server.h"
#include "client/core/get_file.h"
#include "protocol/codepage.h"
#include "protocol/frame.h"
#include "protocol/records.h"
#include "tests/client/test_peer.h"

namespace orvane::client {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

// A std::string, so that the tests can join it with literals by + and search for it with rfind.
const std::string kPrefix(kNetErrorPrefix);

// The text of the CallError that f raises ("" when it raises none).
template <typename F>
std::string ErrorOf(F&& f) {
    // Only CallError is caught. An error of another type leaves the helper and fails the test, so
    // comparing the text also checks the type that callers have to catch.
    try {
        f();
    } catch (const CallError& e) {
        return e.what();
    }
    return {};
}

// Turns typed values into their texts so that a whole request compares with one list of strings.
// The type of a value is lost here: an Integer and a String with the same text compare equal.
std::vector<std::string> Texts(const TTransfeParams& in) {
    std::vector<std::string> out;
    for (const auto& p : in) out.push_back(p.ValueText());
    return out;
}

// googletest builds a new fixture object for each test, so each one starts with a peer of its own
// and an empty request list.
class CallsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServerHost = "127.0.0.1";
        ServerPort = peer.port();
        // A token kept by a Login in an earlier test would otherwise be sent as the last value of
        // the calls made here.
        SessionToken.clear();
        protocol::SetSystemCodePage("UTF-8");
    }
    // Some tests switch to GBK. The code page is program-wide, so it is put back for tests that do
    // not use this fixture as well.
    void TearDown() override { protocol::SetSystemCodePage("UTF-8"); }

    test::TestPeer peer;
};

// A loopback port that nothing listens on.
std::uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the system choose a free port. getsockname then
    // writes the chosen port back into addr. As listen is not called and the socket is closed, a
    // connection to that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order, while ServerPort takes it in host order.
    return ntohs(addr.sin_port);
}

// Uses no fixture, since the point is a server that is not there. It therefore sets host and port
// itself.
TEST(CallServerTest, StoppedServerFailsAtOnceWithThePrefix) {
    ServerHost = "127.0.0.1";
    ServerPort = ClosedPort();
    const std::string error = ErrorOf([] { GetDBDate(); });
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with the
    // prefix" and npos means it does not.
    EXPECT_EQ(error.rfind(kPrefix, 0), 0u) << error;
    // The prefix alone is not enough; some text about the cause must follow it.
    EXPECT_GT(error.size(), kPrefix.size());
    EXPECT_EQ(ErrorOf([] { GetPage({"Users", ""}); }).rfind(kPrefix, 0), 0u);
    // The download reports the socket's own text, without the prefix.
    const std::string download =
        ErrorOf([] { GetFile("ClientUpgrade\\Client.exe", DownloadProgress{}); });
    EXPECT_FALSE(download.empty());
    EXPECT_NE(download.rfind(kPrefix, 0), 0u) << download;
}

// The answer of the renewal handler chooses the error text and nothing else. True means the user
// logged in again and gives kSessionRenewed; false leaves the server's own text. The call fails in
// both cases, so the user has to repeat the action.
TEST_F(CallsTest, AnEndedSessionAsksForALoginOnceAndNeverRepeatsTheCall) {
    const std::string expired(kSessionExpired);
    int asked = 0;
    bool answer = false;
    std::string nested;
    SetSessionRenewal([&] {
        ++asked;
        // A call made while the login window is up fails as it is, without asking again.
        nested = ErrorOf([] { GetPage({"Users", ""}); });
        return answer;
    });
    // This answer stays in force for the following calls, so the call made inside the handler also
    // gets the expired text.
    peer.SetAnswer(protocol::Failure(expired));
    struct Case {
        bool logged_in;
        std::string error;
    };
    const Case cases[] = {
        {true, kPrefix + std::string(kSessionRenewed)},
        {false, kPrefix + expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged_in);
        // The counter and the peer's request list both live across the cases, so one is reset here
        // and the other is compared by its growth.
        asked = 0;
        answer = c.logged_in;
        const std::size_t before = peer.Requests().size();
        EXPECT_EQ(ErrorOf([] { GetPage({"Users", ""}); }), c.error);
        // Still 1 although the nested call got the same expired answer: the handler is not entered
        // again while it runs.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(nested, kPrefix + expired);
        // The call and the one made during the login, nothing sent again.
        EXPECT_EQ(peer.Requests().size(), before + 2);
    }
    // Commands sent without a session, and other failures, never ask.
    asked = 0;
    // GetDBDate belongs to the commands that need no session, so even the expired text does not
    // start a login.
    EXPECT_EQ(ErrorOf([] { GetDBDate(); }), kPrefix + expired);
    peer.SetAnswer(protocol::Failure("权限不足"));
    EXPECT_EQ(ErrorOf([] { GetPage({"Users", ""}); }), kPrefix + "权限不足");
    EXPECT_EQ(asked, 0);
    // The handler refers to local variables of this test and must be gone before they are. The
    // call below then shows that without a handler an expired session is an ordinary failure.
    SetSessionRenewal({});
    peer.SetAnswer(protocol::Failure(expired));
    EXPECT_EQ(ErrorOf([] { GetPage({"Users", ""}); }), kPrefix + expired);
}

TEST_F(CallsTest, LoginKeepsTheTokenAndLaterCallsSendItLast) {
    // Login reads seven values by position: ID, login name, true name, personnel type, rights,
    // office and, last, the token for later calls.
    peer.SetAnswer(protocol::Success({TTransfeParam::String("7"), TTransfeParam::String("admin"),
                                      TTransfeParam::String("张三"), TTransfeParam::String("医生"),
                                      TTransfeParam::String("All"), TTransfeParam::String("内科"),
                                      TTransfeParam::String("token-123")}));
    const protocol::TLoginInfo info = Login("1", "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(info.PersonnelID, "7");
    EXPECT_EQ(info.LoginName, "admin");
    EXPECT_EQ(info.TrueName, "张三");
    EXPECT_EQ(info.PersonnelType, "医生");
    EXPECT_EQ(info.Rights, "All");
    EXPECT_EQ(info.Office, "内科");
    EXPECT_EQ(SessionToken, "token-123");

    peer.SetAnswer(protocol::Success({TTransfeParam::Stream("packet")}));
    EXPECT_EQ(GetPage({"Users", "Where 1=1"}), "packet");
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream(protocol::DictsToStream({}))}));
    GetDict();

    const auto requests = peer.Requests();
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, "Login");
    EXPECT_EQ(Texts(requests[0].in),
              (std::vector<std::string>{"1", "D41D8CD98F00B204E9800998ECF8427E"}));
    EXPECT_EQ(Texts(requests[1].in), (std::vector<std::string>{"Users", "Where 1=1", "token-123"}));
    EXPECT_EQ(requests[2].command, "GetDict");
    // The token is held by now, yet GetDict sends nothing at all: commands without a session do
    // not get it appended.
    EXPECT_TRUE(requests[2].in.empty());
}

TEST_F(CallsTest, OnlyTheOpenCommandsGoWithoutAToken) {
    // The last entry repeats GetDBDate in lower case, so command names are matched without regard
    // to case.
    for (const char* open : {"GetConnDB", "GetDBDate", "GetCommonSets", "GetDict", "Login",
                             "GetFileInfo", "GetFile", "getdbdate"}) {
        EXPECT_FALSE(NeedsSession(open)) << open;
    }
    for (const char* closed : {"GetPage", "CorPwd", "DirectUpdate", "SetColumnsSets", "PutFile"}) {
        EXPECT_TRUE(NeedsSession(closed)) << closed;
    }
}

TEST_F(CallsTest, LoginWithoutTokenOrWithAFailureIsAnError) {
    // Six values instead of seven: the token is missing. Login has to throw and must not leave
    // anything in SessionToken.
    peer.SetAnswer(protocol::Success({TTransfeParam::String("7"), TTransfeParam::String("admin"),
                                      TTransfeParam::String("张三"), TTransfeParam::String(""),
                                      TTransfeParam::String("All"), TTransfeParam::String("")}));
    EXPECT_EQ(ErrorOf([] { Login("1", "x"); }).rfind(kPrefix + "服务器的应答缺少数据", 0), 0u);
    EXPECT_TRUE(SessionToken.empty());

    peer.SetAnswer(protocol::Failure("帐号错误"));
    EXPECT_EQ(ErrorOf([] { Login("1", "x"); }), kPrefix + "帐号错误");
}

TEST_F(CallsTest, ServerMessagesAreConvertedFromTheAnsiCodePage) {
    protocol::SetSystemCodePage("GBK");
    // The peer sends the bytes as GBK. The expected text below is UTF-8, so the call must convert
    // the message before it throws.
    peer.SetAnswer(protocol::Failure(protocol::FromUtf8("原密码错误", "GBK")));
    EXPECT_EQ(ErrorOf([] { CorPwd("admin", "a", "b"); }), kPrefix + "原密码错误");
}

TEST_F(CallsTest, AnswersWithTooFewValuesFailInsteadOfReading) {
    struct Case {
        const char* name;
        std::function<void()> call;
        TTransfeParams answer;
    };
    // Each answer is shorter than what its call reads. GetRs, for example, needs a stream and the
    // Hiding number but gets the stream alone. Reading by position without a check of the count
    // would run past the end of the list.
    const Case cases[] = {
        {"GetRs without Hiding",
         [] {
             GetRs({"R", "", "", ""});
         },
         protocol::Success({TTransfeParam::Stream("p")})},
        {"GetPage empty",
         [] {
             GetPage({"P", ""});
         },
         protocol::Success()},
        {"GetDBDate empty", [] { GetDBDate(); }, protocol::Success()},
        {"AddSingleSheet one value",
         [] {
             AddSingleSheet({"h", "T", "0", "s"});
         },
         protocol::Success({TTransfeParam::String("5")})},
        {"InpatientBalance two values", [] { InpatientBalance("1"); },
         protocol::Success({TTransfeParam::String("1"), TTransfeParam::String("2")})},
        {"GetCommonSets short", [] { GetCommonSets(); },
         protocol::Success({TTransfeParam::Integer(1)})},
        {"no values at all", [] { GetFileInfo("x"); }, TTransfeParams{}},
    };
    for (const auto& c : cases) {
        peer.SetAnswer(c.answer);
        const std::string error = ErrorOf(c.call);
        // Only the prefix and the presence of more text are checked, so the exact wording may
        // change.
        EXPECT_EQ(error.rfind(kPrefix, 0), 0u) << c.name << ": " << error;
        EXPECT_GT(error.size(), kPrefix.size()) << c.name;
    }
}

TEST_F(CallsTest, NamedOperationsSendTheirFullWidth) {
    // Set directly, so that the token shows up as the last value without a Login being recorded as
    // an extra request.
    SessionToken = "t";
    // No answer has been installed yet, so these two calls depend on the peer's initial answer
    // counting as a success.
    ConfirmWarehouseOut("12", "张三");
    RegisterRed("1", "2", "3", "4");
    peer.SetAnswer(protocol::Success({TTransfeParam::String("99")}));
    EXPECT_EQ(EmrInpatient("a", "b", "c", "d"), "99");
    BuyToOut("a", "b", "c", "d");

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].command, "DirectUpdate");
    // DirectUpdate has a fixed width of seven: the operation name, five arguments and the token.
    // ConfirmWarehouseOut has two arguments, so three empty texts fill up the rest; RegisterRed
    // has four and needs one. DirectInsert is one narrower, with room for four arguments.
    EXPECT_EQ(Texts(requests[0].in),
              (std::vector<std::string>{"ConfirmWarehouseOut", "12", "张三", "", "", "", "t"}));
    EXPECT_EQ(Texts(requests[1].in),
              (std::vector<std::string>{"RegisterRed", "1", "2", "3", "4", "", "t"}));
    EXPECT_EQ(requests[2].command, "DirectInsert");
    EXPECT_EQ(Texts(requests[2].in),
              (std::vector<std::string>{"EmrInpatient", "a", "b", "c", "d", "t"}));
    EXPECT_EQ(Texts(requests[3].in),
              (std::vector<std::string>{"BuyToOut", "a", "b", "c", "d", "t"}));
}

TEST_F(CallsTest, LookUpsReadTheirTypedAnswers) {
    peer.SetAnswer(protocol::Success({TTransfeParam::Bool(true)}));
    EXPECT_TRUE(IsWarehouseChecking("3"));
    peer.SetAnswer(protocol::Success({TTransfeParam::Bool(false)}));
    EXPECT_FALSE(IsWardDrugstoreChecking("3"));
    peer.SetAnswer(protocol::Success({TTransfeParam::Integer(4)}));
    EXPECT_EQ(RecipeVerNo("100", "西药"), 4);
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream("rows"), TTransfeParam::Integer(2)}));
    const TRsAnswer rs = GetRs({"R", "S", "2024-01-01", "10"});
    EXPECT_EQ(rs.Stream, "rows");
    EXPECT_EQ(rs.Hiding, 2);
    peer.SetAnswer(
        protocol::Success({TTransfeParam::DateTime(protocol::DateTimeFromParts(2024, 3, 5))}));
    EXPECT_EQ(GetDBDate(), protocol::DateTimeFromParts(2024, 3, 5));

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].command, "GetBool");
    // GetBool and GetNumerals serve several look-ups; the first value names the one that is
    // wanted.
    EXPECT_EQ(Texts(requests[0].in)[0], "IsWarehouseChecking");
    EXPECT_EQ(requests[2].command, "GetNumerals");
    EXPECT_EQ(Texts(requests[2].in)[0], "RecipeVerNo");
}

TEST_F(CallsTest, ReportRecordSetsChooseTheCommandByTheCrossTabFlag) {
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream("pivot")}));
    // With the flag set, the last two values of the query ("2024" and "5") are dropped and "Sub"
    // is sent in their place. Without it all four go out and "Sub" is left behind.
    const TRsAnswer pivot = GetReportRs({"Sales", "Where x", "2024", "5"}, true, "Sub");
    EXPECT_EQ(pivot.Stream, "pivot");
    // The cross-tab answer holds only a stream, so Hiding stays 0 instead of counting as a missing
    // value.
    EXPECT_EQ(pivot.Hiding, 0);
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream("plain"), TTransfeParam::Integer(3)}));
    const TRsAnswer plain = GetReportRs({"Sales", "Where x", "2024", "5"}, false, "Sub");
    EXPECT_EQ(plain.Hiding, 3);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, "GetPivotRs");
    // The trailing empty text is the session token, which the fixture has cleared. It is sent even
    // when empty, so the number of values stays the same.
    EXPECT_EQ(Texts(requests[0].in), (std::vector<std::string>{"Sales", "Where x", "Sub", ""}));
    EXPECT_EQ(requests[1].command, "GetRs");
    EXPECT_EQ(Texts(requests[1].in),
              (std::vector<std::string>{"Sales", "Where x", "2024", "5", ""}));
}

TEST_F(CallsTest, ColumnSettingsTravelInTheAnsiCodePage) {
    protocol::SetSystemCodePage("GBK");
    const std::string grid_gbk = protocol::FromUtf8("挂号列表", "GBK");
    protocol::TColumnsSets stored{{protocol::FromUtf8("姓名", "GBK"), "1", "1", "80", "",
                                   protocol::FromUtf8("病人姓名", "GBK")}};
    peer.SetAnswer(
        protocol::Success({TTransfeParam::Stream(protocol::ColumnsSetsToStream(stored))}));
    const protocol::TColumnsSets got = GetColumnsSets("挂号列表");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ColumnName, "姓名");
    EXPECT_EQ(got[0].Caption, "病人姓名");

    peer.SetAnswer(protocol::Success());
    // The settings go back exactly as they were read. The peer must then receive the GBK bytes of
    // stored again, so the two conversions undo each other.
    SetColumnsSets("挂号列表", got);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The grid name is converted too; it has to match the name under which the server keeps the
    // settings.
    EXPECT_EQ(requests[0].in[0].Text, grid_gbk);
    EXPECT_EQ(requests[1].in[0].Text, grid_gbk);
    EXPECT_EQ(protocol::StreamToColumnsSets(requests[1].in[1].Text), stored);
}

TEST_F(CallsTest, DictionariesArriveInUtf8) {
    protocol::SetSystemCodePage("GBK");
    protocol::TDicts dicts{
        {protocol::FromUtf8("性别", "GBK"), "1", protocol::FromUtf8("男", "GBK")}};
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream(protocol::DictsToStream(dicts))}));
    const protocol::TDicts got = GetDict();
    ASSERT_EQ(got.size(), 1u);
    // Both texts are converted, while the key "1" is ASCII and has the same bytes in either code
    // page.
    EXPECT_EQ(got[0], (protocol::TDict{"性别", "1", "男"}));
}

// ---- GetFile

// Random bytes (they do not compress) whose answer frame carries exactly payload_size bytes.
protocol::Bytes ContentForPayload(std::size_t payload_size) {
    // A fixed seed gives the same bytes on each run, so the size found does not change from run to
    // run.
    std::mt19937 gen(42);
    // The first guess is the payload size itself. The frame adds some bytes, so each round
    // corrects the guess by the difference: if 100000 content bytes encoded to 100040, the next
    // round would try 99960. Several rounds are allowed because new random bytes may encode to a
    // slightly different size.
    std::size_t n = payload_size;
    for (int round = 0; round < 50; ++round) {
        protocol::Bytes content(n, '\0');
        for (char& c : content) c = static_cast<char>(gen() & 0xFF);
        const std::size_t got =
            protocol::EncodePayload(
                protocol::SetOutStream("GetFile",
                                       protocol::Success({TTransfeParam::Stream(content)})))
                .size();
        if (got == payload_size) return content;
        n = n + payload_size - got;
    }
    // Failing here is clearer than returning content of another size, which would break the exact
    // byte counts in the tests below.
    throw std::runtime_error("no content of that payload size");
}

TEST_F(CallsTest, DownloadReportsProgressPerFullPiece) {
    const protocol::Bytes content = ContentForPayload(100000);
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream(content)}));

    std::vector<std::int64_t> received;
    std::vector<QString> texts;
    std::int64_t total = -1;
    const protocol::Bytes got = GetFile("ClientUpgrade\\Client.exe",
                                        [&](std::int64_t r, std::int64_t t, const QString& text) {
                                            // The first report has received 0 and carries the
                                            // total; it has no place in the list of pieces.
                                            if (r == 0) {
                                                total = t;
                                                return;
                                            }
                                            received.push_back(r);
                                            texts.push_back(text);
                                        });
    EXPECT_EQ(got, content);
    EXPECT_EQ(total, 100000);
    // Pieces are 32768 bytes. 100000 bytes make three full ones, up to 98304, and the remaining
    // 1696 bytes are not reported.
    EXPECT_EQ(received, (std::vector<std::int64_t>{32768, 65536, 98304}));
    ASSERT_EQ(texts.size(), 3u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Sizes are cut to whole KB: 100000 / 1024 gives 97, and the first piece 32768 / 1024
        // gives 32, so the text starts with 32/97KB. The speed depends on the run, so only the
        // text around it is compared.
        const QString expect_head = QString::fromUtf8("正在升级：") +
                                    QString::number(received[i] / 1024) + "/97KB" + QChar(13) +
                                    QString::fromUtf8("传输速度：");
        EXPECT_TRUE(texts[i].startsWith(expect_head)) << texts[i].toStdString();
        EXPECT_TRUE(texts[i].endsWith("KB/S")) << texts[i].toStdString();
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, "GetFile");
    EXPECT_EQ(Texts(requests[0].in), (std::vector<std::string>{"ClientUpgrade\\Client.exe"}));
}

TEST_F(CallsTest, DownloadShowsOnBarAndLabel) {
    QProgressBar bar;
    QLabel label;
    label.setText("unchanged");
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream("small file")}));
    EXPECT_EQ(GetFile("ClientUpgrade\\Client.exe", &bar, &label), "small file");
    // Below one piece: no progress text, the bar only gets its maximum.
    EXPECT_EQ(label.text(), "unchanged");
    EXPECT_GT(bar.maximum(), 0);
    // A new QProgressBar has the value -1 until one is set, so this shows that no progress was
    // written.
    EXPECT_EQ(bar.value(), -1);

    const protocol::Bytes content = ContentForPayload(70000);
    peer.SetAnswer(protocol::Success({TTransfeParam::Stream(content)}));
    EXPECT_EQ(GetFile("ClientUpgrade\\Client.exe", &bar, &label), content);
    EXPECT_EQ(bar.maximum(), 70000);
    // 70000 bytes hold two full pieces, 2 * 32768 = 65536. The bar stays there after the download,
    // short of its maximum, because the last 4464 bytes are not reported.
    EXPECT_EQ(bar.value(), 65536);
    EXPECT_TRUE(label.text().startsWith(QString::fromUtf8("正在升级：64/68KB\r传输速度：")))
        << label.text().toStdString();
}

TEST_F(CallsTest, DownloadFailures) {
    struct Case {
        const char* name;
        test::TestPeer::Responder responder;
        std::string error;
    };
    // Writes the bytes to the connection as they are, past the frame encoder, so that a broken
    // frame can be sent.
    const auto raw = [](std::string bytes) {
        return [bytes](protocol::Socket& conn, const test::Request&) {
            conn.WriteAll(bytes.data(), bytes.size());
        };
    };
    // The frame's length field is eight bytes, highest first. 5000 is 0x1388, so six zero bytes
    // are followed by 0x13 and 0x88.
    auto length = [](std::uint64_t n) {
        std::string s;
        for (int shift = 56; shift >= 0; shift -= 8)
            s.push_back(static_cast<char>((n >> shift) & 0xFF));
        return s;
    };
    // A frame is marker, version, length and payload. The two short cases differ on purpose: 5000
    // is less than one piece of 32768 and 90000 is more, so the data ends once in a partial piece
    // and once in a full one. The length 1 << 62 must be refused by its value alone, which is why
    // it gives the data error and not the receive error.
    const Case cases[] = {
        {"wrong marker", raw("StreamBegun" + std::string(protocol::SysVer) + length(4) + "abcd"),
         "数据错误"},
        {"wrong version", raw(std::string(protocol::kStreamBegin) + "Other" + length(4) + "abcd"),
         "数据错误"},
        {"short payload",
         raw(std::string(protocol::kStreamBegin) + std::string(protocol::SysVer) + length(5000) +
             "abc"),
         "接收错误"},
        {"short piece",
         raw(std::string(protocol::kStreamBegin) + std::string(protocol::SysVer) + length(90000) +
             "abc"),
         "接收错误"},
        {"oversized length",
         raw(std::string(protocol::kStreamBegin) + std::string(protocol::SysVer) +
             length(std::uint64_t{1} << 62)),
         "数据错误"},
        {"server failure",
         [](protocol::Socket& conn, const test::Request& r) {
             // The only well-formed frame in the table. Its failure text reaches the caller
             // unchanged, without kPrefix.
             protocol::SendStream(
                 conn, protocol::SetOutStream(r.command, protocol::Failure("文件不存在")));
         },
         "文件不存在"},
    };
    for (const auto& c : cases) {
        peer.SetResponder(c.responder);
        EXPECT_EQ(ErrorOf([] { GetFile("ClientUpgrade\\Client.exe", DownloadProgress{}); }),
                  c.error)
            << c.name;
    }
}

}  // namespace
}  // namespace orvane::client
