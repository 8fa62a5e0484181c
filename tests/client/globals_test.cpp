/*
 * Checks how the client's start-up settings, language texts and settings storage behave, using
 * small ini files written into temporary folders and read back byte for byte. Loading returns
 * plain structures, while applying the server settings and InitGlobals fill process-wide globals,
 * so the tests read those globals after the call. The settings tests at the end run InitGlobals
 * and SaveSetting on an imitated installation, once in a forked child without root's rights,
 * because root passes over permission bits. What the child finds comes back as text through a
 * pipe, and the files it left on disk are then compared in the parent.
 */
#include "client/core/globals.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "client/core/call_server.h"
#include "client/core/language.h"
#include "protocol/cipher.h"
#include "protocol/codepage.h"
#include "protocol/frame.h"

namespace orvane::client {
namespace {

// WriteOnly truncates, so a second call on the same path replaces the whole content. The ASSERT
// leaves only this helper: the calling test goes on after a failed open. The bytes reach the disk
// when f is destroyed at the end.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty bytes, the same as an empty file, so a comparison
// with expected text fails instead of crashing.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ClientIniTest, MissingFileGivesTheDefaults) {
    QTemporaryDir dir;
    const TClientIni ini = LoadClientIni(dir.filePath("Client.ini"));
    EXPECT_EQ(ini.Host, "127.0.0.1");
    EXPECT_EQ(ini.Port, 1311);
    EXPECT_EQ(ini.LastUserID, "1");
    EXPECT_EQ(ini.ModuleHeight, 32);
    EXPECT_EQ(ini.FunctionWidth, 130);
    EXPECT_EQ(ini.Unfinished, "clRed");
    EXPECT_EQ(ini.CodePage, "UTF-8");
    // Only a lower bound is held here, so the default read timeout may be raised without touching
    // this test.
    EXPECT_GE(ini.ReadTimeoutSeconds, 60);
    EXPECT_TRUE(ini.Province.empty());
    EXPECT_TRUE(ini.HospitalName.empty());
    EXPECT_FALSE(ini.Tls);
}

TEST(ClientIniTest, ReadsEveryKeyAndAppliesTheServerSection) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Client.ini");
    // Section and key names are deliberately in mixed case ([server], host), and the Chinese
    // values are stored as GBK bytes to match CodePage=GBK. Below they are expected back as UTF-8,
    // so loading has to decode them with the file's own code page.
    Write(path,
          "[server]\r\nhost=10.0.0.5\r\nPort=2000\r\nConnectTimeout=3\r\nReadTimeout=40\r\n"
          "WireKey=ABCDEFGHIJKLMNOPQRSTUVWX\r\nCodePage=GBK\r\nTls=1\r\nTlsPin=ab:cd\r\n"
          "[Last]\r\nUserID=42\r\nRun=2024-01-01 "
          "08:00:00\r\n[Local]\r\nModuleHeight=40\r\nFunctionWidth=abc\r\n"
          "[Color]\r\nUnfinished=clBlue\r\n[BirthCertificate]\r\nProvince=" +
              QByteArray::fromStdString(protocol::FromUtf8("江苏省", "GBK")) +
              "\r\n[hospital]\r\nname=" +
              QByteArray::fromStdString(protocol::FromUtf8("城关镇卫生院", "GBK")) + "\r\n");
    const TClientIni ini = LoadClientIni(path);
    EXPECT_EQ(ini.Host, "10.0.0.5");
    EXPECT_EQ(ini.Port, 2000);
    EXPECT_EQ(ini.LastUserID, "42");
    EXPECT_EQ(ini.LastRun, "2024-01-01 08:00:00");
    EXPECT_EQ(ini.ModuleHeight, 40);
    EXPECT_EQ(ini.FunctionWidth, 130);  // unreadable number keeps the default
    EXPECT_EQ(ini.Unfinished, "clBlue");
    EXPECT_EQ(ini.Province, "江苏省");
    EXPECT_EQ(ini.HospitalName, "城关镇卫生院");

