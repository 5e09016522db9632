// Invoices: an invoice read with all its lines for the other side, one from the other side written
// against its job, and the posted stamp; with the account code of a line and the active
// departments, which the other transaction kinds share.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Rows.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_Card.h"
#include "Conduit_Invoice.h"
#include "Conduit_JobCard.h"
#include "DateTime.h"
#include "Format.h"
#include "VardunServer.h"
#include "VardunTypes.h"
#include <QLocale>
#include <algorithm>
#include <cmath>

using namespace vardun_tables;

namespace {

using vardun_rows::Number;
using vardun_rows::Trimmed;

// Builds a select of part lines joined to their product's type. The caller's condition goes in
// parentheses, and rows whose quote column is true are excluded ('#' is FoxPro's not-equal).
QString PartLines(const QString& condition)
{
    return QStringLiteral("select sv.productid, sv.accno, sv.descrip, sv.qty, sv.cost, sv.location, sv.price, "
                          "sv.taxcode, sv.taxrate, sv.taxamt, sv.origprice, sv.total, product.prodtype as prodtype, "
                          "sv.invnumber from sevdetl sv left outer join product on sv.productid = product.productid "
                          "where (%1) and (sv.quote#.t.)")
        .arg(condition);
}

using TRows = TVardunInvoiceScan::TRows;

// Reads a column of the current row of grouped rows, as LineRows' ForEach leaves them positioned.
QString Trimmed(TRows& rows, const char* column)
{
    return rows.Field(column)->AsString().trimmed();
}

double Number(TRows& rows, const char* column)
{
    return dataset_rows::Number(rows.Field(column));
}

// A boolean counts as itself, and anything else only as a nonzero number. So 1 or "1" is true,
// while "Y", empty or null is false.
bool IsTrue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    bool number = false;
    const double d = value.toDouble(&number);
    return number && d != 0;
}

// Text set to "FALSE" in any case means no fee part and becomes empty. The three quote flags come
// through IsTrue.
TVardunInvoiceScan::TSettings ReadSettings(TAcctVardun& p)
{
    TVardunInvoiceScan::TSettings s;
    s.Version = p.VersionNumber();
    s.LabourProductType = p.GetSystemSetting(QStringLiteral("PRODLABTYPE")).toString().trimmed();
    auto feePart = [&](const char* name) {
        const QString text = p.GetSystemSetting(QLatin1String(name)).toString().trimmed();
        return text.toUpper() == QLatin1String("FALSE") ? QString() : text;
    };
    s.DeliveryFeePart = feePart("DELFEEPART");
    s.ServiceFeePart = feePart("SFEEPART");
    vardun::TVardunServer& server = p.Server();
    s.QuoteIncludesPartsAndLabour = IsTrue(server.Vardun_vfpfunc(QStringLiteral("v_find(\"quoteincpl\")")));
    s.QuotedPartsTaxed = IsTrue(server.Vardun_vfpfunc(QStringLiteral("V_FIND(\"QPARTS1TAX\")")));
    s.QuoteIncludesFees = IsTrue(server.Vardun_vfpfunc(QStringLiteral("v_find(\"quoteinc\")")));
    return s;
}

// One row's values, of a dataset the scan fetched or a view of that row alone: text without its
// padding, 0 for an empty date, a number only when Vardun holds one.
class TRowValues {
public:
    TRowValues() = default;
    TRowValues(TRows& rows, int recNo) : m_rows(&rows), m_recNo(recNo) {}

    QString Raw(const char* column) const { return Field(column)->AsString(); }
    QString Text(const char* column) const { return Raw(column).trimmed(); }
    double Number(const char* column) const { return dataset_rows::Number(Field(column)); }
    TDateTime Date(const char* column) const { return Field(column)->AsDateTime(); }

private:
    // Moves the shared dataset to this value's row before each read. Line loops and other values
    // move the same cursor, so a read without this could come from another invoice's row.
    TField* Field(const char* column) const
    {
        if (m_rows->Rows->RecNo() != m_recNo)
            m_rows->Rows->SetRecNo(m_recNo);
        return m_rows->Field(column);
    }

    TRows* m_rows = nullptr;
    int m_recNo = 0;
};

// The rows of one kind of line of one invoice: those the scan fetched when it covers the invoice,
// else a view of that invoice alone.
class TLineRows {
public:
    // Within the scan's covered lines, the invoice's record numbers are taken from ByKey, an empty
    // list when it has none. Otherwise the view is run and all of its records, 1 to RecordCount,
    // are this invoice's.
    TLineRows(TVardunInvoiceScan* scan, TRows TVardunInvoiceScan::*kind, qint64 number,
              const std::function<std::unique_ptr<TDataSet>()>& view)
    {
        if (scan && scan->CoversLines(number)) {
            m_rows = &(scan->*kind);
            m_recNos = m_rows->ByKey.value(number);
            return;
        }
        m_own.Rows = view();
        m_rows = &m_own;
        for (int i = 1; i <= m_own.Rows->RecordCount(); ++i)
            m_recNos << i;
    }
    bool IsEmpty() const { return m_recNos.isEmpty(); }
    // Calls Each with the rows on each of the invoice's rows in turn.
    template <typename F>
    void ForEach(F&& each)
    {
        // The dataset is positioned on each record before Each runs, so Each reads that row
        // through the TRows helpers.
        for (int recNo : std::as_const(m_recNos)) {
            m_rows->Rows->SetRecNo(recNo);
            each(*m_rows);
        }
    }

private:
    // Owns the dataset of the view when the scan does not hold the invoice. m_rows points either
    // here or into the scan.
    TRows m_own;
    TRows* m_rows = nullptr;
    QList<int> m_recNos;
};

