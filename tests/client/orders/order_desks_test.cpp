// The order desks through the real screens against a real server on a copy of the demo site: the
// pharmacist (sunwei) audits a ward's drug orders (a group passes whole, one fails), the nurse
// (zhaoli) executes a stay's orders of the day, the pharmacy dispenses the ward's injections
// (asking before dispensing ahead, except infusions) and prints the bill, the nurse refunds one
// execution and the pharmacy takes the drug back.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>

#include "client/controls/my_combo_box.h"
#include "client/controls/my_date.h"
#include "client/controls/my_edit.h"
#include "client/controls/my_grid.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/orders/order_desks.h"
#include "tests/client/desk_support.h"

namespace orvane::client::orders {
namespace {

using namespace desk;

// Follows a group of orders from desk to desk, each working on what the one before it stored. The
// audit marks the order rows, execution writes a row per order and day, and dispensing, refund and
// return then mark those execution rows. The long test therefore depends on its order of steps,
// with Desk() changing the user between them. Order() puts the starting rows straight into the
// database, while Row, Ticked, TickOnly and Back read and work the grids of the screens. The short
// test covers a discharged stay.
class OrderDesks : public TDeskTest {
  protected:
    void SetUp() override {
        TDeskTest::SetUp();
        today = Day();
        tomorrow = Day(1);
        // The stay needs a bed because the dispensing step filters by bed.
        stay = site_->Value("select min(V.HandleSN) from ViewInpatient V join BaseOffice W on W.ID=V.WardOfficeID "
                            "where W.Name='内科病区' and V.IsOut=0 and V.BedID is not null");
        ASSERT_FALSE(stay.empty());
        // The stock of at least 100 leaves ample room for the small quantities the test dispenses.
        drug = site_->Value("select min(S.Code) from ViewCurDrugstoreStockXyf S join BaseDrugCode C on C.Code=S.Code join "
                            "DictDrugKind K on K.ID=C.KindID where K.Name='西药' and S.Stock>=100");
        ASSERT_FALSE(drug.empty());
        drug_name = site_->Value("select Name from BaseDrugCode where Code='" + drug + "'");
    }
    // An order of the stay entered today and proofread: its ID.
    std::string Order(const std::string& kind, const std::string& code, const std::string& parent, int state,
                      int audit, const std::string& end = "") {
        // The insert bypasses the entry screen, so state and audit can be set to any starting
        // point. A parent of "0" makes an order that stands alone or heads a group. The route is
        // an injection, which is why these drugs are later found under 非口服.
        site_->Exec("insert into DoctorAdviceBook(ParentID,InpatientSN,KindID,ChargeKind,PersonnelID,AdviceDate,Code,Price,"
                    "AdministrationMethodID,ExecuteFreqID,Quantity,QuantityFact,BeginDate,EndDate,State,IsAudit) values(" +
                    parent + ",'" + stay + "',1,'" + kind + "',(select ID from BasePersonnel where Name='赵丽'),'" + today +
                    "','" + code + "',3,(select ID from DictAdministrationMethod where Name='肌肉注射'),1,1,2,'" + today +
                    "','" + end + "'," + std::to_string(state) + "," + std::to_string(audit) + ")");
        // The highest ID is the new row only as long as nothing else inserts orders in between.
        return site_->Value("select max(ID) from DoctorAdviceBook");
    }
    // The grid row (view order) whose column holds the value; -1 without one.
    static int Row(TMyGrid* grid, const char* column, const std::string& value) {
        const protocol::TDataSet& ds = grid->DataSet();
        const int c = ds.FindColumn(column);
        // A column that does not exist gives a negative index, the loop never runs and the result
        // is -1, the same as for a value that is not listed.
        for (std::size_t i = 0; c >= 0 && i < ds.ViewCount(); ++i)
            if (ds.ViewString(i, c) == value) return static_cast<int>(i);
        return -1;
    }
    // The row must exist: a -1 from Row would turn into a huge index in the cast, so callers check
    // Row's result first.
    static bool Ticked(TMyGrid* grid, int row) {
        const protocol::TDataSet& ds = grid->DataSet();
        return ds.ViewString(static_cast<std::size_t>(row), ds.FindColumn("选择")) == "1";
    }
    // Unticks every row but those whose key is listed.
    static void TickOnly(TFormTmpltProcessRs* screen, const char* key, const std::vector<std::string>& keep) {
        TMyGrid* grid = screen->GridItem;
        // A click toggles the tick, so only rows in the wrong state are clicked. With parent,
        // child and care ticked and parent and care to keep, only the child of these three is
        // clicked. A listed row that is unticked gets ticked too.
        for (int r = 0; r < static_cast<int>(grid->DataSet().ViewCount()); ++r) {
            const std::string k = grid->DataSet().ViewString(static_cast<std::size_t>(r), grid->DataSet().FindColumn(key));
            const bool want = std::find(keep.begin(), keep.end(), k) != keep.end();
            if (Ticked(grid, r) != want) screen->GridItemCellClick(r);
        }
    }
    static QColor Back(TFormTmpltProcessRs* screen, int row) {
        QColor back, text;
        // A row without a colour of its own gives an invalid QColor, which equals none of the
        // expected colours.
        return screen->RowColours(row, back, text) ? back : QColor();
    }

