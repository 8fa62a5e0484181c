#pragma once
// The interface language: texts that the program writes in Chinese are looked up in the language
// file's [Texts] section (keyed by the Chinese text) and shown translated. One mechanism for every
// screen: a filter relabels each widget as it is shown, messages and report captions go through
// the same lookup, and the widgets keep the program's own text for the code that reads it back.

#include <QString>
#include <QTranslator>
#include <memory>

class QApplication;
class QObject;
class QWidget;

namespace orvane::client {

// True when the interface language is not the built-in Chinese.
bool Translating();

// The text in the interface language: the whole text when the file has it, otherwise its longest
// known beginning followed by the rest looked up the same way; unknown texts stay as they are.
QString Tr(const QString& text);

// The property that keeps a relabelled widget's own text.
inline constexpr char kSourceTextProperty[] = "orvaneSourceText";

// The program's own text of a label, button or group box (before translation).
QString SourceText(const QObject* widget, const QString& shown);

// Shows `shown` on a label or button while the program keeps reading its own text from it.
void SetShownText(QWidget* widget, const QString& shown);

// Relabels one widget (not its children) into the interface language.
void TranslateWidget(QWidget* widget);

// Loads Qt's own translation of its standard dialogs (qtbase_<locale> from Qt's translations
// folder, kept running without it) and, for a translated interface, the relabelling filter and
// the translator that report captions use. Idempotent.
void InstallLanguage(QApplication& app);

// Qt's own translation of its dialogs for the language; null when the file is not there.
std::unique_ptr<QTranslator> LoadQtTranslation(const QString& language);

// Qt's locale name of the interface language ("zh_CN", "en").
QString QtLocaleOf(const QString& language);

}  // namespace orvane::client