// One invoice's load, step by step.
class TInvoiceLoad {
public:
    TInvoiceLoad(TAcctVardun& plugin, TDataSet* row, TInvoice* invoice, const TVardunInvoiceScan::TSettings& settings,
                 TVardunInvoiceScan* scan)
        : m_plugin(plugin), m_server(plugin.Server()), m_row(row), m_invoice(invoice), m_settings(settings),
          m_scan(scan)
    {
    }

    // Header tax code and rate are taken first because the zero-value line uses them. Customer,
    // header, job and then the contract or service lines follow. The answer is true only when the
    // customer is not disabled and the department is active, yet the lines are built anyway.
    bool Run()
    {
        m_invoice->InvoiceID = Trimmed(m_row, "invnumber");
        // The invoice number as an integer keys every scan lookup and every own select.
        m_number = VfpInteger(m_invoice->InvoiceID).toLongLong();
        bool found = false;
        bool active = false;
        QString taxCode;
        double taxRate = 0;
        if (FindHeader()) {
            taxCode = m_header.Text("taxcode");
            taxRate = m_header.Number("taxrate");
            found = LoadCustomer();
            ReadHeader();
            ReadJob();
            active = m_contract ? Contract() : Service();
        }
        // An invoice with no lines still gets one line of 0, also when its row or job was not
        // found; then the job values are empty.
        if (m_invoice->Lines.Count() == 0)
            m_plugin.AddInvoiceLine(m_invoice, m_job, tcSalesGeneral, QStringLiteral("Zero-Value Invoice"), taxCode, 0,
                                    taxRate);
        if (m_scan)
            ShareTexts(*m_scan);
        return found && active;
    }

private:
    // A reload holds every pending invoice: the texts they repeat are kept once.
    void ShareTexts(TVardunInvoiceScan& scan)
    {
        TInvoice& v = *m_invoice;
        for (QString* text : {&v.OrderNumber, &v.Description, &v.Salesperson, &v.Location, &v.SiteAddress.City,
                              &v.SiteAddress.State, &v.SiteAddress.PostCode, &v.SiteAddress.Country})
            scan.Share(*text);
        // Street is a list of lines and is shared through the list overload.
        scan.Share(v.SiteAddress.Street);
        for (int i = 0; i < v.Lines.Count(); ++i) {
            TDetailLine& line = *v.Lines[i];
            for (QString* text : {&line.CategoryCode, &line.ID, &line.Description, &line.TaxCode, &line.AccountCode,
                                  &line.AreaID, &line.CustomerID, &line.TypeID, &line.StageID, &line.VariationID})
                scan.Share(*text);
        }
    }

    // The invoice row, as the scan fetched it or located in Vardun.
    bool FindHeader()
    {
        // The scan's row is used only when the current run holds the invoice. The first row
        // grouped under the number is taken.
        if (m_scan && m_scan->CoversLines(m_number) && m_scan->Headers.ByKey.contains(m_number)) {
            m_header = TRowValues(m_scan->Headers, m_scan->Headers.ByKey.value(m_number).first());
            return true;
        }
        // Otherwise the invoice's own row is selected and kept in m_ownHeader, which m_header then
        // points into.
        m_ownHeader.Rows = m_plugin.ScanView(kInvoices, QStringLiteral("invnumber=") + VfpInteger(m_number), QString());
        if (m_ownHeader.Rows->Eof())
            return false;
        m_header = TRowValues(m_ownHeader, 1);
        return true;
    }

    // The raw row as a child of the record's XML form.
    void CopyRow(TDataSet* rows, const char* name)
    {
        // Appends the current row as a child element named Name under the invoice's XML root.
        TAccount::DataSetToXML(rows, m_invoice->XML().Root().Add(QLatin1String(name)));
    }
    void CopyRow(TRows& rows, const char* name) { CopyRow(rows.Rows.get(), name); }

    // False when the billing customer's posting is disabled. Within a scan each customer is read
    // from Vardun once.
    bool LoadCustomer()
    {
        const QString id = m_header.Text("customerid");
        // An invoice that fails alone is named by its customer, also one no lookup can name.
        m_invoice->Customer.Edit().CardID = id;
        // The copy keeps only the card ID when Vardun has no such customer. Details then stays
        // null and PostingDisabled keeps its default.
        const auto copy = ReadOncePerScan(m_scan ? &m_scan->Customers : nullptr, id, [&] {
            auto made = std::make_shared<TVardunInvoiceScan::TCustomerCopy>(m_invoice->Account());
            TCustomer& customer = made->Card.Edit();
            customer.CardID = id;
            std::unique_ptr<TDataSet> rows = m_plugin.ScanView(kCustomer, VfpExact(QStringLiteral("customerid"), id),
                                                               QString());
            if (!rows->Eof()) {
                made->PostingDisabled = rows->FieldByName(QStringLiteral("nopost"))->AsBoolean();
                made->Details = std::make_unique<TXmlElement>(QStringLiteral("CUSTOMER_DETAILS"));
                TAccount::DataSetToXML(rows.get(), made->Details.get());
                m_plugin.FillCard(rows.get(), &customer,
                                  m_plugin.ReadCardRows(rows.get(), m_plugin.LoadClientContacts));
                // Seldom read again.
                customer.XML().Pack();
            }
            return made;
        });
        m_invoice->Customer.Share(copy->Card);
        // A customer Vardun does not hold leaves the invoice loadable with just the card ID.
        if (!copy->Details)
            return true;
        m_invoice->XML().Root().AddCopy(*copy->Details);
        if (!copy->PostingDisabled)
            return true;
        m_plugin.Debug(QStringLiteral(" - Billing Customer [%1] posting is disabled").arg(m_invoice->Customer->CardID));
        return false;
    }

