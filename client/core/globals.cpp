/*
 * Loads the client's start-up state into process-wide globals and writes single settings back to
 * disk. InitGlobals runs the chain: it finds the settings file, parses the ini files into one
 * structure through callbacks, corrects values out of range, hands the connection values to the
 * call layer and then loads the texts of the chosen language. Later steps use the paths and names
 * set by earlier ones, so their order matters. Settings missing from the files keep the defaults
 * of their structures, and saving rewrites the ini file through a temporary copy.
 */
#include "client/core/globals.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <ini.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <charconv>
#include <cstring>

#include "client/core/call_server.h"
#include "protocol/cipher.h"
#include "protocol/codepage.h"
#include "protocol/frame.h"
#include "protocol/log.h"

namespace orvane::client {

QString AppPath;
QString LogFileName;
QByteArray BgPicture, MalePicture, FemalePicture;
QString ComputerName;
QString LocalIP;
TClientIni ClientIni;
QString SettingsFile;
TLanguageTexts LanguageTexts;
// Translating() compares with this exact name, so until InitGlobals sets another language the
// interface counts as untranslated.
QString Language = QStringLiteral("ChineseSimplified");
// InitGlobals leaves this and the next three globals untouched.
protocol::TCommonSets CommonSets;
protocol::TDicts Dicts;
protocol::TLoginInfo LoginInfo;
bool Relogin = false;

namespace {

bool Eq(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// Accepts a value only when the whole text is a number: "15" sets 15, while "15s", an empty text
// or an overflowing number leaves out as it was, so the default survives.
void ReadInt(const char* value, int& out) {
    int v = 0;
    const char* end = value + std::strlen(value);
    auto [p, ec] = std::from_chars(value, end, v);
    if (ec == std::errc() && p == end) out = v;
}

// Called by the ini parser for each key, with the structure to fill in user. A second file parsed
// into the same structure overrides just the keys it holds.
int OnClientIni(void* user, const char* section, const char* name, const char* value) {
    auto& s = *static_cast<TClientIni*>(user);
    if (Eq(section, "Server")) {
        if (Eq(name, "HOST"))
            s.Host = value;
        else if (Eq(name, "Port"))
            ReadInt(value, s.Port);
        else if (Eq(name, "ConnectTimeout"))
            ReadInt(value, s.ConnectTimeoutSeconds);
        else if (Eq(name, "ReadTimeout"))
            ReadInt(value, s.ReadTimeoutSeconds);
        else if (Eq(name, "WireKey"))
            s.WireKey = value;
        else if (Eq(name, "CodePage"))
            s.CodePage = value;
        else if (Eq(name, "Tls"))
            s.Tls = value[0] == '1';
        else if (Eq(name, "TlsPin"))
            s.TlsPin = value;
    } else if (Eq(section, "Last")) {
        if (Eq(name, "UserID"))
            s.LastUserID = value;
        else if (Eq(name, "Run"))
            s.LastRun = value;
    } else if (Eq(section, "Local")) {
        if (Eq(name, "ModuleHeight"))
            ReadInt(value, s.ModuleHeight);
        else if (Eq(name, "FunctionWidth"))
            ReadInt(value, s.FunctionWidth);
        else if (Eq(name, "Language") && value[0])
            s.Language = value;
    } else if (Eq(section, "Color")) {
        if (Eq(name, "Unfinished")) s.Unfinished = value;
    } else if (Eq(section, "Hospital")) {
        if (Eq(name, "Name")) s.HospitalName = value;
        else if (Eq(name, "Address")) s.HospitalAddress = value;
    } else if (Eq(section, "BirthCertificate")) {
        if (Eq(name, "Province"))
            s.Province = value;
        else if (Eq(name, "City"))
            s.City = value;
        else if (Eq(name, "County"))
            s.County = value;
        else if (Eq(name, "Hospital"))
            s.Hospital = value;
        else if (Eq(name, "IssueHospital"))
            s.IssueHospital = value;
    } else if (Eq(section, "Insurance")) {
        // City is also a key of [BirthCertificate], so the section has to be matched first. Any
        // value but 1 switches the interface off, which lets the second file undo the first.
        if (Eq(name, "City"))
            s.InsuranceCity = Eq(value, "1");
        else if (Eq(name, "Rural"))
            s.InsuranceRural = Eq(value, "1");
    }
    // Nonzero tells the parser that the line was handled; unknown sections and keys are thus
    // ignored, not reported as errors.
    return 1;
}

int OnLanguage(void* user, const char* section, const char* name, const char* value) {
    auto& t = *static_cast<TLanguageTexts*>(user);
// Expands to one branch per entry of the text list, so a text added to the list in the header is
// read here under its member name without further code.
#define ORVANE_READ_TEXT(key, text) \
    else if (Eq(name, #key)) t.Common.key = QString::fromUtf8(value);
    if (Eq(section, "Common")) {
        // An empty first branch, needed because every expanded entry begins with else.
        if (false) {
        }
        ORVANE_COMMON_TEXTS(ORVANE_READ_TEXT)
    }
#undef ORVANE_READ_TEXT
#define ORVANE_READ_TEXT(key, text) \
    else if (Eq(name, #key)) t.Template.key = QString::fromUtf8(value);
    if (Eq(section, "Template")) {
        if (false) {
        }
        ORVANE_TEMPLATE_TEXTS(ORVANE_READ_TEXT)
    }
#undef ORVANE_READ_TEXT
    return 1;
}

QByteArray ReadWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString FirstAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    QString found;
    for (ifaddrs* a = list; a && found.isEmpty(); a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, buf,
                  sizeof buf);
        if (std::strncmp(buf, "127.", 4) != 0) found = buf;
    }
    freeifaddrs(list);
    return found.isEmpty() ? QStringLiteral("127.0.0.1") : found;
}

}  // namespace

TClientIni LoadClientIni(const QString& path, const QString& own) {
    TClientIni ini;
    ini_parse(QFile::encodeName(path).constData(), OnClientIni, &ini);
    // Parsed second so that its keys win; when both paths are the same, one reading is enough.
    if (!own.isEmpty() && own != path) ini_parse(QFile::encodeName(own).constData(), OnClientIni, &ini);
    // ApplyServerSettings narrows the port to 16 bits, where 70000 would turn into 4464, so such a
    // value becomes 1311 here.
    if (ini.Port <= 0 || ini.Port > 65535) ini.Port = 1311;
    if (ini.ConnectTimeoutSeconds <= 0)
        ini.ConnectTimeoutSeconds = TClientIni{}.ConnectTimeoutSeconds;
    if (ini.ReadTimeoutSeconds <= 0) ini.ReadTimeoutSeconds = TClientIni{}.ReadTimeoutSeconds;
    if (ini.CodePage.empty()) ini.CodePage = TClientIni{}.CodePage;
    // It names a file of the program folder: a plain word only.
    if (!QString::fromStdString(ini.Language).contains(QRegularExpression("^[A-Za-z]+$")))
        ini.Language = TClientIni{}.Language;
    // Stored in the system code page.
    try {
        // Converted only after both files are read, because either may set CodePage, and in any
        // position relative to these texts.
        for (std::string* s : {&ini.HospitalName, &ini.HospitalAddress, &ini.Province, &ini.City, &ini.County,
                               &ini.Hospital, &ini.IssueHospital}) {
            *s = protocol::ToUtf8(*s, ini.CodePage);
        }
    } catch (const std::exception&) {
        // An unknown code page leaves the texts as read.
    }
    return ini;
}

QString HospitalName() {
    return QString::fromStdString(ClientIni.HospitalName);
}

QString HospitalAddress() {
    return QString::fromStdString(ClientIni.HospitalAddress);
}

// Does no range checks of its own and relies on those of LoadClientIni.
void ApplyServerSettings(const TClientIni& ini) {
    ServerHost = ini.Host;
    ServerPort = static_cast<std::uint16_t>(ini.Port);
    ConnectTimeoutMs = ini.ConnectTimeoutSeconds * 1000;
    ReadTimeoutMs = ini.ReadTimeoutSeconds * 1000;
    ServerTransport = {ini.Tls, ini.TlsPin};
    // Starts from the current options so that only the key changes.
    protocol::WireOptions wire = protocol::Wire();
    // Triple DES needs exactly 24 bytes; anything else keeps the built-in phrase.
    wire.key = ini.WireKey.size() == 24 ? ini.WireKey : std::string(protocol::kDefaultWireKey);
    protocol::SetWire(wire);
    protocol::SetSystemCodePage(ini.CodePage);
}

TLanguageTexts LoadLanguage(const QString& path) {
    TLanguageTexts texts;
    ini_parse(QFile::encodeName(path).constData(), OnLanguage, &texts);
    // [Texts] is read apart: its keys are free texts, which may hold ':' or ';'.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return texts;
    bool in_texts = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            // The name is compared without case or inner blanks: "[ texts ]" also opens the
            // section, and any other heading closes it.
            in_texts = line.mid(1, line.size() - 2).trimmed().compare("Texts", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines with no '=' or nothing before it. The first '=' divides the line, so a
        // translation may contain more of them, and a repeated key keeps its last value.
        if (!in_texts || line.startsWith(';') || eq <= 0) continue;
        // An empty translation is a word the language leaves out.
        texts.Texts.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return texts;
}

QString SettingsFileFor(const QString& app_path) {
    const QString dir = app_path.endsWith('/') ? app_path : app_path + "/";
    // The folder is tested, not the file, since WriteIniValue creates a temporary file beside the
    // target and renames it.
    if (::access(QFile::encodeName(dir).constData(), W_OK) == 0) return dir + "Client.ini";
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/orvane/Client.ini";
}

// Changes the file alone: ClientIni in memory keeps its values. SettingsFile must already be set
// by InitGlobals.
void SaveSetting(const QString& section, const QString& key, const QString& value) {
    try {
        WriteIniValue(SettingsFile, section, key, value);
    } catch (const std::exception&) {
        // Settings are a convenience: the program works on without them.
    }
}

// Edits the file as a list of lines. With "[Server]", "HOST=a", a blank line and "[Last]", a new
// Port for Server gets insert_at 2, so it lands right after HOST and before the blank line.
void WriteIniValue(const QString& path, const QString& section, const QString& key,
                   const QString& value) {
    QStringList lines;
    {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) {
            lines = QString::fromUtf8(in.readAll()).split('\n');
            // A final line break yields one empty piece after the split; kept, it would add a
            // blank line on every save.
            if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
            for (QString& l : lines) {
                // The lines are joined with CR LF again below, so a CR left here would be doubled.
                if (l.endsWith('\r')) l.chop(1);
            }
        }
    }
    const QString entry = key + "=" + value;
    int section_at = -1;
    int insert_at = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith('[') && t.endsWith(']')) {
            if (section_at >= 0) break;  // left our section without finding the key
            if (t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0) {
                section_at = i;
                insert_at = i + 1;
            }
            continue;
        }
        if (section_at < 0) continue;
        // Moves past lines with content only, which keeps the blank lines before the next section
        // below the new entry.
        if (!t.isEmpty()) insert_at = i + 1;
        const int eq = t.indexOf('=');
        // The key is matched without regard to case and the whole line is replaced, so the
        // caller's spelling is what remains. A line commented out with ';' does not match, as the
        // ';' counts as part of its key.
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (section_at < 0) {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
            lines << "[" + section + "]" << entry;
        } else {
            lines.insert(insert_at, entry);
        }
    }
    // QSaveFile does not create folders, and the one in the user's configuration may not exist
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("无法写入 " + path.toStdString());
    // The result needs no test here: QSaveFile remembers a failed write and commit then returns
    // false, leaving the old file in place.
    out.write((lines.join("\r\n") + "\r\n").toUtf8());
    if (!out.commit()) throw std::runtime_error("无法写入 " + path.toStdString());
}

void InitGlobals(const QString& app_path) {
    AppPath = app_path.endsWith('/') ? app_path : app_path + "/";
    LogFileName = AppPath + "Client.Log";
    protocol::SetLogFile(LogFileName.toStdString());
    protocol::SetLogEnabled(false);
    BgPicture = ReadWhole(AppPath + "Bg.jpg");
    MalePicture = ReadWhole(AppPath + "Male.jpg");
    FemalePicture = ReadWhole(AppPath + "Female.jpg");
    // Zero-filled and passed one byte short, so the name stays terminated even if it is cut off.
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) == 0) ComputerName = QString::fromLocal8Bit(host);
    LocalIP = FirstAddress();
    SettingsFile = SettingsFileFor(AppPath);
    // Needs SettingsFile from the line before; its keys override those of the program folder's
    // file.
    ClientIni = LoadClientIni(AppPath + "Client.ini", SettingsFile);
    ApplyServerSettings(ClientIni);
    Language = QString::fromStdString(ClientIni.Language);
    // The language name selects the file, as English selects English.ini; LoadClientIni has
    // already limited it to letters.
    LanguageTexts = LoadLanguage(AppPath + Language + ".ini");
}

}  // namespace orvane::client
