/*
 * A rich-text editor for medical records whose text can hold named fields, filled from patient
 * data. In memory a field is a run of characters carrying its name as a format property; in the
 * saved text it is enclosed by three private mark characters, because HTML does not carry that
 * property. Encode and Decode translate between the two forms, and SetDocument, GetDocument and
 * FitsFrame build on them. Edits by position run from the end of the document to its start
 * wherever they change its length, so that positions collected earlier stay valid. The toolbar and
 * the text edit follow each other through SyncToolBar and SyncUndo, which find the actions by
 * object name. Printing and PDF export work on a clone, so the edited document keeps its field
 * highlights.
 */
#include "client/emr/emr_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <functional>
#include <memory>
#include <vector>

#include "client/core/messages.h"
#include "client/report/report_render.h"
#include "protocol/frame.h"

namespace orvane::client::emr {

namespace {

// A character belongs to a field exactly when this property holds a name that is not empty.
constexpr int kFieldName = QTextFormat::UserProperty + 1;
// A saved field reads kOpen, name, kValue, value, kClose. Each mark is a single UTF-16 unit, which
// the "+ 1" steps in Remark rely on.
constexpr char16_t kOpen = 0xE000, kValue = 0xE001, kClose = 0xE002;
const QColor kFieldBackground(0xDD, 0xEB, 0xFF);

QString Mark(char16_t c) {
    return QString(QChar(c));
}

QString FieldOf(const QTextCharFormat& f) {
    return f.property(kFieldName).toString();
}

// Adds the three properties that make text a field and leaves the rest of the format, such as
// bold, as it was. PlainFormat takes the same three away again.
QTextCharFormat FieldFormat(QTextCharFormat f, const QString& name) {
    f.setProperty(kFieldName, name);
    f.setBackground(kFieldBackground);
    f.setToolTip(name);
    return f;
}

QTextCharFormat PlainFormat(QTextCharFormat f) {
    f.clearProperty(kFieldName);
    f.clearBackground();
    f.clearProperty(QTextFormat::TextToolTip);
    return f;
}

// What a field shows: its value on one line without marks, or "[NAME]" while it has none.
QString Shown(const QString& name, QString value) {
    // Marks inside a value would break the saved form. Line breaks would split the field over two
    // blocks, which Remark rejects as damaged.
    value.remove(QChar(kOpen)).remove(QChar(kValue)).remove(QChar(kClose));
    for (QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(QChar::ParagraphSeparator),
                    QChar(QChar::LineSeparator)})
        value.replace(c, QLatin1Char(' '));
    // The placeholder is ordinary document text, so the field still has characters to carry its
    // name. FieldValue recognises it by comparing with this same result.
    return value.isEmpty() ? QLatin1Char('[') + name + QLatin1Char(']') : value;
}

// A half-open range of document positions, Start up to but not including End. It holds only until
// an edit before it changes the length of the text. Helpers that need just the range leave Name
// empty.
struct TFieldRun {
    int Start;
    int End;
    QString Name;
};

// Fields as runs of characters carrying the same name inside one block.
std::vector<TFieldRun> FieldRuns(const QTextDocument* doc) {
    std::vector<TFieldRun> runs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            const QString name = FieldOf(f.charFormat());
            if (name.isEmpty()) continue;
            // Qt splits a field into several fragments when part of it is formatted differently,
            // so touching fragments of one name are joined. Two fields of the same name with
            // nothing between them therefore count as one. Runs never join across blocks, since
            // the block separator takes up a position.
            if (!runs.empty() && runs.back().Name == name && runs.back().End == f.position())
                runs.back().End = f.position() + f.length();
            else
                runs.push_back({f.position(), f.position() + f.length(), name});
        }
    }
    return runs;
}

QString RunText(QTextDocument* doc, const TFieldRun& run) {
    QTextCursor c(doc);
    c.setPosition(run.Start);
    c.setPosition(run.End, QTextCursor::KeepAnchor);
    return c.selectedText();
}

// The format of the character at pos.
QTextCharFormat FormatAt(QTextDocument* doc, int pos) {
    QTextCursor c(doc);
    // A cursor reports the format of the character before it, hence the step past pos. A character
    // must exist at pos.
    c.setPosition(pos + 1);
    return c.charFormat();
}

// Gives every field fragment its format without the field's name and highlight.
void Unmark(QTextDocument* doc) {
    // The fragments are collected first because setting formats while walking them would split and
    // merge the very fragments being visited. Positions do not move, so the order of the second
    // loop does not matter.
    std::vector<std::pair<TFieldRun, QTextCharFormat>> fragments;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && !FieldOf(f.charFormat()).isEmpty())
                fragments.push_back({{f.position(), f.position() + f.length(), QString()},
                                     PlainFormat(f.charFormat())});
        }
    QTextCursor c(doc);
    for (const auto& [run, format] : fragments) {
        c.setPosition(run.Start);
        c.setPosition(run.End, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    }
}

// Images that are not data URLs yet (pasted, or loaded from elsewhere) become data URLs.
void EmbedImages(QTextDocument* doc, const QTextDocument& source) {
    std::vector<std::pair<TFieldRun, QTextImageFormat>> images;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
            QTextImageFormat image = f.charFormat().toImageFormat();
            if (image.name().startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) continue;
            // Looks the picture up in source, the document being edited, because doc is only a
            // clone of it.
            const QVariant r = source.resource(QTextDocument::ImageResource, QUrl(image.name()));
            QImage picture = r.value<QImage>();
            if (picture.isNull()) picture = r.value<QPixmap>().toImage();
            // A picture that cannot be found keeps its name, and DropOutsideImages removes it when
            // the saved text is next loaded.
            if (picture.isNull()) continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            // The format is copied from the fragment and only its name changes, so width and
            // height stay as set.
            image.setName(QStringLiteral("data:image/png;base64,") +
                          QString::fromLatin1(png.toBase64()));
            images.push_back({{f.position(), f.position() + f.length(), QString()}, image});
        }
    QTextCursor c(doc);
    for (const auto& [run, format] : images) {
        c.setPosition(run.Start);
        c.setPosition(run.End, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    }
}

