// The insurance switches, the code-mapping screens and the guards of the cash desks, through the
// real screens against a real server on a copy of the demo site.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <functional>

#include "client/controls/my_check.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/controls/my_misc.h"
#include "client/modules/inpatient/inpatient_screens.h"
#include "client/modules/inpatient/stay.h"
#include "client/templates/tmplt_detail.h"
#include "client/templates/tmplt_yb_code.h"
#include "tests/client/desk_support.h"

namespace orvane::client::insurance {
namespace {

using namespace desk;

// Turns the raw bytes of a server reply into a dataset, for the test that calls GetSearch without
// a screen in between.
protocol::TDataSet Loaded(const protocol::Bytes& bytes) {
    protocol::TDataSet ds;
    ds.LoadFrom(bytes);
    return ds;
}

// Fixture for the insurance tests. The switches live in the global ClientIni, so AdminDesk sets
// them before it opens the desk, and TearDown puts them back. The helpers work the mapping grid as
// a user would: GoTo moves to a cell, SetCell types into one, and both leave the dataset on that
// row, so a test can read its fields straight afterwards. Snapshot reads the code table from the
// database, to show what a save did or did not change.
class Insurance : public TDeskTest {
  protected:
    void TearDown() override {
        // ClientIni outlives the test, so a switch left on would change what the next test in the
        // same process sees.
        ClientIni.InsuranceCity = ClientIni.InsuranceRural = false;
        TDeskTest::TearDown();
    }
    // The administrator at a desk whose switches are set so.
    void AdminDesk(bool city, bool rural) {
        // The switches come before Desk because the functions offered by the main window depend on
        // them.
        ClientIni.InsuranceCity = city;
        ClientIni.InsuranceRural = rural;
        Desk("admin");
    }
    TFormTmpltYbCode* OpenMapping(const char* function) {
        // Gives null when the screen does not open, so callers assert on the result before using
        // it.
        auto* form = Open<TFormTmpltYbCode>("医保管理", function);
        if (form) Flush();
        return form;
    }
    // The lines of a code table's rows (ID, code, the two insurance codes, kind, specification);
    // `yb` and `nb` are what the insurance code columns are shown as.
    static std::string Snapshot(const std::string& table, const std::string& where = "",
                                const std::string& yb = "isnull(CodeYb,'-')", const std::string& nb = "isnull(CodeNb,'-')") {
        // yb and nb are SQL expressions, not column names. A quoted literal puts an expected value
        // in place of the column, which lets a test build the state it wants to see after a save.
        // NULL is shown as '-' and so differs from an empty code, and the order by ID makes two
        // snapshots comparable as text.
        return site_->Rows("select ID,Code," + yb + "," + nb + ",KindID,Specification from " + table + where + " order by ID",
                           "|", "\n");
    }
    // Makes the code cell of the row with this drug code current, as a click on it does.
    static void GoTo(TFormTmpltYbCode* f, const std::string& drug, const char* column) {
        protocol::TDataSet& ds = f->GridYbCode->DataSet();
        // Locate also moves the current row, and ViewCurrent then gives its place in the view,
        // which is the row the grid's model counts by. ASSERT_TRUE returns from the function it
        // stands in, so this helper has to return void.
        ASSERT_TRUE(ds.Locate("药品编码", drug)) << drug;
        const int row = static_cast<int>(ds.ViewCurrent());
        f->GridYbCode->setCurrentIndex(f->GridYbCode->Model()->index(row, ds.ColumnIndex(column)));
        Flush();
    }
    static void SetCell(TFormTmpltYbCode* f, const std::string& drug, const char* column, const char* value) {
        protocol::TDataSet& ds = f->GridYbCode->DataSet();
        ASSERT_TRUE(ds.Locate("药品编码", drug)) << drug;
        QAbstractItemModel* m = f->GridYbCode->Model();
        // The value goes in through the model with EditRole, the way a cell editor delivers it, so
        // the row is marked as modified just as if it had been typed.
        ASSERT_TRUE(m->setData(m->index(static_cast<int>(ds.ViewCurrent()), ds.ColumnIndex(column)), U(value),
                               Qt::EditRole));
    }
};

// ---- The switches.

TEST(InsuranceSwitches, ReadFromClientIniAndOffByDefault) {
    // Each case is a whole settings file with the two switches expected from it. A missing key
    // means off, City=yes does not count as on, and a City under another section is ignored.
    QTemporaryDir dir;
    struct Case {
        const char* ini;
        bool city, rural;
    };
    for (const Case& c : {Case{"", false, false}, Case{"[Insurance]\nCity=1\n", true, false},
                          Case{"[Insurance]\nRural=1\nCity=0\n", false, true},
                          Case{"[Insurance]\nCity=yes\nRural=1\n", false, true},
                          Case{"[Local]\nCity=1\n[Insurance]\nRural=0\n", false, false}}) {
        SCOPED_TRACE(c.ini);
        const QString path = dir.filePath(QStringLiteral("Client.ini"));
        QFile f(path);
        // The same path is used for every case, so Truncate is needed to keep the end of a longer
        // earlier text out of a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.ini);
        // Closing writes out what QFile still buffers; LoadClientIni opens the file by its path
        // and could otherwise read it incomplete.
        f.close();
        const TClientIni ini = LoadClientIni(path);
        EXPECT_EQ(ini.InsuranceCity, c.city);
        EXPECT_EQ(ini.InsuranceRural, c.rural);
    }
}

// Goes through all four settings of the two switches and checks the places that depend on them.
// The functions, the rights and the card button need just one scheme to be on, while the mapping
// screen's columns each follow their own scheme.
TEST_F(Insurance, SwitchesDecideTheInsuranceFunctionsColumnsAndCardButtons) {
    // The expected codes are taken from the server's function table, so a function marked OnlyYb
    // later is covered without a change here. Column joins the values with commas, which split
    // undoes.
    const QStringList only_yb =
        QString::fromStdString(site_->Column("select Code from BaseFunction where OnlyYb=1 and IsHIS=1 order by Code"))
            .split(QLatin1Char(','));
    ASSERT_GE(only_yb.size(), 5);  // the module and its four screens
    struct Case {
        bool city, rural;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string("city ") + (c.city ? "on" : "off") + ", rural " + (c.rural ? "on" : "off"));
        const bool listed = c.city || c.rural;
        AdminDesk(c.city, c.rural);

        // The function list of the main window.
        QStringList codes;
        // Each action carries its function code in the Tag property; main and sub functions are
        // gathered into one list.
        for (QAction* a : main->ActLstMain() + main->ActLstSub()) codes << QString::number(a->property("Tag").toInt());
        // With both switches off the check below only looks for missing codes, which an empty list
        // would pass. Asking for a well-filled list rules that out.
        ASSERT_GT(codes.size(), 100);
        for (const QString& code : only_yb) EXPECT_EQ(codes.contains(code), listed) << code.toStdString();

        // The rights tree of a user group.
        auto* groups = Open<TFormTmpltPage>("授权中心", "用户分组");
        ASSERT_NE(groups, nullptr);
        groups->ActAdd->trigger();
        auto* group = Shown<TFormTmpltDetail>();
        ASSERT_NE(group, nullptr);
        // The tree is found by its object name, as the form is opened here through its general
        // base class and has no member for it.
        auto* tree = group->PnlInput->findChild<TMyCheckTree*>("RightsList");
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->Root(), nullptr);
        QStringList nodes;
        // A lambda cannot call itself by its own name when declared with auto, hence
        // std::function. It is captured by reference and visits the node first, then its children.
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            nodes << TMyCheckTree::CodeOf(item);
            for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
        };
        walk(tree->Root());
        // A code that must be in the tree whatever the switches are. It proves the tree was filled
        // before the insurance codes are looked for.
        EXPECT_TRUE(nodes.contains(QStringLiteral("270100")));
        for (const QString& code : only_yb) EXPECT_EQ(nodes.contains(code), listed) << code.toStdString();

