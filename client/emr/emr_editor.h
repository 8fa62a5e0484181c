#pragma once
// The clinical document editor: a rich-text widget with named patient fields, hosted by the
// medical-record and record-template screens. The screens call show(), SetDocument,
// GetDocument and SetParameterValueXml and react to EditorEvent (2 save, 3 clear); the editor
// itself never stores or clears a document on those events.
//
// Document text (what GetDocument returns and SetDocument takes; stored enciphered as a blob):
//
//   ORVANE-EMR 1\n                 first line: the format's name, a blank, its version
//   <!DOCTYPE HTML ...><html>...   the document as Qt rich-text HTML (UTF-16 QString; the
//                                  screens store it as UTF-8)
//
//   - Images are embedded as data URLs (<img src="data:image/png;base64,...">), so a document is
//     self-contained. Reading a document loads nothing else (files, shares, style sheets) and
//     drops images that are not data URLs.
//   - A named field is written inline as &#xE000;NAME&#xE001;VALUE&#xE002; (three characters of
//     Unicode's private use area around the name and the value); the value keeps its formatting
//     like any text. Those three characters never appear elsewhere in a document.
//   - The field highlight of the editor is not part of the text and is not printed.
//   - Nothing in the text identifies the document: a template loaded and saved is a new document.
//   SetDocument refuses a text without the first line, of a newer version or with broken field
//   marks (TEmrError, editor unchanged); "Null" and an empty text clear the editor.
//
// Patient XML (SetParameterValueXml("PatientInfo", xml)): one root element of any name, each
// child element names a field and holds its value, e.g.
//   <PatientInfo><住院编号>Z0001</住院编号><姓名>张三</姓名><性别>男</性别></PatientInfo>
// Every field of that name gets the value (line breaks become blanks); fields the XML does not
// name keep their value; elements no field carries are ignored. The English tags Name and Sex
// stand for 姓名 and 性别. An empty value shows the field as "[NAME]", so the field stays.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <stdexcept>

#include "client/report/report_layout.h"

class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QPrinter;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;
class QToolBar;

namespace orvane::client::emr {

// A document or patient XML the editor cannot take, or a print that cannot start; the message
// is shown to the user as it is.
class TEmrError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kEmrFormatName = "ORVANE-EMR";
inline constexpr int kEmrFormatVersion = 1;

// Event numbers of EditorEvent.
inline constexpr int kEmrEventSave = 2;
inline constexpr int kEmrEventClear = 3;

// The largest document (UTF-8 bytes) a screen may store: the server's request cap less room
// for the rest of the "SetBlob" request.
qint64 MaxDocumentBytes();

// The patient fields the insert menu offers by default; a screen extends the list with
// SetFieldNames(kPatientFieldNames() + QStringList{...}).
const QStringList& kPatientFieldNames();
// XML tags that stand for a field name.
const QMap<QString, QString>& kPatientFieldAliases();

class TEmrEditor : public QWidget {
    Q_OBJECT
  public:
    explicit TEmrEditor(QWidget* parent = nullptr);
    ~TEmrEditor() override;

    // Shows the document; "Null" or an empty text clears the editor. Raises TEmrError (the
    // editor keeps its document) for a text in another format or of a newer version.
    void SetDocument(const QString& text);
    QString GetDocument() const;
    // "PatientInfo": fills the fields named in the XML (see above); other names are ignored.
    // Raises TEmrError for XML that cannot be read (no field changes).
    void SetParameterValueXml(const QString& name, const QString& xml);

    // False, with the message in *error, when the document is too large to store.
    bool FitsFrame(QString* error = nullptr) const;
    static bool FitsFrame(const QString& document, QString* error);

    // Viewing only: no typing, formatting, saving or clearing; printing stays.
    void SetReadOnly(bool read_only);
    bool IsReadOnly() const;

    // Field names offered by the insert-field menu.
    void SetFieldNames(const QStringList& names);
    QStringList FieldNames() const { return field_names_; }
    // Inserts a field at the cursor (its value empty until filled).
    void InsertField(const QString& name);
    // The names of the document's fields in order, and the value of the first field of a name
    // (a null string when there is none).
    QStringList Fields() const;
    QString FieldValue(const QString& name) const;

    // Embeds an image file at the cursor; raises TEmrError when it is no readable image.
    void InsertImageFile(const QString& path);
    void InsertTable(int rows, int columns);

    // Paper, orientation and margins of prints (only the page of the layout is used); raises
    // TEmrError for a page that cannot be printed.
    void SetPageSetup(const report::TReportLayout& page);
    const report::TReportLayout& PageSetup() const { return page_; }
    // Prints every page onto the printer with the page set-up; raises TEmrError when it
    // cannot start.
    void Print(QPrinter& printer) const;
    void ExportPdf(const QString& path) const;

    QTextEdit* TextEdit() const { return edit_; }
    bool IsModified() const;

  signals:
    // kEmrEventSave: the user asks to save (保存, Ctrl+S); kEmrEventClear: the user asks to
    // clear (清空).
    void EditorEvent(int event);

  private:
    void BuildToolBar();
    QAction* AddAction(const QString& name, const QString& caption, const QString& tip,
                       bool checkable = false);
    void MergeFormat(const QTextCharFormat& format);
    void SyncToolBar();
    void SyncUndo();
    void KeepFieldEnds();
    void Adopt(QTextDocument* doc);
    void ChooseImage();
    void ChooseTable();
    void TableCommand(const QString& command);
    void Preview();
    void PrintWithDialog();
    void ChoosePdf();
    void Failed(const std::exception& e);

    QTextEdit* edit_ = nullptr;
    QToolBar* bar_ = nullptr;
    QFontComboBox* font_box_ = nullptr;
    QComboBox* size_box_ = nullptr;
    QMenu* field_menu_ = nullptr;
    QList<QAction*> edit_actions_;  // disabled when read-only
    QList<QWidget*> edit_widgets_;
    QStringList field_names_;
    report::TReportLayout page_;
    bool syncing_ = false;
};

}  // namespace orvane::client::emr
