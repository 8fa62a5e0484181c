/*
 * Turns the text of one T-SQL statement into SQL for SQLite or PostgreSQL. The text becomes
 * tokens, TreeParser nests them into nodes, statement-level passes edit that tree, and Emitter
 * writes it out, working out operand types on the way to choose between adding and concatenating.
 * For PostgreSQL the output first carries parameter marks, which NumberParameters turns into $1,
 * $2 and slots once no pass can move a node any more. Translate puts two caches per dialect in
 * front: one by the full text, one by Shape, the statement with its literals emptied. Constructs
 * recognised as outside the subset raise DbError; MakeShape catches it, so that translating the
 * whole text reports it.
 */
#include "server/db/translator.h"

#include "server/db/catalog.h"

#include "server/db/tsql_lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace orvane::db {
namespace {

// Leaves by exception; [[noreturn]] lets a function such as DatePart end on this call without
// returning a value.
[[noreturn]] void Unsupported(const std::string& what) {
    throw DbError("不支持的SQL: " + what, DbError::Kind::Unsupported);
}

// Changes the letters A to Z and nothing else: bytes of 0x80 and above pass through, so a UTF-8
// name keeps its bytes, and the result does not depend on the process locale.
char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerChar(c);
    return r;
}

// T-SQL words compare without regard to ASCII case. The size test comes first because the loop
// indexes both texts by the length of a.
bool IEq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

template <std::size_t N>
bool InList(std::string_view word, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return IEq(word, w); });
}

// Words that end an expression and never name a function or a column.
constexpr auto kKeywords = std::to_array<std::string_view>(
    {"select",    "from",    "where",  "and",    "or",        "not",      "as",      "on",
     "join",      "inner",   "left",   "right",  "outer",     "full",     "cross",   "group",
     "order",     "by",      "having", "union",  "all",       "distinct", "top",     "percent",
     "insert",    "into",    "values", "update", "set",       "delete",   "in",      "is",
     "like",      "between", "exists", "case",   "when",      "then",     "else",    "end",
     "asc",       "desc",    "with",   "except", "intersect", "escape",   "collate", "over",
     "partition", "limit",   "offset"});

// T-SQL features outside the subset; refused by name rather than left to a syntax error.
constexpr auto kRefused = std::to_array<std::string_view>(
    {"apply", "pivot", "unpivot", "output", "nolock", "readpast", "holdlock", "updlock", "rowlock",
     "tablock", "merge", "for", "declare", "exec"});

// left and right are in the list because they start joins; IsCallName lets them back in when a
// bracket follows, as they are functions too.
bool IsKeyword(std::string_view w) {
    return InList(w, kKeywords);
}

// ---------------------------------------------------------------------------------------------
// Tree: parenthesised groups, function calls and CASE ... END become nodes of their own.

struct Node {
    // The brackets of a Group or Call have no nodes of their own: the parser swallows them and
    // Emitter writes them back, so a pass that builds a Group or Call supplies the contents alone.
    enum class K { Tok, Group, Call, Case } k = K::Tok;
    Token tok{Tk::Space, ""};  // Tok: the token; Call: the function name; Case: the CASE word
    std::string end;           // Case: the END word as written
    // What stands between the brackets, or between CASE and END; empty for a Tok. Blanks and
    // comments are kept here as nodes, so index arithmetic has to step over them with IsSig.
    std::vector<Node> items;
};

Node MakeTok(Tk kind, std::string text) {
    return Node{Node::K::Tok, {kind, std::move(text)}, {}, {}};
}
Node Space() {
    return MakeTok(Tk::Space, " ");
}

// Groups, calls and CASE nodes count as significant even when they are empty inside; among plain
// tokens, blanks and comments do not count.
bool IsSig(const Node& n) {
    return n.k != Node::K::Tok || (n.tok.kind != Tk::Space && n.tok.kind != Tk::Comment);
}
bool IsTok(const Node& n, Tk kind) {
    return n.k == Node::K::Tok && n.tok.kind == kind;
}
bool IsWord(const Node& n, std::string_view w) {
    return IsTok(n, Tk::Word) && IEq(n.tok.text, w);
}
bool IsOp(const Node& n, std::string_view op) {
    return IsTok(n, Tk::Op) && n.tok.text == op;
}

class TreeParser {
  public:
    // Keeps a reference to the tokens, not a copy: the vector has to live until Parse has
    // returned.
    explicit TreeParser(const std::vector<Token>& t) : t_(t) {}

    std::vector<Node> Parse() { return Seq(false, false); }

  private:
    // Index of the first token at or after k that is neither blank nor comment, or t_.size() when
    // none is left; callers compare with the size before they read.
    std::size_t NextSig(std::size_t k) const {
        while (k < t_.size() && (t_[k].kind == Tk::Space || t_[k].kind == Tk::Comment)) ++k;
        return k;
    }

    // Collects nodes until its terminator and leaves pos_ on that terminator, so the caller steps
    // over the ")" or END itself. At the top level both flags are false and the sequence runs to
    // the end of the tokens.
    std::vector<Node> Seq(bool until_paren, bool until_end) {
        std::vector<Node> out;
        std::string prev_word;  // the last significant token, lower case, when it was a word
        while (pos_ < t_.size()) {
            const Token& tok = t_[pos_];
            if (tok.kind == Tk::RParen) {
                if (until_paren) return out;
                // Reached at the top level and also inside an open CASE: in "(case when 1 )" the
                // bracket arrives while END is still awaited, so the statement is refused instead
                // of closing the outer group early.
                Unsupported("多余的右括号");
            }
            if (until_end && tok.kind == Tk::Word && IEq(tok.text, "end")) return out;
            const bool sig = tok.kind != Tk::Space && tok.kind != Tk::Comment;
            if (tok.kind == Tk::LParen) {
                ++pos_;
                Node g{Node::K::Group, tok, {}, Seq(true, false)};
                Expect(")");
                out.push_back(std::move(g));
            } else if (tok.kind == Tk::Word && IEq(tok.text, "case")) {
                ++pos_;
                Node c{Node::K::Case, tok, {}, Seq(false, true)};
                if (pos_ >= t_.size()) Unsupported("CASE 缺少 END");
                c.end = t_[pos_++].text;
                out.push_back(std::move(c));
            } else if (tok.kind == Tk::Word && IsCallName(tok.text, prev_word)) {
                // Jumps past the name, any blanks or comments after it, and the "(": "count (x)"
                // is therefore written back as "count(x)".
                pos_ = NextSig(pos_ + 1) + 1;
                Node c{Node::K::Call, tok, {}, Seq(true, false)};
                Expect(")");
                out.push_back(std::move(c));
            } else {
                out.push_back(Node{Node::K::Tok, tok, {}, {}});
                ++pos_;
            }
            // Blanks and comments leave prev_word alone, so "into  T (a)" still shows "into" when
            // T is examined. A bracket, number or sign clears it.
            if (sig) prev_word = tok.kind == Tk::Word ? Lower(tok.text) : std::string();
        }
        if (until_paren) Unsupported("缺少右括号");
        if (until_end) Unsupported("CASE 缺少 END");
        return out;
    }

    // A word directly followed by "(" calls a function, except keywords and the table of an
    // INSERT column list.
    bool IsCallName(std::string_view word, const std::string& prev_word) const {
        const std::size_t next = NextSig(pos_ + 1);
        if (next >= t_.size() || t_[next].kind != Tk::LParen) return false;
        // In "insert into T (a, b)" T stays a plain word and the column list becomes a Group of
        // its own; InsertColumns depends on finding them as two separate nodes.
        if (prev_word == "into" || prev_word == "insert") return false;
        // Other keywords before a bracket, as in "in (1, 2)" or "values (1)", stay words and the
        // bracket becomes a Group.
        return !IsKeyword(word) || IEq(word, "left") || IEq(word, "right");
    }

    // Consumes one token that must read exactly as what; running out of tokens counts as missing,
    // so an unclosed bracket ends in Unsupported.
    void Expect(std::string_view what) {
        if (pos_ >= t_.size() || t_[pos_].text != what)
            Unsupported(std::string("缺少 ") + std::string(what));
        ++pos_;
    }