void RemoveAll(QTextDocument* doc, const QString& text) {
    // Each search goes on from the place of the last removal, so neighbouring occurrences are
    // found too.
    for (QTextCursor c = doc->find(text); !c.isNull(); c = doc->find(text, c))
        c.removeSelectedText();
}

// Produces the saved form: a header line with name and version, then HTML with marks around each
// field. A field 性别 showing 女 is stored as &#xE000;性别&#xE001;女&#xE002;, and an unfilled one stores
// its placeholder as the value.
QString Encode(const QTextDocument& source) {
    // Works on a clone, so neither the visible document nor its undo history changes.
    std::unique_ptr<QTextDocument> doc(source.clone());
    doc->setUndoRedoEnabled(false);
    // Mark characters that came in with typed or pasted text go first; left in, they would be read
    // back as field limits.
    for (char16_t m : {kOpen, kValue, kClose}) RemoveAll(doc.get(), Mark(m));
    EmbedImages(doc.get(), source);
    const auto runs = FieldRuns(doc.get());
    QTextCursor c(doc.get());
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // The closing mark goes in before the opening part. For a field at 5 to 7 the mark is
        // inserted at 7, then the prefix at 5; the other way round, 7 would point into the prefix.
        // The marks take the plain formats of the field's first and last characters.
        const QTextCharFormat first = PlainFormat(FormatAt(doc.get(), run->Start));
        c.setPosition(run->End);
        c.insertText(Mark(kClose), PlainFormat(FormatAt(doc.get(), run->End - 1)));
        c.setPosition(run->Start);
        c.insertText(Mark(kOpen) + run->Name + Mark(kValue), first);
    }
    // Comes after the marks are placed, because FieldRuns needs the names; without it the field
    // highlight would be saved as part of the HTML.
    Unmark(doc.get());
    QString html = doc->toHtml();
    // Writes the marks as character references, which the HTML reader turns back into the same
    // characters.
    html.replace(QChar(kOpen), QStringLiteral("&#xE000;"))
        .replace(QChar(kValue), QStringLiteral("&#xE001;"))
        .replace(QChar(kClose), QStringLiteral("&#xE002;"));
    // Decode accepts only text that starts with this header line.
    return QStringLiteral("%1 %2\n").arg(QLatin1String(kEmrFormatName)).arg(kEmrFormatVersion) +
           html;
}