    void ReadHeader()
    {
        TInvoice& v = *m_invoice;
        // A missing invoice date is checked through NoDate and then replaced by today. A missing
        // due date becomes the invoice date.
        v.Date = m_header.Date("invdate");
        if (v.Date == 0) {
            NoDate("invdate");
            v.Date = QDateTimeToDateTime(TAcctVardun::Now());
        }
        v.DueDate = m_header.Date("invdued");
        if (v.DueDate == 0) {
            NoDate("invdued");
            v.DueDate = v.Date;
        }
        v.JobCardID = m_header.Raw("servcardid");
        v.Comment = QStringLiteral("Vardun Job #") + v.JobCardID;
        v.ExTotal = m_header.Number("total");
        v.TaxTotal = m_header.Number("taxamt");
        // For example, ExTotal 100.004 and TaxTotal 10.0004 give an IncTotal of 110.00.
        v.IncTotal = VardunCents(v.ExTotal + v.TaxTotal);
        m_comment = m_header.Text("comment");
        // Retention counts only on an invoice with a nonzero total.
        m_retention = v.ExTotal != 0 ? m_header.Number("ori_retn") : 0;
    }

    // A date of the invoice row that read as none must be none: today is no stand-in for text.
    void NoDate(const char* column)
    {
        m_plugin.CheckNoDate(kInvoices, QLatin1String(column), QStringLiteral("invnumber=") + VfpInteger(m_number));
    }

    // The job row, as the scan fetched it or located in Vardun; false when Vardun has none.
    bool FindJob(TRowValues& job)
    {
        // The scan's job is used only when the run holds the invoice and JobCardID reads as a
        // whole number that the fetched jobs contain.
        qint64 number = 0;
        if (m_scan && m_scan->CoversLines(m_number) && TryStrToInt64(m_invoice->JobCardID, number)
            && m_scan->Jobs.ByKey.contains(number)) {
            job = TRowValues(m_scan->Jobs, m_scan->Jobs.ByKey.value(number).first());
            return true;
        }
        // Otherwise the job row is selected into m_ownJob, which outlives the job values read from
        // it.
        m_ownJob.Rows = m_plugin.ScanView(kServcard, QStringLiteral("servcardid=") + VfpInteger(m_invoice->JobCardID),
                                          QString());
        if (m_ownJob.Rows->Eof())
            return false;
        job = TRowValues(m_ownJob, 1);
        return true;
    }

    // Without a job row, m_job stays empty and m_contract false, so the invoice takes the service
    // path.
    void ReadJob()
    {
        TRowValues job;
        if (!FindJob(job))
            return;
        TInvoice& v = *m_invoice;
        v.OrderNumber = job.Raw("ordernumbe");
        v.SiteAddress.Street = TextToLines(job.Text("billing"));
        v.SiteAddress.City = job.Text("sitesub");
        v.SiteAddress.State = job.Text("sitestate");
        v.SiteAddress.PostCode = job.Text("sitepcode");
        v.Salesperson = job.Text("sales");
        m_job.Department = job.Text("dept");
        m_job.TaxCode = job.Text("taxcode");
        m_job.TaxRate = job.Number("taxrate");
        m_job.Location = job.Text("defloc");
        m_contract = job.Text("type") == QLatin1String("C");
        m_workPerformed = job.Text("workperf");
        m_quotedParts = job.Number("qparts");
        m_quotedLabour = job.Number("qlabour");
        // 0 leaves the choice to the system setting, 1 means the quote includes parts and labour,
        // and any other value means it does not (see Service).
        m_quoteIncludes = qRound64(job.Number("quoteincpl"));
        m_delivery = job.Number("delivery");
        m_serviceFee = job.Number("servicefee");
    }

    // A line with the job's department, location and the account of its transaction code.
    TDetailLine* NewLine(TTransactionCode code, const QString& description, const QString& ownAccount = QString())
    {
        // The line's own account, when given, wins over the department's account for the code
        // (LineAccountCode).
        TDetailLine* line = m_invoice->Lines.Add();
        line->TransactionCode = code;
        line->Description = description;
        line->CategoryCode = m_job.Department;
        line->AccountCode = m_plugin.LineAccountCode(code, m_job.Department, ownAccount);
        line->AreaID = m_job.Location;
        return line;
    }

    // One unit at Price, with the job's tax code and rate. The tax amount is the caller's.
    void Priced(TDetailLine* line, double price, double taxAmount)
    {
        line->QtyUsed = 1;
        line->QtyBilled = 1;
        line->Price = price;
        line->TaxCode = m_job.TaxCode;
        line->TaxRate = m_job.TaxRate;
        line->TaxAmount = taxAmount;
        line->Total = price;
    }

