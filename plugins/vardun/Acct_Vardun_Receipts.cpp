// Receipts: a batch of customer payments, one payment row and one cash row per paid invoice, read
// for the other side, written from it, and stamped posted.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_Receipt.h"
#include "Format.h"
#include "VardunServer.h"
#include "VardunTypes.h"
#include <optional>

using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// Table names that BatchRows compares with its table argument to choose between the held cash rows
// and the held payment rows.
const QString kCash = QStringLiteral("cash");
const QString kPayment = QStringLiteral("payment");

} // namespace

// The cash and payment rows of every batch waiting to be posted, read at the scan's first receipt
// in two selects instead of two per batch, and each batch's row numbers in their order; and what
// the scan's batches looked up of customers, jobs and payment codes.
struct TVardunReceiptScan {
    // Rows holds every waiting row of one table as it was read. ByBatch maps each trimmed payseq
    // to the 1-based record numbers of that batch's rows, in read order; BatchRows subtracts one
    // before calling RowValue.
    struct TRows {
        std::unique_ptr<TDataSet> Rows;
        QHash<QString, QList<int>> ByBatch;
    };
    // A customer as the scan's first batch of it read it; the customer's other batches copy it.
    struct TCustomerCopy {
        // Card is built with no source and with the receipt's account, so a copy exists even when
        // Vardun has no such customer or the receipt does not load its customer.
        explicit TCustomerCopy(TConduitAccount account) : Card(nullptr, account) {}
        TCustomer Card; // filled only when the receipts load their customer
        std::unique_ptr<TXmlElement> Details; // none when Vardun has no such customer
        bool PostingDisabled = false;
    };
    // Fetched is set before the two selects run, so a failed fetch is not tried again for the rest
    // of the scan. Read is set only after both selects have succeeded.
    bool Fetched = false;
    bool Read = false; // false: each batch reads its own
    TRows Cash, Payments;
    QHash<QString, std::shared_ptr<TCustomerCopy>> Customers; // by customer ID
    QHash<qint64, QString> Departments; // by job
    // A code that is not in the payment-code section is stored as an empty optional, so that it is
    // not looked up again within the scan either.
    QHash<QString, std::optional<qint64>> PaymentKinds; // codeval2 by payment code; none: no such code
};

// BeforeLoad calls this for receipt conduits, and CloseLoadTables drops the result. Without a
// scan, every call to BatchRows selects its batch directly.
std::shared_ptr<TVardunReceiptScan> NewReceiptScan()
{
    return std::make_shared<TVardunReceiptScan>();
}