    // Loading alone returns a structure; this call carries it into the process-wide settings. The
    // ini holds seconds and the globals milliseconds: 3 becomes 3000 and 40 becomes 40000. The
    // 24-character key is accepted as it stands.
    ApplyServerSettings(ini);
    EXPECT_EQ(ServerHost, "10.0.0.5");
    EXPECT_EQ(ServerPort, 2000);
    EXPECT_EQ(ConnectTimeoutMs, 3000);
    EXPECT_EQ(ReadTimeoutMs, 40000);
    EXPECT_EQ(protocol::Wire().key, "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(protocol::SystemCodePage(), "GBK");
    EXPECT_TRUE(ServerTransport.tls);
    EXPECT_EQ(ServerTransport.pin, "ab:cd");

    // A key of the wrong length cannot drive the cipher: the built-in phrase stays.
    TClientIni bad = ini;
    bad.WireKey = "short";
    // These two also show that a second call takes the code page and the Tls flag back, not just
    // forward. Host and port keep the values from ini, so they stay set for tests that run later
    // in this process.
    bad.CodePage = "UTF-8";
    bad.Tls = false;
    ApplyServerSettings(bad);
    EXPECT_FALSE(ServerTransport.tls);
    EXPECT_EQ(protocol::Wire().key, protocol::kDefaultWireKey);
    EXPECT_EQ(protocol::SystemCodePage(), "UTF-8");
}

TEST(ClientIniTest, WriteIniValueReplacesAddsAndKeepsOtherLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Client.ini");
    // With no file there yet, the call creates it with the section header and the key, ending
    // lines in CR LF.
    WriteIniValue(path, "Server", "HOST", "1.2.3.4");
    EXPECT_EQ(Read(path), "[Server]\r\nHOST=1.2.3.4\r\n");

    Write(path, "; site\r\n[server]\r\nhost=old\r\nPort=1311\r\n\r\n[Last]\r\nUserID=1\r\n");
    // The section is found whatever its case and its header stays as written, while the key's line
    // is replaced using the caller's spelling: host=old becomes HOST=10.0.0.1. The comment line
    // and Port are left alone.
    WriteIniValue(path, "Server", "HOST", "10.0.0.1");
    // A new key goes after the last key of its section and before the blank line that separates it
    // from the next, so the file keeps its layout.
    WriteIniValue(path, "Server", "ReadTimeout", "60");
    WriteIniValue(path, "Last", "Run", "2024-05-06 07:08:09");
    // A section that is not there yet is appended at the end, after a blank line.
    WriteIniValue(path, "Local", "ModuleHeight", "36");
    EXPECT_EQ(Read(path),
              "; "
              "site\r\n[server]\r\nHOST=10.0.0.1\r\nPort=1311\r\nReadTimeout=60\r\n\r\n[Last]"
              "\r\nUserID=1\r\n"
              "Run=2024-05-06 07:08:09\r\n\r\n[Local]\r\nModuleHeight=36\r\n");
    const TClientIni ini = LoadClientIni(path);
    EXPECT_EQ(ini.Host, "10.0.0.1");
    EXPECT_EQ(ini.ModuleHeight, 36);
}

TEST(LanguageTest, DefaultsAndOverrides) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ChineseSimplified.ini");
    // The file does not exist at this point, so every text checked next is a built-in default.
    TLanguageTexts texts = LoadLanguage(path);
    EXPECT_EQ(texts.Common.PleaseFill, "请正确填写：");
    EXPECT_EQ(texts.Common.PleaseSelect, "请选择：");
    EXPECT_EQ(texts.Common.GetItemHints, "正在查询，请稍等...");
    EXPECT_EQ(texts.Template.Add, "增加");
    EXPECT_EQ(texts.Template.InpatientSN, "住院编号");