// Turns the marks of a loaded document back into fields, from the last to the first.
void Remark(QTextDocument* doc) {
    const QString broken = QStringLiteral("病历文档已损坏（字段标记不完整），无法打开");
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    // Going backwards, the edits for one field touch only text after its opening mark, so the
    // marks still to be handled do not move.
    for (QTextCursor open = doc->find(Mark(kOpen), end, QTextDocument::FindBackward);
         !open.isNull();
         open = doc->find(Mark(kOpen), open.selectionStart(), QTextDocument::FindBackward)) {
        const int p0 = open.selectionStart();
        const QTextCursor value = doc->find(Mark(kValue), p0);
        // The nearest value and closing marks after the opening one must come in that order and
        // within the same block.
        const QTextCursor close = doc->find(Mark(kClose), p0);
        if (value.isNull() || close.isNull() || value.selectionStart() > close.selectionStart() ||
            close.block() != open.block())
            throw TEmrError(broken.toStdString());
        // A second value mark before the closing one would make it unclear where the name ends.
        const QTextCursor second = doc->find(Mark(kValue), value.selectionEnd());
        if (!second.isNull() && second.selectionStart() < close.selectionStart())
            throw TEmrError(broken.toStdString());
        QTextCursor c(doc);
        c.setPosition(p0 + 1);
        c.setPosition(value.selectionStart(), QTextCursor::KeepAnchor);
        const QString name = c.selectedText();
        if (name.isEmpty()) throw TEmrError(broken.toStdString());

        // With the opening mark at 10 and a name of two characters, the value mark is at 13 and v0
        // is 14; a value of one character puts v1 at 15. The closing mark is removed first and the
        // prefix 10 to 14 last, so the positions in between stay right. The value ends up at 10.
        const int v0 = value.selectionEnd(), v1 = close.selectionStart();
        c.setPosition(v1);
        c.setPosition(v1 + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // An empty value has no characters that could carry the field name, so the placeholder is
        // inserted, in the format of the opening mark.
        if (v0 == v1) {
            c.setPosition(v1);
            c.insertText(Shown(name, QString()), FieldFormat(FormatAt(doc, p0), name));
        } else {
            c.setPosition(v0);
            c.setPosition(v1, QTextCursor::KeepAnchor);
            // Merging adds only the field properties and keeps whatever formatting the value was
            // loaded with.
            c.mergeCharFormat(FieldFormat(QTextCharFormat(), name));
        }
        c.setPosition(p0);
        c.setPosition(v0, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    // Each complete field has lost its marks by now, so a value or closing mark still present has
    // no opening mark.
    if (!doc->find(Mark(kValue)).isNull() || !doc->find(Mark(kClose)).isNull())
        throw TEmrError(broken.toStdString());
}

// While a stored document is read it may reach nothing outside itself (files, shares, style
// sheets): only data URLs load.
class TEmrDocument : public QTextDocument {
  public:
    // Decode sets this while it reads a text and clears it afterwards, when resources load as in
    // any QTextDocument.
    bool DataOnly = false;

  protected:
    QVariant loadResource(int type, const QUrl& name) override {
        // Looks at the scheme only, so relative names and file paths are refused as well.
        if (DataOnly && name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
            return QVariant(QByteArray());  // valid, so nothing else is tried
        return QTextDocument::loadResource(type, name);
    }
};

// A stored document's images are data URLs; anything else is dropped.
void DropOutsideImages(QTextDocument* doc) {
    std::vector<TFieldRun> outside;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat() &&
                !f.charFormat().toImageFormat().name().startsWith(QLatin1String("data:"),
                                                                  Qt::CaseInsensitive))
                outside.push_back({f.position(), f.position() + f.length(), QString()});
        }
    QTextCursor c(doc);
    // Removing an image shifts the text behind it, so the last one goes first.
    for (auto run = outside.rbegin(); run != outside.rend(); ++run) {
        c.setPosition(run->Start);
        c.setPosition(run->End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

QFont DefaultFont() {
    return QFont(QString::fromUtf8(report::kDefaultFontFamily), 12);
}

std::unique_ptr<TEmrDocument> NewDocument() {
    auto doc = std::make_unique<TEmrDocument>();
    doc->setDefaultFont(DefaultFont());
    // Filling the document must not become undo steps; Adopt switches undo on once the content is
    // there.
    doc->setUndoRedoEnabled(false);
    return doc;
}

// Reads the saved form, and throws TEmrError on a wrong header, a newer version or damaged marks.
// The new document is returned only when complete, so a failure leaves the editor's current one
// untouched.
std::unique_ptr<TEmrDocument> Decode(const QString& text) {
    auto doc = NewDocument();
    // Empty text and the literal word "Null" both mean a record without content.
    if (text.isEmpty() || text == QLatin1String("Null")) return doc;
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    static const QRegularExpression header(QStringLiteral("^ORVANE-EMR (\\d{1,6})$"));
    // Without a line break the whole text is taken as the header and the body is empty. Trimming
    // also removes a carriage return before the break.
    const auto m = header.match(text.left(nl < 0 ? text.size() : nl).trimmed());
    // At most six digits keep the number within int; version 0 matches the pattern and is refused
    // here.
    if (!m.hasMatch() || m.captured(1).toInt() < 1)
        throw TEmrError("不是本系统的病历文档格式，无法打开");
    const int version = m.captured(1).toInt();
    if (version > kEmrFormatVersion)
        throw TEmrError(
            QStringLiteral("病历文档的格式版本 %1 高于本程序支持的版本 %2，请升级客户端")
                .arg(version)
                .arg(kEmrFormatVersion)
                .toStdString());
    doc->DataOnly = true;
    doc->setHtml(nl < 0 ? QString() : text.mid(nl + 1));
    DropOutsideImages(doc.get());
    Remark(doc.get());
    doc->DataOnly = false;
    return doc;
}

// Runs a check before every text the user enters: keys, input methods, pastes and drops.
class TEmrTextEdit : public QTextEdit {
  public:
    TEmrTextEdit(QWidget* parent, std::function<void()> before_input)
        : QTextEdit(parent), before_input_(std::move(before_input)) {}

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Keys without text, such as the arrows, enter nothing and need no check. The check has to
        // run before the base class, which inserts with the format current at that moment.
        if (!e->text().isEmpty()) before_input_();
        QTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        // Text still being composed is shown in the document too, so it also needs the right
        // format.
        if (!e->commitString().isEmpty() || !e->preeditString().isEmpty()) before_input_();
        QTextEdit::inputMethodEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        before_input_();
        QTextEdit::insertFromMimeData(source);
    }

  private:
    std::function<void()> before_input_;
};

// Named sizes of Chinese word processing, then plain point sizes.
const std::vector<std::pair<const char*, double>> kFontSizes = {
    {"初号", 42},  {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22},   {"小二", 18},
    {"三号", 16},  {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10.5}, {"小五", 9},
    {"六号", 7.5}, {"8", 8},     {"9", 9},     {"10", 10},   {"11", 11},     {"12", 12},
    {"14", 14},    {"16", 16},   {"18", 18},   {"20", 20},   {"24", 24},     {"28", 28},
    {"36", 36},    {"48", 48},   {"72", 72}};

}  // namespace

qint64 MaxDocumentBytes() {
    // Holds back 65536 bytes of the request limit for whatever is sent along with the document.
    return protocol::kDefaultMaxRequestBytes - (64 << 10);
}

const QStringList& kPatientFieldNames() {
    static const QStringList names = {QStringLiteral("住院编号"), QStringLiteral("姓名"),
                                      QStringLiteral("性别"),     QStringLiteral("年龄"),
                                      QStringLiteral("床位编号"), QStringLiteral("住院病区"),
                                      QStringLiteral("科室"),     QStringLiteral("入院日期"),
                                      QStringLiteral("医生"),     QStringLiteral("诊断")};
    return names;
}

// Maps element names of the patient XML to field names. A name not listed here stands for itself.
const QMap<QString, QString>& kPatientFieldAliases() {
    static const QMap<QString, QString> aliases = {{QStringLiteral("Name"), QStringLiteral("姓名")},
                                                   {QStringLiteral("Sex"), QStringLiteral("性别")}};
    return aliases;
}

TEmrEditor::TEmrEditor(QWidget* parent) : QWidget(parent), field_names_(kPatientFieldNames()) {
    page_.Title = QStringLiteral("病历");
    // The callback runs just before typed, composed or pasted text goes in and keeps it out of a
    // field that the cursor merely touches.
    edit_ = new TEmrTextEdit(this, [this] { KeepFieldEnds(); });
    edit_->setObjectName(QStringLiteral("EdtDocument"));
    edit_->setAcceptRichText(true);
    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("BarEditor"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(edit_, 1);
    // The order matters: Adopt needs edit_, BuildToolBar needs bar_ and edit_, and SyncToolBar
    // looks up actions that exist only after BuildToolBar. The signals are connected last for the
    // same reason.
    Adopt(NewDocument().release());
    BuildToolBar();
    connect(edit_, &QTextEdit::currentCharFormatChanged, this, [this] { SyncToolBar(); });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { SyncToolBar(); });
    SyncToolBar();
}

TEmrEditor::~TEmrEditor() = default;

// Takes ownership of doc through the Qt parent, starts its undo history empty and marks it
// unmodified, so that IsModified reports changes made from here on.
void TEmrEditor::Adopt(QTextDocument* doc) {
    // The text edit deletes a document of its own itself; ours are deleted here.
    const QPointer<QTextDocument> old = edit_->document();
    doc->setParent(this);
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    edit_->setDocument(doc);
    // If setDocument has already deleted the old document, the QPointer is null here and nothing
    // is deleted twice.
    if (old && old != doc && old->parent() == this) delete old;
}

// The object name is more than a label: SyncToolBar and SyncUndo find actions by it and use the
// result without a null check, so renaming one means changing both places.
QAction* TEmrEditor::AddAction(const QString& name, const QString& caption, const QString& tip,
                               bool checkable) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(tip);
    a->setCheckable(checkable);
    bar_->addAction(a);
    return a;
}

// Builds the actions group by group. Whatever changes the document also goes into edit_actions_ or
// edit_widgets_, which SetReadOnly switches off. Preview, print and PDF export stay out of these
// lists and so remain usable on a read-only record.
void TEmrEditor::BuildToolBar() {
    auto* save = AddAction(QStringLiteral("ActSave"), QStringLiteral("保存"),
                           QStringLiteral("保存病历 (Ctrl+S)"));
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(save);  // the shortcut works wherever the focus is inside the editor
    // Saving and clearing are left to whoever listens to EditorEvent; the editor itself does
    // neither.
    connect(save, &QAction::triggered, this, [this] { emit EditorEvent(kEmrEventSave); });
    auto* clear = AddAction(QStringLiteral("ActClear"), QStringLiteral("清空"),
                            QStringLiteral("清空病历内容"));
    connect(clear, &QAction::triggered, this, [this] { emit EditorEvent(kEmrEventClear); });
    edit_actions_ << save << clear;
    bar_->addSeparator();

    auto* undo = AddAction(QStringLiteral("ActUndo"), QStringLiteral("撤销"),
                           QStringLiteral("撤销上一步操作 (Ctrl+Z)"));
    auto* redo = AddAction(QStringLiteral("ActRedo"), QStringLiteral("重做"),
                           QStringLiteral("重做撤销的操作 (Ctrl+Y)"));
    connect(undo, &QAction::triggered, edit_, &QTextEdit::undo);
    connect(redo, &QAction::triggered, edit_, &QTextEdit::redo);
    edit_actions_ << undo << redo;
    bar_->addSeparator();

    font_box_ = new QFontComboBox(bar_);
    font_box_->setObjectName(QStringLiteral("CbbFont"));
    font_box_->setToolTip(QStringLiteral("字体"));
    bar_->addWidget(font_box_);
    connect(font_box_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        // SyncToolBar changes this box to show the font at the cursor. Without the guard, that
        // would be applied to the selection as if the user had chosen it.
        if (syncing_) return;
        QTextCharFormat fmt;
        fmt.setFontFamilies({f.family()});
        MergeFormat(fmt);
    });
    size_box_ = new QComboBox(bar_);
    size_box_->setObjectName(QStringLiteral("CbbFontSize"));
    size_box_->setToolTip(QStringLiteral("字号"));
    size_box_->setEditable(true);
    for (const auto& [caption, points] : kFontSizes)
        size_box_->addItem(QString::fromUtf8(caption), points);
    bar_->addWidget(size_box_);
    connect(size_box_, &QComboBox::textActivated, this, [this](const QString& text) {
        if (syncing_) return;
        const int i = size_box_->findText(text);
        // A listed caption gives its stored size ("二号" is 22), other text is read as a number
        // ("13" is 13). Text that is not a number becomes 0 and is ignored, as are sizes above
        // 200.
        const double points = i >= 0 ? size_box_->itemData(i).toDouble() : text.toDouble();
        if (points <= 0 || points > 200) return;
        QTextCharFormat fmt;
        fmt.setFontPointSize(points);
        MergeFormat(fmt);
    });
    edit_widgets_ << font_box_ << size_box_;

    auto* bold = AddAction(QStringLiteral("ActBold"), QStringLiteral("加粗"),
                           QStringLiteral("加粗 (Ctrl+B)"), true);
    bold->setShortcut(QKeySequence::Bold);
    auto* italic = AddAction(QStringLiteral("ActItalic"), QStringLiteral("倾斜"),
                             QStringLiteral("倾斜 (Ctrl+I)"), true);
    italic->setShortcut(QKeySequence::Italic);
    auto* underline = AddAction(QStringLiteral("ActUnderline"), QStringLiteral("下划线"),
                                QStringLiteral("下划线 (Ctrl+U)"), true);
    underline->setShortcut(QKeySequence::Underline);
    for (QAction* a : {bold, italic, underline}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    // The signal is triggered and not toggled, because SyncToolBar calls setChecked, which emits
    // toggled but not triggered. These handlers therefore need no syncing_ test.
    connect(bold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontWeight(on ? QFont::Bold : QFont::Normal);
        MergeFormat(fmt);
    });
    connect(italic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontItalic(on);
        MergeFormat(fmt);
    });
    connect(underline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat fmt;
        fmt.setFontUnderline(on);
        MergeFormat(fmt);
    });
    auto* color =
        AddAction(QStringLiteral("ActColor"), QStringLiteral("颜色"), QStringLiteral("文字颜色"));
    connect(color, &QAction::triggered, this, [this] {
        const QColor c =
            QColorDialog::getColor(edit_->textColor(), this, QStringLiteral("文字颜色"));
        if (!c.isValid()) return;
        QTextCharFormat fmt;
        fmt.setForeground(c);
        MergeFormat(fmt);
    });
    edit_actions_ << bold << italic << underline << color;
    bar_->addSeparator();

    // The group is exclusive, so checking one alignment clears the others.
    auto* aligns = new QActionGroup(this);
    // AlignAbsolute keeps left and right as physical sides even in right-to-left text.
    const std::pair<const char*, std::pair<const char*, Qt::Alignment>> align_defs[] = {
        {"ActAlignLeft", {"左对齐", Qt::AlignLeft | Qt::AlignAbsolute}},
        {"ActAlignCenter", {"居中", Qt::AlignHCenter}},
        {"ActAlignRight", {"右对齐", Qt::AlignRight | Qt::AlignAbsolute}},
        {"ActAlignJustify", {"两端对齐", Qt::AlignJustify}}};
    for (const auto& [name, def] : align_defs) {
        auto* a = AddAction(QString::fromLatin1(name), QString::fromUtf8(def.first),
                            QString::fromUtf8(def.first), true);
        // SyncToolBar reads this value back to decide which button is checked.
        a->setData(def.second.toInt());
        aligns->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, align = def.second] { edit_->setAlignment(align); });
        edit_actions_ << a;
    }
    const std::pair<const char*, std::pair<const char*, QTextListFormat::Style>> list_defs[] = {
        {"ActBullet", {"项目符号", QTextListFormat::ListDisc}},
        {"ActNumber", {"编号", QTextListFormat::ListDecimal}}};
    for (const auto& [name, def] : list_defs) {
        auto* a = AddAction(QString::fromLatin1(name), QString::fromUtf8(def.first),
                            QString::fromUtf8(def.first) + QStringLiteral("（再按一次取消）"));
        connect(a, &QAction::triggered, this, [this, style = def.second] {
            QTextCursor c = edit_->textCursor();
            // Everything a press does becomes one undo step.
            c.beginEditBlock();
            // The same style again takes the current paragraph out of the list and resets its
            // indent. A different style changes the format of the whole list, not just this item.
            // Outside a list a new one is created.
            if (QTextList* list = c.currentList(); list && list->format().style() == style) {
                list->remove(c.block());
                QTextBlockFormat indent;
                indent.setIndent(0);
                c.mergeBlockFormat(indent);
            } else if (QTextList* other = c.currentList()) {
                QTextListFormat f = other->format();
                f.setStyle(style);
                other->setFormat(f);
            } else {
                c.createList(style);
            }
            c.endEditBlock();
        });
        edit_actions_ << a;
    }
    bar_->addSeparator();

    auto* table = AddAction(QStringLiteral("ActTable"), QStringLiteral("表格"),
                            QStringLiteral("插入和编辑表格"));
    auto* table_menu = new QMenu(this);
    const std::pair<const char*, const char*> table_defs[] = {
        {"ActInsertTable", "插入表格"}, {"ActInsertRow", "插入行"},
        {"ActInsertColumn", "插入列"},  {"ActDeleteRow", "删除行"},
        {"ActDeleteColumn", "删除列"},  {"ActMergeCells", "合并单元格"},
        {"ActSplitCell", "拆分单元格"}};
    for (const auto& [name, caption] : table_defs) {
        auto* a = table_menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        // The object name doubles as the command that TableCommand compares, so the two must
        // match.
        connect(a, &QAction::triggered, this, [this, command = QString::fromLatin1(name)] {
            if (command == QLatin1String("ActInsertTable"))
                ChooseTable();
            else
                TableCommand(command);
        });
        edit_actions_ << a;
    }
    table->setMenu(table_menu);
    connect(table, &QAction::triggered, this, [this] { ChooseTable(); });
    auto* image = AddAction(QStringLiteral("ActImage"), QStringLiteral("图片"),
                            QStringLiteral("从文件插入图片"));
    connect(image, &QAction::triggered, this, [this] { ChooseImage(); });
    auto* field = AddAction(QStringLiteral("ActField"), QStringLiteral("字段"),
                            QStringLiteral("插入病人信息字段（打开病历时自动填写）"));
    field_menu_ = new QMenu(this);
    field->setMenu(field_menu_);
    for (QAction* a : {table, field}) {
        // The table button acts when pressed and opens its menu from the arrow. The field button
        // has no action of its own, so a press opens the menu at once.
        if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(a)))
            b->setPopupMode(a == field ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
    }
    // Needs field_menu_, which is created just above.
    SetFieldNames(field_names_);
    edit_actions_ << table << image << field;
    bar_->addSeparator();

    auto* preview =
        AddAction(QStringLiteral("ActPreview"), QStringLiteral("预览"), QStringLiteral("打印预览"));
    connect(preview, &QAction::triggered, this, [this] { Preview(); });
    auto* print = AddAction(QStringLiteral("ActPrint"), QStringLiteral("打印"),
                            QStringLiteral("打印病历 (Ctrl+P)"));
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(print);
    connect(print, &QAction::triggered, this, [this] { PrintWithDialog(); });
    auto* pdf = AddAction(QStringLiteral("ActPdf"), QStringLiteral("PDF"),
                          QStringLiteral("导出为 PDF 文件"));
    connect(pdf, &QAction::triggered, this, [this] { ChoosePdf(); });

    // These signals report changes in the history; SetDocument and SetReadOnly call SyncUndo
    // themselves.
    connect(edit_, &QTextEdit::undoAvailable, this, [this](bool) { SyncUndo(); });
    connect(edit_, &QTextEdit::redoAvailable, this, [this](bool) { SyncUndo(); });
    SyncUndo();
}

