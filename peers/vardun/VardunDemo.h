#pragma once
// The demo Vardun data folder. Its codes match the demo MYOB company file, so that its records
// post there cleanly:
//   Settings     COMPANY "Demo Services Pty Ltd", INVNAME "Demo Services", ADDRESS "Unit 4\r\n12
//                Example Street", CITY Springfield, STATE NSW, POSTCODE 2000; CVERSION 6.813,
//                DEFTAXTYPE GST, DEFPLOC and DEFLOC MAIN, DEFMATCOSTC MAT, DEFLABCOSTC LAB,
//                PRODLABTYPE LABOUR, SETUP_DEFSECGRP STAFF; no fee parts.
//   Tax codes    GST 10 %, FRE 0 %, N-T 0 %.
//   GL accounts  ("Account No") 1-1100 Cheque Account, 1-1200 Trade Debtors, 1-1300 Inventory,
//                4-1000 Sales, 4-2000 Labour Income, 5-1000 Cost of Sales, 6-1000 General Expenses.
//   Departments  CC1 Service, CC2 Installation (the MYOB cost centres).
//   Other codes  one or more of every code type: locations MAIN and VAN1, labour types LAB (95.00,
//                15-minute increments, 1 hour minimum) and TRAVEL (60.00), payment types CASH,
//                CHEQUE, VISA, EFTPOS, DIRECT DEPOSIT, OTHER (methods 1-6; the first five are the
//                MYOB payment methods by name), terms NET30 and COD, product types
//                LABOUR and PARTS, customer types TRADE (1), SUPPLY (2), BOTH (3), and fault,
//                repair, status, service, job, priority, schedule, area and employee-type codes.
//   Customers    C001 Acme Plumbing Pty Ltd, C002 Smith, Jo (individual), C003 O'Brien's Hardware.
//   Suppliers    S001 Pipe Supplies Ltd (ABN 51824753556), S002 Valve World.
//                Every card has one further contact.
//   Employees    E001 Sam Brown, E002 Alex Green.
//   Products     P100 Pipe fitting (bar code 9300000000100), P200 Mixer valve (alternate MV-200),
//                S100 Service call (non-stock), P300 Garden tap; cost of sales 5-1000, inventory
//                1-1300. Script SAFETY.
//   Jobs         servcardid 1..J: odd jobs for C001, even ones for C002, every fifth for C003 (so
//                job 7 is C001's and job 12 is C002's, as MYOB's J00007 and J00012); every fourth a
//                contract job ("C") with stages 1-2 and a variation, the rest service jobs ("S").
//                Each invoice of a job has its own labour line (LAB, 1.5 hours at 95.00) and material
//                line (2 x P100 at 12.50) carrying its number, 167.50 + 16.75 GST as its header; a job
//                not invoiced has one such pair without a number. Every third job has an equipment
//                line; the first three have assignments.
//                Two quotations follow the jobs. One maintenance contract MC001 (C001) with a site,
//                an item, a yearly schedule linked to job 1.
//   Invoices     101..100+N (above the accounting demo's own sales), the i-th on job ((i-1) mod
//                J)+1 with its customer, department CC1 or CC2, 167.50 + 16.75 GST, dated 5 to 59
//                days before the demo date. Every tenth is posted, every seventh of the others is
//                held; the rest are pending.
//   Receipts     every tenth pending invoice is paid in full by a pending receipt batch (payseq
//                "1", "2" ...); one more batch is already posted.
//   Purchasing   orders "1001".. (S001 and S002 in turn, CC1, GST, authorised, markup 25 %), lines
//                10 x P100 at 6.00 and 2 x P200 at 20.00. Order 1001: received and on supplier
//                invoice B1001 (pending); order 1002: received on shipping note SN-1002; order
//                1003: open; order 1004: supplier invoice B1004 without lines (total 100.00).
//                Every fourth order after that repeats the pattern.
//   Queue        a stocktake pair moving 5 x P100 from MAIN to VAN1.
#include <QDate>
#include <QList>
#include <QString>

namespace vardun {

struct TVardunDemoOptions {
    int Invoices = 40; // the number of invoices; jobs, receipts and orders follow from it
    QDate Today; // the demo's date; invalid = today
    QString User = QStringLiteral("admin");
    QString Password;
};

struct TVardunDemoSummary {
    int Jobs = 0, Quotations = 0, Invoices = 0, Receipts = 0, Orders = 0, SupplierInvoices = 0;
    QList<qint64> PendingInvoices; // not posted, not held, in number order
};

// Writes the demo into a new data folder; raises when the folder already holds Vardun data.
TVardunDemoSummary CreateVardunDemo(const QString& folder, const TVardunDemoOptions& options);

} // namespace vardun
