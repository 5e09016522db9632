// Supplier invoices written as service purchases: one import row per line, the whole bill in
// one transaction.
#include "Acct_MYOB.h"
#include "Acct_MYOB_Rows.h"
#include "Conduit_Bill.h"
#include "Format.h"
#include <cmath>
#include <cstdlib>

namespace {

using myob_rows::SetText;
using myob_rows::Text;

// A line's amounts in whole cents.
struct TLineCents {
    qint64 Total;
    qint64 Tax;
};

qint64 Cents(double amount)
{
    return qint64(MyobRound((amount + 0.0000001) * 100));
}

// Every line to cents; when that moves the sums off the rounded sums, the last line takes the
// difference, so the bill keeps its total.
QList<TLineCents> RoundLines(const TMaterialLines& lines)
{
    const qint64 total = Cents(lines.Total());
    const qint64 tax = Cents(lines.TaxAmount());
    QList<TLineCents> cents;
    qint64 sumTotal = 0, sumTax = 0;
    for (const auto& line : lines) {
        cents.append({Cents(line->Total), Cents(line->TaxAmount)});
        sumTotal += cents.last().Total;
        sumTax += cents.last().Tax;
    }
    if (!cents.isEmpty()) {
        cents.last().Total += total - sumTotal;
        cents.last().Tax += tax - sumTax;
    }
    return cents;
}

// The purchases MYOB holds under a supplier invoice number for a supplier, as their figures; with
// After, only those MYOB took after that purchase.
QList<myob_rows::TDocumentFigures> HeldPurchases(TAcctMYOB& plugin, const QString& billID, qint64 cardRecordID,
                                                 const QString& cardName, qint64 after = -1)
{
    QList<myob_rows::TDocumentFigures> found;
    const QString tax = plugin.Region().TaxPrefix;
    QString condition = QStringLiteral("(SupplierInvoiceNumber=%1) and (CardRecordID=%2)")
                            .arg(SqlQuote(CleanText(billID)))
                            .arg(cardRecordID);
    if (after >= 0)
        condition += QStringLiteral(" and (PurchaseID>%1)").arg(after);
    const std::unique_ptr<TDataSet> purchases = plugin.OpenView(QStringLiteral("purchases"), condition,
                                                                QStringLiteral("PurchaseID"));
    for (purchases->First(); !purchases->Eof(); purchases->Next()) {
        myob_rows::TDocumentFigures held;
        held.CardRecordID = cardRecordID;
        held.CardName = cardName;
        held.Date = FormatDateTime(QStringLiteral("dd/mm/yyyy"),
                                   purchases->FieldByName(QStringLiteral("PurchaseDate"))->AsDateTime());
        held.Total = std::llround((dataset_rows::Number(purchases->FieldByName(QStringLiteral("TotalLines")))
                                   + dataset_rows::Number(purchases->FieldByName(QStringLiteral("Total") + tax)))
                                  * 100);
        const std::unique_ptr<TDataSet> lines = plugin.OpenView(
            QStringLiteral("ServicePurchaseLines"),
            QStringLiteral("(PurchaseID=%1) and (LineTypeID='D')")
                .arg(purchases->FieldByName(QStringLiteral("PurchaseID"))->AsLargeInt()),
            QStringLiteral("LineNumber"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            const qint64 ex = std::llround(
                dataset_rows::Number(lines->FieldByName(tax + QStringLiteral("ExclusiveAmount"))) * 100);
            const qint64 inc = std::llround(
                dataset_rows::Number(lines->FieldByName(tax + QStringLiteral("InclusiveAmount"))) * 100);
            held.Lines << myob_rows::TDocumentFigures::Line(ex, inc - ex);
        }
        found << held;
    }
    return found;
}

qint64 LastPurchaseID(TAcctMYOB& plugin)
{
    const std::unique_ptr<TDataSet> purchases = plugin.OpenView(
        QStringLiteral("select max(PurchaseID) as PurchaseID from purchases"), QString(), QString());
    return purchases->Eof() ? 0 : purchases->FieldByName(QStringLiteral("PurchaseID"))->AsLargeInt();
}

// A purchase carries nothing of the bill it was written for but the supplier invoice number, which
// a supplier may use twice. So a post that stopped after MYOB kept the purchase, before Vardun
// marked the bill posted, is recognised by a note: the last purchase MYOB held, the supplier's card
// and the number, written before the purchase is sent and forgotten once the bill is marked posted.
const QString kNoteKind = QStringLiteral("TBill");

struct TBillNote {
    qint64 After = -1;
    qint64 CardRecordID = 0;
    QString BillID;

    static TBillNote Read(const QString& text)
    {
        TBillNote note;
        bool after = false, card = false;
        note.After = text.section(QLatin1Char(' '), 0, 0).toLongLong(&after);
        note.CardRecordID = text.section(QLatin1Char(' '), 1, 1).toLongLong(&card);
        note.BillID = text.section(QLatin1Char(' '), 2);
        if (!after || !card)
            note.After = -1;
        return note;
    }
    QString Text() const { return QStringLiteral("%1 %2 %3").arg(After).arg(CardRecordID).arg(BillID); }
};

} // namespace

namespace {

// NewBill in its steps: the checks, the lines in cents, what MYOB may hold of this bill already, the
// import rows, and the purchase sent in one transaction.
class TBillWriter {
public:
    TBillWriter(TAcctMYOB& plugin, TBill& bill) : m_plugin(plugin), m_bill(bill), m_key(bill.KeyData()) {}

