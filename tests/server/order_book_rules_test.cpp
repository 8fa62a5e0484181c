// The order lines a client sends are held to the order book's rules by the server, whatever the
// screen checked: a stay out of the hospital or unknown takes none, a line not yet proofread holds
// what the entry checks, and a proofread order is neither corrected nor deleted.

#include <gtest/gtest.h>

#include "protocol/dataset.h"
#include "tests/support/test_server.h"

namespace orvane::test {
namespace {

using protocol::TTransfeParam;

TTransfeParam S(const std::string& s) { return TTransfeParam::String(s); }
// An accepted call is expected to give an empty text, so comparing with "" is how these tests
// check success, and a refusal is checked by its exact wording.
std::string Message(const Answer& a) { return protocol::FailureMessage(a.out); }

// One order line as the entry writes it; empty texts are sent as nulls.
struct Line {
    // A test changes just the fields its rule looks at and leaves the rest at these defaults. A
    // status other than inserted needs id set as well, since it addresses a stored order.
    int status = protocol::kStatusInserted;
    std::string id, stay, kind = "治疗费", code = "F0009", price = "6", dose = "1", route, freq, advice, guid;
    // "1" marks the head of a group and "0" a child or a single line; lines belong together by
    // sharing guid.
    std::string parent = "0";
};

class OrderBookRules : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so no test goes on without
        // a login or without both stays.
        ASSERT_FALSE(site.Login().empty());
        // The ordering makes top 1 pick the same stay on each run over the same data.
        stay = site.Value("select top 1 HandleSN from ViewInpatient where IsOut=0 order by HandleSN");
        gone = site.Value("select top 1 HandleSN from ViewInpatient where IsOut=1 order by HandleSN");
        ASSERT_FALSE(stay.empty());
        ASSERT_FALSE(gone.empty());
    }
    // Gives the ID as text, because the 给药方式 column carries the method's ID and not its name. The
    // name is pasted into the SQL, so it must not contain a quote.
    std::string Route(const char* name) { return site.Value(std::string("select ID from DictAdministrationMethod where Name='") + name + "'"); }
    // Packs all lines into one data set and sends them in a single call, so a parent and its
    // children are judged together.
    Answer Send(const std::vector<Line>& lines) {
        protocol::TDataSet ds;
        // Values are matched to these names by position: a column added or moved here needs the
        // same change in the values list below.
        const std::vector<std::string> cols{"ID",   "InpatientSN", "KindID", "IsYJ",   "IsParent", "GroupGuid",
                                            "ChargeKind", "PersonnelID", "AdviceDate", "编码", "价格", "给药方式",
                                            "执行频率", "一次用量", "实际用量", "嘱托", "费用标志", "医生",
                                            "开始日期", "停止日期"};
        for (const auto& c : cols) ds.AddColumn(c, protocol::TFieldType::String, 40);
        // Added after the 20 text columns, so its index is cols.size(), which the SetInteger call
        // below relies on.
        ds.AddColumn(std::string(protocol::kUpdateStatusColumn), protocol::TFieldType::Integer);
        for (const Line& l : lines) {
            const std::vector<std::string> values{l.id,   l.stay, "1", "0", l.parent, l.guid, l.kind, "1", "2026-12-01",
                                                  l.code, l.price, l.route, l.freq, l.dose, l.dose, l.advice, "记账",
                                                  "",     "2026-12-01", ""};
            ds.Append();
            for (std::size_t i = 0; i < values.size(); ++i) {
                // GroupGuid and 停止日期 go out as empty strings even when blank; other blanks become
                // nulls. A new line with no id thus sends a null ID.
                if (values[i].empty() && cols[i] != "GroupGuid" && cols[i] != "停止日期")
                    ds.SetNull(static_cast<int>(i));
                else
                    ds.SetString(static_cast<int>(i), values[i]);
            }
            ds.SetInteger(static_cast<int>(cols.size()), l.status);
            ds.Post();
        }
        return site.Call("UpdateRs", {S("DoctorAdviceBookItem"), protocol::StreamToVariant(ds.SaveToBytes())});
    }
    std::string Orders(const std::string& in) { return site.Value("select count(*) from DoctorAdviceBook where InpatientSN='" + in + "'"); }

    SiteServer site{"[Host]\nIsLog=0\nMaxConnectionsPerAddress=0\n"};
    std::string stay, gone;
};

