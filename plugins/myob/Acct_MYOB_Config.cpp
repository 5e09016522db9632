// The options and the settings file.
#include "Acct_MYOB.h"

namespace {
const QString General = QStringLiteral("General");
const QString Bills = QStringLiteral("Bills");
const QString Invoices = QStringLiteral("Invoices");
const QString Jobs = QStringLiteral("Jobs");
const QString Receipts = QStringLiteral("Receipts");
const QString Filter = QStringLiteral("Filter");

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString TMyobOptions::DefaultDeveloperKey()
{
    return QStringLiteral("0A1B2C3D4E5F6071829304A5B6C7D8E90A1B2C3D4E5F6071829304A5B6C7D8E9"
                          "0A1B2C3D4E5F6071829304A5B6C7D8E90A1B2C3D4E5F6071829304A5B6C7D8E9");
}

void TAcctMYOB::LoadConfig()
{
    TAccount::LoadConfig();
    TAccountConfig& c = Config();
    DataFile = c.ReadString(General, QStringLiteral("DataFile"), QStringLiteral("c:\\Premier9\\clearwtr.myo"));
    Application = c.ReadString(General, QStringLiteral("Application"), QStringLiteral("c:\\premier9\\myobp.exe"));
    UserName = c.ReadString(General, QStringLiteral("UserName"), QStringLiteral("Administrator"));
    Password = c.ReadEncoded(General, QStringLiteral("Password"));
    DeveloperKey = c.ValueExists(General, QStringLiteral("DeveloperKey"))
                       ? c.ReadEncoded(General, QStringLiteral("DeveloperKey")).trimmed()
                       : DefaultDeveloperKey();
    CategoryMapping = c.ReadInteger(General, QStringLiteral("CategoryMapping"), 0);
    UseCardID = c.ReadBool(General, QStringLiteral("UseCardID"), true);
    CheckTransactions = c.ReadBool(General, QStringLiteral("CheckTransactions"), false);
    PostingDelay = c.ReadFloat(General, QStringLiteral("PostingDelay"), 0.5);
    PrepaymentsEnabled = c.ReadBool(Receipts, QStringLiteral("PrepaymentsEnabled"), false);
    PrepaymentsGLCode = c.ReadString(Receipts, QStringLiteral("PrepaymentsGLCode"), QString());
    PrepaymentsTaxCode = c.ReadString(Receipts, QStringLiteral("PrepaymentsTaxCode"), QStringLiteral("GST"));
    ReceiptPrefix = c.ReadString(Receipts, QStringLiteral("Prefix"), QString());
    DefaultTaxCode = c.ReadString(General, QStringLiteral("DefaultTaxCode"), QStringLiteral("GST"));
    RoundingTaxCode = c.ReadString(General, QStringLiteral("RoundingTaxCode"), QStringLiteral("GST"));
    CheckDuplicatePurchaseOrder = c.ReadBool(Bills, QStringLiteral("CheckOrder"), false);
    CheckDuplicateSupplierInvoice = c.ReadBool(Bills, QStringLiteral("CheckInvoice"), false);
    ImportCustomerPO = c.ReadBool(Invoices, QStringLiteral("ImportPO"), false);
    InvoiceSiteAddress = c.ReadBool(Invoices, QStringLiteral("UseSiteAddress"), false);
    InvoiceNumberPrefix = c.ReadString(Invoices, QStringLiteral("NumberPrefix"), QString());
    InvoiceStatus = c.ReadString(Invoices, QStringLiteral("Status"), QStringLiteral("I"));
    InvoiceDelivery = c.ReadString(Invoices, QStringLiteral("Delivery"), QStringLiteral("A"));
    InvoiceType = qBound(0, c.ReadInteger(Invoices, QStringLiteral("Type"), 0), 2);
    InvoiceDescriptionID = c.ReadString(Invoices, QStringLiteral("DescriptionID"), QStringLiteral("\\c"));
    InvoiceDefaultPricing = c.ReadBool(Invoices, QStringLiteral("UseDefaultPricing"), false);
    TaxInclusive = c.ReadBool(Invoices, QStringLiteral("TaxInclusive"), true);
    JobType = qBound(0, c.ReadInteger(Jobs, QStringLiteral("Type"), 0), 3);
    JobPrefix = c.ReadString(Jobs, QStringLiteral("Prefix"), QStringLiteral("J"));
    Categories.LoadFromConfig(c, QStringLiteral("Category"));
    PaymentTypes = c.ReadSection(QStringLiteral("PayTypes"));
    SQLArchiveEnabled = c.ReadBool(General, QStringLiteral("SQLArchiveEnabled"), false);
    SQLArchivePath = c.ReadString(General, QStringLiteral("SQLArchivePath"), QString()).trimmed();
    // A blank folder would put the archive into whatever folder the program runs in.
    SQLArchivePath = WithSlash(SQLArchivePath.isEmpty() ? ProfileDir() + QStringLiteral("SQL") : SQLArchivePath);
    ProductCodeList = c.ReadInteger(QStringLiteral("ProductCodes"), QStringLiteral("ListID"), 1);
    ProductFilter = c.ReadString(QStringLiteral("Products"), Filter,
                                 QStringLiteral("(left(itemnumber,1)<>'\\') and (itemissold='Y')"));
    ScriptFilter = c.ReadString(QStringLiteral("Scripts"), Filter,
                                QStringLiteral("(left(itemnumber,1)='\\') and (itemissold='Y')"));
    CustomerFilter = c.ReadString(QStringLiteral("Customers"), Filter, QString());
    InvoiceFilter = c.ReadString(Invoices, Filter, QString());
    ReceiptFilter = c.ReadString(Receipts, Filter, QString());
    PurchaseFilter = c.ReadString(QStringLiteral("Purchases"), Filter, QString());
    JobCardFilter = c.ReadString(QStringLiteral("JobCards"), Filter, QString());
    LabourSource = c.ReadInteger(QStringLiteral("Labour"), QStringLiteral("Source"), 1);
    LabourFilter = c.ReadString(QStringLiteral("Labour"), Filter, QStringLiteral("IsInActive<>'Y'"));
    SleepCount = c.ReadInteger(General, QStringLiteral("SleepCount"), 0);
    CustomersAreCompanies = c.ReadBool(QStringLiteral("Customers"), QStringLiteral("CustomersAreCompanies"), false);
}

void TAcctMYOB::SaveConfig()
{
    TAccount::SaveConfig();
    TAccountConfig& c = Config();
    c.Delete(General, QStringLiteral("Driver"));
    // A change of the company file, the program or the login needs a restart.
    c.WriteString(General, QStringLiteral("DataFile"), true, DataFile);
    c.WriteString(General, QStringLiteral("Application"), true, Application);
    c.WriteString(General, QStringLiteral("UserName"), true, UserName);
    c.WriteEncoded(General, QStringLiteral("Password"), true, Password);
    if (DeveloperKey.trimmed().isEmpty() || DeveloperKey.trimmed() == DefaultDeveloperKey()) {
        if (c.ValueExists(General, QStringLiteral("DeveloperKey")))
            c.Delete(General, QStringLiteral("DeveloperKey"));
    } else {
        c.WriteEncoded(General, QStringLiteral("DeveloperKey"), true, DeveloperKey.trimmed());
    }
    c.WriteBool(General, QStringLiteral("UseCardID"), true, UseCardID);

    c.WriteInteger(General, QStringLiteral("CategoryMapping"), false, CategoryMapping);
    c.WriteBool(General, QStringLiteral("CheckTransactions"), false, CheckTransactions);
    c.WriteFloat(General, QStringLiteral("PostingDelay"), false, PostingDelay);
    c.WriteBool(Receipts, QStringLiteral("PrepaymentsEnabled"), false, PrepaymentsEnabled);
    c.WriteString(Receipts, QStringLiteral("PrepaymentsGLCode"), false, PrepaymentsGLCode);
    c.WriteString(Receipts, QStringLiteral("PrepaymentsTaxCode"), false, PrepaymentsTaxCode);
    c.WriteString(Receipts, QStringLiteral("Prefix"), false, ReceiptPrefix);
    c.WriteString(General, QStringLiteral("DefaultTaxCode"), false, DefaultTaxCode);
    c.WriteString(General, QStringLiteral("RoundingTaxCode"), false, RoundingTaxCode);
    c.WriteBool(Bills, QStringLiteral("CheckOrder"), false, CheckDuplicatePurchaseOrder);
    c.WriteBool(Bills, QStringLiteral("CheckInvoice"), false, CheckDuplicateSupplierInvoice);
    c.WriteBool(Invoices, QStringLiteral("ImportPO"), false, ImportCustomerPO);
    c.WriteBool(Invoices, QStringLiteral("UseSiteAddress"), false, InvoiceSiteAddress);
    c.WriteString(Invoices, QStringLiteral("NumberPrefix"), false, InvoiceNumberPrefix);
    c.WriteString(Invoices, QStringLiteral("Status"), false, InvoiceStatus);
    c.WriteString(Invoices, QStringLiteral("Delivery"), false, InvoiceDelivery);
    c.WriteInteger(Invoices, QStringLiteral("Type"), false, InvoiceType);
    c.WriteString(Invoices, QStringLiteral("DescriptionID"), false, InvoiceDescriptionID);
    c.WriteBool(Invoices, QStringLiteral("UseDefaultPricing"), false, InvoiceDefaultPricing);
    c.WriteBool(Invoices, QStringLiteral("TaxInclusive"), false, TaxInclusive);
    c.WriteInteger(Jobs, QStringLiteral("Type"), false, JobType);
    c.WriteString(Jobs, QStringLiteral("Prefix"), false, JobPrefix);
    Categories.SaveToConfig(c, QStringLiteral("Category"));
    c.WriteSection(QStringLiteral("PayTypes"), PaymentTypes, false);
    c.WriteBool(General, QStringLiteral("SQLArchiveEnabled"), false, SQLArchiveEnabled);
    c.WriteString(General, QStringLiteral("SQLArchivePath"), false, SQLArchivePath);
    c.WriteInteger(QStringLiteral("ProductCodes"), QStringLiteral("ListID"), false, ProductCodeList);
    c.WriteString(QStringLiteral("Products"), Filter, false, ProductFilter);
    c.WriteString(QStringLiteral("Scripts"), Filter, false, ScriptFilter);
    c.WriteString(QStringLiteral("Customers"), Filter, false, CustomerFilter);
    c.WriteString(Invoices, Filter, false, InvoiceFilter);
    c.WriteString(Receipts, Filter, false, ReceiptFilter);
    c.WriteString(QStringLiteral("Purchases"), Filter, false, PurchaseFilter);
    c.WriteString(QStringLiteral("JobCards"), Filter, false, JobCardFilter);
    c.WriteInteger(QStringLiteral("Labour"), QStringLiteral("Source"), false, LabourSource);
    c.WriteString(QStringLiteral("Labour"), Filter, false, LabourFilter);
    c.WriteInteger(General, QStringLiteral("SleepCount"), false, SleepCount);
    c.WriteBool(QStringLiteral("Customers"), QStringLiteral("CustomersAreCompanies"), false, CustomersAreCompanies);
}