    // Section and key names match in any case here too, and the space after "Please fill:" is
    // trimmed from the value. Login stands under [template] to show that the section counts as
    // part of the name.
    Write(path,
          QString::fromUtf8("[Common]\nPleaseFill=Please fill: \n[template]\nadd=新增\nLogin=x\n")
              .toUtf8());
    texts = LoadLanguage(path);
    EXPECT_EQ(texts.Common.PleaseFill, "Please fill:");
    EXPECT_EQ(texts.Template.Add, "新增");
    // A key of another section changes nothing there.
    EXPECT_EQ(texts.Common.Login, "登录");
    EXPECT_EQ(texts.Template.Cor, "修改");
}

TEST(LanguageTest, ClientIniNamesTheLanguageAsAPlainWord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Client.ini");
    const struct {
        const char* line;
        const char* language;
    } cases[] = {
        {"", "ChineseSimplified"},
        {"Language=English", "English"},
        {"Language=../English", "ChineseSimplified"},  // it names a file of the program folder
        {"Language=", "ChineseSimplified"},
    };
    // Each line goes under [Local]. An absent key, an empty value and a value with a path in it
    // all fall back to ChineseSimplified.
    for (const auto& c : cases) {
        Write(path, QByteArray("[Local]\n") + c.line + "\n");
        EXPECT_EQ(LoadClientIni(path).Language, c.language) << c.line;
    }
}

TEST(LanguageTest, TextsSectionKeepsFreeKeysAndLeftOutWords) {
    QTemporaryDir dir;
    const QString path = dir.filePath("English.ini");
    // The key "日期: 起" holds a colon and a space, so only "=" may split a line. "页=" must stay as a
    // key with an empty value, since that means a word to leave out, unlike a missing key. The
    // note is skipped and [Other] does not overwrite 姓名, which leaves three entries.
    Write(path, QString::fromUtf8("[Template]\nAdd=Add\n[Texts]\n; a note\n日期: 起=Date: from\n"
                                  "页=\n姓名=Name\n[Other]\n姓名=ignored\n")
                    .toUtf8());
    const TLanguageTexts t = LoadLanguage(path);
    EXPECT_EQ(t.Template.Add, "Add");
    EXPECT_EQ(t.Texts.size(), 3);
    EXPECT_EQ(t.Texts.value(QString::fromUtf8("日期: 起")), "Date: from");
    EXPECT_TRUE(t.Texts.contains(QString::fromUtf8("页")));
    EXPECT_EQ(t.Texts.value(QString::fromUtf8("页")), "");
    EXPECT_EQ(t.Texts.value(QString::fromUtf8("姓名")), "Name");
}

