// The clinical document editor on its own, offscreen: the document text and its fields, patient
// XML, formatting, tables and images through a save and a load, refusals, printing to PDF (read
// back with poppler's tools), the save and clear events and the read-only mode.

#include "client/emr/emr_editor.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "protocol/frame.h"
#include "tests/client/pdf_text.h"

using namespace orvane::client;
using emr::TEmrEditor;
using emr::TEmrError;
using desk::PdfText;

namespace {

// Decodes a literal as UTF-8 so that Chinese text can be compared with what the editor returns.
// The case tables hold plain char pointers and pass through here too.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The document belongs to the text widget: callers must not delete it or keep the pointer longer
// than the editor.
QTextDocument* Doc(TEmrEditor& ed) {
    return ed.TextEdit()->document();
}
// A field without a value counts as text here: it reads as its name in brackets, so an unfilled 姓名
// gives "[姓名]".
QString Plain(TEmrEditor& ed) {
    return ed.TextEdit()->toPlainText();
}

void MoveToEnd(TEmrEditor& ed) {
    ed.TextEdit()->moveCursor(QTextCursor::End);
}

// Types at the cursor as the keyboard does (ASCII only: key events carry the text).
void Type(TEmrEditor& ed, const char* text) {
    // Sends a key press and release for each character, so the text passes through the editor's
    // own key handling, which a direct insert into the document would bypass.
    QTest::keyClicks(ed.TextEdit(), QString::fromLatin1(text));
}

// Pastes text at the end.
void Append(TEmrEditor& ed, const QString& text) {
    // Moving first also drops any selection, which the paste would otherwise replace. Afterwards
    // the cursor stands behind the pasted text, where a following InsertField puts its field.
    MoveToEnd(ed);
    // Overwrites the application's clipboard, so a test cannot keep anything of its own there
    // across this call.
    QApplication::clipboard()->setText(text);
    ed.TextEdit()->paste();
}

// Puts the cursor after the first occurrence of `text`.
void CursorAfter(TEmrEditor& ed, const QString& text) {
    // find() returns a cursor that selects the match, with its position at the match's end.
    // Clearing the selection keeps that position: after searching "李" in "李四" the cursor stands
    // between the two characters.
    QTextCursor c = Doc(ed)->find(text);
    // A failed ASSERT leaves only this helper. The calling test goes on with the cursor where it
    // was, so later failures may follow from this one.
    ASSERT_FALSE(c.isNull()) << text.toStdString();
    c.clearSelection();
    ed.TextEdit()->setTextCursor(c);
}

// A record page: "患者：" 姓名 "，性别：" 性别 "，年龄：" 年龄 "。"
void RecordPage(TEmrEditor& ed) {
    // The order matters: InsertField works at the cursor, and the Append before it has just moved
    // that to the end. Unfilled, the page reads "患者：[姓名]，性别：[性别]，年龄：[年龄]。".
    Append(ed, S("患者："));
    ed.InsertField(S("姓名"));
    Append(ed, S("，性别："));
    ed.InsertField(S("性别"));
    Append(ed, S("，年龄："));
    ed.InsertField(S("年龄"));
    Append(ed, S("。"));
}

// In document order. Tests compare the whole list, so a lost, doubled or reordered field fails
// them.
const QStringList kPageFields = {S("姓名"), S("性别"), S("年龄")};

// Returns standard output only. A tool that is not installed or fails to start gives an empty
// string instead of an error, so the caller's check on the text is what fails. The wait ends after
// 30 seconds.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Looks only at direct children of the root frame: a table nested in another table or frame is not
// found. Null when there is none.
QTextTable* FirstTable(QTextDocument* doc) {
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}

}  // namespace

