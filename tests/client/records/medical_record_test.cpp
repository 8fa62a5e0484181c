// The bed board, a stay's medical record and record templates at the desk of the demo site's
// ward doctor (lixiuying, 内科).

#include <QTextEdit>
#include <QTreeWidgetItemIterator>

#include "client/controls/my_check.h"
#include "client/controls/my_edit.h"
#include "client/emr/emr_editor.h"
#include "client/modules/outpatient/outpatient_page.h"
#include "client/modules/records/medical_record.h"
#include "tests/client/desk_support.h"

namespace orvane::client::records {
namespace {

using namespace desk;

// Drives the bed board, the record window and the template form through their widgets and compares
// the outcome with the demo site's database, read through site_. Board() takes the doctor's desk
// and opens the board, Tile() finds a stay on it, and OpenRecord on that tile brings up the record
// window, whose tree Node() and Click() work. The program's messages collect in capture, so a test
// clears them before a step whose message must not be mistaken for an earlier one.
class MedicalRecord : public TDeskTest {
  protected:
    // The result can be null, so callers assert on it before they touch the board.
    TFormInpatientListPage* Board() {
        Desk("lixiuying");
        return Open<TFormInpatientListPage>("住院病历", "病历登记");
    }
    // Null when no tile on the board carries the serial, for instance because a search has
    // filtered the stay out.
    static TFrameInpatient* Tile(TFormInpatientListPage* b, const QString& serial) {
        for (TFrameInpatient* t : b->Tiles)
            if (t->Serial == serial) return t;
        return nullptr;
    }
    // Walks the whole tree, not just its top level, and gives the first item whose first column
    // equals the caption. Captions need not be unique; where the exact document matters, the tests
    // go by ID through NodeOf instead.
    static QTreeWidgetItem* Node(TFormEMR* f, const QString& caption) {
        for (QTreeWidgetItemIterator it(f->EMRKindTree); *it; ++it)
            if ((*it)->text(0) == caption) return *it;
        return nullptr;
    }
    // Setting the current item only moves the selection; EMRKindTreeClick is what acts on it, so
    // the item must be made current first.
    static void Click(TFormEMR* f, QTreeWidgetItem* node) {
        f->EMRKindTree->setCurrentItem(node);
        f->EMRKindTreeClick();
        Flush();
    }
};

// Takes the expected stays from ViewInpatient, so the test holds whatever number of patients the
// demo site has, as long as one is in the ward.
TEST_F(MedicalRecord, TheBoardShowsTheStaysInTheWardAndSearches) {
    auto* board = Board();
    ASSERT_NE(board, nullptr);
    Flush();
    EXPECT_EQ(board->CbbState->currentText(), U("在院"));
    const int in_ward = std::stoi(site_->Value("select count(*) from ViewInpatient where IsOut=0"));
    ASSERT_GT(in_ward, 0);
    EXPECT_EQ(static_cast<int>(board->Tiles.size()), in_ward);
    const std::string sn = site_->Value("select top 1 HandleSN from ViewInpatient where IsOut=0 order by ID");
    const std::string name = site_->Value("select Name from ViewInpatient where HandleSN='" + sn + "'");
    TFrameInpatient* tile = Tile(board, QString::fromStdString(sn));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Shown("姓名").toStdString(), name);
    // A typed name keeps only its stays; a discharged stay is not on the board in the ward.
    board->EdtName->setText(QString::fromStdString(name));
    board->ActSearchExecute();
    Flush();
    // Without this the loop below would pass on an empty board and prove nothing.
    ASSERT_FALSE(board->Tiles.empty());
    // The check is for containing the name, not equalling it, so a second patient whose longer
    // name includes the typed one does no harm.
    for (TFrameInpatient* t : board->Tiles) EXPECT_TRUE(t->PatientName.contains(QString::fromStdString(name)));
    const std::string out = site_->Value("select top 1 HandleSN from ViewInpatient where IsOut=1 order by ID");
    // The demo data may have no discharged stay, and then this part is skipped.
    if (!out.empty()) {
        // The name from the first search has to go, or the board could be empty because of the
        // name and not because the stay is discharged.
        board->EdtName->clear();
        board->EdtSerial->setText(QString::fromStdString(out));
        board->ActSearchExecute();
        Flush();
        EXPECT_TRUE(board->Tiles.empty());
    }
}

// Saves one document twice and follows it through the tree, the table and the editor. Each save
// adds a row to EmrInpatient instead of changing the earlier one, and the tree's document node
// moves on to the newest row's ID.
TEST_F(MedicalRecord, ADocumentFromATemplateIsSavedAsVersionsEncipheredAndReopened) {
    auto* board = Board();
    ASSERT_NE(board, nullptr);
    Flush();
    const std::string sn = site_->Value("select top 1 HandleSN from ViewInpatient where IsOut=0 order by ID desc");
    const QString name = QString::fromStdString(site_->Value("select Name from ViewInpatient where HandleSN='" + sn + "'"));
    TFrameInpatient* tile = Tile(board, QString::fromStdString(sn));
    ASSERT_NE(tile, nullptr);
    board->OpenRecord(tile);
    auto* f = Shown<TFormEMR>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->EMRKindTree->Root()->text(0).startsWith(QString::fromStdString(sn) + " " + name));
    // A second open says so and shows the open record.
    capture.messages.clear();
    board->OpenRecord(tile);
    EXPECT_TRUE(capture.HasMessage(U("病历已打开，请完成操作")));
    EXPECT_EQ(Shown<TFormEMR>(), f);