    const std::vector<Token>& t_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Types named in CONVERT/CAST.

struct TargetType {
    enum class Cat { Text, Int, Dec, Float, DateTime, Date, Bool, Blob } cat = Cat::Text;
    int length = -1;   // Text: characters kept, -1 unlimited
    bool pad = false;  // char(n): padded with spaces
    // These hold for a decimal named without arguments; ParseType overwrites them when the type
    // gives its own.
    int precision = 18, scale = 0;  // Dec
};

// A digit string as a number; more digits than any length or style has is refused, rather than
// overflowing.
int SmallNumber(const std::string& text, const std::string& what) {
    // Nine digits reach 999999999 at most, which fits an int, so std::stoi cannot overflow. An
    // empty text, a sign, a decimal point or a column name fails the test as well.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        Unsupported(what + text);
    return std::stoi(text);
}

int ParseInt(const Node& n) {
    // varchar(max) comes back as -1, the same value TargetType::length uses for no limit.
    if (IsWord(n, "max")) return -1;
    if (!IsTok(n, Tk::Number)) Unsupported("类型长度 " + n.tok.text);
    return SmallNumber(n.tok.text, "类型长度 ");
}

// items[b, e) holds exactly one type: a word (int, datetime) or a call form (varchar(10)).
TargetType ParseType(const std::vector<Node>& items, std::size_t b, std::size_t e) {
    const Node* type = nullptr;
    for (std::size_t i = b; i < e; ++i) {
        if (!IsSig(items[i])) continue;
        // A second significant node means a type of several words, such as "double precision",
        // which the subset does not take.
        if (type) Unsupported("类型说明");
        type = &items[i];
    }
    if (!type || !(type->k == Node::K::Call || IsTok(*type, Tk::Word))) Unsupported("类型说明");
    std::vector<int> args;
    if (type->k == Node::K::Call)
        for (const Node& a : type->items)
            if (IsSig(a) && !IsTok(a, Tk::Comma)) args.push_back(ParseInt(a));
    const std::string name = Lower(type->tok.text);
    TargetType t;
    using Cat = TargetType::Cat;
    if (name == "varchar" || name == "nvarchar" || name == "char" || name == "nchar") {
        t.cat = Cat::Text;
        // T-SQL takes 30 characters when CONVERT or CAST names a character type without a length.
        // So varchar gives 30, varchar(10) gives 10 and varchar(max) gives -1.
        t.length = args.empty() ? 30 : args[0];
        t.pad = name == "char" || name == "nchar";
    } else if (name == "text" || name == "ntext") {
        t.cat = Cat::Text;
    } else if (name == "int" || name == "integer" || name == "bigint" || name == "smallint" ||
               name == "tinyint") {
        t.cat = Cat::Int;
    } else if (name == "bit") {
        t.cat = Cat::Bool;
    } else if (name == "decimal" || name == "numeric") {
        t.cat = Cat::Dec;
        // decimal(10,2) gives precision 10 and scale 2, decimal(10) gives 10 and 0, and plain
        // decimal keeps the defaults 18 and 0.
        if (!args.empty() && args[0] > 0) t.precision = args[0];
        t.scale = args.size() > 1 ? args[1] : 0;
    } else if (name == "money" || name == "smallmoney") {
        t.cat = Cat::Dec;
        t.precision = name == "money" ? 19 : 10;
        t.scale = 4;
    } else if (name == "float" || name == "real") {
        t.cat = Cat::Float;
    } else if (name == "datetime" || name == "smalldatetime" || name == "datetime2") {
        t.cat = Cat::DateTime;
    } else if (name == "date") {
        t.cat = Cat::Date;
    } else if (name == "varbinary" || name == "binary" || name == "image") {
        t.cat = Cat::Blob;
    } else {
        Unsupported("类型 " + type->tok.text);
    }
    return t;
}

// Turns a parsed type into the column description SelectHints reports. The name is left empty,
// since the hint speaks of the type alone, and a text without a length limit is reported as Memo
// instead of Text.
ColumnInfo HintOf(const TargetType& t) {
    using Cat = TargetType::Cat;
    switch (t.cat) {
        case Cat::Text:
            return t.length < 0 ? ColumnInfo{"", ColumnType::Memo, 0}
                                : ColumnInfo{"", ColumnType::Text, t.length};
        case Cat::Int:
            return {"", ColumnType::Integer, 0};
        case Cat::Dec:
            return {"", ColumnType::Decimal, 0};
        case Cat::Float:
            return {"", ColumnType::Float, 0};
        case Cat::DateTime:
        case Cat::Date:
            return {"", ColumnType::DateTime, 0};
        case Cat::Bool:
            return {"", ColumnType::Bool, 0};
        case Cat::Blob:
            return {"", ColumnType::Blob, 0};
    }
    return {};
}

// The style numbers CONVERT may carry; with any other number the whole statement is refused,
// whatever the target type is.
bool IsDateStyle(int style) {
    static constexpr std::array<int, 10> kStyles = {20, 21, 23, 102, 108, 111, 112, 120, 121, 126};
    return std::find(kStyles.begin(), kStyles.end(), style) != kStyles.end();
}

// The normalised date part word ("day", "month", ...) of DATEADD/DATEDIFF/DATEPART.
std::string DatePart(const std::vector<Node>& items, std::size_t b, std::size_t e) {
    // Returns one spelling for all aliases, because the result is written as a quoted argument of
    // the tsql_ date functions: dd, d and day all give "day". The table has "m" as month, while
    // minutes are "mi" or "n".
    std::string word;
    for (std::size_t i = b; i < e; ++i) {
        if (!IsSig(items[i])) continue;
        if (!word.empty() || !(IsTok(items[i], Tk::Word) || IsTok(items[i], Tk::String)))
            Unsupported("日期部分");
        word = Lower(items[i].tok.text);
        // A part written as a string, 'day', loses its quotes here. Its contents decide the
        // translation, so a marker put there by MakeShape matches no part and the statement is
        // translated whole.
        if (IsTok(items[i], Tk::String)) word = word.substr(1, word.size() - 2);
    }
    static const std::array<std::pair<std::string_view, std::string_view>, 27> kParts = {{
        {"year", "year"},       {"yy", "year"},
        {"yyyy", "year"},       {"quarter", "quarter"},
        {"qq", "quarter"},      {"q", "quarter"},
        {"month", "month"},     {"mm", "month"},
        {"m", "month"},         {"dayofyear", "dayofyear"},
        {"dy", "dayofyear"},    {"y", "dayofyear"},
        {"day", "day"},         {"dd", "day"},
        {"d", "day"},           {"week", "week"},
        {"wk", "week"},         {"ww", "week"},
        {"weekday", "weekday"}, {"dw", "weekday"},
        {"hour", "hour"},       {"hh", "hour"},
        {"minute", "minute"},   {"mi", "minute"},
        {"n", "minute"},        {"second", "second"},
        {"ss", "second"},
    }};
    for (const auto& [alias, part] : kParts)
        if (word == alias) return std::string(part);
    if (word == "s") return "second";
    if (word == "millisecond" || word == "ms") return "millisecond";
    Unsupported("日期部分 " + word);
}

// ---------------------------------------------------------------------------------------------
// Emission

enum class Ty { Unknown, Text, Number };

struct SeqInfo {
    // Stays Unknown when the sequence holds several expressions, or a keyword, comma or comparison
    // beside one; "(a + 1)" has a single type, "(select 1)" has none.
    Ty single = Ty::Unknown;  // the type when the sequence is one expression
    Ty branch = Ty::Unknown;  // the first known type of a THEN/ELSE branch (CASE bodies)
    // CASE bodies: where each THEN/ELSE result stands in the output, and its type.
    struct Result {
        // Offsets into the string Seq returns for this same sequence, leading blanks included;
        // they hold as long as nothing is inserted before them.
        std::size_t begin, end;
        Ty ty;
    };
    std::vector<Result> results;
};

constexpr auto kTextFunctions = std::to_array<std::string_view>(
    {"substring", "substr", "left", "right", "ltrim", "rtrim", "upper", "lower", "replace", "str",
     "char", "nchar", "space", "replicate", "reverse", "stuff"});
constexpr auto kNumberFunctions = std::to_array<std::string_view>(
    {"count", "count_big", "len",   "length", "datalength", "charindex", "datediff", "datepart",
     "year",  "month",     "day",   "abs",    "round",      "floor",     "ceiling",  "sum",
     "avg",   "sign",      "power", "sqrt",   "ascii",      "unicode"});

// The value of a T-SQL literal's contents: doubled quotes stand for one.
std::string LiteralValue(std::string_view contents) {
    // O''Brien becomes O'Brien. The view excludes the outer quotes, and the first quote of a pair
    // is kept while the second is skipped.
    std::string v;
    v.reserve(contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        v += contents[i];
        if (contents[i] == '\'' && i + 1 < contents.size() && contents[i + 1] == '\'') ++i;
    }
    return v;
}

// The name a quoted-name token ("name", quotes doubled inside) stands for.
std::string Unquoted(std::string_view token) {
    // The loop runs from 1 and stops before the last character, so the outer quotes fall away;
    // "a""b" stands for a"b.
    std::string n;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        n += token[i];
        if (token[i] == '"' && token[i + 1] == '"') ++i;
    }
    return n;
}

// The name a word or quoted-name node stands for; "" for any other node.
std::string NameOf(const Node& n) {
    // Callers use the empty result as the test for "not a plain name", as for a group or a
    // literal.
    if (IsTok(n, Tk::Word)) return n.tok.text;
    if (IsTok(n, Tk::Name)) return Unquoted(n.tok.text);
    return {};
}

// PostgreSQL parameters before they are numbered ($1, $2, ... in the order they stand): the
// caller's k-th "?" is "$?P<k>", the k-th lifted literal "$?L<k>", @@IDENTITY "$?I".
constexpr std::string_view kIdentityMark = "$?I";

// A PostgreSQL quoted name of a T-SQL name: lower case, as the unquoted names of the schema are.
std::string QuotedName(std::string_view name) {
    // Folds to lower case because PostgreSQL folds unquoted names that way and compares quoted
    // ones exactly. Order becomes "order", which works as a name although the bare word is
    // reserved.
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += LowerChar(c);
    }
    return q + "\"";
}

// Table hints ("with (nolock)", "with (updlock, rowlock)"): the locking reads of SQL Server.
constexpr auto kTableHints = std::to_array<std::string_view>(
    {"nolock", "readuncommitted", "updlock", "rowlock", "holdlock", "serializable", "readcommitted",
     "xlock", "paglock", "tablock", "tablockx", "readpast", "nowait"});

// The hint group after WITH at items[k]: true when it holds hints only; *lock when one of them
// locks the rows read for the transaction.
bool IsHintGroup(const Node& g, bool* lock) {
    // Every significant node must be a known hint or a comma. An empty group or one with another
    // word is no hint group, so the WITH before it is kept and written out like other words.
    if (g.k != Node::K::Group) return false;
    bool any = false;
    for (const Node& x : g.items) {
        if (!IsSig(x) || IsTok(x, Tk::Comma)) continue;
        if (!IsTok(x, Tk::Word) || !InList(x.tok.text, kTableHints)) return false;
        any = true;
        // These hints ask SQL Server to hold locks on what was read; Seq turns them into FOR
        // UPDATE on PostgreSQL. The remaining hints, such as nolock, are dropped without a
        // counterpart.
        if (IEq(x.tok.text, "updlock") || IEq(x.tok.text, "xlock") || IEq(x.tok.text, "holdlock") ||
            IEq(x.tok.text, "tablockx"))
            *lock = true;
    }
    return any;
}

class Emitter {
  public:
    // typing may be null; column types are then unknown and a "+" on columns is settled at run
    // time. The pointer is not owned, so the catalog has to outlive the emitter.
    Emitter(Dialect d, const Catalog* typing) : d_(d), typing_(typing) {}

    // Writes items[b, e) by alternating between expression runs, which go to Run as a whole so
    // that "+" sees both its operands, and single nodes between them, which go to Leaf. TOP and
    // table hints are marked in skip beforehand and appear at the end as LIMIT and FOR UPDATE. It
    // calls itself through Leaf for nested nodes, so a subquery gets its own LIMIT and lock clause
    // inside its brackets.
    std::string Seq(const std::vector<Node>& items, std::size_t b, std::size_t e,
                    SeqInfo* info = nullptr) {
        // Indexed relative to b, not by item index; an empty range gives an empty vector instead
        // of an underflowing size.
        std::vector<bool> skip(e > b ? e - b : 0, false);
        std::string limit = StripTop(items, b, e, skip);
        // SQLite's writers are serial already; PostgreSQL locks the rows it read.
        bool for_update = false;
        for (std::size_t i = b; i < e; ++i) {
            if (!IsWord(items[i], "with")) continue;
            std::size_t g = i + 1;
            while (g < e && !IsSig(items[g])) ++g;
            // WITH and its group are dropped together. This must happen before the words reach
            // Leaf, where nolock, updlock and some others are refused by name.
            if (g < e && IsHintGroup(items[g], &for_update)) skip[i - b] = skip[g - b] = true;
        }

        std::string out;
        SeqInfo local;
        int runs = 0;
        bool boundary = false;
        std::string prev_word;
        for (std::size_t i = b; i < e;) {
            if (skip[i - b]) {
                ++i;
                continue;
            }
            if (d_ == Dialect::Postgres && prev_word == "as") {
                // Looks over blanks to the next significant node without moving i: when it is not
                // a string, the loop goes on normally from where it stood.
                std::size_t k = i;
                while (k < e && !IsSig(items[k])) ++k;
                if (k < e && IsTok(items[k], Tk::String)) {
                    // An alias written as a string: a name to PostgreSQL.
                    for (; i < k; ++i) out += items[i].tok.text;
                    const std::string& t = items[k].tok.text;
                    // "as 'Total'" becomes as "total": single quotes would make it a text
                    // constant, which PostgreSQL does not take as an alias.
                    out += QuotedName(LiteralValue(std::string_view(t).substr(1, t.size() - 2)));
                    prev_word.clear();
                    boundary = true;
                    i = k + 1;
                    continue;
                }
            }
            if (IsExprNode(items[i])) {
                std::size_t j = i;
                // A run goes on over blanks, comments, names, literals, nested nodes and
                // arithmetic signs, and stops at a keyword, comma, comparison or skipped node. A
                // run of blanks alone leaves sig false and is not counted as an expression.
                bool sig = false;
                while (j < e && !skip[j - b] && IsExprNode(items[j])) sig |= IsSig(items[j++]);
                Ty ty = Ty::Unknown;
                const std::size_t at = out.size();
                out += Run(items, i, j, &ty);
                if (sig) {
                    ++runs;
                    local.single = ty;
                    // prev_word changes at nodes outside runs, so here it is the keyword just
                    // before this run. The result is recorded from at, which still includes the
                    // blank after THEN.
                    if (prev_word == "then" || prev_word == "else") {
                        if (local.branch == Ty::Unknown) local.branch = ty;
                        local.results.push_back({at, out.size(), ty});
                    }
                }
                i = j;
            } else {
                out += Leaf(items[i], nullptr);
                if (IsSig(items[i])) {
                    boundary = true;
                    prev_word =
                        IsTok(items[i], Tk::Word) ? Lower(items[i].tok.text) : std::string();
                }
                ++i;
            }
        }
        // Two runs, or one run beside a keyword or comma, are not one expression. "a = 1" has two
        // runs with a comparison between them, so its type stays unknown.
        if (runs != 1 || boundary) local.single = Ty::Unknown;
        if (!limit.empty()) {
            while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
                out.pop_back();
            // A trailing "-- comment" would swallow the clause on its line.
            std::size_t last = e;
            while (last > b && IsTok(items[last - 1], Tk::Space)) --last;
            // "select top 5 a from T -- all" would otherwise hide the limit in the comment; with
            // the line break it ends in "-- all", a new line, and "LIMIT 5".
            const bool line_comment = last > b && IsTok(items[last - 1], Tk::Comment) &&
                                      items[last - 1].tok.text.rfind("--", 0) == 0;
            out += (line_comment ? "\nLIMIT " : " LIMIT ") + limit;
        }
        if (for_update && d_ == Dialect::Postgres) {
            while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
            // Placed after any LIMIT, and on a line of its own so that a trailing line comment
            // does not hide it.
            out += "\nFOR UPDATE";
        }
        if (info) *info = local;
        return out;
    }