// Three editors in a row, each loaded from the one before, show that a filled field is saved as a
// field and not as plain text. Values are told apart by patient: 张三, then 李四, then 王五.
TEST(EmrEditor, FieldsFilledByXmlSurviveSavingAndAreFilledAgain) {
    TEmrEditor first;
    RecordPage(first);
    EXPECT_EQ(first.Fields(), kPageFields);
    EXPECT_EQ(Plain(first), S("患者：[姓名]，性别：[性别]，年龄：[年龄]。"));

    // Elements are matched to fields by tag name. 住院编号 and 过敏史 have no field on this page and are
    // passed over without an error.
    first.SetParameterValueXml(
        QStringLiteral("PatientInfo"),
        S("<PatientInfo><住院编号>Z0001</住院编号><姓名>张三</姓名><性别>男</性别>"
          "<过敏史>青霉素</过敏史></PatientInfo>"));
    EXPECT_EQ(first.FieldValue(S("姓名")), S("张三"));
    EXPECT_EQ(first.FieldValue(S("性别")), S("男"));
    // Qt treats a null and an empty QString as equal, so this shows only that there is no value.
    // That the field still exists is shown by its bracketed name in the text below.
    EXPECT_EQ(first.FieldValue(S("年龄")), QString(""));  // not in the XML: left as it was
    EXPECT_EQ(Plain(first), S("患者：张三，性别：男，年龄：[年龄]。"));

    const QString text = first.GetDocument();
    ASSERT_TRUE(text.startsWith(QStringLiteral("ORVANE-EMR 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("&#xE000;"))) << "fields are carried as marks";

    // A separate editor, so nothing but the saved text can carry the fields and values over.
    TEmrEditor second;
    second.SetDocument(text);
    EXPECT_EQ(second.Fields(), kPageFields);
    EXPECT_EQ(Plain(second), Plain(first));
    // Loading is not an edit: a document just opened must not look as if it had unsaved changes.
    EXPECT_FALSE(second.IsModified());

    // The record form's own shape: English tags, one element per line.
    second.SetParameterValueXml(
        QStringLiteral("PatientInfo"),
        S("<a>\n<Name>李四</Name>\n<Sex>女</Sex>\n<年龄>45岁</年龄>\n</a>"));
    // Name and Sex reach the fields 姓名 and 性别, while 年龄 is matched by its own name. The root
    // element is "a" here, so its name does not decide whether the XML is accepted.
    EXPECT_EQ(Plain(second), S("患者：李四，性别：女，年龄：45岁。"));
    EXPECT_EQ(second.Fields(), kPageFields);

    // Still fields after a second save: a third patient replaces the values again.
    TEmrEditor third;
    third.SetDocument(second.GetDocument());
    EXPECT_EQ(third.Fields(), kPageFields);
    // Three cases in one call: a line break within a value becomes a space, an empty element
    // clears 女, and the absent 年龄 keeps 45岁 from the patient before.
    third.SetParameterValueXml(QStringLiteral("PatientInfo"),
                               S("<PatientInfo><姓名>王五\n王</姓名><性别></性别></PatientInfo>"));
    EXPECT_EQ(third.FieldValue(S("姓名")), S("王五 王")) << "a value stays on one line";
    EXPECT_EQ(third.FieldValue(S("性别")), QString("")) << "an empty value keeps the field";
    EXPECT_EQ(third.FieldValue(S("年龄")), S("45岁"));
    EXPECT_EQ(third.Fields(), kPageFields);
    // Null means there is no such field, as opposed to an empty value for a field not filled.
    // isNull() is needed because a comparison with "" would accept both.
    EXPECT_TRUE(third.FieldValue(S("住院编号")).isNull()) << "no such field in the document";
}

TEST(EmrEditor, PatientXmlThatIsNotForItOrUnreadableChangesNothing) {
    struct Case {
        const char* name;
        const char* xml;
        // True when the call must throw; false when the XML is well formed but has nothing for
        // this document and is ignored silently.
        bool refused;
    };
    // In the first case 姓名 is complete before the missing end tag is reached. An editor that
    // filled fields while still reading would already have written 张三 when it threw, so the XML
    // has to be read to its end first.
    const Case cases[] = {
        {"PatientInfo", "<PatientInfo><姓名>张三</姓名>", true},                // not closed
        {"PatientInfo", "<PatientInfo><姓名>张三</性别></PatientInfo>", true},  // mismatched
        {"PatientInfo", "", true},
        {"DoctorInfo", "<a><姓名>张三</姓名></a>", false},   // another parameter: ignored
        {"PatientInfo", "<a><其他>张三</其他></a>", false},  // no field of that name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TEmrEditor ed;
        RecordPage(ed);
        // Comparing the saved text covers wording, formatting and field marks at once, so a
        // half-done fill would show up.
        const QString before = ed.GetDocument();
        if (c.refused) {
            EXPECT_THROW(ed.SetParameterValueXml(S(c.name), S(c.xml)), TEmrError);
        } else {
            EXPECT_NO_THROW(ed.SetParameterValueXml(S(c.name), S(c.xml)));
        }
        EXPECT_EQ(ed.GetDocument(), before);
        EXPECT_EQ(ed.Fields(), kPageFields);
    }
}

TEST(EmrEditor, TypingInsideAFieldEditsItsValueAndDeletingItRemovesIt) {
    TEmrEditor ed;
    RecordPage(ed);
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"),
                            S("<a><姓名>李四</姓名><性别>女</性别></a>"));

    // The cursor goes between the two characters of the value 李四, so the X lands inside the field.
    CursorAfter(ed, S("李"));
    Type(ed, "X");
    EXPECT_EQ(ed.FieldValue(S("姓名")), S("李X四"));

    // At a field's end the text typed is the document's, not the field's.
    CursorAfter(ed, S("李X四"));
    Type(ed, "Y");
    EXPECT_EQ(ed.FieldValue(S("姓名")), S("李X四"));
    EXPECT_TRUE(Plain(ed).startsWith(S("患者：李X四Y，")));

    // Input methods (how Chinese is typed) and new lines follow the same rule.
    CursorAfter(ed, S("李X"));
    // A committed string arrives as an input method event, not as key presses, so it takes another
    // path through the editor than Type does and needs its own check at both positions.
    QInputMethodEvent inside;
    inside.setCommitString(S("小"));
    QApplication::sendEvent(ed.TextEdit(), &inside);
    EXPECT_EQ(ed.FieldValue(S("姓名")), S("李X小四"));
    CursorAfter(ed, S("李X小四"));
    QInputMethodEvent after;
    after.setCommitString(S("甲"));
    QApplication::sendEvent(ed.TextEdit(), &after);
    EXPECT_EQ(ed.FieldValue(S("姓名")), S("李X小四"));
    // Filling again shows where each character went. 小 was part of the value and disappears with
    // it; 甲 and Y were typed behind the field and stay, giving "李X四甲Y".
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>李X四</姓名></a>"));
    EXPECT_TRUE(Plain(ed).startsWith(S("患者：李X四甲Y，")));
    CursorAfter(ed, S("。"));
    // The page ends in "[年龄]。". One step left from behind the full stop is the boundary between
    // field and document text.
    ed.TextEdit()->moveCursor(QTextCursor::Left);  // right after the age field
    // A new block normally takes over the character format at the cursor. If the field's format
    // came along, Z would count as part of 年龄 or as another field.
    QTest::keyClick(ed.TextEdit(), Qt::Key_Return);
    Type(ed, "Z");
    EXPECT_EQ(ed.Fields(), kPageFields) << "a new line after a field is no field";
    EXPECT_EQ(ed.FieldValue(S("年龄")), QString(""));

    // A fresh patient replaces the edited value and leaves the typed text.
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>赵六</姓名></a>"));
    EXPECT_TRUE(Plain(ed).startsWith(S("患者：赵六甲Y，")));

    // Deleting the field's characters deletes the field.
    QTextCursor c = Doc(ed)->find(S("女"));
    ASSERT_FALSE(c.isNull());
    ed.TextEdit()->setTextCursor(c);
    QTest::keyClick(ed.TextEdit(), Qt::Key_Delete);
    EXPECT_EQ(ed.Fields(), (QStringList{S("姓名"), S("年龄")}));
    // The reload shows that the removed field left no stray mark behind in the saved text, which
    // loading would refuse as damaged.
    TEmrEditor loaded;
    loaded.SetDocument(ed.GetDocument());
    EXPECT_EQ(loaded.Fields(), (QStringList{S("姓名"), S("年龄")}));
    EXPECT_EQ(Plain(loaded), Plain(ed));
}

TEST(EmrEditor, NullOrEmptyClearsTheEditor) {
    // Both the word "Null" and a null string stand for no document. Neither has the header line,
    // so they must be recognised before the header is checked.
    for (const QString& text : {QStringLiteral("Null"), QString()}) {
        TEmrEditor ed;
        RecordPage(ed);
        // Gives the editor an undo history first, so that the checks for an empty one below can
        // fail.
        Type(ed, "abc");
        ed.SetDocument(text);
        EXPECT_TRUE(Plain(ed).isEmpty());
        EXPECT_TRUE(ed.Fields().isEmpty());
        EXPECT_FALSE(Doc(ed)->isUndoAvailable()) << "a loaded document starts a new history";
        EXPECT_FALSE(ed.findChild<QAction*>(QStringLiteral("ActUndo"))->isEnabled());
    }
}

TEST(EmrEditor, UndoAndRedoFromTheToolBar) {
    TEmrEditor source;
    Append(source, S("主诉：发热"));
    TEmrEditor ed;
    // The text comes in by loading, not by Append, so the history is empty and undo starts out
    // disabled.
    ed.SetDocument(source.GetDocument());
    // Tool bar actions are looked up by object name. Renaming one makes findChild return null,
    // which the ASSERT below catches before it is used.
    QAction* undo = ed.findChild<QAction*>(QStringLiteral("ActUndo"));
    QAction* redo = ed.findChild<QAction*>(QStringLiteral("ActRedo"));
    ASSERT_TRUE(undo && redo);
    EXPECT_FALSE(undo->isEnabled());

    MoveToEnd(ed);
    Type(ed, " 3d");
    EXPECT_EQ(Plain(ed), S("主诉：发热 3d"));
    EXPECT_TRUE(undo->isEnabled());
    // One undo takes back all three typed characters, because Qt joins consecutive typing into one
    // step.
    undo->trigger();
    EXPECT_EQ(Plain(ed), S("主诉：发热"));
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(Plain(ed), S("主诉：发热 3d"));

    // Filling fields is one step of the history as well.
    ed.InsertField(S("姓名"));
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>张三</姓名></a>"));
    undo->trigger();
    EXPECT_EQ(ed.FieldValue(S("姓名")), QString(""));
}

TEST(EmrEditor, TablesAndImagesSurviveSavingAndLoading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One plain colour and no alpha channel: PNG is lossless, so size and pixel can be compared
    // exactly after the round trip.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 20, 20));
    const QString png = dir.filePath(QStringLiteral("wound.png"));
    ASSERT_TRUE(picture.save(png));

    TEmrEditor ed;
    Append(ed, S("生命体征"));
    ed.InsertTable(2, 3);
    QTextTable* table = FirstTable(Doc(ed));
    ASSERT_NE(table, nullptr);
    // The two cells are opposite corners of a table with 2 rows and 3 columns. Swapped rows and
    // columns would leave cell (1, 2) missing or in the wrong place.
    table->cellAt(0, 0).firstCursorPosition().insertText(S("血压"));
    table->cellAt(1, 2).firstCursorPosition().insertText(S("120/80"));
    // Leaves the table: the end of the document is the paragraph after it, so the image is not put
    // in a cell.
    MoveToEnd(ed);
    ed.InsertImageFile(png);

    const QString text = ed.GetDocument();
    EXPECT_TRUE(text.contains(QStringLiteral("data:image/png;base64,"))) << "self-contained";
    EXPECT_FALSE(text.contains(png)) << "no reference to the file";

    TEmrEditor loaded;
    loaded.SetDocument(text);
    QTextTable* back = FirstTable(Doc(loaded));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rows(), 2);
    EXPECT_EQ(back->columns(), 3);
    // Selects from the first to the last cursor position of the cell, which yields its text
    // without that of its neighbours.
    auto cell = [&](int r, int c) {
        QTextCursor a = back->cellAt(r, c).firstCursorPosition();
        a.setPosition(back->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return a.selectedText();
    };
    EXPECT_EQ(cell(0, 0), S("血压"));
    EXPECT_EQ(cell(1, 2), S("120/80"));

    QImage shown;
    // An image is a fragment with an image format whose name is only a key; the pixels are a
    // resource of the document under that key. Both must be there for the picture to be drawn.
    for (QTextBlock b = Doc(loaded)->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                shown =
                    Doc(loaded)->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            }
    ASSERT_FALSE(shown.isNull()) << "the image is in the loaded document";
    EXPECT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(200, 20, 20));

    // Loading and saving again gives the same text.
    EXPECT_EQ(loaded.GetDocument(), text);

    // A file that is no image is refused and nothing is inserted.
    const QString bad = dir.filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the content is text, so the refusal has to come from decoding the
    // file and not from its extension.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    EXPECT_THROW(loaded.InsertImageFile(bad), TEmrError);
    EXPECT_THROW(loaded.InsertImageFile(dir.filePath(QStringLiteral("missing.png"))), TEmrError);
    // Neither failed insert may leave an empty image or a changed paragraph behind.
    EXPECT_EQ(loaded.GetDocument(), text);
}

TEST(EmrEditor, AStoredDocumentReachesNothingOutsideItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString png = dir.filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(picture.save(png));
    const QString url = QUrl::fromLocalFile(png).toString();
    // The same file as a file URL and as a bare path. It exists and can be read, so the image is
    // missing because it was dropped, not because loading it failed.
    for (const QString& src : {url, png}) {
        SCOPED_TRACE(src.toStdString());
        TEmrEditor ed;
        ed.SetDocument(QStringLiteral("ORVANE-EMR 1\n<html><body><p>前<img src=\"%1\" />后</p>"
                                      "</body></html>")
                           .arg(src));
        EXPECT_EQ(Plain(ed), S("前后")) << "the outside image is dropped";
        ed.TextEdit()->resize(400, 300);
        // Qt fetches images when it lays the text out. Asking for the size forces that now, so an
        // image reference still in the document would be resolved before the save below.
        ed.TextEdit()->document()->documentLayout()->documentSize();  // lays out
        EXPECT_FALSE(ed.GetDocument().contains(QStringLiteral("outside.png")));
    }
}

TEST(EmrEditor, CharacterAndParagraphFormattingSurvive) {
    TEmrEditor ed;
    Append(ed, S("诊断：肺炎"));
    // Bold, italic, a size and a colour on the word 肺炎 through the tool bar.
    QTextCursor c = Doc(ed)->find(S("肺炎"));
    // The selection limits the character actions that follow to these two characters; 诊断 before
    // them must stay plain.
    ed.TextEdit()->setTextCursor(c);
    ed.findChild<QAction*>(QStringLiteral("ActBold"))->trigger();
    ed.findChild<QAction*>(QStringLiteral("ActItalic"))->trigger();
    QTextCharFormat size;
    size.setFontPointSize(16);
    size.setForeground(QColor(0, 0, 255));
    // Merging changes just the properties set in `size`, so the bold and italic from the tool bar
    // remain.
    ed.TextEdit()->mergeCurrentCharFormat(size);
    ed.findChild<QAction*>(QStringLiteral("ActAlignCenter"))->trigger();
    // Drops the selection first; otherwise the new block would replace the word 肺炎.
    MoveToEnd(ed);
    ed.TextEdit()->textCursor().insertBlock();
    ed.TextEdit()->moveCursor(QTextCursor::End);
    ed.findChild<QAction*>(QStringLiteral("ActNumber"))->trigger();
    ed.TextEdit()->insertPlainText(S("第一项"));

    TEmrEditor loaded;
    loaded.SetDocument(ed.GetDocument());
    const QTextBlock first = Doc(loaded)->begin();
    EXPECT_EQ(first.text(), S("诊断：肺炎"));
    // Masked because an alignment value can also hold vertical flags.
    EXPECT_EQ(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextCursor w = Doc(loaded)->find(S("肺炎"));
    const QTextCharFormat f = w.charFormat();
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_EQ(f.fontPointSize(), 16);
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    QTextCursor plain = Doc(loaded)->find(S("诊断"));
    EXPECT_NE(plain.charFormat().fontWeight(), QFont::Bold) << "only the chosen words";
    const QTextBlock item = first.next();
    EXPECT_EQ(item.text(), S("第一项"));
    ASSERT_NE(item.textList(), nullptr);
    EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDecimal);

    // The tool bar shows the format at the cursor.
    loaded.TextEdit()->setTextCursor(w);
    // The cursor brings its selection along, and the buttons must follow a move made by code just
    // as one made by the user.
    EXPECT_TRUE(loaded.findChild<QAction*>(QStringLiteral("ActBold"))->isChecked());
    EXPECT_TRUE(loaded.findChild<QAction*>(QStringLiteral("ActAlignCenter"))->isChecked());
}

TEST(EmrEditor, ForeignOrNewerTextsAreRefusedAndTheDocumentStays) {
    TEmrEditor source;
    RecordPage(source);
    const QString good = source.GetDocument();
    // What follows the header line. The wrong headers below are put before this good body, so the
    // header alone decides those cases.
    const QString body = good.mid(good.indexOf(QLatin1Char('\n')) + 1);
    struct Case {
        QString text;
        // A part of the message expected, which tells the kinds of refusal apart: unknown format,
        // newer version, damaged marks.
        const char* says;
    };
    // Version 10 shows that the whole number is read: a test for texts starting with "ORVANE-EMR
    // 1" would accept it. Version 0 and "one" are no valid versions and count as a foreign format,
    // while 2 and 10 are named in the message as versions.
    const Case cases[] = {
        {QStringLiteral("<html><body>旧格式</body></html>"), "格式"},
        {QStringLiteral("{\\rtf1 text}"), "格式"},
        {QStringLiteral("ORVANE-EMR 2\n") + body, "版本 2"},
        {QStringLiteral("ORVANE-EMR 10\n") + body, "版本 10"},
        {QStringLiteral("ORVANE-EMR 0\n") + body, "格式"},
        {QStringLiteral("ORVANE-EMR one\n") + body, "格式"},
        {QStringLiteral("ORVANE-REPORT 1\n") + body, "格式"},
        // Marks without their end.
        {QStringLiteral("ORVANE-EMR 1\n") +
             QString(body).replace(QStringLiteral("&#xE002;"), QString()),
         "损坏"},
        {QStringLiteral("ORVANE-EMR 1\n<p>&#xE000;姓名 张三</p>"), "损坏"},
    };
    TEmrEditor ed;
    ed.SetDocument(good);
    // The filled value makes the current document differ from `good`, so a refusal that reset or
    // reloaded the editor would be noticed.
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>张三</姓名></a>"));
    const QString kept = ed.GetDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE lets
        // the remaining cases run.
        try {
            ed.SetDocument(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const TEmrError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(S(c.says))) << e.what();
        }
        EXPECT_EQ(ed.GetDocument(), kept);
        EXPECT_EQ(ed.FieldValue(S("姓名")), S("张三"));
    }
    // The header tolerates a Windows line end.
    QString crlf = good;
    // Turns just the first "\n" into "\r\n"; the body keeps its line ends.
    crlf.insert(crlf.indexOf(QLatin1Char('\n')), QLatin1Char('\r'));
    ed.SetDocument(crlf);
    EXPECT_EQ(ed.Fields(), kPageFields);
}

