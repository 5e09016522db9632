// Cost-of-goods-sold entries: an unposted part line of a job (sevdetl) valued at cost, dated by the
// COGSType option, and the posted stamp of its line.
#include "Acct_Vardun_Jobs.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include <map>

using namespace vardun_jobs;
using namespace vardun_tables;

namespace {

using vardun_rows::Trimmed;

// What the line is: the first line of its description that is not blank (the last one counts even
// when it is), else the product, else "Unknown Product".
QString ProductText(TDataSet* row)
{
    QStringList lines = TextToLines(Trimmed(row, "descrip"));
    while (lines.size() >= 2 && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (!first.isEmpty())
        return first;
    const QString product = Trimmed(row, "productid");
    return product.isEmpty() ? QStringLiteral("Unknown Product") : product;
}

// A date column read through getfield: its day number, 0 when empty.
TDateTime DateValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return QDateToDateTime(value.toDate());
    if (value.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(value.toDateTime());
    return 0;
}

QString DateText(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

} // namespace

// Many lines share a job and most share a few products: within one scan each job's and each
// product's columns are read once. Nothing is written while a scan loads, so they cannot change.
// The entries of one customer share a card that holds only its CardID, as thousands of entries
// may wait for a few customers.
struct TVardunCOGSScan {
    QHash<QString, QVariant> Fields; // by table, column and key
    QHash<qint64, TDateTime> LastInvoices; // by job
    std::map<QString, TShared<TCustomer>> Cards; // by CardID
};

std::shared_ptr<TVardunCOGSScan> NewCOGSScan()
{
    return std::make_shared<TVardunCOGSScan>();
}

bool TAcctVardun::LoadCOGS(TDataSet* row, TCOGS* entry)
{
    TVardunCOGSScan* scan = m_cogsScan.get();
    auto field = [&](const QString& table, const QString& fieldName, const QString& keyField,
                     const QVariant& keyValue) {
        const QString key = table + QLatin1Char('\n') + fieldName + QLatin1Char('\n') + keyField + QLatin1Char('\n')
            + keyValue.toString();
        return ReadOncePerScan(scan ? &scan->Fields : nullptr, key,
                               [&] { return GetField(table, fieldName, keyField, keyValue); });
    };
    bool result = true;
    const QString productID = Trimmed(row, "productid");
    const double qty = dataset_rows::Number(row->FieldByName(QStringLiteral("qty")));
    entry->JobCardID = Trimmed(row, "servcardid");
    entry->SequenceID = row->FieldByName(QStringLiteral("seq"))->AsInteger();
    const qint64 job = IntegerOr(entry->JobCardID, 0);
    const QString cardID =
        field(kServcard, QStringLiteral("customerid"), QStringLiteral("servcardid"), job).toString().trimmed();
    if (scan) {
        auto [card, made] = scan->Cards.try_emplace(cardID, nullptr, entry->Account());
        if (made)
            card->second.Edit().CardID = cardID;
        entry->Customer.Share(card->second);
    } else {
        entry->Customer.Edit().CardID = cardID;
    }
    entry->Description = Format(QStringLiteral("%.2f x %s"), {qty, ProductText(row)});
    entry->Location = row->FieldByName(QStringLiteral("location"))->AsString();
    entry->CategoryCode = entry->JobCardID.isEmpty()
        ? QString()
        : field(kServcard, QStringLiteral("dept"), QStringLiteral("servcardid"), job).toString().trimmed();
    if (!IsCategoryActive(entry->CategoryCode)) {
        Debug(Format(QStringLiteral("Seq #%s has an inactive Category (%s)"), {entry->KeyData(), entry->CategoryCode}));
        result = false;
    }

    entry->Amount = dataset_rows::Number(row->FieldByName(QStringLiteral("cost"))) * qty;
    auto account = [&](const char* column, TTransactionCode code, const char* failure) {
        try {
            const QString own =
                field(kProduct, QLatin1String(column), QStringLiteral("productid"), productID).toString().trimmed();
            return LineAccountCode(code, entry->CategoryCode, own);
        } catch (const std::exception&) {
            Debug(QLatin1String(failure) + productID + QLatin1Char(')'));
            return QString();
        }
    };
    entry->COGSAccountCode = account("cogsaccno", tcCOGS, "Error Retrieving COGS Account # for Product (");
    entry->InventoryAccountCode = account("invasset", tcPurchaseMaterial,
                                          "Error Retrieving Inventory Account # for Product (");

    entry->Date = row->FieldByName(QStringLiteral("date"))->AsDateTime();
    if (COGSType == ctImmediate)
        return result;
    const TDateTime completed = COGSType == ctLastInvoice
        ? 0
        : DateValue(field(kServcard, QStringLiteral("datecomp"), QStringLiteral("servcardid"), job));
    if (completed > 0) {
        entry->Date = completed;
        return result;
    }
    if (COGSType == ctEndOfJob) {
        Debug(Format(QStringLiteral("Seq #%s is on an open job (%s)"), {entry->KeyData(), entry->JobCardID}));
        return false;
    }
    TDateTime lastInvoice = 0;
    if (const auto found = scan ? scan->LastInvoices.constFind(job) : QHash<qint64, TDateTime>::const_iterator();
        scan && found != scan->LastInvoices.constEnd()) {
        lastInvoice = found.value();
    } else {
        std::unique_ptr<TDataSet> invoices = ScanView(
            QStringLiteral("select max(invdate) as invdate from invoices where servcardid=") + VfpInteger(job),
            QString(), QString());
        if (!invoices->Eof())
            lastInvoice = invoices->FieldByName(QStringLiteral("invdate"))->AsDateTime();
        if (scan)
            scan->LastInvoices.insert(job, lastInvoice);
    }
    if (lastInvoice >= entry->Date) {
        entry->Date = lastInvoice;
        return result;
    }
    if (COGSType == ctLastInvoice)
        Debug(Format(QStringLiteral("Seq #%s is after the last invoice (%s) for job (%s)"),
                     {entry->KeyData(), DateText(lastInvoice), entry->JobCardID}));
    else
        Debug(Format(QStringLiteral("Seq #%s is on an open job (%s) and after last invoice (%s)"),
                     {entry->KeyData(), entry->JobCardID, DateText(lastInvoice)}));
    return false;
}

bool TAcctVardun::MarkCOGSPosted(TCOGS* entry)
{
    if (!entry->IsOriginSide())
        return false;
    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kSevdetl);
    if (!server.Vardun_Locate(kSevdetl, QStringLiteral("seq=") + VfpInteger(IntegerOr(entry->KeyData(), -1))))
        return false;
    server.Vardun_Replace(kSevdetl, QStringLiteral("posted"), Now().date());
    if (server.Vardun_vfpfunc(QStringLiteral("tableupdate(.f.,.t.,\"sevdetl\")")).toBool())
        return true;
    tables.Revert();
    return false;
}
