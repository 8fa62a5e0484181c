#pragma once
// The bed board, a stay's medical record and the record templates.
//
// Documents and templates are stored with "SetBlob" as the editor's text (UTF-8) enciphered by
// protocol::EncipherDocument under the wire pass phrase. Every save of a document is a record of
// its own; a record saved from an open document is a version of it (the server links it by the
// code it is saved from, column FirstID: the document's first record). The tree shows each
// document (its newest version, editable) and, for a document of several versions, every
// version under it, newest first, opening read-only.

#include <QFrame>
#include <QString>
#include <functional>
#include <map>

#include "client/modules/outpatient/outpatient_page.h"
#include "client/templates/tmplt_page.h"
#include "client/templates/tmplt_detail.h"
#include "protocol/dataset.h"

class QGridLayout;
class QLabel;
class QScrollArea;
class QTreeWidgetItem;

namespace orvane::client {

class TMyCheckTree;
class TMyComboBox;
class TMyEdit;
class TMyMemo;

namespace emr {
class TEmrEditor;
}

namespace records {

// The stored form of an editor text and back; the stored form of "" is "".
protocol::Bytes EncipherDocument(const QString& text);
QString DecipherDocument(const protocol::Bytes& stored);
// Hands a stored text to the editor: an empty one as "Null", which clears it.
void ShowDocument(emr::TEmrEditor* editor, const protocol::Bytes& stored);
// The editor's text when it can be stored; raises with the editor's message when too large.
QString StorableDocument(const emr::TEmrEditor* editor);

// ---- The bed board.

// One stay's tile; double-clicking it opens the stay's record.
class TFrameInpatient : public QFrame {
    Q_OBJECT
  public:
    TFrameInpatient(const protocol::TDataSet& row, QWidget* parent = nullptr);
    QString Serial, PatientName, Sex, Age;
    // A text the tile shows, by its column.
    QString Shown(const char* column) const;

  signals:
    void Open(TFrameInpatient* tile);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    std::map<QString, QLabel*> labels_;
};

class TFormInpatientListPage : public QWidget {
    Q_OBJECT
  public:
    explicit TFormInpatientListPage(QWidget* parent = nullptr);

    TMyComboBox *CbbWard = nullptr, *CbbOffice = nullptr, *CbbState = nullptr;
    TMyEdit *EdtPatientID = nullptr, *EdtSerial = nullptr, *EdtName = nullptr;
    QList<TFrameInpatient*> Tiles;

    // The condition of the chosen lists and typed texts.
    QString SearchString() const;
    void ActSearchExecute();
    // The stay's record in its own tab, or the tab already holding it.
    void OpenRecord(TFrameInpatient* tile);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QWidget* board_ = nullptr;
    QGridLayout* grid_ = nullptr;
    bool shown_ = false;
};

// ---- The medical record.

class TFormEMR : public QWidget {
    Q_OBJECT
  public:
    TFormEMR(const QString& serial, const QString& name, const QString& sex, const QString& age,
             QWidget* parent = nullptr);

    QString InpatientSN, PatientName, Sex, Age;
    // More of the stay for the documents' fields, by field name (床位编号, 科室, 入院日期, ...).
    std::map<QString, QString> Details;
    TMyCheckTree* EMRKindTree = nullptr;
    emr::TEmrEditor* Editor = nullptr;
    QWidget *PnlLeft = nullptr, *PnlMain = nullptr, *PnlEditor = nullptr;
    // What a save stores: the code it is saved from (a class's or a document's) and the name.
    QString CurrentCode, DocumentName;
    // Runs the template chooser; unset: a modal dialog the user double-clicks a row in.
    std::function<void(class TFormNewEmr&)> RunChooser;

    void AssignTree();
    void EMRKindTreeClick();
    void AddEmr();
    // Loads a template (new document) or a document into the editor; read-only for a version.
    void OpenEmr(const QString& table, const QString& id, bool read_only = false);
    void Save();
    // The tree node with the key, or null.
    QTreeWidgetItem* NodeOf(const QString& id) const;
    QString PatientXml() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool shown_ = false;
};

// The template chooser of a class: templates for everybody, the user's department and the user.
class TFormNewEmr : public TFormTmpltPage {
    Q_OBJECT
  public:
    TFormNewEmr(TFormEMR* record, const QString& class_code, QWidget* parent = nullptr);
    // Takes the current row's template into the record form; false on an empty list.
    bool Choose();

  signals:
    void Chosen();

  private:
    TFormEMR* record_;
};

// ---- Record templates.

class TFormEmrTemplateDetail : public TFormTmpltDetail {
    Q_OBJECT
  public:
    explicit TFormEmrTemplateDetail(QWidget* parent = nullptr);

    TMyEdit* Name = nullptr;  // "_Name"
    TMyComboBox *KindID = nullptr, *OfficeID = nullptr, *PersonnelID = nullptr, *EmrKindID = nullptr;
    TMyMemo* Memo = nullptr;
    QWidget* PnlEditor = nullptr;
    emr::TEmrEditor* Editor = nullptr;

    void PresetCtrls() override;
    void SetCtrls() override;
    void DoAfterSave() override;
    // The kind decides which of department and person are required.
    void KindIDSelect();
    void OfficeIDSelect();

  protected:
    void WriteRecord() override;
};

}  // namespace records
}  // namespace orvane::client
