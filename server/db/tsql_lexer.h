#pragma once
// The tokens of a T-SQL text, shared by the SQLite translator and the server's check of the
// conditions clients send.

#include <string>
#include <string_view>
#include <vector>

namespace orvane::db {

enum class Tk {
    Space,
    Comment,
    Word,      // a name or keyword as written
    Name,      // a bracketed or double-quoted name, as "name" (quotes doubled inside)
    String,    // a literal with its quotes ('it''s'); an N prefix is dropped
    Number,
    Variable,  // @name, @@name
    Param,     // ?
    Op,
    LParen,
    RParen,
    Comma,
    Dot,
    Semi
};

struct Token {
    Tk kind;
    std::string text;
};

// True when the text is valid UTF-8 (otherwise it is read as a double-byte code page).
bool IsUtf8(std::string_view s);

// Splits a text into tokens; unterminated strings, names and comments, hexadecimal constants
// and unknown characters raise DbError(Unsupported).
std::vector<Token> Tokenize(std::string_view s);

}  // namespace orvane::db
