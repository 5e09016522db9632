// Amounts, dates and account numbers as the transaction writers put them into import rows.
#include "Acct_MYOB.h"
#include "DateTime.h"
#include "Format.h"
#include <QLocale>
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

bool ValueFits(double value, bool date)
{
    if (date) {
        static const TDateTime first = EncodeDate(1, 1, 1);
        static const TDateTime end = EncodeDate(9999, 12, 31) + 1;
        return std::isfinite(value) && value >= first && value < end;
    }
    // MYOB's money columns hold doubles: every count of cents up to 2^53 exactly, beyond it not
    // every one, nor the sums MYOB makes of them.
    return std::isfinite(value) && std::fabs(value) * 100 <= 0x1p53;
}

QString ValueFault(const TNamedValue& value)
{
    if (ValueFits(value.Value, value.Date))
        return QString();
    const QString text = QString::number(value.Value, 'g', QLocale::FloatingPointShortest);
    if (value.Date)
        return QStringLiteral("%1 is %2, which is not a date").arg(value.Field, text);
    if (!std::isfinite(value.Value))
        return QStringLiteral("%1 is %2, which is not an amount").arg(value.Field, text);
    return QStringLiteral("%1 is %2, more than MYOB holds to the cent (90071992547409.92 at most)")
        .arg(value.Field, text);
}

QString ValuesFault(const QList<TNamedValue>& values)
{
    for (const TNamedValue& value : values)
        if (QString fault = ValueFault(value); !fault.isEmpty())
            return fault;
    return QString();
}

bool TAcctMYOB::ValuesFit(const QList<TNamedValue>& values)
{
    const QString fault = ValuesFault(values);
    if (fault.isEmpty())
        return true;
    Errors().Add(-1, fault + QStringLiteral("; nothing was written"));
    return false;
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