        // The card button of the patient card.
        auto* patients = Open<TFormTmpltPage>("患者管理", "患者信息");
        ASSERT_NE(patients, nullptr);
        patients->ActAdd->trigger();
        auto* card = Shown<TFormTmpltDetail>();
        ASSERT_NE(card, nullptr);
        auto* button = card->findChild<QPushButton*>("btnYbCard");
        ASSERT_NE(button, nullptr);
        // Cleared because the check also has to prove the absence of the message when a scheme is
        // on, and one left from an earlier step would spoil that.
        capture.messages.clear();
        button->click();
        EXPECT_EQ(capture.HasMessage(U("医保接口未开通")), !listed);

        // The mapping screen shows the columns of the switched-on schemes only.
        if (!listed) continue;
        // Reached only with a scheme on, since the mapping function is not listed otherwise. The
        // city switch governs the 医保 columns and the rural one the 农保 columns, so with city alone
        // the first seven show and the other seven are hidden.
        TFormTmpltYbCode* map = OpenMapping("药品编码");
        ASSERT_NE(map, nullptr);
        ASSERT_GT(map->GridYbCode->DataSet().RecordCount(), 0u) << capture.LastMessage().toStdString();
        for (const char* column : {"医保编码", "医保类别", "医保名称", "医保规格", "医保等级", "是否医保", "医保对应状态"})
            EXPECT_EQ(map->GridYbCode->ColumnByField(U(column))->Visible(), c.city) << column;
        for (const char* column : {"农保编码", "农保类别", "农保名称", "农保规格", "农保等级", "是否农保", "农保对应状态"})
            EXPECT_EQ(map->GridYbCode->ColumnByField(U(column))->Visible(), c.rural) << column;
        // The item's own columns do not depend on a scheme.
        EXPECT_TRUE(map->GridYbCode->ColumnByField(U("药品名称"))->Visible());
    }
}

