#pragma once
// Client globals: filled at start, connect and login, read by every screen.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <string>

#include "protocol/records.h"

namespace orvane::client {

// The interface texts of the language file, with their defaults.
#define ORVANE_COMMON_TEXTS(X)                \
    X(GetItemHints, "正在查询，请稍等...")    \
    X(ConnectHost, "连接服务器")              \
    X(HostName, "服务器名称")                 \
    X(HostPort, "服务器端口")                 \
    X(Connect, "连接")                        \
    X(Login, "登录")                          \
    X(UserName, "用户名称")                   \
    X(Password, "用户密码")                   \
    X(NoInsuranceInterface, "医保接口未开通") \
    X(PleaseFill, "请正确填写：")             \
    X(PleaseSelect, "请选择：")               \
    X(PleaseSelectRecord, "请选择要进行操作的记录")

#define ORVANE_TEMPLATE_TEXTS(X)      \
    X(Add, "增加")                    \
    X(Copy, "复制")                   \
    X(Cor, "修改")                    \
    X(Del, "删除")                    \
    X(Detail, "查看")                 \
    X(Search, "搜索")                 \
    X(Submit, "提交")                 \
    X(Audit, "审核")                  \
    X(Done, "结案")                   \
    X(SearchItem, "项目")             \
    X(SearchRelation, "关系")         \
    X(SearchRelationLike, "包含")     \
    X(SearchRelationEqual, "等于")    \
    X(SearchCondition, "条件")        \
    X(TmpSave, "临时保存")            \
    X(Save, "确定")                   \
    X(Saved, "已保存")                \
    X(Cancel, "取消")                 \
    X(Print, "打印")                  \
    X(Design, "设计")                 \
    X(Load, "载入数据")               \
    X(Report, "查询")                 \
    X(GetRecord, "取出记录集")        \
    X(Process, "处理")                \
    X(RecordRange, "显示记录范围")    \
    X(CancelRegister, "退号")         \
    X(CancelClinicCharge, "取消收费") \
    X(RefundClinicCharge, "退费")     \
    X(ConfirmWarehouse, "确认")       \
    X(RecipeSendDrug, "发药")         \
    X(SetBed, "安床")                 \
    X(CancelOut, "取消出院")          \
    X(OldPassword, "原密码")          \
    X(NewPassword, "新密码")          \
    X(ConfirmPassword, "确认密码")    \
    X(CorPassword, "修改密码")        \
    X(ClinicIncoming, "收入合计")     \
    X(ClinicChargeItem, "收费统计")   \
    X(ClinicRefundItem, "退费统计")   \
    X(DAProofread, "校对")            \
    X(DAStop, "停止单项")             \
    X(DAStopAll, "停止所有")          \
    X(InpatientSN, "住院编号")

#define ORVANE_TEXT_MEMBER(name, text) QString name = QString::fromUtf8(text);
struct TCommonTexts {
    ORVANE_COMMON_TEXTS(ORVANE_TEXT_MEMBER)
};
struct TTemplateTexts {
    ORVANE_TEMPLATE_TEXTS(ORVANE_TEXT_MEMBER)
};
#undef ORVANE_TEXT_MEMBER

struct TLanguageTexts {
    TCommonTexts Common;
    TTemplateTexts Template;
    // [Texts]: the program's Chinese texts (key) in this language (value).
    QHash<QString, QString> Texts;
};

// Client.ini, with its defaults.
struct TClientIni {
    // [Server]
    std::string Host = "127.0.0.1";
    int Port = 1311;
    int ConnectTimeoutSeconds = 15;
    int ReadTimeoutSeconds = 300;
    std::string WireKey;             // empty: the built-in phrase
    std::string CodePage = "UTF-8";  // the server machine's ANSI code page
    bool Tls = false;                // TLS to a server whose certificate matches TlsPin
    std::string TlsPin;
    // [Last]
    std::string LastUserID = "1";
    std::string LastRun;
    // [Local]
    int ModuleHeight = 32;
    int FunctionWidth = 130;
    // The interface language: the name of the language file and of the function caption column.
    std::string Language = "ChineseSimplified";
    // [Color]
    std::string Unfinished = "clRed";
    // [Hospital] Name and Address, converted to UTF-8 when read
    std::string HospitalName, HospitalAddress;
    // [BirthCertificate], converted to UTF-8 when read
    std::string Province, City, County, Hospital, IssueHospital;
    // [Insurance] the city and the rural insurance interfaces; off unless set to 1
    bool InsuranceCity = false;
    bool InsuranceRural = false;
};

// The interface language (Client.ini [Local] Language).
extern QString Language;

// Program folder with a trailing slash, and the log file in it.
extern QString AppPath;
extern QString LogFileName;
// Picture files loaded whole when present (empty otherwise).
extern QByteArray BgPicture, MalePicture, FemalePicture;
extern QString ComputerName;
extern QString LocalIP;

extern TClientIni ClientIni;
// The file the program's own settings go to (the server it connected to, the last user):
// Client.ini in the program folder when that folder is writable, else the user's
// $XDG_CONFIG_HOME/orvane/Client.ini (~/.config/orvane/), read over the program folder's.
extern QString SettingsFile;
QString SettingsFileFor(const QString& app_path);
// Writes one key to SettingsFile; a file that cannot be written keeps its settings as they were.
void SaveSetting(const QString& section, const QString& key, const QString& value);
// The hospital's name that prints carry as "医院名称" (Client.ini [Hospital] Name).
QString HospitalName();
// Its address, printed as "医院地址" (Client.ini [Hospital] Address).
QString HospitalAddress();
extern TLanguageTexts LanguageTexts;
extern protocol::TCommonSets CommonSets;
extern protocol::TDicts Dicts;
extern protocol::TLoginInfo LoginInfo;
extern bool Relogin;

// Reads Client.ini (missing file or keys: defaults); the keys of own, when given, override it.
TClientIni LoadClientIni(const QString& path, const QString& own = QString());
// Applies the [Server] values to the calls: host, port, time limits, wire key, transport and
// code page.
void ApplyServerSettings(const TClientIni& ini);

// Reads the language file (missing file or keys: defaults).
TLanguageTexts LoadLanguage(const QString& path);

// Sets one key of a sectioned ini file, keeping every other line; creates folder, file and
// section when missing.
void WriteIniValue(const QString& path, const QString& section, const QString& key,
                   const QString& value);

// Fills AppPath, LogFileName, SettingsFile, the pictures, the machine's name and address, reads
// Client.ini (and SettingsFile) and the language file of the program folder into the globals.
void InitGlobals(const QString& app_path);

}  // namespace orvane::client
