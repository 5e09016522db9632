// Supplier payments from the other side: each item's amount added to the amount paid of the supplier
// invoice it names, with the payment's reference and date.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Payment.h"
#include "DataSetRows.h"

using vardun_jobs::Commit;
using namespace vardun_tables;

namespace {

// Versions between these two took supplier payments differently.
bool AcceptsPayments(double version)
{
    // Accepts 6.712 through 6.8 inclusive and anything from 6.813 up, so 6.805 and 6.71 are both
    // refused.
    return (version >= 6.712 && version <= 6.8) || version >= 6.813;
}

} // namespace

QString TAcctVardun::TrimPaymentInvoiceNumber(const QString& text) const
{
    // Surrounding spaces go first, so " 0042 " becomes "0042" before any zero is dropped.
    QString number = text.trimmed();
    // Leading zeros are dropped only when the setting is on, and one character always remains:
    // "0042" becomes "42", "000" becomes "0".
    if (AlwaysTrimIncomingPaymentInvoices)
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
    return number;
}

bool TAcctVardun::NewPayment(TPayment* payment, QString& key, QString& version)
{
    // Cleared so that the count checked before writing holds only this call's errors.
    Errors().Clear();
    if (payment->Items.Count() == 0) {
        Errors().Add(-1, QStringLiteral("Supplier payment [%1] has no items").arg(payment->PaymentNumber));
        return false;
    }
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kSuppinv);
    tables.Open(kOrders);
    // A version refusal does not stop the item checks: every error is gathered and looked at once,
    // before anything is written.
    if (!AcceptsPayments(VersionNumber()))
        Errors().Add(-999,
                     QStringLiteral("Incorrect version of Vardun for Supplier Payments, must be 6.712 or above or "
                                    "6.813 or above."));

    const QString cardID = payment->Supplier.CardID;
    // The raw card ID is what the scan and the messages use; this trimmed, upper-cased form is
    // only compared with the order's supplier.
    const QString supplier = cardID.trimmed().toUpper();
    auto unmatched = [&](const TPaymentItem* item) {
        return QStringLiteral("Failed to locate matching Supplier and Bill combination [%1] and [%2]")
            .arg(item->InvoiceID, cardID);
    };
    // Kept one entry per item in item order, so the write loop can tell by index which items to
    // skip.
    std::vector<qint64> matched; // the sinvseq of each item, 0 for one passed over
    bool anyFound = false;
    for (int i = 0; i < payment->Items.Count(); ++i) {
        TPaymentItem* item = payment->Items[i];
        matched.push_back(0);
        std::unique_ptr<TDataSet> bills = ScanView(kSuppinv,
                                                   VfpExact(QStringLiteral("sinvno"), item->InvoiceID)
                                                       + QStringLiteral(" and ")
                                                       + VfpExact(QStringLiteral("supplier"), cardID),
                                                   QString());
        // With PostPaymentIfAnyLineMatch set, an unmatched item is skipped quietly; otherwise each
        // one adds error 650.
        if (bills->Eof()) {
            if (!PostPaymentIfAnyLineMatch)
                Errors().Add(650, unmatched(item));
            continue;
        }
        anyFound = true;
        // The payment is added to what was paid so far: that must be a number before anything is written.
        dataset_rows::Number(bills.get(), QStringLiteral("amtpaid"));
        const qint64 sinvseq = bills->FieldByName(QStringLiteral("sinvseq"))->AsLargeInt();
        QVariant seek = sinvseq;
        // The seek moves the server's cursor to this bill, so the orderno read below comes from
        // this bill.
        if (!server.Vardun_Seek(seek, kSuppinv, QStringLiteral("sinvseq"))) {
            Errors().Add(601, QStringLiteral("Invoice #%1 cannot be found").arg(item->InvoiceID));
            continue;
        }
        item->InvoiceKey = QString::number(sinvseq);
        matched.back() = sinvseq;
        QString order = TrimPaymentInvoiceNumber(item->OrderID);
        // With no order number given, the bill's own order number is used and copied into the
        // item, so the error below names it.
        if (order.isEmpty()) {
            order = server.Vardun_Read(kSuppinv, QStringLiteral("orderno")).toString().trimmed();
            item->OrderID = order;
            Debug(QStringLiteral("No incoming orderno, matching to suppinv record."));
        }
        QVariant orderKey = order;
        if (!server.Vardun_Seek(orderKey, kOrders, QStringLiteral("orderno"))) {
            Errors().Add(601, QStringLiteral("Order #%1 cannot be found").arg(item->OrderID));
            continue;
        }
        const QString orderSupplier = server.Vardun_Read(kOrders, QStringLiteral("supplier")).toString().trimmed();
        // Compared trimmed and case-insensitively.
        if (orderSupplier.toUpper() != supplier)
            Errors().Add(
                602, QStringLiteral("Supplier [%1] does not match Invoice Supplier [%2]").arg(cardID, orderSupplier));
    }
    // Passed over one by one, a payment that matched nothing would be reported as applied.
    if (!anyFound && PostPaymentIfAnyLineMatch)
        for (const auto& item : payment->Items)
            Errors().Add(650, unmatched(item.get()));
    // One error on any item blocks the whole payment, so no bill is ever partly paid.
    if (Errors().Count() > 0)
        return false;

    TAllOrNothing rows(server);
    for (int i = 0; i < payment->Items.Count(); ++i) {
        if (matched[size_t(i)] == 0)
            continue;
        QVariant seek = matched[size_t(i)];
        // Seeked again because the checks above moved the cursor to other rows.
        if (!server.Vardun_Seek(seek, kSuppinv, QStringLiteral("sinvseq")))
            continue;
        const double paid = server.Vardun_Read(kSuppinv, QStringLiteral("amtpaid")).toDouble();
        // The amount is added to what was paid so far: 100.00 paid plus an item of 25.50 writes
        // 125.50.
        server.Vardun_Replace(kSuppinv, QStringLiteral("amtpaid"), VardunCents(paid + payment->Items[i]->Amount));
        server.Vardun_Replace(kSuppinv, QStringLiteral("payref"), payment->PaymentNumber);
        // A zero date writes a null paydate.
        server.Vardun_Replace(kSuppinv, QStringLiteral("paydate"),
                              payment->Date == 0 ? QVariant() : QVariant(DateTimeToQDate(payment->Date)));
        Commit(server, kSuppinv);
        Commit(server, kOrders);
    }
    rows.Release();
    // The key handed back is the payment number, not a Vardun row key.
    key = payment->PaymentNumber;
    version = payment->Version().toString();
    return true;
}