    // The description comes from the dataset passed to the load, not from the header values.
    bool Contract()
    {
        if (!m_plugin.IsCategoryActive(m_job.Department))
            return false;
        m_invoice->Description = Trimmed(m_row, "comment");
        TLineRows stages(m_scan, &TVardunInvoiceScan::Stages, m_number, [&] {
            return m_plugin.ScanView(QStringLiteral("invdet"), QStringLiteral("invnumber=") + VfpInteger(m_number),
                                     QString());
        });
        // One "Invoice Total" line is used when the invoice has no stage rows or the plugin is set
        // to single-line contract invoices.
        const bool singleLine = stages.IsEmpty() || m_plugin.SingleLineContractInvoices;
        if (singleLine) {
            TDetailLine* line = NewLine(tcSalesGeneral, QStringLiteral("Invoice Total"));
            Priced(line, Number(m_row, "total"), Number(m_row, "taxamt"));
        } else {
            stages.ForEach([&](TRows& rows) { AddStageLine(rows); });
        }
        // Several lines get a negative retention line with tax. A single line gets only a note
        // line without amounts, for example "Less Retention of -250.00 Held" for a retention of
        // 250.
        if (m_retention == 0)
            return true;
        if (!singleLine) {
            m_plugin.AddInvoiceLine(m_invoice, m_job, tcSalesGeneral, QStringLiteral("Less Retention Held"),
                                    m_job.TaxCode, -m_retention, m_job.TaxRate);
        } else {
            TDetailLine* note = m_invoice->Lines.Add();
            note->TransactionCode = tcSalesGeneral;
            note->Description = Format(QStringLiteral("Less Retention of -%.2f Held"), {m_retention});
        }
        return true;
    }

    void AddStageLine(TRows& rows)
    {
        CopyRow(rows, "INVDET");
        QString description = Trimmed(rows, "descrip");
        // A stage row without its own description falls back to its variation's description when
        // varseq is nonzero, else to its stage's, and finally to "No Description".
        if (description.isEmpty()) {
            const qint64 variation = rows.Field("varseq")->AsLargeInt();
            description = variation != 0
                ? m_plugin.GetField(kVariations, QStringLiteral("descrip"), QStringLiteral("varseq"), variation)
                      .toString()
                      .trimmed()
                : m_plugin
                      .GetField(kStages, QStringLiteral("descrip"), QStringLiteral("stageseq"),
                                rows.Field("stageseq")->AsLargeInt())
                      .toString()
                      .trimmed();
        }
        if (description.isEmpty())
            description = QStringLiteral("No Description");
        TDetailLine* line = NewLine(tcSalesGeneral, description, Trimmed(rows, "account"));
        const double price = Number(rows, "total");
        // Tax is the job rate applied to the stage total. At 10% of 123.45 that is 12.345, which
        // VardunCents makes 12.35.
        Priced(line, price, VardunCents(m_job.TaxRate / 100 * price));
    }

    bool Service()
    {
        // The description is set before the department check, so a skipped invoice still carries
        // it.
        m_invoice->Description = m_comment.isEmpty() ? m_workPerformed : m_comment;
        if (!m_plugin.IsCategoryActive(m_job.Department)) {
            m_plugin.Debug(QStringLiteral("Invoice Skipped - Category is not Active !"));
            return false;
        }
        // Quoted amounts under 0.001 count as nothing.
        const double parts = std::fabs(m_quotedParts) < 0.001 ? 0 : m_quotedParts;
        const double labour = std::fabs(m_quotedLabour) < 0.001 ? 0 : m_quotedLabour;
        const bool inclusive = m_quoteIncludes != 0 ? m_quoteIncludes == 1 : m_settings.QuoteIncludesPartsAndLabour;
        // An inclusive quote marks both kinds as quoted when either is nonzero. An inclusive quote
        // of 500 labour and 0 parts gives a "Quoted Parts" line of 0 and a "Quoted Labour" line of
        // 500.
        m_partsQuoted = std::fabs(parts) >= 0.005 || (inclusive && std::fabs(labour) > 0.005);
        m_labourQuoted = std::fabs(labour) >= 0.005 || (inclusive && std::fabs(parts) > 0.005);

        if (m_partsQuoted) {
            TDetailLine* line = NewLine(tcSalesMaterial, QStringLiteral("Quoted Parts"));
            // Quoted parts are taxed when the setting says so or the Vardun version is below 6.7.
            // Untaxed lines get rate 0 and tax 0.
            const bool taxed = m_settings.QuotedPartsTaxed || m_settings.Version < 6.7;
            Priced(line, parts, taxed ? VardunCents(m_job.TaxRate / 100 * parts) : 0);
            if (!taxed)
                line->TaxRate = 0;
        }
        TLineRows partRows(m_scan, &TVardunInvoiceScan::Parts, m_number, [&] {
            return m_plugin.ScanView(PartLines(QStringLiteral("sv.invnumber=") + VfpInteger(m_number)), QString(),
                                     QString());
        });
        partRows.ForEach([&](TRows& rows) { AddPartLine(rows); });
        if (m_labourQuoted) {
            TDetailLine* line = NewLine(tcSalesLabour, QStringLiteral("Quoted Labour"));
            Priced(line, labour, VardunCents(m_job.TaxRate / 100 * labour));
        }
        TLineRows labourRows(m_scan, &TVardunInvoiceScan::Labour, m_number, [&] {
            return m_plugin.ScanView(kTime, QStringLiteral("invnumber=") + VfpInteger(m_number), QString());
        });
        labourRows.ForEach([&](TRows& rows) { AddLabourLine(rows); });

        // A labour quote that includes the fees adds no fee lines.
        if (m_labourQuoted && m_settings.QuoteIncludesFees)
            return true;
        // A fee is added as its own line only when no fee part is configured. With a fee part, the
        // fee arrives as a part line coded as freight or fees.
        if (std::fabs(m_delivery) > 0.005 && m_settings.DeliveryFeePart.isEmpty())
            m_plugin.AddInvoiceLine(m_invoice, m_job, tcSalesFreight, QStringLiteral("Delivery Fees"), m_job.TaxCode,
                                    m_delivery, m_job.TaxRate);
        if (std::fabs(m_serviceFee) > 0.005 && m_settings.ServiceFeePart.isEmpty())
            m_plugin.AddInvoiceLine(m_invoice, m_job, tcSalesFees, QStringLiteral("Service Fee"), m_job.TaxCode,
                                    m_serviceFee, m_job.TaxRate);
        return true;
    }