    std::string Seq(const std::vector<Node>& items, SeqInfo* info = nullptr) {
        return Seq(items, 0, items.size(), info);
    }

  private:
    // Decides where a run ends. Words that are not keywords count as parts of an expression, so a
    // bare alias lands in the same run as the value before it and Run has to cope with what is
    // left over.
    static bool IsExprNode(const Node& n) {
        if (n.k != Node::K::Tok) return true;
        switch (n.tok.kind) {
            case Tk::Space:
            case Tk::Comment:
            case Tk::String:
            case Tk::Number:
            case Tk::Variable:
            case Tk::Param:
            case Tk::Name:
            case Tk::Dot:
                return true;
            case Tk::Word:
                return !IsKeyword(n.tok.text);
            case Tk::Op:
                return n.tok.text == "+" || n.tok.text == "-" || n.tok.text == "*" ||
                       n.tok.text == "/" || n.tok.text == "%";
            default:
                return false;
        }
    }

    // Removes "TOP n [PERCENT]" after SELECT [DISTINCT|ALL]; returns the LIMIT it becomes.
    static std::string StripTop(const std::vector<Node>& items, std::size_t b, std::size_t e,
                                std::vector<bool>& skip) {
        auto next_sig = [&](std::size_t k) {
            while (k < e && !IsSig(items[k])) ++k;
            return k;
        };
        // Looks at the SELECTs of this level alone: subqueries are nodes of their own and come
        // through here separately. "select top 5 a from T" marks "top" and "5" in skip and returns
        // "5"; without a TOP the result is empty.
        std::string limit;
        int selects = 0;
        bool compound = false;
        for (std::size_t i = b; i < e; ++i) {
            if (IsWord(items[i], "union") || IsWord(items[i], "except") ||
                IsWord(items[i], "intersect"))
                compound = true;
            if (!IsWord(items[i], "select")) continue;
            ++selects;
            std::size_t k = next_sig(i + 1);
            if (k < e && (IsWord(items[k], "distinct") || IsWord(items[k], "all")))
                k = next_sig(k + 1);
            if (k >= e || !IsWord(items[k], "top")) continue;
            skip[k - b] = true;
            std::size_t v = next_sig(k + 1);
            const Node* count = v < e ? &items[v] : nullptr;
            if (count && count->k == Node::K::Group) {
                const Node* inner = nullptr;
                for (const Node& x : count->items)
                    if (IsSig(x)) inner = inner ? nullptr : &x;
                count = inner;
            }
            if (!count || !IsTok(*count, Tk::Number) ||
                count->tok.text.find_first_not_of("0123456789") != std::string::npos)
                Unsupported("TOP 后须为整数常量");
            skip[v - b] = true;
            std::string n = count->tok.text;
            const std::size_t p = next_sig(v + 1);
            if (p < e && IsWord(items[p], "percent")) {
                skip[p - b] = true;
                // 100 percent means all rows and needs no limit; any other share cannot be written
                // as a fixed LIMIT. The length is tested first so that std::stoi is not given a
                // number it would throw on.
                if (n.size() > 9 || std::stoi(n) != 100) Unsupported("TOP n PERCENT");
                n.clear();  // all rows
            }
            if (!limit.empty() || selects > 1) Unsupported("多个 SELECT 中的 TOP");
            // "-1" stands for a TOP that keeps all rows. It is not empty, so the checks for a
            // second TOP or a UNION still see it, and the return below turns it into no limit.
            limit = n.empty() ? "-1" : n;
        }
        // A LIMIT at the end of a UNION would cut the combined rows, while T-SQL's TOP cuts the
        // rows of its own SELECT, so the combination is refused.
        if (!limit.empty() && (compound || selects > 1)) Unsupported("UNION 中的 TOP");
        return limit == "-1" ? std::string() : limit;
    }

    // One node, rewritten; *ty receives its type where known.
    std::string Leaf(const Node& n, Ty* ty) {
        // A type stays Unknown unless the node shows it. Run fetches the types of plain column
        // names itself, because a dotted name spans several nodes and Leaf sees one at a time.
        Ty t = Ty::Unknown;
        std::string out;
        switch (n.k) {
            case Node::K::Group: {
                SeqInfo info;
                out = "(" + Seq(n.items, &info) + ")";
                t = info.single;
                break;
            }
            case Node::K::Call:
                out = Call(n, &t);
                break;
            case Node::K::Case: {
                SeqInfo info;
                std::string body = Seq(n.items, &info);
                // Without mixed branches the first branch of known type speaks for the whole CASE:
                // "case when x = 1 then null else 'b' end" is Text through its ELSE.
                t = info.branch;
                // T-SQL gives a CASE the number type when results mix numbers and texts, and
                // converts the texts; PostgreSQL refuses the mix.
                const auto has = [&](Ty x) {
                    return std::any_of(info.results.begin(), info.results.end(), [&](const auto& r) { return r.ty == x; });
                };
                if (d_ == Dialect::Postgres && has(Ty::Text) && has(Ty::Number)) {
                    // Goes from the last result to the first, and inserts at the end of each
                    // before its start, so that the offsets still to be used stay valid. "then 'x'
                    // else 2" becomes "then CAST('x' AS numeric) else 2".
                    for (auto r = info.results.rbegin(); r != info.results.rend(); ++r) {
                        if (r->ty != Ty::Text) continue;
                        std::size_t b = r->begin, e = r->end;
                        while (b < e && std::isspace(static_cast<unsigned char>(body[b]))) ++b;
                        while (e > b && std::isspace(static_cast<unsigned char>(body[e - 1]))) --e;
                        body.insert(e, " AS numeric)");
                        body.insert(b, "CAST(");
                    }
                    t = Ty::Number;
                }
                out = n.tok.text + body + n.end;
                break;
            }
            case Node::K::Tok:
                out = n.tok.text;
                switch (n.tok.kind) {
                    case Tk::String:
                        t = Ty::Text;
                        break;
                    case Tk::Number:
                        t = Ty::Number;
                        break;
                    case Tk::Variable:
                        // Handler values arrive as "?" parameters; @@IDENTITY is the one variable
                        // with a counterpart, and a local variable such as @x is refused.
                        if (!IEq(n.tok.text, "@@identity")) Unsupported("变量 " + n.tok.text);
                        out = d_ == Dialect::Postgres ? std::string(kIdentityMark) : "last_identity()";
                        t = Ty::Number;
                        break;
                    case Tk::Word:
                        // Applies to bare words. In "from T (nolock)" T reads as a call, its inner
                        // word arrives here and the statement is refused; in "with (nolock)" the
                        // hint is skipped before this point.
                        if (InList(n.tok.text, kRefused)) Unsupported(n.tok.text);
                        // LIKE ignores the case of ASCII letters in SQLite, as in SQL Server.
                        if (d_ == Dialect::Postgres && IEq(n.tok.text, "like")) out = "ILIKE";
                        break;
                    case Tk::Name:
                        if (d_ == Dialect::Postgres)
                            out = QuotedName(Unquoted(n.tok.text));
                        break;
                    default:
                        break;
                }
                break;
        }
        if (ty) *ty = t;
        return out;
    }