// ---- The mapping screens.

TEST_F(Insurance, EveryMappingScreenLoadsItsItemsWithTheirCatalogueEntries) {
    // Both schemes are switched on, because the label checked below names the unmapped items of
    // each.
    AdminDesk(true, true);
    // function is the screen's name in the menu, table the code table it must show in full, and
    // own a column that belongs to that kind of item.
    struct Case {
        const char* function;
        const char* table;
        const char* own;
    };
    for (const Case& c : {Case{"药品编码", "BaseDrugCode", "药品名称"}, Case{"材料编码", "BaseStuffCode", "材料名称"},
                          Case{"床位编码", "BaseBedCode", "床位类别"}, Case{"收费项目编码", "BaseChargeCode", "项目名称"}}) {
        SCOPED_TRACE(c.function);
        TFormTmpltYbCode* map = OpenMapping(c.function);
        ASSERT_NE(map, nullptr);
        // A reference to the grid's dataset, so the counts read after ticking the box are those of
        // the narrowed page.
        protocol::TDataSet& ds = map->GridYbCode->DataSet();
        EXPECT_EQ(std::to_string(ds.RecordCount()), site_->Value(std::string("select count(*) from ") + c.table));
        ASSERT_GE(ds.ColumnIndex(c.own), 0);
        // Mapped rows name their catalogue entry; the others are unmapped, in red.
        const std::string mapped = site_->Value(std::string("select count(*) from ") + c.table +
                                                " C join BaseYbCatalogue Y on Y.Scheme='医保' and Y.Code=C.CodeYb");
        // There must be mapped and unmapped rows alike. If every row were of one sort, one of the
        // counts below would prove nothing.
        ASSERT_NE(mapped, "0");
        ASSERT_NE(mapped, site_->Value(std::string("select count(*) from ") + c.table));
        int named = 0, red = 0;
        for (std::size_t r = 0; r < ds.ViewCount(); ++r) {
            const bool unmapped = ds.ViewString(r, ds.ColumnIndex("医保对应状态")) == "未对应";
            // Counts the rows that are mapped in the 医保 scheme and show the name of their entry.
            // That has to equal the number of rows the join above finds in the catalogue.
            named += !unmapped && !ds.ViewString(r, ds.ColumnIndex("医保名称")).empty();
            QStyleOptionViewItem option;
            // The grid's drawing hook is called directly with an empty style option, and the
            // colour is read back from it, so nothing needs to be painted. Column 0 stands for the
            // row.
            map->GridYbCode->OnPrepareCanvas(static_cast<int>(r), 0, option);
            red += option.backgroundBrush.color() == QColor(Qt::red);
        }
        EXPECT_EQ(std::to_string(named), mapped);
        const std::string unmapped =
            site_->Value(std::string("select count(*) from ") + c.table + " where isnull(CodeYb,'')='' or isnull(CodeNb,'')=''");
        // A row is red as soon as one of its two codes is missing. So a row with a 医保 code but no
        // 农保 code counts as named above and as red here.
        EXPECT_EQ(std::to_string(red), unmapped);

        // The unmapped of each scheme are counted, and the page narrows to them.
        EXPECT_EQ(map->LblUnmapped->text(),
                  U("未对应：医保 ") +
                      QString::fromStdString(site_->Value(std::string("select count(*) from ") + c.table +
                                                          " where isnull(CodeYb,'')=''")) +
                      U(" 项，农保 ") +
                      QString::fromStdString(site_->Value(std::string("select count(*) from ") + c.table +
                                                          " where isnull(CodeNb,'')=''")) +
                      U(" 项"));
        // The box keeps rows lacking either code, while the label counts each scheme apart. If 3
        // items lacked the first code, 2 the second and 1 of these both, the label would say 3 and
        // 2, and the page would hold 3 + 2 - 1 = 4 rows.
        map->ChkUnmapped->setChecked(true);
        EXPECT_EQ(std::to_string(ds.RecordCount()), unmapped);
        // Unticking has to bring back the full page, not just the rows that were left.
        map->ChkUnmapped->setChecked(false);
        EXPECT_EQ(std::to_string(ds.RecordCount()), site_->Value(std::string("select count(*) from ") + c.table));
    }
}

