#pragma once
// The workspace after login: module tool bar, function list, one function open in a tab, and the
// status bar with clock, workstation and user.

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "client/core/globals.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace orvane::client {

class TMyGroup;

// The application title ("奥凡医院管理系统ORVANE网络版 V" + version), set by the login window.
extern QString ApplicationTitle;

// Pharmacy mode of this client in the function list query.
inline constexpr int DrugstoreMode = 22;
// The two insurance-interface switches (Client.ini [Insurance] City, Rural), off by default:
// city and rural insurance.
inline bool InsuranceInterface1() { return ClientIni.InsuranceCity; }
inline bool InsuranceInterface2() { return ClientIni.InsuranceRural; }
// Functions marked OnlyYb are left out of the function list and the rights tree unless a switch
// is on.
inline QString OnlyYbCondition() {
    return InsuranceInterface1() || InsuranceInterface2() ? QString() : QStringLiteral(" And OnlyYb=0 ");
}
// The insurance card buttons: where a card reader attaches; with both switches off they say that
// the interface is not opened.
void InsuranceCardClick();

// The condition of the function list query.
QString FunctionListCondition();
// Whether a right code is granted by a rights list: "All" (any case) or a plain substring.
bool HasRight(const QString& rights, int code);

// An empty screen: the functions that have no screen of their own yet.
class TFormBlank : public QWidget {
    Q_OBJECT
  public:
    explicit TFormBlank(QWidget* parent = nullptr);
};

class TFormMain : public QMainWindow {
    Q_OBJECT
  public:
    // login: the window shown again after "重新登录" or a password change.
    explicit TFormMain(QWidget* login = nullptr);
    ~TFormMain() override;

    double DBDate() const { return db_date_; }

    QToolBar* ToolBarMain() const { return tool_bar_main_; }
    TMyGroup* GrpFunction() const { return grp_function_; }
    QTabWidget* PgCtrlMain() const { return pg_ctrl_main_; }
    QToolButton* CloseTab() const { return close_tab_; }
    QToolButton* ArrowLeft() const { return arrow_left_; }
    QToolButton* ArrowTop() const { return arrow_top_; }
    QFrame* PnlLeft() const { return pnl_left_; }
    QFrame* PnlTop() const { return pnl_top_; }
    QLabel* ImgBg() const { return img_bg_; }
    QLabel* StatusPanel(int index) const { return status_panels_.value(index); }
    const QList<QAction*>& ActLstMain() const { return act_lst_main_; }
    const QList<QAction*>& ActLstSub() const { return act_lst_sub_; }
    // The action named "Act" + code, or null.
    QAction* Action(const QString& code) const;
    // The screen embedded in a tab (null for an empty tab).
    QWidget* ScreenOf(int tab) const;

    // Opens a screen in a new tab of the page control (detail forms of list screens too).
    QWidget* AddTab(QWidget* screen, const QString& caption, const QString& module = QString(),
                    const QString& function = QString());
    void CloseAllTab();

    // Handlers.
    void ActLstMainExecute(QAction* action);
    void ActLstSubExecute(QAction* action);
    void PgCtrlMainChange();
    void CloseTabClick();
    void ArrowLeftClick();
    void ArrowTopClick();
    void Timer1Timer();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void FormCreate();
    void FormShow();
    void LoadFunctions();
    QAction* NewAction(const QString& code, const QString& name, const QString& caption);
    void FitTop();

    QPointer<QWidget> login_;
    double db_date_ = 0;
    QList<QAction*> act_lst_main_;
    QList<QAction*> act_lst_sub_;
    QActionGroup* module_group_ = nullptr;

    QSplitter* splt_top_ = nullptr;
    QSplitter* splt_left_ = nullptr;
    QFrame* pnl_top_ = nullptr;
    QToolBar* tool_bar_main_ = nullptr;
    QToolButton* arrow_top_ = nullptr;
    QFrame* pnl_left_ = nullptr;
    TMyGroup* grp_function_ = nullptr;
    QToolButton* arrow_left_ = nullptr;
    QWidget* pnl_main_ = nullptr;
    QLabel* img_bg_ = nullptr;
    QTabWidget* pg_ctrl_main_ = nullptr;
    QToolButton* close_tab_ = nullptr;
    QList<QLabel*> status_panels_;
    QTimer* timer1_ = nullptr;
    int left_width_ = 0;
    int top_height_ = 0;
    bool closing_all_ = false;
};

}  // namespace orvane::client