    bool Run()
    {
        m_plugin.Errors().Clear();
        if (!Check() || !FindSupplier())
            return false;
        m_noted = m_plugin.Notable(m_key);
        bool found = false;
        if (!FoundByNote(found) || found || !FoundByNumber(found) || found)
            return found;
        if (m_plugin.CheckDuplicatePurchaseOrder
            && PurchaseExists(QStringLiteral("PurchaseNumber"), m_bill.PurchaseID)) {
            m_plugin.Errors().Add(-702, QStringLiteral("Order Number Already Exists"));
            return false;
        }
        const std::unique_ptr<TMemData> table = Rows();
        if (m_noted) {
            m_plugin.Notes(kNoteKind).insert(m_key,
                                             TBillNote{LastPurchaseID(m_plugin), m_cardRecordID, m_bill.BillID}.Text());
            m_plugin.SaveNotes();
        }
        bool written = false;
        try {
            written = Send(table.get());
        } catch (...) {
            Forget();
            throw;
        }
        if (!written) {
            Forget();
            return false;
        }
        if (!Confirm()) {
            Forget();
            return false;
        }
        return true;
    }

private:
    // Lines, amounts and the supplier invoice's total.
    bool Check()
    {
        // Nothing would be sent, and the bill would count as posted.
        if (m_bill.Lines.Count() == 0) {
            m_plugin.Errors().Add(-704, QStringLiteral("Bill has no lines to post"));
            return false;
        }
        if (!m_plugin.ValuesFit(DocumentValues(m_bill)))
            return false;
        // MYOB would owe the supplier what the lines say, not what the invoice says.
        m_cents = RoundLines(m_bill.Lines);
        for (const TLineCents& line : m_cents)
            m_written += line.Total + line.Tax;
        const qint64 invoiced = qint64(MyobRound(m_bill.IncTotal * 100));
        if (std::llabs(m_written - invoiced) > 1) {
            m_plugin.Errors().Add(
                -705,
                QStringLiteral("Bill Does Not Add Up : its lines and taxes come to %1, the supplier invoice's "
                               "total is %2; it is not written")
                    .arg(Format(QStringLiteral("%.2f"), {double(m_written) / 100}),
                         Format(QStringLiteral("%.2f"), {double(invoiced) / 100})));
            return false;
        }
        m_date = FormatDateTime(QStringLiteral("dd/mm/yyyy"), m_bill.Date);
        return true;
    }

    bool FindSupplier()
    {
        m_supplier = m_plugin.OpenView(QStringLiteral("suppliers"),
                                       m_plugin.JoinConditions({m_plugin.CardMatchCondition(m_bill.Supplier)}),
                                       QString());
        if (m_supplier->IsEmpty()) {
            m_plugin.Errors().Add(-700, QStringLiteral("Supplier Card Does not Exist"));
            return false;
        }
        m_cardRecordID = m_supplier->FieldByName(QStringLiteral("CardRecordID"))->AsLargeInt();
        m_own.CardRecordID = m_cardRecordID;
        m_own.CardName = Text(m_supplier.get(), QStringLiteral("name"));
        m_own.Date = m_date;
        m_own.Total = m_written;
        for (const TLineCents& line : m_cents)
            m_own.Lines << myob_rows::TDocumentFigures::Line(line.Total, line.Tax);
        return true;
    }