// Undo and redo depend on two things, write access and the history of the current document, so
// both are checked again at each call.
void TEmrEditor::SyncUndo() {
    const bool edit = !edit_->isReadOnly();
    findChild<QAction*>(QStringLiteral("ActUndo"))
        ->setEnabled(edit && edit_->document()->isUndoAvailable());
    findChild<QAction*>(QStringLiteral("ActRedo"))
        ->setEnabled(edit && edit_->document()->isRedoAvailable());
}

// Refills the menu only; fields already in the document keep their names.
void TEmrEditor::SetFieldNames(const QStringList& names) {
    field_names_ = names;
    field_menu_->clear();
    for (const QString& name : names) {
        auto* a = field_menu_->addAction(name);
        connect(a, &QAction::triggered, this, [this, name] { InsertField(name); });
    }
}

// The selection, or the text typed next.
void TEmrEditor::MergeFormat(const QTextCharFormat& format) {
    edit_->mergeCurrentCharFormat(format);
}

// Shows the format at the cursor in the toolbar. syncing_ is set for the whole update so that the
// font and size handlers ignore the changes made here.
void TEmrEditor::SyncToolBar() {
    syncing_ = true;
    const QTextCharFormat f = edit_->currentCharFormat();
    findChild<QAction*>(QStringLiteral("ActBold"))->setChecked(f.fontWeight() >= QFont::Bold);
    findChild<QAction*>(QStringLiteral("ActItalic"))->setChecked(f.fontItalic());
    findChild<QAction*>(QStringLiteral("ActUnderline"))->setChecked(f.fontUnderline());
    font_box_->setCurrentFont(f.font());
    // A format without a size of its own reports 0, and then the document's default size applies.
    const double points =
        f.fontPointSize() > 0 ? f.fontPointSize() : edit_->document()->defaultFont().pointSizeF();
    // The first entry with this size wins, and the named sizes come first: 12 shows as "小四", not
    // "12". A size not in the list appears as a number, such as "13".
    const int i = size_box_->findData(points);
    size_box_->setEditText(i >= 0 ? size_box_->itemText(i) : QString::number(points));
    const Qt::Alignment align = edit_->alignment();
    for (const char* name :
         {"ActAlignLeft", "ActAlignCenter", "ActAlignRight", "ActAlignJustify"}) {
        QAction* a = findChild<QAction*>(QString::fromLatin1(name));
        const auto want = Qt::Alignment::fromInt(a->data().toInt()) & Qt::AlignHorizontal_Mask;
        // Compares only the horizontal part and ignores AlignAbsolute, which may be set on one
        // side and not on the other.
        a->setChecked((align & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) ==
                      (want & ~Qt::AlignAbsolute));
    }
    syncing_ = false;
}

