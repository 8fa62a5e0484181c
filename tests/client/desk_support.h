#pragma once
// What the screen tests share: the real screens driven offscreen in the main window
// against a real server, with message boxes, questions and prints captured instead of shown.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_grid.h"
#include "client/core/call_server.h"
#include "client/core/calls.h"
#include "client/core/globals.h"
#include "client/core/main_window.h"
#include "client/core/messages.h"
#include "client/core/utils.h"
#include "client/report/report_render.h"
#include "client/templates/template_common.h"
#include "tests/client/pdf_text.h"
#include "client/templates/tmplt_page.h"
#include "server/host/credentials.h"
#include "tests/support/test_server.h"

namespace orvane::client::desk {

inline QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Delivers posted events and deletes closed forms.
inline void Flush() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Gives the demo user with this login name a password the test knows; its user key.
inline std::string KnownPassword(test::SiteServer& site, const std::string& login,
                                 const std::string& password) {
    site.Exec("update BaseUser set Password='" + server::HashPassword(test::Md5Hex(password), 1000) +
              "' where Name='" + login + "'");
    return site.Value("select ID from BaseUser where Name='" + login + "'");
}

// Logs in as the client does and reads what every screen needs.
inline void LogIn(const std::string& key, const std::string& password) {
    SessionToken.clear();
    LoginInfo = Login(key, Md5Hex(QString::fromStdString(password)).toStdString());
    CommonSets = GetCommonSets();
    Dicts = GetDict();
}

// Opens a function the way the user does: its module in the menu, then the function; the
// screen it opened, or null when the menu does not offer it.
inline QWidget* OpenFunction(TFormMain& main, const QString& module, const QString& function) {
    for (QAction* a : main.ActLstMain()) {
        if (a->property("Hint").toString() == module) a->trigger();
    }
    for (QAction* a : main.ActLstSub()) {
        if (a->property("Category").toString() == module &&
            a->property("Hint").toString() == function) {
            a->trigger();
            Flush();
            return main.ScreenOf(main.PgCtrlMain()->currentIndex());
        }
    }
    return nullptr;
}

// For its lifetime: message boxes, questions (answered with `answer_yes`), the control pack's
// messages and prints (exported as PDF files) are recorded here instead of shown.
class TDeskCapture {
  public:
    TDeskCapture() {
        old_box_ = SetMessageBoxHandler(
            [this](TMessageKind, const QString&, const QString& text) { messages.push_back(text); });
        old_confirm_ = SetConfirmHandler([this](const QString& text) {
            questions.push_back(text);
            return answer_yes;
        });
        old_print_ = SetPrintHandler([this](const report::TReportRenderer& r, QWidget*) {
            const QString path = dir_.filePath(QStringLiteral("print%1.pdf").arg(printed.size()));
            r.ExportPdf(path);
            printed.push_back(path);
        });
        Current() = this;
        old_control_ = SetControlMessageHandler([](const QString& text) {
            if (Current()) Current()->control_messages.push_back(text);
        });
    }
    ~TDeskCapture() {
        SetControlMessageHandler(old_control_);
        Current() = nullptr;
        SetPrintHandler(old_print_);
        SetConfirmHandler(old_confirm_);
        SetMessageBoxHandler(old_box_);
    }
    TDeskCapture(const TDeskCapture&) = delete;
    TDeskCapture& operator=(const TDeskCapture&) = delete;

    bool HasMessage(const QString& text) const {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    QString LastMessage() const { return messages.empty() ? QString() : messages.back(); }

    std::vector<QString> messages;
    std::vector<QString> questions;
    std::vector<QString> control_messages;
    std::vector<QString> printed;  // PDF files, in print order
    bool answer_yes = true;

  private:
    // The control pack's handler is a plain function: it reaches the capture through this.
    static TDeskCapture*& Current() {
        static TDeskCapture* current = nullptr;
        return current;
    }

    QTemporaryDir dir_;
    TMessageBoxHandler old_box_;
    TConfirmHandler old_confirm_;
    TPrintHandler old_print_;
    TMessageHandler old_control_ = nullptr;
};

// A suite of desk tests: one server on a copy of the demo site for the whole suite, a main window
// for each test, and what the screens said captured.
class TDeskTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { site_ = new test::SiteServer(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override {
        ServerHost = "127.0.0.1";
        ServerPort = site_->port();
    }
    void TearDown() override {
        main.reset();
        Flush();
        EXPECT_TRUE(capture.control_messages.empty()) << capture.control_messages.front().toStdString();
        ClientIni.HospitalName.clear();
        SessionToken.clear();
        LoginInfo = {};
    }

    // A fresh main window for whoever is signed in now.
    void NewMain() {
        main.reset();
        Flush();
        main = std::make_unique<TFormMain>();
        main->resize(1280, 800);
        main->show();
        main->CloseAllTab();
    }

    // The demo user sits down at the desk: a password the test knows, logged in, a fresh main
    // window.
    void Desk(const char* login) {
        const std::string key = KnownPassword(*site_, login, "desk-password");
        LogIn(key, "desk-password");
        ASSERT_EQ(LoginInfo.LoginName, login);
        NewMain();
        capture.messages.clear();
    }
    // The screen a function of the main window opens, as T (null when it is none).
    template <typename T>
    T* Open(const char* module, const char* function) {
        return qobject_cast<T*>(OpenFunction(*main, U(module), U(function)));
    }
    // The screen of the current tab, as T.
    template <typename T>
    T* Shown() {
        Flush();
        return qobject_cast<T*>(main->ScreenOf(main->PgCtrlMain()->currentIndex()));
    }
    // Searches the list again and makes the row with the value current.
    static bool Locate(TFormTmpltPage* page, const char* column, const std::string& value) {
        page->ActSearchExecute();
        const bool found = page->GridPage->DataSet().Locate(column, value);
        page->GridPage->Refresh();
        return found;
    }
    static void Select(TMyComboBox* c, const QString& text) {
        c->setCurrentIndex(c->findText(text));
        ASSERT_GE(c->currentIndex(), 0) << text.toStdString();
    }

    // The main window as it shows now; written where ORVANE_SCREENSHOT says.
    void Screenshot(QWidget* area) {
        Flush();
        const QImage image = main->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The area is drawn: it holds more than two colours.
        const QRect grid(area->mapTo(main.get(), QPoint(0, 0)), area->size());
        QSet<QRgb> colours;
        for (int y = grid.top(); y < grid.bottom(); y += 3)
            for (int x = grid.left(); x < grid.right(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2);
        const QString target = qEnvironmentVariable("ORVANE_SCREENSHOT");
        if (!target.isEmpty()) {
            EXPECT_TRUE(image.save(target));
        }
    }

    // The database's day, days after today, as yyyy-mm-dd.
    static std::string Day(int days = 0) {
        return site_->Value("select CONVERT(varchar(10),dateadd(day," + std::to_string(days) + ",GETDATE()),23)");
    }

    inline static test::SiteServer* site_ = nullptr;
    TDeskCapture capture;
    std::unique_ptr<TFormMain> main;
};

}  // namespace orvane::client::desk
