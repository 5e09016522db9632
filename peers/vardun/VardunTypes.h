#pragma once
// Column catalogue and value rules of the Vardun engine: VFP type letters, widths, decimals,
// index tags, numbered columns, and the conversions a value goes through on its way into a column.
#include "Encoding.h"
#include "Errors.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// Everything the engine raises: the automation server keeps its text as Lasterror.
class EVardunError : public Exception {
    using Exception::Exception;
};

// Days since 1899-12-30, as TDateTime; 0 is the empty date {}.
double VfpDateFromQDate(const QDate& date);
double VfpDateTimeFromQDateTime(const QDateTime& value);
QDate VfpDateToQDate(double days);
QDateTime VfpDateTimeToQDateTime(double days);

struct TVfpColumn {
    QString Name; // lower case
    QChar Type = 'C'; // C N I L D T M B
    int Width = 0;
    int Decimals = 0;
    bool AutoNumber = false; // the engine numbers it (numbers at Append; text when left empty at commit)
    QString Counter; // counter name of a numbered column
    bool Nullable = false; // only result tables hold nulls
    double Default = 0; // value of an appended row for N and I columns

    bool IsText() const { return Type == 'C' || Type == 'M'; }
    bool IsNumeric() const { return Type == 'N' || Type == 'I' || Type == 'B'; }
    bool IsDate() const { return Type == 'D' || Type == 'T'; }
    // Blanks, 0, .F., {}.
    QVariant EmptyValue() const;
    // The value of an appended row: the empty value or the column's default.
    QVariant AppendValue() const;
};

struct TVfpTag {
    QString Name; // lower case
    QString Column; // lower case
};

struct TVfpUniqueKey {
    QString Name; // reported as "Uniqueness of index NAME is violated"
    QStringList Columns; // lower case
};

enum class TVfpTableKind { Base, Free, Cursor };

struct TVfpTable {
    QString Name; // lower case; the name in the database
    QString FileName; // a free table's name as written (its marker file is FileName + ".dbf")
    TVfpTableKind Kind = TVfpTableKind::Base;
    std::vector<TVfpColumn> Columns;
    std::vector<TVfpTag> Tags;
    std::vector<TVfpUniqueKey> UniqueKeys;
    // The select of one row by rowid, made at its first read: work areas come and go for each
    // call, a table's columns do not.
    mutable QString RowSelect;
    mutable TRecentNames RecentNames; // where IndexOf found each name last

    int IndexOf(const QString& column) const; // letter case ignored; -1 when missing
    const TVfpColumn* Column(const QString& name) const;
    const TVfpTag* Tag(const QString& name) const;
    bool HasRev() const { return IndexOf(QStringLiteral("rev")) >= 0; }

    // Builds a definition from "name TYPE[(w[,d])] [AUTO[(COUNTER)]] [DEFAULT(number)] [NULL], ..."
    // e.g. "customerid C(15), type N(1,0), seq I AUTO, qty N(10,2) DEFAULT(1), address M, rev I".
    // Widths of I L D T M B are fixed.
    static TVfpTable Define(const QString& name, const QString& columns);
    TVfpTable& AddTag(const QString& name, const QString& column = {});
    TVfpTable& AddUniqueKey(const QString& name, const QStringList& columns);
};

// Converts a value for a column: "" into a date clears it, a date-time into a D column drops the
// time, ".T."/".F." into L, numeric text into N, numbers into text, over-long text is cut, numbers
// are rounded to the decimals. Raises "Data type mismatch", "Numeric overflow" or, for a null into a
// column that takes none, "Field X does not accept null values". The result is the stored form:
// QString, qint64, double or an invalid QVariant for null. Text is stored without trailing blanks.
QVariant VfpCoerce(const QVariant& value, const TVfpColumn& column);

// The stored form read back as the automation server answers it: C padded to its width, N/I
// numbers, L bool, D QDate and T QDateTime (the empty date as ""), null as an invalid QVariant.
QVariant VfpTypedValue(const QVariant& stored, const TVfpColumn& column);

// Widths count characters: one outside the basic plane is one character and is never split.
int VfpLength(const QString& text);
QString VfpLeft(const QString& text, int characters);
// Pads with blanks or cuts to exactly that many characters.
QString VfpPadRight(const QString& text, int characters, QChar fill = QLatin1Char(' '));

// Text comparison of the engine: trailing blanks ignored, byte order.
int VfpCompareText(const QString& a, const QString& b);
QString VfpRTrim(const QString& text);
