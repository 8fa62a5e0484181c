// Imaging reports, surgery and birth certificates end to end at the desks of the demo site's
// radiologist (wulei), theatre doctor (gaofeng) and obstetrician (hejing).

#include <QAbstractItemModel>

#include "client/controls/my_edit.h"
#include "client/controls/my_misc.h"
#include "client/modules/inpatient/inpatient_reports.h"
#include "client/modules/inpatient/stay.h"
#include "client/modules/records/records_screens.h"
#include "client/templates/tmplt_detail_mix.h"
#include "tests/client/desk_support.h"

namespace orvane::client::records {
namespace {

using namespace desk;

// Fills in the forms for imaging reports, surgery and birth certificates as their users would,
// then compares the widgets, the messages and the printed PDF with rows read through site_. Type()
// and Pick() write the lines of a detail grid, while Cell() and ReportCell() read grids back. Rows
// that a screen needs but the demo site may lack are inserted by SQL first. Messages and printed
// pages gather in capture over a whole test, so they are cleared where an old message could pass
// for a new one.
class Records : public TDeskTest {
  protected:
    // Types a line's cell as the grid's editor would write it.
    static void Type(TFormTmpltDetailMix* f, int row, const char* column, const QString& value) {
        QAbstractItemModel* m = f->GridSublist->Model();
        const int c = f->GridSublist->DataSet().ColumnIndex(column);
        ASSERT_TRUE(m->setData(m->index(row, c), value, Qt::EditRole)) << column;
    }
    // An item chosen through the line's look-up.
    static void Pick(TFormSurgeryBookDetailMix* f, int row, const QString& code) {
        f->GridSublist->setCurrentIndex(f->GridSublist->Model()->index(row, f->GridSublist->DataSet().ColumnIndex("编码")));
        Flush();
        ASSERT_EQ(f->ActiveEditor(), f->EditGridInGrid);
        f->EditGridInGrid->SetValue(code);
        Flush();
    }
    static QString Cell(TFormTmpltDetailMix* f, int row, const char* column) {
        return f->GridSublist->CellText(row, f->GridSublist->DataSet().ColumnIndex(column));
    }
    // A grid's cell of the row whose `key` column holds `value` ("" when none does).
    static QString ReportCell(TMyGrid* grid, const char* key, const QString& value, const char* column) {
        const int k = grid->DataSet().ColumnIndex(key), c = grid->DataSet().ColumnIndex(column);
        for (int r = 0; r < grid->Model()->rowCount(); ++r)
            if (grid->CellText(r, k) == value) return grid->CellText(r, c);
        return {};
    }
};

// Goes through a report's life: the patient's serial fills in the person, a template fills in the
// findings, the report is saved and then printed from the list. A second report, for a discharged
// stay, is added by SQL to show that its correction cannot be saved.
TEST_F(Records, AnImagingReportIsSavedForAnOutpatientPrintedAndNotChangedForADischargedStay) {
    site_->Exec("insert into ClinicRegister(HandleSN,Name,SexID,Age,Address,Tel,RegisterDate,OfficeID,DoctorID) values("
                "'MZT0001','影像门诊',1,'40','城关镇1号','13800000001',GETDATE(),"
                "(select ID from BaseOffice where Name='内科'),(select ID from BasePersonnel where Name='张建国'))");
    Desk("wulei");
    auto* page = Open<outpatient::TFormOutpatientPage>("医技管理", "影像检查报告");
    ASSERT_NE(page, nullptr);
    page->ActAdd->trigger();
    auto* f = Shown<TFormImagingReportDetail>();
    ASSERT_NE(f, nullptr);
    f->PatientSN->SetValue(U("MZT0001"));
    Flush();
    EXPECT_EQ(f->Name->text(), U("影像门诊"));
    EXPECT_EQ(f->Office->text(), U("内科"));
    EXPECT_EQ(f->Doctor->text(), U("张建国"));
    EXPECT_EQ(f->PatientKind->text(), U("门诊患者"));
    // An outpatient has no ward state, so the field is empty and saving stays allowed; the
    // discharged stay at the end shows 已出院 here and loses the button.
    EXPECT_EQ(f->Shown("在院状态"), QString());
    EXPECT_TRUE(f->BtnSave->isEnabled());
    // The template gives the type, part and method and its two texts.
    const std::string tpl = site_->Value("select HandleSN from BaseImagingReportTemplate where Name='胸部正位片正常'");
    f->ImagingTemplateSN->SetValue(QString::fromStdString(tpl));
    Flush();
    EXPECT_EQ(f->KindID->currentText(), U("X线"));
    EXPECT_EQ(f->PartID->currentText(), U("胸部"));
    EXPECT_EQ(f->MethodID->currentText(), U("正位"));
    EXPECT_EQ(f->PartID->findText(U("头颅")), -1);  // a CT part is not offered for an X-ray
    // The expected text is read from the template's own row, so a change of its wording in the
    // demo data does not break this check.
    EXPECT_EQ(f->Diagnosis->toPlainText().toStdString(),
              site_->Value("select Diagnosis from BaseImagingReportTemplate where HandleSN='" + tpl + "'"));
    f->Distance2->setText(U("5mm"));
    f->ImagingNo->setText(U("P-T1"));
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // Rows() joins the columns with a bar, so one string checks the whole row, including the
    // patient kind that the form worked out from the serial.
    EXPECT_EQ(site_->Rows("select Name,PatientKind,ImagingNo,Distance2 from ImagingReport where PatientSN='MZT0001'"),
              "影像门诊|门诊患者|P-T1|5mm");
    f->close();
    Flush();

    // Printed from the list: the report's serial, the patient and the findings.
    ASSERT_TRUE(Locate(page, "患者编号", "MZT0001"));
    page->ActDetail->trigger();
    auto* view = Shown<TFormImagingReportDetail>();
    ASSERT_NE(view, nullptr);
    view->BtnPrint->click();
    // An ASSERT, because the next line takes the first printed document and needs it to exist.
    ASSERT_EQ(capture.printed.size(), 1u) << capture.LastMessage().toStdString();
    const QString pdf = PdfText(capture.printed[0]);
    EXPECT_TRUE(pdf.contains(QString::fromStdString(site_->Value("select HandleSN from ImagingReport where PatientSN='MZT0001'"))));
    EXPECT_TRUE(pdf.contains(U("影像门诊")));
    EXPECT_TRUE(pdf.contains(U("心肺膈未见明显异常")));
    EXPECT_TRUE(pdf.contains(U("影像检查报告单")));
    view->close();
    Flush();

    // A report of a stay that has left the ward since cannot be saved again.
    const std::string gone = site_->Value("select min(HandleSN) from ViewInpatient where IsOut=1");
    // Kind, part, method and reporting doctor are copied from the report saved above, so the row
    // has valid IDs and differs in its patient, who is a discharged stay.
    site_->Exec("insert into ImagingReport(HandleSN,PatientSN,PatientKind,Name,Doctor,KindID,PartID,MethodID,Distance2,"
                "CheckView,Diagnosis,ReportDate,ReportDoctorID) select 'YXT1','" + gone + "','住院患者',Name,'王志强',"
                "KindID,PartID,MethodID,'5','所见','结论',cast(GETDATE() as date),ReportDoctorID from ImagingReport where PatientSN='MZT0001'");
    ASSERT_TRUE(Locate(page, "患者编号", gone));
    page->ActCor->trigger();
    auto* cor = Shown<TFormImagingReportDetail>();
    ASSERT_NE(cor, nullptr);
    EXPECT_EQ(cor->Shown("在院状态"), U("已出院"));
    EXPECT_FALSE(cor->BtnSave->isEnabled());
}

// Books a surgery with a single item and a combination, refunds the single item, tries the refund
// again, and then checks that the statistics leave the refunded line out.
TEST_F(Records, ASurgeryWithACombinationIsSavedRefundedOnceAndReported) {
    // The stay is picked by ward and bed, so the demo site must have a patient in bed 02 of 外科病区;
    // the check below stops the test if not.
    const std::string stay = site_->Value("select V.HandleSN from ViewInpatient V join BaseOffice O on O.ID=V.WardOfficeID join "
                                          "BaseBedCode B on B.ID=V.BedID where V.IsOut=0 and O.Name='外科病区' and B.Code='02'");
    ASSERT_FALSE(stay.empty());
    Desk("gaofeng");
    auto* page = Open<TFormSurgeryBookPage>("手术管理", "手术登记");
    ASSERT_NE(page, nullptr);
    page->ActAdd->trigger();
    auto* f = Shown<TFormSurgeryBookDetailMix>();
    ASSERT_NE(f, nullptr);
    f->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    Flush();
    EXPECT_EQ(f->Stay->Value("在院状态"), U("在院"));
    Select(f->SurgeonID, U("王志强"));
    Select(f->Assistant1ID, U("刘洋"));
    Select(f->NurseCircuitID, U("林燕"));
    Type(f, 0, "类别", U("手术费"));
    Pick(f, 0, U("F0012"));
    EXPECT_EQ(Cell(f, 0, "数量"), U("1"));
    Type(f, 1, "类别", U("组合项目"));
    Pick(f, 1, U("10"));
    // The combination became its four items on the line and the free lines after it.
    const char* const items[] = {"F0002", "F0003", "F0004", "F0008"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(items[i]);
        EXPECT_EQ(Cell(f, 1 + i, "编码"), U(items[i]));
        // Each item carries its own charge kind from BaseChargeCode, not the 组合项目 typed on the
        // line. Refunds and statistics go by this kind.
        EXPECT_EQ(Cell(f, 1 + i, "类别").toStdString(),
                  site_->Value(std::string("select K.Name from BaseChargeCode C join DictChargeKind K on K.ID=C.KindID where C.Code='") +
                               items[i] + "'"));
    }
    // A line with a code and no kind is refused.
    Type(f, 5, "编码", U("F0013"));
    capture.messages.clear();
    f->BtnSave->click();
    EXPECT_EQ(capture.LastMessage(), U("类别不能为空，请检查"));
    // With its code emptied the line counts as free again: the save goes through and only five
    // codes are stored.
    Type(f, 5, "编码", QString());
    f->BtnSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    const std::string id = site_->Value("select max(ID) from SurgeryBook where PatientSN='" + stay + "'");
    // BtnSave finishes the surgery at once, which is why the list refuses the correction below.
    EXPECT_EQ(site_->Rows("select IsFinish,PatientKind from SurgeryBook where ID=" + id), "1|住院患者");
    EXPECT_EQ(site_->Column("select Code from SurgeryBookItem where MainID=" + id + " order by ID"),
              "F0012,F0002,F0003,F0004,F0008");
    // Finished: the list refuses to correct it.
    ASSERT_TRUE(Locate(page, "ID", id));
    capture.messages.clear();
    page->ActCor->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已完成，不能修改"));

    // The surgeon's fee refunded once.
    auto* refund = Open<TFormSurgeryRefund>("手术管理", "手术退费");
    ASSERT_NE(refund, nullptr);
    refund->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    Flush();
    Select(refund->CbbKind, U("手术费"));
    refund->RedCause->setText(U("取消"));
    // The order matters: BtnDetailClick lists the items of the chosen kind, GridItemCellClick
    // ticks a row, and BtnProcessClick acts on the ticked rows.
    refund->BtnDetailClick();
    ASSERT_EQ(refund->GridItem->DataSet().RecordCount(), 1u) << capture.LastMessage().toStdString();
    EXPECT_TRUE(refund->BtnProcess->isEnabled());
    refund->GridItemCellClick(0);
    capture.messages.clear();
    refund->BtnProcessClick();
    EXPECT_EQ(capture.LastMessage(), U("已完成操作"));
    EXPECT_EQ(site_->Rows("select IsRed,RedCause from SurgeryBookItem where MainID=" + id + " and Code='F0012'"), "1|取消");
    // The fee's own flag is 1, so a sum of 1 over the five lines shows that the combination's
    // items were not refunded with it.
    EXPECT_EQ(site_->Value("select sum(IsRed) from SurgeryBookItem where MainID=" + id), "1");
    // Again (the processing emptied the inputs): the refunded line cannot be ticked, nothing is sent.
    refund->Stay->InpatientSN->SetValue(QString::fromStdString(stay));
    Flush();
    Select(refund->CbbKind, U("手术费"));
    refund->RedCause->setText(U("再退"));
    refund->BtnDetailClick();
    // A refunded line is still listed, marked as processed, so it is the tick that must be refused
    // and not the row that goes missing.
    ASSERT_EQ(refund->GridItem->DataSet().RecordCount(), 1u);
    EXPECT_TRUE(refund->IsProcessed(0));
    refund->GridItemCellClick(0);
    capture.messages.clear();
    refund->BtnProcessClick();
    EXPECT_EQ(capture.LastMessage(), U("请选择要进行操作的记录"));
    // The cause is still the first one; a second refund that went through would have left 再退 here.
    EXPECT_EQ(site_->Value("select RedCause from SurgeryBookItem where MainID=" + id + " and Code='F0012'"), "取消");

    // The surgery report of today: the lines not refunded, by kind, for the surgeon.
    auto* report = Open<inpatient::TFormInpatientReport>("手术管理", "手术统计");
    ASSERT_NE(report, nullptr);
    // Sets the surgery to the server's current day, while the range below comes from the client's
    // clock, so both must be on the same day.
    site_->Exec("update SurgeryBook set SurgeryDate=cast(GETDATE() as date) where ID=" + id);
    report->DateBegin->SetDate(QDate::currentDate());
    report->DateEnd->SetDate(QDate::currentDate());
    report->BtnReportClick();
    // Takes every surgery of the day, whoever the surgeon is, so the sums match 王志强's row only
    // while no other surgeon has charges that day.
    const std::string today = "(select ID from SurgeryBook where CONVERT(varchar(10),SurgeryDate,23)='" + Day() + "')";
    // A sum of the database as the report shows money.
    const auto money = [](const std::string& sql) { return QString::number(std::stod(site_->Value(sql)), 'f', 2); };
    EXPECT_EQ(ReportCell(report->GridReport, "手术医生", U("王志强"), "合计"),
              money("select sum(Price*Quantity) from SurgeryBookItem where IsRed=0 and MainID in " + today));
    // The refund may have left no line of this kind. The sum over no rows is NULL, which isnull
    // turns into 0, shown as 0.00.
    EXPECT_EQ(ReportCell(report->GridReport, "手术医生", U("王志强"), "手术费"),
              money("select isnull(sum(Price*Quantity),0) from SurgeryBookItem where IsRed=0 and Kind='手术费' and MainID in " +
                    today));
}

// Three lines on one charge check the filters: 80 x 2 = 160 must count, the line with IsRed 2
// would make it 240, and the 检查费 line would add another 5.
TEST_F(Records, TheTechnologyReportSumsTheChargesOfAKindOverTheDays) {
    site_->Exec("insert into ClinicCharge(HandleSN,ClinicSN,ChargeDate,IsRed) values('SFT1','MZT9',GETDATE(),0)");
    site_->Exec("insert into ClinicChargeItem(MainID,Code,Price,Quantity,FeeTotal,ChargeKind,IsRed) select ID,'TT01',80,2,160,"
                "'特殊检查费',0 from ClinicCharge where HandleSN='SFT1' union all select ID,'TT01',80,1,80,'特殊检查费',2 from "
                "ClinicCharge where HandleSN='SFT1' union all select ID,'TT01',5,1,5,'检查费',0 from ClinicCharge where HandleSN='SFT1'");
    Desk("wulei");
    auto* report = Open<inpatient::TFormInpatientReport>("医技管理", "医技统计");
    ASSERT_NE(report, nullptr);
    ASSERT_NE(report->CbbChargeKind, nullptr);
    Select(report->CbbChargeKind, U("特殊检查费"));
    report->DateBegin->SetDate(QDate::currentDate());
    report->DateEnd->SetDate(QDate::currentDate());
    report->BtnReportClick();
    TMyGrid* g = report->GridReport;
    EXPECT_EQ(ReportCell(g, "编码", U("TT01"), "金额").toDouble(), 160.0);  // the refunded line and the other kind left out
    // One line is left after the filters, and its quantity of 2 does not make it two visits.
    EXPECT_EQ(ReportCell(g, "编码", U("TT01"), "人次"), U("1"));
    EXPECT_EQ(ReportCell(g, "编码", U("TT01"), "来源"), U("门诊"));
    for (int r = 0; r < g->Model()->rowCount(); ++r)
        EXPECT_EQ(g->CellText(r, g->DataSet().ColumnIndex("费用类别")), U("特殊检查费"));
}

// Most of the refused numbers carry a correct check character, so each of them can fail only for
// the reason noted beside it. The year is passed in, which keeps the expected ages from changing
// with the clock.
TEST(IdentityNumber, OnlyAWholeRealNumberGivesAnAge) {
    // The check character the weights give for the 17 digits.
    const auto with_check = [](const std::string& digits) {
        static const int w[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        for (int i = 0; i < 17; ++i) sum += (digits[i] - '0') * w[i];
        // The weighted sum modulo 11 picks the character. For 11010519900101001 the sum is 122,
        // the remainder 1 and the character 0, so 110105199001010010 is valid and the same digits
        // ending in 1 are not.
        return QString::fromStdString(digits + "10X98765432"[sum % 11]);
    };
    const int year = 2026;
    const struct {
        QString number;
        std::optional<int> age;
    } cases[] = {
        {with_check("11010519900101001"), 36},
        {QStringLiteral("11010519491231002x"), 77},               // the check X in either case
        {QStringLiteral("11010519491231002X"), 77},
        {with_check("11010520260101001"), 0},                     // born this year
        {QStringLiteral("11010519900101001"), std::nullopt},      // 17 characters
        {with_check("11010519900101001") + "1", std::nullopt},    // 19 characters
        {with_check("11010520270101001"), std::nullopt},          // born next year
        {QStringLiteral("110105199001010011"), std::nullopt},     // wrong check digit
        {with_check("11010519900230001"), std::nullopt},          // 30 February
        {with_check("11010519901301001"), std::nullopt},          // month 13
        {with_check("1101051990010A001"), std::nullopt},          // not digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        EXPECT_EQ(IdentityAge(c.number, year), c.age);
    }
}

// Takes a certificate from an interim save, which may not be printed, to the finished state, which
// may be printed but no longer corrected.
TEST_F(Records, ABirthCertificateChecksTheParentsAndPrintsOnlyWhenFinished) {
    Desk("hejing");
    auto* page = Open<TFormBirthCertificatePage>("妇产科管理", "出生证");
    ASSERT_NE(page, nullptr);
    page->ActAdd->trigger();
    auto* f = Shown<TFormBirthCertificateDetail>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Father.Country->currentText(), U("中国"));
    EXPECT_EQ(f->Mother.Nation->currentText(), U("汉族"));
    EXPECT_EQ(f->BtnSave->text(), U("完成"));
    // The age is reckoned from the year of the form's own date, so the expected value is taken
    // from there and not from the client's clock.
    const int year = DateOf(f->DBDate).year();
    // A wrong identity card number is refused and keeps the focus; a right one gives the age.
    Select(f->Father.IDType, U("居民身份证"));
    f->Father.Age->setText(U("30"));
    // Sixteen characters, two short of a whole number. The typed age of 30 must survive the
    // refusal.
    f->Father.IDNo->setText(U("1101051990010100"));
    // Leaving the field is what starts the check; setting the text alone does not, so the handler
    // is called directly.
    f->FatherIDNoExit();
    EXPECT_EQ(capture.LastMessage(), U("居民身份证号码有误，请重新输入"));
    EXPECT_EQ(f->Father.Age->text(), U("30"));
    f->Father.IDNo->setText(U("110105199001010010"));
    // Cleared because the refusal above is still there and the next check wants no message at all.
    capture.messages.clear();
    f->FatherIDNoExit();
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(f->Father.Age->text(), QString::number(year - 1990));
    // A passport is not checked: the age stays as typed.
    Select(f->Mother.IDType, U("护照"));
    f->Mother.Age->setText(U("28"));
    f->Mother.IDNo->setText(U("E1234"));
    f->MotherIDNoExit();
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(f->Mother.Age->text(), U("28"));
    f->Name->setText(U("测试之子"));
    Select(f->SexID, U("男"));
    f->CertificateNo->setText(U("QT0001"));
    f->Mother.Name->setText(U("测试母"));
    // The interim save stores IsFinish 0, while BtnSave, labelled 完成, stores 1.
    f->BtnTmpSave->click();
    Flush();
    ASSERT_TRUE(capture.HasMessage(U("已保存"))) << capture.LastMessage().toStdString();
    // The row also shows the mother's country, which the test did not choose: it is the form's
    // default. With a form date in 2026 the father's age is 36.
    EXPECT_EQ(site_->Rows("select IsFinish,FatherAge,MotherIDType,MotherCountry from BirthCertificate where "
                          "CertificateNo='QT0001'"),
              "0|" + std::to_string(year - 1990) + "|护照|中国");
    f->close();
    Flush();

    // Unfinished: not printed. Finished by the correction, then printed with the ticks.
    ASSERT_TRUE(Locate(page, "出生证编号", "QT0001"));
    page->ActDetail->trigger();
    auto* view = Shown<TFormBirthCertificateDetail>();
    ASSERT_NE(view, nullptr);
    capture.messages.clear();
    view->BtnPrint->click();
    EXPECT_EQ(capture.LastMessage(), U("请完成后再打印"));
    EXPECT_TRUE(capture.printed.empty());
    view->close();
    Flush();
    ASSERT_TRUE(Locate(page, "出生证编号", "QT0001"));
    page->ActCor->trigger();
    auto* cor = Shown<TFormBirthCertificateDetail>();
    ASSERT_NE(cor, nullptr);
    cor->BtnSave->click();
    Flush();
    EXPECT_EQ(site_->Value("select IsFinish from BirthCertificate where CertificateNo='QT0001'"), "1");
    // The list is searched again after the save, so that the correction is tried on the same
    // certificate in its finished state.
    ASSERT_TRUE(Locate(page, "出生证编号", "QT0001"));
    capture.messages.clear();
    page->ActCor->trigger();
    EXPECT_EQ(capture.LastMessage(), U("已完成，不能修改"));
    page->ActDetail->trigger();
    auto* done = Shown<TFormBirthCertificateDetail>();
    ASSERT_NE(done, nullptr);
    QString v;
    // The printed form has a box for each kind of document and parent, and this function gives the
    // tick or nothing for the box of that name.
    ASSERT_TRUE(done->frReport1GetValue(U("父居民身份证"), v));
    EXPECT_EQ(v, U("√"));
    // v still holds the tick from the call before, so an empty value shows that this call wrote
    // it.
    ASSERT_TRUE(done->frReport1GetValue(U("父护照"), v));
    EXPECT_EQ(v, QString());
    ASSERT_TRUE(done->frReport1GetValue(U("母护照"), v));
    EXPECT_EQ(v, U("√"));
    ASSERT_TRUE(done->frReport1GetValue(U("母居民身份证"), v));
    EXPECT_EQ(v, QString());
    done->BtnPrint->click();
    // Exactly one document in all, since the attempt on the unfinished certificate printed
    // nothing.
    ASSERT_EQ(capture.printed.size(), 1u) << capture.LastMessage().toStdString();
    const QString pdf = PdfText(capture.printed[0]);
    EXPECT_TRUE(pdf.contains(U("出生医学证明")));
    EXPECT_TRUE(pdf.contains(U("测试之子")));
    EXPECT_TRUE(pdf.contains(U("110105199001010010")));
}

}  // namespace
}  // namespace orvane::client::records
