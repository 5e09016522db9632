#pragma once
// The MYOB plugin's options, each with its default. A plugin holds them from its construction;
// LoadConfig and SaveConfig move them through the settings file by the table of keys in
// Acct_MYOB_Config.cpp, and the settings frame binds its controls to them in Config_MYOB.cpp.
#include "Acct_Base_Categories.h"
#include "Acct_Base_Paths.h"
#include <QString>
#include <QStringList>

struct TMyobOptions {
    // The developer key the driver expects, the default of DeveloperKey.
    static QString DefaultDeveloperKey();

    // -------- Connection: a change needs a restart

    // The company file.
    QString DataFile = QStringLiteral("c:\\Premier9\\clearwtr.myo");
    // The MYOB program, whose version picks the ODBC driver.
    QString Application = QStringLiteral("c:\\premier9\\myobp.exe");
    // The login to the company file.
    QString UserName = QStringLiteral("Administrator");
    // Stored encoded.
    QString Password;
    // Stored encoded, and only when it is not the default.
    QString DeveloperKey = DefaultDeveloperKey();
    // Cards are found by their card ID rather than by name.
    bool UseCardID = true;

    // -------- General

    // What the categories map to: 0 nothing, 1 jobs, 2 categories.
    int CategoryMapping = 0;
    // Invoices and bills are read back after posting.
    bool CheckTransactions = false;
    // Seconds a statement takes at least.
    double PostingDelay = 0.5;
    // Seconds to wait after opening the company file.
    int SleepCount = 0;
    // The tax code of a line without one.
    QString DefaultTaxCode = QStringLiteral("GST");
    // The tax code of a rounding line.
    QString RoundingTaxCode = QStringLiteral("GST");
    // Every statement is saved into SQLArchivePath.
    bool SQLArchiveEnabled = false;
    // Ends with "/"; a blank one reads as the default.
    QString SQLArchivePath = ProfileDir() + QStringLiteral("SQL/");

    // -------- Supplier bills

    // A supplier's invoice number may be written only once.
    bool CheckDuplicateSupplierInvoice = false;
    // A purchase order number may be written only once.
    bool CheckDuplicatePurchaseOrder = false;

    // -------- Invoices

    // The customer's purchase order number goes with the sale.
    bool ImportCustomerPO = false;
    // The sale ships to the job's site rather than the customer's address.
    bool InvoiceSiteAddress = false;
    // Put before the invoice number; the sale's number is 8 characters at most.
    QString InvoiceNumberPrefix;
    // The status of a sale written: Q quotation, OR order, I invoice.
    QString InvoiceStatus = QStringLiteral("I");
    // 0 service, 1 item, 2 time-billing sales.
    int InvoiceType = 0;
    // The item or activity of a line without one of its own.
    QString InvoiceDescriptionID = QStringLiteral("\\c");
    // P to be printed, E emailed, B both, A already printed or sent.
    QString InvoiceDelivery = QStringLiteral("A");
    // A line's price and tax rate come from its MYOB item or activity.
    bool InvoiceDefaultPricing = false;
    // The amounts written include tax.
    bool TaxInclusive = true;

    // -------- Job cards

    // A job card is written as 0 a job, 1 a quotation, 2 an order, 3 an invoice.
    int JobType = 0;
    // Put before the number of a new job.
    QString JobPrefix = QStringLiteral("J");

    // -------- Accounts

    // The accounts of each category and transaction code.
    TConduitCategories Categories;
    // "payment method=deposit account" lines.
    QStringList PaymentTypes;

    // -------- Receipts

    // A payment without an invoice becomes a credit sale and its receipt.
    bool PrepaymentsEnabled = false;
    // The account of a prepayment's credit sale.
    QString PrepaymentsGLCode;
    // The tax code of a prepayment's credit sale.
    QString PrepaymentsTaxCode = QStringLiteral("GST");
    // Put over the start of the receipt number.
    QString ReceiptPrefix;

    // -------- Code lists and filters: conditions in MYOB's SQL over each read table

    // The custom list that holds the product codes.
    int ProductCodeList = 1;
    QString ProductFilter = QStringLiteral("(left(itemnumber,1)<>'\\') and (itemissold='Y')");
    QString ScriptFilter = QStringLiteral("(left(itemnumber,1)='\\') and (itemissold='Y')");
    QString CustomerFilter;
    QString InvoiceFilter;
    QString ReceiptFilter;
    QString PurchaseFilter;
    QString JobCardFilter;
    // Labour codes are 0 items, 1 activities.
    int LabourSource = 1;
    QString LabourFilter = QStringLiteral("IsInActive<>'Y'");
    // A customer without an organisation name becomes a company card named "Last, First".
    bool CustomersAreCompanies = false;
};
