#pragma once
// The company file of the embedded driver: the schema of every table, view and import table for
// each region, the import error and warning texts, and the registration of the import rules.
#include "CompanySchema.h"
#include <QString>
#include <QStringList>

namespace MyobDriver {

// The words a region puts into table and column names.
struct RegionWords {
    QString Region; // AUS, NZ, UK, SG or MY
    QString Tax; // Tax, or Vat (UK)
    QString Freight; // Freight, or Carriage (UK)
    QString City; // City, or Town (UK): card import columns only
    QString State; // State, or County (UK): card import columns only
    QString CatTable; // CostCentres, or Categories (SG)
    QString CatID;
    QString CatCode;
    QString CatName;
    // The tax-amount column of the sale, purchase and receive-money imports.
    QString TaxAmountColumn() const;
};

// The regions a company file may be made for, AUS first.
QStringList CompanyRegions();
// Letter case and blanks ignored; raises Exception for a region outside CompanyRegions().
RegionWords WordsOfRegion(const QString& region);

// Changes with every change of the schema below, so that a stale definition file shows.
extern const char* const kCompanyDatabaseVersion;

// Every table, view and import table of a company file of the region, with the error tables.
CompanySchema MakeCompanySchema(const QString& region);

// A new, empty company file of the region (no accounts, cards or items), with the user
// Administrator and an empty password.
void CreateCompany(const QString& path, const QString& region, const QString& companyName);

// Registers the rules of every import table (idempotent; later registrations replace rules).
void RegisterCompanyImportRules();

} // namespace MyobDriver