// Typing goes into a field only strictly inside it; at its ends the text is the document's.
void TEmrEditor::KeepFieldEnds() {
    const QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) return;
    const QTextBlock b = c.block();
    const int pos = c.position(), rel = pos - b.position();
    QTextDocument* doc = edit_->document();
    const QString before = rel > 0 ? FieldOf(FormatAt(doc, pos - 1)) : QString();
    // The block length counts the separator at its end, so the last cursor position has no
    // character after it.
    const QString after = rel < b.length() - 1 ? FieldOf(FormatAt(doc, pos)) : QString();
    if (!before.isEmpty() && before == after) return;
    const QTextCharFormat current = edit_->currentCharFormat();
    if (!FieldOf(current).isEmpty()) edit_->setCurrentCharFormat(PlainFormat(current));
}

void TEmrEditor::SetDocument(const QString& text) {
    // Decode runs before anything is replaced, so when it throws, the editor still shows the
    // previous record.
    Adopt(Decode(text).release());
    SyncToolBar();
    SyncUndo();
}

QString TEmrEditor::GetDocument() const {
    return Encode(*edit_->document());
}

// Fills the document's fields from patient XML; parameters with other names are ignored. The XML
// is read to its end before the document is touched, so malformed XML throws and changes no field.
void TEmrEditor::SetParameterValueXml(const QString& name, const QString& xml) {
    if (name.compare(QLatin1String("PatientInfo"), Qt::CaseInsensitive) != 0) return;
    QMap<QString, QString> values;
    QXmlStreamReader r(xml);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Depth 1 is the root and each element at depth 2 is one value. If a tag occurs twice,
            // the later one counts.
            if (++depth == 2) {
                const QString tag = r.name().toString();
                values[kPatientFieldAliases().value(tag, tag)] =
                    r.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText has already consumed the end tag, so its level is taken back by
                // hand.
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    if (r.hasError())
        throw TEmrError(QStringLiteral("病人信息格式错误：%1（第 %2 行）")
                            .arg(r.errorString())
                            .arg(r.lineNumber())
                            .toStdString());
    QTextDocument* doc = edit_->document();
    const auto runs = FieldRuns(doc);
    QTextCursor c(doc);
    // The whole filling can be undone in one step.
    c.beginEditBlock();
    // A new value may be longer or shorter than the old text, so the last field is replaced first.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto value = values.constFind(run->Name);
        // A field the XML does not mention keeps its text; one mentioned with an empty value goes
        // back to its placeholder.
        if (value == values.cend()) continue;
        // Taken before the text is replaced. It carries the field name, so the new value is still
        // a field and can be filled again.
        const QTextCharFormat format = FormatAt(doc, run->Start);
        c.setPosition(run->Start);
        c.setPosition(run->End, QTextCursor::KeepAnchor);
        c.insertText(Shown(run->Name, *value), format);
    }
    c.endEditBlock();
}

