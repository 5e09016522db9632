#pragma once
// Values put into Vardun's condition, statement and expression texts. Every value that comes from a
// record, a key or a setting goes through these helpers, so that no value can change what the text
// does: a text value is wrapped in whichever of the delimiters " ' [ ] it does not contain, and a
// value that no delimiter can carry is refused. Numbers and dates are written as literals in the C
// locale. User and script filters are conditions by design and are not passed through here.
//
//     "customerid==" + VfpString(id)                    customerid=="O'Brien"
//     VfpExact("customerid", id)                        customerid==PADR("C001",LEN(customerid))
//     "servcardid=" + VfpInteger(keyData)               servcardid=42 (servcardid=-1 for "abc")
#include "DateTime.h"
#include "Errors.h"
#include <QString>
#include <QVariant>

// A value that no delimiter can carry; the record fails with this message.
class EVardunValue : public Exception {
public:
    explicit EVardunValue(const QString& value)
        : Exception(QStringLiteral("Value cannot be passed to Vardun: ") + value)
    {
    }

protected:
    struct TMessage {
        QString Text;
    };
    explicit EVardunValue(const TMessage& message) : Exception(message.Text) {}
};

// A value read from Vardun that is not what its column promises: text in a date column, an amount
// that is not a number. The record fails with this message; the scan goes on.
class EVardunReadValue : public EVardunValue {
public:
    explicit EVardunReadValue(const QString& message) : EVardunValue(TMessage{message}) {}
};

// "value", 'value' or [value], the first delimiter the value does not contain; EVardunValue otherwise.
QString VfpString(const QString& value);
// Column==PADR(<value>,LEN(Column)): an exact match of a character column.
QString VfpExact(const QString& column, const QString& value);
// A column name from the settings (a key field ...): "name" or "alias.name" of letters, digits and
// "_"; EVardunValue otherwise.
QString VfpName(const QString& name);
// A whole number; text that is not one gives -1.
QString VfpInteger(const QString& text);
QString VfpInteger(qint64 value);
// A number in the C locale, without exponent ("12.5", "0.0001").
QString VfpNumber(double value);
// {^yyyy/mm/dd} for a date, {} for none (0).
QString VfpDate(TDateTime value);
// A literal of the value's own type: numbers unquoted, .T./.F., dates as VfpDate, text as VfpString.
QString VfpLiteral(const QVariant& value);
