#include "client/core/messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace orvane::client {
namespace {

void DefaultMessageBox(TMessageKind kind, const QString& caption, const QString& text) {
    if (HeadlessPlatform()) {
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

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler = DefaultMessageBox;
    return handler;
}

std::function<void()>& EndHandler() {
    static std::function<void()> handler = [] { QCoreApplication::quit(); };
    return handler;
}

}  // namespace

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
    Handler()(kind, caption, text);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    TMessageBoxHandler old = Handler();
    Handler() = handler ? std::move(handler) : TMessageBoxHandler(DefaultMessageBox);
    return old;
}

}  // namespace orvane::client
