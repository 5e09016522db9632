#pragma once
// Helpers shared by the import rules of the company file: region of the open file, dates,
// cents, account numbers, tax codes, numbering and card lookup.
#include "CompanyFile.h"
#include "ImportRules.h"
#include "SqliteDb.h"
#include <QDate>
#include <memory>

namespace MyobDriver::rules {

// ImportErrors ids (NativeError 10000 + id) and ImportWarnings ids.
enum ImportErrorId {
    ieOrphanRow = 1,
    ieCardNotFound = 2,
    ieCardIdRequired = 3,
    ieCardIdUsed = 4,
    ieCardNameRequired = 5,
    ieNoLines = 6,
    ieInvoiceExists = 7,
    iePaymentExists = 8,
    ieAccountNotFound = 9,
    ieAccountIsHeader = 10,
    ieAccountNumberInvalid = 11,
    ieAccountNameRequired = 12,
    ieTaxCodeNotFound = 13,
    ieItemNotFound = 14,
    ieItemNumberRequired = 15,
    ieActivityNotFound = 16,
    ieJobNumberRequired = 17,
    ieParentJobNotFound = 18,
    ieLinkedCustomerNotFound = 19,
    ieInvoiceNotForCustomer = 20,
    ieInvoiceNotOpen = 21,
    ieAmountTooHigh = 22,
    ieDepositAccountRequired = 23,
    ieAllocationsDiffer = 24,
    ieJournalUnbalanced = 25,
    ieBadDate = 26,
    ieBadNumber = 27,
    ieTooLong = 28,
    ieBadSaleStatus = 29,
    ieNegativeAmount = 30,
};
enum ImportWarningId {
    iwTextCut = 1,
    iwJobNotFound = 2,
    iwCategoryNotFound = 3,
    iwPaymentMethodNotFound = 4,
    iwCustomListCreated = 5,
    iwJobUpdated = 6,
    iwNegativeStock = 7,
    iwSupplierInvoiceUsed = 8,
    iwPurchaseNumberUsed = 9,
    iwJournalZero = 10,
    iwInclusiveDiffers = 11,
    iwSeveralCards = 12,
    iwCardIdNotChanged = 13,
};

// The region words of the open company file (from DataFileInformation).
RegionWords Words(ImportContext& ctx);

// An import date (d/m/yyyy or yyyy-mm-dd); an invalid date for anything else.
QDate ParseDate(const QString& text);
// ISO text for a DATE column, null for an invalid date.
QVariant DateValue(const QDate& date);
// Whole cents.
double Cents(double amount);
bool SameCents(double a, double b);
// A new ChangeControl value.
QString NewChangeControl();
// The text, or null when blank.
QVariant TextOrNull(const QString& text);
QVariant IdOrNull(qint64 id);

// An account number as imported ("11100", "1-1100" or 11100): 0 and blank are "no account" (an
// empty result); anything but five digits with a non-zero first digit is not valid.
struct AccountRef {
    bool Given = false;
    bool Valid = false;
    QString Number; // "1-1100" form when valid
};
AccountRef ReadAccountNumber(const QString& given);

// Looks an account up; 0 when found and usable as a detail account, else the error id
// (ieAccountNumberInvalid, ieAccountNotFound, ieAccountIsHeader). A blank number gives
// ieAccountNotFound.
int FindDetailAccount(SqliteDb& db, const QString& given, qint64& accountId);

// The tax code's id, 0 when there is no such code.
qint64 TaxCodeID(SqliteDb& db, const RegionWords& w, const QString& code);
qint64 JobID(SqliteDb& db, const QString& jobNumber);
qint64 CategoryID(SqliteDb& db, const RegionWords& w, const QString& code);

// The highest all-digit value of column + 1, as eight digits. Values of more than 18 digits
// (leading zeros aside) are not counted, so the next one always fits 64 bits.
QString NextNumber(SqliteDb& db, const QString& table, const QString& column);
// Indexes a column that NextNumber serves, for its highest all-digit value and for lookups by
// number, so that neither reads the whole table.
void IndexNumberColumn(TableDef& table, const QString& column);
// A new CardRecordID, unique over every card type.
qint64 NextCardRecordID(SqliteDb& db);
// A new value of an integer key, max + 1.
qint64 NextKey(SqliteDb& db, const QString& table, const QString& key);

// Whether a row carries the card columns that open a transaction record.
bool HasCardColumns(const ImportRow& row);

// The card of a transaction's header row among customers or suppliers: by CardID under
// IDENTIFY_BY=CARD_ID (when given and not "*None"), else by CoLastName and FirstName.
struct CardLookup {
    qint64 CardRecordID = 0;
    int Matches = 0;
};
CardLookup FindTransactionCard(ImportContext& ctx, const QString& cardTable, const ImportRow& header);

// Street lines of the non-blank AddressLine1..4, joined by CR LF.
QString JoinAddressLines(const ImportRow& row, const QString& prefix);

// The rules, one per import table family.
std::shared_ptr<ImportRule> MakeCardRule(const QString& cardTable);
std::shared_ptr<ImportRule> MakeAccountRule();
std::shared_ptr<ImportRule> MakeItemRule();
std::shared_ptr<ImportRule> MakeJobRule();
std::shared_ptr<ImportRule> MakeJournalRule();
std::shared_ptr<ImportRule> MakeSaleRule(char invoiceType); // 'S', 'I' or 'T'
std::shared_ptr<ImportRule> MakeReceivePaymentRule();
std::shared_ptr<ImportRule> MakeReceiveMoneyRule();
std::shared_ptr<ImportRule> MakePurchaseRule();

} // namespace MyobDriver::rules
