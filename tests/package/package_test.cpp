// The Debian packages as the build makes them (cpack into a temporary folder): what each holds,
// and the packaged server run from its extracted files on an empty site of its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "protocol/envelope.h"
#include "server/host/service.h"
#include "tests/support/server_process.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using protocol::TTransfeParam;

// Makes the Debian packages with cpack once for the suite, then lists and extracts each with
// dpkg-deb. Most tests compare the listing, control fields and extracted files with the source
// tree and with fixed text. The last two run the extracted server through PackagedServer, each on
// a fresh data folder, so they share the extracted tree but not a database. The shared packages
// are handed out as const and live until the suite is torn down.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One package: its file list (path -> link target, empty for other entries), control fields and
// its files extracted.
struct Package {
    fs::path deb;
    std::map<std::string, std::string> entries;
    // PackagedServer keeps just a path into this tree, so the Package must outlive it.
    TempDir root;

    // The checks here are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    explicit Package(const fs::path& file) : deb(file) {
        const Outcome list = RunCommand("dpkg-deb -c " + deb.string());
        EXPECT_EQ(list.code, 0) << list.out;
        std::istringstream lines(list.out);
        // drwxr-xr-x root/root 0 2026-01-01 00:00 ./usr/bin/ [-> target]
        const std::regex entry(R"(^\S+\s+\S+\s+\d+\s+\S+\s+\S+\s+\.(/\S*?)/?(?: -> (\S+))?$)");
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            // The lazy path group leaves a folder's closing slash out, so "./usr/bin/" is stored
            // as "/usr/bin". A link line also fills the second group with its target; for other
            // entries that group is unmatched and gives an empty string. Lines of another form are
            // skipped.
            if (std::regex_match(line, m, entry)) entries[m[1]] = m[2];
        }
        const Outcome x = RunCommand("dpkg-deb -x " + deb.string() + " " + root.str());
        EXPECT_EQ(x.code, 0) << x.out;
    }
    std::string Field(const std::string& name) const { return RunCommand("dpkg-deb -f " + deb.string() + " " + name).out; }
    std::string Control(const std::string& file) const {
        // dpkg-deb writes the control archive to its output as a tar stream, and tar prints the
        // one member asked for, so nothing is unpacked to disk.
        return RunCommand("dpkg-deb --ctrl-tarfile " + deb.string() + " | tar -xOf - ./" + file).out;
    }
    // Expects the stored form: a leading slash, no dot before it and no slash at the end.
    bool Holds(const std::string& path) const { return entries.count(path) > 0; }
};

// The packages are made once for the whole program (a minute at most).
class Packages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // cpack reads its configuration from the current folder, hence the cd; -B sends the
        // results to the temporary folder instead of the build tree.
        const Outcome made = RunCommand("cd " ORVANE_BUILD_DIR " && cpack -G DEB -B " + dir_->str());
        ASSERT_EQ(made.code, 0) << made.out;
        for (const char* name : {"orvane-server", "orvane-client"}) {
            for (const auto& f : fs::directory_iterator(dir_->path())) {
                // The underscore ends the package name in a Debian file name, so a longer name
                // such as orvane-server-dbgsym does not match.
                if (f.path().filename().string().rfind(std::string(name) + "_", 0) == 0 && f.path().extension() == ".deb")
                    packages_[name] = new Package(f.path());
            }
        }
    }
    static void TearDownTestSuite() {
        for (auto& [name, p] : packages_) delete p;
        // Leaves no freed pointers in the map if the suite is set up again in the same process, as
        // with --gtest_repeat.
        packages_.clear();
        delete dir_;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, so Server() and
        // Client() are not reached with an entry missing.
        if (packages_.size() != 2) GTEST_FAIL() << "cpack made no orvane-server and orvane-client packages";
    }
    static const Package& Server() { return *packages_.at("orvane-server"); }
    static const Package& Client() { return *packages_.at("orvane-client"); }

  private:
    static TempDir* dir_;
    static std::map<std::string, Package*> packages_;
};
TempDir* Packages::dir_ = nullptr;
std::map<std::string, Package*> Packages::packages_;

const char* const kScripts[] = {"GetPage", "GetSearch", "GetRs", "GetPivotRs", "GetSublist", "SingleSheet"};
const char* const kServerTools[] = {"orvane-call", "orvane-passwd", "orvane-extcrypt", "orvane-sign"};

