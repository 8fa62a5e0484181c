// Named business operations against a real server on a copy of the demo site: every operation's
// effect on the rows it should change and on the rows it must leave alone.

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "server/commands/common.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;
using protocol::TTransfeParams;

// Ids, dates and amounts all travel as text in these tests, so any conversion to another type is
// left to the server.
TTransfeParam S(const std::string& s) {
    return TTransfeParam::String(s);
}
// Serves two purposes: refusal tests compare it with the exact expected text, and success checks
// stream it so that a failed call shows the server's reason.
std::string Message(const Answer& a) {
    return protocol::FailureMessage(a.out);
}

// googletest builds a new fixture object for each TEST_F, so the member site is constructed again
// for each test and a test cannot rely on rows that another one inserted. Seeded rows mostly carry
// explicit ids in the 9000s so that the checks can name them directly.
class Operations : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a failed login shows up
    // once here and not as a series of misleading row mismatches.
    void SetUp() override { ASSERT_FALSE(site.Login().empty()); }

    // Asks the database for the date, in the form yyyy-mm-dd, so that the expected value comes
    // from the same kind of expression as the stored one and not from the clock functions of C++.
    std::string Today() { return site.Value("select CONVERT(varchar(10),GETDATE(),23)"); }

    // The operation name, then the values padded with empty texts as the client sends them.
    Answer Op(const std::string& command, const std::string& op, std::vector<std::string> p,
              std::size_t count) {
        // Pads short lists with empty strings, but would also cut a longer list without a word, so
        // count must be at least the number of values given. RegisterRed with 4 values and count 5
        // goes out as 6 parameters: the name, the 4 values and one empty text.
        p.resize(count);
        TTransfeParams in{S(op)};
        for (const auto& v : p) in.push_back(S(v));
        return site.Call(command, in);
    }
    // DirectUpdate is sent with five value slots, whatever number the operation uses.
    Answer Update(const std::string& op, std::vector<std::string> p) {
        return Op("DirectUpdate", op, p, 5);
    }
    // DirectInsert has four value slots, one fewer than DirectUpdate. The look-up commands are
    // called through Op with two.
    Answer Insert(const std::string& op, std::vector<std::string> p) {
        return Op("DirectInsert", op, p, 4);
    }

    SiteServer site;
};

// ---------------------------------------------------------------------------------------------
// State changes of single records.

struct UpdateCase {
    // Also the trace label of the case. Two cases may share an operation, as UpdateRegiserOffice
    // does for the insured and the uninsured visit.
    const char* op;
    // Runs immediately before the operation. All cases share one database, so the ids used here
    // must not collide with those of another case in the same table.
    const char* fixture;
    // Listed in the order the operation expects, without padding. The position of the id varies:
    // ConfirmWarehouseOut takes it first, RegisterRed last.
    std::vector<std::string> params;
    // Expected values use the format of site.Rows: columns joined by "|", rows by ",", and null
    // shown as empty text. "0|" is therefore a zero followed by an empty column.
    std::vector<std::pair<const char*, const char*>> expect;  // query -> its value afterwards
};

