#pragma once
// Message boxes of the client core. They go through one replaceable handler, so that a program
// without a display (and a test) never waits on a modal box.

#include <QString>
#include <functional>

class QWidget;

namespace orvane::client {

enum class TMessageKind { Information, Error };

using TMessageBoxHandler =
    std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;

// Shows a message box (on a display-less platform the text goes to standard error instead).
void ShowMessageBox(TMessageKind kind, const QString& caption, const QString& text);
inline void ShowMessage(const QString& text) {
    ShowMessageBox(TMessageKind::Information, QString(), text);
}
inline void ShowError(const QString& text) {
    ShowMessageBox(TMessageKind::Error, QStringLiteral("错误"), text);
}
// Returns the previous handler; an empty handler restores the default.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// Shows a window modally and returns when it hides (answered or closed). The default waits for
// the user; on a display-less platform nobody can answer, so it returns at once, unanswered.
using TModalHandler = std::function<void(QWidget* window)>;
void ShowModal(QWidget* window);
// Returns the previous handler; an empty handler restores the default.
TModalHandler SetModalHandler(TModalHandler handler);

// Ends the program (the message loop returns); replaceable for the same reason.
void EndApplication();
std::function<void()> SetEndApplicationHandler(std::function<void()> handler);

// True on the platforms that draw nothing ("offscreen", "minimal").
bool HeadlessPlatform();

}  // namespace orvane::client