bool TEmrEditor::FitsFrame(QString* error) const {
    return FitsFrame(GetDocument(), error);
}

bool TEmrEditor::FitsFrame(const QString& document, QString* error) {
    // The limit counts UTF-8 bytes and not characters: a Chinese character normally takes three.
    const qint64 size = document.toUtf8().size();
    if (size <= MaxDocumentBytes()) return true;
    if (error)
        *error = QStringLiteral("病历文档过大（%1 MB），超过单次保存上限 %2 MB，请删减图片后再保存")
                     .arg(size / 1048576.0, 0, 'f', 1)
                     .arg(MaxDocumentBytes() / 1048576.0, 0, 'f', 1);
    return false;
}

void TEmrEditor::SetReadOnly(bool read_only) {
    edit_->setReadOnly(read_only);
    // This loop also enables undo and redo, whatever the history holds; SyncUndo then sets those
    // two correctly, so it has to come last.
    for (QAction* a : edit_actions_) a->setEnabled(!read_only);
    for (QWidget* w : edit_widgets_) w->setEnabled(!read_only);
    SyncUndo();
}

bool TEmrEditor::IsReadOnly() const {
    return edit_->isReadOnly();
}

bool TEmrEditor::IsModified() const {
    return edit_->document()->isModified();
}

void TEmrEditor::InsertField(const QString& field) {
    // A name holding a mark would make the saved text unreadable.
    const QString name =
        QString(field).remove(QChar(kOpen)).remove(QChar(kValue)).remove(QChar(kClose)).trimmed();
    // The read-only state of a QTextEdit stops the user but not a cursor used by code, hence the
    // test.
    if (name.isEmpty() || edit_->isReadOnly()) return;
    QTextCursor c = edit_->textCursor();
    // Cleared of field properties, so that a field inserted inside another one does not take over
    // its name or highlight.
    const QTextCharFormat plain = PlainFormat(c.charFormat());
    c.insertText(Shown(name, QString()), FieldFormat(plain, name));
    edit_->setTextCursor(c);
    // Without this, text typed next would start with the format of the field just inserted.
    edit_->setCurrentCharFormat(plain);
}

