/*
 * Runs the client from start to exit. RunClient takes the instance lock, builds the login window
 * and enters the event loop; showing that window starts the connection, which loads the shared
 * server data and also arms the timer that leads to the self-upgrade. A successful login opens the
 * main window and registers the callback through which the same login window later returns as a
 * modal dialog to renew a session. During a renewal, renewing_ turns showEvent, BtnLoginClick and
 * closeEvent away from their first-login paths. The password screen finishes by setting Relogin
 * and closing the main window.
 */
#include "client/core/login.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "client/controls/client_style.h"
#include "client/controls/container_ops.h"
#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/get_file.h"
#include "client/core/globals.h"
#include "client/core/language.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "client/core/utils.h"

namespace orvane::client {
namespace {

// Exception texts are taken as UTF-8, so whatever is thrown towards these handlers has to carry
// UTF-8 bytes; that is why InstallUpgrade converts its QString with toStdString before throwing.
QString Text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QFont WindowFont() {
    QFont f;
    f.setFamilies({QString::fromUtf8("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    // Sized in pixels because the login controls sit at fixed pixel positions; a point size would
    // grow with the screen's DPI while the 22-pixel edit rows stayed the same.
    f.setPixelSize(12);
    return f;
}

// Edits share one column, x 100 to 270, and callers choose only the row: 28 and 60 in the connect
// group, 32 apart, which leaves 10 pixels between 22-pixel fields. The parent owns the returned
// edit.
TMyEdit* NewEdit(QWidget* parent, const char* name, int y) {
    auto* e = new TMyEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(100, y, 170, 22);
    e->SetNotNull(true);
    return e;
}

// One running copy per machine: a lock named "ORVANE" in the temporary folder (a lock left by a
// crashed copy is taken over). Held by the program entry; an upgrade hands it to the new copy.
std::unique_ptr<QLockFile>& InstanceLock() {
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// Can be called again after ReleaseInstanceLock, because unlocking keeps the QLockFile object;
// RestartInstalledProgram relies on this when the new copy does not start. The zero timeout makes
// a second copy give up at once instead of waiting.
bool TakeInstanceLock() {
    auto& lock = InstanceLock();
    if (!lock) lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("ORVANE.lock")));
    return lock->tryLock(0);
}

void ReleaseInstanceLock() {
    if (InstanceLock()) InstanceLock()->unlock();
}

// The login and change-password screens register like every other screen.
ORVANE_REGISTER_SCREEN(TFormCorPwd);

}  // namespace

bool NeedsUpgrade(const QString& local_version, const QString& server_version) {
    return server_version.compare(QLatin1String("0.0.0.0"), Qt::CaseInsensitive) != 0 &&
           server_version.compare(local_version, Qt::CaseInsensitive) != 0;
}

QString MakeApplicationTitle(const QString& version) {
    return QString::fromUtf8("奥凡医院管理系统ORVANE网络版 V") + version;
}

// ---- TFormLogin

TFormLogin::TFormLogin(const QString& app_path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormLogin"));
    setFont(WindowFont());
    grp_connect_ = new QGroupBox(this);
    grp_connect_->setObjectName(QStringLiteral("GrpConnect"));
    // Both groups and the upgrade panel use this same rectangle, so the code shows one of them at
    // a time. With 10 pixels left and right and 8 above and below, 300 x 144 exactly fills the 320
    // x 160 window set in FormCreate.
    grp_connect_->setGeometry(10, 8, 300, 144);
    edt_host_ = NewEdit(grp_connect_, "EdtHost", 28);
    edt_host_->SetEnter2Tab(true);
    edt_port_ = NewEdit(grp_connect_, "EdtPort", 60);
    edt_port_->SetDataType(TDataType::Int);
    btn_connect_ = new QPushButton(grp_connect_);
    btn_connect_->setObjectName(QStringLiteral("BtnConnect"));
    btn_connect_->setGeometry(100, 98, 90, 28);

    grp_login_ = new QGroupBox(this);
    grp_login_->setObjectName(QStringLiteral("GrpLogin"));
    grp_login_->setGeometry(10, 8, 300, 144);
    cbb_user_ = new TMyComboBox(grp_login_);
    cbb_user_->setObjectName(QStringLiteral("CbbUser"));
    cbb_user_->setGeometry(100, 28, 170, 22);
    cbb_user_->SetNotNull(true);
    cbb_user_->SetFieldName(QString::fromUtf8("用户"));
    edt_password_ = NewEdit(grp_login_, "EdtPassword", 60);
    edt_password_->setEchoMode(QLineEdit::Password);
    btn_login_ = new QPushButton(grp_login_);
    btn_login_->setObjectName(QStringLiteral("BtnLogin"));
    btn_login_->setGeometry(100, 98, 90, 28);

    pnl_upgrade_ = new QFrame(this);
    pnl_upgrade_->setObjectName(QStringLiteral("PnlUpgrade"));
    pnl_upgrade_->setGeometry(10, 8, 300, 144);
    lbl_upgrade_ = new QLabel(QString::fromUtf8("正在升级\n传输速度"), pnl_upgrade_);
    lbl_upgrade_->setObjectName(QStringLiteral("LblUpgrade"));
    lbl_upgrade_->setGeometry(10, 20, 280, 48);
    pb_upgrade_ = new QProgressBar(pnl_upgrade_);
    pb_upgrade_->setObjectName(QStringLiteral("PbUpgrade"));
    pb_upgrade_->setGeometry(10, 80, 280, 20);

    // Single shot: each connection attempt arms it once, and Upgrade then runs from the event loop
    // rather than inside BtnConnectClick.
    tmr_upgrade_ = new QTimer(this);
    tmr_upgrade_->setInterval(100);
    tmr_upgrade_->setSingleShot(true);
    connect(tmr_upgrade_, &QTimer::timeout, this, [this] {
        tmr_upgrade_->stop();
        Upgrade();
    });
    connect(btn_connect_, &QPushButton::clicked, this, [this] { BtnConnectClick(); });
    // Enter in the last field of a group does the same as that group's button; both paths go
    // through one handler, so the input checks cannot differ.
    connect(edt_port_, &QLineEdit::returnPressed, this, [this] { BtnConnectClick(); });
    connect(btn_login_, &QPushButton::clicked, this, [this] { BtnLoginClick(); });
    connect(edt_password_, &QLineEdit::returnPressed, this, [this] { BtnLoginClick(); });

    // Upgrade reads the local version from this path, InstallUpgrade writes to it and
    // RestartInstalledProgram starts it, so all three must keep using the same value.
    program_file_ = QCoreApplication::applicationFilePath();
    // Has to stay last: it fills, captions and hides the widgets created above.
    FormCreate(app_path);
}

TFormMain* TFormLogin::MainForm() const {
    return main_;
}

TFormLogin::~TFormLogin() {
    // The main window goes while this object's members still exist. Without a main window the
    // pointer is null and the delete does nothing.
    delete main_.data();
}

void TFormLogin::FormCreate(const QString& app_path) {
    // Must come before the rest, since ClientIni and LanguageTexts, used below for the field
    // values and captions, are loaded here. An empty app_path means the folder of the executable.
    InitGlobals(app_path.isEmpty() ? QCoreApplication::applicationDirPath() : app_path);
    ArrangeTabOrder(grp_connect_);
    ArrangeTabOrder(grp_login_);
    ApplicationTitle =
        MakeApplicationTitle(GetFileVersion(QCoreApplication::applicationFilePath()));
    setWindowTitle(ApplicationTitle);
    resize(320, 160);
    setFixedSize(320, 160);
    grp_login_->hide();
    grp_login_->setEnabled(false);
    pnl_upgrade_->hide();
    SetCombosDropDownList(grp_login_);

    edt_host_->setText(QString::fromStdString(ClientIni.Host));
    edt_port_->setText(QString::number(ClientIni.Port));

    const TCommonTexts& t = LanguageTexts.Common;
    grp_connect_->setTitle(t.ConnectHost);
    edt_host_->SetLabelCaption(t.HostName);
    edt_port_->SetLabelCaption(t.HostPort);
    btn_connect_->setText(t.Connect);
    grp_login_->setTitle(t.Login);
    cbb_user_->SetLabelCaption(t.UserName);
    edt_password_->SetLabelCaption(t.Password);
    btn_login_->setText(t.Login);

    // Needs the final size set above. On a 1920 x 1080 available area at the origin the centres
    // are (959, 539) and (159, 79), so the window moves to (800, 460). Without a primary screen
    // the position is left alone.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFormLogin::showEvent(QShowEvent* e) {
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and must not connect again. The zero timer lets this show event finish before the
    // connection attempt begins.
    QWidget::showEvent(e);
    // A renewal logs in over the connection that just answered.
    if (!e->spontaneous() && !renewing_) QTimer::singleShot(0, this, [this] { BtnConnectClick(); });
}

void TFormLogin::BtnConnectClick() {
    try {
        CheckInputs(grp_connect_);
    } catch (const std::exception& e) {
        ShowMessage(Text(e));
        return;
    }
    // The server calls below use these globals, so they are set before the first call and not only
    // after success.
    ServerHost = edt_host_->text().trimmed().toStdString();
    ServerPort = static_cast<std::uint16_t>(edt_port_->text().trimmed().toUInt());
    tmr_upgrade_->start();
    try {
        // Each result is stored as it arrives. If GetDict throws, the date and CommonSets are
        // already the new ones while Dicts keeps its earlier content, and the window stays on the
        // connect group.
        db_date_ = GetDBDate();
        CommonSets = GetCommonSets();
        Dicts = GetDict();
    } catch (const std::exception& e) {
        ShowError(Text(e));
        return;
    }
    // Saved only after all three calls have succeeded, so a mistyped host does not replace the
    // last one that worked.
    SaveSetting(QStringLiteral("Server"), QStringLiteral("HOST"), edt_host_->text().trimmed());
    SaveSetting(QStringLiteral("Server"), QStringLiteral("Port"), QString::number(ServerPort));
    ClientIni.Host = ServerHost;
    ClientIni.Port = ServerPort;

    grp_connect_->hide();
    pnl_upgrade_->hide();
    grp_login_->move(grp_login_->x(), grp_connect_->y());
    grp_login_->show();
    grp_login_->setEnabled(true);
    FillDictCombos(cbb_user_);
    // The last user can be selected only once the combo has been filled.
    cbb_user_->SetKey(QString::fromStdString(ClientIni.LastUserID));
    if (edt_password_->isVisible() && edt_password_->isEnabled()) edt_password_->setFocus();
}

void TFormLogin::BtnLoginClick() {
    try {
        CheckInputs(grp_login_);
    } catch (const std::exception& e) {
        ShowMessage(Text(e));
        return;
    }
    const QString key = cbb_user_->Key();
    // Key and digest are taken before ResetInputs touches the fields. Login receives the MD5 hex
    // digest, not the typed text, and BtnSaveClick has to form its digests the same way for the
    // two to match.
    const QString digest = Md5Hex(edt_password_->text());
    try {
        // When Login throws, the assignment does not happen and LoginInfo keeps the previous
        // session's values; the user can try again in the same window.
        LoginInfo = Login(key.toStdString(), digest.toStdString());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8("错误：") + Text(e));
        ResetInputs(grp_login_, QStringLiteral("CbbUser"));
        edt_password_->setFocus();
        return;
    }
    SaveSetting(QStringLiteral("Last"), QStringLiteral("UserID"), key);
    SaveSetting(QStringLiteral("Last"), QStringLiteral("Run"),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ClientIni.LastUserID = key.toStdString();
    ResetInputs(grp_login_, QStringLiteral("CbbUser"));
    edt_password_->setFocus();

    hide();
    // A renewal ends here: the existing main window and its open screens stay, and renewed_
    // becomes RenewSession's result.
    if (renewing_) {
        renewed_ = true;
        return;
    }
    Relogin = false;
    // The window of an earlier login is not reused.
    if (main_) main_->deleteLater();
    // The old window is only scheduled for deletion and goes when control returns to the event
    // loop; from here on main_ refers to the new one.
    main_ = new TFormMain(this);
    // The callback can outlive this window, so it holds a QPointer: once the window is destroyed
    // it answers false instead of calling into a dead object.
    SetSessionRenewal(
        [login = QPointer<TFormLogin>(this)] { return login && login->RenewSession(); });
    main_->showMaximized();
}

// Returns true only when the user logged in again. A request during a running renewal, or without
// a visible main window, is turned down at once, so the dialog is never nested.
bool TFormLogin::RenewSession() {
    if (renewing_ || !main_ || !main_->isVisible()) return false;
    // Set before the window is shown, because showEvent would otherwise start a new connection.
    renewing_ = true;
    renewed_ = false;
    grp_connect_->hide();
    pnl_upgrade_->hide();
    grp_login_->move(grp_login_->x(), grp_connect_->y());
    grp_login_->show();
    grp_login_->setEnabled(true);
    // The open screens belong to this user: another one logs in through "重新登录".
    cbb_user_->SetKey(QString::fromStdString(ClientIni.LastUserID));
    cbb_user_->setEnabled(false);
    ResetInputs(grp_login_, QStringLiteral("CbbUser"));
    edt_password_->setFocus();
    // Blocks until the window is gone: BtnLoginClick hides it after setting renewed_, while
    // closing it leaves renewed_ false. The user combo and renewing_ are restored afterwards in
    // either case.
    ShowModal(this);
    hide();
    cbb_user_->setEnabled(true);
    renewing_ = false;
    return renewed_;
}

// Runs from the timer. If the version query fails or no upgrade is needed, it returns before
// touching the layout, so the login can go on undisturbed.
void TFormLogin::Upgrade() {
    const QString local = GetFileVersion(program_file_);
    QString server;
    try {
        server = QString::fromStdString(GetFileInfo(kUpgradeServerPath.toStdString()));
    } catch (const std::exception& e) {
        ShowError(Text(e));
        return;
    }
    if (!NeedsUpgrade(local, server)) return;

    // A refused or failed upgrade goes back to where the window was: this version keeps working.
    QWidget* back = grp_login_->isHidden() ? static_cast<QWidget*>(grp_connect_) : grp_login_;
    // Title and group are remembered before anything is hidden; read later, grp_login_ would count
    // as hidden in every case and a failed upgrade would return to the connect group.
    const QString title = windowTitle();
    grp_connect_->hide();
    grp_login_->hide();
    pnl_upgrade_->move(pnl_upgrade_->x(), grp_connect_->y());
    pnl_upgrade_->show();
    setWindowTitle(QString::fromUtf8("版本") + local + QString::fromUtf8("升级至") + server);
    try {
        InstallUpgrade(server);
    } catch (const std::exception& e) {
        ShowError(Text(e));
        pnl_upgrade_->hide();
        back->show();
        setWindowTitle(title);
        return;
    }
    RestartInstalledProgram();
}

// Reports every failure by throwing, and Upgrade restores the window. The program file is replaced
// in the last step, so an error in a download or in the signature check leaves the installed
// version as it was.
void TFormLogin::InstallUpgrade(const QString& server_version) {
    // The small signature first: an unsigned upgrade is refused before the download.
    protocol::Bytes signature;
    try {
        signature = GetFile(kUpgradeSignatureServerPath.toStdString(), DownloadProgress{});
    } catch (const std::exception& e) {
        throw std::runtime_error("升级已拒绝：新版本没有签名（" + std::string(e.what()) +
                                 "），继续使用当前版本");
    }
    protocol::Bytes program;
    try {
        program = GetFile(kUpgradeServerPath.toStdString(), pb_upgrade_, lbl_upgrade_);
    } catch (const std::exception& e) {
        throw std::runtime_error(UpgradeFailedText(Text(e)).toStdString());
    }
    // No result is looked at here, so only an exception from this check keeps InstallProgram from
    // running.
    CheckUpgradeSignature(program, signature, BuiltInPublisherKey());
    InstallProgram(program_file_, program, server_version);
}

void TFormLogin::RestartInstalledProgram() {
    // The new copy must find the single-instance lock free.
    ReleaseInstanceLock();
    // The first argument is the program's own name, which startDetached supplies itself; mid(1)
    // passes on just the user's arguments.
    if (!QProcess::startDetached(program_file_, QCoreApplication::arguments().mid(1),
                                 QDir::currentPath())) {
        // This copy goes on running, so it takes the lock back before the message is shown.
        TakeInstanceLock();
        ShowError(QString::fromUtf8("新版本已安装，但无法启动 ") + program_file_ +
                  QString::fromUtf8("：请重新启动程序"));
        return;
    }
    EndApplication();
}

void TFormLogin::closeEvent(QCloseEvent* e) {
    // Closing the window of a renewal declines it; the program goes on.
    if (!renewing_ && main_ && main_->isVisible()) {
        // Exceptions must not leave a Qt event handler, so one from closing the main window is
        // shown here, and the login window still closes.
        try {
            main_->close();
        } catch (const std::exception& ex) {
            ShowError(Text(ex));
        }
    }
    e->accept();
}

// ---- TFormCorPwd

TFormCorPwd::TFormCorPwd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormCorPwd"));
    setWindowTitle(QString::fromUtf8("修改密码"));
    edt_old_ = NewEdit(this, "EdtOld", 30);
    edt_new_ = NewEdit(this, "EdtNew", 62);
    edt_new1_ = NewEdit(this, "EdtNew1", 94);
    // Enter moves on from the first two fields, and in the third it saves.
    for (TMyEdit* e : {edt_old_, edt_new_, edt_new1_}) e->setEchoMode(QLineEdit::Password);
    edt_old_->SetEnter2Tab(true);
    edt_new_->SetEnter2Tab(true);
    btn_save_ = new QPushButton(this);
    btn_save_->setObjectName(QStringLiteral("BtnSave"));
    btn_save_->setGeometry(100, 130, 90, 28);
    ArrangeTabOrder(this);
    // Without the server the screen is not made; the main window shows why.
    db_date_ = GetDBDate();
    const TTemplateTexts& t = LanguageTexts.Template;
    edt_old_->SetLabelCaption(t.OldPassword);
    edt_new_->SetLabelCaption(t.NewPassword);
    edt_new1_->SetLabelCaption(t.ConfirmPassword);
    btn_save_->setText(t.CorPassword);
    connect(btn_save_, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(edt_new1_, &QLineEdit::returnPressed, this, [this] { BtnSaveClick(); });
}

void TFormCorPwd::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    edt_old_->setFocus();
}

void TFormCorPwd::BtnSaveClick() {
    try {
        CheckInputs(this);
    } catch (const std::exception& e) {
        ShowMessage(Text(e));
        return;
    }
    // Compared as typed, before any server call; a mismatch keeps all three entries so that only
    // the confirmation has to be corrected.
    if (edt_new_->text() != edt_new1_->text()) {
        ShowMessage(QString::fromUtf8("确认密码与新密码不一致"));
        edt_new1_->setFocus();
        return;
    }
    try {
        CorPwd(LoginInfo.LoginName, Md5Hex(edt_old_->text()).toStdString(),
               Md5Hex(edt_new_->text()).toStdString());
        ShowMessage(QString::fromUtf8("密码已修改，请重新登录"));
        // Looked up before close(), and held in a QPointer in case the window is destroyed in the
        // meantime. A screen shown as its own window gives null, so there is nothing further to
        // close.
        QPointer<QWidget> main = window() != this ? window() : nullptr;
        close();
        // Set before the main window closes, so code that runs during that close already sees it.
        // If CorPwd throws, this line is not reached and the session goes on with the old
        // password.
        Relogin = true;
        if (main) main->close();
    } catch (const std::exception& e) {
        ShowError(Text(e));
    }
    ResetInputs(this);
    edt_old_->setFocus();
}

// ---- Program entry

int RunClient(int argc, char** argv) {
    QApplication app(argc, argv);
    InstallClientStyle();
    if (!TakeInstanceLock()) {
        ShowMessageBox(TMessageKind::Error, QString::fromUtf8("错误"),
                       QString::fromUtf8("程序已运行!"));
        return 0;
    }
    SetControlMessageHandler([](const QString& text) { ShowMessage(text); });
    // Declared after app, so it is destroyed first; widgets must not outlive the QApplication.
    TFormLogin login;
    InstallLanguage(app);  // after the login window read the settings
    // Shown only after InstallLanguage, because the relabelling filter works on show events and
    // has to be in place for this first one.
    login.show();
    const int code = app.exec();
    // Gives the lock up as soon as the event loop ends, rather than when static objects are
    // destroyed.
    InstanceLock().reset();
    return code;
}

}  // namespace orvane::client
