#pragma once
// What a card's load reads besides the card's own row: the days of its terms, the row of a billing
// card of its own and its further contacts. Read once, they fill any number of copies of the card
// (the invoices of one customer within a scan).
#include "DataSet.h"
#include <QList>
#include <QPair>
#include <QVariant>
#include <memory>

struct TVardunCardRows {
    int TermsDays = 0;
    std::unique_ptr<TDataSet> Billing; // only when the billing card is another card
    std::unique_ptr<TDataSet> Contacts; // only when the contacts are loaded
};

// The columns a writer puts into a row, in order, with their values.
using TVardunColumns = QList<QPair<QString, QVariant>>;
// The columns of Wanted whose value differs from Held's value of that column (none in Held: all of
// them); texts compare without the blanks around them and the kind of line break.
TVardunColumns ChangedColumns(const TVardunColumns& wanted, const TVardunColumns& held);