TEST(LanguageTest, TrLooksUpWholeTextsThenTheirPieces) {
    // Tr reads the global LanguageTexts, so it is saved here and put back at the end. Only EXPECT
    // checks stand in between, so a failed case still reaches the restore.
    const TLanguageTexts saved = LanguageTexts;
    LanguageTexts = {};
    // Without a [Texts] section (the Chinese interface) every text stays.
    EXPECT_EQ(Tr(QString::fromUtf8("请选择：姓名")), QString::fromUtf8("请选择：姓名"));
    // 科室 is the beginning of 科室名称 on purpose: if the shorter piece were taken first, 名称 would be
    // left over in Chinese. The ending "：" has no entry of its own and therefore stays full-width
    // in the result.
    LanguageTexts.Texts = {{QString::fromUtf8("请选择："), "Please choose:"},
                           {QString::fromUtf8("姓名"), "Name"},
                           {QString::fromUtf8("科室名称"), "Department Name"},
                           {QString::fromUtf8("科室"), "Department"},
                           {QString::fromUtf8("页"), ""},
                           {QString::fromUtf8("共"), "Total"}};
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"姓名", "Name"},
        {"  姓名 ", "  Name "},                         // padding kept
        {"请选择：姓名", "Please choose: Name"},         // caption + field
        {"科室名称：", "Department Name："},             // the longest piece wins
        {"请选择：张三", "Please choose: 张三"},         // unknown data stays
        {"张三", "张三"},
        {"Name", "Name"},
        {"页", ""},
        {"ID 科室", "ID Department"},
        {"共 3 页", "Total 3"},                         // single characters between numbers
        {"张页", "张页"},                                // but not inside a Chinese word
    };
    for (const auto& c : cases) EXPECT_EQ(Tr(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    LanguageTexts = saved;
}

// The shipped English file: every named text and every translation in English, and every
// named text of the Chinese file has its English counterpart.
TEST(LanguageTest, TheEnglishFileIsCompleteAndEnglish) {
    // The files are read from the source tree, through a path the build defines, so the test needs
    // that tree at run time.
    const QString folder = QStringLiteral(ORVANE_SOURCE_DIR "/site/client/");
    const TLanguageTexts en = LoadLanguage(folder + "English.ini");
    const TLanguageTexts zh = LoadLanguage(folder + "ChineseSimplified.ini");
    // Looks for ideographs only. Full-width punctuation such as "：" (U+FF1A) lies outside the
    // range and does not count as Chinese.
    const auto chinese = [](const QString& s) {
        for (const QChar c : s)
            if (c.unicode() >= 0x3400 && c.unicode() <= 0x9fff) return true;
        return false;
    };
// Two checks per key: the English text holds no ideographs, and it differs from the Chinese one.
// #key puts the name of the failing text into the message, as all checks share one source line.
#define ORVANE_CHECK_TEXT(part, key, text)                                  \
    EXPECT_FALSE(chinese(en.part.key)) << #key << ": " << en.part.key.toStdString(); \
    EXPECT_NE(en.part.key, zh.part.key) << #key;
#define ORVANE_CHECK_COMMON(key, text) ORVANE_CHECK_TEXT(Common, key, text)
#define ORVANE_CHECK_TEMPLATE(key, text) ORVANE_CHECK_TEXT(Template, key, text)
    // The lists call the given macro once per named text, so a text added to a list is checked
    // here without any change to this test.
    ORVANE_COMMON_TEXTS(ORVANE_CHECK_COMMON)
    ORVANE_TEMPLATE_TEXTS(ORVANE_CHECK_TEMPLATE)
#undef ORVANE_CHECK_TEMPLATE
#undef ORVANE_CHECK_COMMON
#undef ORVANE_CHECK_TEXT
    EXPECT_GT(en.Texts.size(), 1000);
    for (auto it = en.Texts.cbegin(); it != en.Texts.cend(); ++it) {
        // Keys are the program's texts: Chinese or full-width signs.
        EXPECT_TRUE(std::any_of(it.key().begin(), it.key().end(), [](QChar c) { return c.unicode() >= 0x3000; }))
            << it.key().toStdString();
        EXPECT_FALSE(chinese(it.value())) << it.key().toStdString() << "=" << it.value().toStdString();
    }
    // The Chinese file has no [Texts], and with an empty table Tr returns the program's texts
    // unchanged.
    EXPECT_TRUE(zh.Texts.isEmpty());
}

// Qt's own dialogs in the language: the Chinese interface gets Chinese standard buttons from
// Qt's translation files; a language without a file keeps Qt's English.
TEST(LanguageTest, QtStandardDialogsFollowTheLanguage) {
    std::unique_ptr<QTranslator> zh = LoadQtTranslation("ChineseSimplified");
    ASSERT_NE(zh, nullptr) << "qtbase_zh_CN.qm is missing from Qt's translations folder";
    // QTranslator gives an empty string for a text it does not know, which also differs from
    // "Cancel". Both checks are needed to prove a real translation.
    const QString cancel = zh->translate("QPlatformTheme", "Cancel");
    EXPECT_FALSE(cancel.isEmpty());
    EXPECT_NE(cancel, "Cancel");
    EXPECT_EQ(QtLocaleOf("English"), "en");
    EXPECT_EQ(QtLocaleOf("ChineseSimplified"), "zh_CN");
}

TEST(GlobalsTest, InitGlobalsReadsTheProgramFolder) {
    QTemporaryDir dir;
    Write(dir.filePath("Client.ini"),
          QString::fromUtf8("[Server]\nHOST=192.168.1.9\n[Hospital]\nName=示范医院\n").toUtf8());
    Write(dir.filePath("ChineseSimplified.ini"),
          QString::fromUtf8("[Template]\nSave=保存\n").toUtf8());
    Write(dir.filePath("Male.jpg"), "JPEGDATA");
    // The path is passed without a slash at its end; AppPath gets one added. BgPicture stays empty
    // because the folder holds no picture besides Male.jpg.
    InitGlobals(dir.path());
    EXPECT_EQ(AppPath, dir.path() + "/");
    EXPECT_EQ(LogFileName, dir.path() + "/Client.Log");
    EXPECT_EQ(ClientIni.Host, "192.168.1.9");
    EXPECT_EQ(ServerHost, "192.168.1.9");
    EXPECT_EQ(HospitalName(), QString::fromUtf8("示范医院"));
    EXPECT_EQ(LanguageTexts.Template.Save, "保存");
    EXPECT_EQ(MalePicture, "JPEGDATA");
    EXPECT_TRUE(BgPicture.isEmpty());
    EXPECT_FALSE(ComputerName.isEmpty());
    EXPECT_FALSE(LocalIP.isEmpty());
    EXPECT_EQ(Language, "ChineseSimplified");
}

// Runs check in a child process that cannot write where root could (as "nobody" when this
// test runs as root, so permissions hold); returns what it reports, empty when all held.
std::string AsUnprivileged(const std::function<std::string()>& check) {
    // The pipe carries the child's report. Failed gtest checks inside the child would not reach
    // the parent's results, so check has to return its finding as text.
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string failure;
        // Groups first, then the group id, and the user id last: once the user id is given up, the
        // process no longer has the right to change the other two.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            failure = "cannot become nobody";
        if (failure.empty()) failure = check();
        // _exit ends the child without running destructors or exit handlers. A normal exit or
        // return could run the copied test's clean-up, such as removing temporary folders the
        // parent still uses.
        if (::write(fds[1], failure.data(), failure.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // Reading ends when no write end is open any more, which is why the parent closes its own copy
    // first. Draining the pipe before waitpid also keeps a long report from blocking the child on
    // a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash or a non-zero exit may leave no text at all, so it is added here; otherwise an empty
    // result would look like success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (the child failed)";
    return out;
}

// A program folder holding the shipped Client.ini, and a user's configuration folder.
struct InstalledClient {
    // Members are destroyed after the destructor's body has run, so the folder is writable again
    // by the time QTemporaryDir removes it.
    QTemporaryDir program, config;
    const QByteArray shipped = QString::fromUtf8("[Server]\r\nHOST=10.1.1.1\r\nPort=1400\r\n[Last]\r\nUserID=1\r\n"
                                                 "[Hospital]\r\nName=示范医院\r\n").toUtf8();
    InstalledClient() {
        Write(program.filePath("Client.ini"), shipped);
        // Qt takes the user's configuration folder from this variable, so the tests stay away from
        // the real one. It holds for the whole process until the destructor unsets it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    ~InstalledClient() {
        qunsetenv("XDG_CONFIG_HOME");
        ::chmod(QFile::encodeName(program.path()).constData(), 0700);  // so it can be removed
    }
    QString UserFile() const { return config.path() + "/orvane/Client.ini"; }
    // Lists the plain files that are not hidden, so a stray file left in the program folder shows
    // up in a comparison.
    QStringList ProgramFiles() const { return QDir(program.path()).entryList(QDir::Files); }
};

TEST(ClientSettingsTest, AReadOnlyProgramFolderKeepsTheUsersOwnSettingsInTheirConfigFolder) {
    InstalledClient client;
    ASSERT_EQ(::chmod(QFile::encodeName(client.program.path()).constData(), 0555), 0);
    // The child may run as a different user from the one who made the folder, so everyone has to
    // be allowed to write here.
    ASSERT_EQ(::chmod(QFile::encodeName(client.config.path()).constData(), 0777), 0);
    const QString program = client.program.path(), user_file = client.UserFile();
    // Globals changed in the lambda change only in the child's copy of memory. The files it writes
    // are shared, and the parent checks them below.
    const std::string failure = AsUnprivileged([&]() -> std::string {
        InitGlobals(program);
        if (SettingsFile != user_file) return "settings go to " + SettingsFile.toStdString();
        if (ClientIni.Host != "10.1.1.1" || ClientIni.LastUserID != "1") return "the shipped file was not read";
        // What the login window writes after connecting and logging in.
        SaveSetting("Server", "HOST", "10.2.2.2");
        SaveSetting("Last", "UserID", "7");
        // Loading again stands for the next start of the program: the shipped file supplies the
        // base and the user's file overrides it key by key.
        InitGlobals(program);
        if (ClientIni.LastUserID != "7") return "last user read back as " + ClientIni.LastUserID;
        if (ClientIni.Host != "10.2.2.2" || ServerHost != "10.2.2.2") return "host read back as " + ClientIni.Host;
        // Keys the user never wrote keep the shipped values.
        if (ClientIni.Port != 1400 || HospitalName() != QString::fromUtf8("示范医院")) return "shipped keys lost";
        return "";
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Read(program + "/Client.ini"), client.shipped);
    EXPECT_EQ(client.ProgramFiles(), QStringList{"Client.ini"});
    // Only the two saved keys are in the user's file. Port and the hospital name are not copied,
    // so they still come from the shipped file.
    EXPECT_EQ(Read(user_file), "[Server]\r\nHOST=10.2.2.2\r\n\r\n[Last]\r\nUserID=7\r\n");
}

TEST(ClientSettingsTest, AWritableProgramFolderKeepsThemInItsOwnClientIni) {
    InstalledClient client;
    InitGlobals(client.program.path());
    EXPECT_EQ(SettingsFile, client.program.filePath("Client.ini"));
    SaveSetting("Last", "UserID", "7");
    QByteArray expected = client.shipped;
    // Apart from this one value the file has to stay byte for byte as shipped.
    expected.replace("UserID=1", "UserID=7");
    EXPECT_EQ(Read(client.program.filePath("Client.ini")), expected);
    EXPECT_FALSE(QFile::exists(client.UserFile()));
    InitGlobals(client.program.path());
    EXPECT_EQ(ClientIni.LastUserID, "7");
}

TEST(ClientSettingsTest, AClientIniLinkedToTheSiteWideFileIsWrittenThroughAndStaysALink) {
    // The packaged layout, run by a user who may write the program folder (root).
    InstalledClient client;
    QTemporaryDir etc;
    const QString site_wide = etc.filePath("Client.ini");
    // The real file moves to another folder and a link takes its place under the old name.
    ASSERT_TRUE(QFile::rename(client.program.filePath("Client.ini"), site_wide));
    ASSERT_TRUE(QFile::link(site_wide, client.program.filePath("Client.ini")));
    InitGlobals(client.program.path());
    EXPECT_EQ(ClientIni.Host, "10.1.1.1");
    SaveSetting("Last", "UserID", "7");
    // Replacing the file by renaming a new one over it would turn the link into a separate plain
    // file and leave the site-wide one with its old values.
    EXPECT_TRUE(QFileInfo(client.program.filePath("Client.ini")).isSymLink());
    EXPECT_TRUE(Read(site_wide).contains("UserID=7\r\n"));
}

}  // namespace
}  // namespace orvane::client