// The look-up must offer catalogue entries of the current drug's own kind. One open screen is used
// for all rows, so the filter has to change as the current row does.
TEST_F(Insurance, DrugLookupFollowsTheKindOfTheCurrentRow) {
    AdminDesk(true, false);
    TFormTmpltYbCode* map = OpenMapping("药品编码");
    ASSERT_NE(map, nullptr);
    struct Case {
        const char* drug;
        const char* kind;
    };
    // The rows change kind each time and end on a Western drug again, so a filter that stuck at an
    // earlier kind would be noticed.
    for (const Case& c : {Case{"X0002", "西药"}, Case{"C0001", "中草药"}, Case{"Z0001", "中成药"}, Case{"X0003", "西药"}}) {
        SCOPED_TRACE(c.drug);
        GoTo(map, c.drug, "医保编码");
        // The look-up stands over the current code cell.
        EXPECT_TRUE(map->EditGridYbCode->isVisible());
        // Only the editor of the current column's scheme may show.
        EXPECT_FALSE(map->EditGridNbCode->isVisible());
        map->EditGridYbCode->setText(U("目录药品"));
        // The search is started by calling the change handler directly, after the text has been
        // set from code.
        map->EditGridYbCode->OnChange();
        const protocol::TDataSet& offered = map->EditGridYbCode->SearchGrid()->DataSet();
        // With nothing offered, the loop over the kinds would pass unchecked.
        ASSERT_GT(offered.RecordCount(), 0u);
        for (std::size_t r = 0; r < offered.ViewCount(); ++r)
            EXPECT_EQ(offered.ViewString(r, offered.ColumnIndex("药品类别")), c.kind);
    }
    // Off a code cell the look-up goes away.
    GoTo(map, "X0002", "药品名称");
    EXPECT_FALSE(map->EditGridYbCode->isVisible());
}