TEST_F(Packages, TheServerPackageHoldsTheProgramsScriptsLayoutsSettingsAndUnit) {
    const Package& p = Server();
    std::vector<std::string> expected = {"/usr/lib/orvane/server/Server", "/etc/orvane/Server.ini",
                                         "/lib/systemd/system/ORVANEServer.service"};
    for (const char* tool : kServerTools) {
        expected.push_back(std::string("/usr/lib/orvane/server/") + tool);
        // Each tool is a link in /usr/bin to the program beside the Server. A missing link yields
        // an empty string, so it shows up as a failed comparison and the remaining checks still
        // run.
        EXPECT_EQ(p.entries.count(std::string("/usr/bin/") + tool) ? p.entries.at(std::string("/usr/bin/") + tool) : "",
                  std::string("/usr/lib/orvane/server/") + tool);
    }
    for (const char* s : kScripts) expected.push_back(std::string("/usr/share/orvane/server/Ext/") + s + ".ext");
    int layouts = 0;
    for (const auto& f : fs::directory_iterator(ORVANE_SOURCE_DIR "/site/reports")) {
        // The list comes from the source folder, so a layout added there is expected in the
        // package without a change here.
        expected.push_back("/usr/lib/orvane/server/Reports/" + f.path().filename().string());
        ++layouts;
    }
    // Guards the loop above: a nearly empty source folder would otherwise ask for too little and
    // still pass.
    EXPECT_GT(layouts, 10);
    for (const auto& path : expected) EXPECT_TRUE(p.Holds(path)) << path;

    // The packaged settings point at the packaged scripts; everything else is the site's file.
    const std::string ini = ReadFile(p.root.path() / "etc/orvane/Server.ini");
    EXPECT_TRUE(Has(ini, "\nExtDir=/usr/share/orvane/server/Ext\n")) << ini;
    // Puts the source's own ExtDir value back, after which the two files must match byte for byte.
    // The backslash needs no further escaping, since only the dollar sign is special in this
    // replacement format.
    EXPECT_EQ(std::regex_replace(ini, std::regex("ExtDir=[^\n]*"), "ExtDir=.\\Ext"),
              ReadFile(ORVANE_SOURCE_DIR "/site/Server.ini"));

    // Exact equality also rules out a second conffile. dpkg keeps a site's edits to a conffile on
    // upgrade, which is why the settings must be listed.
    EXPECT_EQ(p.Control("conffiles"), "/etc/orvane/Server.ini\n");
    for (const char* script : {"postinst", "prerm", "postrm"}) EXPECT_FALSE(p.Control(script).empty()) << script;
    EXPECT_TRUE(Has(p.Control("postinst"), "adduser --system")) << "the system user";
    EXPECT_TRUE(Has(p.Field("Depends"), "adduser")) << p.Field("Depends");
}

TEST_F(Packages, TheUnitIsServerInstallsOwnTextRunAsTheSystemUserOnceTheDatabaseExists) {
    const std::string unit = ReadFile(Server().root.path() / "lib/systemd/system/ORVANEServer.service");
    // Ties the packaged file to the text the server generates, so a change to one without the
    // other fails. The values appear in the lines below as the ExecStart program, its --home
    // folder, the User and the ConditionPathExists path.
    EXPECT_EQ(unit, server::ServiceUnitText({"/usr/lib/orvane/server/Server", "/var/lib/orvane/", "orvane",
                                             "/var/lib/orvane/ORVANE.db"}));
    // The comparison above would still pass if both texts lost a setting together, so the
    // important lines are also spelled out.
    for (const char* line : {"User=orvane", "ExecStart=/usr/lib/orvane/server/Server --home /var/lib/orvane/",
                             "ConditionPathExists=/var/lib/orvane/ORVANE.db", "NoNewPrivileges=yes", "PrivateTmp=yes",
                             "ProtectSystem=strict", "ReadWritePaths=/var/lib/orvane/", "StandardOutput=journal",
                             "StandardError=journal", "WantedBy=multi-user.target"}) {
        // The newline on both sides demands a whole line: "User=orvane2" would not pass for
        // "User=orvane".
        EXPECT_TRUE(Has(unit, std::string("\n") + line + "\n")) << line << "\n" << unit;
    }
}

