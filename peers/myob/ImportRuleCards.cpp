// Card imports: customers, suppliers and employees, matched by IDENTIFY_BY, updated or created
// with their address rows 1 and 2.
#include "ImportRuleSupport.h"

namespace MyobDriver::rules {
namespace {

// One column of an address block: the row field is "Address1" or "Address2" followed by Suffix,
// and its text is cut to Size characters before it is written to Column of the Address table.
struct AddressColumn {
    QString Suffix; // after "Address1" / "Address2"; empty for the region's city and state
    QString Column; // of the Address table
    int Size;
};

// Import rule for one card table, whose name is given at construction and joined into every
// statement. CheckRow judges single rows, and ApplyRecord writes only the first row of each
// record.
class CardRule : public ImportRule {
public:
    explicit CardRule(QString table) : m_table(std::move(table))
    {
        m_key = m_table == "Customers" ? "CustomerID" : m_table == "Suppliers" ? "SupplierID" : "EmployeeID";
    }

    // Hard failures are collected first, and any of them returns before the warnings are checked.
    // Over-long card ID, last name or first name (15, 50 or 30 characters) are errors, while other
    // long text is only cut and warned about.
    void CheckRow(ImportContext& ctx, const ImportRow& row, ImportIssues& issues) override
    {
        const QString cardId = row.Text("CardID");
        const QString last = row.Text("CoLastName");
        if (last.isEmpty())
            issues.Error(ieCardNameRequired);
        // When cards are matched by card ID, an empty ID or "*None" in any case cannot identify a
        // card.
        if (ctx.IdentifyByCardID() && (cardId.isEmpty() || cardId.compare("*None", Qt::CaseInsensitive) == 0))
            issues.Error(ieCardIdRequired);
        if (cardId.size() > 15 || last.size() > 50 || row.Text("FirstName").size() > 30)
            issues.Error(ieTooLong);
        if (issues.HasErrors())
            return;
        if (TextIsCut(ctx, row))
            issues.Warning(iwTextCut);
        // Several cards with the same name only warn, because ApplyRecord takes the lowest
        // CardRecordID. With no match, self is 0, so the card-ID check counts every card that
        // holds the ID.
        if (!ctx.IdentifyByCardID()) {
            const auto matches = ByName(ctx.Db(), row);
            if (matches.size() > 1)
                issues.Warning(iwSeveralCards);
            const qint64 self = matches.isEmpty() ? 0 : matches.first();
            if (!cardId.isEmpty() && CardIdUsedByOther(ctx.Db(), cardId, self))
                issues.Warning(iwCardIdNotChanged);
        }
    }

    // Finds the card either by CardIdentification, taking the lowest CardRecordID when several
    // cards share it, or by name. It then inserts or updates the card, writes the optional fields
    // and writes both address blocks.
    void ApplyRecord(ImportContext& ctx, const ImportRecord& record, ImportIssues&) override
    {
        const ImportRow& row = *record.Rows.first();
        SqliteDb& db = ctx.Db();
        const RegionWords w = Words(ctx);
        const QString cardId = row.Text("CardID");
        qint64 recordId = 0;
        if (ctx.IdentifyByCardID()) {
            // A result that converts to 0 leaves recordId at 0, and a new card is then created
            // under the given ID.
            recordId = db.Scalar("select CardRecordID from " + m_table
                                     + " where CardIdentification = ? "
                                       "order by CardRecordID",
                                 {cardId})
                           .toLongLong();
        } else {
            const auto matches = ByName(db, row);
            recordId = matches.isEmpty() ? 0 : matches.first();
        }

        const QString last = row.Text("CoLastName");
        // Employees are always individuals; customers and suppliers are individuals only when a
        // first name is given. For example, last "Smith" and first "Anna" give the name "Smith,
        // Anna", and a company with no first name gets just its last name, cut to 82 characters.
        const QString first = m_table == "Employees" || !row.Text("FirstName").isEmpty() ? row.Text("FirstName") : "";
        const bool individual = m_table == "Employees" || !first.isEmpty();
        const QString name = (!first.isEmpty() ? last + ", " + first : last).left(82);
        // When matching by name, a new card gets "*None" instead of an empty card ID or one
        // another card already holds. When matching by card ID, it keeps the given ID, which
        // CheckRow required to be set.
        if (!recordId) {
            recordId = NextCardRecordID(db);
            QString newId = cardId;
            if (!ctx.IdentifyByCardID() && (newId.isEmpty() || CardIdUsedByOther(db, newId, 0)))
                newId = "*None";
            db.Exec("insert into " + m_table
                        + " (CardRecordID, CardIdentification, Name, LastName, FirstName, "
                          "IsIndividual, IsInactive, ChangeControl) values (?, ?, ?, ?, ?, ?, 'N', ?)",
                    {recordId, newId, name, last, first, individual ? "Y" : "N", NewChangeControl()});
            // Customers and suppliers start with zero credit limit, balance and deposits;
            // employees skip this update.
            if (m_table != "Employees")
                db.Exec("update " + m_table
                            + " set CreditLimit = 0, CurrentBalance = 0, TotalDeposits = 0 "
                              "where CardRecordID = ?",
                        {recordId});
            // Both address rows are created up front because WriteAddress only updates and would
            // otherwise change nothing.
            for (int location = 1; location <= 2; ++location)
                db.Exec("insert into Address (CardRecordID, Location) values (?, ?)", {recordId, location});
        } else {
            // The name fields and change control are always overwritten. The card ID changes only
            // when matching by name and no other card holds the new ID; when matching by card ID,
            // the ID is the key and stays.
            db.Exec("update " + m_table
                        + " set Name = ?, LastName = ?, FirstName = ?, IsIndividual = ?, "
                          "ChangeControl = ? where CardRecordID = ?",
                    {name, last, first, individual ? "Y" : "N", NewChangeControl(), recordId});
            if (!ctx.IdentifyByCardID() && !cardId.isEmpty() && !CardIdUsedByOther(db, cardId, recordId))
                db.Exec("update " + m_table + " set CardIdentification = ? where CardRecordID = ?", {cardId, recordId});
            // Older cards may lack an address row, so each missing location is added before
            // WriteAddress updates it.
            for (int location = 1; location <= 2; ++location)
                if (db.Scalar("select count(*) from Address where CardRecordID = ? and Location = ?",
                              {recordId, location})
                        .toLongLong()
                    == 0)
                    db.Exec("insert into Address (CardRecordID, Location) values (?, ?)", {recordId, location});
        }

        // Identifiers and ABN are written whenever the statement carries the column, even if it is
        // blank. PaymentIsDue and BalanceDueDays are written only when PaymentIsDue is nonzero.
        if (row.Has("Identifiers") && m_table == "Customers")
            db.Exec("update Customers set Identifiers = ? where CardRecordID = ?",
                    {row.Text("Identifiers").left(26), recordId});
        if (row.Has("ABN") && m_table != "Employees")
            db.Exec("update " + m_table + " set ABN = ? where CardRecordID = ?", {row.Text("ABN").left(14), recordId});
        if (row.Integer("PaymentIsDue") != 0 && m_table != "Employees")
            db.Exec("update " + m_table + " set PaymentIsDue = ?, BalanceDueDays = ? where CardRecordID = ?",
                    {row.Integer("PaymentIsDue"), row.Integer("BalanceDueDays"), recordId});
        WriteAddress(db, w, row, recordId, 1);
        WriteAddress(db, w, row, recordId, 2);
    }

private:
    // The city and state suffixes come from the region's words. The sizes are the cut lengths that
    // TextIsCut and WriteAddress both rely on.
    static QList<AddressColumn> AddressColumns(const RegionWords& w)
    {
        return {{w.City, "City", 30},
                {w.State, "State", 30},
                {"Postcode", "Postcode", 10},
                {"Country", "Country", 30},
                {"Phone1", "Phone1", 21},
                {"Phone2", "Phone2", 21},
                {"Phone3", "Phone3", 21},
                {"Fax", "Fax", 21},
                {"Email", "Email", 255},
                {"ContactName", "ContactName", 50},
                {"Salutation", "Salutation", 15}};
    }

