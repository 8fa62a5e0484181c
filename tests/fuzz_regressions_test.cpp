// Inputs the fuzzers (fuzz/) once failed on, replayed with the fuzzers' own checks: each reader
// accepts or refuses them with its own error, never anything worse.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/dataset.h"
#include "protocol/envelope.h"
#include "protocol/records.h"
#include "server/commands/condition_guard.h"
#include "server/db/database.h"
#include "server/db/translator.h"

namespace orvane::test {
namespace {

// Replays stored input files, and a few statements written out here, through the SQL translator,
// the wire readers and the condition check. Inputs loads one target's folder as pairs of file name
// and raw bytes, and the tests loop over them, using the name to label failures. What is thrown
// decides the result: for the wire readers a ReadError counts as a refusal, while another
// exception escapes the loop and fails the test.
const std::filesystem::path kInputs = ORVANE_SOURCE_DIR "/tests/fuzz_regressions";

// A target without a folder gives an empty list, so its loop runs zero times. The order of the
// files is whatever the file system returns.
std::vector<std::pair<std::string, std::string>> Inputs(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!std::filesystem::exists(kInputs / target)) return out;
    for (const auto& e : std::filesystem::directory_iterator(kInputs / target)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        out.emplace_back(e.path().filename().string(), ss.str());
    }
    return out;
}

// Translates or refuses as unsupported; any other exception fails.
void TranslatesOrRefuses(const std::string& sql, const std::string& name) {
    try {
        (void)db::TranslateUncached(sql);
    } catch (const db::DbError& e) {
        // A DbError alone is not enough: one of another kind, such as a failure inside the
        // database, fails here.
        EXPECT_EQ(e.kind(), db::DbError::Kind::Unsupported) << name << ": " << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << name << ": " << typeid(e).name() << ": " << e.what();
    }
}

TEST(FuzzRegressions, TranslatorRefusesNumbersTooLongForAnyLengthOrStyle) {
    for (const auto& [name, sql] : Inputs("translator")) TranslatesOrRefuses(sql, name);
    // Unlike the kept files, which may also translate, these must throw. The last one shows that
    // the number of digits counts and not the value: 0000000000023 is refused, though the plain 23
    // below translates.
    const std::vector<std::string> cases = {
        "select CONVERT(varchar(10), GETDATE(), 777777777777777777777)",
        "select cast(Name as varchar(99999999999999999999)) from Patient",
        "select top 99999999999999999999 percent * from Patient",
        "select CONVERT(varchar(10), GETDATE(), 0000000000023)",
    };
    for (const auto& sql : cases) {
        EXPECT_THROW(db::TranslateUncached(sql), db::DbError) << sql;
    }
    // Plain styles and lengths still translate.
    EXPECT_NO_THROW(db::TranslateUncached("select CONVERT(varchar(10), GETDATE(), 23)"));
    EXPECT_NO_THROW(db::TranslateUncached("select cast(Name as varchar(20)) from Patient"));
    EXPECT_NO_THROW(db::TranslateUncached("select top 100 percent * from Patient"));
}

TEST(FuzzRegressions, WireReadersAcceptOrRefuseKeptInputs) {
    for (const auto& [name, bytes] : Inputs("envelope")) {
        std::string command;
        protocol::TTransfeParams params;
        try {
            protocol::GetInParams(bytes, command, params);
        } catch (const protocol::ReadError&) {
        }
    }
    for (const auto& [name, bytes] : Inputs("dataset")) {
        protocol::TDataSet ds;
        try {
            ds.LoadFrom(bytes);
            const protocol::Bytes saved = ds.SaveToBytes();
            protocol::TDataSet again;
            again.LoadFrom(saved);
            // The saved form is compared with its own reload and not with the input, so an input
            // may be accepted in a form that saving writes differently.
            EXPECT_EQ(again.SaveToBytes(), saved) << name;
        } catch (const protocol::ReadError&) {
            // A refused load must leave no half-read columns behind. A ReadError from the second
            // load also lands here, and fails if ds had loaded columns.
            EXPECT_EQ(ds.ColumnCount(), 0) << name;
        }
    }
    for (const auto& [name, bytes] : Inputs("records")) {
        try {
            // Stricter than the dataset check: accepted records must write back exactly the bytes
            // they were read from.
            EXPECT_EQ(protocol::DictsToStream(protocol::StreamToDicts(bytes)), bytes) << name;
        } catch (const protocol::ReadError&) {
        }
    }
    for (const auto& [name, text] : Inputs("condition_guard")) {
        // The two functions must agree on each text: true means CheckCondition returns, false
        // means it throws.
        const bool safe = server::IsSafeCondition(text);
        if (safe) {
            EXPECT_NO_THROW(server::CheckCondition(text)) << name;
        } else {
            EXPECT_ANY_THROW(server::CheckCondition(text)) << name;
        }
    }
}

}  // namespace
}  // namespace orvane::test
