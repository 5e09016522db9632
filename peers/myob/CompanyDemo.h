#pragma once
// The demo company file of a region. Content (the same in every region unless noted):
//   Tax codes    AUS/NZ/MY/SG: GST (10 %; NZ 15 %, MY 6 %, SG 9 %), FRE 0 %, N-T 0 %.
//                UK (vatcodes): S 20 %, Z 0 %, E 0 % (set DefaultTaxCode, RoundingTaxCode and
//                PrepaymentsTaxCode to "S" for a UK file).
//   Accounts     headers 1-0000 .. 6-0000 (H); 1-1100 Cheque Account (B); 1-1200 Trade Debtors,
//                1-1300 Inventory, 2-1400 Prepayments Received, 4-1000 Sales, 4-2000 Labour Income,
//                5-1000 Cost of Sales, 6-1000 General Expenses (D); 6-9000 Old Expenses (D, inactive).
//   Payment      Cash, Cheque, Visa (Credit Card), EFTPOS (Debit Card), Direct Deposit (Other).
//   Custom list  list 1: Hardware, Plumbing, Electrical.
//   Items        P100 Pipe fitting (stock, 50 on hand), P200 Mixer valve (stock, 2 on hand),
//                S100 Service call (non-stock), P300 Garden tap (price tax inclusive),
//                \SAFETY safety notes script (description used), P900 Old part (inactive).
//   Activities   LAB Labour (hourly), TRAVEL Travel (description used), OLDLAB (inactive).
//   Customers    C001 Acme Plumbing Pty Ltd, C002 Smith, Jo (individual), C003 O'Brien's Hardware,
//                *None Walk-in Customer.
//   Suppliers    S001 Pipe Supplies Ltd (ABN in AUS), S002 Valve World.
//   Employees    E001 Brown, Sam; E002 Green, Alex.
//   Jobs         J00000 All jobs (header), J00007 Acme office refit (C001), J00012 Smith bathroom
//                (C002), J00099 Old job (inactive).
//   Cost centres CC1 Service, CC2 Installation (categories in SG).
//   Sales        00000001 open service invoice of C001; 00000002 item invoice of C002, paid by
//                payment 00000001; 00000003 quotation; 00000004 order; 00000005 open time-billing
//                invoice of C001 with freight.
//   Purchases    00000001 with supplier invoice B100 (S001), 00000002 without one (S002); supplier
//                payment 00000001 paying the first, with a second line that pays no purchase.
// Every card has address rows 1 and 2. The user is Administrator with an empty password.
#include <QString>

namespace MyobDriver {

// Raises Exception for an unknown region or an existing file (which is left alone).
void CreateDemoCompany(const QString& path, const QString& region);

} // namespace MyobDriver