    void AddPartLine(TRows& rows)
    {
        CopyRow(rows, "SEVDETL");
        const QString id = Trimmed(rows, "productid");
        TTransactionCode code = tcSalesMaterial;
        // The service fee part is checked first, so a product set as both becomes a fee line.
        if (!m_settings.ServiceFeePart.isEmpty() && id == m_settings.ServiceFeePart)
            code = tcSalesFees;
        else if (!m_settings.DeliveryFeePart.isEmpty() && id == m_settings.DeliveryFeePart)
            code = tcSalesFreight;
        const bool labourProduct = !m_settings.LabourProductType.isEmpty()
            && Trimmed(rows, "prodtype") == m_settings.LabourProductType;
        // Unless the quote covers the line, it carries its own money.
        const bool priced = code != tcSalesMaterial || (!m_partsQuoted && !m_labourQuoted)
            || (m_labourQuoted && !m_partsQuoted && !labourProduct)
            || (m_partsQuoted && !m_labourQuoted && labourProduct);

        QString description = Trimmed(rows, "descrip");
        if (description.isEmpty())
            description = id.isEmpty() ? QStringLiteral("No Description") : id;
        TDetailLine* line = NewLine(code, description, Trimmed(rows, "accno"));
        line->ID = id;
        line->QtyUsed = Number(rows, "qty");
        line->QtyBilled = line->QtyUsed;
        line->Cost = Number(rows, "cost");
        // The part row's location replaces the job location NewLine set.
        line->AreaID = Trimmed(rows, "location");
        if (!priced)
            return;
        line->Price = Number(rows, "price");
        line->TaxCode = Trimmed(rows, "taxcode");
        line->TaxRate = Number(rows, "taxrate");
        if (labourProduct) {
            // A labour product is priced at its original price times quantity, with tax from its
            // rate. Original price 80 and quantity 1.5 give 120.00 and, at 10%, tax 12.00.
            line->Total = VardunCents(Number(rows, "origprice") * line->QtyUsed);
            line->TaxAmount = VardunCents(line->TaxRate / 100 * line->Total);
        } else {
            line->Total = Number(rows, "total");
            line->TaxAmount = Number(rows, "taxamt");
        }
    }

    void AddLabourLine(TRows& rows)
    {
        CopyRow(rows, "TIME");
        const QString id = Trimmed(rows, "type");
        QString description = Trimmed(rows, "tscomment");
        // The description comes from tscomment, then from the code description of the labour type,
        // then from the type ID, and last "No Description".
        if (description.isEmpty())
            description = m_server.Vardun_vfpfunc(QStringLiteral("codedesc(%1,\"Labour Type\")").arg(VfpString(id)))
                              .toString()
                              .trimmed();
        if (description.isEmpty())
            description = id.isEmpty() ? QStringLiteral("No Description") : id;
        TDetailLine* line = NewLine(tcSalesLabour, description, Trimmed(rows, "accno"));
        line->ID = id;
        line->QtyUsed = Number(rows, "hours");
        line->QtyBilled = Number(rows, "bill");
        line->Cost = Number(rows, "cost");
        // Under a labour quote, time rows carry hours and cost but no money.
        if (m_labourQuoted)
            return;
        line->Price = Number(rows, "rate");
        line->TaxCode = Trimmed(rows, "taxcode");
        line->TaxRate = Number(rows, "taxrate");
        line->TaxAmount = Number(rows, "taxamt");
        line->Total = Number(rows, "total");
    }

    TAcctVardun& m_plugin;
    vardun::TVardunServer& m_server;
    TDataSet* m_row;
    TInvoice* m_invoice;
    const TVardunInvoiceScan::TSettings& m_settings;
    TVardunInvoiceScan* m_scan;

    qint64 m_number = 0;
    TRows m_ownHeader; // the invoice's row when the scan did not fetch it
    TRows m_ownJob;
    // Points into the scan's headers or into m_ownHeader, and is valid only after FindHeader
    // answered true.
    TRowValues m_header;
    QString m_comment;
    double m_retention = 0;
    // Stays empty when the invoice has no job row. The zero-value and fee lines then have no
    // department, location or tax.
    TVardunInvoiceJob m_job;
    bool m_contract = false;
    QString m_workPerformed;
    double m_quotedParts = 0;
    double m_quotedLabour = 0;
    qint64 m_quoteIncludes = 0;
    double m_delivery = 0;
    double m_serviceFee = 0;
    bool m_partsQuoted = false;
    bool m_labourQuoted = false;
};