// Nearly every case seeds a neighbour next to the target row, such as another id, another day or
// another line of the same bill, and checks that it keeps its values. An update whose condition is
// too wide fails on the neighbour even though the target row looks right.
TEST_F(Operations, DirectUpdateChangesExactlyTheRowsItNames) {
    // A refund (ClinicChargeRed) and a cancellation (ClinicChargeCancel) leave different marks.
    // The refund sets IsRed to 2 on the charge and its line, and the prescription stays charged
    // with IsRed 1. The cancellation sets IsRed to 1 on charge and line and puts the prescription
    // back to uncharged with IsRed 0. DARefund is given the id of an execution, not of an order:
    // 9082 belongs to the same order as 9081 and stays untouched.
    const std::vector<UpdateCase> cases = {
        {"ConfirmWarehouseOut",
         "insert into WarehouseOut(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values"
         "(9001,'O9001','内部出库',1,1),(9002,'O9002','内部出库',1,1);",
         {"9001", "孙伟"},
         {{"select IsDrugstoreConfirm,Confirmer from WarehouseOut where ID=9001", "1|孙伟"},
          {"select IsDrugstoreConfirm,Confirmer from WarehouseOut where ID=9002", "0|"}}},
        {"ConfirmWarehouseIn",
         "insert into WarehouseIn(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values"
         "(9001,'I9001','采购入库',1,1),(9002,'I9002','采购入库',1,1);",
         {"9001", "孙伟"},
         {{"select IsDrugstoreConfirm,Confirmer from WarehouseIn where ID=9001", "1|孙伟"},
          {"select IsDrugstoreConfirm,Confirmer from WarehouseIn where ID=9002", "0|"}}},
        {"UpdateRegiserOffice",  // uninsured: office and doctor
         "insert into ClinicRegister(ID,HandleSN,Name,OfficeID,DoctorID,IsYb) values"
         "(9011,'R9011','甲',1,1,0),(9012,'R9012','乙',1,1,0);",
         {"2", "3", "R9011"},
         {{"select OfficeID,DoctorID from ClinicRegister where ID=9011", "2|3"},
          {"select OfficeID,DoctorID from ClinicRegister where ID=9012", "1|1"}}},
        {"UpdateRegiserOffice",  // insured: the doctor only
         "insert into ClinicRegister(ID,HandleSN,Name,OfficeID,DoctorID,IsYb) values "
         "(9021,'R9021','丙',1,1,1);",
         {"2", "3", "R9021"},
         {{"select OfficeID,DoctorID from ClinicRegister where ID=9021", "1|3"}}},
        {"RecipeDrugSend",
         "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsCharge) values"
         "(9031,'P9031','V1','西成药处方',1),(9032,'P9032','V1','西成药处方',1);",
         {"7", "9031"},
         {{"select IsSend,SenderID from ClinicRecipe where ID=9031", "1|7"},
          {"select IsSend,SenderID from ClinicRecipe where ID=9032", "0|"}}},
        {"RegisterRed",
         "insert into ClinicRegister(ID,HandleSN,Name) values "
         "(9041,'R9041','丁'),(9042,'R9042','戊');",
         {"2024-05-01", "5", "挂错号", "9041"},
         {{"select IsRed,CONVERT(varchar(10),RedDate,23),RedPersonnelID,RedCause from "
           "ClinicRegister where ID=9041",
           "1|2024-05-01|5|挂错号"},
          {"select IsRed,RedCause from ClinicRegister where ID=9042", "0|"}}},
        {"ClinicChargeRed",
         "insert into ClinicCharge(ID,HandleSN) values (9051,'C9051'),(9059,'C9059');"
         "insert into ClinicChargeItem(ID,MainID,Code,BillSN) values "
         "(9051,9051,'P9051','P9051'),(9052,9051,'F2',null),(9053,9059,'F1',null);"
         "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsCharge,ChargeID) values"
         "(9051,'P9051','V2','西成药处方',1,9051),(9052,'P9052','V2','西成药处方',1,9059),"
         "(9054,'P9054','V2','西成药处方',1,9051);",
         {"5", "2024-05-02", "退药", "9051", "9051"},
         {{"select IsRed from ClinicCharge where ID=9051", "2"},
          {"select IsRed from ClinicCharge where ID=9059", "0"},
          {"select IsRed,RedPersonnelID,CONVERT(varchar(10),RedDate,23),RedCause from "
           "ClinicChargeItem where ID=9051",
           "2|5|2024-05-02|退药"},
          {"select IsRed from ClinicChargeItem where ID=9052", "0"},
          {"select IsRed,IsCharge from ClinicRecipe where ID=9051", "1|1"},
          {"select IsRed,IsCharge from ClinicRecipe where ID=9052", "0|1"},
          // Another prescription of the same bill, not on the refunded line, stays charged.
          {"select IsRed,IsCharge from ClinicRecipe where ID=9054", "0|1"}}},
        {"ClinicChargeCancel",
         "insert into ClinicCharge(ID,HandleSN) values (9061,'C9061');"
         "insert into ClinicChargeItem(ID,MainID,Code) values (9061,9061,'F1'),(9062,9061,'F2');"
         "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsCharge,ChargeID) values"
         "(9061,'P9061','V3','西成药处方',1,9061),(9062,'P9062','V3','西成药处方',1,9062);",
         {"5", "2024-05-02", "收错", "9061", "9061"},
         {{"select IsRed from ClinicCharge where ID=9061", "1"},
          {"select IsRed,RedCause from ClinicChargeItem where ID=9061", "1|收错"},
          {"select IsRed from ClinicChargeItem where ID=9062", "0"},
          {"select IsCharge,IsRed from ClinicRecipe where ID=9061", "0|0"},
          {"select IsCharge from ClinicRecipe where ID=9062", "1"}}},
        {"DADrugSend",
         "insert into DoctorAdviceDrugSend(ID,HandleSN,PersonnelID) "
         "select 88,'B88',ID from BasePersonnel where Name='孙伟';"
         "insert into DoctorAdviceBook(ID,InpatientSN) values (9071,'Z9070'),(9072,'Z9070');"
         "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate) values"
         "(9071,9071,'2024-05-03'),(9072,9071,'2024-05-04'),(9073,9072,'2024-05-03');",
         {"88", "2024-05-03", "9071"},
         {{"select IsSend,SendID from DoctorAdviceExecute where ID=9071", "1|88"},
          {"select IsSend,SendID from DoctorAdviceExecute where ID=9072", "0|"},
          {"select IsSend,SendID from DoctorAdviceExecute where ID=9073", "0|"}}},
        {"DARefund",
         "insert into DoctorAdviceBook(ID,InpatientSN) values (9081,'Z9080');"
         "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate) values"
         "(9081,9081,'2024-05-03'),(9082,9081,'2024-05-04');",
         {"2024-05-05", "6", "拒绝", "9081"},
         {{"select IsRed,RedDate,RedPersonnelID,RedCause from "
           "DoctorAdviceExecute where ID=9081",
           "1|2024-05-05|6|拒绝"},
          {"select IsRed,RedDate from DoctorAdviceExecute where ID=9082", "0|"}}},
        {"DADrugRefundSend",  // the ID list in the quoted form of the batch screens
         "insert into DoctorAdviceDrugRedSend(ID,HandleSN) values (77,'R77');"
         "insert into DoctorAdviceBook(ID,InpatientSN) values (9091,'Z9090'),(9092,'Z9090');"
         "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate,IsSend,IsRed,RedDate) values"
         "(9091,9091,'2024-05-03',1,1,'2024-05-06'),(9092,9092,'2024-05-03',1,1,'2024-05-06'),"
         "(9093,9091,'2024-05-04',1,1,'2024-05-07');",
         {"77", "2024-05-06", "'9091'"},
         {{"select IsRedSend,RedSendID from DoctorAdviceExecute where ID=9091", "1|77"},
          {"select IsRedSend,RedSendID from DoctorAdviceExecute where ID=9092", "0|"},
          {"select IsRedSend,RedSendID from DoctorAdviceExecute where ID=9093", "0|"}}},
        {"SurgeryRefund",
         "insert into SurgeryBook(ID,HandleSN) values (9101,'S9101'),(9102,'S9102');"
         "insert into SurgeryBookItem(ID,MainID,Code) values "
         "(9101,9101,'F1'),(9102,9101,'F2'),(9103,9102,'F1');",
         {"2024-05-08", "6", "取消手术", "9101, 9102"},
         {{"select IsRed,RedCause from SurgeryBookItem where ID in (9101,9102) order by ID",
           "1|取消手术,1|取消手术"},
          {"select IsRed from SurgeryBookItem where ID=9103", "0"},
          {"select IsRed from SurgeryBook where ID=9101", "1"},
          {"select IsRed from SurgeryBook where ID=9102", "0"}}},
    };
    // The cases run in table order against the same server, so rows from earlier cases are still
    // present when later ones run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        site.ExecUnchecked(c.fixture);
        const Answer a = Update(c.op, c.params);
        // Fatal on purpose: the row checks below mean nothing if the operation failed. It also
        // ends the whole table, so the cases after it do not run.
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        // A successful update answers with its status alone. The inserts further down answer with
        // two elements, the second being a new id.
        EXPECT_EQ(a.out.size(), 1u);
        // These checks are not fatal, so one run reports each wrong row of the case together with
        // its query.
        for (const auto& [query, expected] : c.expect)
            EXPECT_EQ(site.Rows(query), expected) << query;
    }
}

