// The order book through the real screens against a real server on a copy of the demo site: the
// nurse (zhaoli) enters a stay's long-term orders, a drip with a drug added to it as one group
// and a nursing order; the entry's checks stop what must not be stored; the group is proofread
// as one, an order is ended and then all; a discharged stay takes no orders.

#include <gtest/gtest.h>

#include <QPushButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_book.h"
#include "tests/client/desk_support.h"

namespace orvane::client::orders {
namespace {

using namespace desk;

// Drives the order screens as a user would and then reads the database to see what was stored.
// SetUp finds the current stay in bed 02 of one ward; Book() signs in, opens the long-term page
// and binds it to that stay, and NewEntry() opens the entry whose grid Type() and PickDrug() fill.
// The screens' messages and questions land in capture, which is shared by the steps of a test, so
// a step that must see just its own messages clears it first. Orders() gives the row count that
// shows whether a save stored anything.
class OrderBook : public TDeskTest {
  protected:
    void SetUp() override {
        TDeskTest::SetUp();
        stay_ = site_->Value("select V.HandleSN from ViewInpatient V join BaseOffice O on O.ID=V.WardOfficeID join BaseBedCode B "
                             "on B.ID=V.BedID where V.IsOut=0 and O.Name='内科病区' and B.Code='02'");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on stay_
        // being set.
        ASSERT_FALSE(stay_.empty());
    }
    TFormDABookPage* Book() {
        Desk("zhaoli");
        auto* page = Open<TFormDABookPage>("医嘱管理", "长期医嘱登记");
        EXPECT_NE(page, nullptr);
        // ASSERT macros need a function that returns void, so this one records the failure and
        // returns null; callers must assert on the result before using it.
        if (!page) return nullptr;
        page->Stay->InpatientSN->SetValue(QString::fromStdString(stay_));
        return page;
    }
    // Gives the ID as text, because the look-up columns of the grid are typed by ID, not by name.
    static std::string Key(const char* table, const char* name) {
        return site_->Value(std::string("select ID from ") + table + " where Name='" + name + "'");
    }
    // Types a line's cell as the grid's editor would write it.
    static void Type(TFormDABookDetailMix* f, int row, const char* column, const QString& value) {
        QAbstractItemModel* m = f->GridSublist->Model();
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        // A fatal failure here leaves just this helper, not the test that called it; the column
        // name in the output then tells which cell refused the value.
        ASSERT_TRUE(m->setData(m->index(row, c), value, Qt::EditRole)) << column;
    }
    // A drug of the kind chosen through the line's look-up.
    static void PickDrug(TFormDABookDetailMix* f, int row, const std::string& code) {
        // Making the code cell current is what opens its editor, and the events must run before
        // ActiveEditor() is asked. The second Flush lets the chosen drug reach the line.
        f->GridSublist->setCurrentIndex(
            f->GridSublist->Model()->index(row, f->GridSublist->DataSet().ColumnIndex("编码")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->EditGridInGrid);
        f->EditGridInGrid->SetValue(QString::fromStdString(code));
        Flush();
    }
    // The result can be null when no entry appears, so callers assert on it.
    TFormDABookDetailMix* NewEntry(TFormDABookPage* page) {
        page->ActAdd->trigger();
        return Shown<TFormDABookDetailMix>();
    }
    // The count comes back as text, to be compared with another count or turned into a number. An
    // extra condition must begin with " and", since it is appended to the where clause.
    std::string Orders(const std::string& where = "") const {
        return site_->Value("select count(*) from DoctorAdviceBook where InpatientSN='" + stay_ + "'" + where);
    }
    std::string stay_;
};

TEST_F(OrderBook, AGroupAndAnOrderEnteredProofreadAsOneAndEnded) {
    TFormDABookPage* page = Book();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Range(), U("所有"));
    // Setting the stay must narrow the page to that stay's long-term rows. The row count check
    // further down compares the same set, with KindID=1 standing for 长期 in the table.
    EXPECT_EQ(page->FixedWhere, U("where 住院编号='") + QString::fromStdString(stay_) +
                                    U("' and IsYJ=0 and 医嘱类别='长期'"));
    const std::string before = Orders();
    const std::size_t listed = page->GridPage->DataSet().RecordCount();
    EXPECT_EQ(std::to_string(listed), Orders(" and KindID=1 and IsYJ=0"));