// Lists names in document order; a field that occurs twice appears twice.
QStringList TEmrEditor::Fields() const {
    QStringList names;
    for (const auto& run : FieldRuns(edit_->document())) names << run.Name;
    return names;
}

// Answers for the first field of that name. Text equal to the placeholder counts as not filled in,
// and a null string means that the document has no such field.
QString TEmrEditor::FieldValue(const QString& name) const {
    for (const auto& run : FieldRuns(edit_->document())) {
        if (run.Name != name) continue;
        const QString text = RunText(edit_->document(), run);
        return text == Shown(name, QString()) ? QStringLiteral("") : text;
    }
    return QString();
}

// Embeds a picture as a data URL, the only kind of image that Decode keeps. PNG, GIF, BMP and JPEG
// files keep their original bytes, so a photo is not compressed a second time.
void TEmrEditor::InsertImageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TEmrError(QStringLiteral("无法读取图片文件：%1").arg(path).toStdString());
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Has to be asked before read(), since afterwards the reader no longer reports a format. It is
    // found from the content, because a buffer has no file name to go by.
    const QByteArray kind = reader.format().toLower();
    const QImage image = reader.read();
    if (image.isNull())
        throw TEmrError(QStringLiteral("不是可以插入的图片：%1").arg(path).toStdString());
    QString mime;
    if (kind == "png" || kind == "gif" || kind == "bmp") {
        mime = QStringLiteral("image/") + QString::fromLatin1(kind);
    } else if (kind == "jpeg" || kind == "jpg") {
        mime = QStringLiteral("image/jpeg");
    } else {  // formats browsers may lack are stored as PNG
        // The picture is already decoded, so its source bytes can make way for the PNG data.
        bytes.clear();
        QBuffer png(&bytes);
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        mime = QStringLiteral("image/png");
    }
    const QString url =
        QStringLiteral("data:%1;base64,").arg(mime) + QString::fromLatin1(bytes.toBase64());
    // Registers the decoded picture under its URL, so that the view can draw it without decoding
    // the URL.
    edit_->document()->addResource(QTextDocument::ImageResource, QUrl(url), image);
    QTextImageFormat format;
    format.setName(url);
    constexpr int kMaxWidth = 600;  // pixels: about the printable width of A4
    // Only the displayed size shrinks, in proportion: 1200 by 900 is shown as 600 by 450. The
    // stored picture keeps its full resolution.
    if (image.width() > kMaxWidth) {
        format.setWidth(kMaxWidth);
        format.setHeight(image.height() * double(kMaxWidth) / image.width());
    }
    edit_->textCursor().insertImage(format);
}

void TEmrEditor::InsertTable(int rows, int columns) {
    if (rows < 1 || columns < 1 || edit_->isReadOnly()) return;
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(4);
    format.setMargin(0);  // as a loaded table has it, so a load and a save change nothing
    // A width in percent lets the table follow the window on screen and the page in print.
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    edit_->textCursor().insertTable(rows, columns, format);
}

void TEmrEditor::ChooseTable() {
    bool ok = false;
    // The dialog allows 1 to 200 rows and 1 to 30 columns; cancelling either question inserts
    // nothing.
    const int rows = QInputDialog::getInt(this, QStringLiteral("插入表格"),
                                          QStringLiteral("行数："), 3, 1, 200, 1, &ok);
    if (!ok) return;
    const int columns = QInputDialog::getInt(this, QStringLiteral("插入表格"),
                                             QStringLiteral("列数："), 3, 1, 30, 1, &ok);
    if (ok) InsertTable(rows, columns);
}