// A charge may be cancelled only while no stock-take has counted its prescription. After that the
// same charge can still be refunded, and the test covers both outcomes on one set of rows.
TEST_F(Operations, ClinicChargeCancelIsRefusedOnceAStockTakeCountedThePrescription) {
    // The prescription is charged and tied to charge 9201 but carries no stock-take mark yet. That
    // mark has to come from the server itself in the next step.
    site.ExecUnchecked(
        "insert into ClinicDrugstoreCheck(ID,HandleSN) values (9201,'K9201');"
        "insert into ClinicCharge(ID,HandleSN) values (9201,'C9201');"
        "insert into ClinicChargeItem(ID,MainID,Code) values (9201,9201,'X0001');"
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsCharge,ChargeID) values"
        "(9201,'P9201','V9','西成药处方',1,9201);");
    // InitRs for stock-take 9201 marks the charged prescription as counted, by setting IsCheckOut
    // and storing the stock-take's id in CheckOutID.
    ASSERT_TRUE(
        protocol::IsSuccess(site.Call("InitRs", {S("ClinicDrugstoreCheck"), S("9201")}).out));
    // Confirms the precondition of the refusal. Without this mark the cancellation below would be
    // an ordinary one, and its failure would point to the wrong place.
    ASSERT_EQ(site.Rows("select IsCheckOut,CheckOutID from ClinicRecipe where ID=9201"), "1|9201");

    // The values have the same form as in the successful ClinicChargeCancel case, so the
    // stock-take mark is what makes the difference.
    const Answer a = Update("ClinicChargeCancel", {"5", "2024-05-09", "收错", "9201", "9201"});
    EXPECT_EQ(Message(a), "收费对应处方药品经过盘点，无法取消收费，只能退费");
    // The charge, its line and the prescription must all keep their seeded state, because a
    // refusal may not leave a half-cancelled bill.
    EXPECT_EQ(site.Value("select IsRed from ClinicCharge where ID=9201"), "0");
    EXPECT_EQ(site.Rows("select IsRed,RedCause from ClinicChargeItem where ID=9201"), "0|");
    EXPECT_EQ(site.Rows("select IsCharge,IsRed from ClinicRecipe where ID=9201"), "1|0");

    // A refund is still possible.
    ASSERT_TRUE(protocol::IsSuccess(
        Update("ClinicChargeRed", {"5", "2024-05-09", "退费", "9201", "9201"}).out));
    // 2 is the refund mark. A cancellation would have left 1 here.
    EXPECT_EQ(site.Value("select IsRed from ClinicCharge where ID=9201"), "2");
}

// ---------------------------------------------------------------------------------------------
// Doctor's orders.

TEST_F(Operations, DAProofreadAuditsDrugOrdersOnlyWhenAutoAuditDrugIsOn) {
    // Order 9301 is the parent of its own group and 9302 its member. The other rows each differ in
    // one respect: 9303 is a nursing fee and not a drug, 9304 is not listed in the call, 9305
    // belongs to stay Z9399, and 9306 already has State 1. Orders 9311 and 9312 wait for the
    // second half of the test.
    site.ExecUnchecked(
        "insert into DoctorAdviceBook(ID,ParentID,IsParent,InpatientSN,ChargeKind,State) values"
        "(9301,9301,1,'Z9300','西药',0),(9302,9301,0,'Z9300','西药',0),(9303,null,0,'Z9300','"
        "护理费',0),"
        "(9304,null,0,'Z9300','西药',0),(9305,null,0,'Z9399','中草药',0),(9306,null,0,'Z9300','"
        "治疗费',1),"
        "(9311,null,0,'Z9300','中成药',0),(9312,null,0,'Z9300','检查费',0);");
    // The server's copy of the common settings starts with AutoAuditDrug off.
    ASSERT_TRUE(
        protocol::IsSuccess(Update("DAProofread", {"护士甲", "Z9300", "9301,9303,9305,9306"}).out));
    // Reads State, IsAudit and Proofreader in that order; the id is appended for each check.
    const std::string row = "select State,IsAudit,Proofreader from DoctorAdviceBook where ID=";
    // A western drug is proofread but stays unaudited while the setting is off.
    EXPECT_EQ(site.Rows(row + "9301"), "1|0|护士甲");
    EXPECT_EQ(site.Rows(row + "9302"), "1|0|护士甲");  // a member of the listed group
    // A nursing fee is no drug, so proofreading sets IsAudit at once even with AutoAuditDrug off.
    EXPECT_EQ(site.Rows(row + "9303"), "1|1|护士甲");
    EXPECT_EQ(site.Rows(row + "9304"), "0|0|");
    EXPECT_EQ(site.Rows(row + "9305"), "0|0|");  // another stay
    EXPECT_EQ(site.Rows(row + "9306"), "1|0|");  // proofread before
    EXPECT_EQ(site.Value("select ProofreadDate from DoctorAdviceBook where ID=9301"), Today());

    // The changed row alone is not enough, because the server works from its own copy of the
    // settings. The GetCommonSets call that follows makes it take up the new value.
    site.ExecUnchecked("update ControlCommon set AutoAuditDrug=1");
    ASSERT_TRUE(protocol::IsSuccess(CallOnce(site.port(), "GetCommonSets").out));
    // Order 9311 is a Chinese patent drug and shows the effect of the setting: 9301 got IsAudit 0
    // before, this one gets 1. Order 9312 is an examination fee and is audited under either
    // setting.
    ASSERT_TRUE(protocol::IsSuccess(Update("DAProofread", {"护士乙", "Z9300", "9311,9312"}).out));
    EXPECT_EQ(site.Rows(row + "9311"), "1|1|护士乙");
    EXPECT_EQ(site.Rows(row + "9312"), "1|1|护士乙");
}

// Executing orders for a day must be repeatable, must skip orders that are not in force on that
// day, and must move each order to the state that follows from its kind and end date.
TEST_F(Operations, DAExecRecordsOneExecutionPerOrderAndDayAndMovesTheStates) {
    site.ExecUnchecked(
        "insert into BookInpatient(HandleSN,Name) values ('Z9400','测试');"
        "insert into DoctorAdviceBook(ID,ParentID,InpatientSN,KindID,State,BeginDate,EndDate) "
        "values"
        "(9401,9401,'Z9400',1,1,'2024-06-01',''),"            // long-running: in force, goes to 2
        "(9402,null,'Z9400',2,1,'2024-06-10',''),"            // temporary: ends with its execution
        "(9403,null,'Z9400',1,2,'2024-06-01','2024-06-10'),"  // ends that day
        "(9404,9401,'Z9400',1,1,'2024-06-01',''),"            // group member of 9401
        "(9405,null,'Z9400',1,0,'2024-06-01',''),"            // not proofread
        "(9406,null,'Z9400',1,1,'2024-06-11',''),"            // begins later
        "(9407,null,'Z9400',1,2,'2024-06-01','2024-06-05'),"  // ended before
        "(9408,null,'Z9400',1,1,'2024-06-01','');");          // not listed
    // The second run sends identical values. It has to succeed without adding anything, which the
    // execution counts of 1 below confirm.
    for (int run = 0; run < 2; ++run) {
        // The values are the executing person, the day, the stay and the order ids. 9404 is left
        // out because it should come in through its parent 9401; 9408 is left out and should stay
        // as it is.
        const Answer a =
            Update("DAExec", {"31", "2024-06-10", "Z9400", "9401,9402,9403,9405,9406,9407"});
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    }
    // Each entry holds the order id, the number of executions on 2024-06-10 and "State|EndDate"
    // afterwards. The end date decides between similar orders: 9403 ends on the day itself, so it
    // is executed and moves from 2 to 3, while 9407 ended on 2024-06-05 and gets no execution and
    // no change.
    const std::vector<std::tuple<int, const char*, const char*>> expected = {
        {9401, "1", "2|"},           {9402, "1", "3|2024-06-10"}, {9403, "1", "3|2024-06-10"},
        {9404, "1", "2|"},           {9405, "0", "0|"},           {9406, "0", "1|"},
        {9407, "0", "2|2024-06-05"}, {9408, "0", "1|"},
    };
    for (const auto& [id, execs, state] : expected) {
        const std::string i = std::to_string(id);
        // Counting by day, person and order together shows a duplicate from the second run as 2
        // and an execution stored under another day or person as 0.
        EXPECT_EQ(
            site.Value("select count(*) from DoctorAdviceExecute where ExecDate='2024-06-10' and "
                       "ExecuterID=31 "
                       "and DoctorAdviceID=" +
                       i),
            execs)
            << id;
        EXPECT_EQ(site.Rows("select State,EndDate from DoctorAdviceBook where ID=" + i), state)
            << id;
    }
}