TEST(EmrEditor, PrintsToPdfOnTheReportPageSetUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TEmrEditor ed;
    Append(ed, S("主诉：发热三天"));
    ed.TextEdit()->textCursor().insertBlock();
    RecordPage(ed);
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>张三</姓名></a>"));

    // The default page: A4 portrait, one page.
    const QString a4 = dir.filePath(QStringLiteral("a4.pdf"));
    ed.ExportPdf(a4);
    const QString text = PdfText(a4);
    EXPECT_TRUE(text.contains(S("主诉：发热三天"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("患者：张三"))) << text.toStdString();
    // The page number is not in the document: printing adds it.
    EXPECT_TRUE(text.contains(S("第1页共1页"))) << text.toStdString();
    // Field marks belong to the saved text and must not be printed as characters.
    EXPECT_FALSE(text.contains(QChar(0xE000)));
    const QString info = RunTool(QStringLiteral("pdfinfo"), {a4});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

    // A report layout's page: A5 landscape; a long document runs over several pages.
    report::TReportLayout page;
    page.Paper = report::TPaper::A5;
    // Width and height are stored as PaperSize gives them for A5; turning the page is left to the
    // Landscape flag.
    std::tie(page.PaperWidth, page.PaperHeight) = report::PaperSize(report::TPaper::A5);
    page.Landscape = true;
    page.MarginTop = page.MarginBottom = 200;
    ed.SetPageSetup(page);
    for (int i = 1; i <= 60; ++i) {
        ed.TextEdit()->textCursor().insertBlock();
        Append(ed, S("病程记录第%1行").arg(i));
    }
    const QString a5 = dir.filePath(QStringLiteral("a5.pdf"));
    ed.ExportPdf(a5);
    const QString long_info = RunTool(QStringLiteral("pdfinfo"), {a5});
    // pdfinfo adds the paper's name when the size fits, so the match checks for A5 and captures
    // width and height for the orientation check.
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A5\\)"))
            .match(long_info);
    ASSERT_TRUE(size.hasMatch()) << long_info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match this is 0, which fails the check below.
    const int count = pages.match(long_info).captured(1).toInt();
    EXPECT_GT(count, 1);
    const QString long_text = PdfText(a5);
    EXPECT_TRUE(long_text.contains(S("病程记录第60行"))) << "nothing is cut off";
    // The last page is looked up with the count pdfinfo reported, so the total printed in the text
    // must agree with the file's real number of pages.
    EXPECT_TRUE(long_text.contains(S("第%1页共%1页").arg(count)));

    // A page without room to print is refused and the page set-up stays.
    report::TReportLayout tight = page;
    // Together the side margins come to 2200, which leaves no width for text on this page.
    tight.MarginLeft = tight.MarginRight = 1100;
    EXPECT_THROW(ed.SetPageSetup(tight), TEmrError);
    EXPECT_EQ(ed.PageSetup().MarginLeft, page.MarginLeft);
}