TEST_F(Packages, TheClientPackageHoldsTheProgramLanguagesDesktopEntryAndIcon) {
    const Package& p = Client();
    for (const char* path : {"/usr/lib/orvane/client/Client", "/usr/lib/orvane/client/ChineseSimplified.ini",
                             "/usr/lib/orvane/client/English.ini", "/etc/orvane/Client.ini",
                             "/usr/share/applications/orvane-client.desktop",
                             "/usr/share/icons/hicolor/scalable/apps/orvane-client.svg"}) {
        EXPECT_TRUE(p.Holds(path)) << path;
    }
    // The shipped defaults are the site-wide conffile, found beside the program.
    EXPECT_EQ(p.entries.at("/usr/lib/orvane/client/Client.ini"), "/etc/orvane/Client.ini");
    EXPECT_EQ(p.entries.at("/usr/bin/orvane-client"), "/usr/lib/orvane/client/Client");
    EXPECT_EQ(p.Control("conffiles"), "/etc/orvane/Client.ini\n");
    EXPECT_EQ(ReadFile(p.root.path() / "etc/orvane/Client.ini"), ReadFile(ORVANE_SOURCE_DIR "/site/client/Client.ini"));

    const std::string desktop = ReadFile(p.root.path() / "usr/share/applications/orvane-client.desktop");
    // No newline is asked for in front, because the group header may be the very first line of the
    // file.
    for (const char* line : {"[Desktop Entry]", "Type=Application", "Exec=orvane-client", "Icon=orvane-client"})
        EXPECT_TRUE(Has(desktop, std::string(line) + "\n")) << line;
    EXPECT_TRUE(Has(ReadFile(p.root.path() / "usr/share/icons/hicolor/scalable/apps/orvane-client.svg"), "<svg"));

    // The libraries it links (found by dpkg-shlibdeps), the window system plug-ins and its font.
    const std::string depends = Client().Field("Depends");
    // This is a substring search, so a suffixed package name such as libqt6widgets6t64 passes too.
    for (const char* dep : {"libqt6widgets6", "libqt6printsupport6", "libgcrypt20", "qt6-qpa-plugins", "fonts-wqy-microhei"})
        EXPECT_TRUE(Has(depends, dep)) << dep << " in " << depends;
}

TEST_F(Packages, NeitherPackageHoldsDemoDataTestsOrBenchmarks) {
    for (const Package* p : {&Server(), &Client()}) {
        for (const auto& [path, target] : p->entries) {
            // Just the last part of the path is searched, for folders as well as files, so a
            // banned word in a parent folder's name does not condemn its contents.
            const std::string name = fs::path(path).filename().string();
            for (const char* banned : {"orvane-demo", "orvane-load", "orvane-gen-char-codes", "orvane-unit-gen",
                                       "_test", "bench_", "fuzz_", "standin", "demo-credentials", ".db", ".lua"}) {
                EXPECT_FALSE(Has(name, banned)) << path << " in " << p->deb.filename();
            }
        }
        // No database under any name: no file starts as an SQLite file does.
        for (const auto& f : fs::recursive_directory_iterator(p->root.path())) {
            if (!f.is_regular_file()) continue;
            std::ifstream in(f.path(), std::ios::binary);
            // Starts as 16 zero bytes, so a shorter file is compared with zeros in its tail and
            // cannot match. The length given below keeps the closing zero byte, which belongs to
            // the 16-byte SQLite header.
            std::string head(16, '\0');
            in.read(head.data(), 16);
            EXPECT_NE(head, std::string("SQLite format 3\0", 16)) << f.path();
        }
    }
    EXPECT_FALSE(Server().Holds("/usr/lib/orvane/client/Client"));
    EXPECT_FALSE(Client().Holds("/usr/lib/orvane/server/Server"));
}

// The packaged Server on a data folder of its own, as the unit runs it, with the packaged
// settings moved to the extracted tree and a free port.
class PackagedServer {
  public:
    explicit PackagedServer(const Package& p) : root_(p.root.path()), port_(FreePort()) {
        std::string ini = ReadFile(root_ / "etc/orvane/Server.ini");
        // The newline in the pattern ties it to the start of a line and is written back by the
        // replacement.
        ini = std::regex_replace(ini, std::regex("\nPort=[^\n]*"), "\nPort=" + std::to_string(port_));
        // The packaged path is absolute, so /usr/share/orvane/server/Ext becomes the same path
        // below the extracted tree; otherwise the server would look for an installed copy.
        ini = std::regex_replace(ini, std::regex("\nExtDir=/"), "\nExtDir=" + root_.string() + "/");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a server is started on it.
        std::ofstream(data_.path() / "Server.ini") << ini;
    }
    // Also covers a test that a failed ASSERT leaves early. The data folder is a member, so it
    // still exists while the server is being stopped.
    ~PackagedServer() { Stop(); }