// The first value chooses the scope: the word "all" ends the orders of the stay, an id ends that
// order with its group. The two forms also treat the current state differently, as the
// expectations show.
TEST_F(Operations, DAEndEndsTheStayOrOneOrderWithItsGroup) {
    // Stay Z9500 has one order in each state from 0 to 3, with an older name on the one that has
    // already ended. Stay Z9510 has a group of two and a separate order that must survive.
    site.ExecUnchecked(
        "insert into DoctorAdviceBook(ID,ParentID,InpatientSN,State,PersonnelEnd) values"
        "(9501,null,'Z9500',1,null),(9502,null,'Z9500',2,null),(9503,null,'Z9500',0,null),"
        "(9504,null,'Z9500',3,'旧'),(9505,null,'Z9599',1,null),"
        "(9511,9511,'Z9510',0,null),(9512,9511,'Z9510',3,'旧'),(9513,null,'Z9510',1,null);");
    // With "all", states 1 and 2 become 3. Order 9503 in state 0 is left alone, 9504 keeps its
    // earlier name because it had ended before, and 9505 belongs to another stay.
    ASSERT_TRUE(protocol::IsSuccess(Update("DAEnd", {"all", "医生乙", "Z9500"}).out));
    const std::string row = "select State,PersonnelEnd,EndDate from DoctorAdviceBook where ID=";
    const std::string today = Today();
    EXPECT_EQ(site.Rows(row + "9501"), "3|医生乙|" + today);
    EXPECT_EQ(site.Rows(row + "9502"), "3|医生乙|" + today);
    EXPECT_EQ(site.Rows(row + "9503"), "0||");
    EXPECT_EQ(site.Rows(row + "9504"), "3|旧|");
    EXPECT_EQ(site.Rows(row + "9505"), "1||");

    // The form with an id does not look at the state: 9511 ends from state 0, and group member
    // 9512, ended earlier, has its old name replaced. Order 9513 of the same stay is outside the
    // group and keeps state 1.
    ASSERT_TRUE(protocol::IsSuccess(Update("DAEnd", {"9511", "医生丙", "Z9510"}).out));
    EXPECT_EQ(site.Rows(row + "9511"), "3|医生丙|" + today);
    EXPECT_EQ(site.Rows(row + "9512"), "3|医生丙|" + today);
    EXPECT_EQ(site.Rows(row + "9513"), "1||");
}

// An audit result of 1 stamps the orders and leaves them in force; 2 stamps them and ends them as
// well. Only orders still waiting with IsAudit 0 are touched.
TEST_F(Operations, DADrugAuditStampsWaitingOrdersAndAFailedAuditEndsThem) {
    // 9602 is a group member of 9601, 9603 was audited before, and 9604 waits but is not listed.
    // Stay Z9610 is kept for the failed audit.
    site.ExecUnchecked(
        "insert into DoctorAdviceBook(ID,ParentID,InpatientSN,State,IsAudit) values"
        "(9601,9601,'Z9600',1,0),(9602,9601,'Z9600',1,0),(9603,null,'Z9600',1,1),(9604,null,'Z9600'"
        ",1,0),"
        "(9611,null,'Z9610',1,0),(9612,null,'Z9610',1,0);");
    // The values are the audit date, the auditor, the memo, the result and the order ids.
    ASSERT_TRUE(protocol::IsSuccess(
        Update("DADrugAudit", {"2024-06-12", "8", "合理", "1", "9601,9603"}).out));
    // Six columns are read, so an untouched waiting order appears as "1|0" followed by four empty
    // columns.
    const std::string row =
        "select State,IsAudit,AuditDate,AuditorID,AuditMemo,PersonnelEnd from DoctorAdviceBook "
        "where ID=";
    EXPECT_EQ(site.Rows(row + "9601"), "1|1|2024-06-12|8|合理|");
    EXPECT_EQ(site.Rows(row + "9602"), "1|1|2024-06-12|8|合理|");
    // Listed in the call, but audited earlier, so its empty date, auditor and memo are not filled
    // in afterwards.
    EXPECT_EQ(site.Rows(row + "9603"), "1|1||||");
    EXPECT_EQ(site.Rows(row + "9604"), "1|0||||");

    ASSERT_TRUE(protocol::IsSuccess(
        Update("DADrugAudit", {"2024-06-12", "8", "剂量过大", "2", "9611"}).out));
    // A failed audit sets IsAudit to 2 and State to 3, and the server writes a fixed text (audit
    // not passed) where DAEnd would put a person's name.
    EXPECT_EQ(site.Rows(row + "9611"), "3|2|2024-06-12|8|剂量过大|审核不通过");
    // The order ends on the current day, not on the audit date 2024-06-12 sent with the call.
    EXPECT_EQ(site.Value("select EndDate from DoctorAdviceBook where ID=9611"), Today());
    EXPECT_EQ(site.Rows(row + "9612"), "1|0||||");
}

// ---------------------------------------------------------------------------------------------
// Server-side inserts.

