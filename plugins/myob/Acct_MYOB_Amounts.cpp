// Amounts, dates and account numbers as the transaction writers put them into import rows.
#include "Acct_MYOB.h"
#include "Format.h"
#include <cmath>
#include <limits>

double MyobRound(double value)
{
    // The default rounding mode sends a tie to the even neighbour.
    return std::nearbyint(value);
}

int BalanceDueDays(TDateTime date, TDateTime dueDate)
{
    // A missing or earlier due date would give thousands of negative days.
    if (dueDate == 0 || dueDate < date)
        return 0;
    return int(std::trunc(dueDate) - std::trunc(date));
}

qint64 AccountNumberValue(const QString& accountCode)
{
    QString text = accountCode;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        text.remove(dash, 1);
    qint64 value = 0;
    // The import column holds a 32-bit number; anything else is no account.
    if (!TryStrToInt64(text, value) || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max())
        return 0;
    return value;
}

qint64 TAcctMYOB::ImportAccountNumber(const QString& accountCode, const QString& category, TTransactionCode code) const
{
    return AccountNumberValue(accountCode.isEmpty() ? Categories.AccountFor(category, code) : accountCode);
}