    // The first two western drugs.
    const QStringList drugs = QString::fromStdString(site_->Column("select top 2 C.Code from BaseDrugCode C join DictDrugKind K "
                                                                   "on K.ID=C.KindID where K.Name='西药' and C.Enabled=1 "
                                                                   "order by C.Code"))
                                  .split(QLatin1Char(','));
    // Splitting an empty result still gives one element, so finding no drug or one drug both stop
    // here, before drugs[1] is read.
    ASSERT_EQ(drugs.size(), 2);
    const std::string drip = drugs[0].toStdString();
    const std::string added = drugs[1].toStdString();
    const QString route = QString::fromStdString(Key("DictAdministrationMethod", "静脉滴注"));
    const QString bid = QString::fromStdString(Key("DictExecuteFreq", "bid"));
    auto* entry = NewEntry(page);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Stay->InpatientSN->text().toStdString(), stay_);
    // Level 1 opens the group and level 2 makes the next line its child. Both lines share route
    // and frequency, as a child with another route is refused. The kind is typed before the code
    // because PickDrug expects the drug look-up to open.
    for (int row : {0, 1}) {
        Type(entry, row, "项目类别", U("西药"));
        PickDrug(entry, row, row == 0 ? drip : added);
        Type(entry, row, "级别", row == 0 ? U("1") : U("2"));
        Type(entry, row, "一次用量", U("2"));
        Type(entry, row, "给药方式", route);
        Type(entry, row, "执行频率", bid);
        Type(entry, row, "计费系数", U("2"));
    }
    EXPECT_EQ(entry->GridSublist->CellText(0, entry->GridSublist->DataSet().ColumnIndex("名称")).toStdString(),
              site_->Value("select Name from BaseDrugCode where Code='" + drip + "'"));
    // The cell was given an ID and must show the name that belongs to it.
    EXPECT_EQ(entry->GridSublist->CellText(0, entry->GridSublist->DataSet().ColumnIndex("给药方式")), U("静脉滴注"));
    // The nursing line has its code and price typed straight into the cells and gets neither level
    // nor route, so it must stay outside the drip's group.
    Type(entry, 2, "项目类别", U("护理费"));
    Type(entry, 2, "编码", U("F0013"));
    Type(entry, 2, "价格", U("12"));
    Type(entry, 2, "一次用量", U("1"));
    Type(entry, 2, "计费系数", U("1"));
    entry->PersonnelID->setCurrentIndex(entry->PersonnelID->findText(U("赵丽")));
    capture.messages.clear();
    entry->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    EXPECT_EQ(std::stoi(Orders()) - std::stoi(before), 3);
    // The parent's ID anchors the later queries: lines saved after it have higher IDs, so "ID>"
    // keeps older orders of the same drug out.
    const std::string parent = site_->Value("select ID from DoctorAdviceBook where InpatientSN='" + stay_ + "' and Code='" +
                                            drip + "' and IsParent=1");
    ASSERT_FALSE(parent.empty());
    // Expected fields in order: the drip as parent, 1 for the same group, quantity 4, long-term,
    // not IsYJ, state 0. The quantity is dose 2 times factor 2; the nursing line below gives 1
    // times 1, which is 1.
    EXPECT_EQ(site_->Rows("select ParentID,case when GroupGuid=(select GroupGuid from DoctorAdviceBook where ID=" + parent +
                          ") then 1 else 0 end,QuantityFact,KindID,IsYJ,State from DoctorAdviceBook where Code='" +
                          added + "' and InpatientSN='" + stay_ + "' and ID>" + parent),
              parent + "|1|4|1|0|0");
    // The inner join drops an order without a valid route ID, so getting a row proves that the
    // blank route was stored as 无. A NULL group would show as the text NULL; the empty middle
    // field means it is not NULL.
    EXPECT_EQ(site_->Rows("select XM.Name,isnull(B.GroupGuid,'NULL'),B.QuantityFact from DoctorAdviceBook B join "
                          "DictAdministrationMethod XM on XM.ID=B.AdministrationMethodID where B.InpatientSN='" + stay_ +
                          "' and B.Code='F0013' and B.ID>" + parent),
              "无||1");

