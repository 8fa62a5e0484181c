/*
 * Decides whether a condition text fits a small grammar, without rewriting it or producing a tree.
 * IsSafeCondition tests size and NUL bytes, splits the text into tokens and hands them to Parser,
 * whose methods call each other from the loosest operator, or, down to single values. Each method
 * consumes the tokens it recognises, and the first misfit throws Refused, which unwinds the whole
 * descent and becomes false. CheckCondition turns that false into the error the client sees. A
 * Parser serves one text only, because its position just moves forward.
 */
#include "server/commands/condition_guard.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/database.h"
#include "server/db/tsql_lexer.h"
#include "server/host/command.h"

namespace orvane::server {
namespace {

using db::Tk;
using db::Token;

// Counted in bytes; a text of exactly 65536 bytes still passes.
constexpr std::size_t kMaxLength = 64 * 1024;
// Bounds the recursion, so a deeply nested text cannot exhaust the stack. A pair of parentheses
// costs two levels and a leading not or sign costs one: 31 nested pairs around a number reach
// Unary at depth 63 and pass, while the 32nd enters Expr at 64 and is refused.
constexpr int kMaxDepth = 64;

using protocol::SameName;

template <std::size_t N>
bool InList(std::string_view w, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view x) { return SameName(w, x); });
}

// Words that never name a column: a condition naming one means more than a condition.
constexpr auto kReserved = std::to_array<std::string_view>(
    {"select", "from",  "where",   "and",     "or",       "not",   "as",       "on",      "join",   "inner",
     "left",   "right", "outer",   "full",    "cross",    "group", "order",    "by",      "having", "union",
     "all",    "distinct", "top",  "percent", "insert",   "into",  "values",   "update",  "set",    "delete",
     "in",     "is",    "like",    "between", "exists",   "case",  "when",     "then",    "else",   "end",
     "asc",    "desc",  "with",    "except",  "intersect", "escape", "collate", "over",   "partition",
     "limit",  "offset", "null",   "exec",    "execute",  "declare", "drop",   "alter",   "create", "truncate",
     "merge",  "grant", "revoke",  "waitfor", "shutdown", "backup", "restore", "bulk",    "dbcc",   "openrowset",
     "opendatasource", "openquery", "pragma", "attach", "detach", "vacuum", "reindex", "analyze", "replace",
     "glob",   "match", "regexp",  "raise",   "cast",     "convert"});

// Scalar functions the screens' conditions use.
constexpr auto kFunctions = std::to_array<std::string_view>(
    {"getdate", "dateadd", "datediff", "datepart", "year",  "month", "day",     "isnull", "substring",
     "left",    "right",   "len",      "ltrim",    "rtrim", "upper", "lower",   "abs",    "round",
     "floor",   "ceiling", "charindex", "convert", "cast"});

// The first argument of dateadd, datediff and datepart.
constexpr auto kDateParts = std::to_array<std::string_view>(
    {"year", "yy", "yyyy", "quarter", "qq", "q", "month", "mm", "m", "dayofyear", "dy", "y", "day", "dd",
     "d", "week", "wk", "ww", "weekday", "dw", "hour", "hh", "minute", "mi", "n", "second", "ss", "s"});

// The types convert and cast may produce.
constexpr auto kTypes = std::to_array<std::string_view>(
    {"varchar", "nvarchar", "char", "nchar", "int", "bigint", "smallint", "tinyint", "decimal", "numeric",
     "money", "float", "real", "datetime", "date", "smalldatetime", "bit"});

// Carries no data, since the caller learns only that the text was refused, not where.
struct Refused {};

// `where <expression> [order by <columns>]` over unqualified names, literals and the functions
// above; anything else is refused.
class Parser {
public:
    // Dropping the spaces here lets the lookahead treat "len (x)" and "len(x)" alike. A comment is
    // refused rather than skipped, because the original text, comment included, is what would go
    // into the SQL.
    explicit Parser(std::vector<Token> tokens) {
        for (auto& t : tokens) {
            if (t.kind == Tk::Space) continue;
            if (t.kind == Tk::Comment) throw Refused{};
            t_.push_back(std::move(t));
        }
    }