    // An expression run (no keywords, commas or comparisons inside): handles "+".
    std::string Run(const std::vector<Node>& items, std::size_t b, std::size_t e, Ty* ty) {
        // Each node is written out once up front, and its text and type kept at its offset from b.
        // Operands are then assembled from these pieces, so nested nodes are not translated a
        // second time when the chain is put together.
        std::vector<std::string> text(e - b);
        std::vector<Ty> types(e - b, Ty::Unknown);
        std::vector<std::size_t> sig;
        bool has_plus = false;
        for (std::size_t i = b; i < e; ++i) {
            text[i - b] = Leaf(items[i], &types[i - b]);
            if (IsSig(items[i])) sig.push_back(i);
            has_plus |= IsOp(items[i], "+");
        }
        auto verbatim = [&](std::size_t from, std::size_t to) {  // items[from, to)
            std::string s;
            for (std::size_t i = from; i < to; ++i) s += text[i - b];
            return s;
        };

        struct Operand {
            std::size_t first, last;  // item indexes, inclusive
            Ty ty;
        };
        std::size_t k = 0;
        // primary := literal | name(.name)* | group | call | case
        auto primary = [&](Ty* t) -> bool {
            if (k >= sig.size()) return false;
            // Anything that is a node of its own, a literal, a variable or a parameter is a
            // complete operand, with the type Leaf gave it; a parameter has none, so it is settled
            // at run time.
            const Node& n = items[sig[k]];
            if (n.k != Node::K::Tok || IsTok(n, Tk::String) || IsTok(n, Tk::Number) ||
                IsTok(n, Tk::Variable) || IsTok(n, Tk::Param)) {
                *t = types[sig[k] - b];
                ++k;
                return true;
            }
            if (!IsTok(n, Tk::Word) && !IsTok(n, Tk::Name)) return false;
            const Node* last = &n;
            ++k;
            // Takes "o.Total" or "o.*" as one operand and keeps the last part, which is the column
            // whose type is looked up.
            while (k + 1 < sig.size() && IsTok(items[sig[k]], Tk::Dot) &&
                   (IsTok(items[sig[k + 1]], Tk::Word) || IsTok(items[sig[k + 1]], Tk::Name) ||
                    IsOp(items[sig[k + 1]], "*"))) {
                last = &items[sig[k + 1]];
                k += 2;
            }
            *t = TypeOfColumn(*last);
            return true;
        };
        // An operand is a product: signs, a primary, then further primaries joined by *, / or %.
        // This keeps those operators binding tighter than the "+" and "-" chain outside. A sign or
        // a product makes the result Number whatever its parts are: in "'n' + qty * 2" the right
        // operand is Number, so the pair is added.
        auto operand = [&](Operand* o) -> bool {
            if (k >= sig.size()) return false;
            o->first = sig[k];
            bool numeric = false;
            while (k < sig.size() && (IsOp(items[sig[k]], "-") || IsOp(items[sig[k]], "+"))) {
                numeric = true;
                ++k;
            }
            Ty t;
            if (!primary(&t)) return false;
            while (k < sig.size() && (IsOp(items[sig[k]], "*") || IsOp(items[sig[k]], "/") ||
                                      IsOp(items[sig[k]], "%"))) {
                numeric = true;
                ++k;
                while (k < sig.size() && (IsOp(items[sig[k]], "-") || IsOp(items[sig[k]], "+")))
                    ++k;
                if (!primary(&t)) return false;
            }
            o->last = sig[k - 1];
            o->ty = numeric ? Ty::Number : t;
            return true;
        };

        std::vector<Operand> operands;
        std::vector<std::string> ops;
        Operand o{};
        bool ok = operand(&o);
        if (ok) {
            operands.push_back(o);
            while (k < sig.size() && (IsOp(items[sig[k]], "+") || IsOp(items[sig[k]], "-"))) {
                ops.push_back(items[sig[k]].tok.text);
                ++k;
                if (!operand(&o)) {
                    ok = false;
                    break;
                }
                operands.push_back(o);
            }
        }
        // A lone "*" of a select list and a run of blanks end here as well as shapes the grammar
        // above does not cover; their text goes out as Leaf wrote it.
        if (!ok) {  // not an expression this rewriter understands: leave it to SQLite
            if (ty) *ty = Ty::Unknown;
            return verbatim(b, e);
        }
        // has_plus also counts signs, as in "+1", so the operators between operands are checked
        // too. Without a binary "+" there is nothing to decide and the text stays as written.
        if (!has_plus ||
            std::none_of(ops.begin(), ops.end(), [](const auto& s) { return s == "+"; })) {
            if (ty) *ty = ops.empty() ? operands[0].ty : Ty::Number;
            // Words left over after the expression, such as a bare alias, mean the run is more
            // than one expression, so no type is claimed for it.
            if (ty && k < sig.size()) *ty = Ty::Unknown;
            return verbatim(b, e);
        }

        // Folds from the left, as T-SQL evaluates. With texts 'a' and 'b' and an untyped column c,
        // "'a' + 'b' + c" first gives ('a' || 'b'), and on SQLite then tsql_add(('a' || 'b'), c).
        // "1 + 2 + 'x'" gives ((1 + 2) + 'x'), since one number is enough to make the pair an
        // addition.
        std::string acc = verbatim(operands[0].first, operands[0].last + 1);
        Ty acc_ty = operands[0].ty;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const Operand& r = operands[i + 1];
            const std::string rhs = verbatim(r.first, r.last + 1);
            if (ops[i] == "-") {
                // Subtraction is numeric in T-SQL whatever its operands are, and that settles the
                // next step: "a - 1 + 'x'" adds even when the type of a is unknown.
                acc = "(" + acc + " - " + rhs + ")";
                acc_ty = Ty::Number;
            } else if (acc_ty == Ty::Text && r.ty == Ty::Text) {
                acc = "(" + acc + " || " + rhs + ")";
            } else if (acc_ty == Ty::Number || r.ty == Ty::Number) {
                acc = "(" + acc + " + " + rhs + ")";
                acc_ty = Ty::Number;
            } else {
                // Neither side is known to be a number and at least one is unknown. The result
                // stays Unknown too, so the decision passes along the rest of the chain until a
                // number turns up.
                acc = d_ == Dialect::Postgres ? "(" + acc + " + " + rhs + ")" : "tsql_add(" + acc + ", " + rhs + ")";
                acc_ty = Ty::Unknown;
            }
        }
        if (ty) *ty = k < sig.size() ? Ty::Unknown : acc_ty;
        // Blanks around the chain and a bare alias after it stay as written.
        return verbatim(b, sig.front()) + acc + verbatim(operands.back().last + 1, e);
    }

    // Splits call arguments at top-level commas: [begin, end) index pairs.
    static std::vector<std::pair<std::size_t, std::size_t>> Args(const std::vector<Node>& items) {
        // Commas inside nested calls belong to those nodes and are not seen here, so "f(a, g(b,
        // c))" has two arguments.
        std::vector<std::pair<std::size_t, std::size_t>> args;
        std::size_t start = 0;
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (IsTok(items[i], Tk::Comma)) {
                args.emplace_back(start, i);
                start = i + 1;
            } else {
                any |= IsSig(items[i]);
            }
        }
        // "getdate()" and "getdate( )" have no arguments, while "f(a,)" has two, the second one
        // empty; the count checks in Call rely on this.
        if (any || !args.empty()) args.emplace_back(start, items.size());
        return args;
    }

    static std::string Trim(std::string s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    }

    // Translates one argument and trims it, so that the pieces can be joined by ", " and a literal
    // style or flag can be compared as text.
    std::string Arg(const Node& call, const std::pair<std::size_t, std::size_t>& a,
                    Ty* ty = nullptr) {
        SeqInfo info;
        std::string s = Trim(Seq(call.items, a.first, a.second, &info));
        if (ty) *ty = info.single;
        return s;
    }

    std::string ConvertTo(const TargetType& t, const std::string& x, Ty x_ty, const std::string& style,
                          Ty* ty) const {
        using Cat = TargetType::Cat;
        *ty = Ty::Number;
        // PostgreSQL has its own form for every type but text, and those return here. Character
        // types fall through to the code both dialects share.
        if (d_ == Dialect::Postgres && t.cat != Cat::Text) {
            switch (t.cat) {
                case Cat::Int:
                    // T-SQL cuts the fraction off; PostgreSQL would round.
                    return "CAST(trunc(CAST(" + x + " AS numeric)) AS integer)";
                case Cat::Dec:
                    return "CAST(" + x + " AS numeric(" + std::to_string(t.precision) + "," + std::to_string(t.scale) +
                           "))";
                case Cat::Float:
                    return "CAST(" + x + " AS double precision)";
                case Cat::Bool:
                    // T-SQL's bit is a number, so the result is 1 or 0 and not a boolean: 7 gives
                    // 1, 0 gives 0, and NULL takes the ELSE branch.
                    return "(CASE WHEN CAST(" + x + " AS integer) <> 0 THEN 1 ELSE 0 END)";
                case Cat::DateTime:
                    *ty = Ty::Unknown;
                    return "CAST(" + x + " AS timestamp(0))";
                case Cat::Date:
                    *ty = Ty::Unknown;
                    return "CAST(" + x + " AS date)";
                default:
                    *ty = Ty::Unknown;
                    return "CAST(" + x + " AS bytea)";
            }
        }
        // An integer column of the schema's own statements: its text is at most 20 characters, so
        // there is no length to cut it to, and no style to apply.
        if (t.cat == Cat::Text && style.empty() && x_ty == Ty::Number && (t.length < 0 || t.length >= 20) && !t.pad &&
            IsIntegerColumn(x)) {
            *ty = Ty::Text;
            // The shortcut applies from varchar(20) up, because the longest 64-bit integer has 19
            // digits and a sign. varchar(10) has to go through tsql_text, which receives the
            // length.
            return "CAST(" + x + (d_ == Dialect::Postgres ? " AS text)" : " AS TEXT)");
        }
        switch (t.cat) {
            case Cat::Text:
                *ty = Ty::Text;
                // The length, the padding flag and the style go along as arguments, because they
                // depend on the value's storage class at run time; -1 is no limit and NULL is no
                // style.
                return "tsql_text(" + x + ", " + std::to_string(t.length) + ", " +
                       (t.pad ? "1" : "0") + ", " + (style.empty() ? "NULL" : style) + ")";
            case Cat::Int:
                return "CAST(" + x + " AS INTEGER)";
            case Cat::Dec:
                // Rounds to the scale, 2 places for decimal(10,2); the precision is not used in
                // the SQLite form.
                return "round(CAST(" + x + " AS REAL), " + std::to_string(t.scale) + ")";
            case Cat::Float:
                return "CAST(" + x + " AS REAL)";
            case Cat::Bool:
                return "(CAST(" + x + " AS INTEGER) <> 0)";
            case Cat::DateTime:
                *ty = Ty::Unknown;
                return "tsql_datetime(" + x + ", 0)";
            case Cat::Date:
                *ty = Ty::Unknown;
                return "tsql_datetime(" + x + ", 1)";
            case Cat::Blob:
                *ty = Ty::Unknown;
                return "CAST(" + x + " AS BLOB)";
        }
        return x;
    }

    // Renames or rewrites the functions that differ and passes the others through. *ty tells Run
    // what "+" around the call means; it is set from the two lists first, and the branches for
    // isnull, coalesce, convert and cast work it out from their arguments.
    std::string Call(const Node& call, Ty* ty) {
        const std::string name = Lower(call.tok.text);
        const auto args = Args(call.items);
        auto need = [&](std::size_t lo, std::size_t hi) {
            if (args.size() < lo || args.size() > hi) Unsupported(call.tok.text + " 的参数个数");
        };
        *ty = Ty::Unknown;
        if (InList(name, kTextFunctions)) *ty = Ty::Text;
        if (InList(name, kNumberFunctions)) *ty = Ty::Number;

        if (name == "getdate") {
            need(0, 0);
            return "getdate()";
        }
        const bool pg = d_ == Dialect::Postgres;
        // PostgreSQL's text functions take text only; T-SQL converts numbers and dates first.
        auto text_arg = [&](std::size_t i) {
            const std::string a = Arg(call, args[i]);
            return pg ? "CAST(" + a + " AS text)" : a;
        };
        auto rest_args = [&](std::size_t from) {
            std::string s;
            for (std::size_t i = from; i < args.size(); ++i) s += ", " + Arg(call, args[i]);
            return s;
        };
        if (name == "isnull" || name == "coalesce") {
            if (name == "isnull") need(2, 2);
            std::string s;
            for (std::size_t i = 0; i < args.size(); ++i) {
                Ty t;
                s += (i ? ", " : "") + Arg(call, args[i], &t);
                // The first argument of known type decides: "isnull(name, '')" is Text through its
                // second argument, so adding 'x' to it becomes "||" without a run-time test.
                if (*ty == Ty::Unknown) *ty = t;
            }
            return (name == "isnull" && !pg ? "ifnull(" : "coalesce(") + s + ")";
        }
        if (name == "len") {
            need(1, 1);
            // LEN leaves trailing blanks out of the count, while length() includes them: 'ab  '
            // has to give 2.
            return "length(rtrim(" + text_arg(0) + "))";
        }
        if (name == "substring") {
            need(3, 3);
            return "substr(" + text_arg(0) + rest_args(1) + ")";
        }
        if (name == "left" || name == "right") {
            need(2, 2);
            // SQLite has no left or right function, so the connection's tsql_left and tsql_right
            // are called; PostgreSQL has both under their own names.
            return (pg ? name : "tsql_" + name) + "(" + text_arg(0) + rest_args(1) + ")";
        }
        if (pg && name == "round") {
            need(2, 3);
            // round(x, n, f): f other than 0 truncates. PostgreSQL rounds numeric only.
            const bool truncate = args.size() == 3 && Trim(Arg(call, args[2])) != "0";
            return std::string(truncate ? "trunc" : "round") + "(CAST(" + Arg(call, args[0]) + " AS numeric)" +
                   ", " + Arg(call, args[1]) + ")";
        }
        if (pg && (name == "replicate" || name == "space" || name == "char" || name == "nchar" ||
                   name == "unicode" || name == "datalength" || name == "count_big")) {
            if (name == "replicate") return "repeat(" + text_arg(0) + rest_args(1) + ")";
            if (name == "space") return "repeat(' '" + rest_args(0) + ")";
            if (name == "char" || name == "nchar") return "chr(" + Seq(call.items) + ")";
            if (name == "unicode") return "ascii(" + Seq(call.items) + ")";
            if (name == "datalength") return "octet_length(" + text_arg(0) + ")";
            return "count(" + Seq(call.items) + ")";
        }
        if (name == "convert") {
            need(2, 3);
            std::string style;
            if (args.size() == 3) {
                style = Arg(call, args[2]);
                // The style has to be a literal number; a column or parameter there fails in
                // SmallNumber and the statement is refused.
                if (!IsDateStyle(SmallNumber(style, "CONVERT 样式 "))) Unsupported("CONVERT 样式 " + style);
            }
            Ty x_ty = Ty::Unknown;
            const std::string x = Arg(call, args[1], &x_ty);
            // CONVERT names the type first and the value second, the reverse of CAST; both end in
            // ConvertTo.
            return ConvertTo(ParseType(call.items, args[0].first, args[0].second), x, x_ty, style, ty);
        }
        if (name == "cast") {
            need(1, 1);
            std::size_t as = call.items.size();
            // Finds the AS of this CAST alone, since the AS of a nested CAST lies inside that
            // call's own node.
            for (std::size_t i = 0; i < call.items.size(); ++i)
                if (IsWord(call.items[i], "as")) as = i;
            if (as == call.items.size()) Unsupported("CAST 缺少 AS");
            SeqInfo info;
            const std::string x = Trim(Seq(call.items, 0, as, &info));
            return ConvertTo(ParseType(call.items, as + 1, call.items.size()), x, info.single, "", ty);
        }
        if (name == "dateadd" || name == "datediff") {
            need(3, 3);
            const std::string part = DatePart(call.items, args[0].first, args[0].second);
            // The part is passed as a quoted word in its normalised form: datediff(dd, a, b)
            // becomes tsql_datediff('day', a, b).
            return "tsql_" + name + "('" + part + "', " + Arg(call, args[1]) + ", " +
                   Arg(call, args[2]) + ")";
        }
        if (name == "datepart") {
            need(2, 2);
            return "tsql_datepart('" + DatePart(call.items, args[0].first, args[0].second) + "', " +
                   Arg(call, args[1]) + ")";
        }
        // Everything else keeps its name: built-ins (count, sum, max, abs, replace...) or the
        // functions every connection has besides (charindex, year, month, day, the dbo ones):
        // registered on SQLite connections, made with the schema on PostgreSQL.
        return call.tok.text + "(" + Seq(call.items) + ")";
    }

    // A column reference (name.name) of the schema's own statements whose tables hold integers.
    bool IsIntegerColumn(const std::string& x) const {
        // Works on emitted text: letters, digits, "_" and "." may be a column reference, and a
        // bracket, quote or blank means an expression. For "o.id" the catalog is asked about "id";
        // without a catalog the answer is no.
        if (!typing_ || x.empty()) return false;
        for (char c : x)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
        const std::string column = x.substr(x.rfind('.') == std::string::npos ? 0 : x.rfind('.') + 1);
        return typing_->ColumnIsInteger(column);
    }

    // The type of a column named in the schema's own statements, where its tables agree.
    Ty TypeOfColumn(const Node& name) const {
        // Without a catalog each column is Unknown, which leaves "+" to the run-time rule. A date
        // column or one whose tables disagree is Unknown as well.
        if (!typing_ || !(IsTok(name, Tk::Word) || IsTok(name, Tk::Name))) return Ty::Unknown;
        switch (typing_->ColumnKind(NameOf(name))) {
            case TypeKind::Text:
                return Ty::Text;
            case TypeKind::Number:
                return Ty::Number;
            default:
                return Ty::Unknown;
        }
    }

    const Dialect d_;
    const Catalog* const typing_;  // the schema's column types (schema statements only)
};