TEST(EmrEditor, SaveAndClearOnlyAskTheScreen) {
    TEmrEditor ed;
    RecordPage(ed);
    const QString before = ed.GetDocument();
    // The spy records each emission in order: at(i) is the i-th event and at(0) its first
    // argument, the event code.
    QSignalSpy spy(&ed, &TEmrEditor::EditorEvent);
    ed.findChild<QAction*>(QStringLiteral("ActSave"))->trigger();
    ed.findChild<QAction*>(QStringLiteral("ActClear"))->trigger();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), emr::kEmrEventSave);
    EXPECT_EQ(spy.at(1).at(0).toInt(), emr::kEmrEventClear);
    // The numbers are pinned as well as the names, since a check by name alone would still pass
    // after a renumbering.
    EXPECT_EQ(emr::kEmrEventSave, 2);
    EXPECT_EQ(emr::kEmrEventClear, 3);
    EXPECT_EQ(ed.GetDocument(), before) << "the editor neither stores nor clears by itself";

    // Ctrl+S where the text has the focus.
    ed.show();
    ed.activateWindow();
    // A shortcut is only delivered in an active window, so the key must wait for the activation to
    // take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ed));
    ed.TextEdit()->setFocus();
    QTest::keyClick(ed.TextEdit(), Qt::Key_S, Qt::ControlModifier);
    // Exactly one more event: the shortcut must not fire twice. The unchanged document below also
    // shows that no "s" was typed.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), emr::kEmrEventSave);
    EXPECT_EQ(ed.GetDocument(), before);

    // The tool bar speaks Chinese.
    EXPECT_EQ(ed.findChild<QAction*>(QStringLiteral("ActSave"))->text(), S("保存"));
    EXPECT_EQ(ed.findChild<QAction*>(QStringLiteral("ActClear"))->text(), S("清空"));
}

