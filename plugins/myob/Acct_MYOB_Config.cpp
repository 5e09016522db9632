// The options' keys in the settings file: one table drives LoadConfig and SaveConfig.
#include "Acct_MYOB.h"
#include <variant>

namespace {

enum TOptionFlag {
    ofRestart = 1, // a change marks the settings modified (a restart is needed)
    ofEncoded = 2, // stored in the "<ENC>" form
    ofUnlessDefault = 4, // trimmed; blank or the default is not stored, and a stored one is removed
    ofFolder = 8 // trimmed, a blank one is the default, and it ends with "/"
};

using O = TMyobOptions;
using TMember = std::variant<QString O::*, bool O::*, int O::*, double O::*, QStringList O::*, TConduitCategories O::*>;

// One option. A list option has no key: its section holds its lines.
struct TOption {
    const char* Section;
    const char* Key;
    TMember Member;
    int Flags = 0;
    int Max = 0; // when above 0, an integer read outside 0..Max is brought into it
};

// In the order they are written.
const TOption kOptions[] = {
    {"General", "DataFile", &O::DataFile, ofRestart},
    {"General", "Application", &O::Application, ofRestart},
    {"General", "UserName", &O::UserName, ofRestart},
    {"General", "Password", &O::Password, ofRestart | ofEncoded},
    {"General", "DeveloperKey", &O::DeveloperKey, ofRestart | ofEncoded | ofUnlessDefault},
    {"General", "UseCardID", &O::UseCardID, ofRestart},
    {"General", "CategoryMapping", &O::CategoryMapping},
    {"General", "CheckTransactions", &O::CheckTransactions},
    {"General", "PostingDelay", &O::PostingDelay},
    {"Receipts", "PrepaymentsEnabled", &O::PrepaymentsEnabled},
    {"Receipts", "PrepaymentsGLCode", &O::PrepaymentsGLCode},
    {"Receipts", "PrepaymentsTaxCode", &O::PrepaymentsTaxCode},
    {"Receipts", "Prefix", &O::ReceiptPrefix},
    {"General", "DefaultTaxCode", &O::DefaultTaxCode},
    {"General", "RoundingTaxCode", &O::RoundingTaxCode},
    {"Bills", "CheckOrder", &O::CheckDuplicatePurchaseOrder},
    {"Bills", "CheckInvoice", &O::CheckDuplicateSupplierInvoice},
    {"Invoices", "ImportPO", &O::ImportCustomerPO},
    {"Invoices", "UseSiteAddress", &O::InvoiceSiteAddress},
    {"Invoices", "NumberPrefix", &O::InvoiceNumberPrefix},
    {"Invoices", "Status", &O::InvoiceStatus},
    {"Invoices", "Delivery", &O::InvoiceDelivery},
    {"Invoices", "Type", &O::InvoiceType, 0, 2},
    {"Invoices", "DescriptionID", &O::InvoiceDescriptionID},
    {"Invoices", "UseDefaultPricing", &O::InvoiceDefaultPricing},
    {"Invoices", "TaxInclusive", &O::TaxInclusive},
    {"Jobs", "Type", &O::JobType, 0, 3},
    {"Jobs", "Prefix", &O::JobPrefix},
    {"Category", nullptr, &O::Categories},
    {"PayTypes", nullptr, &O::PaymentTypes},
    {"General", "SQLArchiveEnabled", &O::SQLArchiveEnabled},
    {"General", "SQLArchivePath", &O::SQLArchivePath, ofFolder},
    {"ProductCodes", "ListID", &O::ProductCodeList},
    {"Products", "Filter", &O::ProductFilter},
    {"Scripts", "Filter", &O::ScriptFilter},
    {"Customers", "Filter", &O::CustomerFilter},
    {"Invoices", "Filter", &O::InvoiceFilter},
    {"Receipts", "Filter", &O::ReceiptFilter},
    {"Purchases", "Filter", &O::PurchaseFilter},
    {"JobCards", "Filter", &O::JobCardFilter},
    {"Labour", "Source", &O::LabourSource},
    {"Labour", "Filter", &O::LabourFilter},
    {"General", "SleepCount", &O::SleepCount},
    {"Customers", "CustomersAreCompanies", &O::CustomersAreCompanies},
};

// A [General] key of older files, removed by the next save.
const char* const kOldDriverKey = "Driver";

QString FolderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A missing key reads as the option's default in Defaults.
void ReadOption(TMyobOptions& options, TAccountConfig& config, const TOption& o, const TMyobOptions& defaults)
{
    const QString section = QLatin1String(o.Section);
    const QString key = o.Key ? QLatin1String(o.Key) : QString();
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(options.*member)>;
            T& field = options.*member;
            const T& def = defaults.*member;
            if constexpr (std::is_same_v<T, QString>) {
                if (o.Flags & ofEncoded)
                    field = config.ValueExists(section, key) ? config.ReadEncoded(section, key) : def;
                else
                    field = config.ReadString(section, key, def);
                if (o.Flags & (ofUnlessDefault | ofFolder))
                    field = field.trimmed();
                // A blank folder would put the archive into whatever folder the program runs in.
                if (o.Flags & ofFolder)
                    field = FolderWithSlash(field.isEmpty() ? def : field);
            } else if constexpr (std::is_same_v<T, bool>) {
                field = config.ReadBool(section, key, def);
            } else if constexpr (std::is_same_v<T, int>) {
                field = config.ReadInteger(section, key, def);
                if (o.Max > 0)
                    field = qBound(0, field, o.Max);
            } else if constexpr (std::is_same_v<T, double>) {
                field = config.ReadFloat(section, key, def);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                field = config.ReadSection(section);
            } else {
                field.LoadFromConfig(config, section);
            }
        },
        o.Member);
}

void WriteOption(const TMyobOptions& options, TAccountConfig& config, const TOption& o, const TMyobOptions& defaults)
{
    const QString section = QLatin1String(o.Section);
    const QString key = o.Key ? QLatin1String(o.Key) : QString();
    const bool restart = o.Flags & ofRestart;
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(options.*member)>;
            const T& field = options.*member;
            if constexpr (std::is_same_v<T, QString>) {
                const QString value = (o.Flags & ofUnlessDefault) ? field.trimmed() : field;
                if ((o.Flags & ofUnlessDefault) && (value.isEmpty() || value == defaults.*member)) {
                    if (config.ValueExists(section, key))
                        config.Delete(section, key);
                } else if (o.Flags & ofEncoded) {
                    config.WriteEncoded(section, key, restart, value);
                } else {
                    config.WriteString(section, key, restart, value);
                }
            } else if constexpr (std::is_same_v<T, bool>) {
                config.WriteBool(section, key, restart, field);
            } else if constexpr (std::is_same_v<T, int>) {
                config.WriteInteger(section, key, restart, field);
            } else if constexpr (std::is_same_v<T, double>) {
                config.WriteFloat(section, key, restart, field);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                config.WriteSection(section, field, restart);
            } else {
                field.SaveToConfig(config, section);
            }
        },
        o.Member);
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
    const TMyobOptions defaults;
    for (const TOption& o : kOptions)
        ReadOption(*this, Config(), o, defaults);
}

void TAcctMYOB::SaveConfig()
{
    TAccount::SaveConfig();
    TAccountConfig& config = Config();
    config.Delete(QStringLiteral("General"), QLatin1String(kOldDriverKey));
    const TMyobOptions defaults;
    for (const TOption& o : kOptions)
        WriteOption(*this, config, o, defaults);
}