    // The admission class offers the standard template; choosing it fills the patient's name.
    QTreeWidgetItem* admission = Node(f, U("入院记录"));
    ASSERT_NE(admission, nullptr);
    QStringList offered;
    // RunChooser stands in for the user at the template dialog and must be set before the click
    // that opens it. The loop leaves the data set past its last row, so First() is needed again
    // before Choose() takes the current row.
    f->RunChooser = [&](TFormNewEmr& chooser) {
        protocol::TDataSet& ds = chooser.GridPage->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next()) offered << FieldText(ds, "模板名称");
        ds.First();
        EXPECT_TRUE(chooser.Choose());
    };
    Click(f, admission);
    EXPECT_EQ(offered, QStringList{U("入院记录（标准）")});
    EXPECT_EQ(f->Editor->FieldValue(U("姓名")), name);
    // The rest of the stay as the board shows it.
    EXPECT_FALSE(tile->Shown("床位编号").isEmpty());
    EXPECT_EQ(f->Editor->FieldValue(U("床位编号")), tile->Shown("床位编号"));
    EXPECT_EQ(f->Editor->FieldValue(U("科室")), tile->Shown("当前科室"));
    EXPECT_FALSE(f->Editor->IsReadOnly());

    // The stay may already have documents, so the check after the two saves is on the difference:
    // with 3 rows before, 5 are expected.
    const std::string before = site_->Value("select count(*) from EmrInpatient where InpatientSN='" + sn + "'");
    f->Editor->TextEdit()->append(U("主诉：咳嗽三天。"));
    // Saving is asked for through the editor's own event signal, the route by which the editor
    // tells the record window what the user wants.
    emit f->Editor->EditorEvent(emr::kEmrEventSave);
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The highest ID of the stay is the row just saved; the tree's current item must carry the
    // same one.
    const std::string id1 = site_->Value("select max(ID) from EmrInpatient where InpatientSN='" + sn + "'");
    ASSERT_NE(f->EMRKindTree->currentItem(), nullptr);
    EXPECT_EQ(TMyCheckTree::IdOf(f->EMRKindTree->currentItem()).toStdString(), id1);

    f->Editor->TextEdit()->append(U("查体：双肺呼吸音粗。"));
    // The first save left the same message behind; if it stayed, the check below would pass even
    // when the second save failed.
    capture.messages.clear();
    emit f->Editor->EditorEvent(emr::kEmrEventSave);
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    const std::string id2 = site_->Value("select max(ID) from EmrInpatient where InpatientSN='" + sn + "'");
    EXPECT_EQ(std::stoi(site_->Value("select count(*) from EmrInpatient where InpatientSN='" + sn + "'")),
              std::stoi(before) + 2);
    EXPECT_EQ(TMyCheckTree::IdOf(f->EMRKindTree->currentItem()).toStdString(), id2);
    // FirstID ties the versions together: if the saves made rows 7 and 8, row 8 holds 7 as its
    // FirstID.
    EXPECT_EQ(site_->Value("select FirstID from EmrInpatient where ID=" + id2), id1);
    // Stored enciphered: the plain text is not in the database, the stored form deciphers to it.
    const std::string bytes = site_->Value("select Emr from EmrInpatient where ID=" + id2);
    EXPECT_FALSE(bytes.empty());
    // The header is looked for in the raw column and must be missing there, while the deciphered
    // text below must start with it.
    EXPECT_EQ(bytes.find("ORVANE-EMR"), std::string::npos);
    const QString stored = DecipherDocument(GetBlob("EmrInpatient", "Emr", id2));
    EXPECT_TRUE(stored.startsWith(U("ORVANE-EMR 1\n")));
    EXPECT_TRUE(stored.contains(U("查体：双肺呼吸音粗。")));

    // The document shows its two versions under it, newest first; a version opens read-only
    // and the document itself opens its newest version for editing.
    QTreeWidgetItem* doc = f->EMRKindTree->currentItem();
    ASSERT_EQ(doc->childCount(), 2);
    EXPECT_EQ(TMyCheckTree::IdOf(doc->child(0)).toStdString(), id2);
    EXPECT_EQ(TMyCheckTree::IdOf(doc->child(1)).toStdString(), id1);
    // The older version must show the first sentence only, since the second was typed after it was
    // stored.
    Click(f, doc->child(1));
    EXPECT_TRUE(f->Editor->IsReadOnly());
    EXPECT_TRUE(f->Editor->GetDocument().contains(U("咳嗽三天")));
    EXPECT_FALSE(f->Editor->GetDocument().contains(U("双肺呼吸音粗")));
    // The document and its newest version both carry id2. That the editor can be written to
    // afterwards shows that NodeOf gave the document and not the read-only version under it.
    Click(f, f->NodeOf(QString::fromStdString(id2)));
    EXPECT_FALSE(f->Editor->IsReadOnly());
    EXPECT_TRUE(f->Editor->GetDocument().contains(U("双肺呼吸音粗")));
    EXPECT_EQ(f->Editor->FieldValue(U("姓名")), name);
    Screenshot(f);
}