    // ---- Proofread: ticking the drip proofreads its group.
    ASSERT_TRUE(Locate(page, "ID", parent));
    // Locate only finds the row; emitting the grid's clicked signal stands in for the mouse click
    // that ticks it.
    page->GridPage->clicked(page->GridPage->currentIndex());
    capture.messages.clear();
    page->ActProofread->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已校对"));
    // Two values come back, drip first and child second; both moved from 0 to 1 although just the
    // drip was ticked.
    EXPECT_EQ(site_->Column("select State from DoctorAdviceBook where ID=" + parent + " or ParentID=" + parent + " order by ID"),
              "1,1");
    ASSERT_TRUE(Locate(page, "ID", parent));
    capture.messages.clear();
    // State 1 locks the order against change and deletion; from here it can only be ended.
    page->ActCor->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已校对，不能修改"));
    page->ActDel->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已校对，不能删除"));
    capture.questions.clear();
    page->ActEnd->trigger();
    ASSERT_EQ(capture.questions.size(), 1u);
    EXPECT_EQ(capture.questions[0], U("确认停止医嘱：") + QString::fromStdString(parent));
    // Ending follows the group as well: one question, naming the parent alone, takes both rows to
    // state 3.
    EXPECT_EQ(site_->Column("select State from DoctorAdviceBook where ID=" + parent + " or ParentID=" + parent + " order by ID"),
              "3,3");
    page->ActEndAll->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已停止所有医嘱"));
    // The count looks at states 1 and 2, so an order still in state 0 would not show here.
    EXPECT_EQ(Orders(" and State in (1,2)"), "0");
}

// The entry stops a line that must not be stored, with the line's message, and stores nothing.
TEST_F(OrderBook, TheEntryStopsWhatMustNotBeStored) {
    const QString drip = QString::fromStdString(Key("DictAdministrationMethod", "静脉滴注"));
    const QString oral = QString::fromStdString(Key("DictAdministrationMethod", "口服"));
    const QString ivd = QString::fromStdString(Key("DictAdministrationMethod", "ivd"));
    const QString qd = QString::fromStdString(Key("DictExecuteFreq", "qd"));
    // One grid line as typed text. The route is a QString because its ID is known only after
    // asking the database.
    struct Line {
        const char *kind, *code, *price, *dose, *level;
        QString route;
        const char* advice;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;
        QString message;
    };
    // Each case breaks one rule. The bed line has dose 2 at one execution a day, and the lone
    // level 2 line has no level 1 line above it, which gives the same message as a child whose
    // route differs.
    const Case cases[] = {
        {"no price set", {{"西药", "X0001", "99999", "1", "", oral, ""}}, U("价格为99999，请调整")},
        {"negative price", {{"治疗费", "F0009", "-6", "1", "", "", ""}}, U("价格不能为负数")},
        {"bed twice a day", {{"普通床位", "02", "25", "2", "", "", ""}}, U("床位费必须每日记账")},
        {"ivd without advice", {{"西药", "X0001", "3", "1", "", ivd, ""}}, U("请正确填写：嘱托")},
        {"drug without route", {{"西药", "X0001", "3", "1", "", "", ""}}, U("请选择：给药方式")},
        {"child by another route",
         {{"西药", "X0001", "3", "1", "1", drip, ""}, {"西药", "X0002", "3", "1", "2", oral, ""}},
         U("子医嘱的给药方式必须与父医嘱一致")},
        {"child without a group", {{"西药", "X0002", "3", "1", "2", oral, ""}}, U("子医嘱的给药方式必须与父医嘱一致")},
        {"no kind", {{"", "F0009", "6", "1", "", "", ""}}, U("项目类别不能为空，请检查")},
    };
    TFormDABookPage* page = Book();
    ASSERT_NE(page, nullptr);
    const std::string before = Orders();
    for (const Case& c : cases) {
        auto* entry = NewEntry(page);
        ASSERT_NE(entry, nullptr) << c.what;
        // The expected messages concern the lines, so the first person in the list will do.
        entry->PersonnelID->setCurrentIndex(0);
        int row = 0;
        for (const Line& l : c.lines) {
            Type(entry, row, "项目类别", U(l.kind));
            Type(entry, row, "编码", U(l.code));
            Type(entry, row, "价格", U(l.price));
            Type(entry, row, "一次用量", U(l.dose));
            Type(entry, row, "级别", U(l.level));
            Type(entry, row, "给药方式", l.route);
            Type(entry, row, "执行频率", qd);
            Type(entry, row, "嘱托", U(l.advice));
            ++row;
        }
        // Typing the cells may leave messages behind; clearing them ties the next check to the
        // save.
        capture.messages.clear();
        entry->BtnSave->click();
        Flush();
        EXPECT_EQ(capture.LastMessage(), c.message) << c.what;
        EXPECT_TRUE(entry->isVisible()) << c.what;
        // One count taken before the loop serves all cases, because none of them may store a row.
        EXPECT_EQ(Orders(), before) << c.what;
        // Closing the tabs drops the refused entry, so the next case starts with blank lines. The
        // page pointer must be replaced and the stay set again, since the new page knows nothing
        // of the old one.
        main->CloseAllTab();
        page = Open<TFormDABookPage>("医嘱管理", "长期医嘱登记");
        ASSERT_NE(page, nullptr);
        page->Stay->InpatientSN->SetValue(QString::fromStdString(stay_));
    }
}

TEST_F(OrderBook, ADischargedStayTakesNoOrders) {
    const std::string gone = site_->Value("select top 1 HandleSN from ViewInpatient where IsOut=1 order by HandleSN");
    ASSERT_FALSE(gone.empty());
    Desk("zhaoli");
    auto* page = Open<TFormDABookPage>("医嘱管理", "临时医嘱登记");
    ASSERT_NE(page, nullptr);
    // With no stay chosen the missing number is reported first; the discharge check can only come
    // once a stay is known.
    page->ActAdd->trigger();
    EXPECT_EQ(capture.LastMessage(), U("请先选择住院编号"));
    page->Stay->InpatientSN->SetValue(QString::fromStdString(gone));
    EXPECT_EQ(page->Stay->Value("在院状态"), U("已出院"));
    const struct {
        QAction* action;
        const char* message;
    } refused[] = {{page->ActAdd, "已出院，不能增加"}, {page->ActProofread, "已出院，无需校对"},
                   {page->ActEndAll, "已出院，无需停止"}};
    for (const auto& r : refused) {
        capture.messages.clear();
        r.action->trigger();
        EXPECT_EQ(capture.LastMessage(), U(r.message));
    }
    // The one tab is the page opened above, so no refused action opened an entry.
    EXPECT_EQ(main->PgCtrlMain()->count(), 1);
}

}  // namespace
}  // namespace orvane::client::orders