// Changes one code through the look-up and another by typing, saves both at once, and compares the
// table with snapshots prepared beforehand. This shows the two codes arriving and every other
// column in the snapshot staying as it was.
TEST_F(Insurance, ChoosingACodeAndSavingWritesOnlyThatRowsCodes) {
    AdminDesk(true, true);
    TFormTmpltYbCode* map = OpenMapping("药品编码");
    ASSERT_NE(map, nullptr);
    // A code of the same kind as C0001, a herb; one of another kind would be refused at the save.
    const std::string herb = site_->Value("select top 1 Y.Code from BaseYbCatalogue Y join DictDrugKind K on K.ID=Y.DrugKindID "
                                          "where Y.Scheme='医保' and K.Name='中草药' and Y.Code like 'YBD0%' order by Y.Code");
    ASSERT_FALSE(herb.empty());
    // What the table should hold after the save: the two rows with their new codes, the rest as now.
    const std::string others = " where Code not in ('C0001','Z0002')";
    // All three snapshots are taken before any edit. The two expected rows are the present ones
    // with just the new code put in as a literal, so an unwanted change to the other code, the
    // kind or the specification would show as well.
    const std::string before_others = Snapshot("BaseDrugCode", others);
    const std::string c_after = Snapshot("BaseDrugCode", " where Code='C0001'", "'" + herb + "'");
    const std::string z_after = Snapshot("BaseDrugCode", " where Code='Z0002'", "isnull(CodeYb,'-')", "'NB-TYPED-1'");
    GoTo(map, "C0001", "医保编码");
    map->EditGridYbCode->SetValue(QString::fromStdString(herb));
    protocol::TDataSet& ds = map->GridYbCode->DataSet();
    // FieldByName reads the current row, so the dataset is placed on C0001 again after the look-up
    // has filled it in.
    ASSERT_TRUE(ds.Locate("药品编码", "C0001"));
    EXPECT_EQ(ds.FieldByName("医保编码").AsString(), herb);
    EXPECT_EQ(ds.FieldByName("医保名称").AsString(),
              site_->Value("select Name from BaseYbCatalogue where Scheme='医保' and Code='" + herb + "'"));
    // The status is what marks the row as changed for the save.
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), protocol::kStatusModified);
    SetCell(map, "Z0002", "农保编码", "NB-TYPED-1");  // a code the catalogue does not hold yet

    capture.messages.clear();
    map->BtnSave->click();
    ASSERT_EQ(capture.LastMessage(), U("已保存"));
    // Exactly the two rows' code columns changed.
    EXPECT_EQ(Snapshot("BaseDrugCode", others), before_others);
    EXPECT_EQ(Snapshot("BaseDrugCode", " where Code='C0001'"), c_after);
    EXPECT_EQ(Snapshot("BaseDrugCode", " where Code='Z0002'"), z_after);
    // The page came back from the server with the new state.
    ASSERT_TRUE(ds.Locate("药品编码", "C0001"));
    EXPECT_EQ(ds.FieldByName("医保对应状态").AsString(), "已对应");
    // Reloaded rows start as unchanged, so another save would not send these two again.
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), protocol::kStatusUnchanged);
}

// Edits live only in the page's dataset until they are saved. A search loads the page again from
// the server and drops them, the modified mark included, so a later save has nothing to write.
TEST_F(Insurance, ASearchAfterUnsavedEditsDiscardsThem) {
    AdminDesk(true, false);
    TFormTmpltYbCode* map = OpenMapping("药品编码");
    ASSERT_NE(map, nullptr);
    const std::string before = Snapshot("BaseDrugCode");
    const std::string stored = site_->Value("select isnull(CodeYb,'') from BaseDrugCode where Code='X0004'");
    SetCell(map, "X0004", "医保编码", "YB-UNSAVED");
    protocol::TDataSet& ds = map->GridYbCode->DataSet();
    // SetCell has left the dataset on X0004, so this is the status of the edited row.
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), protocol::kStatusModified);
    map->BtnSearch->click();
    ASSERT_TRUE(ds.Locate("药品编码", "X0004"));
    EXPECT_EQ(ds.FieldByName("医保编码").AsString(), stored);
    EXPECT_EQ(ds.FieldByName("UpdateStatus").AsInteger(), protocol::kStatusUnchanged);
    // Nothing was sent, and saving now changes nothing.
    map->BtnSave->click();
    // A save with no changes still reports success, so only the comparison with the snapshot shows
    // that nothing was written.
    EXPECT_EQ(capture.LastMessage(), U("已保存"));
    EXPECT_EQ(Snapshot("BaseDrugCode"), before);
}