// ---------------------------------------------------------------------------------------------
// Statement-level rewrites

std::vector<std::size_t> SigIndexes(const std::vector<Node>& items, std::size_t b, std::size_t e) {
    // Lists the significant items as indexes into items, so callers can compare neighbours and
    // still cut spans with their blanks and comments. Inserting into or erasing from items makes
    // the list stale.
    std::vector<std::size_t> s;
    for (std::size_t i = b; i < e; ++i)
        if (IsSig(items[i])) s.push_back(i);
    return s;
}

// Sees the words of this level and not those inside brackets, so a subquery's FROM or WHERE is not
// mistaken for the statement's own. items.size() means not found, which also serves as the end of
// the last clause.
std::size_t FindWord(const std::vector<Node>& items, std::size_t from, std::string_view w) {
    for (std::size_t i = from; i < items.size(); ++i)
        if (IsWord(items[i], w)) return i;
    return items.size();
}

// Gives names a form that compares without regard to case or quoting: [Orders], "Orders" and
// orders come out equal.
std::string Unquote(const Node& n) {
    std::string s = n.tok.text;
    if (IsTok(n, Tk::Name) && s.size() >= 2) s = s.substr(1, s.size() - 2);
    return Lower(s);
}

bool IsJoinWord(const Node& n) {
    return IsWord(n, "inner") || IsWord(n, "left") || IsWord(n, "right") || IsWord(n, "full") ||
           IsWord(n, "cross") || IsWord(n, "join");
}

// "update T set ... from T a join B b on c where w" names its target inside FROM; SQLite wants
// "update T as a set ... from B b where (c) and (w)".
void RewriteUpdateFrom(std::vector<Node>& top) {
    // For "update a set a.x = b.y from T a join B b on a.id = b.id where b.z = 1" the target a is
    // found as the alias of T. The result is "update t AS a set x = b.y FROM B b WHERE (a.id =
    // b.id) AND (b.z = 1)". The steps are: read the FROM list into refs, find the target there,
    // collect the conditions, then build out.
    const auto sig = SigIndexes(top, 0, top.size());
    if (sig.size() < 3) return;
    const Node& target = top[sig[1]];
    if (!IsTok(target, Tk::Word) && !IsTok(target, Tk::Name)) Unsupported("UPDATE 的目标");
    if (!IsWord(top[sig[2]], "set")) Unsupported("UPDATE 目标后的 " + top[sig[2]].tok.text);
    // Without a FROM the update needs no rewriting and top is left as it is. When WHERE is
    // missing, where equals top.size() and so also marks the end of the FROM list.
    const std::size_t from = FindWord(top, sig[2], "from");
    if (from == top.size()) return;
    const std::size_t where = FindWord(top, from, "where");
    const std::string target_name = Unquote(target);

    struct Ref {
        // Indexes into top: head is where the join words or the comma begin, [table_b, table_e)
        // the table with its alias, [on_b, on_e) the condition after ON. on_b equal to on_e means
        // there is no condition.
        std::size_t head = 0, table_b = 0, table_e = 0, on_b = 0, on_e = 0;
        std::string join;         // "" first, "comma", "inner", "left", ...
        std::string name, alias;  // lower case, unquoted
        const Node* alias_node = nullptr;
    };
    std::vector<Ref> refs;
    const auto fs = SigIndexes(top, from + 1, where);
    std::size_t k = 0;
    auto at = [&](std::size_t i) -> const Node& { return top[fs[i]]; };
    while (k < fs.size()) {
        Ref r;
        r.head = fs[k];
        if (!refs.empty()) {
            if (IsTok(at(k), Tk::Comma)) {
                r.join = "comma";
                ++k;
            } else {
                while (k < fs.size() && IsJoinWord(at(k)) && !IsWord(at(k), "join")) {
                    // Keeps the first join word, so "left outer join" is "left"; a bare "join" is
                    // set to "inner" below.
                    if (r.join.empty()) r.join = Lower(at(k).tok.text);
                    ++k;
                }
                if (k < fs.size() && IsWord(at(k), "outer")) ++k;
                if (k >= fs.size() || !IsWord(at(k), "join")) Unsupported("UPDATE 的 FROM 子句");
                if (r.join.empty()) r.join = "inner";
                ++k;
            }
        }
        if (k >= fs.size()) Unsupported("UPDATE 的 FROM 子句");
        r.table_b = fs[k];
        if (at(k).k == Node::K::Group) {
            ++k;
        } else if (IsTok(at(k), Tk::Word) || IsTok(at(k), Tk::Name)) {
            r.name = Unquote(at(k++));
            // Of a dotted name the last part stays, since the target is compared by table name
            // alone. A bracketed subquery keeps an empty name and can be matched by its alias.
            while (k + 1 < fs.size() && IsTok(at(k), Tk::Dot)) {
                r.name = Unquote(at(k + 1));
                k += 2;
            }
        } else {
            Unsupported("UPDATE 的 FROM 子句");
        }
        if (k < fs.size() && IsWord(at(k), "as")) ++k;
        // A word that is not a keyword is the alias, with or without AS; the keyword test keeps
        // ON, JOIN or LEFT from being taken for one.
        if (k < fs.size() &&
            (IsTok(at(k), Tk::Name) || (IsTok(at(k), Tk::Word) && !IsKeyword(at(k).tok.text)))) {
            r.alias_node = &at(k);
            r.alias = Unquote(at(k++));
        }
        r.table_e = k < fs.size() ? fs[k] : where;
        if (k < fs.size() && IsWord(at(k), "on")) {
            r.on_b = fs[k] + 1;
            ++k;
            while (k < fs.size() && !IsTok(at(k), Tk::Comma) && !IsJoinWord(at(k))) ++k;
            r.on_e = k < fs.size() ? fs[k] : where;
        }
        refs.push_back(std::move(r));
    }

    std::size_t t = refs.size();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (refs[i].name == target_name ||
            (!refs[i].alias.empty() && refs[i].alias == target_name)) {
            // In a self-join such as "update T ... from T a join T b" the name fits both entries
            // and does not say which one is updated, so it is refused.
            if (t != refs.size()) Unsupported("UPDATE 目标在 FROM 中出现多次");
            t = i;
        }
    }
    if (t == refs.size()) return;  // target not joined: SQLite reads it as written

    std::vector<std::pair<std::size_t, std::size_t>> conds;
    // SQLite's FROM may not hold the target again, so one join goes away with it. When the target
    // stands first, that is the join of the second table, which then opens the FROM list;
    // otherwise it is the target's own join.
    const std::size_t dropped = t == 0 ? 1 : t;  // the join that disappears with the target
    if (dropped < refs.size()) {
        const std::string& j = refs[dropped].join;
        // The ON condition moves into WHERE, where it filters rows as an inner join does. For an
        // outer join that would change which rows are updated.
        if (j != "inner" && j != "comma" && j != "cross")
            Unsupported("UPDATE ... FROM 中目标表的外联接");
        if (refs[dropped].on_e > refs[dropped].on_b)
            conds.emplace_back(refs[dropped].on_b, refs[dropped].on_e);
    }
    const std::string table = refs[t].name;
    std::string alias = refs[t].alias;
    // In "from T t" the alias only repeats the name, so the target is written without AS.
    if (alias == table) alias.clear();
    const std::string alias_text = alias.empty() ? std::string() : refs[t].alias_node->tok.text;

    std::vector<Node> out(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(sig[1]));
    // The target as the FROM clause spelled it (schema prefixes already gone).
    out.push_back(MakeTok(Tk::Word, IsTok(target, Tk::Word) && IEq(target.tok.text, table)
                                        ? target.tok.text
                                        : table));
    if (!alias.empty()) {
        out.push_back(Space());
        out.push_back(MakeTok(Tk::Word, "AS"));
        out.push_back(Space());
        out.push_back(MakeTok(Tk::Word, alias_text));
    }
    out.push_back(Space());
    // SET list, with "alias." dropped from the assigned columns.
    bool item_start = true;
    for (std::size_t i = sig[2]; i < from; ++i) {
        const Node& n = top[i];
        if (item_start && i > sig[2] && IsSig(n)) {
            item_start = false;
            const auto s = SigIndexes(top, i, from);
            // "a.x = 1" at the start of an assignment begins with a name and a dot; i moves to the
            // dot so that copying goes on with x. References on the right of "=" keep their
            // prefix, as item_start is already false there.
            if (s.size() >= 3 && IsTok(top[s[1]], Tk::Dot) &&
                (Unquote(top[s[0]]) == alias || Unquote(top[s[0]]) == table ||
                 Unquote(top[s[0]]) == target_name)) {
                i = s[1];
                continue;
            }
        }
        if (IsTok(n, Tk::Comma) || IsWord(n, "set")) item_start = true;
        out.push_back(n);
    }
    // Spans are copied without their surrounding blanks; the pieces are joined by one space.
    auto trim_back = [&] {
        while (!out.empty() && !IsSig(out.back())) out.pop_back();
    };
    auto append = [&](std::size_t b, std::size_t e) {
        while (b < e && !IsSig(top[b])) ++b;
        while (e > b && !IsSig(top[e - 1])) --e;
        out.insert(out.end(), top.begin() + static_cast<std::ptrdiff_t>(b),
                   top.begin() + static_cast<std::ptrdiff_t>(e));
    };
    trim_back();
    bool first = true;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i == t) continue;
        out.push_back(Space());
        // The ON of the dropped join is already in conds; writing it here as well would leave it
        // attached to a table that no longer has a join.
        const bool joined = refs[i].on_e > refs[i].on_b && i != dropped;
        if (first) {
            out.push_back(MakeTok(Tk::Word, "FROM"));
            out.push_back(Space());
            // The first table that remains is copied from its name on, without the join word or
            // comma that stood before it; later ones start at head and keep theirs.
            append(refs[i].table_b, joined ? refs[i].on_e : refs[i].table_e);
            first = false;
        } else {
            append(refs[i].head, joined ? refs[i].on_e : refs[i].table_e);
        }
    }
    if (where < top.size()) conds.emplace_back(where + 1, top.size());
    for (std::size_t i = 0; i < conds.size(); ++i) {
        out.push_back(Space());
        out.push_back(MakeTok(Tk::Word, i == 0 ? "WHERE" : "AND"));
        out.push_back(Space());
        std::size_t b = conds[i].first, e = conds[i].second;
        while (b < e && !IsSig(top[b])) ++b;
        while (e > b && !IsSig(top[e - 1])) --e;
        // Each condition gets brackets of its own, so an OR inside one does not reach across the
        // AND that now joins them.
        Node g{Node::K::Group, {Tk::LParen, "("}, {}, {}};
        g.items.assign(top.begin() + static_cast<std::ptrdiff_t>(b),
                       top.begin() + static_cast<std::ptrdiff_t>(e));
        out.push_back(std::move(g));
    }
    // Replaced only at the end: refs, alias_node and the target reference all point into the old
    // top until here.
    top = std::move(out);
}

