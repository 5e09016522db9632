// Writing a record MYOB holds already: the import tables write every column a statement carries, a
// blank one included, and give the card a new change stamp, so an update sends only what changes.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Format.h"
#include <cmath>
#include <functional>

namespace {

using myob_rows::Text;

// A column of an import row as the statement would carry it; a number as its text.
QString SentValue(TDataSet* row, const QString& column, bool& number)
{
    // Returns the column as the insert would send it and sets Number for numeric types. A missing
    // row or column gives an empty text that is not a number. Floats carry two decimals, so 3.456
    // reads "3.46".
    number = false;
    const TField* field = row ? row->FindField(column) : nullptr;
    if (!field)
        return QString();
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: number = true; return QString::number(field->AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD: number = true; return FloatToFixed(field->AsFloat(), 2);
    default: return CleanText(field->AsString()).trimmed();
    }
}

// A number counts as blank at zero, so "0.00" is blank; a text counts as blank only when empty.
bool Blank(const QString& value, bool number)
{
    return number ? value.toDouble() == 0 : value.isEmpty();
}

// Two values match when they are equal after cleaning, or when both are numbers within half a
// cent: "12.5" and "12.50" match, and so do "1" and "1.004".
bool SameValue(const QString& a, const QString& b)
{
    if (CleanText(a).trimmed() == CleanText(b).trimmed())
        return true;
    bool numberA = false, numberB = false;
    const double x = a.toDouble(&numberA), y = b.toDouble(&numberB);
    return numberA && numberB && std::fabs(x - y) < 0.005;
}

// The lines of a group as a statement carries them: blank lines do not count.
QStringList GroupLines(const QStringList& columns, const std::function<QString(const QString&)>& value)
{
    // Dropping blank lines lets a group match when only its empty lines differ: the lines "", "1
    // Main St" compare equal to "1 Main St", "".
    QStringList lines;
    for (const QString& column : columns) {
        const QString line = CleanText(value(column)).trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace

// Decides which columns of Wanted an update leaves out and whether anything changes. Stored holds
// the values last known for the record, keyed by lower-case column name. Held is the record as
// read now and may be null. The result lists the excluded columns, each followed by ";".
TAcctMYOB::TImportChange TAcctMYOB::ImportChange(TDataSet* wanted, TDataSet* held, const QMap<QString, QString>& stored,
                                                 const QStringList& identity, const QList<QStringList>& groups) const
{
    TImportChange change;
    QStringList excluded;
    auto storedValue = [&](const QString& column) { return stored.value(column.toLower()); };
    auto isStored = [&](const QString& column) { return stored.contains(column.toLower()); };
    QStringList grouped;
    for (const QStringList& group : groups) {
        grouped << group;
        bool number = false;
        const QStringList lines = GroupLines(group, [&](const QString& c) { return SentValue(wanted, c, number); });
        const QStringList before = GroupLines(group, storedValue);
        const QStringList read = GroupLines(group, [&](const QString& c) { return SentValue(held, c, number); });
        // A group is sent whole or not at all. It is left out when it would be blank, or when its
        // non-blank lines equal either those stored or those read now.
        if (lines.isEmpty() || lines == before || lines == read)
            excluded << group;
        else
            change.Changed = true;
    }
    for (int i = 0; i < wanted->FieldCount(); ++i) {
        const QString column = wanted->Fields(i)->FieldName();
        if (grouped.contains(column, Qt::CaseInsensitive))
            continue;
        bool number = false;
        const QString value = SentValue(wanted, column, number);
        // Identity columns are never excluded. They mark a change only when a non-blank value
        // differs from a stored one.
        if (identity.contains(column, Qt::CaseInsensitive)) {
            if (!Blank(value, number) && isStored(column) && !SameValue(value, storedValue(column)))
                change.Changed = true;
            continue;
        }
        bool heldNumber = false;
        // Any other column is left out when it is blank, when it matches the stored value, or when
        // it matches the held record, so a blank value never clears one MYOB holds.
        const bool unchanged = Blank(value, number) || (isStored(column) && SameValue(value, storedValue(column)))
            || (held && held->FindField(column) && SameValue(value, SentValue(held, column, heldNumber)));
        if (unchanged)
            excluded << column;
        else
            change.Changed = true;
    }
    for (const QString& column : excluded)
        change.Exclusions += column + QLatin1Char(';');
    return change;
}

// Builds the stored-value map for a card, keyed by lower-case import column names, from the card
// row and its address rows at locations 1 and 2; other locations are skipped. Optional columns are
// kept only when the card has them.
QMap<QString, QString> TAcctMYOB::StoredCardColumns(TDataSet* card)
{
    QMap<QString, QString> stored;
    auto keep = [&](const QString& column, const QString& value) { stored.insert(column.toLower(), value); };
    QString cardID = Text(card, QStringLiteral("cardidentification"));
    // "*None" is kept as an empty card ID.
    if (cardID == QLatin1String("*None"))
        cardID.clear();
    keep(QStringLiteral("CardID"), cardID);
    keep(QStringLiteral("CoLastName"), Text(card, QStringLiteral("lastname")));
    keep(QStringLiteral("FirstName"), Text(card, QStringLiteral("firstname")));
    for (const char* column : {"Identifiers", "ABN", "PaymentIsDue", "BalanceDueDays"})
        if (card->FindField(QLatin1String(column)))
            keep(QLatin1String(column), Text(card, QLatin1String(column)));

    const std::unique_ptr<TDataSet> addresses = OpenView(
        QStringLiteral("address"),
        Format(QStringLiteral("cardrecordid=%d"), {card->FieldByName(QStringLiteral("cardrecordid"))->AsLargeInt()}),
        QStringLiteral("location"));
    for (addresses->First(); !addresses->Eof(); addresses->Next()) {
        const qint64 location = addresses->FieldByName(QStringLiteral("location"))->AsLargeInt();
        if (location != 1 && location != 2)
            continue;
        const QString prefix = QStringLiteral("Address%1").arg(location);
        QStringList lines;
        for (const QString& line : TextToLines(Text(addresses.get(), QStringLiteral("street"))))
            if (!line.trimmed().isEmpty())
                lines << line;
        for (int i = 0; i < 4; ++i)
            keep(prefix + QStringLiteral("AddressLine%1").arg(i + 1), lines.value(i));
        keep(prefix + Region().CityColumn, Text(addresses.get(), QStringLiteral("city")));
        keep(prefix + Region().StateColumn, Text(addresses.get(), QStringLiteral("state")));
        for (const char* column :
             {"Postcode", "Country", "Phone1", "Phone2", "Phone3", "Fax", "Email", "ContactName", "Salutation"})
            keep(prefix + QLatin1String(column), Text(addresses.get(), QLatin1String(column)));
    }
    return stored;
}

QList<QStringList> TAcctMYOB::CardGroups()
{
    // The terms are written only with the day they are due on.
    QList<QStringList> groups{{QStringLiteral("PaymentIsDue"), QStringLiteral("BalanceDueDays")}};
    // Each address's four lines form one group, so they are compared and sent together.
    for (const QString& prefix : {QStringLiteral("Address1"), QStringLiteral("Address2")}) {
        QStringList lines;
        for (int i = 1; i <= 4; ++i)
            lines << prefix + QStringLiteral("AddressLine%1").arg(i);
        groups << lines;
    }
    return groups;
}

QString TAcctMYOB::CardKeyColumn() const
{
    return UseCardID ? QStringLiteral("cardidentification") : QStringLiteral("name");
}

// Reads the record MYOB holds under KeyData, only while updating and only for a non-blank key, and
// returns null when there is none. The key is trimmed and quoted, and the rows come back
// positioned at their first row.
std::unique_ptr<TDataSet> TAcctMYOB::HeldRecord(TConduitItemClass kind, const QString& keyColumn,
                                                const QString& keyData)
{
    if (!m_updating || keyData.trimmed().isEmpty())
        return nullptr;
    std::unique_ptr<TDataSet> rows = getDataSet(kind, keyColumn + QLatin1Char('=') + SqlQuote(keyData.trimmed()));
    if (!rows || rows->IsEmpty())
        return nullptr;
    rows->First();
    return rows;
}

// Takes the held record as the result: errors are cleared, the skip is logged, and KeyData and
// Version are set from the held row. Returns true.
bool TAcctMYOB::KeepAsHeld(TConduitItemClass kind, const TConduitItem& given, TDataSet* rows, QString& keyData,
                           QString& version)
{
    Errors().Clear();
    Debug(Format(QStringLiteral("Not importing %s [%s] : MYOB holds it as it is"),
                 {given.DisplayName(), given.AsString()}));
    keyData = getKey(kind, rows);
    version = getVersion(kind, rows);
    return true;
}