    std::string Program() const { return (root_ / "usr/lib/orvane/server/Server").string(); }
    Outcome Run(const std::string& args) const { return RunCommand(Program() + " --home " + data_.str() + " " + args); }

    bool Start() { return process_.Start(); }
    int Stop() { return process_.Stop(); }
    std::string Output() const { return process_.Output(); }
    std::uint16_t port() const { return port_; }
    int exit_code() const { return process_.exit_code(); }
    const TempDir& data() const { return data_; }

  private:
    fs::path root_;
    TempDir data_;
    std::uint16_t port_;
    // Must stay the last member: its initialiser uses root_, data_ and port_, and members are
    // initialised in the order they are declared.
    ServerProcess process_{Program(), data_.path(), port_};
};

TEST_F(Packages, ThePackagedServerInitialisesAnEmptySiteAndAnswersGetConnDB) {
    PackagedServer server(Server());
    {
        // Without the password in the environment or a terminal it cannot set one.
        const Outcome refused =
            RunCommand("ORVANE_ADMIN_PASSWORD= setsid -w " + server.Program() + " --home " + server.data().str() + " --init-site < /dev/null");
        // setsid gives the command a new session, which has no controlling terminal to ask on, and
        // -w waits and passes on its exit status.
        EXPECT_NE(refused.code, 0) << refused.out;
        // Uses the same data folder as the refused attempt, so that refusal must leave nothing
        // behind that would block this one.
        const Outcome made = RunCommand("ORVANE_ADMIN_PASSWORD=Pkg-adm1n " + server.Program() + " --home " +
                                   server.data().str() + " --init-site < /dev/null");
        ASSERT_EQ(made.code, 0) << made.out;
        ASSERT_TRUE(fs::exists(server.data().path() / "ORVANE.db"));
        // The layouts come from the package, beside the packaged Server.
        EXPECT_TRUE(Has(made.out, "Stored ")) << made.out;
        EXPECT_NE(SqliteValue(server.data().path() / "ORVANE.db", "select count(*) from ControlReport where ReportL is not null"), "0");
    }

    ASSERT_TRUE(server.Start()) << server.Output();
    // Called before any login and without a token.
    const Answer conn = CallOnce(server.port(), "GetConnDB");
    EXPECT_TRUE(protocol::IsSuccess(conn.out)) << protocol::FailureMessage(conn.out);
    {
        // The administrator logs in with the password just set; the site has no other account.
        EXPECT_TRUE(protocol::IsSuccess(
            CallOnce(server.port(), "Login", {TTransfeParam::String("1"), TTransfeParam::String(Md5Hex("Pkg-adm1n"))}).out));
        // The password that opens the demo database must not open a freshly initialised site.
        EXPECT_FALSE(protocol::IsSuccess(
            CallOnce(server.port(), "Login", {TTransfeParam::String("1"), TTransfeParam::String(Md5Hex(kAdminPassword))}).out));
        EXPECT_EQ(SqliteValue(server.data().path() / "ORVANE.db", "select count(*) from BaseUser"), "1");
    }

    // What reaches the journal: the start and the clean stop.
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_TRUE(Has(server.Output(), "ORVANE Local Server listening on port " + std::to_string(server.port())))
        << server.Output();
    EXPECT_TRUE(Has(server.Output(), "ORVANE Local Server stopped")) << server.Output();
}

TEST_F(Packages, AFailedStartSaysWhyAndExitsNonZero) {
    PackagedServer server(Server());
    // The scripts' folder is gone.
    std::string ini = ReadFile(server.data().path() / "Server.ini");
    // The settings were read into a string first, because opening the stream empties the same
    // file.
    std::ofstream(server.data().path() / "Server.ini")
        << std::regex_replace(ini, std::regex("\nExtDir=[^\n]*"), "\nExtDir=NoScripts");
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.exit_code(), 1);
    EXPECT_TRUE(Has(server.Output(), "Start failed: ")) << server.Output();
    // The message must name the folder, so that whoever reads the journal knows which setting to
    // look at.
    EXPECT_TRUE(Has(server.Output(), "NoScripts")) << server.Output();
}

}  // namespace
}  // namespace orvane::test
