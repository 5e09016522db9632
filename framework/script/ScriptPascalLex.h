#pragma once
// The tokens of a PascalScript library.
#include <QString>
#include <vector>

namespace pascal {

enum class TokKind { Ident, Keyword, Int, Float, String, Symbol, End };

struct Token {
    TokKind Kind = TokKind::End;
    QString Text; // as written; strings: the value; keywords and identifiers: as written
    QString Upper; // keywords and identifiers upper-cased; symbols as written
    int Line = 0, Column = 0; // 1-based, of the first character
    int EndLine = 0, EndColumn = 0; // of the last character
    bool Is(const char* upperOrSymbol) const { return Upper == QLatin1String(upperOrSymbol); }
};

struct LexResult {
    std::vector<Token> Tokens; // ends with an End token
    QString ErrorMsg;
    int ErrorLine = 0, ErrorColumn = 0;
};

LexResult Lex(const QString& source);

} // namespace pascal