// A code that the catalogue knows under another kind stops the whole save, while one it does not
// hold in that column's scheme is taken as typed. Each save also carries a valid change, to show
// that a refusal leaves none of the rows written.
TEST_F(Insurance, ACodeOfAnotherKindIsRefusedAndNothingIsWritten) {
    AdminDesk(true, true);
    TFormTmpltYbCode* map = OpenMapping("药品编码");
    ASSERT_NE(map, nullptr);
    const std::string bed = site_->Value("select min(Code) from BaseYbCatalogue where Scheme='医保' and ItemKind='床位'");
    const std::string herb = site_->Value("select min(Y.Code) from BaseYbCatalogue Y join DictDrugKind K on K.ID=Y.DrugKindID "
                                          "where Y.Scheme='农保' and K.Name='中草药'");
    const std::string rural_charge = site_->Value("select min(Code) from BaseYbCatalogue where Scheme='农保' and ItemKind='收费项目'");
    // A proper Western code for X0005, the row that would be accepted if it were sent alone.
    const std::string western = site_->Value("select min(Y.Code) from BaseYbCatalogue Y join DictDrugKind K on "
                                             "K.ID=Y.DrugKindID where Y.Scheme='医保' and K.Name='西药' and Y.Code like 'YBD0%'");
    ASSERT_FALSE(bed.empty());
    ASSERT_FALSE(western.empty());
    struct Case {
        const char* column;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"医保编码", bed, "医保编码 " + bed + " 是床位编码，不能对应西药"},
        {"农保编码", herb, "农保编码 " + herb + " 是中草药编码，不能对应西药"},
        {"医保编码", rural_charge, ""},  // another scheme's code is no code of this one: taken as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Drops the edits left by the previous case; after a refusal they would still be in the
        // page and be sent once more.
        map->BtnSearch->click();
        const std::string before = Snapshot("BaseDrugCode");
        SetCell(map, "X0005", "医保编码", western.c_str());  // a right one beside it is not written either
        SetCell(map, "X0006", c.column, c.code.c_str());
        capture.messages.clear();
        map->BtnSave->click();
        // An empty message stands for a case that is accepted. It skips the comparison below
        // because here the table has changed.
        if (c.message.empty()) {
            EXPECT_EQ(capture.LastMessage(), U("已保存"));
            continue;
        }
        // The client puts its own words before the server's reason, so the expected text has both
        // parts.
        EXPECT_EQ(capture.LastMessage().toStdString(), "网络错误，请重试：" + c.message);
        EXPECT_EQ(Snapshot("BaseDrugCode"), before);
    }

    // The rows of a code table are only corrected: neither added nor deleted through a mapping.
    const std::string before = Snapshot("BaseDrugCode");
    for (int status : {protocol::kStatusInserted, protocol::kStatusDeleted}) {
        map->BtnSearch->click();
        // The save is sent through UpdateRs with a copy of the page's rows, so that a status can
        // be set by hand to inserted or deleted.
        protocol::TDataSet rows = map->GridYbCode->DataSet();
        ASSERT_TRUE(rows.Locate("药品编码", "X0007"));
        rows.Edit();
        // The row itself is an existing one and stays as it is; its status alone must be enough
        // for the refusal.
        rows.SetInteger(rows.ColumnIndex("UpdateStatus"), status);
        rows.Post();
        try {
            UpdateRs("YbCodeDrug", rows.SaveToBytes());
            // Reached only if UpdateRs returned without throwing, meaning the forbidden change was
            // accepted.
            ADD_FAILURE() << "status " << status << " was taken";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "网络错误，请重试：只能修改编码对应，不能增加或删除记录");
        }
    }
    EXPECT_EQ(Snapshot("BaseDrugCode"), before);
}

// ---- The guards of the cash desks.

