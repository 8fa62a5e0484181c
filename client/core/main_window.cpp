/*
 * Shows the main window: a module bar on top, a function list on the left and the opened screen in
 * a tab. The functions are fetched from the server at construction and kept as actions; showing
 * the window hides those the user has no right to and opens the first visible module. Choosing a
 * module fills the list, and choosing a function builds its screen through the registry and puts
 * it in a tab, after the earlier screen has been removed. Closing the window either brings back
 * the login window or ends the program, depending on the global Relogin, which must be set before
 * the close.
 */
#include "client/core/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/controls/my_group.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/messages.h"
#include "client/core/screen_registry.h"
#include "protocol/dataset.h"

namespace orvane::client {

// Filled by the login window while it is set up, which happens before a main window is made.
QString ApplicationTitle;

namespace {

// A pane of this size or less is not remembered as the size to return to when it is opened again.
constexpr int kSplitterMinSize = 30;
const char* const kSupplierLine = "ORVANE 医院信息系统";

QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QFont WindowFont() {
    QFont f;
    f.setFamilies({QString::fromUtf8("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(12);
    return f;
}

// Without focus of its own, a click on the arrow leaves the keyboard in the screen the user is
// working in.
QToolButton* Arrow(QWidget* parent, Qt::ArrowType type, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(type);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

// Builds the filter sent with the function list request. With DrugstoreMode 2 the bracket reads
// "(DrugstoreMode=0 or DrugstoreMode=2)", so rows marked 0 fit any mode. The space at the end
// separates the condition that is appended.
QString FunctionListCondition() {
    QString s =
        QStringLiteral("Where IsMain=1 and IsHIS=1 And (DrugstoreMode=0 or DrugstoreMode=") +
        QString::number(DrugstoreMode) + ") ";
    return s + OnlyYbCondition();
}

void InsuranceCardClick() {
    // The second interface is tried when the first returns false, and the message appears when
    // both do.
    if (!InsuranceInterface1() && !InsuranceInterface2())
        ShowMessage(LanguageTexts.Common.NoInsuranceInterface);
}

bool HasRight(const QString& rights, int code) {
    if (rights.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0) return true;
    return rights.contains(QString::number(code));
}

// Stands in for a function for which the registry returns no screen, so that its tab still opens.
TFormBlank::TFormBlank(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormBlank"));
}

// The login window is stored as a link and not passed on as the Qt parent, so this stays an
// independent window, and the login window has to delete it.
TFormMain::TFormMain(QWidget* login) : login_(login) {
    setObjectName(QStringLiteral("FormMain"));
    setFont(WindowFont());
    // Closing just hides the window; the login window still holds it and deletes it later.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setCentralWidget(central);

    splt_top_ = new QSplitter(Qt::Vertical, central);
    splt_top_->setObjectName(QStringLiteral("SpltTop"));
    splt_top_->setChildrenCollapsible(true);
    root->addWidget(splt_top_);

    pnl_top_ = new QFrame(splt_top_);
    pnl_top_->setObjectName(QStringLiteral("PnlTop"));
    pnl_top_->setFrameShape(QFrame::Box);
    auto* top_layout = new QHBoxLayout(pnl_top_);
    top_layout->setContentsMargins(2, 2, 2, 2);
    tool_bar_main_ = new QToolBar(pnl_top_);
    tool_bar_main_->setObjectName(QStringLiteral("ToolBarMain"));
    tool_bar_main_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tool_bar_main_->setMovable(false);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    tool_bar_main_->setFont(bold);
    top_layout->addWidget(tool_bar_main_);
    top_layout->addStretch(1);

    auto* lower = new QWidget(splt_top_);
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->setSpacing(0);
    arrow_top_ = Arrow(lower, Qt::UpArrow, "ArrowTop");
    arrow_top_->setFixedHeight(10);
    lower_layout->addWidget(arrow_top_, 0, Qt::AlignHCenter);
    // The order of these two calls fixes the indexes used later: 0 is the bar, 1 is everything
    // below it. The left splitter does the same with the function list and the work area.
    splt_top_->addWidget(pnl_top_);
    splt_top_->addWidget(lower);
    // Extra height goes to the lower part, so the bar does not grow with the window.
    splt_top_->setStretchFactor(1, 1);

    splt_left_ = new QSplitter(Qt::Horizontal, lower);
    splt_left_->setObjectName(QStringLiteral("SpltLeft"));
    splt_left_->setChildrenCollapsible(true);
    lower_layout->addWidget(splt_left_, 1);

    pnl_left_ = new QFrame(splt_left_);
    pnl_left_->setObjectName(QStringLiteral("PnlLeft"));
    auto* left_layout = new QHBoxLayout(pnl_left_);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(0);
    auto* pnl_space = new QWidget(pnl_left_);
    pnl_space->setObjectName(QStringLiteral("PnlSpace"));
    pnl_space->setFixedWidth(10);
    left_layout->addWidget(pnl_space);
    grp_function_ = new TMyGroup(pnl_left_);
    grp_function_->setObjectName(QStringLiteral("GrpFunction"));
    grp_function_->SetTitleCaption(QString::fromUtf8("功能列表"));
    grp_function_->SetTitleHeight(30);
    grp_function_->SetItemHeight(30);
    grp_function_->SetTitleFontSize(12);
    grp_function_->SetTitleColor(palette().color(QPalette::Window));
    grp_function_->SetTitleBackground(palette().color(QPalette::Highlight));
    grp_function_->SetCanClose(false);
    left_layout->addWidget(grp_function_, 1);

    auto* right = new QWidget(splt_left_);
    auto* right_layout = new QHBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    arrow_left_ = Arrow(right, Qt::LeftArrow, "ArrowLeft");
    arrow_left_->setFixedWidth(10);
    right_layout->addWidget(arrow_left_, 0, Qt::AlignVCenter);
    pnl_main_ = new QWidget(right);
    pnl_main_->setObjectName(QStringLiteral("PnlMain"));
    right_layout->addWidget(pnl_main_, 1);
    splt_left_->addWidget(pnl_left_);
    splt_left_->addWidget(right);
    splt_left_->setStretchFactor(1, 1);

    auto* main_layout = new QVBoxLayout(pnl_main_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    img_bg_ = new QLabel(pnl_main_);
    img_bg_->setObjectName(QStringLiteral("ImgBg"));
    img_bg_->setScaledContents(true);
    // With an ignored size hint, a large picture cannot force a minimum size on the window; it is
    // scaled to the label instead.
    img_bg_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    main_layout->addWidget(img_bg_);
    pg_ctrl_main_ = new QTabWidget(pnl_main_);
    pg_ctrl_main_->setObjectName(QStringLiteral("PgCtrlMain"));
    main_layout->addWidget(pg_ctrl_main_);
    // Not added to a layout: the button floats over the current tab, and PgCtrlMainChange places
    // it.
    close_tab_ = new QToolButton(pnl_main_);
    close_tab_->setObjectName(QStringLiteral("CloseTab"));
    close_tab_->setText(QStringLiteral("×"));
    close_tab_->setFixedSize(16, 16);
    close_tab_->setFocusPolicy(Qt::NoFocus);

    // The panels are reached by index later: 0 clock, 1 computer, 2 address, 3 user, 4 personnel
    // type, 5 office, 6 the supplier line. The first six have fixed widths, the clock a wider one
    // for its date and time; the last takes the remaining space at the right.
    for (int i = 0; i < 7; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        // The clock, the machine and the user are data, not captions.
        panel->setProperty("orvaneData", i < 6);
        if (i < 6) {
            panel->setFixedWidth(i == 0 ? 150 : 110);
            statusBar()->addWidget(panel);
        } else {
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            statusBar()->addPermanentWidget(panel, 1);
        }
        status_panels_ << panel;
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    timer1_ = new QTimer(this);
    // One second, as the clock shows seconds.
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(pg_ctrl_main_, &QTabWidget::currentChanged, this, [this] { PgCtrlMainChange(); });
    connect(close_tab_, &QToolButton::clicked, this, [this] { CloseTabClick(); });
    connect(arrow_left_, &QToolButton::clicked, this, [this] { ArrowLeftClick(); });
    connect(arrow_top_, &QToolButton::clicked, this, [this] { ArrowTopClick(); });

    module_group_ = new QActionGroup(this);
    module_group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    // Comes last, since it needs the controls, the module group and the timer made above.
    FormCreate();
}

TFormMain::~TFormMain() {
    // The screens close while this is still a whole TFormMain: their destroyed handlers read it.
    CloseAllTab();
    // CloseAllTab clears this flag when it ends, so it is set again for the destruction that
    // follows.
    closing_all_ = true;
}

void TFormMain::FormCreate() {
    setWindowTitle(ApplicationTitle);
    if (!BgPicture.isEmpty()) {
        QPixmap bg;
        // Data that is not a readable picture leaves the label empty and is no error.
        if (bg.loadFromData(BgPicture)) img_bg_->setPixmap(bg);
    }
    pg_ctrl_main_->hide();
    close_tab_->hide();
    // A failed request is reported, but the window still comes up, without those functions that
    // were not loaded.
    try {
        db_date_ = GetDBDate();
        LoadFunctions();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    tool_bar_main_->setMinimumHeight(ClientIni.ModuleHeight);
    splt_left_->setSizes({ClientIni.FunctionWidth, 10000});
    timer1_->start();
}

// The code is kept twice: as text in the object name, by which Action finds it, and as a number in
// Tag for the rights check. Conversion drops leading zeros, so "010000" gives 10000, and text that
// is no number gives 0. Hint holds the name, which stays the same when the caption changes with
// the language.
QAction* TFormMain::NewAction(const QString& code, const QString& name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName("Act" + code);
    a->setProperty("Tag", code.toInt());
    a->setProperty("Hint", name);
    return a;
}

// Turns the server's rows into module and function actions. The rows are not sorted here, so a
// module's row has to arrive before the rows of its functions; a function that comes before any
// module gets an empty Category.
void TFormMain::LoadFunctions() {
    protocol::TGetRsParam param;
    param.RsName = "AllRights";
    param.SearchStr = FunctionListCondition().toStdString();
    const TRsAnswer answer = GetRs(param);
    protocol::TDataSet ds;
    ds.LoadFrom(answer.Stream);
    const int code_col = ds.ColumnIndex("Code");
    const int name_col = ds.ColumnIndex("Name");
    // Captions are in a column named after the language. If there is none the index is negative,
    // and the name serves as the caption.
    const int caption_col = ds.FindColumn(Language.toStdString());
    QString module;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const QString code = QString::fromStdString(ds.AsString(code_col));
        const QString name = QString::fromStdString(ds.AsString(name_col));
        const QString caption =
            caption_col >= 0 ? QString::fromStdString(ds.AsString(caption_col)) : name;
        QAction* a = NewAction(code, name, caption);
        // A code containing "0000" marks a module. Rows "110000" and "110100" give a module and
        // then a function, whose Category is that module's name.
        if (code.contains(QLatin1String("0000"))) {
            a->setCheckable(true);
            module_group_->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { ActLstMainExecute(a); });
            act_lst_main_ << a;
            module = name;
        } else {
            a->setProperty("Category", module);
            connect(a, &QAction::triggered, this, [this, a] { ActLstSubExecute(a); });
            act_lst_sub_ << a;
        }
    }
}

// Returns null for a code that was not loaded, so callers have to check.
QAction* TFormMain::Action(const QString& code) const {
    for (QAction* a : act_lst_main_ + act_lst_sub_) {
        if (a->objectName() == "Act" + code) return a;
    }
    return nullptr;
}

void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A spontaneous show, such as restoring the minimised window, must not run FormShow, which
    // would remove the open screen.
    if (!e->spontaneous()) FormShow();
}

void TFormMain::FormShow() {
    // The bar is emptied first, so a repeated show adds no second set of buttons. The actions
    // belong to the window and survive the clear.
    tool_bar_main_->clear();
    for (QAction* a : act_lst_main_) {
        tool_bar_main_->addAction(a);
        if (QWidget* b = tool_bar_main_->widgetForAction(a))
            b->setMinimumHeight(ClientIni.ModuleHeight);
    }

    status_panels_[0]->setText(" " + Now());
    status_panels_[1]->setText(" " + ComputerName);
    status_panels_[2]->setText(" " + LocalIP);
    status_panels_[3]->setText(" " + QString::fromStdString(LoginInfo.TrueName));
    status_panels_[4]->setText(" " + QString::fromStdString(LoginInfo.PersonnelType));
    status_panels_[5]->setText(" " + QString::fromStdString(LoginInfo.Office));
    status_panels_[6]->setText(" " + QString::fromUtf8(kSupplierLine));

    // When the audit runs automatically, the function for doing it by hand is hidden.
    if (CommonSets.AutoAuditDrug) {
        for (QAction* a : act_lst_sub_) {
            if (a->property("Hint").toString() == QString::fromUtf8("用药医嘱审核"))
                a->setVisible(false);
        }
    }
    const QString rights = QString::fromStdString(LoginInfo.Rights);
    if (rights.compare(QLatin1String("All"), Qt::CaseInsensitive) != 0) {
        for (QAction* a : act_lst_main_ + act_lst_sub_) {
            const int tag = a->property("Tag").toInt();
            // An action with Tag 0 is not subject to rights. The isVisible test keeps the rights
            // from bringing back an action hidden just above.
            if (tag != 0 && a->isVisible()) a->setVisible(rights.contains(QString::number(tag)));
        }
    }
    for (QAction* a : act_lst_main_) {
        if (!a->isVisible()) continue;
        // setChecked does not emit triggered, so the module is opened by an explicit call.
        a->setChecked(true);
        ActLstMainExecute(a);
        break;
    }
    // Waits until the buttons are in the bar, as its size hint depends on them; the sizes read
    // next are those the arrows will restore.
    FitTop();
    left_width_ = splt_left_->sizes().value(0);
    top_height_ = splt_top_->sizes().value(0);
}

// Fits the top pane to the bar while keeping the sum of both panes. The 4 covers the layout's
// margins of 2 above and 2 below: a hint of 40 with panes of 100 and 500 gives 44 and 556. A
// collapsed pane, with size 0, stays collapsed.
void TFormMain::FitTop() {
    const int h = tool_bar_main_->sizeHint().height() + 4;
    pnl_top_->setMinimumHeight(0);
    QList<int> sizes = splt_top_->sizes();
    if (sizes.size() == 2 && sizes[0] > 0) {
        const int total = sizes[0] + sizes[1];
        splt_top_->setSizes({h, std::max(total - h, 0)});
    }
}

void TFormMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (splt_top_->sizes().value(0) > 0) FitTop();
}

void TFormMain::Timer1Timer() {
    status_panels_[0]->setText(" " + Now());
}

// The module's Hint is the same text LoadFunctions stored as Category in its functions, which
// links the two. Screens of the previous module are removed.
void TFormMain::ActLstMainExecute(QAction* action) {
    grp_function_->ShowFunctions(act_lst_sub_, action->property("Hint").toString(), Language);
    CloseAllTab();
}

void TFormMain::ActLstSubExecute(QAction* action) {
    const QString module = action->property("Category").toString();
    const QString function = action->property("Hint").toString();
    const QString caption = action->text();
    // The earlier screen goes before the new one is made, so functions opened from the list do not
    // pile up as tabs.
    CloseAllTab();
    // These two commands of the user module need no screen. Relogin is set before close(), because
    // the close handler runs inside that call.
    if (module.compare(QString::fromUtf8("用户中心"), Qt::CaseInsensitive) == 0) {
        if (function == QString::fromUtf8("重新登录")) {
            Relogin = true;
            close();
            return;
        }
        if (function == QString::fromUtf8("退出系统")) {
            Relogin = false;
            close();
            return;
        }
    }
    QWidget* screen = nullptr;
    try {
        screen = TScreenRegistry::Instance().Create({module, function, caption});
    } catch (const std::exception& e) {
        // A screen that could not be made (the server out of reach) opens no tab.
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (!screen) screen = new TFormBlank();
    AddTab(screen, caption, module, function);
}

// Wraps the screen in a page of its own and returns that page. The tab widget becomes the page's
// owner, and the page the screen's.
QWidget* TFormMain::AddTab(QWidget* screen, const QString& caption, const QString& module,
                           const QString& function) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pg_ctrl_main_->show();
    const int index = pg_ctrl_main_->addTab(page, caption);
    // Room at the tab's right end for the close button that floats over it.
    auto* room = new QWidget();
    room->setFixedSize(close_tab_->size());
    room->setAttribute(Qt::WA_TransparentForMouseEvents);
    pg_ctrl_main_->tabBar()->setTabButton(index, QTabBar::RightSide, room);
    // Reparenting hides a widget, which is why show() is called further down; the Qt::Widget flag
    // makes it an embedded child and not a window.
    screen->setParent(page, Qt::Widget);
    if (!function.isEmpty()) screen->setWindowTitle(function);
    if (!module.isEmpty()) screen->setProperty("Hint", module);
    // Closing the screen destroys it, which triggers the handler below that removes its page.
    screen->setAttribute(Qt::WA_DeleteOnClose, true);
    layout->addWidget(screen);
    // Stored as a QObject pointer, because ScreenOf reads the property back as exactly that type.
    page->setProperty("Screen", QVariant::fromValue(static_cast<QObject*>(screen)));
    // A screen that closes for good takes its tab with it.
    connect(screen, &QObject::destroyed, this, [this, p = QPointer<QWidget>(page)] {
        // During CloseAllTab the pages are deleted by that loop, so nothing is left to do here;
        // the QPointer covers a page that is already gone.
        if (closing_all_ || !p) return;
        // The screen is a child of the page and is just being destroyed, so the page is deleted
        // later from the event loop. The close button is placed again after that, once the tabs
        // have moved.
        p->deleteLater();
        QTimer::singleShot(0, this, [this] { PgCtrlMainChange(); });
    });
    screen->show();
    pg_ctrl_main_->setCurrentWidget(page);
    PgCtrlMainChange();
    return page;
}

// An index outside the tabs, such as -1 when there are none, gives null.
QWidget* TFormMain::ScreenOf(int tab) const {
    QWidget* page = pg_ctrl_main_->widget(tab);
    if (!page) return nullptr;
    return qobject_cast<QWidget*>(page->property("Screen").value<QObject*>());
}

// Hides the tabs first, so that PgCtrlMainChange returns early while removeTab changes the current
// tab. Each pass takes index 0, as the remaining pages move down. removeTab does not delete the
// page, so this is done by hand, and the screen goes with it without receiving a close event.
void TFormMain::CloseAllTab() {
    pg_ctrl_main_->hide();
    close_tab_->hide();
    closing_all_ = true;
    const int n = pg_ctrl_main_->count();
    for (int i = 0; i < n; ++i) {
        QWidget* page = pg_ctrl_main_->widget(0);
        pg_ctrl_main_->removeTab(0);
        delete page;
    }
    closing_all_ = false;
}

void TFormMain::PgCtrlMainChange() {
    const int index = pg_ctrl_main_->currentIndex();
    if (index < 0 || pg_ctrl_main_->isHidden()) {
        close_tab_->hide();
        return;
    }
    QTabBar* bar = pg_ctrl_main_->tabBar();
    if (QWidget* room = bar->tabButton(index, QTabBar::RightSide)) {
        // The placeholder's position is translated into the coordinates of the pane that holds the
        // close button.
        close_tab_->move(room->mapTo(pnl_main_, QPoint(0, 0)));
    } else {
        const QRect tab = bar->tabRect(index);
        const QPoint origin = bar->mapTo(pnl_main_, QPoint(0, 0));
        // Without a placeholder the position comes from the tab's rectangle: origin 0, right edge
        // 99 and button width 16 give x = 86.
        close_tab_->move(origin.x() + tab.right() - close_tab_->width() + 3, pg_ctrl_main_->y() + 3);
    }
    // The tab widget is a sibling covering the same area, so the button has to be lifted above it.
    close_tab_->raise();
    close_tab_->show();
}

void TFormMain::CloseTabClick() {
    // A screen may refuse to close; its tab then stays, since the page is removed when the screen
    // is destroyed.
    if (QWidget* screen = ScreenOf(pg_ctrl_main_->currentIndex())) screen->close();
    PgCtrlMainChange();
}

// The arrow's direction is the state: pointing right means collapsed. From sizes 200 and 800 a
// click stores 200 and sets 0 and 1000; the next click restores 200 and 800.
void TFormMain::ArrowLeftClick() {
    QList<int> sizes = splt_left_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.value(0) > kSplitterMinSize) left_width_ = sizes.value(0);
    if (arrow_left_->arrowType() == Qt::RightArrow) {
        splt_left_->setSizes({left_width_, std::max(total - left_width_, 0)});
        arrow_left_->setArrowType(Qt::LeftArrow);
    } else {
        splt_left_->setSizes({0, total});
        arrow_left_->setArrowType(Qt::RightArrow);
    }
    arrow_left_->update();
}

void TFormMain::ArrowTopClick() {
    // Before collapsing, the pane is fitted to the bar, so the height remembered below is the one
    // the bar needs now.
    if (arrow_top_->arrowType() == Qt::UpArrow) FitTop();
    QList<int> sizes = splt_top_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (sizes.value(0) > kSplitterMinSize) top_height_ = sizes.value(0);
    if (arrow_top_->arrowType() == Qt::DownArrow) {
        splt_top_->setSizes({top_height_, std::max(total - top_height_, 0)});
        arrow_top_->setArrowType(Qt::UpArrow);
    } else {
        splt_top_->setSizes({0, total});
        arrow_top_->setArrowType(Qt::DownArrow);
    }
    arrow_top_->update();
}

void TFormMain::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    timer1_->stop();
    if (Relogin) {
        // Showing the login window makes it connect again by itself, and the next login replaces
        // this window with a new one.
        if (login_) login_->show();
    } else {
        EndApplication();
    }
}

}  // namespace orvane::client