    // A note left by a post that stopped: MYOB may hold the purchase it names, whatever the
    // supplier invoice check says. False when it holds another there.
    bool FoundByNote(bool& found)
    {
        if (!m_noted)
            return true;
        const TBillNote note = TBillNote::Read(m_plugin.Notes(kNoteKind).value(m_key));
        if (note.After < 0)
            return true;
        const bool same = note.BillID == m_bill.BillID && note.CardRecordID == m_cardRecordID;
        return Judge(HeldPurchases(m_plugin, note.BillID, note.CardRecordID, m_own.CardName, note.After), same, -1,
                     QStringLiteral("Bill Already Written"),
                     QStringLiteral("Bill ") + note.BillID + QStringLiteral(" noted for this record"), found);
    }

    // With supplier invoices checked: a purchase of this number for this supplier is this bill when
    // it holds what this bill would write; otherwise it is another. False for another.
    bool FoundByNumber(bool& found)
    {
        if (!m_plugin.CheckDuplicateSupplierInvoice)
            return true;
        return Judge(HeldPurchases(m_plugin, m_bill.BillID, m_cardRecordID, m_own.CardName), true, -701,
                     QStringLiteral("Supplier Invoice Already Exists"),
                     QStringLiteral("Bill ") + m_bill.BillID + QStringLiteral(" of this supplier"), found);
    }

    // Held: the purchases where this bill would be, when Same, were it written. One that holds what
    // this bill would write is this bill (Found); another fails the bill with Code, Error and What.
    bool Judge(const QList<myob_rows::TDocumentFigures>& held, bool same, int code, const QString& error,
               const QString& what, bool& found)
    {
        if (same && held.contains(m_own)) {
            Found();
            found = true;
            return true;
        }
        if (held.isEmpty())
            return true;
        m_plugin.Errors().Add(code, myob_rows::TakenByAnother(error, what, held.first(), m_own));
        return false;
    }

    void Found()
    {
        m_plugin.Debug(QStringLiteral("- Bill %1 is in MYOB already as this supplier invoice: not written again")
                           .arg(m_bill.BillID));
        m_plugin.SetPostedNote(
            QStringLiteral("bill %1 was found in MYOB, written by an earlier post").arg(m_bill.BillID));
    }

    bool PurchaseExists(const QString& column, const QString& value)
    {
        const QString condition =
            QStringLiteral("(%1=%2) and (CardRecordID=%3)").arg(column, SqlQuote(CleanText(value))).arg(m_cardRecordID);
        return !m_plugin.OpenView(QStringLiteral("purchases"), condition, QString())->IsEmpty();
    }

    std::unique_ptr<TMemData> Rows()
    {
        const QString tax = m_plugin.Region().TaxPrefix;
        std::unique_ptr<TMemData> table = m_plugin.ImportTable(QStringLiteral("import_service_purchases"));
        // The amount columns are named by the company file's region.
        TField* amountColumn = table->FindField(QStringLiteral("ExTaxAmount"));
        if (!amountColumn)
            amountColumn = table->FindField(QStringLiteral("Amount"));
        TField* taxColumn = nullptr;
        for (const char* name : {"GSTAmount", "TaxAmount", "VatAmount"})
            if (!taxColumn)
                taxColumn = table->FindField(QLatin1String(name));
        TField* incColumn = table->FindField(QStringLiteral("IncTaxAmount"));
        const int dueDays = BalanceDueDays(m_bill.Date, m_bill.DueDate);

        int index = 0;
        for (const auto& line : m_bill.Lines) {
            table->Append();
            if (index == 0)
                WriteHeader(table.get());
            const QString taxCode = line->TransactionCode == tcPurchaseRounding ? m_plugin.RoundingTaxCode
                                                                                : line->TaxCode;
            table->FieldByName(QStringLiteral("PaymentIsDue"))->SetAsInteger(2);
            table->FieldByName(QStringLiteral("BalanceDueDays"))->SetAsInteger(dueDays);
            table->FieldByName(QStringLiteral("DiscountDays"))->SetAsInteger(0);
            table->FieldByName(QStringLiteral("PercentDiscount"))->SetAsFloat(0);
            SetText(table.get(), QStringLiteral("DeliveryStatus"), QStringLiteral("A"));
            SetText(table.get(), QStringLiteral("PurchaseDate"), m_date);
            QString description = LinesToText(TextToLines(CleanLine(line->Description)));
            if (description.isEmpty())
                description = QStringLiteral(" ");
            if (line->QtyBilled != 0)
                description = Format(QStringLiteral("%.2f x %s"), {line->QtyBilled, description});
            SetText(table.get(), QStringLiteral("Description"), description);
            table->FieldByName(QStringLiteral("AccountNumber"))
                ->SetAsInteger(
                    m_plugin.ImportAccountNumber(line->AccountCode, line->CategoryCode, line->TransactionCode));
            const TLineCents& amount = m_cents.at(index);
            if (amountColumn)
                amountColumn->SetAsFloat(double(amount.Total) / 100);
            if (taxColumn)
                taxColumn->SetAsFloat(double(amount.Tax) / 100);
            if (incColumn)
                incColumn->SetAsFloat(double(amount.Total + amount.Tax) / 100);
            SetText(table.get(), tax + QStringLiteral("Code"),
                    taxCode.trimmed().isEmpty() ? m_plugin.DefaultTaxCode : taxCode);
            SetText(table.get(), QStringLiteral("Job"), line->JobCardID);
            if (m_plugin.CategoryMapping == 1)
                SetText(table.get(), QStringLiteral("Job"), line->CategoryCode);
            else if (m_plugin.CategoryMapping == 2)
                SetText(table.get(), QStringLiteral("Category"), line->CategoryCode);
            table->Post();
            ++index;
        }
        return table;
    }