TEST(EmrEditor, ReadOnlyRefusesTypingAndEditingButPrints) {
    TEmrEditor source;
    RecordPage(source);
    TEmrEditor ed;
    ed.SetDocument(source.GetDocument());
    // Set after loading, so the document's three fields are what the refused edits are measured
    // against.
    ed.SetReadOnly(true);
    EXPECT_TRUE(ed.IsReadOnly());
    MoveToEnd(ed);
    const QString text = Plain(ed);
    Type(ed, "abc");
    QTest::keyClick(ed.TextEdit(), Qt::Key_Backspace);
    EXPECT_EQ(Plain(ed), text);
    // A call from code is refused as well, silently: nothing is thrown and the field list stays
    // the same.
    ed.InsertField(S("医生"));
    EXPECT_EQ(ed.Fields(), kPageFields);
    for (const char* name : {"ActSave", "ActClear", "ActBold", "ActTable", "ActImage", "ActField",
                             "ActUndo", "ActInsertRow"})
        EXPECT_FALSE(ed.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"ActPreview", "ActPrint", "ActPdf"})
        EXPECT_TRUE(ed.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    // Fields are still filled for viewing.
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><姓名>张三</姓名></a>"));
    EXPECT_EQ(ed.FieldValue(S("姓名")), S("张三"));
    // Filling changes the document even in this mode, but undo must not become available through
    // it, or a reader could take the values back out.
    EXPECT_FALSE(ed.findChild<QAction*>(QStringLiteral("ActUndo"))->isEnabled());

    ed.SetReadOnly(false);
    MoveToEnd(ed);
    Type(ed, "abc");
    EXPECT_TRUE(Plain(ed).endsWith(QStringLiteral("abc")));
    EXPECT_TRUE(ed.findChild<QAction*>(QStringLiteral("ActSave"))->isEnabled());
}