TEST_F(Operations, EmrInpatientNumbersTheDocumentsOfAClassWithinAStay) {
    // Two decoys for the numbering: 121105 is of the same class but in another stay, 131101 is in
    // this stay but of another class. If either were counted, the first new document would not get
    // 121101.
    site.ExecUnchecked(
        "insert into EmrInpatient(HandleSN,InpatientSN,Code) values "
        "('x','Z9799','121105'),('y','Z9700','131101');"
        "insert into BookInpatient(HandleSN,Name) values ('Z9700','病历甲');");
    // The numbering relies on this class being in the demo data. Without it the inserts below
    // would be refused as an unknown class.
    ASSERT_EQ(site.Value("select Name from DictEmrKind where Code='120000'"),
              "病程记录");  // the demo's class
    const std::string serial_day = site.Value("select CONVERT(varchar(8),GETDATE(),112)");
    std::vector<long long> serials;
    // The same request is sent twice with class code 120001. Each call must add a document of its
    // own, the first coded 121101 and the second 121102.
    for (const char* expected : {"121101", "121102"}) {
        const Answer a = Insert("EmrInpatient", {"120001", "Z9700", "首次病程记录", "医生甲"});
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        // An insert answers with its status and the new row's id, and the id is used for each
        // check that follows.
        ASSERT_EQ(a.out.size(), 2u);
        const std::string id = a.out[1].Text;
        EXPECT_EQ(site.Rows("select Code,Name,Author,InpatientSN from EmrInpatient where ID=" + id),
                  std::string(expected) + "|首次病程记录|医生甲|Z9700");
        EXPECT_EQ(site.Value(
                      "select CONVERT(varchar(10),RecordTime,23) from EmrInpatient where ID=" + id),
                  Today());
        // Today's serials, one after the other (the demo's documents took the first ones).
        const std::string serial = site.Value("select HandleSN from EmrInpatient where ID=" + id);
        EXPECT_EQ(serial.substr(0, 8), serial_day);
        // The whole serial is kept as one number, day digits included, so that the two can be
        // compared by plain arithmetic.
        serials.push_back(std::stoll(serial));
    }
    // Exactly one serial per document: a gap would mean that a call drew more than one.
    EXPECT_EQ(serials[1], serials[0] + 1);
}

// FirstID ties the versions of a document together. A new document points to itself, and each
// later version points to the first one, not to the version it was made from.
TEST_F(Operations, EmrInpatientKeepsVersionsOfADocumentAndRefusesUnknownStaysAndClasses) {
    // A class of its own keeps the demo's documents out of this test.
    site.ExecUnchecked(
        "insert into BookInpatient(HandleSN,Name) values ('Z9710','病历乙');"
        "insert into DictEmrKind(Code,Name) values ('150000','会诊记录');");
    // From the class: a document of its own; from that document's code: its versions.
    const Answer first = Insert("EmrInpatient", {"150000", "Z9710", "出院小结", "医生甲"});
    ASSERT_TRUE(protocol::IsSuccess(first.out)) << Message(first);
    const std::string id1 = first.out[1].Text;
    EXPECT_EQ(site.Value("select FirstID from EmrInpatient where ID=" + id1), id1);
    // The code the server gave the document, unlike the class code sent at first, is what marks
    // the next request as a new version.
    const std::string code1 = site.Value("select Code from EmrInpatient where ID=" + id1);
    const Answer second = Insert("EmrInpatient", {code1, "Z9710", "出院小结", "医生甲"});
    ASSERT_TRUE(protocol::IsSuccess(second.out)) << Message(second);
    const std::string id2 = second.out[1].Text;
    // A version is a new row; the earlier text is not overwritten.
    EXPECT_NE(id2, id1);
    EXPECT_EQ(site.Value("select FirstID from EmrInpatient where ID=" + id2), id1);
    const std::string code2 = site.Value("select Code from EmrInpatient where ID=" + id2);
    // Starting from the second version tells a reference to the first document apart from a chain:
    // a chain would give id2 here.
    const Answer third = Insert("EmrInpatient", {code2, "Z9710", "出院小结", "医生甲"});
    ASSERT_TRUE(protocol::IsSuccess(third.out)) << Message(third);
    EXPECT_EQ(site.Value("select FirstID from EmrInpatient where ID=" + third.out[1].Text), id1);
    // The same code of another stay starts nothing there.
    site.ExecUnchecked("insert into BookInpatient(HandleSN,Name) values ('Z9711','病历丙');");
    // Version look-up stays within the stay. Z9711 has no document with this code, so the new row
    // becomes its own first version and does not join the documents of Z9710.
    const Answer other = Insert("EmrInpatient", {code1, "Z9711", "出院小结", "医生甲"});
    ASSERT_TRUE(protocol::IsSuccess(other.out)) << Message(other);
    EXPECT_EQ(site.Value("select FirstID from EmrInpatient where ID=" + other.out[1].Text),
              other.out[1].Text);

    // Taken after the successful inserts, so that any row added by the two refused calls shows up
    // as a difference.
    const std::string before = site.Value("select count(*) from EmrInpatient");
    // Each entry has one wrong value, an unknown stay or an unknown class, so each message can be
    // traced to its own check.
    const struct {
        std::vector<std::string> in;
        const char* message;
    } refused[] = {
        {{"150000", "Z0000404", "出院小结", "医生甲"}, "住院编号不存在"},
        {{"990000", "Z9710", "出院小结", "医生甲"}, "病历类别不存在"},
    };
    for (const auto& r : refused) {
        const Answer a = Insert("EmrInpatient", r.in);
        EXPECT_FALSE(protocol::IsSuccess(a.out));
        EXPECT_EQ(Message(a), r.message);
    }
    EXPECT_EQ(site.Value("select count(*) from EmrInpatient"), before);
}

// Registers a patient who comes without a registration. Four values are sent, and the server adds
// the serial, the insurance kind and the register kind itself.
TEST_F(Operations, RecipeGHRegistersAVisitWithoutRegistrationFee) {
    // Read before the call, to show later that the answered id belongs to a new row.
    const std::string before = site.Value("select max(ID) from ClinicRegister");
    // The day's next serial: the demo may have registered visits today already.
    const std::string taken = site.Value(
        "select case when SnDate=CONVERT(varchar(10),GETDATE(),23) then SnSeed else 0 end from "
        "ControlSn where sntable='ClinicRegister'");
    // The stored seed counts only if it was last used today; otherwise numbering restarts and the
    // next number is 1. A seed of 7 from today gives "8", the same seed from yesterday gives "1".
    std::string next = std::to_string(std::stoi(taken) + 1);
    // Pads to at least four digits: "8" gets three zeros and becomes "0008". The size test comes
    // first because size() is unsigned, and 4 minus a length of 5 would wrap to a huge count.
    next.insert(0, next.size() < 4 ? 4 - next.size() : 0, '0');
    const Answer a = Insert("RecipeGH", {"王五", "1", "5", "2024-06-13 09:00:00"});
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    const std::string id = a.out[1].Text;
    EXPECT_GT(std::stoll(id), std::stoll(before));
    // The first four columns come back as sent. YbKindID 2 and the kind 免挂号 (no registration) were
    // not in the call; the server supplies them.
    EXPECT_EQ(site.Rows("select Name,SexID,PersonnelID,RegisterDate,YbKindID,RegisterKind from "
                        "ClinicRegister where ID=" +
                        id),
              "王五|1|5|2024-06-13 09:00:00|2|免挂号");
    const std::string prefix =
        site.Value("select SnPre from ControlSn where sntable='ClinicRegister'");
    // The serial is the current day, the prefix from ControlSn and the padded number, such as
    // 20240613, the prefix, then 0008. Its day is the database's and does not follow the register
    // date that was sent.
    EXPECT_EQ(site.Value("select HandleSN from ClinicRegister where ID=" + id),
              site.Value("select CONVERT(varchar(8),GETDATE(),112)") + prefix + next);
    // The serial must also be free of duplicates among the visits that the demo already holds.
    EXPECT_EQ(site.Value("select count(*) from ClinicRegister where HandleSN=(select HandleSN from "
                         "ClinicRegister where ID=" +
                         id + ")"),
              "1");
}