TEST_F(Insurance, InsuredVisitsAndStaysStayOutOfTheCashLookups) {
    // The cash desks look up visits and stays through searches that must leave out the insured
    // ones. The searches are called directly here, without their screens.
    Desk("guofang");
    const std::string insured = site_->Value("select min(HandleSN) from ClinicRegister where IsRed=0");
    const std::string cash = site_->Value("select max(HandleSN) from ClinicRegister where IsRed=0");
    // Lowest and highest number are equal when there is just one visit; the two updates below
    // would then hit the same row.
    ASSERT_NE(insured, cash);
    // The flags are set explicitly on both visits, so the result does not depend on what the demo
    // data holds.
    site_->Exec("update ClinicRegister set IsYb=1 where HandleSN='" + insured + "';"
                "update ClinicRegister set IsYb=0 where HandleSN='" + cash + "';"
                "insert into BookInpatient(HandleSN,Name,IsYb) values('ZYYB1','医保住院',1);"
                "insert into BookInpatient(HandleSN,Name,IsYb) values('ZYCASH1','自费住院',0)");
    struct Case {
        const char* search;
        std::string sn;
        const char* column;
        bool offered;
    };
    // Each search is tried with one insured and one cash number. The cash case keeps a search that
    // finds nothing at all from passing.
    const Case cases[] = {
        {"ClinicSNNotYb", insured, "门诊编号", false},
        {"ClinicSNNotYb", cash, "门诊编号", true},
        {"InpatientSNNotYb", "ZYYB1", "住院编号", false},
        {"InpatientSNNotYb", "ZYCASH1", "住院编号", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search + (" " + c.sn));
        protocol::TGetSearchParam p;
        p.SearchName = c.search;
        p.Condition1 = c.sn;
        protocol::TDataSet ds = Loaded(GetSearch(p));
        bool found = false;
        // The condition may bring other rows too, so the exact number is looked for in all of
        // them.
        for (std::size_t r = 0; r < ds.ViewCount(); ++r) found |= ds.ViewString(r, ds.ColumnIndex(c.column)) == c.sn;
        EXPECT_EQ(found, c.offered);
    }
}

// Settling is refused when a group of charges comes out below zero, and no settlement row may be
// left behind. The second stay shows that equal charges, settled in the normal way, still pass.
TEST_F(Insurance, ADischargeWithANegativeChargeGroupIsRefused) {
    Desk("guofang");
    struct Case {
        const char* sn;
        std::vector<const char*> prices;
        bool refused;
    };
    // The charges of a stay differ in nothing but their price. In the first, 2 and -3 stay apart
    // and the -3 is refused; in the second, 5 and 5 form one group of 10. The prepayment of 100
    // written for each stay covers either sum.
    const Case cases[] = {
        {"ZYNEG1", {"2", "-3"}, true},   // a group of its own below zero
        {"ZYNEG2", {"5", "5"}, false},  // the same charges twice are one group, above zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sn);
        site_->Exec(std::string("insert into BookInpatient(HandleSN,Name,IsYb) values('") + c.sn + "','出院" + c.sn +
                    "',0);insert into InpatientPrepay(HandleSN,InpatientSN,Amount,IsRed) values('P" + c.sn + "','" + c.sn +
                    "',100,0)");
        // Each charge is sent as its own batch, so @@IDENTITY always refers to the advice inserted
        // just before it.
        for (const char* price : c.prices)
            site_->Exec(std::string("insert into DoctorAdviceBook(InpatientSN,ChargeKind,Code,Price,Quantity,QuantityFact,"
                                    "State) values('") + c.sn + "','治疗费','F0009'," + price + ",1,1,2);"
                        "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values(@@IDENTITY,'2026-12-01')");
        auto* outs = Open<inpatient::TFormInpatientOutPage>("住院收费", "出院结算");
        ASSERT_NE(outs, nullptr);
        outs->ActAdd->trigger();
        auto* out = Shown<inpatient::TFormInpatientOutDetail>();
        ASSERT_NE(out, nullptr);
        out->Stay->InpatientSN->SetValue(QString::fromLatin1(c.sn));
        // Makes sure the form took the stay; otherwise a missing settlement could have another
        // cause than the negative charge.
        ASSERT_EQ(out->Stay->InpatientSN->text(), QString::fromLatin1(c.sn));
        out->PersonnelID->setCurrentIndex(0);
        capture.messages.clear();
        out->BtnSave->click();
        Flush();
        // Counted in the database for both outcomes, as the message alone does not show whether a
        // row was written.
        const std::string settled = site_->Value(std::string("select count(*) from InpatientOut where InpatientSN='") + c.sn + "'");
        if (c.refused) {
            EXPECT_EQ(capture.LastMessage(), U("费用清单中，有为负数的记录，请修正后办理出院"));
            EXPECT_EQ(settled, "0");
        } else {
            EXPECT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
            EXPECT_EQ(settled, "1");
        }
    }
}

}  // namespace
}  // namespace orvane::client::insurance