// Works on the cell at the cursor and does nothing outside a table. New rows and columns go behind
// the whole cell: one at row 2 that spans 2 rows gets the new row at 4. Merging uses the selected
// cells, and splitting returns a merged cell to single ones.
void TEmrEditor::TableCommand(const QString& command) {
    QTextCursor c = edit_->textCursor();
    QTextTable* table = c.currentTable();
    if (!table) return;
    const QTextTableCell cell = table->cellAt(c);
    if (command == QLatin1String("ActInsertRow"))
        table->insertRows(cell.row() + cell.rowSpan(), 1);
    else if (command == QLatin1String("ActInsertColumn"))
        table->insertColumns(cell.column() + cell.columnSpan(), 1);
    else if (command == QLatin1String("ActDeleteRow"))
        table->removeRows(cell.row(), 1);
    else if (command == QLatin1String("ActDeleteColumn"))
        table->removeColumns(cell.column(), 1);
    else if (command == QLatin1String("ActMergeCells"))
        table->mergeCells(c);
    else if (command == QLatin1String("ActSplitCell"))
        table->splitCell(cell.row(), cell.column(), 1, 1);
}

void TEmrEditor::ChooseImage() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("插入图片"), QString(),
        QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif);;所有文件 (*)"));
    if (path.isEmpty()) return;
    // The error is shown here because an exception must not travel through Qt's event loop, which
    // calls this function.
    try {
        InsertImageFile(path);
    } catch (const std::exception& e) {
        Failed(e);
    }
}

void TEmrEditor::SetPageSetup(const report::TReportLayout& page) {
    report::TReportLayout checked = page;
    // A record has no report bands, so just the page itself is checked and kept.
    checked.Bands.clear();
    try {
        report::ValidateLayout(checked);
    } catch (const report::TReportError& e) {
        throw TEmrError(e.what());
    }
    // Assigned only after the check, so a refused layout leaves the previous page setup in force.
    page_ = checked;
    if (page_.Title.isEmpty()) page_.Title = QStringLiteral("病历");
}

// Lays the document out for the printer's resolution and draws it page by page, each with a page
// number in the bottom margin. The printer is set up before the painter begins, as the page layout
// has to be fixed by then.
void TEmrEditor::Print(QPrinter& printer) const {
    report::TReportRenderer::SetUpPrinter(printer, page_);
    std::unique_ptr<QTextDocument> doc(edit_->document()->clone());
    // Paper shows the values without the field highlight.
    Unmark(doc.get());
    QPainter p;
    if (!p.begin(&printer)) throw TEmrError("无法开始打印");
    // An inch is 254 tenths of a millimetre: at 600 dpi a margin of 100 (10 mm) becomes about 236
    // pixels.
    const double px = printer.resolution() / 254.0;  // device pixels per 0.1 mm
    const QRectF body(page_.MarginLeft * px, page_.MarginTop * px, page_.PrintableWidth() * px,
                      page_.PrintableHeight() * px);
    // Makes the layout convert point sizes with the printer's resolution; with the screen's, the
    // text would come out far too small.
    doc->documentLayout()->setPaintDevice(&printer);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    // The margins already come from page_, and the document's own would add to them.
    frame.setMargin(0);
    doc->rootFrame()->setFrameFormat(frame);
    // Setting the page size breaks the text into pages, so the count is read only afterwards.
    doc->setPageSize(body.size());
    const int pages = doc->pageCount();
    QFont footer = DefaultFont();
    footer.setPointSizeF(9);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) printer.newPage();
        p.save();
        // The layout stacks its pages in one tall strip. With a body height of 1000, page index 2
        // covers 2000 to 3000 and is moved up by 2000; the clip hides its neighbours.
        p.translate(body.left(), body.top() - i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * body.height(), body.width(), body.height());
        // Text without a colour of its own would otherwise take the palette's, which can be light
        // under a dark theme.
        context.palette.setColor(QPalette::Text, Qt::black);
        p.setClipRect(context.clip);
        doc->documentLayout()->draw(&p, context);
        // Drops the shift and the clip, so that the footer can be placed in page coordinates below
        // the body.
        p.restore();
        p.setFont(footer);
        p.drawText(QRectF(body.left(), body.bottom(), body.width(), page_.MarginBottom * px),
                   Qt::AlignCenter, QStringLiteral("第 %1 页 共 %2 页").arg(i + 1).arg(pages));
    }
}

void TEmrEditor::ExportPdf(const QString& path) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    try {
        Print(printer);
    } catch (const TEmrError&) {
        throw TEmrError(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
    }
}

void TEmrEditor::Preview() {
    QPrinter printer(QPrinter::HighResolution);
    report::TReportRenderer::SetUpPrinter(printer, page_);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(page_.Title));
    // No exception may cross the dialog's event loop.
    QString failure;
    // The dialog may ask for the pages many times, so only the first failure is kept, to be shown
    // once after it closes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        try {
            Print(*target);
        } catch (const std::exception& e) {
            if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
        }
    });
    dialog.exec();
    if (!failure.isEmpty()) ShowError(failure);
}

void TEmrEditor::PrintWithDialog() {
    QPrinter printer(QPrinter::HighResolution);
    report::TReportRenderer::SetUpPrinter(printer, page_);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        Print(printer);
    } catch (const std::exception& e) {
        Failed(e);
    }
}

void TEmrEditor::ChoosePdf() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出 PDF"),
                                                page_.Title + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty()) return;
    // "record" becomes "record.pdf", while "record.PDF" stays as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QLatin1String(".pdf");
    try {
        ExportPdf(path);
    } catch (const std::exception& e) {
        Failed(e);
    }
}

void TEmrEditor::Failed(const std::exception& e) {
    // The messages thrown here are UTF-8, as toStdString produces it, and are decoded the same
    // way.
    ShowError(QString::fromUtf8(e.what()));
}

}  // namespace orvane::client::emr