// On the first call in a scan, it reads the rows of all waiting batches from both tables and
// groups them by batch. A batch found there is copied into a memory table; any other batch, or any
// call without a usable scan, gets its own select with an exact payseq match. In both cases the
// result is on its first row.
std::unique_ptr<TDataSet> TAcctVardun::BatchRows(const QString& table, const QString& batch, const QString& order)
{
    TVardunReceiptScan* scan = m_receiptScan.get();
    if (scan && !scan->Fetched) {
        scan->Fetched = true;
        try {
            // A batch counts as waiting when any of its cash rows has an empty posted date. Cash
            // rows are ordered by invnumber, the same order LoadReceipt asks for when it reads one
            // batch, so both paths give items in the same order.
            const QString waiting = QStringLiteral("payseq in (select payseq from cash where posted={})");
            auto group = [](TVardunReceiptScan::TRows& rows, std::unique_ptr<TDataSet> fetched) {
                rows.Rows = std::move(fetched);
                TField* key = rows.Rows->FieldByName(QStringLiteral("payseq"));
                // A view of the batch (payseq==PADR(...)) gives exactly the rows whose number reads
                // so once the blanks that fill the column are dropped.
                for (rows.Rows->First(); !rows.Rows->Eof(); rows.Rows->Next())
                    rows.ByBatch[VfpRTrim(key->Value().toString())].append(rows.Rows->RecNo());
            };
            // The rows are fetched into a local scan first. If the second select throws, the held
            // sets and Read stay as they were, and each batch is then read on its own.
            TVardunReceiptScan fetched;
            group(fetched.Cash, ScanView(kCash, waiting, QStringLiteral("invnumber")));
            group(fetched.Payments, ScanView(kPayment, waiting, QString()));
            scan->Cash = std::move(fetched.Cash);
            scan->Payments = std::move(fetched.Payments);
            scan->Read = true;
        } catch (const std::exception& e) {
            Debug(QStringLiteral("Receipts are read one by one (") + ExceptionText(e) + QLatin1Char(')'));
        }
    }
    const bool cash = table == kCash;
    // held is null when there is no scan or when the fetch failed.
    const auto* held = scan && scan->Read ? (cash ? &scan->Cash : &scan->Payments) : nullptr;
    // A batch the scan does not hold was not waiting when it began: it is read on its own.
    const auto found = held ? held->ByBatch.constFind(batch) : QHash<QString, QList<int>>::const_iterator();
    if (!held || found == held->ByBatch.cend())
        return ScanView(table, VfpExact(QStringLiteral("payseq"), batch), order);
    // The memory table takes the held rows' columns and is named after the table. The batch's rows
    // are then appended as a single flat list.
    auto rows = std::make_unique<TMemData>();
    rows->CopyFrom(*held->Rows, false);
    rows->SetName(table);
    const int width = held->Rows->FieldCount();
    // Taken as they were read: a value that is no number stays so, and fails its batch by name.
    std::vector<QVariant> values;
    // The values are laid out row by row: 3 rows of a 10-column table give 30 values, with row r's
    // column f at r*10+f.
    values.reserve(size_t(found.value().size()) * size_t(width));
    for (const int recNo : found.value())
        for (int f = 0; f < width; ++f)
            values.push_back(held->Rows->RowValue(recNo - 1, f));
    rows->AppendStoredRows(std::move(values));
    rows->First();
    return rows;
}