// Record templates: the kind decides what must be named; a department's template is offered to
// that department only, everybody's to everybody; a template without content opens empty.
TEST_F(MedicalRecord, TemplatesAreKeptByKindAndOfferedToTheirDepartment) {
    Desk("lixiuying");  // 内科
    auto* page = Open<outpatient::TFormOutpatientPage>("住院病历", "病历模板");
    ASSERT_NE(page, nullptr);
    page->ActAdd->trigger();
    auto* f = Shown<TFormEmrTemplateDetail>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->KindID->currentText(), U("标准模板"));
    f->Name->setText(U("外科病程模板"));
    Select(f->EmrKindID, U("病程记录"));
    Select(f->KindID, U("科室模板"));
    f->Editor->SetDocument(QStringLiteral("Null"));
    // setPlainText replaces the whole content, so the field has to be inserted after it or it
    // would be lost.
    f->Editor->TextEdit()->setPlainText(U("术后第一天："));
    f->Editor->InsertField(U("姓名"));
    // A department's template without its department is not stored, by the screen nor the server.
    const std::string before = site_->Value("select count(*) from BaseEmrTemplate");
    f->BtnSave->click();
    Flush();
    // The refusal may come as a general message or as one tied to a control; either will do, but
    // one of them must be there.
    EXPECT_FALSE(capture.messages.empty() && capture.control_messages.empty());
    capture.messages.clear();
    capture.control_messages.clear();
    EXPECT_EQ(site_->Value("select count(*) from BaseEmrTemplate"), before);
    Select(f->OfficeID, U("外科"));
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    const std::string id = site_->Value("select ID from BaseEmrTemplate where Name='外科病程模板'");
    ASSERT_FALSE(id.empty());
    const QString stored = DecipherDocument(GetBlob("BaseEmrTemplate", "Template", id));
    EXPECT_TRUE(stored.contains(U("术后第一天")));
    const std::string bytes = site_->Value("select Template from BaseEmrTemplate where ID=" + id);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("术后"), std::string::npos);
    f->close();
    Flush();

    // Everybody's template with nothing stored yet, beside the demo's.
    site_->Exec("insert into BaseEmrTemplate(HandleSN,Name,KindID,EmrKindID) values('MBT9901','空白病程',1,"
                "(select ID from DictEmrKind where Name='病程记录'))");
    NewMain();
    auto* board = Open<TFormInpatientListPage>("住院病历", "病历登记");
    ASSERT_NE(board, nullptr);
    Flush();
    ASSERT_FALSE(board->Tiles.empty());
    board->OpenRecord(board->Tiles.front());
    auto* record = Shown<TFormEMR>();
    ASSERT_NE(record, nullptr);
    QStringList offered;
    record->RunChooser = [&](TFormNewEmr& chooser) {
        protocol::TDataSet& ds = chooser.GridPage->DataSet();
        for (ds.First(); !ds.Eof(); ds.Next()) offered << FieldText(ds, "模板名称");
        // Several templates can be offered here, so the wanted one is found by name. A failed
        // ASSERT leaves only this lambda, and nothing is chosen then.
        ASSERT_TRUE(ds.Locate("模板名称", U("空白病程").toStdString()));
        EXPECT_TRUE(chooser.Choose());
    };
    record->Editor->SetReadOnly(false);
    // Text left in the editor beforehand gives the empty check at the end its meaning: choosing
    // the blank template must clear what the last document showed.
    record->Editor->TextEdit()->setPlainText(U("上一份文书"));
    QTreeWidgetItem* progress = Node(record, U("病程记录"));
    ASSERT_NE(progress, nullptr);
    Click(record, progress);
    EXPECT_TRUE(offered.contains(U("空白病程")));
    EXPECT_FALSE(offered.contains(U("外科病程模板")));  // 外科's, not this doctor's 内科
    EXPECT_TRUE(record->Editor->TextEdit()->toPlainText().trimmed().isEmpty());
    EXPECT_FALSE(record->Editor->IsReadOnly());
}

}  // namespace
}  // namespace orvane::client::records
