#pragma once
// The VFP language subset of the engine: expressions and the select/insert/update/delete
// statements, parsed into a tree. Anything outside the subset is refused with the phrase that was
// not understood.
#include "VardunTypes.h"
#include <memory>
#include <optional>

namespace vardun {

struct TSelect;

enum class TExprKind { Literal, Column, Star, Function, Unary, Binary, InList, InSelect, IsNull, Like };

struct TExpr {
    TExprKind Kind = TExprKind::Literal;
    // Literal: the value and its VFP type (C N L D T, or 0 for .NULL.)
    QVariant Value;
    QChar LiteralType;
    int LiteralWidth = 0, LiteralDecimals = 0;
    // Column: Qualifier may be empty. Star: Qualifier empty for "*". Function: Name upper case.
    QString Qualifier, Name;
    // Unary: "-" or "NOT". Binary: "+", "-", "*", "/", "=", "==", "<>", "<", ">", "<=", ">=", "AND", "OR".
    QString Op;
    bool Negated = false; // NOT IN, IS NOT NULL, NOT LIKE
    std::vector<std::unique_ptr<TExpr>> Args;
    std::unique_ptr<TSelect> Sub;
    int Depth = 1; // levels of this tree, sub-selects included
};
using TExprPtr = std::unique_ptr<TExpr>;

struct TSelectItem {
    TExprPtr Expr;
    QString Alias; // lower case; empty when none given
};

struct TFromItem {
    QString Table; // as written
    QString Alias; // as written; empty when none
    enum Join { First, Comma, Inner, Left } JoinKind = First;
    TExprPtr On;
};

struct TOrderItem {
    TExprPtr Expr;
    bool Descending = false;
};

struct TSelect {
    bool Distinct = false;
    std::vector<TSelectItem> Items;
    std::vector<TFromItem> From;
    TExprPtr Where;
    std::unique_ptr<TSelect> Union; // the next select of a UNION chain
    bool UnionAll = false;
    std::vector<TOrderItem> OrderBy; // of the whole chain
    enum Into { None, Table, Cursor } IntoKind = None;
    QString IntoName; // as written
};

struct TStatement {
    enum Kind { Select, Insert, Update, Delete } StatementKind = Select;
    std::unique_ptr<TSelect> Query; // select, and the source of INSERT ... SELECT
    QString Table; // target of insert, update, delete
    QStringList Columns; // insert columns (lower case) or update SET columns
    std::vector<TExprPtr> Values; // insert VALUES or update SET values
    TExprPtr Where; // update, delete
};

// Raises EVardunError on anything outside the subset.
TExprPtr ParseExpression(const QString& text);
TStatement ParseStatement(const QString& text);

} // namespace vardun