// Keeps only the ASCII digits, so "INV-00123" gives "00123". An ID with no digits gives "", which
// VfpInteger turns into -1.
QString TAcctVardun::DigitsOnly(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

// dataSet is a row of the receipt selection (payseq, datepaid). Each active cash row of the batch
// becomes one item. The result is false when the batch has no active rows or its customer has
// posting disabled; in the second case the items are still built.
bool TAcctVardun::LoadReceipt(TDataSet* dataSet, TReceipt* receipt)
{
    vardun::TVardunServer& server = Server();
    receipt->BatchID = Trimmed(dataSet, "payseq");
    std::unique_ptr<TDataSet> cash = BatchRows(kCash, receipt->BatchID, QStringLiteral("invnumber"));
    std::unique_ptr<TDataSet> payment = BatchRows(kPayment, receipt->BatchID, QString());
    // This stays null when the batch has no payment row. The payment set is never moved, so the
    // field reads its first row for every item.
    const TField* bankAccount = payment->Eof() ? nullptr : payment->FindField(QStringLiteral("ap_bankacc"));
    // Limits the code lookup to the section that holds payment codes, matched exactly.
    const QString paymentCodes = VfpExact(QStringLiteral("type"), CodeSectionNameOf(TPaymentCode::StaticClass()));
    // Each call locates the payment row by payseq again. Cheque, credit and direct items read
    // several columns this way.
    auto fromPayment = [&](const char* column) {
        return GetField(kPayment, QLatin1String(column), QStringLiteral("payseq"), receipt->BatchID).toString();
    };
    // Within a scan each customer, each job's department and each payment code's kind are read
    // from Vardun once.
    TVardunReceiptScan* scan = m_receiptScan.get();
    // The scan's map is passed, or null when there is no scan. A customer missing from Vardun
    // gives a copy with no Details and PostingDisabled false.
    auto customerCopy = [&](const QString& id) {
        return ReadOncePerScan(scan ? &scan->Customers : nullptr, id, [&] {
            auto copy = std::make_shared<TVardunReceiptScan::TCustomerCopy>(receipt->Account());
            std::unique_ptr<TDataSet> card = ScanView(kCustomer, VfpExact(QStringLiteral("customerid"), id), QString());
            if (!card->Eof()) {
                copy->PostingDisabled = card->FieldByName(QStringLiteral("nopost"))->AsBoolean();
                if (LoadReceiptCustomer)
                    LoadCard(card.get(), &copy->Card, true);
                copy->Details = std::make_unique<TXmlElement>(QStringLiteral("CUSTOMER_DETAILS"));
                DataSetToXML(card.get(), copy->Details.get());
            }
            return copy;
        });
    };
    // A job with no servcard row gives an empty department.
    auto departmentOf = [&](qint64 job) {
        return ReadOncePerScan(scan ? &scan->Departments : nullptr, job, [&] {
            if (!server.Vardun_Locate(kServcard, QStringLiteral("servcardid=") + VfpInteger(job)))
                return QString();
            return server.Vardun_Read(kServcard, QStringLiteral("dept")).toString().trimmed();
        });
    };
    auto paymentKind = [&](const QString& code) {
        return ReadOncePerScan(scan ? &scan->PaymentKinds : nullptr, code, [&]() -> std::optional<qint64> {
            if (!server.Vardun_Locate(
                    kCode, paymentCodes + QStringLiteral(" and ") + VfpExact(QStringLiteral("codeid"), code)))
                return std::nullopt;
            return server.Vardun_Read(kCode, QStringLiteral("codeval2")).toLongLong();
        });
    };

    bool result = true;
    // This stays false when LoadReceiptCustomer is off or the customer is missing. Each later
    // active row then sets CardID again from its own row and looks the customer up again, using
    // the scan's copy when there is one. Once result is false it is never reset.
    bool customerLoaded = false;
    for (cash->First(); !cash->Eof(); cash->Next()) {
        const QString department = departmentOf(cash->FieldByName(QStringLiteral("servcardid"))->AsLargeInt());
        const QString invoiceID = Trimmed(cash.get(), "invnumber");
        // An inactive category skips the row before anything is added. If every row is skipped,
        // Items is empty and the receipt is rejected below.
        if (!IsCategoryActive(department)) {
            Debug(QStringLiteral("Skipping Payment for Invoice ") + invoiceID
                  + QStringLiteral(" - Category Code is not Active !"));
            continue;
        }
        if (!customerLoaded) {
            TCustomer& customer = receipt->Customer;
            customer.CardID = Trimmed(cash.get(), "customerid");
            const std::shared_ptr<TVardunReceiptScan::TCustomerCopy> card = customerCopy(customer.CardID);
            if (card->PostingDisabled) {
                Debug(QStringLiteral(" - Billing Customer [%1] posting is disabled").arg(customer.CardID));
                result = false;
            }
            if (LoadReceiptCustomer && card->Details) {
                customer.CopyFrom(card->Card);
                receipt->XML().Root().AddCopy(*card->Details);
                customerLoaded = true;
            }
        }
        // The whole cash row of each active line is added to the receipt's XML as a CASH element.
        DataSetToXML(cash.get(), receipt->XML().Root().Add(QStringLiteral("CASH")));

        TReceiptItem* item = receipt->Items.Add();
        item->Date = cash->FieldByName(QStringLiteral("datepaid"))->AsDateTime();
        item->InvoiceID = invoiceID;
        item->PaymentCode = Trimmed(cash.get(), "paytype");
        // After what names the receipt, as its date.
        item->Amount = dataset_rows::Number(cash->FieldByName(QStringLiteral("paidamt")));
        // After what names the receipt: one that fails on its date is named by it.
        if (item->Date == 0)
            CheckNoDate(kCash, QStringLiteral("datepaid"), VfpExact(QStringLiteral("payseq"), receipt->BatchID));
        item->Notes = Trimmed(cash.get(), "details");
        item->CategoryCode = department;
        // ownAccount is empty when the batch has no payment row.
        const QString ownAccount = bankAccount ? bankAccount->AsString().trimmed() : QString();
        item->AccountCode = LineAccountCode(tcReceipts, department, ownAccount);

        const QString refno = Trimmed(cash.get(), "refno");
        const std::optional<qint64> kind = paymentKind(item->PaymentCode);
        // An item whose code is not a payment code is already in Items. It keeps its date, amount,
        // notes and account, but no payment type or bank details are set.
        if (!kind)
            continue;
        // codeval2 selects the kind: 1 cash, 2 cheque, 3 credit, 4 direct, 5 BPay, and any other
        // number other. Cheque and direct take their bank details from the payment row; other
        // takes bank and branch from the cash row.
        switch (*kind) {
        case 1:
            item->PaymentType = ptCash;
            item->Reference = refno;
            break;
        case 2:
            item->PaymentType = ptCheque;
            item->BankAccountName = fromPayment("accname").trimmed();
            item->BankName = fromPayment("bank").trimmed();
            item->BankBranch = fromPayment("branch").trimmed();
            item->ChequeNumber = fromPayment("refno").trimmed();
            break;
        case 3:
            // Leading blanks are kept; the blanks that only fill the column are not.
            item->PaymentType = ptCredit;
            item->CardHolder = VfpRTrim(fromPayment("accname"));
            item->ExpiryDate = VfpRTrim(fromPayment("expirydate"));
            item->Authorisation = VfpRTrim(fromPayment("authorisno"));
            item->CardNumber = refno;
            break;
        case 4:
            item->PaymentType = ptDirect;
            item->BankAccountName = fromPayment("accname").trimmed();
            item->BankName = fromPayment("bank").trimmed();
            item->BankBranch = fromPayment("branch").trimmed();
            item->ExpiryDate = fromPayment("expirydate").trimmed();
            item->Authorisation = fromPayment("authorisno").trimmed();
            item->BankAccountNumber = refno;
            break;
        case 5:
            item->PaymentType = ptBPay;
            item->Reference = refno;
            break;
        default:
            item->PaymentType = ptOther;
            item->Reference = refno;
            item->BankName = Trimmed(cash.get(), "bank");
            item->BankBranch = Trimmed(cash.get(), "branch");
        }
    }
    if (receipt->Items.Count() == 0) {
        Debug(QStringLiteral("Receipt Rejected - no detail lines found !"));
        return false;
    }
    // The values are checked only for a receipt that is still accepted. They are named by their
    // 1-based position, for example "Item 2 Amount".
    if (result) {
        QList<TVardunReadValue> values;
        for (int i = 0; i < receipt->Items.Count(); ++i) {
            const TReceiptItem& item = *receipt->Items[i];
            const QString name = QStringLiteral("Item %1 ").arg(i + 1);
            values << TVardunReadValue{name + QStringLiteral("Date"), item.Date, true}
                   << TVardunReadValue{name + QStringLiteral("Amount"), item.Amount};
        }
        CheckReadValues(values);
    }
    return result;
}

// Every item is validated before anything is written, collecting errors 600 (batch exists), 601
// (invoice missing) and 602 (customer mismatch). Any error returns false with nothing written.
// After that, one payment row and one cash row per item are appended, and each table is committed
// as it is written.
bool TAcctVardun::NewReceipt(TReceipt* receipt, QString& key, QString& version)
{
    Errors().Clear();
    if (receipt->Items.Count() == 0) {
        Errors().Add(-1, QStringLiteral("Receipt [%1] has no items").arg(receipt->BatchID));
        return false;
    }
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kPayment);
    tables.Open(kInvoices);
    tables.Open(kCash);
    auto invoiceRow = [](const QString& digits) { return QStringLiteral("invnumber=") + VfpInteger(digits); };

    // A receipt without a BatchID is not checked for duplicates; Vardun numbers it when the
    // payment row is written.
    if (!receipt->BatchID.isEmpty()
        && server.Vardun_Locate(kCash, VfpExact(QStringLiteral("payseq"), receipt->BatchID))) {
        Errors().Add(600, QStringLiteral("Receipt Batch [%1] already exists").arg(receipt->BatchID));
    } else {
        // The customer is compared trimmed and in upper case, so " c001" matches an invoice for
        // "C001".
        const QString cardID = receipt->Customer.CardID.trimmed().toUpper();
        for (int i = 0; i < receipt->Items.Count(); ++i) {
            const TReceiptItem* item = receipt->Items[i];
            const QString digits = DigitsOnly(item->InvoiceID);
            if (!server.Vardun_Locate(kInvoices, invoiceRow(digits))) {
                Errors().Add(
                    601,
                    QStringLiteral("Invoice #%1 cannot be found").arg(digits.isEmpty() ? item->InvoiceID : digits));
                continue;
            }
            const QString invoiceCustomer =
                server.Vardun_Read(kInvoices, QStringLiteral("customerid")).toString().trimmed();
            if (!ReceiptCustomerNoCheck && invoiceCustomer.toUpper() != cardID)
                Errors().Add(602,
                             QStringLiteral("Receipt Customer [%1] does not match Invoice Customer [%2]")
                                 .arg(receipt->Customer.CardID, invoiceCustomer));
        }
    }
    if (Errors().Count() > 0)
        return false;

    // A failed commit throws before Release is reached.
    TAllOrNothing batchRows(server);
    const TReceiptItem* first = receipt->Items[0];
    const double total = receipt->Items.Total();
    auto set = [&](const QString& table, const char* column, const QVariant& value) {
        server.Vardun_Replace(table, QLatin1String(column), value);
    };
    auto commit = [&](const QString& table) {
        if (!server.Vardun_TableUpdate(table))
            throw EVardunError(QStringLiteral("Unable to save receipt batch [%1] in %2").arg(receipt->BatchID, table));
    };
    // The payment row takes its date, type and bank details from the first item and its amounts
    // from the total of all items.
    server.Vardun_Append(kPayment);
    set(kPayment, "amount", total);
    set(kPayment, "customerid", receipt->Customer.CardID);
    if (!receipt->BatchID.isEmpty())
        set(kPayment, "payseq", receipt->BatchID);
    set(kPayment, "txndate", DateTimeToQDate(first->Date));
    set(kPayment, "paytype", first->PaymentCode.toUpper());
    set(kPayment, "bank", first->BankName);
    set(kPayment, "accname", first->BankAccountName);
    set(kPayment, "authorisno", first->Authorisation);
    set(kPayment, "depositno", first->BankAccountNumber + first->ChequeNumber + first->CardNumber);
    set(kPayment, "changevn", -total);
    set(kPayment, "tendered", 0);
    set(kPayment, "appliedamt", total);
    set(kPayment, "expirydate", first->ExpiryDate);
    set(kPayment, "posted", Now().date());
    // The payment row is committed before payseq is read back, so that a batch without an ID gets
    // the number Vardun assigned.
    commit(kPayment);
    const QString batch = receipt->BatchID.isEmpty()
        ? server.Vardun_Read(kPayment, QStringLiteral("payseq")).toString().trimmed()
        : receipt->BatchID;

    for (int i = 0; i < receipt->Items.Count(); ++i) {
        const TReceiptItem* item = receipt->Items[i];
        const QString digits = DigitsOnly(item->InvoiceID);
        const qint64 number = VfpInteger(digits).toLongLong();
        server.Vardun_Append(kCash);
        set(kCash, "chqamt", total);
        set(kCash, "customerid",
            ReceiptCustomerNoCheck
                ? GetField(kInvoices, QStringLiteral("customerid"), QStringLiteral("invnumber"), number)
                : QVariant(receipt->Customer.CardID));
        set(kCash, "datepaid", DateTimeToQDate(item->Date));
        set(kCash, "invnumber", digits);
        set(kCash, "paidamt", item->Amount);
        set(kCash, "payseq", batch);
        set(kCash, "paytype", item->PaymentCode);
        set(kCash, "servcardid",
            GetField(kInvoices, QStringLiteral("servcardid"), QStringLiteral("invnumber"), number));
        commit(kCash);
        // After each cash row, the item's invoice is located again and the invoices table is
        // committed.
        server.Vardun_Locate(kInvoices, invoiceRow(digits));
        commit(kInvoices);
    }
    batchRows.Release();
    // Key and version are both the batch number, which matches the receipt selection, where both
    // read payseq.
    key = batch;
    version = batch;
    return true;
}

// Only the origin side is stamped, unless MarkIncomingReceiptsAsPosted is set, and only when the
// receipt has a key. Cash rows that are already posted keep their date, and the result is true
// only when at least one row changed.
bool TAcctVardun::MarkReceiptPosted(TReceipt* receipt)
{
    if ((!receipt->IsOriginSide() && !MarkIncomingReceiptsAsPosted) || receipt->KeyData().isEmpty())
        return false;
    return Server().Vardun_Query(QStringLiteral("update cash set posted = Date() where ")
                                 + VfpExact(QStringLiteral("payseq"), receipt->KeyData())
                                 + QStringLiteral(" and posted = {}"))
        > 0;
}
