// Shipping notes from the other side: each delivered line received against its purchase order in
// Vardun, updating or adding order lines and splitting a line delivered short or over.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_ShippingNote.h"
#include <cmath>

using vardun_jobs::Commit;
using namespace vardun_tables;

namespace {

// Quantities as Vardun keeps them: two decimals.
qint64 Hundredths(double quantity)
{
    return std::llround(quantity * 100);
}

} // namespace

// Checks the note first and writes nothing unless every check passes; the checks run in a fixed
// order and the first failing one is the only one reported, except the per-line checks, which
// report every line. On success, key and version are both set from the note and true is returned;
// on failure the reasons are left in Errors() and false is returned.
bool TAcctVardun::ReceiveShippingNote(TShippingNote* note, QString& key, QString& version)
{
    // Cleared first, so that the count tested below holds only this note's errors.
    Errors().Clear();
    vardun::TVardunServer& server = Server();
    // The work areas stay open until the routine returns by any path, including an exception.
    TVardunTables tables(*this);
    tables.OpenAs(kOrders, kOrders, QStringLiteral("seq"));
    tables.OpenAs(kOrdet, kOrdet, QStringLiteral("seq"));
    tables.Open(QStringLiteral("xfer"));
    tables.Open(kCustomer);
    tables.OpenAs(kSuppinv, kSuppinv, QStringLiteral("sinvseq"));
    tables.OpenAs(kProduct, kProduct, QStringLiteral("productid"));
    const QString defaultLocation = DefaultProductLocation();
    // Copies the catalogue's error of the given code into this call's errors.
    auto catalogue = [&](int code) { Errors().AddCopy(ErrorCatalogue().FindByCode(code)); };
    // The order-number condition, reused by every lookup of this order's lines.
    const QString order = VfpExact(QStringLiteral("orderno"), note->OrderNumber);
    // A line of this order for product p whose receive date is still empty, that is, a line not
    // yet received.
    auto unreceivedLine = [&](const QString& p) {
        return order + QStringLiteral(" and ") + VfpExact(QStringLiteral("productid"), p)
            + QStringLiteral(" and recdate={}");
    };
    // Translated and upper-cased once, so that the lookups and any appended row use the same
    // spelling.
    auto product = [&](const TShippingNoteLine* line) { return TranslateProduct(line->ProductID).toUpper(); };

    // True when at least one line is not approved; used only when checking is required.
    bool unchecked = false;
    for (const auto& line : note->Lines)
        unchecked = unchecked || !line->Approved;
    const QString cardID = note->Supplier.CardID.trimmed().toUpper();
    // Without a number the lines would be changed but never marked as received.
    if (note->ShippingNoteID.trimmed().isEmpty()) {
        Errors().Add(-1, QStringLiteral("Shipping Note for order [%1] has no number").arg(note->OrderNumber));
    } else if (!ScanView(kOrdet,
                         order + QStringLiteral(" and ") + VfpExact(QStringLiteral("refno"), note->ShippingNoteID),
                         QString())
                    ->Eof()) {
        catalogue(558);
    } else if (note->Lines.Count() == 0) {
        catalogue(555);
    } else if (ShippingNotesRequireChecking && unchecked) {
        catalogue(556);
    } else if (const int refusal = OrderRefusal(order, cardID, ShippingNotesAuthorisation, 550)) {
        catalogue(refusal);
    } else if (!ShippingNotesAllowNewLines) {
        for (int i = 0; i < note->Lines.Count(); ++i) {
            const TShippingNoteLine* line = note->Lines[i];
            // Locate moves the ordet area onto the found row; that row's seq then fetches its
            // ordered quantity. Quantities are compared in hundredths, so ordered 5.00 and
            // delivered 5.004 both give 500 and the line passes.
            if (!server.Vardun_Locate(kOrdet, unreceivedLine(product(line))))
                Errors().Add(557, QStringLiteral("Line #%1 has no matching line on order").arg(i));
            else if (Hundredths(
                         RowNumber(kOrdet, kOrdet, QStringLiteral("qty"),
                                   QStringLiteral("seq=")
                                       + VfpInteger(server.Vardun_Read(kOrdet, QStringLiteral("seq")).toLongLong())))
                     < Hundredths(line->Quantity))
                Errors().Add(557, QStringLiteral("Line #%1 has more items delivered than ordered").arg(i));
        }
    }
    // Returns before anything is written; the tables still close when the scope ends.
    if (Errors().Count() > 0) {
        Debug(QStringLiteral("Closing Tables ..."));
        return false;
    }

    // Each line's rows and receive calls are undone unless the Release below is reached, so a
    // failure on a later line also removes the earlier lines.
    TAllOrNothing rows(server);
    const TVardunReceiving receiving = PrepareReceiving();
    // A note date of 0 is passed on to the receive call as a null value.
    const QVariant date = note->Date == 0 ? QVariant() : QVariant(DateTimeToQDate(note->Date));
    auto set = [&](const char* column, const QVariant& value) {
        server.Vardun_Replace(kOrdet, QLatin1String(column), value);
    };
    for (const auto& item : note->Lines) {
        const TShippingNoteLine* line = item.get();
        const double quantity = line->Quantity;
        // Lines under one hundredth are skipped: 0.004 × 100 truncates to 0. This also ensures
        // |quantity| ≥ 0.01, so the divisions by quantity below never divide by zero.
        if (std::trunc(quantity * 100) == 0)
            continue;
        const QString p = product(line);
        Debug(Format(QStringLiteral("Receiving %.2f x [%s]"), {quantity, p}));
        // An appended line keeps Ordered equal to the delivered quantity, so the split test below
        // finds no difference and no split happens.
        TVardunOrderLine held;
        held.Ordered = quantity;
        // Only reached when new lines are allowed, because the checks above reject an unmatched
        // line otherwise.
        if (!server.Vardun_Locate(kOrdet, unreceivedLine(p))) {
            Debug(Format(QStringLiteral("Cannot Find [%s - %s] - Appending ..."), {note->OrderNumber, p}));
            server.Vardun_Append(kOrdet);
            set("orderno", note->OrderNumber);
            set("productid", p);
            set("stage", receiving.Stage);
            set("stageseq", receiving.StageSeq);
            set("location", defaultLocation);
        } else {
            Debug(Format(QStringLiteral("Found [%s - %s] - Retrieving Existing Information ..."),
                         {note->OrderNumber, p}));
            // Read before the row is overwritten, because the split below needs the ordered
            // quantity, cost, price and tax as they were.
            held = ReadOrderLine();
        }

        Debug(QStringLiteral("Updating Order Line ..."));
        if (!line->Description.trimmed().isEmpty())
            set("descrip", line->Description);
        set("origcost", line->Total / quantity);
        set("cost", line->Total / quantity);
        set("price", line->Total * receiving.Markup / quantity);
        set("discount", 0);
        set("taxcode", line->TaxCode);
        set("taxrate", GetTaxRate(line->TaxCode));
        set("total", line->Total);
        set("acostojob", true);
        set("qty", quantity);
        // The seq is read after the commit, so the receive call targets the row just saved.
        Commit(server, kOrdet);
        const qint64 seq = server.Vardun_Read(kOrdet, QStringLiteral("seq")).toLongLong();

        // Example: ordered 10 and delivered 6 keeps 6 on the received row and appends a row for
        // the remaining 4 at the old cost. Ordered 5 and delivered 7 gives a rest of −2.
        if (Hundredths(held.Ordered) != Hundredths(quantity)) {
            Debug(Format(QStringLiteral("[%s - %s] : %.2f Received <> %.2f Ordered - Splitting Line ..."),
                         {note->OrderNumber, p, quantity, held.Ordered}));
            const double rest = held.Ordered - quantity;
            // The seq was read beforehand, so moving onto the new row does not change which row is
            // received.
            server.Vardun_Append(kOrdet);
            set("orderno", note->OrderNumber);
            set("productid", p);
            set("descrip", held.Description);
            set("qty", rest);
            set("cost", held.Cost);
            set("origcost", held.Cost);
            set("origprice", held.Price);
            set("price", held.Price);
            set("total", rest * held.Cost);
            set("taxcode", held.TaxCode);
            // Its code without its rate would carry no tax when the rest is invoiced as it stands.
            set("taxrate", held.TaxRate);
            set("location", held.Location);
            set("servcardid", held.Job);
            set("siteid", held.SiteID);
            // Delivered over the order: the remainder is no longer waiting for a delivery.
            if (held.Ordered < quantity)
                set("recdate", Now());
            Commit(server, kOrdet);
        }

        Debug(Format(QStringLiteral("About To Receive PO Line %d"), {seq}));
        // The first argument is the received row's seq, the second the note date, the eighth the
        // note number, and the tenth the sporec of the orders area's current row.
        QVariantList args{seq,
                          date,
                          vardun::Omitted(),
                          vardun::Omitted(),
                          vardun::Omitted(),
                          false,
                          0,
                          note->ShippingNoteID,
                          false,
                          server.Vardun_Read(kOrders, QStringLiteral("sporec")),
                          QString(),
                          0,
                          false,
                          false,
                          false,
                          false};
        // Called once per line, after that line's row and any split row are committed.
        server.CallMethod(QStringLiteral("vardun_recordet"), args);
    }
    // Key and version are both set to the note's key data.
    key = note->KeyData();
    version = note->KeyData();
    // Keeps everything written; this is reached only when no write threw.
    rows.Release();
    Debug(QStringLiteral("Closing Tables ..."));
    return true;
}