    // Kept as text because they are spliced into SQL; the dates have the form yyyy-MM-dd.
    std::string today, tomorrow, stay, drug, drug_name;
};

TEST_F(OrderDesks, AuditedExecutedDispensedRefundedAndReturned) {
    // Three orders share one drug, so they can only be told apart by ID. The first three still
    // wait for audit; the care order is already audited, and the last one has ended today with
    // state 3.
    const std::string parent = Order("西药", drug, "0", 1, 0);
    const std::string child = Order("西药", drug, parent, 1, 0);
    const std::string failing = Order("西药", drug, "0", 1, 0);
    const std::string care = Order("治疗费", "F0012", "0", 1, 1);
    const std::string stopped = Order("治疗费", "F0012", "0", 3, 1, today);

    // ---- The pharmacist passes the group by one member and fails another drug.
    Desk("sunwei");
    auto* audit = Open<TFormDADrugAudit>("西药房管理", "用药医嘱审核");
    ASSERT_NE(audit, nullptr);
    Select(audit->WardOfficeID, U("内科病区"));
    EXPECT_EQ(audit->PersonnelID->currentText(), U("孙伟"));
    audit->BtnDetail->click();
    const int waiting = Row(audit->GridItem, "医嘱ID", parent);
    ASSERT_GE(waiting, 0);
    // A drug waiting for audit is listed red and already ticked, so the pharmacist unticks what is
    // not to be decided now.
    EXPECT_TRUE(Ticked(audit->GridItem, waiting));
    EXPECT_EQ(Back(audit, waiting), kRed);
    EXPECT_TRUE(audit->BtnFail->isEnabled());
    // Only the parent stays ticked, yet the count of 2 below shows that the child was passed with
    // it.
    TickOnly(audit, "医嘱ID", {parent});
    audit->BtnProcess->click();
    EXPECT_TRUE(capture.HasMessage(U("已完成操作")));
    EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceBook where IsAudit=1 and AuditorID=(select ID from BasePersonnel "
                           "where Name='孙伟') and ID in (" + parent + "," + child + ")"), "2");
    Select(audit->WardOfficeID, U("内科病区"));
    audit->BtnDetail->click();
    TickOnly(audit, "医嘱ID", {failing});
    audit->EdtMemo->setText(U("剂量过大"));
    audit->BtnFail->click();
    EXPECT_EQ(capture.LastMessage(), U("已完成操作"));
    // The fields are joined without a separator: audit 2 for failed, state 3 for ended, then the
    // text stored as the one who ended it.
    EXPECT_EQ(site_->Rows("select IsAudit,State,PersonnelEnd from DoctorAdviceBook where ID=" + failing, ""), "23审核不通过");
    Select(audit->WardOfficeID, U("内科病区"));
    // The button is picked by position, so adding or moving a radio button on the screen changes
    // which list this asks for.
    audit->findChildren<QRadioButton*>()[2]->setChecked(true);  // 未通过
    audit->BtnDetail->click();
    const int failed = Row(audit->GridItem, "医嘱ID", failing);
    ASSERT_GE(failed, 0);
    EXPECT_EQ(Back(audit, failed), kFailedAudit);
    // A failed order cannot be ticked again, even by clicking it.
    audit->GridItemCellClick(failed);
    EXPECT_FALSE(Ticked(audit->GridItem, failed));