    // True when any address field, Identifiers or ABN is longer than ApplyRecord will store, so
    // CheckRow can warn that text will be cut.
    bool TextIsCut(ImportContext& ctx, const ImportRow& row) const
    {
        const RegionWords w = Words(ctx);
        for (const QString prefix : {"Address1", "Address2"})
            for (const auto& c : AddressColumns(w))
                if (row.Text(prefix + c.Suffix).size() > c.Size)
                    return true;
        return row.Text("Identifiers").size() > 26 || row.Text("ABN").size() > 14;
    }

    // Stored names are trimmed and compared without case, and a null first name equals an empty
    // one, but the row's values are used as given. Ids come back in ascending order, so first() is
    // the lowest CardRecordID.
    QList<qint64> ByName(SqliteDb& db, const ImportRow& row) const
    {
        QList<qint64> ids;
        for (const auto& r : db.Query("select CardRecordID from " + m_table
                                          + " where trim(LastName) = ? collate nocase and "
                                            "trim(coalesce(FirstName, '')) = ? collate nocase order by CardRecordID",
                                      {row.Text("CoLastName"), row.Text("FirstName")}))
            ids << r[0].toLongLong();
        return ids;
    }

    // Counts cards other than self that hold cardId. Passing 0 counts every holder.
    bool CardIdUsedByOther(SqliteDb& db, const QString& cardId, qint64 self) const
    {
        return db.Scalar("select count(*) from " + m_table + " where CardIdentification = ? and CardRecordID <> ?",
                         {cardId, self})
                   .toLongLong()
            > 0;
    }

    // Writes the columns of one address block that the statement carries, blanks included.
    void WriteAddress(SqliteDb& db, const RegionWords& w, const ImportRow& row, qint64 recordId, int location) const
    {
        // Street is rebuilt from all four lines whenever any one of them is present. For example,
        // a row carrying only Address1AddressLine2 still replaces the whole Street of location 1.
        const QString prefix = QString("Address%1").arg(location);
        QStringList sets;
        QVariantList values;
        bool streetGiven = false;
        for (int i = 1; i <= 4; ++i)
            streetGiven = streetGiven || row.Has(prefix + QString("AddressLine%1").arg(i));
        if (streetGiven) {
            sets << "Street = ?";
            values << JoinAddressLines(row, prefix);
        }
        for (const auto& c : AddressColumns(w))
            if (row.Has(prefix + c.Suffix)) {
                sets << c.Column + " = ?";
                values << row.Text(prefix + c.Suffix).left(c.Size);
            }
        if (sets.isEmpty())
            return;
        // The record id and location are appended last to match the two where-clause placeholders
        // after the set placeholders.
        values << recordId << location;
        db.Exec("update Address set " + sets.join(", ") + " where CardRecordID = ? and Location = ?", values);
    }

    QString m_table;
    QString m_key;
};

} // namespace

// Each call returns a new rule. "Customers" and "Employees" select their own branches, and any
// other table name takes the paths that are neither customer- nor employee-specific.
std::shared_ptr<ImportRule> MakeCardRule(const QString& cardTable)
{
    return std::make_shared<CardRule>(cardTable);
}

} // namespace MyobDriver::rules
