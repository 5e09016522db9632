#pragma once
// The SQL subset of the embedded company-file driver. Statements are parsed into a tree; a
// SELECT is emitted again as SQLite SQL with every literal bound as a parameter, so no text of the
// statement ever reaches SQLite unparsed.
#include "Errors.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace MyobDriver {

// A statement outside the subset; the driver reports it as "Statement not supported".
class ESqlSyntax : public Exception {
    using Exception::Exception;
};

struct SqlSelect;

struct SqlExpr {
    enum Kind { Literal, Column, Not, Negate, Binary, Like, IsNull, In, Between, Function, Subquery, Star };
    Kind kind = Literal;
    QString text; // operator, column name, function name
    QString qualifier; // table of a qualified column
    QVariant value; // Literal: null, qint64, double or QString
    int token = -1; // Literal: the statement's token it was read from; -1 for NULL
    bool negative = false; // Literal: a number read after "-"
    bool negated = false;
    std::vector<std::unique_ptr<SqlExpr>> args;
    std::unique_ptr<SqlSelect> sub;
    int height = 1; // levels of this tree, nested selects included
};

struct SqlSelectItem {
    std::unique_ptr<SqlExpr> expr; // null for "*"
    QString alias;
};

struct SqlOrderItem {
    std::unique_ptr<SqlExpr> expr;
    bool descending = false;
};

struct SqlSelect {
    bool distinct = false;
    std::vector<SqlSelectItem> items;
    QString table;
    std::unique_ptr<SqlExpr> where;
    std::vector<SqlOrderItem> order;
};

struct SqlInsert {
    QString table;
    QStringList columns;
    QList<QVariantList> rows; // literals: null, qint64, double or QString
};

enum class SqlKind { Select, Insert, ProductId, Other };

// What kind of statement the text is, by its first word; Other for anything else.
SqlKind ClassifyStatement(const QString& text);

// Statements nested deeper than this (brackets, operators, functions and selects alike) are
// refused: everything that walks a tree recurses once per level.
constexpr int kMaxSqlDepth = 256;

// Both raise ESqlSyntax for text outside the subset, for more than one statement, for a trailing
// text after the statement's ";" and for a statement nested deeper than kMaxSqlDepth.
std::unique_ptr<SqlSelect> ParseSelect(const QString& text);
SqlInsert ParseInsert(const QString& text);

// SQLite text with "?" placeholders; params receives the literals in order.
QString EmitSelect(const SqlSelect& select, QVariantList& params);

// The tables a select reads (the outer one and those of nested selects).
QStringList TablesOf(const SqlSelect& select);

// A select as EmitSelect and TablesOf give it.
struct SqlBoundSelect {
    QString sql;
    QVariantList params;
    QStringList tables;
};

// Statements that differ only in their values are parsed once: the plugin sends the same few
// with other numbers and names, for every record.
class SqlShapeCache {
public:
    SqlShapeCache();
    ~SqlShapeCache();
    SqlShapeCache(const SqlShapeCache&) = delete;
    SqlShapeCache& operator=(const SqlShapeCache&) = delete;

    // As ParseSelect, EmitSelect and TablesOf; ESqlSyntax as ParseSelect.
    SqlBoundSelect BindSelect(const QString& text);
    // As ParseInsert.
    SqlInsert ParseInsert(const QString& text);

private:
    struct TSelectShape;
    struct TInsertShape;
    // By the statement without its values.
    QHash<QString, std::shared_ptr<const TSelectShape>> m_selects;
    QHash<QString, std::shared_ptr<const TInsertShape>> m_inserts;
};

} // namespace MyobDriver