// Turns a purchase receipt into a warehouse issue with all its items, and covers both the
// successful path and a receipt that cannot be found.
TEST_F(Operations, BuyToOutIssuesAWholeReceiptAndFailsWithoutOne) {
    // The second item has no location, to check that a null is carried over as null.
    site.ExecUnchecked(
        "insert into WarehouseIn(ID,HandleSN,Kind,WarehouseKindID,WarehouseID) values "
        "(9801,'I9801','采购入库',2,2);"
        "insert into WarehouseInItem(ID,MainID,Code,LocationID,Quantity) values"
        "(9801,9801,'Z0001',3,10),(9802,9801,'Z0002',null,4);");
    // The values are the issue date, the serial of the receipt, the destination and the person.
    // The warehouse and its kind are not sent; they come from the receipt, which is why both are 2
    // below.
    const Answer a = Insert("BuyToOut", {"2024-06-14", "I9801", "11", "5"});
    ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
    // The answer does not carry the id of the issue, so the row is found by the memo, into which
    // the server writes the receipt's serial.
    const std::string out_id =
        site.Value("select ID from WarehouseOut where Memo='采购入库单I9801整单出库'");
    ASSERT_FALSE(out_id.empty());
    EXPECT_EQ(site.Rows("select CONVERT(varchar(10),OutDate,23),Destination,Kind,WarehouseID,"
                        "PersonnelID,WarehouseKindID from WarehouseOut where ID=" +
                        out_id),
              "2024-06-14|11|内部出库|2|5|2");
    // A null location is printed as "-" to tell it apart from an empty text, and the cast is
    // needed because "-" cannot stand in for an integer. With ":" between columns, the two rows
    // read Z0001:3:10 and Z0002:-:4.
    EXPECT_EQ(site.Rows("select Code,isnull(cast(LocationID as varchar(10)),'-'),Quantity from "
                        "WarehouseOutItem where MainID=" +
                            out_id + " order by Code",
                        ":"),
              "Z0001:3:10,Z0002:-:4");
    // The answer is the identity of the last item inserted.
    EXPECT_EQ(a.out[1].Text,
              site.Value("select max(ID) from WarehouseOutItem where MainID=" + out_id));

    // No such receipt (a quote in the serial stays inside its literal): nothing is written, the
    // serial is used up all the same.
    const std::string outs = site.Value("select count(*) from WarehouseOut");
    // Read after the successful issue, so the difference below comes from the failing call alone.
    const std::string seed =
        site.Value("select SnSeed from ControlSn where sntable='WarehouseOut'");
    EXPECT_EQ(Message(Insert("BuyToOut", {"2024-06-14", "I'9801", "11", "5"})), "采购入库单不存在");
    EXPECT_EQ(site.Value("select count(*) from WarehouseOut"), outs);
    EXPECT_EQ(site.Value("select SnSeed from ControlSn where sntable='WarehouseOut'"),
              std::to_string(std::stoi(seed) + 1));
}

// ---------------------------------------------------------------------------------------------
// Look-ups.