// Groups fetched rows by a key column, keeping each key's rows in their order.
void Group(TRows& rows, std::unique_ptr<TDataSet> fetched, const char* key)
{
    // ByKey maps each key to the record numbers holding it, in fetch order. A key can hold several
    // rows.
    rows.Rows = std::move(fetched);
    TDataSet* d = rows.Rows.get();
    TField* column = d->FieldByName(QLatin1String(key));
    for (d->First(); !d->Eof(); d->Next())
        rows.ByKey[column->AsLargeInt()].append(d->RecNo());
}

template <typename T>
void ShareIn(QSet<T>& held, T& value)
{
    // Empty values are not held. An equal value already held replaces the given one, so repeated
    // texts share one implicitly shared Qt buffer.
    if (value.isEmpty())
        return;
    if (const auto found = held.constFind(value); found != held.cend())
        value = *found;
    else
        held.insert(value);
}

} // namespace

void TVardunInvoiceScan::Share(QString& text)
{
    ShareIn(Texts, text);
}

void TVardunInvoiceScan::Share(QStringList& lines)
{
    ShareIn(TextLines, lines);
}

// Without a scan, the settings are read again on each call. Within a scan they are read once and
// kept in the scan.
const TVardunInvoiceScan::TSettings& TAcctVardun::InvoiceSettings()
{
    if (!m_invoiceScan) {
        m_invoiceSettings = ReadSettings(*this);
        return m_invoiceSettings;
    }
    if (!m_invoiceScan->Settings)
        m_invoiceScan->Settings = ReadSettings(*this);
    return *m_invoiceScan->Settings;
}