    // An empty token list is accepted, and so is an order by without a where. Once a where has
    // been read, an expression must follow.
    void Condition() {
        if (AtEnd()) return;
        if (TakeWord("where")) Expr(0);
        if (TakeWord("order")) {
            Need(TakeWord("by"));
            do {
                Column();
                if (!TakeWord("asc")) TakeWord("desc");
            } while (Take(Tk::Comma));
        }
        // Tokens left over mean the grammar stopped early, as with a second statement after the
        // condition, so the text is refused.
        Need(AtEnd());
    }

private:
    static void Need(bool ok) {
        if (!ok) throw Refused{};
    }
    bool AtEnd() const { return pos_ >= t_.size(); }
    // Gives null past the end, which makes the tests below answer false there instead of reading
    // outside the vector.
    const Token* Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < t_.size() ? &t_[pos_ + ahead] : nullptr;
    }
    bool Is(Tk kind, std::size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t && t->kind == kind;
    }
    bool IsWord(std::string_view w, std::size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t && t->kind == Tk::Word && SameName(t->text, w);
    }
    bool IsOp(std::string_view op) const {
        const Token* t = Peek();
        return t && t->kind == Tk::Op && t->text == op;
    }
    // Moves on only when the token matches. Alternatives can therefore be tried one after another
    // without ever stepping back.
    bool Take(Tk kind) {
        if (!Is(kind)) return false;
        ++pos_;
        return true;
    }
    bool TakeWord(std::string_view w) {
        if (!IsWord(w)) return false;
        ++pos_;
        return true;
    }
    bool TakeOp(std::string_view op) {
        if (!IsOp(op)) return false;
        ++pos_;
        return true;
    }
    void Enter(int depth) const { Need(depth < kMaxDepth); }

    // or binds loosest: "a=1 or b=2 and c=3" is read as two And calls, the second of which takes
    // both b=2 and c=3.
    void Expr(int depth) {
        Enter(depth);
        And(depth + 1);
        while (TakeWord("or")) And(depth + 1);
    }
    void And(int depth) {
        Not(depth);
        while (TakeWord("and")) Not(depth);
    }
    void Not(int depth) {
        Enter(depth);
        // Each further not goes one level deeper, so a long run of them meets the depth limit too.
        if (TakeWord("not")) return Not(depth + 1);
        Predicate(depth);
    }
    // Reads one value, then at most one comparison or test. In "a=1=2" the second = is left
    // unread, and no caller accepts it.
    void Predicate(int depth) {
        Sum(depth);
        for (std::string_view op : {"=", "<>", "!=", "<", ">", "<=", ">="}) {
            if (TakeOp(op)) return Sum(depth);
        }
        if (TakeWord("is")) {
            TakeWord("not");
            return Need(TakeWord("null"));
        }
        // The not is taken before knowing what follows; like, between and in may come after it.
        const bool negated = TakeWord("not");
        if (TakeWord("like")) {
            Sum(depth);
            if (TakeWord("escape")) Need(Take(Tk::String));
        } else if (TakeWord("between")) {
            Sum(depth);
            // This and belongs to between. The bounds are read with Sum, which stops before and,
            // so in "a between 1 and 5 and b=2" the first and is taken here and the second is left
            // to And.
            Need(TakeWord("and"));
            Sum(depth);
        } else if (TakeWord("in")) {
            Need(Take(Tk::LParen));
            // Only literals may stand in the list, which keeps a sub-select out; the first Literal
            // also refuses an empty list.
            do Literal(); while (Take(Tk::Comma));
            Need(Take(Tk::RParen));
        } else {
            Need(!negated);  // a value alone is a condition; "x not" is nothing
        }
    }
    void Sum(int depth) {
        Product(depth);
        while (TakeOp("+") || TakeOp("-")) Product(depth);
    }
    void Product(int depth) {
        Unary(depth);
        while (TakeOp("*") || TakeOp("/") || TakeOp("%")) Unary(depth);
    }
    void Unary(int depth) {
        Enter(depth);
        // Signs may repeat, as in "- -5", each at the price of one level.
        if (TakeOp("-") || TakeOp("+")) return Unary(depth + 1);
        Primary(depth + 1);
    }
    void Primary(int depth) {
        // null is taken here because it is a reserved word, which Column would refuse.
        if (Take(Tk::String) || Take(Tk::Number) || TakeWord("null")) return;
        if (Take(Tk::LParen)) {
            Expr(depth);
            return Need(Take(Tk::RParen));
        }
        // The function test has to come before Column. left and right are both reserved words and
        // allowed functions, so they pass with a parenthesis after them and are refused as bare
        // names.
        if (Is(Tk::Word) && Is(Tk::LParen, 1)) return Call(depth);
        Column();
    }
    void Literal() {
        TakeOp("-") || TakeOp("+");
        Need(Take(Tk::String) || Take(Tk::Number) || TakeWord("null"));
    }
    // A column of the definition: a plain or bracketed name, never qualified.
    void Column() {
        const Token* t = Peek();
        // The reserved list applies to plain words only; a bracketed name is a different token
        // kind and may spell a reserved word.
        Need(t && (t->kind == Tk::Name || (t->kind == Tk::Word && !InList(t->text, kReserved))));
        ++pos_;
        // A dot after the name would qualify it with a table, and a parenthesis would make it a
        // call; both are refused.
        Need(!Is(Tk::Dot) && !Is(Tk::LParen));
    }
    // Accepts a type with no size or with one or two numbers: int, varchar(50), varchar(max),
    // decimal(18,2).
    void Type() {
        const Token* t = Peek();
        Need(t && t->kind == Tk::Word && InList(t->text, kTypes));
        ++pos_;
        if (Take(Tk::LParen)) {
            Need(Take(Tk::Number) || TakeWord("max"));
            if (Take(Tk::Comma)) Need(Take(Tk::Number));
            Need(Take(Tk::RParen));
        }
    }
    // Primary has already seen a word and "(", so Peek is not null and skipping two tokens stays
    // inside the list. In dateadd(day,-1,getdate()) the part and its comma are taken first, then
    // two expressions; getdate goes straight to its closing parenthesis.
    void Call(int depth) {
        const std::string name = Peek()->text;
        Need(InList(name, kFunctions));
        pos_ += 2;  // the name and "("
        if (SameName(name, "cast")) {
            Expr(depth);
            // as is a reserved word, so the expression before it cannot take it for a column.
            Need(TakeWord("as"));
            Type();
        } else if (SameName(name, "convert")) {
            Type();
            Need(Take(Tk::Comma));
            Expr(depth);
            if (Take(Tk::Comma)) Need(Take(Tk::Number));
        } else if (!Is(Tk::RParen)) {
            if (SameName(name, "dateadd") || SameName(name, "datediff") || SameName(name, "datepart")) {
                const Token* part = Peek();
                // The date part is checked against its own list and not read as an expression, so
                // neither a column nor a literal can stand there.
                Need(part && part->kind == Tk::Word && InList(part->text, kDateParts));
                ++pos_;
                Need(Take(Tk::Comma));
            }
            // Arguments are not counted against the function; only their form is checked.
            do Expr(depth); while (Take(Tk::Comma));
        }
        Need(Take(Tk::RParen));
    }

    // Filled by the constructor and not changed afterwards, so pointers from Peek stay valid
    // during the parse.
    std::vector<Token> t_;
    std::size_t pos_ = 0;
};

}  // namespace

bool IsSafeCondition(std::string_view condition) {
    // Both tests run before the tokenizer, so an oversized text costs no further work.
    if (condition.size() > kMaxLength || condition.find('\0') != std::string_view::npos) return false;
    try {
        Parser(db::Tokenize(condition)).Condition();
        return true;
    } catch (const Refused&) {
        return false;
    } catch (const db::DbError&) {
        return false;  // not even tokens: an unterminated string, an unknown character
    }
}

void CheckCondition(std::string_view condition) {
    if (!IsSafeCondition(condition)) throw CommandError("查询条件不合法");
}

}  // namespace orvane::server
