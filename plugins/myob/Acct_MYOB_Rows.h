#pragma once
// Column values of a MYOB view's current row or an import table's new row, as the loaders and
// writers read and set them, and the figures a writer compares a document by.
#include "DataSetRows.h"
#include "Format.h"
#include <QString>
#include <QStringList>

namespace myob_rows {

using dataset_rows::Number;
using dataset_rows::SetText;
using dataset_rows::Text;

// What a document holds, to the cent: its card, date, total and each line's amounts. A writer
// that finds its number taken compares what MYOB holds with what it would write.
struct TDocumentFigures {
    qint64 CardRecordID = 0;
    QString CardName; // shown, not compared
    QString Date; // dd/mm/yyyy
    qint64 Total = 0; // cents
    QStringList Lines; // each line's amounts, as Line() gives them

    static QString Cents(qint64 cents) { return Format(QStringLiteral("%.2f"), {double(cents) / 100}); }
    static QString Line(qint64 amount, qint64 tax) { return Cents(amount) + QStringLiteral(" + tax ") + Cents(tax); }
    bool operator==(const TDocumentFigures& other) const
    {
        return CardRecordID == other.CardRecordID && Date == other.Date && Total == other.Total && Lines == other.Lines;
    }
    QString Text() const
    {
        return QStringLiteral("card %1, %2, total %3, lines %4")
            .arg(CardName.trimmed(), Date, Cents(Total),
                 Lines.isEmpty() ? QStringLiteral("none") : Lines.join(QStringLiteral("; ")));
    }
};

// The error text of a number taken in MYOB by another document: both sets of figures.
inline QString TakenByAnother(const QString& error, const QString& what, const TDocumentFigures& held,
                              const TDocumentFigures& own)
{
    return QStringLiteral("%1 : %2 is in MYOB already as %3; this record would be %4. It is not written again")
        .arg(error, what, held.Text(), own.Text());
}

} // namespace myob_rows