TEST(EmrEditor, InsertFieldMenuAndItsNames) {
    TEmrEditor ed;
    EXPECT_EQ(ed.FieldNames(), emr::kPatientFieldNames());
    for (const char* name : {"住院编号", "姓名", "性别", "年龄", "床位编号", "住院病区", "科室",
                             "入院日期", "医生", "诊断"})
        EXPECT_TRUE(ed.FieldNames().contains(S(name))) << name;
    // The call sets the complete list, so the standard names are passed again with the extra one.
    ed.SetFieldNames(emr::kPatientFieldNames() + QStringList{S("过敏史")});
    // Fetched after the names were set, so that the menu searched is the one with the new entry.
    QMenu* menu = ed.findChild<QAction*>(QStringLiteral("ActField"))->menu();
    ASSERT_NE(menu, nullptr);
    QAction* allergy = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == S("过敏史")) allergy = a;
    ASSERT_NE(allergy, nullptr);
    allergy->trigger();
    EXPECT_EQ(ed.Fields(), QStringList{S("过敏史")});
    ed.SetParameterValueXml(QStringLiteral("PatientInfo"), S("<a><过敏史>无</过敏史></a>"));
    EXPECT_EQ(Plain(ed), S("无"));

    // Marks in a name are dropped, so the saved text stays readable.
    ed.InsertField(QString(QChar(0xE001)));
    ed.InsertField(S("既往") + QChar(0xE002) + S("史"));
    EXPECT_EQ(ed.Fields(), (QStringList{S("过敏史"), S("既往史")}));
    TEmrEditor loaded;
    loaded.SetDocument(ed.GetDocument());
    EXPECT_EQ(loaded.Fields(), (QStringList{S("过敏史"), S("既往史")}));
}

TEST(EmrEditor, DocumentsLargerThanARequestAreFlagged) {
    // The cap stays below the largest request so that the rest of the request has room beside the
    // document, yet above half of it so that large documents still pass.
    EXPECT_LT(emr::MaxDocumentBytes(), orvane::protocol::kDefaultMaxRequestBytes);
    EXPECT_GT(emr::MaxDocumentBytes(), orvane::protocol::kDefaultMaxRequestBytes / 2);
    TEmrEditor ed;
    RecordPage(ed);
    QString error;
    EXPECT_TRUE(ed.FitsFrame(&error));
    EXPECT_TRUE(error.isEmpty());

    // Three UTF-8 bytes a character: just over and just under the cap.
    const qint64 chars = emr::MaxDocumentBytes() / 3;
    // This form measures a given text without an editor, so the limit can be tested without
    // building a document of that size.
    EXPECT_TRUE(TEmrEditor::FitsFrame(QString(chars, QChar(0x75C5)), &error));
    EXPECT_FALSE(TEmrEditor::FitsFrame(QString(chars + 1, QChar(0x75C5)), &error));
    EXPECT_TRUE(error.contains(S("过大"))) << error.toStdString();
}
