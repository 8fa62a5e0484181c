#pragma once
// The way in: the login window (connect, log in, self-upgrade) and the change-password screen.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "client/core/upgrade.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;
class QTimer;

namespace orvane::client {

class TFormMain;
class TMyComboBox;
class TMyEdit;

// Any difference of the two version texts (ignoring case) upgrades, except the server's
// "0.0.0.0" (no upgrade file).
bool NeedsUpgrade(const QString& local_version, const QString& server_version);

// "奥凡医院管理系统ORVANE网络版 V" + the version.
QString MakeApplicationTitle(const QString& version);

class TFormLogin : public QWidget {
    Q_OBJECT
  public:
    // app_path: the program folder (Client.ini, the language file, the pictures); empty: the
    // folder of the running executable.
    explicit TFormLogin(const QString& app_path = QString(), QWidget* parent = nullptr);
    ~TFormLogin() override;

    double DBDate() const { return db_date_; }
    TFormMain* MainForm() const;

    QGroupBox* GrpConnect() const { return grp_connect_; }
    QGroupBox* GrpLogin() const { return grp_login_; }
    QFrame* PnlUpgrade() const { return pnl_upgrade_; }
    TMyEdit* EdtHost() const { return edt_host_; }
    TMyEdit* EdtPort() const { return edt_port_; }
    QPushButton* BtnConnect() const { return btn_connect_; }
    TMyComboBox* CbbUser() const { return cbb_user_; }
    TMyEdit* EdtPassword() const { return edt_password_; }
    QPushButton* BtnLogin() const { return btn_login_; }
    QLabel* LblUpgrade() const { return lbl_upgrade_; }
    QProgressBar* PbUpgrade() const { return pb_upgrade_; }
    QTimer* TmrUpgrade() const { return tmr_upgrade_; }

    // The installed program that an upgrade replaces and starts again: the running executable
    // unless set.
    QString ProgramFile() const { return program_file_; }
    void SetProgramFile(const QString& path) { program_file_ = path; }

    // Handlers.
    void BtnConnectClick();
    void BtnLoginClick();
    void Upgrade();

    // After the server forgot the session (a restart): the window again, for the same user,
    // over the open main window; true once logged in, false when the user closed it. The main
    // window and its screens stay as they are.
    bool RenewSession();
    bool Renewing() const { return renewing_; }

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void FormCreate(const QString& app_path);
    // Downloads the signature and the program, checks and installs it; raises with the message.
    void InstallUpgrade(const QString& server_version);
    void RestartInstalledProgram();

    double db_date_ = 0;
    QString program_file_;
    QPointer<TFormMain> main_;
    bool renewing_ = false;
    bool renewed_ = false;
    QGroupBox* grp_connect_ = nullptr;
    QGroupBox* grp_login_ = nullptr;
    QFrame* pnl_upgrade_ = nullptr;
    TMyEdit* edt_host_ = nullptr;
    TMyEdit* edt_port_ = nullptr;
    QPushButton* btn_connect_ = nullptr;
    TMyComboBox* cbb_user_ = nullptr;
    TMyEdit* edt_password_ = nullptr;
    QPushButton* btn_login_ = nullptr;
    QLabel* lbl_upgrade_ = nullptr;
    QProgressBar* pb_upgrade_ = nullptr;
    QTimer* tmr_upgrade_ = nullptr;
};

// The change-password screen, opened in the main window as "修改密码".
class TFormCorPwd : public QWidget {
    Q_OBJECT
  public:
    explicit TFormCorPwd(QWidget* parent = nullptr);

    double DBDate() const { return db_date_; }
    TMyEdit* EdtOld() const { return edt_old_; }
    TMyEdit* EdtNew() const { return edt_new_; }
    TMyEdit* EdtNew1() const { return edt_new1_; }
    QPushButton* BtnSave() const { return btn_save_; }

    void BtnSaveClick();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    double db_date_ = 0;
    TMyEdit* edt_old_ = nullptr;
    TMyEdit* edt_new_ = nullptr;
    TMyEdit* edt_new1_ = nullptr;
    QPushButton* btn_save_ = nullptr;
};

// Program entry: one running copy per machine, then the login window and the message loop.
int RunClient(int argc, char** argv);

}  // namespace orvane::client