// Types the select list shows for its leading columns.
std::vector<std::optional<ColumnInfo>> SelectHints(const std::vector<Node>& top) {
    std::vector<std::optional<ColumnInfo>> hints;
    const std::size_t select = FindWord(top, 0, "select");
    if (select == top.size()) return hints;
    auto sig = SigIndexes(top, select + 1, top.size());
    std::size_t k = 0;
    if (k < sig.size() && (IsWord(top[sig[k]], "distinct") || IsWord(top[sig[k]], "all"))) ++k;
    if (k < sig.size() && IsWord(top[sig[k]], "top")) {
        // Passes TOP and its count; a bracketed count is one Group node, so two steps are enough
        // for "top (5)" as well.
        k += 2;
        if (k < sig.size() && IsWord(top[sig[k]], "percent")) ++k;
    }
    std::vector<std::vector<std::size_t>> columns(1);
    for (; k < sig.size(); ++k) {
        const Node& n = top[sig[k]];
        if (IsWord(n, "from") || IsWord(n, "into") || IsWord(n, "where") || IsWord(n, "union") ||
            IsWord(n, "order") || IsWord(n, "group"))
            break;
        if (IsTok(n, Tk::Comma))
            columns.emplace_back();
        else
            columns.back().push_back(sig[k]);
    }
    for (auto& c : columns) {
        // A star may stand for any number of columns, so positions after it are unknown and the
        // hints end there. A multiplication in the list ends them too, since the test looks for
        // the sign alone.
        if (c.empty() ||
            std::any_of(c.begin(), c.end(), [&](std::size_t i) { return IsOp(top[i], "*"); }))
            break;
        // Takes the alias off, written with AS or bare, so that a lone call remains to be looked
        // at: "convert(varchar(10), d, 120) as Day" is judged by its CONVERT.
        if (c.size() >= 3 && IsWord(top[c[c.size() - 2]], "as"))
            c.resize(c.size() - 2);
        else if (c.size() == 2 && (IsTok(top[c[1]], Tk::Word) || IsTok(top[c[1]], Tk::Name)))
            c.resize(1);
        std::optional<ColumnInfo> hint;
        if (c.size() == 1) {
            const Node& n = top[c[0]];
            const std::string name = Lower(n.tok.text);
            if (n.k == Node::K::Call) {
                if (name == "convert" || name == "cast") {
                    std::size_t b = 0, e = n.items.size();
                    // The type of CONVERT lies before the first comma, that of CAST after the last
                    // AS; [b, e) is set to just that span for ParseType.
                    if (name == "convert") {
                        e = 0;
                        while (e < n.items.size() && !IsTok(n.items[e], Tk::Comma)) ++e;
                    } else {
                        b = n.items.size();
                        for (std::size_t i = 0; i < n.items.size(); ++i)
                            if (IsWord(n.items[i], "as")) b = i + 1;
                    }
                    hint = HintOf(ParseType(n.items, b, e));
                } else if (name == "getdate" || name == "dateadd") {
                    hint = ColumnInfo{"", ColumnType::DateTime, 0};
                } else if (name == "count" || name == "len" || name == "datediff" ||
                           name == "datepart" || name == "charindex") {
                    hint = ColumnInfo{"", ColumnType::Integer, 0};
                }
            } else if (IsTok(n, Tk::Variable)) {
                hint = ColumnInfo{"", ColumnType::Integer, 0};
            }
        }
        hints.push_back(hint);
    }
    while (!hints.empty() && !hints.back()) hints.pop_back();
    return hints;
}

// ---------------------------------------------------------------------------------------------
// Cache