// Every unposted invoice with its job in two selects, at the scan's first invoice; when they cannot
// be read, each invoice reads its own (and fails alone).
TVardunInvoiceScan* TAcctVardun::InvoiceLines()
{
    TVardunInvoiceScan* scan = m_invoiceScan.get();
    // Fetched is set before the read, so a failed read is not tried again in the same scan.
    if (!scan || scan->Fetched)
        return scan;
    scan->Fetched = true;
    try {
        // Only the numbers for the whole scan; the rows come a run at a time.
        const std::unique_ptr<TDataSet> pending = ScanView(
            QStringLiteral("select invnumber from invoices where posted={}"), QString(), QString());
        TField* number = pending->FieldByName(QStringLiteral("invnumber"));
        std::vector<qint64> numbers;
        numbers.reserve(size_t(pending->RecordCount()));
        for (pending->First(); !pending->Eof(); pending->Next())
            numbers.push_back(number->AsLargeInt());
        // Numbers are sorted without duplicates, which the lower_bound search and the fixed run
        // starts in InvoiceLinesFrom rely on.
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        scan->Numbers = std::move(numbers);
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Invoices are read one by one (") + ExceptionText(e) + QLatin1Char(')'));
    }
    return scan;
}

// The lines of the run of covered invoices that holds Invoice, a few hundred invoices' worth in three
// selects; when they cannot be read, those invoices read their own.
void TAcctVardun::InvoiceLinesFrom(TVardunInvoiceScan& scan, qint64 invoice)
{
    constexpr std::size_t kInvoicesAtOnce = 500;
    // Nothing is fetched for an invoice the scan does not cover or whose run is already current.
    if (!scan.Covers(invoice) || scan.InRun(invoice))
        return;
    // Runs start at fixed places in the covered numbers, so that invoices taken in any order within a
    // run read its lines once.
    const std::size_t at = std::size_t(std::lower_bound(scan.Numbers.begin(), scan.Numbers.end(), invoice)
                                       - scan.Numbers.begin());
    // A run starts at the nearest multiple of 500 below the invoice's place. Place 1234 gives the
    // run of places 1000 to 1499. With 60 numbers, place 42 gives places 0 to 59.
    const std::size_t from = at - at % kInvoicesAtOnce;
    const std::size_t to = std::min(from + kInvoicesAtOnce, scan.Numbers.size()) - 1;
    const qint64 first = scan.Numbers[from];
    const qint64 last = scan.Numbers[to];
    // The previous run's rows are dropped and the new bounds set before the fetch, whatever it
    // yields. A failed fetch then leaves no rows of another run.
    scan.Headers = {};
    scan.Jobs = {};
    scan.Parts = {};
    scan.Labour = {};
    scan.Stages = {};
    scan.RunFrom = first;
    scan.RunTo = last;
    scan.RunRead = false;
    try {
        // The numbers themselves rather than the unposted ones: an invoice stamped posted since the
        // scan began is still read with its lines.
        QString numbers = QStringLiteral("invnumber in (");
        // The covered numbers of the run, from and to both included, joined by commas.
        for (std::size_t n = from; n <= to; ++n) {
            if (n > from)
                numbers += QLatin1Char(',');
            numbers += QString::number(scan.Numbers[n]);
        }
        numbers += QLatin1Char(')');
        // Rows go into a separate object and reach the scan only once all five selects succeed, so
        // a failure partway leaves the run with no rows rather than some.
        TVardunInvoiceScan fetched;
        Group(fetched.Headers,
              ScanView(QStringLiteral("select invnumber, customerid, servcardid, invdate, invdued, total, taxamt, "
                                      "ori_retn, taxcode, taxrate, comment from invoices where ")
                           + numbers,
                       QString(), QString()),
              "invnumber");
        // Jobs are those the run's invoices name, grouped by job number for FindJob.
        Group(fetched.Jobs,
              ScanView(QStringLiteral("select servcardid, ordernumbe, billing, sitesub, sitestate, sitepcode, sales, "
                                      "dept, type, taxcode, taxrate, defloc, workperf, qparts, qlabour, quoteincpl, "
                                      "delivery, servicefee from servcard where servcardid in "
                                      "(select servcardid from invoices where ")
                           + numbers + QLatin1Char(')'),
                       QString(), QString()),
              "servcardid");
        Group(fetched.Parts, ScanView(PartLines(QStringLiteral("sv.") + numbers), QString(), QString()), "invnumber");
        Group(fetched.Labour, ScanView(kTime, numbers, QString()), "invnumber");
        Group(fetched.Stages, ScanView(QStringLiteral("invdet"), numbers, QString()), "invnumber");
        scan.Headers = std::move(fetched.Headers);
        scan.Jobs = std::move(fetched.Jobs);
        scan.Parts = std::move(fetched.Parts);
        scan.Labour = std::move(fetched.Labour);
        scan.Stages = std::move(fetched.Stages);
        scan.RunRead = true;
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Invoice lines are read one by one (") + ExceptionText(e) + QLatin1Char(')'));
    }
}

// Settings come first, then the scan's numbers, then the run holding this invoice. Values are
// checked only after a load that answered true, and a bad one throws EVardunReadValue.
bool TAcctVardun::LoadInvoice(TDataSet* dataSet, TInvoice* invoice)
{
    const TVardunInvoiceScan::TSettings& settings = InvoiceSettings();
    TVardunInvoiceScan* scan = InvoiceLines();
    if (scan)
        InvoiceLinesFrom(*scan, VfpInteger(Trimmed(dataSet, "invnumber")).toLongLong());
    TInvoiceLoad load(*this, dataSet, invoice, settings, scan);
    if (!load.Run())
        return false;
    CheckReadValues(DocumentValues(*invoice));
    return true;
}

// Sets QtyBilled to 1 but leaves QtyUsed untouched. Tax is the rate applied to the amount, rounded
// to cents.
TDetailLine* TAcctVardun::AddInvoiceLine(TInvoice* invoice, const TVardunInvoiceJob& job, TTransactionCode code,
                                         const QString& description, const QString& taxCode, double amount, double rate)
{
    TDetailLine* line = invoice->Lines.Add();
    line->TransactionCode = code;
    line->Description = description;
    line->CategoryCode = job.Department;
    line->AccountCode = LineAccountCode(code, job.Department);
    line->QtyBilled = 1;
    line->Price = amount;
    line->TaxCode = taxCode;
    line->TaxRate = rate;
    line->TaxAmount = VardunCents(rate / 100 * amount);
    line->Total = amount;
    line->AreaID = job.Location;
    return line;
}

// An account given by the line itself wins. Otherwise the department's mapped account for the
// transaction code is used.
QString TAcctVardun::LineAccountCode(TTransactionCode code, const QString& department, const QString& ownAccount) const
{
    const QString own = ownAccount.trimmed();
    return own.isEmpty() ? Categories.AccountFor(department.trimmed(), code) : own;
}

// Every department is active when filtering is off. With filtering on, the department must map to
// a nonblank value in ActiveCategories.
bool TAcctVardun::IsCategoryActive(const QString& department) const
{
    return !CategoryFiltering || !ValueOf(ActiveCategories, department.trimmed()).trimmed().isEmpty();
}

// A tax worked out as a percentage must not carry fractions of a cent to the books.
double VardunCents(double value)
{
    // The nudge of 1e-9 away from zero makes a value such as 12.345, held as slightly less in
    // binary, round to 12.35 instead of 12.34.
    return std::round(value * 100 + (value >= 0 ? 1e-9 : -1e-9)) / 100;
}

void CheckReadValues(const QList<TVardunReadValue>& values)
{
    // Dates run from 1 January of year 1 up to, but not including, the day after 31 December 9999.
    static const TDateTime firstDay = EncodeDate(1, 1, 1);
    static const TDateTime lastDay = EncodeDate(9999, 12, 31) + 1;
    for (const TVardunReadValue& v : values) {
        // A date must be finite and within those bounds, while an amount must only be finite, so
        // NaN and infinity fail both.
        if (v.Date ? std::isfinite(v.Value) && v.Value >= firstDay && v.Value < lastDay : std::isfinite(v.Value))
            continue;
        throw EVardunReadValue(QStringLiteral("%1 is %2, which is not %3")
                                   .arg(v.Field, QString::number(v.Value, 'g', QLocale::FloatingPointShortest),
                                        v.Date ? QStringLiteral("a date") : QStringLiteral("an amount")));
    }
}

// ---- writing ---------------------------------------------------------------------------------------

namespace {
// The job an invoice from the other side names is created through the job-card writer.
void CreateJobFor(TAcctVardun& p, TInvoice* invoice)
{
    // Without a job writer, the error added here makes NewInvoice return false before anything is
    // written.
    const TVardunRoute* route = p.Route(TJobCard::StaticClass(), opNew);
    if (!route || !route->New) {
        p.Errors().Add(-1, QStringLiteral("NewItem is not implemented for TJobCard"));
        return;
    }
    TJobCard job(nullptr, invoice->Account());
    job.SetAction(caNew);
    job.JobCardID = invoice->JobCardID;
    job.Customer.CardID = invoice->Customer->CardID;
    job.Account.CardID = invoice->Customer->CardID;
    job.Date = invoice->Date;
    job.JobName = QStringLiteral("Auto-Created Job for Invoice ") + invoice->InvoiceID;
    // The key starts as the invoice's job number and comes back as the number the job writer
    // stored.
    QString key = invoice->JobCardID;
    QString version;
    // Without a job number of its own the invoice goes to the number Vardun gave the job, not to job 0.
    if (route->New(p, &job, key, version) && !key.trimmed().isEmpty() && p.Errors().Count() == 0)
        invoice->JobCardID = key.trimmed();
}
} // namespace

bool TAcctVardun::NewInvoice(TInvoice* invoice, QString& key, QString& version)
{
    const QString given = invoice->InvoiceID;
    // Only digits are kept and leading zeros dropped, keeping one digit. "INV-00042" becomes "42"
    // and "000" becomes "0".
    QString digits = DigitsOnly(given);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    invoice->InvoiceID = digits;
    // Errors are cleared first, since every check below reports through their count.
    Errors().Clear();
    // Every invoice without a number would otherwise claim number 0.
    qint64 number = 0;
    if (digits.isEmpty()) {
        Errors().Add(-1, QStringLiteral("Invoice [%1] has no number").arg(given));
        return false;
    }
    if (!TryStrToInt64(digits, number)) {
        Errors().Add(-1, QStringLiteral("Invoice number [%1] is too long").arg(digits));
        return false;
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kInvoices);
    tables.Open(kServcard);
    const QString invoiceRow = QStringLiteral("invnumber=") + VfpInteger(number);
    auto catalogue = [&](int code) { Errors().AddCopy(ErrorCatalogue().FindByCode(code)); };
    // Checks run in order: an invoice already there gives 303. An existing job whose billing
    // customer differs gives 301 when customers must match, and one with invtype 14 gives 302. A
    // missing job is created when allowed, else 300.
    if (server.Vardun_Locate(kInvoices, invoiceRow)) {
        catalogue(303);
    } else if (server.Vardun_Locate(kServcard, QStringLiteral("servcardid=") + VfpInteger(invoice->JobCardID))) {
        const QString billing =
            server.Vardun_Read(kServcard, QStringLiteral("billcust")).toString().trimmed().toUpper();
        if (MatchInvoiceCustomers && billing != invoice->Customer->CardID.trimmed().toUpper())
            catalogue(301);
        else if (server.Vardun_Read(kServcard, QStringLiteral("invtype")).toLongLong() == 14)
            catalogue(302);
    } else if (CreateJobsForInvoices) {
        CreateJobFor(*this, invoice);
        // The job writer may have closed what this writer holds.
        tables.Open(kInvoices);
        tables.Open(kServcard);
    } else {
        catalogue(300);
    }
    if (Errors().Count() > 0)
        return false;

    // Located again because creating the job may have moved or closed the table. A missing invoice
    // row is appended.
    if (!server.Vardun_Locate(kInvoices, invoiceRow))
        server.Vardun_Append(kInvoices);
    qint64 job = 0;
    // A job number that is not a whole number is written as job 0.
    if (!TryStrToInt64(invoice->JobCardID, job))
        job = 0;
    server.Vardun_Replace(kInvoices, QStringLiteral("invnumber"), number);
    server.Vardun_Replace(kInvoices, QStringLiteral("servcardid"), job);
    server.Vardun_Replace(kInvoices, QStringLiteral("customerid"), invoice->Customer->CardID);
    server.Vardun_Replace(kInvoices, QStringLiteral("invdate"), DateTimeToQDate(invoice->Date));
    server.Vardun_Replace(kInvoices, QStringLiteral("invtype"), 12);
    // Totals come from the invoice's lines, not from any stored total.
    server.Vardun_Replace(kInvoices, QStringLiteral("total"), invoice->Lines.Total());
    server.Vardun_Replace(kInvoices, QStringLiteral("taxamt"), invoice->Lines.TaxAmount());
    if (!server.Vardun_TableUpdate(kInvoices))
        throw EVardunError(QStringLiteral("Unable to save invoice [%1]").arg(number));
    key = server.Vardun_Read(kInvoices, QStringLiteral("invnumber")).toString().trimmed();
    version = server.Vardun_Read(kInvoices, QStringLiteral("rev")).toString().trimmed();
    return true;
}

bool TAcctVardun::MarkInvoicePosted(TInvoice* invoice)
{
    // An invoice not from the origin side is marked only when the plugin is set to mark incoming
    // invoices.
    if (!invoice->IsOriginSide() && !MarkIncomingInvoicesAsPosted)
        return false;
    vardun::TVardunServer& server = Server();
    Debug(QStringLiteral("invnumber=") + invoice->KeyData());
    TVardunTables tables(*this);
    Debug(tables.Open(kInvoices) ? QStringLiteral("True") : QStringLiteral("False"));
    bool marked = false;
    if (server.Vardun_Locate(kInvoices, QStringLiteral("invnumber=") + VfpInteger(invoice->KeyData()))) {
        Debug(QStringLiteral("Locate Success"));
        // The posted column gets today's date. A failed save reverts the change and answers false.
        server.Vardun_Replace(kInvoices, QStringLiteral("posted"), Now().date());
        marked = server.Vardun_TableUpdate(kInvoices);
        Debug(QStringLiteral("Result:") + (marked ? QStringLiteral("True") : QStringLiteral("False")));
        if (!marked)
            tables.Revert();
    }
    Debug(QStringLiteral("Outside locate"));
    tables.Close();
    Debug(QStringLiteral("Exitting"));
    // False also when no row has the invoice's number.
    return marked;
}
