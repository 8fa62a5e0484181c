/*
 * Routes message boxes, modal windows and the end of the program through three stored
 * std::function handlers, each starting with a default that uses Qt directly. The public calls
 * only look up the current handler and invoke it, while the setters swap it and hand back the old
 * one, so a caller can restore it later. On a platform that draws nothing, the default message box
 * writes to standard error and the default modal handler returns at once.
 */
#include "client/core/messages.h"

#include "client/core/language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace orvane::client {
namespace {

void DefaultMessageBox(TMessageKind kind, const QString& caption, const QString& text) {
    if (HeadlessPlatform()) {
        // Caption "A" with text "b" gives "A: b"; an empty caption leaves out the colon too.
        const QString line = (caption.isEmpty() ? QString() : caption + ": ") + text + "\n";
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        return;
    }
    if (kind == TMessageKind::Error)
        QMessageBox::critical(nullptr, caption, text);
    else
        QMessageBox::information(nullptr, caption, text);
}

// Ends a local event loop when the watched window hides.
class QuitOnHide : public QObject {
  public:
    explicit QuitOnHide(QEventLoop* loop) : loop_(loop) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) loop_->quit();
        // False lets the hide event go on to the window itself.
        return false;
    }

  private:
    QEventLoop* loop_;
};

void DefaultModal(QWidget* window) {
    if (HeadlessPlatform()) return;
    QEventLoop loop;
    QuitOnHide quit(&loop);
    window->setWindowModality(Qt::ApplicationModal);
    window->installEventFilter(&quit);
    // A window deleted while open may never deliver a hide event to the filter, so its destruction
    // ends the loop as well.
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->raise();
    window->activateWindow();
    const QPointer<QWidget> alive(window);
    // A window already hidden again has sent its hide event, and quitting a loop that isn't
    // running has no effect, so exec would wait forever.
    if (window->isVisible()) loop.exec();
    if (!alive) return;
    window->removeEventFilter(&quit);
    window->setWindowModality(Qt::NonModal);
}

TModalHandler& ModalHandler() {
    static TModalHandler handler = DefaultModal;
    return handler;
}

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler = DefaultMessageBox;
    return handler;
}

std::function<void()>& EndHandler() {
    static std::function<void()> handler = [] { QCoreApplication::quit(); };
    return handler;
}

}  // namespace

// With the default handler this returns to the caller; code after the call still runs.
void EndApplication() {
    EndHandler()();
}

std::function<void()> SetEndApplicationHandler(std::function<void()> handler) {
    std::function<void()> old = EndHandler();
    EndHandler() = handler ? std::move(handler) : [] { QCoreApplication::quit(); };
    return old;
}

bool HeadlessPlatform() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void ShowMessageBox(TMessageKind kind, const QString& caption, const QString& text) {
    // Both strings go through Tr first, so a replacement handler receives the same text as the
    // default.
    Handler()(kind, Tr(caption), Tr(text));
}

void ShowModal(QWidget* window) {
    // The copy keeps the running handler alive if it gets replaced during the call.
    const TModalHandler handler = ModalHandler();
    handler(window);
}

TModalHandler SetModalHandler(TModalHandler handler) {
    TModalHandler old = ModalHandler();
    ModalHandler() = handler ? std::move(handler) : TModalHandler(DefaultModal);
    return old;
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    TMessageBoxHandler old = Handler();
    Handler() = handler ? std::move(handler) : TMessageBoxHandler(DefaultMessageBox);
    return old;
}

}  // namespace orvane::client
