#include "client/core/language.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>

#include "client/core/globals.h"

namespace orvane::client {
namespace {

const char* const kShownTextProperty = "orvaneShownText";

bool HasCjk(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9fff) || (u >= 0x3000 && u <= 0x303f) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

// Report layouts and other code without a widget reach the lookup through Qt's translate().
class TTextTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return LanguageTexts.Texts.isEmpty(); }
    QString translate(const char*, const char* source, const char*, int) const override {
        const QString text = QString::fromUtf8(source);
        const QString shown = Tr(text);
        if (shown == text) return QString();  // null: Qt keeps the source
        return shown.isEmpty() ? QStringLiteral("") : shown;
    }
};

// Relabels every widget as it is shown, and again before it draws a text that the program set
// later (a caption that follows the record, a count).
class TRelabelFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        if (event->type() == QEvent::Show ||
            (event->type() == QEvent::Paint &&
             (qobject_cast<QLabel*>(watched) || qobject_cast<QAbstractButton*>(watched) ||
              qobject_cast<QGroupBox*>(watched) || qobject_cast<QTabWidget*>(watched->parent()))))
            TranslateWidget(static_cast<QWidget*>(watched));
        return false;
    }
};

// Gives the widget its text in the language; the program's text stays readable as a property.
template <typename Get, typename Set>
void Relabel(QObject* o, Get get, Set set) {
    const QString shown = get();
    if (!HasCjk(shown)) return;
    const QString translated = Tr(shown);
    if (translated == shown) return;
    o->setProperty(kSourceTextProperty, shown);
    o->setProperty(kShownTextProperty, translated);
    set(translated);
}

}  // namespace

bool Translating() {
    return Language != QLatin1String("ChineseSimplified");
}

QString Tr(const QString& text) {
    const QHash<QString, QString>& texts = LanguageTexts.Texts;
    if (texts.isEmpty() || !HasCjk(text)) return text;
    const QString key = text.trimmed();
    // Keeps the blanks around the text (captions padded to line up).
    const qsizetype lead = text.indexOf(key);
    const auto framed = [&](const QString& t) { return text.left(lead) + t + text.mid(lead + key.size()); };
    if (auto it = texts.constFind(key); it != texts.constEnd()) return framed(*it);
    // Composed texts (a caption and a field name, a message and a value): the longest known
    // piece at each place, anything else as it stands.
    constexpr qsizetype kLongestPiece = 64;
    QString out;
    bool after_translation = false;
    // A translated word gets a blank from its neighbours; untranslated text is kept as it is.
    const auto append = [&](const QString& piece, bool translated) {
        if ((translated || after_translation) && !out.isEmpty() && !piece.isEmpty() &&
            !out.back().isSpace() && out.back() != '(' && piece.front().isLetterOrNumber())
            out += ' ';
        out += piece;
        after_translation = translated;
    };
    for (qsizetype i = 0; i < key.size();) {
        qsizetype n = std::min(kLongestPiece, key.size() - i);
        for (; n >= 2; --n) {
            if (auto it = texts.constFind(key.mid(i, n)); it != texts.constEnd()) {
                append(*it, true);
                break;
            }
        }
        if (n < 2) {
            // A single character is a word of its own only between non-Chinese text ("10 项").
            const auto ideograph = [&key](qsizetype at) {
                return at >= 0 && at < key.size() && key[at].unicode() >= 0x3400 && key[at].unicode() <= 0x9fff;
            };
            const auto it = texts.constFind(key.mid(i, 1));
            const bool word = it != texts.constEnd() && !ideograph(i - 1) && !ideograph(i + 1);
            append(word ? *it : key.mid(i, 1), word);
            n = 1;
        }
        i += n;
    }
    return framed(out.trimmed());  // a left-out last word leaves no blank behind
}

QString SourceText(const QObject* widget, const QString& shown) {
    if (!widget) return shown;
    // Only while the widget still shows the translation: a text set since is the program's own.
    const QVariant source = widget->property(kSourceTextProperty);
    return source.isValid() && widget->property(kShownTextProperty).toString() == shown ? source.toString()
                                                                                         : shown;
}

void SetShownText(QWidget* w, const QString& shown) {
    auto* label = qobject_cast<QLabel*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!label && !button) return;
    const QString current = label ? label->text() : button->text();
    if (current == shown) return;
    w->setProperty(kSourceTextProperty, SourceText(w, current));
    w->setProperty(kShownTextProperty, shown);
    if (label)
        label->setText(shown);
    else
        button->setText(shown);
}

void TranslateWidget(QWidget* w) {
    if (!Translating() || !w || w->property("orvaneData").toBool()) return;
    if (w->isWindow()) Relabel(w, [w] { return w->windowTitle(); }, [w](const QString& t) { w->setWindowTitle(t); });
    if (auto* l = qobject_cast<QLabel*>(w)) {
        Relabel(l, [l] { return l->text(); }, [l](const QString& t) { l->setText(t); });
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        Relabel(b, [b] { return b->text(); }, [b](const QString& t) { b->setText(t); });
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        Relabel(g, [g] { return g->title(); }, [g](const QString& t) { g->setTitle(t); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()); tabs && w == tabs->tabBar()) {
        for (int i = 0; i < tabs->count(); ++i)
            if (HasCjk(tabs->tabText(i))) tabs->setTabText(i, Tr(tabs->tabText(i)));
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem* h = table->horizontalHeaderItem(c)) h->setText(Tr(h->text()));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setPlaceholderText(Tr(e->placeholderText()));
    }
    if (HasCjk(w->toolTip())) w->setToolTip(Tr(w->toolTip()));
    for (QAction* a : w->actions()) {
        Relabel(a, [a] { return a->text(); }, [a](const QString& t) { a->setText(t); });
        if (HasCjk(a->toolTip())) a->setToolTip(Tr(a->toolTip()));
    }
}

QString QtLocaleOf(const QString& language) {
    if (language == QLatin1String("English")) return QStringLiteral("en");
    return QStringLiteral("zh_CN");
}

std::unique_ptr<QTranslator> LoadQtTranslation(const QString& language) {
    auto qt = std::make_unique<QTranslator>();
    if (!qt->load(QStringLiteral("qtbase_") + QtLocaleOf(language),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return qt;
}

void InstallLanguage(QApplication& app) {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Standard buttons and dialogs; without the file they keep Qt's English texts.
    if (std::unique_ptr<QTranslator> qt = LoadQtTranslation(Language)) {
        qt->setParent(&app);
        QCoreApplication::installTranslator(qt.release());
    }
    if (!Translating()) return;
    QCoreApplication::installTranslator(new TTextTranslator(&app));
    app.installEventFilter(new TRelabelFilter(&app));
}

}  // namespace orvane::client