TEST_F(Operations, GetStringsAnswersTheNamedColumnsOfTheFirstRow) {
    // The balance look-up depends on these amounts: two prepayments of 500 and 300, and one order
    // at price 30 with quantity 2 that was executed on two days.
    site.ExecUnchecked(
        "insert into EmrInpatient(InpatientSN,Code,Emr) values "
        "('Z9900','129001','<doc>病程</doc>');"
        "insert into BookInpatient(HandleSN,Name) values ('Z9900','住院甲');"
        "insert into InpatientPrepay(InpatientSN,Amount) values ('Z9900',500),('Z9900',300);"
        "insert into DoctorAdviceBook(ID,InpatientSN,ChargeKind,Code,Price,QuantityFact) values"
        "(9901,'Z9900','护理费','F0012',30,2);"
        "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values "
        "(9901,'2024-06-01'),(9901,'2024-06-02');"
        "insert into BaseImagingReportTemplate(HandleSN,Name,CheckView,Diagnosis) values"
        "('T9001','胸片正常','双肺纹理清晰','心肺未见异常');"
        "insert into DictNcYbCountySet(ID,Name,Line,Proportion,HighProportion,PartProportion) "
        "values"
        "(9001,'测试县',300,0.6,0.8,0.5);");
    struct Case {
        const char* op;
        std::vector<std::string> params;
        std::vector<std::string> expected;
    };
    // A look-up that finds no row still succeeds and answers each of its columns as an empty text,
    // so a caller can index the answer without counting first. ChineseCode with "Py" gives the
    // pinyin initials: 张三 (Zhang San) becomes ZS.
    const std::vector<Case> cases = {
        {"EmrInpatient", {"Z9900", "129001"}, {"<doc>病程</doc>"}},
        {"EmrInpatient", {"Z9900", "129002"}, {""}},
        {"ImagingReportTemplate", {"T9001"}, {"双肺纹理清晰", "心肺未见异常"}},
        {"ImagingReportTemplate", {"T0000"}, {"", ""}},
        {"ChineseCode", {"张三", "Py"}, {"ZS"}},
        {"InpatientBalance", {"Z9999"}, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        const Answer a = Op("GetStrings", c.op, c.params, 2);
        ASSERT_TRUE(protocol::IsSuccess(a.out)) << Message(a);
        // One more than the expected values, because element 0 is the status. This must be fatal,
        // since the loop below indexes up to that size.
        ASSERT_EQ(a.out.size(), c.expected.size() + 1);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(a.out[i + 1].DataKind, protocol::DKString);
            EXPECT_EQ(a.out[i + 1].Text, c.expected[i]) << i;
        }
    }
    // Numbers come as their text.
    const Answer balance = Op("GetStrings", "InpatientBalance", {"Z9900"}, 2);
    // Guards the indexing below; a failed answer would be shorter.
    ASSERT_EQ(balance.out.size(), 4u) << Message(balance);
    // Compared as numbers because the text form of a decimal may vary. The prepayments add up to
    // 500 + 300 = 800.
    EXPECT_DOUBLE_EQ(std::stod(balance.out[1].Text), 800);
    // Price times quantity for each execution: 30 * 2 * 2 days = 120.
    EXPECT_DOUBLE_EQ(std::stod(balance.out[2].Text), 120);
    // What is left of the prepayments: 800 - 120 = 680.
    EXPECT_DOUBLE_EQ(std::stod(balance.out[3].Text), 680);
    // Written in lower case here and as NcYbSet in the refusal test, so operation names are
    // matched without regard to case.
    const Answer county = Op("GetStrings", "ncybset", {"9001"}, 2);
    ASSERT_EQ(county.out.size(), 5u) << Message(county);
    const double expected[] = {300, 0.6, 0.8, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(std::stod(county.out[static_cast<std::size_t>(i) + 1].Text), expected[i]);
}

TEST_F(Operations, GetNumeralsAndGetBoolAnswerOneValue) {
    // The version numbers 2, 3, 5, 7 and 11 are chosen so that a sum shows which prescriptions
    // went into it. The two stays differ only in the sign of the price, and the stock-takes are a
    // mix of finished and unfinished ones.
    site.ExecUnchecked(
        "insert into ClinicRecipe(HandleSN,ClinicSN,RecipeKind,IsFinish,IsCharge,VerNo) values"
        "('a','V9001','西成药处方',1,0,2),('b','V9001','西成药处方',1,0,3),('c','V9001','"
        "西成药处方',1,1,5),"
        "('d','V9001','西成药处方',0,0,7),('e','V9001','中草药处方',1,0,11);"
        "insert into BookInpatient(HandleSN,Name) values ('Z9910','甲'),('Z9911','乙');"
        "insert into DoctorAdviceBook(ID,InpatientSN,ChargeKind,Code,Price,QuantityFact) values"
        "(9910,'Z9910','护理费','F0012',-30,1),(9911,'Z9911','护理费','F0012',30,1);"
        "insert into DoctorAdviceExecute(DoctorAdviceID,ExecDate) values "
        "(9910,'2024-06-01'),(9911,'2024-06-01');"
        "insert into WarehouseCheck(WarehouseID,IsFinish) values (1,0),(2,1);"
        "insert into ClinicDrugstoreCheck(DrugKindID,IsFinish) values (2,0),(3,1);"
        "insert into WardDrugstoreCheck(DrugKindID,IsFinish) values (3,0);");
    struct NumCase {
        const char* op;
        std::vector<std::string> params;
        int expected;
    };
    // RecipeVerNo adds up VerNo over finished, uncharged prescriptions: 2 + 3 = 5 for the named
    // kind, since 5 is already charged and 7 unfinished. 所有处方 (all prescriptions) also takes in
    // the herbal one: 2 + 3 + 11 = 16. No match gives 0. CheckInpatientOut answers 1 for the stay
    // whose cost is -30 and 0 for the one at 30.
    for (const auto& c : std::vector<NumCase>{{"RecipeVerNo", {"V9001", "西成药处方"}, 5},
                                              {"RecipeVerNo", {"V0000", "西成药处方"}, 0},
                                              {"RecipeVerNo", {"V9001", "所有处方"}, 16},
                                              {"CheckInpatientOut", {"Z9910"}, 1},
                                              {"CheckInpatientOut", {"Z9911"}, 0}}) {
        SCOPED_TRACE(c.op);
        const Answer a = Op("GetNumerals", c.op, c.params, 2);
        ASSERT_EQ(a.out.size(), 2u) << Message(a);
        // Unlike GetStrings, the value arrives typed, so the kind is checked before the number.
        EXPECT_EQ(a.out[1].DataKind, protocol::DKInteger);
        EXPECT_EQ(a.out[1].Number, c.expected);
    }
    struct BoolCase {
        const char* op;
        const char* id;
        bool expected;
    };
    // True means an unfinished stock-take exists for the id; a finished one and none at all both
    // give false. Kind 3 is finished in the clinic table but open in the ward table, so the two
    // must not be mixed up. The quoted '1' is accepted like the plain 1.
    for (const auto& c : std::vector<BoolCase>{{"IsWarehouseChecking", "1", true},
                                               {"IsWarehouseChecking", "2", false},
                                               {"IsWarehouseChecking", "'1'", true},
                                               {"IsClinicDrugstoreChecking", "2", true},
                                               {"IsClinicDrugstoreChecking", "3", false},
                                               {"IsWardDrugstoreChecking", "3", true},
                                               {"iswarddrugstorechecking", "1", false}}) {
        SCOPED_TRACE(std::string(c.op) + " " + c.id);
        const Answer a = Op("GetBool", c.op, {c.id}, 2);
        ASSERT_EQ(a.out.size(), 2u) << Message(a);
        EXPECT_EQ(a.out[1].DataKind, protocol::DKBool);
        EXPECT_EQ(a.out[1].AsBool(), c.expected);
    }
    // Finishing the stock-take ends it.
    site.ExecUnchecked("update WarehouseCheck set IsFinish=1 where WarehouseID=1");
    // at(1) throws if the answer is a failure without a value, so a refused call cannot pass for
    // false.
    EXPECT_FALSE(Op("GetBool", "IsWarehouseChecking", {"1"}, 2).out.at(1).AsBool());
}

// The command succeeds for any name tried here, even an empty one, and answers a stream with
// nothing in it.
TEST_F(Operations, GetSpRsAnswersAnEmptyStreamWhateverTheName) {
    for (const char* name : {"AnyName", ""}) {
        const Answer a = site.Call("GetSpRs", {S(name), S("x"), S("y")});
        ASSERT_EQ(a.out.size(), 2u) << Message(a);
        EXPECT_EQ(a.out[1].DataKind, protocol::DKStream);
        EXPECT_EQ(a.out[1].Size, 0);
        EXPECT_TRUE(a.out[1].Text.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals.

TEST(IdList, AcceptsIntegersAndQuotedIntegersOnly) {
    // Accepted text comes back exactly as given, with its blanks and quotes, because the result is
    // meant to be placed into a statement and not parsed again.
    for (const char* ok : {"1", "12,13", "'12','13'", " 1 , 2 ", "-1", "'7'"}) {
        EXPECT_EQ(server::RequireIdList(ok), ok);
    }
    // Covers blank text, missing numbers around a comma, unpaired quotes, other number formats and
    // appended SQL. Quotes belong around each number, so '1,2' in one pair is refused, and so is
    // the last entry, a full-width digit that merely looks like 1.
    for (const char* bad : {"", " ", "1;drop table x", "1,", ",1", "'1", "1'", "1 2", "0x10", "1.5",
                            "''", "1 or 1=1", "1)", "1--", "'1,2'", "１"}) {
        EXPECT_THROW(server::RequireIdList(bad), server::CommandError) << bad;
    }
    // The second argument limits how many ids may be given: one passes, two are refused even
    // though the list itself is well formed.
    EXPECT_EQ(server::RequireIdList("'5'", 1), "'5'");
    EXPECT_THROW(server::RequireIdList("1,2", 1), server::CommandError);
}

// Ids are placed in the statement without quotes, so they have to be checked before anything runs.
// The test sends malformed ids to each listed operation and then compares whole tables with their
// state from before.
TEST_F(Operations, ValuesPlacedUnquotedMustBeIdsAndNothingRunsOtherwise) {
    // One order and one execution with id 9951, the number used in several of the malformed
    // values, so a statement that did run would have a row to change.
    site.ExecUnchecked(
        "insert into DoctorAdviceBook(ID,InpatientSN,State,IsAudit) values (9951,'Z9950',0,0);"
        "insert into DoctorAdviceExecute(ID,DoctorAdviceID,ExecDate) values "
        "(9951,9951,'2024-06-01');");
    // Reads the whole table, not just the seeded row, because a condition such as "or (1=1" would
    // reach other orders too. The fixed sort order makes the two texts comparable.
    const std::string orders =
        "select ID,State,IsAudit,PersonnelEnd from DoctorAdviceBook order by ID";
    const std::string execs =
        "select ID,IsSend,IsRed,IsRedSend from DoctorAdviceExecute order by ID";
    const std::string before_orders = site.Rows(orders), before_execs = site.Rows(execs);
    // What a pasted "drop table" would take.
    const std::string lists = site.Value("select count(*) from DictList");
    // InitRs is among the refused calls, and this count shows that it created no stock-take items.
    const std::string items = site.Value("select count(*) from ClinicDrugstoreCheckItem");
    // Besides pasted SQL the list has plain slips: nothing at all, a trailing comma and an
    // unclosed quote.
    for (const char* bad : {"1;drop table DictList", "9951) or (1=1", "", "9951,", "'9951"}) {
        SCOPED_TRACE(bad);
        const std::string b = bad;
        // The malformed value takes the place of the id in each operation while the other values
        // are well formed, so the id is the only reason to refuse.
        const std::vector<std::pair<const char*, std::vector<std::string>>> calls = {
            {"DAProofread", {"p", "Z9950", b}},
            {"DAEnd", {b, "p", "Z9950"}},
            {"DADrugAudit", {"2024-06-01", "1", "m", "2", b}},
            {"DAExec", {"1", "2024-06-01", "Z9950", b}},
            {"DADrugSend", {"1", "2024-06-01", b}},
            {"DARefund", {"2024-06-01", "1", "c", b}},
            {"DADrugRefundSend", {"1", "2024-06-01", b}},
            {"SurgeryRefund", {"2024-06-01", "1", "c", b}},
        };
        // The exact message (invalid parameter) matters: a database syntax error would also be a
        // failure, but it would mean that the statement had already been sent.
        for (const auto& [op, params] : calls)
            EXPECT_EQ(Message(Update(op, params)), "参数不合法") << op;
        for (const char* op :
             {"IsWarehouseChecking", "IsClinicDrugstoreChecking", "IsWardDrugstoreChecking"}) {
            EXPECT_EQ(Message(Op("GetBool", op, {b}, 2)), "参数不合法") << op;
        }
        EXPECT_EQ(Message(Op("GetStrings", "NcYbSet", {b}, 2)), "参数不合法");
        EXPECT_EQ(Message(site.Call("InitRs", {S("ClinicDrugstoreCheck"), S(b)})), "参数不合法");
    }
    // Checked once after all the calls, since a single change by any of them would remain visible
    // here.
    EXPECT_EQ(site.Value("select count(*) from DictList"), lists);
    EXPECT_EQ(site.Rows(orders), before_orders);
    EXPECT_EQ(site.Rows(execs), before_execs);
    EXPECT_EQ(site.Value("select count(*) from ClinicDrugstoreCheckItem"), items);
}

// An unknown name must give a failure that quotes the name, and must use up neither a serial nor a
// row.
TEST_F(Operations, UnknownOperationNamesFailAndCommitNothing) {
    // All serial counters in one text, so that a number drawn for any table would show.
    const std::string sn = site.Rows("select sntable,SnSeed from ControlSn order by sntable");
    const std::string documents = site.Value("select count(*) from EmrInpatient");
    // The number is the count of value slots for each command, the same as in the calls with known
    // operations, so that the name is the only thing wrong.
    const std::vector<std::pair<const char*, std::size_t>> commands = {{"DirectUpdate", 5},
                                                                       {"DirectInsert", 4},
                                                                       {"GetStrings", 2},
                                                                       {"GetNumerals", 2},
                                                                       {"GetBool", 2}};
    for (const auto& [command, count] : commands) {
        SCOPED_TRACE(command);
        const Answer a = Op(command, "NoSuchOperation", {"1", "2"}, count);
        EXPECT_TRUE(protocol::IsFailure(a.out));
        EXPECT_NE(Message(a).find("NoSuchOperation"), std::string::npos) << Message(a);
    }
    // An operation of another command is unknown here too.
    EXPECT_TRUE(
        protocol::IsFailure(Op("DirectUpdate", "EmrInpatient", {"120001", "Z1", "a", "b"}, 5).out));
    // Unlike BuyToOut with a missing receipt, which does use up a serial, an unknown operation
    // leaves the counters as they were.
    EXPECT_EQ(site.Rows("select sntable,SnSeed from ControlSn order by sntable"), sn);
    EXPECT_EQ(site.Value("select count(*) from EmrInpatient"), documents);
}

// Makes the last step of a refund fail and checks that the steps before it are undone, so that a
// charge is never marked as refunded while its prescription is not.
TEST_F(Operations, AFailingStatementRollsBackTheWholeOperation) {
    if (site.OnPostgres()) GTEST_SKIP() << "the last statement is made to fail by a SQLite trigger";
    // The line's BillSN names the prescription, as in the successful ClinicChargeRed case, so the
    // refund does reach ClinicRecipe and sets off the trigger.
    site.ExecUnchecked(
        "insert into ClinicCharge(ID,HandleSN) values (9961,'C9961');"
        "insert into ClinicChargeItem(ID,MainID,Code,BillSN) values (9961,9961,'P9961','P9961');"
        "insert into ClinicRecipe(ID,HandleSN,ClinicSN,RecipeKind,IsCharge,ChargeID) values"
        "(9961,'P9961','V9','西成药处方',1,9961);");
    // Created after the rows above and for updates only, so seeding is not affected. In SQLite
    // raise(abort) undoes just the failing statement and leaves the transaction open, so the
    // earlier changes disappear only if the operation itself rolls back.
    SqliteExec(site.db(),
               "create trigger refuse_recipe before update on ClinicRecipe begin select "
               "raise(abort,'拒绝修改处方'); end;");
    const Answer a = Update("ClinicChargeRed", {"5", "2024-05-02", "退药", "9961", "9961"});
    // The trigger's own text reaches the caller, which also proves that the failure happened at
    // the intended statement.
    EXPECT_EQ(Message(a), "拒绝修改处方");
    // Both marks would be 2 if the statements before the failing one had been kept.
    EXPECT_EQ(site.Value("select IsRed from ClinicCharge where ID=9961"), "0");
    EXPECT_EQ(site.Value("select IsRed from ClinicChargeItem where ID=9961"), "0");
}

}  // namespace
}  // namespace orvane::test
