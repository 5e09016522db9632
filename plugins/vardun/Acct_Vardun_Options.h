#pragma once
// The options of the Vardun plugin, each with its default. Their sections and keys in the settings
// file are in the table of Acct_Vardun_Options.cpp, which reads a missing key as the default here.
#include "Conduit_COGS.h"
#include <QString>
#include <QStringList>

struct TVardunOptions {
    // ---- connection: a change takes effect once the plugin connects again ----

    // The Vardun data folder. Default: the profile folder (set by the plugin, not here).
    QString Path;
    // The login to the automation server.
    QString UserName = QStringLiteral("ADMIN");
    // Stored encoded.
    QString Password;
    // Read selections through the data provider where it can; off, everything goes through the
    // automation server.
    bool UseODBC = true;
    // Log in through the Vardun 68 automation server, of program ID AltVardunProgId.
    bool UseVardun68 = false;
    QString AltVardunProgId = QStringLiteral("vardun68.global");

    // ---- employees ----

    // A condition the employees read must meet.
    QString EmployeeFilter = QStringLiteral("finishdate = {}");
    // "COLUMN=true" per employ column written when EmployeeFieldFiltering is on.
    QStringList EmployeeFieldList;
    // Write only the columns of EmployeeFieldList.
    bool EmployeeFieldFiltering = false;

    // A condition the purchase orders read must meet.
    QString OrdersFilter;

    // ---- customers ----

    // The customer column that holds the card ID of the other side.
    QString ClientKeyField = QStringLiteral("CUSTOMERID");
    // Read only the customers Vardun's accounting queue holds.
    bool FastClientSync = false;
    // A condition the customers read must meet.
    QString ClientFilter;
    // Read each customer's contacts besides its primary one.
    bool LoadClientContacts = true;
    // "COLUMN=true" per customer column written when CustomerFieldFiltering is on.
    QStringList CustomerFieldList;
    // Write only the columns of CustomerFieldList.
    bool CustomerFieldFiltering = false;
    // The customer column read as a customer's notes.
    QString CustomerTechnicalNotesField = QStringLiteral("note");
    // The billing e-mail, where the table has one, is the primary contact's e-mail.
    bool CustomerAllowBillingEmail = true;

    // ---- suppliers (rows of Vardun's customer table too) ----

    QString SupplierKeyField = QStringLiteral("CUSTOMERID");
    bool FastSupplierSync = false;
    QString SupplierFilter;
    bool LoadSupplierContacts = true;
    QStringList SupplierFieldList;
    bool SupplierFieldFiltering = false;
    QString SupplierTechnicalNotesField = QStringLiteral("note");

    // ---- products ----

    // The product column that holds the product ID of the other side.
    QString ProductKeyField = QStringLiteral("PRODUCTID");
    // Read only the products Vardun's accounting queue holds.
    bool FastProductSync = false;
    QString ProductFilter;
    QStringList ProductFieldList;
    bool ProductFieldFiltering = false;
    // The product column of a product's web address; empty for none.
    QString ProductURLField;

    // The maintain column that keys a maintenance contract.
    QString MaintKeyField = QStringLiteral("MANO");

    // ---- job cards ----

    // The servcard column read as a job card's version.
    QString JobCardVersionField = QStringLiteral("REV");
    // The servcard column of a job card's employee.
    QString JobCardEmployeeField = QStringLiteral("EMPLOYEEID");
    // Read the labour and material lines of outgoing job cards.
    bool JobCardLoadDetail = false;
    // Read their equipment. Default: JobCardLoadDetail as read (set by the table).
    bool JobCardLoadEquipment = false;
    // Read their tasks.
    bool JobCardLoadTasks = false;
    // A completed job card is marked posted once it is posted.
    bool ClearCompletedJobCards = false;
    // Read service jobs; read contract jobs.
    bool JobCardLoadService = true;
    bool JobCardLoadContract = true;
    QStringList JobCardFieldList;
    bool JobCardFieldFiltering = true;
    QString JobCardFilter;
    // A labour or material line written keeps its own quantity, cost, price and tax code rather
    // than Vardun's defaults. Read only: no control sets them.
    bool JobCardLabourOverrideDefaults = true;
    bool JobCardMaterialOverrideDefaults = true;

    // ---- quotations ----

    QString QuotationFilter;
    bool QuotationFieldFiltering = true;
    QStringList QuotationFieldList;

    // ---- cost of goods sold ----

    // When a part line's cost is posted.
    TCOGSPostType COGSType = ctImmediate;
    bool COGSExcludePurchases = false;
    bool COGSExcludeNonStock = false;
    bool COGSExcludeZeroValue = true;
    // A part line without a product counts as non-stock.
    bool COGSEmptyProductIsNonStock = true;
    // The sevdetl column the part lines are read in the order of.
    QString COGSSortOrder = QStringLiteral("SEQ");

    // A bill is received only against an authorised order.
    bool BillAuthorisation = false;
    // Read only the transactions of the departments ticked in ActiveCategories.
    bool CategoryFiltering = false;
    // "DEPT=true" per ticked department.
    QStringList ActiveCategories;
    // Days a transaction must have aged before it is read.
    int TransDelay = 0;

    // ---- invoices and receipts ----

    // An incoming invoice of a job Vardun does not have creates the job.
    bool CreateJobsForInvoices = false;
    // An incoming invoice's customer must be its job's billing customer.
    bool MatchInvoiceCustomers = true;
    // Read a receipt's customer with it.
    bool LoadReceiptCustomer = true;
    // An incoming receipt's customer need not be its invoice's.
    bool ReceiptCustomerNoCheck = false;
    // Incoming bills, invoices and receipts are stamped posted once written.
    bool MarkIncomingBillsAsPosted = false;
    bool MarkIncomingInvoicesAsPosted = false;
    bool MarkIncomingReceiptsAsPosted = false;

    // ---- assignments: which jobs' assignments are read ----

    bool IncludeNonJobAssignments = false;
    bool IncludeServiceAssignments = false;
    bool IncludeContractAssignments = true;
    QString AssignmentsFilter;

    // ---- supplier invoices and payments ----

    // A bill is received only against a shipping note.
    bool BillsRequireDelivery = false;
    // A bill read from Vardun gets a letter after its order number per earlier bill of the order.
    bool BillsUniquifyOrderNumber = false;
    // A bill line charged to a job takes the job's department.
    bool BillLineDeptFromJob = true;
    // A payment is posted when any of its lines matches a supplier invoice, not only when all do.
    bool PostPaymentIfAnyLineMatch = false;
    // The invoice numbers of an incoming payment lose their leading zeros.
    bool AlwaysTrimIncomingPaymentInvoices = false;
    QString BillFilter;

    // ---- shipping notes ----

    // Every line must be checked; the order must be authorised; lines the order lacks may be added.
    bool ShippingNotesRequireChecking = true;
    bool ShippingNotesAuthorisation = true;
    bool ShippingNotesAllowNewLines = false;

    // A contract invoice is written as one line, whatever its stages.
    bool SingleLineContractInvoices = false;
    // With fast sync, only the customers of pending invoices and the suppliers of pending bills
    // are read.
    bool LockCustomerLoadToPendingInvoice = false;
    bool LockSupplierLoadToPendingBill = false;

    bool operator==(const TVardunOptions&) const = default;
};