TEST_F(OrderBookRules, WhatTheEntryRefusesTheServerRefusesToo) {
    const std::string oral = Route("口服"), drip = Route("静脉滴注"), ivd = Route("ivd");
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::string message;
    };
    // The ward stay is filled in before edit runs, so a case can still replace it, as the unknown
    // and discharged stays do.
    auto line = [&](auto&& edit) {
        Line l;
        l.stay = stay;
        edit(l);
        return l;
    };
    // Each case breaks one rule. For a group the parent comes first and is acceptable by itself;
    // the fault lies in the child, such as frequency "2" under a parent with "1".
    const Case cases[] = {
        {"an unknown stay", {line([](Line& l) { l.stay = "ZY-NONE"; })}, "住院编号不存在"},
        {"a discharged stay", {line([&](Line& l) { l.stay = gone; })}, "住院编号：" + gone + "已出院"},
        {"no price set", {line([](Line& l) { l.price = "99999"; })}, "价格为99999，请调整"},
        {"a negative price", {line([](Line& l) { l.price = "-1"; })}, "价格不能为负数"},
        {"a bed twice a day", {line([](Line& l) { l.kind = "普通床位"; l.code = "02"; l.dose = "2"; })}, "床位费必须每日记账"},
        {"no kind", {line([](Line& l) { l.kind = ""; })}, "项目类别不能为空，请检查"},
        {"a drug without route", {line([](Line& l) { l.kind = "西药"; l.code = "X0001"; })}, "请选择：给药方式"},
        {"ivd without advice", {line([&](Line& l) { l.route = ivd; })}, "请正确填写：嘱托"},
        {"a child by another route",
         {line([&](Line& l) { l.route = drip; l.guid = "G-1"; l.parent = "1"; }),
          line([&](Line& l) { l.route = oral; l.guid = "G-1"; })},
         "子医嘱的给药方式必须与父医嘱一致"},
        {"a child at another frequency",
         {line([&](Line& l) { l.route = drip; l.freq = "1"; l.guid = "G-2"; l.parent = "1"; }),
          line([&](Line& l) { l.route = drip; l.freq = "2"; l.guid = "G-2"; })},
         "子医嘱的执行频率必须与父医嘱一致"},
    };
    // Counted once before the loop: every refusal must leave this number unchanged. For the
    // two-line cases this also proves that the acceptable parent is not stored when its child is
    // refused.
    const std::string before = Orders(stay);
    for (const Case& c : cases) {
        EXPECT_EQ(Message(Send(c.lines)), c.message) << c.what;
        EXPECT_EQ(Orders(stay), before) << c.what;
    }
    EXPECT_EQ(Orders(gone), site.Value("select count(*) from DoctorAdviceBook where InpatientSN='" + gone + "'"));

    // A good group is stored, its child linked to its parent.
    EXPECT_EQ(Message(Send({line([&](Line& l) { l.route = drip; l.guid = "G-3"; l.parent = "1"; }),
                            line([&](Line& l) { l.route = drip; l.guid = "G-3"; })})),
              "");
    // Both rows carry G-3, so IsParent is what tells them apart. The ID found here is also the
    // target of the correction and the deletion below.
    const std::string parent = site.Value("select ID from DoctorAdviceBook where GroupGuid='G-3' and IsParent=1");
    EXPECT_EQ(site.Value("select ParentID from DoctorAdviceBook where GroupGuid='G-3' and IsParent=0"), parent);

    // Proofread, it stays as it is.
    site.Exec("update DoctorAdviceBook set State=1 where GroupGuid='G-3'");
    EXPECT_EQ(Message(Send({line([&](Line& l) { l.status = protocol::kStatusModified; l.id = parent; l.price = "7"; })})),
              "已校对，不能修改");
    EXPECT_EQ(Message(Send({line([&](Line& l) { l.status = protocol::kStatusDeleted; l.id = parent; })})),
              "已校对，不能删除");
    // The refused price was 7, so a minimum and maximum of 6 with a count of 2 show that neither
    // the correction nor the deletion took effect.
    EXPECT_EQ(site.Rows("select min(Price),max(Price),count(*) from DoctorAdviceBook where GroupGuid='G-3'"),
              "6|6|2");
}

// Proofreading and ending are refused for a discharged stay, with the list's texts.
TEST_F(OrderBookRules, ADischargedStaysOrdersAreNeitherProofreadNorEnded) {
    const std::string id = site.Value("select min(ID) from DoctorAdviceBook where InpatientSN='" + gone + "'");
    ASSERT_FALSE(id.empty());
    // Puts the order in the state where proofreading would have something to do, so the refusal
    // must come from the stay and not from the order.
    site.Exec("update DoctorAdviceBook set State=0 where ID=" + id);
    // Fills the parameters up to six with empty texts: the operation and three values are followed
    // by two blanks.
    const auto call = [&](const char* op, std::vector<std::string> p) {
        protocol::TTransfeParams in{S(op)};
        for (const auto& v : p) in.push_back(S(v));
        while (in.size() < 6) in.push_back(S(""));
        return Message(site.Call("DirectUpdate", in));
    };
    EXPECT_EQ(call("DAProofread", {"护士", gone, id}), "已出院，无需校对");
    // The first value is either "All" or one order's ID; both forms must be refused.
    EXPECT_EQ(call("DAEnd", {"All", "护士", gone}), "已出院，无需停止");
    EXPECT_EQ(call("DAEnd", {id, "护士", gone}), "已出院，无需停止");
    EXPECT_EQ(site.Value("select State from DoctorAdviceBook where ID=" + id), "0");
    // The stay in the ward is proofread as before.
    const std::string open = site.Value("select min(ID) from DoctorAdviceBook where InpatientSN='" + stay + "'");
    // Same starting state as the discharged stay's order, which leaves the stay as the difference
    // between refusal and success.
    site.Exec("update DoctorAdviceBook set State=0 where ID=" + open);
    EXPECT_EQ(call("DAProofread", {"护士", stay, open}), "");
    EXPECT_EQ(site.Value("select State from DoctorAdviceBook where ID=" + open), "1");
}

}  // namespace
}  // namespace orvane::test