// Least recently used entries, bounded.
template <typename V>
class Cache {
  public:
    // A hit moves to the front of order_. splice relinks the list node without copying it, so the
    // iterators and key views in index_ stay valid. The caller gets shared ownership, and eviction
    // does not take the value away from it.
    std::shared_ptr<const V> Find(std::string_view key) {
        std::lock_guard lock(m_);
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    void Put(std::string_view key, std::shared_ptr<const V> value) {
        std::lock_guard lock(m_);
        // Two threads may miss the same key and both translate it; the first entry stays and the
        // second is discarded.
        if (index_.count(key)) return;
        order_.emplace_front(std::string(key), std::move(value));
        // The key has to view the string stored in the list node, not the caller's text, which may
        // be gone after the call. List nodes do not move, so the view lasts as long as the entry.
        index_.emplace(order_.front().first, order_.begin());
        while (order_.size() > kTranslationCacheLimit) {
            // The index entry goes first, because its key views the string that pop_back destroys;
            // Clear keeps the same order.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    void Clear() {
        std::lock_guard lock(m_);
        index_.clear();
        order_.clear();
    }
    std::size_t Size() {
        std::lock_guard lock(m_);
        return order_.size();
    }

  private:
    using Entry = std::pair<std::string, std::shared_ptr<const V>>;
    std::mutex m_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
};

Cache<Translation>& TheCache(Dialect d) {
    // One cache per dialect, since the same text translates differently; index 1 is PostgreSQL.
    // Initialisation of a local static is thread-safe, and each Cache then guards itself by its
    // mutex.
    static Cache<Translation> caches[2];
    return caches[d == Dialect::Postgres];
}

// Statements that differ only in the contents of their string literals (the name searched
// for, a date) translate alike: the translation is made once with marker contents and kept as
// the text between the literals.
struct Shape {
    bool usable = false;              // false: some literal's content matters; translate whole
    // For "where n = 'x' and m = 'y'" there are three: the text up to the first opening quote, the
    // part from the closing quote to the next opening one, and the last closing quote. The quotes
    // belong to the pieces, the contents do not.
    std::vector<std::string> pieces;  // one more than there are literals
    Translation translation;          // kind and hints (sql unused)
};

Cache<Shape>& TheShapes(Dialect d) {
    static Cache<Shape> shapes[2];
    return shapes[d == Dialect::Postgres];
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Where the contents of the string literals lie (between their quotes), as the tokenizer reads
// them; none when the text is not plain UTF-8 (a double-byte text tokenizes by its bytes) or
// a literal or comment is left open.
std::optional<Spans> LiteralSpans(std::string_view s) {
    // Returning nothing differs from an empty list: both make Translate use the cache by full
    // text, but an empty list says the text was read and holds no literals.
    if (!IsUtf8(s)) return std::nullopt;
    Spans spans;
    const std::size_t n = s.size();
    // The closing character of a quoted part opened before i; doubled, it stands for itself.
    auto close_of = [&](std::size_t i, char close) -> std::size_t {
        for (; i < n; ++i) {
            if (s[i] != close) continue;
            // In 'it''s' the pair in the middle does not end the literal, and the span covers
            // it''s as written, with both quotes. "]]" within brackets works the same way.
            if (i + 1 < n && s[i + 1] == close) {
                ++i;
                continue;
            }
            return i;
        }
        return std::string_view::npos;
    };
    for (std::size_t i = 0; i < n;) {
        const char c = s[i];
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A comment on the last line has no line end; find then gives npos, which is past n
            // and ends the loop. Quotes inside comments are passed over this way and open no
            // literal.
            i = s.find('\n', i);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i = s.find("*/", i + 2);
            if (i == std::string_view::npos) return std::nullopt;
            i += 2;
        } else if (c == '\'' || c == '[' || c == '"') {
            const std::size_t end = close_of(i + 1, c == '[' ? ']' : c);
            if (end == std::string_view::npos) return std::nullopt;
            // Bracketed and double-quoted names are skipped in the same way but not recorded:
            // their contents are part of the statement's shape.
            if (c == '\'') spans.emplace_back(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return spans;
}

// The text with the contents of literal k replaced by content(k).
template <typename Content>
std::string Refill(std::string_view s, const Spans& spans, Content content) {
    // Copies the text between the spans and asks content for each span in turn, so the outer
    // quotes stay. Translate uses it with empty contents to build the shape key, MakeShape with
    // markers.
    std::string out;
    out.reserve(s.size());
    std::size_t from = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        out.append(s.substr(from, spans[k].first - from));
        out += content(k);
        from = spans[k].second;
    }
    out.append(s.substr(from));
    return out;
}

std::string Marker(std::size_t k) {
    // The closing byte keeps one marker from being the beginning of another: without it the marker
    // of literal 1 would also match at literal 10.
    return "\x01" + std::to_string(k) + "\x02";
}

// PostgreSQL: the marks of the parameters become $1, $2, ... in the order they stand; slots
// receive what each is bound to. Quoted texts and names are passed over.
void NumberParameters(std::string& sql, std::vector<Translation::Slot>& slots) {
    // "a = $?P1 and b = $?L0 and c = $?P0" becomes "a = $1 and b = $2 and c = $3", with slots for
    // parameter 1, literal 0 and parameter 0. Each mark gets a number of its own, so slots.size()
    // is the highest number used.
    std::string out;
    out.reserve(sql.size());
    slots.clear();
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        // A "$?" inside a text or a quoted name is data and must come out unchanged. A doubled
        // quote does not end the quoted part.
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            for (; j < sql.size(); ++j) {
                if (sql[j] != c) continue;
                if (j + 1 < sql.size() && sql[j + 1] == c) {
                    ++j;
                    continue;
                }
                break;
            }
            out.append(sql, i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t j = std::min(sql.find('\n', i), sql.size());
            out.append(sql, i, j - i);
            i = j;
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            // The upper bound keeps the sum within the text when the comment is not closed:
            // everything up to the end is then copied.
            const std::size_t j = std::min(sql.find("*/", i + 2), sql.size() - 2) + 2;
            out.append(sql, i, j - i);
            i = j;
            continue;
        }
        if (c == '$' && i + 2 < sql.size() && sql[i + 1] == '?') {
            Translation::Slot slot;
            const char kind = sql[i + 2];
            std::size_t j = i + 3;
            if (kind == 'I') {
                slot.from = Translation::Slot::From::Identity;
            } else {
                slot.from = kind == 'L' ? Translation::Slot::From::Literal : Translation::Slot::From::Param;
                // Reads the digits after P or L as the index, so "$?P12" is parameter 12; the mark
                // for @@IDENTITY has none.
                while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
                    slot.index = slot.index * 10 + (sql[j++] - '0');
            }
            slots.push_back(slot);
            out += "$" + std::to_string(slots.size());
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    sql = std::move(out);
}

// What an INSERT names: its table, as written ("" when none), and its column list ("" for a
// column that is not a plain name; none when the statement gives no list).
struct InsertNames {
    std::string table;
    std::vector<std::string> columns;
    std::size_t after = 0;  // the first node after the column list, or after the table
};

InsertNames InsertColumns(const std::vector<Node>& top) {
    InsertNames r;
    // Relies on INTO being present, which TranslateRaw has inserted by then for "insert T ...".
    // Were it missing, the index would lie past the end and the empty result be returned.
    std::size_t i = FindWord(top, 0, "into") + 1;
    while (i < top.size() && !IsSig(top[i])) ++i;
    if (i >= top.size()) return r;
    r.table = NameOf(top[i]);
    r.after = ++i;
    while (i < top.size() && !IsSig(top[i])) ++i;
    if (i < top.size() && top[i].k == Node::K::Group) {
        // A column that is not a plain name still adds an empty entry, so positions keep matching
        // those of the values.
        for (const Node& col : top[i].items)
            if (IsSig(col) && !IsTok(col, Tk::Comma)) r.columns.push_back(NameOf(col));
        r.after = i + 1;
    }
    return r;
}

// A PostgreSQL INSERT into a table with an identity column returns that column (answered), and
// says when the statement gives its value itself.
std::string ReadIdentity(const std::vector<Node>& top, Translation& t) {
    // Without a catalog, or for a table it does not know or that has no identity column, the
    // result is empty and no RETURNING is added. The answer is kept in cached translations, so it
    // reflects the catalog installed when the statement was translated.
    const auto catalog = InstalledCatalog();
    if (!catalog) return {};
    const InsertNames insert = InsertColumns(top);
    const CatalogTable* table = catalog->FindTable(insert.table);
    if (!table || table->identity.empty()) return {};
    t.returns_identity = true;
    for (const auto& column : insert.columns)
        if (IEq(column, table->identity)) t.identity_given = table->name;
    return table->identity;
}

// The words that end a select list.
bool IsSelectListEnd(const Node& n) {
    return IsWord(n, "from") || IsWord(n, "into") || IsWord(n, "where") || IsWord(n, "union") ||
           IsWord(n, "order") || IsWord(n, "group") || IsWord(n, "having") || IsWord(n, "except") ||
           IsWord(n, "intersect");
}

// The name a select-list item (its significant nodes) gives its result: the alias, or (with
// columns) the column it names (the last part of name.name); "" for an unnamed expression.
std::string ItemName(const std::vector<Node>& items, const std::vector<std::size_t>& item, bool columns = true) {
    auto name_of = [](const Node& n) -> std::string {
        if (IsTok(n, Tk::Word) && IsKeyword(n.tok.text)) return {};
        if (IsTok(n, Tk::String)) return LiteralValue(std::string_view(n.tok.text).substr(1, n.tok.text.size() - 2));
        return NameOf(n);
    };
    if (item.size() >= 3 && IsWord(items[item[item.size() - 2]], "as")) return name_of(items[item.back()]);
    // Two significant nodes ending in a name are a value and a bare alias, as in "count(*) n". A
    // keyword in the alias place yields an empty name.
    if (item.size() == 2 && (IsTok(items[item[1]], Tk::Word) || IsTok(items[item[1]], Tk::Name)))
        return name_of(items[item[1]]);
    // A dotted name has an odd number of nodes: one for "Total", three for "o.Total". The loop
    // checks that names and dots alternate, so "a + b", also three nodes, gives no name.
    if (!columns || item.empty() || item.size() % 2 == 0) return {};
    for (std::size_t p = 0; p < item.size(); ++p) {
        const Node& n = items[item[p]];
        if (p % 2 ? !IsTok(n, Tk::Dot) : !(IsTok(n, Tk::Word) || IsTok(n, Tk::Name))) return {};
    }
    return name_of(items[item.back()]);
}

// The items of the select list whose SELECT is items[sig[k]], each as its significant nodes
// (past DISTINCT, ALL and TOP n); k is left at the word that ends the list.
std::vector<std::vector<std::size_t>> SelectItems(const std::vector<Node>& items, const std::vector<std::size_t>& sig,
                                                  std::size_t& k) {
    // Starts with one empty item, so a list without commas gives one entry. k is the caller's own
    // position, which lets CollectNames go on scanning after the list, for instance at the SELECT
    // behind a UNION.
    std::vector<std::vector<std::size_t>> list(1);
    for (++k; k < sig.size(); ++k) {
        const Node& n = items[sig[k]];
        if (IsSelectListEnd(n)) break;
        if (IsWord(n, "distinct") || IsWord(n, "all")) continue;
        if (IsWord(n, "top")) {
            ++k;  // its count
            continue;
        }
        if (IsTok(n, Tk::Comma)) list.emplace_back();
        else list.back().push_back(sig[k]);
    }
    return list;
}

// The result names the select lists of a statement give as aliases, where they are spelt
// otherwise than in lower case; subqueries count too, their names come out of them. (A column
// named without an alias is called as the schema spells it, as SQLite does.)
void CollectNames(const std::vector<Node>& items, std::vector<std::pair<std::string, std::string>>& names) {
    const auto sig = SigIndexes(items, 0, items.size());
    for (std::size_t k = 0; k < sig.size(); ++k) {
        if (!IsWord(items[sig[k]], "select")) continue;
        for (const auto& item : SelectItems(items, sig, k)) {
            std::string name = ItemName(items, item, false);
            std::string low = Lower(name);
            // An alias already in lower case comes back from PostgreSQL as it was written and
            // needs no entry. When one name occurs in two spellings, the first found is kept, and
            // the outer select list is read before its subqueries.
            if (low == name || std::any_of(names.begin(), names.end(), [&](const auto& e) { return e.first == low; }))
                continue;
            names.emplace_back(std::move(low), std::move(name));
        }
    }
    for (const Node& n : items)
        if (n.k != Node::K::Tok) CollectNames(n.items, names);
}

bool HasLiteral(const Node& n) {
    // Looks through nested nodes as well, so substring(d, 1, 7) + '-' inside a bracket is found to
    // hold one.
    if (IsTok(n, Tk::String)) return true;
    return std::any_of(n.items.begin(), n.items.end(), [](const Node& x) { return HasLiteral(x); });
}

// True when a GROUP BY anywhere in the statement groups by an expression holding a literal: the
// select list repeats it, and two parameters would make the two differ.
bool GroupsByALiteral(const std::vector<Node>& items) {
    const auto sig = SigIndexes(items, 0, items.size());
    for (std::size_t k = 0; k + 1 < sig.size(); ++k) {
        if (!IsWord(items[sig[k]], "group") || !IsWord(items[sig[k + 1]], "by")) continue;
        // Scans from BY to the next clause or the end; a literal in HAVING or ORDER BY does not
        // count. Nested SELECTs are reached through the recursion below.
        for (std::size_t j = k + 2; j < sig.size(); ++j) {
            const Node& n = items[sig[j]];
            if (IsWord(n, "having") || IsWord(n, "order") || IsWord(n, "union") || IsWord(n, "except") ||
                IsWord(n, "intersect"))
                break;
            if (HasLiteral(n)) return true;
        }
    }
    for (const Node& n : items)
        if (n.k != Node::K::Tok && GroupsByALiteral(n.items)) return true;
    return false;
}

// PostgreSQL: a value written to a date column becomes a date first, as T-SQL converts a text
// (CONVERT(char(19), GETDATE(), 120)) on its way into a datetime column. Literals, parameters and
// NULL are taken as they are.
void CastAssignedDates(std::vector<Node>& top) {
    // Works on the tree before it is written out: it puts CAST(... AS datetime) nodes around
    // values, and Emitter later turns them into timestamp(0) casts. For an UPDATE it has to run
    // after RewriteUpdateFrom, since it looks the table up by the name after UPDATE, which may
    // have been an alias before.
    const auto catalog = InstalledCatalog();
    if (!catalog) return;
    auto is_date = [](const CatalogTable& t, std::string_view column) {
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            if (IEq(t.columns[i], column))
                return i < t.types.size() && KindOfType(t.types[i]) == TypeKind::DateTime;
        return false;
    };
    // Wraps items[b, e) (one value) in CAST(... AS datetime).
    auto wrap = [](std::vector<Node>& items, std::size_t b, std::size_t e) {
        while (b < e && !IsSig(items[b])) ++b;
        while (e > b && !IsSig(items[e - 1])) --e;
        if (e == b) return;
        if (e - b == 1) {
            const Node& n = items[b];
            if (IsTok(n, Tk::String) || IsTok(n, Tk::Number) || IsTok(n, Tk::Param) || IsTok(n, Tk::Variable) ||
                IsWord(n, "null"))
                return;
        }
        // Builds the call as the parser would have: the value, then AS and the type, separated by
        // blanks. The nodes of the value are replaced by this single one, so indexes behind it
        // shift.
        Node cast{Node::K::Call, {Tk::Word, "CAST"}, {}, {}};
        cast.items.assign(items.begin() + static_cast<std::ptrdiff_t>(b), items.begin() + static_cast<std::ptrdiff_t>(e));
        cast.items.push_back(Space());
        cast.items.push_back(MakeTok(Tk::Word, "AS"));
        cast.items.push_back(Space());
        cast.items.push_back(MakeTok(Tk::Word, "datetime"));
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(b), items.begin() + static_cast<std::ptrdiff_t>(e));
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(b), std::move(cast));
    };
    // The values of one row (a VALUES group, or a select list), column by column.
    auto row = [&](std::vector<Node>& items, std::size_t b, std::size_t e, const std::vector<bool>& dates) {
        std::vector<std::pair<std::size_t, std::size_t>> values;
        std::size_t start = b;
        for (std::size_t i = b; i < e; ++i)
            if (IsTok(items[i], Tk::Comma)) {
                values.emplace_back(start, i);
                start = i + 1;
            }
        values.emplace_back(start, e);
        // Goes from the last value to the first, because wrapping one shortens items and would
        // move the values after it. Values beyond the column list are left alone.
        for (std::size_t v = values.size(); v-- > 0;)
            if (v < dates.size() && dates[v]) wrap(items, values[v].first, values[v].second);
    };
    const auto sig = SigIndexes(top, 0, top.size());
    if (sig.empty()) return;
    if (IsWord(top[sig[0]], "insert")) {
        const InsertNames insert = InsertColumns(top);
        const CatalogTable* table = catalog->FindTable(insert.table);
        // Without a column list nothing here says which value goes to which column, so the values
        // stay as written.
        if (!table || insert.columns.empty()) return;
        std::vector<bool> dates;
        for (const auto& column : insert.columns) dates.push_back(is_date(*table, column));
        if (std::find(dates.begin(), dates.end(), true) == dates.end()) return;
        std::size_t k = 0;
        while (k < sig.size() && sig[k] < insert.after) ++k;
        if (k >= sig.size()) return;
        if (IsWord(top[sig[k]], "values")) {
            // VALUES may carry several rows. Each is a Group edited inside its own items, so the
            // indexes in sig stay valid from one row to the next.
            for (std::size_t r = k + 1; r < sig.size(); ++r)
                if (top[sig[r]].k == Node::K::Group) row(top[sig[r]].items, 0, top[sig[r]].items.size(), dates);
        } else if (IsWord(top[sig[k]], "select")) {
            std::size_t first = k + 1;  // past DISTINCT and TOP n
            if (first < sig.size() && (IsWord(top[sig[first]], "distinct") || IsWord(top[sig[first]], "all"))) ++first;
            if (first < sig.size() && IsWord(top[sig[first]], "top")) first += 2;
            if (first >= sig.size()) return;
            std::size_t end = sig[first];
            while (end < top.size() && !IsSelectListEnd(top[end])) ++end;
            row(top, sig[first], end, dates);
        }
        return;
    }
    // UPDATE T [AS a] SET c = v, ... [FROM ...] [WHERE ...]
    if (sig.size() < 3) return;
    const CatalogTable* table = catalog->FindTable(NameOf(top[sig[1]]));
    const std::size_t set = FindWord(top, sig[1], "set");
    if (!table || set == top.size()) return;
    std::size_t end = set + 1;
    while (end < top.size() && !IsWord(top[end], "from") && !IsWord(top[end], "where")) ++end;
    std::vector<std::pair<std::size_t, std::size_t>> values;  // the value of each date assignment
    std::size_t start = set + 1;
    // Runs one step past the last node, so that the final assignment, which has no comma after it,
    // is closed like the others. Commas inside calls are nested and do not split.
    for (std::size_t i = set + 1; i <= end; ++i) {
        if (i < end && !IsTok(top[i], Tk::Comma)) continue;
        std::size_t eq = start;
        while (eq < i && !IsOp(top[eq], "=")) ++eq;
        if (eq < i) {
            std::size_t col = eq;
            while (col > start && !IsSig(top[col - 1])) --col;
            const Node& name = top[col - 1];
            if (!NameOf(name).empty() && is_date(*table, NameOf(name)))
                values.emplace_back(eq + 1, i);
        }
        start = i + 1;
    }
    for (std::size_t v = values.size(); v-- > 0;) wrap(top, values[v].first, values[v].second);
}

// The translation with PostgreSQL's parameters not yet numbered.
Translation TranslateRaw(std::string_view tsql, Dialect d, const Catalog* typing = nullptr) {
    // The order of the steps matters: the token passes first, then the tree, then the
    // statement-level rewrites, and emission last. typing is null for handler statements and given
    // for those of the schema.
    std::string identity;  // PostgreSQL: the identity column an INSERT returns
    std::vector<Token> tokens = Tokenize(tsql);

    // One statement: a ';' may end it, nothing may follow.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Tk::Semi) continue;
        for (std::size_t j = i + 1; j < tokens.size(); ++j)
            if (tokens[j].kind != Tk::Space && tokens[j].kind != Tk::Comment &&
                tokens[j].kind != Tk::Semi)
                Unsupported("一次只能执行一条语句");
        // Cuts the statement at its first ";", after making sure that nothing but blanks, comments
        // or further semicolons follows.
        tokens.resize(i);
        break;
    }
    // dbo.F(...) -> F(...): the functions are registered under their plain names.
    std::vector<Token> kept;
    kept.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A "dbo" after a dot stays: in "db.dbo.T" it is the middle of a longer name. The prefix
        // goes for tables as for functions, before the parser runs, so F( is then seen as a call.
        if (tokens[i].kind == Tk::Word && IEq(tokens[i].text, "dbo") && i + 1 < tokens.size() &&
            tokens[i + 1].kind == Tk::Dot && (kept.empty() || kept.back().kind != Tk::Dot)) {
            ++i;
            continue;
        }
        kept.push_back(std::move(tokens[i]));
    }

    if (d == Dialect::Postgres) {
        int k = 0;
        for (Token& t : kept)
            if (t.kind == Tk::Param) t.text = "$?P" + std::to_string(k++);
    }
    std::vector<Node> top = TreeParser(kept).Parse();
    const auto sig = SigIndexes(top, 0, top.size());
    if (sig.empty()) Unsupported("空语句");
    const Node& first = top[sig[0]];
    Translation result;
    auto next_is = [&](std::string_view w) { return sig.size() > 1 && IsWord(top[sig[1]], w); };
    if (IsWord(first, "select")) {
        result.kind = Translation::Kind::Select;
        if (FindWord(top, 0, "into") != top.size()) Unsupported("SELECT ... INTO");
        result.hints = SelectHints(top);
    } else if (IsWord(first, "insert")) {
        result.kind = Translation::Kind::Insert;
        if (!next_is("into")) {
            // The insertion makes first dangle and sig stale; both are read while the statement
            // kind is chosen and not after it. The same holds for DELETE below.
            top.insert(top.begin() + static_cast<std::ptrdiff_t>(sig[0]) + 1,
                       {Space(), MakeTok(Tk::Word, "INTO")});
        }
        if (d == Dialect::Postgres) identity = ReadIdentity(top, result);
    } else if (IsWord(first, "update")) {
        result.kind = Translation::Kind::Update;
        RewriteUpdateFrom(top);
    } else if (IsWord(first, "delete")) {
        result.kind = Translation::Kind::Delete;
        const std::size_t from = FindWord(top, 0, "from");
        if (!next_is("from")) {
            // "delete a from T a join ..." names its target before FROM. Without any FROM, "delete
            // T where ..." is completed to DELETE FROM.
            if (from != top.size()) Unsupported("DELETE ... FROM 联接");
            top.insert(top.begin() + static_cast<std::ptrdiff_t>(sig[0]) + 1,
                       {Space(), MakeTok(Tk::Word, "FROM")});
        } else if (FindWord(top, from + 1, "from") != top.size()) {
            Unsupported("DELETE ... FROM 联接");
        }
    } else {
        Unsupported(first.k == Node::K::Tok ? first.tok.text + " 语句" : "语句开头");
    }
    if (d == Dialect::Postgres) {
        // Tells MakeShape not to turn the literals into parameters: PostgreSQL would see two
        // different parameters where GROUP BY and the select list must agree.
        result.keeps_literals = GroupsByALiteral(top);
        if (result.kind == Translation::Kind::Insert || result.kind == Translation::Kind::Update) CastAssignedDates(top);
    }
    result.sql = Emitter(d, typing).Seq(top);
    if (d == Dialect::Postgres) {
        CollectNames(top, result.names);
        if (!identity.empty()) {
            while (!result.sql.empty() && std::isspace(static_cast<unsigned char>(result.sql.back())))
                result.sql.pop_back();
            // Starts on a new line so that a trailing line comment does not hide it; the name is
            // folded to lower case like the schema's unquoted names.
            result.sql += "\nRETURNING " + Lower(identity);
        }
    }
    return result;
}

// Translates the statement with marker contents. The shape is usable when every marker comes
// out once, in order, untouched: the translation then holds for any contents.
std::shared_ptr<const Shape> MakeShape(std::string_view s, const Spans& spans, Dialect d) {
    // usable starts out false, and each early return hands back such a shape. Translate caches
    // that too, so a statement of this form goes straight to whole translation the next time.
    auto shape = std::make_shared<Shape>();
    Translation raw;
    try {
        raw = TranslateRaw(Refill(s, spans, Marker), d);
    } catch (const std::exception&) {
        return shape;  // the statement's own translation will tell why
    }
    shape->translation = raw;
    // Numbering comes before the cutting, so the pieces already hold $1, $2. It passes quoted text
    // over, which leaves the markers intact.
    if (d == Dialect::Postgres) NumberParameters(shape->translation.sql, shape->translation.slots);
    const std::string& sql = shape->translation.sql;
    std::size_t pos = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const std::string marker = Marker(k);
        // The search goes on from behind the previous marker, so a marker that is missing or out
        // of order makes the shape unusable.
        const std::size_t at = sql.find(marker, pos);
        if (at == std::string::npos) return shape;
        shape->pieces.push_back(sql.substr(pos, at - pos));
        pos = at + marker.size();
    }
    shape->pieces.push_back(sql.substr(pos));
    // A marker that came out twice would leave a second copy in one of the pieces, and filling in
    // the contents would miss it.
    for (const auto& piece : shape->pieces)
        if (piece.find('\x01') != std::string::npos) return shape;
    // The statement may still be assembled from its pieces with the literals in place; lifted
    // stays null.
    if (raw.keeps_literals) {
        shape->translation.sql.clear();
        shape->usable = true;
        return shape;
    }
    // Each marker stands between the quotes of one literal: quotes and marker become a parameter.
    std::string lifted = raw.sql;
    bool liftable = true;
    for (std::size_t k = spans.size(); liftable && k-- > 0;) {
        const std::string quoted = "'" + Marker(k) + "'";
        const std::size_t at = lifted.find(quoted);
        liftable = at != std::string::npos;
        // "n = '...' and m = $?P0" becomes "n = $?L0 and m = $?P0" and after numbering "n = $1 and
        // m = $2". On SQLite the quoted literal is replaced by a plain "?".
        if (liftable) lifted.replace(at, quoted.size(), d == Dialect::Postgres ? "$?L" + std::to_string(k) : "?");
    }
    // A PostgreSQL literal that became a name (an alias) is spelt anew from its contents.
    if (!liftable && d == Dialect::Postgres) return shape;
    shape->translation.sql.clear();
    shape->usable = true;
    if (!liftable) return shape;
    if (d == Dialect::Postgres) NumberParameters(lifted, shape->translation.lifted_slots);
    shape->translation.lifted = std::make_shared<const std::string>(std::move(lifted));
    return shape;
}

}  // namespace