    // ---- The nurse executes the day: what is in force ticked, the ended order red and fixed.
    Desk("zhaoli");
    auto* exec = Open<TFormDAExec>("医嘱管理", "医嘱执行");
    ASSERT_NE(exec, nullptr);
    exec->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    EXPECT_EQ(exec->PersonnelID->currentText(), U("赵丽"));
    exec->BtnDetail->click();
    // The child is ticked at first as well, which is what gives TickOnly something to untick
    // below.
    for (const std::string& id : {parent, child, care}) {
        const int r = Row(exec->GridItem, "ID", id);
        ASSERT_GE(r, 0) << id;
        EXPECT_TRUE(Ticked(exec->GridItem, r)) << id;
    }
    const int ended = Row(exec->GridItem, "ID", stopped);
    ASSERT_GE(ended, 0);
    EXPECT_FALSE(Ticked(exec->GridItem, ended));
    EXPECT_EQ(Back(exec, ended), kRed);
    // The click must have no effect: an order ended today is shown but cannot be executed.
    exec->GridItemCellClick(ended);
    EXPECT_FALSE(Ticked(exec->GridItem, ended));
    // The failed audit ended its order: listed, never ticked.
    const int refused = Row(exec->GridItem, "ID", failing);
    // The audit set this order to state 3, so it is treated like the stopped one.
    ASSERT_GE(refused, 0);
    EXPECT_FALSE(Ticked(exec->GridItem, refused));
    // The button is enabled for a stay still in the ward; the discharged stay in the next test is
    // the opposite case.
    ASSERT_TRUE(exec->BtnProcess->isEnabled());
    TickOnly(exec, "ID", {parent, care});  // the child goes with its parent
    exec->BtnProcess->click();
    for (const std::string& id : {parent, child, care})
        EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceExecute where ExecDate='" + today + "' and DoctorAdviceID=" + id),
                  "1") << id;
    // One count over both IDs: neither the failed nor the stopped order may get an execution row.
    EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceExecute where DoctorAdviceID in (" + failing + "," + stopped + ")"),
              "0");
    exec->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    exec->BtnDetail->click();
    const int done = Row(exec->GridItem, "ID", parent);
    ASSERT_GE(done, 0);
    // Listed again for the same day, the executed order is green and no longer ticked, so a second
    // run would not pick it up by default.
    EXPECT_EQ(Back(exec, done), kGreen);
    EXPECT_FALSE(Ticked(exec->GridItem, done));

    // ---- The western pharmacy dispenses the ward's injections of the day.
    Desk("sunwei");
    auto* sends = Open<TFormDoctorAdviceDrugSendPage>("西药房管理", "医嘱摆药");
    ASSERT_NE(sends, nullptr);
    sends->ActAdd->trigger();
    auto* send = Shown<TFormDoctorAdviceDrugSendDetail>();
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->SendKind->count(), 3);  // 口服, 非口服, 输液
    Select(send->WardOfficeID, U("内科病区"));
    EXPECT_EQ(send->BedFilter->itemText(0), U("全部"));
    EXPECT_EQ(send->PersonnelID->currentText(), U("孙伟"));
    // Ahead of the day: asked for every kind but infusions; an empty bill is refused.
    send->SendDate->SetDate(QDate::fromString(QString::fromStdString(tomorrow), QStringLiteral("yyyy-MM-dd")));
    // For infusions the date of tomorrow raises no question, so the save goes straight on to the
    // check for an empty bill. No lines have been listed yet, hence 无数据.
    Select(send->SendKind, U("输液"));
    send->BtnSave->click();
    EXPECT_TRUE(capture.questions.empty());
    EXPECT_TRUE(capture.HasMessage(U("无数据")));
    Select(send->SendKind, U("口服"));
    // The answer must be set before the click, because the question is answered while the save
    // runs. It is put back to yes afterwards for the steps that follow.
    capture.answer_yes = false;
    send->BtnSave->click();
    ASSERT_EQ(capture.questions.size(), 1u);
    EXPECT_EQ(capture.questions[0], U("确认提前摆药：") + QString::fromStdString(tomorrow) + U(" 口服"));
    capture.answer_yes = true;
    // Style 23 formats the date as yyyy-mm-dd, matching the text in tomorrow. Neither the empty
    // bill nor the declined one may leave a row.
    EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceDrugSend where CONVERT(varchar(10),SendDate,23)='" + tomorrow + "'"),
              "0");

    send->SendDate->SetDate(QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyy-MM-dd")));
    Select(send->SendKind, U("非口服"));
    // Another bed lists none of the stay's lines; "全部" adds no bed condition.
    const QString bed = QString::fromStdString(site_->Value("select B.Code from ViewInpatient V join BaseBedCode B on "
                                                            "B.ID=V.BedID where V.HandleSN='" + stay + "'"));
    // Index 0 is 全部, so the search starts at 1 and takes the first bed that is not the stay's. The
    // ward needs a second bed for this.
    for (int i = 1; i < send->BedFilter->count(); ++i) {
        if (send->BedFilter->itemText(i) == bed) continue;
        send->BedFilter->setCurrentIndex(i);
        break;
    }
    send->BtnDetail1->click();
    EXPECT_LT(Row(send->GridItem, "医嘱ID", parent), 0);
    send->BedFilter->setCurrentIndex(0);
    send->BtnDetail1->click();
    ASSERT_GE(Row(send->GridItem, "医嘱ID", parent), 0);
    ASSERT_GE(Row(send->GridItem, "医嘱ID", child), 0);
    EXPECT_LT(Row(send->GridItem, "医嘱ID", care), 0);  // not a drug
    // Cleared so that the size check below counts this bill alone.
    capture.printed.clear();
    send->BtnSave->click();
    const std::string bill = site_->Value("select max(ID) from DoctorAdviceDrugSend");
    const std::string bill_sn = site_->Value("select HandleSN from DoctorAdviceDrugSend where ID=" + bill);
    // Dispensing marks the execution rows, not the orders, and ties them to the bill through
    // SendID. The 2 stands for parent and child.
    EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceExecute where IsSend=1 and SendID=" + bill +
                           " and DoctorAdviceID in (" + parent + "," + child + ")"), "2");
    ASSERT_EQ(capture.printed.size(), 1u);
    const QString printed = PdfText(capture.printed[0]);
    EXPECT_TRUE(printed.contains(QString::fromStdString(drug_name))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QString::fromStdString(bill_sn))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(U("非口服"))) << printed.toStdString();
    // The list is emptied after the save, so pressing save again would find no lines.
    EXPECT_EQ(send->GridItem->DataSet().RecordCount(), 0u);

    // ---- The nurse refunds the parent's execution.
    Desk("zhaoli");
    auto* refund = Open<TFormDoctorAdviceRefund>("医嘱管理", "医嘱退费");
    ASSERT_NE(refund, nullptr);
    refund->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    refund->CbbChargeKind->setCurrentIndex(refund->CbbChargeKind->findText(U("西药费")));
    // The box shows 西药费 but its key is 西药, the value that Order() stored as the charge kind.
    ASSERT_EQ(refund->CbbChargeKind->Key(), U("西药"));
    refund->RedCause->setText(U("停药"));
    refund->BtnDetail->click();
    // This screen lists executions, so its ID column holds execution IDs; on the execution screen
    // the same column name holds order IDs.
    const std::string execution = site_->Value("select ID from DoctorAdviceExecute where ExecDate='" + today +
                                               "' and DoctorAdviceID=" + parent);
    ASSERT_GE(Row(refund->GridItem, "ID", execution), 0);
    TickOnly(refund, "ID", {execution});
    refund->BtnProcess->click();
    // IsRed and the cause are joined without a separator: 1 followed by 停药.
    EXPECT_EQ(site_->Rows("select IsRed,RedCause from DoctorAdviceExecute where ID=" + execution, ""), "1停药");
    // Unlike audit and execution, a refund does not spread to the group: the child's execution
    // stays charged.
    EXPECT_EQ(site_->Value("select count(*) from DoctorAdviceExecute where IsRed=1 and DoctorAdviceID=" + child), "0");

    // ---- The pharmacy takes the refunded drug back.
    Desk("sunwei");
    auto* returns = Open<TFormDoctorAdviceDrugRedSendPage>("西药房管理", "医嘱退药");
    ASSERT_NE(returns, nullptr);
    returns->ActAdd->trigger();
    auto* back = Shown<TFormDoctorAdviceDrugRedSendDetail>();
    ASSERT_NE(back, nullptr);
    Select(back->WardOfficeID, U("内科病区"));
    back->BtnDetail1->click();
    ASSERT_GE(Row(back->GridItem, "医嘱ID", parent), 0);
    // The child was dispensed but not refunded, so it must not be offered for return.
    EXPECT_LT(Row(back->GridItem, "医嘱ID", child), 0);
    capture.printed.clear();
    back->BtnSave->click();
    const std::string back_bill = site_->Value("select max(ID) from DoctorAdviceDrugRedSend");
    EXPECT_TRUE(capture.HasMessage(U("退药单号：") +
                                   QString::fromStdString(site_->Value("select HandleSN from DoctorAdviceDrugRedSend where ID=" +
                                                                       back_bill))));
    // The refunded execution now carries both the mark and the number of the return bill, in the
    // form "1/" and then the bill's ID.
    EXPECT_EQ(site_->Rows("select IsRedSend,RedSendID from DoctorAdviceExecute where ID=" + execution, "/"), "1/" + back_bill);
    ASSERT_EQ(capture.printed.size(), 1u);
    EXPECT_TRUE(PdfText(capture.printed[0]).contains(QString::fromStdString(drug_name)));
    // Listing again for the same ward shows that a drug already taken back is no longer offered.
    back->BtnDetail1->click();
    EXPECT_LT(Row(back->GridItem, "医嘱ID", parent), 0);  // returned once
}