    void WriteHeader(TMemData* table)
    {
        if (m_plugin.IdentifyByCardID())
            SetText(table, QStringLiteral("CardID"), Text(m_supplier.get(), QStringLiteral("cardidentification")));
        SetText(table, QStringLiteral("CoLastName"), Text(m_supplier.get(), QStringLiteral("lastname")));
        SetText(table, QStringLiteral("FirstName"), Text(m_supplier.get(), QStringLiteral("firstname")));
        if (!m_bill.Memo.isEmpty())
            SetText(table, QStringLiteral("Memo"), CleanLine(m_bill.Memo));
        QStringList address;
        m_bill.Supplier.PrimaryContact.BillingAddress.ToLines(address);
        for (int i = 0; i < 4; ++i)
            SetText(table, QStringLiteral("AddressLine") + QString::number(i + 1), CleanLine(address.value(i)));
        SetText(table, QStringLiteral("Inclusive"), QStringLiteral("X"));
        SetText(table, QStringLiteral("SuppliersNumber"), m_bill.BillID);
        SetText(table, QStringLiteral("PurchaseNumber"), m_bill.PurchaseID);
    }

    bool Send(TMemData* table)
    {
        TMyobTransaction document(m_plugin);
        for (table->First(); !table->Eof();) {
            const QString statement = m_plugin.BuildInsert(table, QStringLiteral("import_service_purchases"), 1,
                                                           m_plugin.InsertExclusions());
            m_plugin.Debug(Format(QStringLiteral("Importing %s [%s]"), {m_bill.DisplayName(), m_bill.AsString()}));
            document.Execute(statement);
        }
        return document.Commit();
    }

    // False when MYOB did not keep the purchase.
    bool Confirm()
    {
        if (!m_plugin.CheckTransactions)
            return true;
        if (!PurchaseExists(QStringLiteral("SupplierInvoiceNumber"), m_bill.BillID)) {
            m_plugin.Debug(
                Format(QStringLiteral("- Error %d : MYOB Bill appears to be missing - please check !"), {-703}));
            m_plugin.Errors().Add(-703, QStringLiteral("MYOB Bill appears to be missing - please check !"));
            return false;
        }
        m_plugin.Debug(QStringLiteral("- Transaction Confirmed"));
        return true;
    }

    void Forget()
    {
        if (m_noted)
            m_plugin.ForgetNote(kNoteKind, m_key);
    }

    TAcctMYOB& m_plugin;
    TBill& m_bill;
    const QString m_key;
    bool m_noted = false;
    QList<TLineCents> m_cents;
    qint64 m_written = 0; // the lines and their taxes, in cents
    QString m_date;
    std::unique_ptr<TDataSet> m_supplier;
    qint64 m_cardRecordID = 0;
    myob_rows::TDocumentFigures m_own;
};

} // namespace

bool TAcctMYOB::NewBill(TBill& bill, QString&, QString&)
{
    TBillWriter writer(*this, bill);
    return writer.Run();
}