Translation TranslateUncached(std::string_view tsql, Dialect d) {
    // Handler statements are translated without a typing catalog, so column types stay unknown and
    // "+" on them is decided at run time.
    Translation t = TranslateRaw(tsql, d);
    if (d == Dialect::Postgres) NumberParameters(t.sql, t.slots);
    return t;
}

std::string TranslateSchemaStatement(std::string_view tsql, Dialect d, const Catalog& catalog) {
    // Passes the catalog, so columns of known type decide "+" and CONVERT statically. The result
    // is not cached, and on PostgreSQL parameter marks would still be unnumbered in it.
    return TranslateRaw(tsql, d, &catalog).sql;
}

std::vector<std::string> ResultNames(std::string_view select) {
    // The tokens are a temporary that TreeParser refers to; it lives until the end of this full
    // expression, and Parse has finished by then.
    const std::vector<Node> top = TreeParser(Tokenize(select)).Parse();
    const auto sig = SigIndexes(top, 0, top.size());
    std::size_t k = 0;
    while (k < sig.size() && !IsWord(top[sig[k]], "select")) ++k;
    std::vector<std::string> names;
    if (k == sig.size()) return names;
    // Gives one entry per select-list item, so positions match the result columns; an unnamed
    // expression gives an empty string. "select o.Total, count(*) n, a + b from ..." yields
    // "Total", "n" and "".
    for (const auto& item : SelectItems(top, sig, k)) names.push_back(ItemName(top, item));
    return names;
}

std::shared_ptr<const Translation> Translate(std::string_view tsql, Dialect d) {
    if (tsql.size() > kCacheableBytes) return std::make_shared<const Translation>(TranslateUncached(tsql, d));
    // Tried before the literals are looked at: statements without literals and those whose shape
    // is unusable are kept here by their full text. Ones built from a shape are not stored, as the
    // shape already saves the work.
    if (auto hit = TheCache(d).Find(tsql)) return hit;
    if (const auto spans = LiteralSpans(tsql); spans && !spans->empty()) {
        // "n = 'x'" and "n = 'y'" both give the key "n = ''" and share one shape.
        const std::string key = Refill(tsql, *spans, [](std::size_t) { return ""; });
        auto shape = TheShapes(d).Find(key);
        if (!shape) {
            shape = MakeShape(tsql, *spans, d);
            TheShapes(d).Put(key, shape);
        }
        if (shape->usable) {
            // Copies the kind, hints, names and slots, because sql and literals are filled in for
            // this text; the cached shape stays untouched and can be shared between threads.
            auto made = std::make_shared<Translation>(shape->translation);
            made->sql = shape->pieces[0];
            for (std::size_t k = 0; k < spans->size(); ++k) {
                const auto [from, to] = (*spans)[k];
                // The contents go back into sql exactly as written, doubled quotes included, since
                // they stand between quotes again. The list of literals takes the value instead,
                // because it is bound as a parameter: O''Brien in sql, O'Brien in literals.
                made->sql.append(tsql.substr(from, to - from)).append(shape->pieces[k + 1]);
                if (made->lifted) made->literals.push_back(LiteralValue(tsql.substr(from, to - from)));
            }
            return made;
        }
    }
    auto made = std::make_shared<const Translation>(TranslateUncached(tsql, d));
    TheCache(d).Put(tsql, made);
    return made;
}

void ClearTranslationCache() {
    // Both caches have to go: a shape kept after its texts are dropped would still produce the old
    // translation.
    for (Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
        TheCache(d).Clear();
        TheShapes(d).Clear();
    }
}
std::size_t TranslationCacheSize() {
    // Counts the translations kept by full text in both dialects; shapes are not included, so a
    // statement served from its shape does not raise the number.
    return TheCache(Dialect::Sqlite).Size() + TheCache(Dialect::Postgres).Size();
}

}  // namespace orvane::db