// A stay out of the ward lists its orders but cannot execute them.
TEST_F(OrderDesks, ADischargedStayIsNotExecuted) {
    const std::string out = site_->Value("select min(V.HandleSN) from ViewInpatient V join BaseOffice W on W.ID=V.WardOfficeID "
                                         "where W.Name='内科病区' and V.IsOut=1");
    ASSERT_FALSE(out.empty());
    Desk("zhaoli");
    auto* exec = Open<TFormDAExec>("医嘱管理", "医嘱执行");
    ASSERT_NE(exec, nullptr);
    exec->Stay->InpatientSN->SetValue(QString::fromStdString(out));
    // The day of admission is used because today lies outside a finished stay; the count check
    // below needs a day on which orders are listed.
    const QDate admitted = QDate::fromString(QString::fromStdString(site_->Value(
        "select CONVERT(varchar(10),BookDate,23) from ViewInpatient where HandleSN='" + out + "'")), QStringLiteral("yyyy-MM-dd"));
    exec->ExecDate->SetDate(admitted);
    exec->BtnDetail->click();
    // The refusal shows only in the disabled button: listing itself must raise no message.
    EXPECT_TRUE(capture.messages.empty()) << capture.LastMessage().toStdString();
    EXPECT_GT(exec->GridItem->DataSet().RecordCount(), 0u);
    EXPECT_FALSE(exec->BtnProcess->isEnabled());
}

}  // namespace
}  // namespace orvane::client::orders
