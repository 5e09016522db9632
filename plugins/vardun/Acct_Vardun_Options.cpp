// Construction, the options with their settings-file keys and defaults, and the error catalogue.
#include "Acct_Vardun.h"
#include "Acct_Vardun_Session.h"
#include "VardunProvider.h"
#include <variant>

namespace {

enum TOptionFlag {
    ofTracked = 1,         // a change marks the settings modified (a restart is needed)
    ofReadOnly = 2,        // read, never written
    ofEncoded = 4,         // stored in the "<ENC>" form
    ofProfileFolder = 8,   // default: the profile folder
    ofFollowsPrevious = 16 // default: the value just read for the option before it
};

using TMember = std::variant<QString TAcctVardun::*, bool TAcctVardun::*, int TAcctVardun::*,
                             QStringList TAcctVardun::*, TCOGSPostType TAcctVardun::*>;

// One option. A list option has no key: its section holds its name=value lines.
struct TOption {
    const char* Section;
    const char* Key;
    TMember Member;
    QVariant Default;
    int Flags = 0;
    const char* OldKey = nullptr;   // [General] key of older files, read as the default
};

const QString kGeneral = QStringLiteral("General");

// In declaration order: JobCardLoadEquipment follows JobCardLoadDetail.
const std::vector<TOption>& Options()
{
    using A = TAcctVardun;
    static const std::vector<TOption> options = {
        {"General", "Path", &A::Path, QString(), ofTracked | ofProfileFolder},
        {"General", "UserName", &A::UserName, QStringLiteral("ADMIN"), ofTracked},
        {"General", "Password", &A::Password, QString(), ofTracked | ofEncoded},
        {"General", "UseODBC", &A::UseODBC, true, ofTracked},
        {"General", "UseVardun68", &A::UseVardun68, false, ofTracked},
        {"General", "AltVardunProgId", &A::AltVardunProgId, QStringLiteral("vardun68.global"), ofTracked},
        {"Employees", "Filter", &A::EmployeeFilter, QStringLiteral("finishdate = {}")},
        {"EmployeeFields", nullptr, &A::EmployeeFieldList, QVariant()},
        {"Employees", "FieldFiltering", &A::EmployeeFieldFiltering, false},
        {"Purchases", "Filter", &A::OrdersFilter, QString()},
        {"Clients", "KeyField", &A::ClientKeyField, QStringLiteral("CUSTOMERID"), 0, "ClientKey"},
        {"Clients", "FastSync", &A::FastClientSync, false, 0, "FastClientSync"},
        {"Clients", "Filter", &A::ClientFilter, QString(), 0, "ClientFilter"},
        {"Clients", "LoadContacts", &A::LoadClientContacts, true},
        {"ClientFields", nullptr, &A::CustomerFieldList, QVariant()},
        {"Clients", "FieldFiltering", &A::CustomerFieldFiltering, false},
        {"Clients", "TechnicalNotesField", &A::CustomerTechnicalNotesField, QStringLiteral("note")},
        {"Clients", "AllowBillingEmail", &A::CustomerAllowBillingEmail, true},
        {"Suppliers", "KeyField", &A::SupplierKeyField, QStringLiteral("CUSTOMERID"), 0, "SupplierKey"},
        {"Suppliers", "FastSync", &A::FastSupplierSync, false, 0, "FastSupplierSync"},
        {"Suppliers", "Filter", &A::SupplierFilter, QString(), 0, "SupplierFilter"},
        {"Suppliers", "LoadContacts", &A::LoadSupplierContacts, true},
        {"SupplierFields", nullptr, &A::SupplierFieldList, QVariant()},
        {"Suppliers", "FieldFiltering", &A::SupplierFieldFiltering, false},
        {"Suppliers", "TechnicalNotesField", &A::SupplierTechnicalNotesField, QStringLiteral("note")},
        {"Products", "KeyField", &A::ProductKeyField, QStringLiteral("PRODUCTID")},
        {"Products", "FastSync", &A::FastProductSync, false},
        {"Products", "Filter", &A::ProductFilter, QString()},
        {"ProductFields", nullptr, &A::ProductFieldList, QVariant()},
        {"Products", "FieldFiltering", &A::ProductFieldFiltering, false},
        {"Products", "URLField", &A::ProductURLField, QString()},
        {"General", "MaintKey", &A::MaintKeyField, QStringLiteral("MANO")},
        {"General", "JobCardVersion", &A::JobCardVersionField, QStringLiteral("REV")},
        {"General", "JobCardEmployee", &A::JobCardEmployeeField, QStringLiteral("EMPLOYEEID")},
        {"General", "JobCardLoadDetail", &A::JobCardLoadDetail, false},
        {"General", "JobCardLoadEquipment", &A::JobCardLoadEquipment, false, ofFollowsPrevious},
        {"General", "JobCardLoadTasks", &A::JobCardLoadTasks, false},
        {"General", "ClearCompletedJobCards", &A::ClearCompletedJobCards, false},
        {"JobCards", "LoadService", &A::JobCardLoadService, true},
        {"JobCards", "LoadContract", &A::JobCardLoadContract, true},
        {"JobCardFields", nullptr, &A::JobCardFieldList, QVariant()},
        {"JobCards", "FieldFiltering", &A::JobCardFieldFiltering, true},
        {"JobCards", "Filter", &A::JobCardFilter, QString()},
        {"JobCardLabour", "OverrideDefaults", &A::JobCardLabourOverrideDefaults, true, ofReadOnly},
        {"JobCardMaterial", "OverrideDefaults", &A::JobCardMaterialOverrideDefaults, true, ofReadOnly},
        {"Quotations", "Filter", &A::QuotationFilter, QString()},
        {"Quotations", "FieldFiltering", &A::QuotationFieldFiltering, true},
        {"QuotationFields", nullptr, &A::QuotationFieldList, QVariant()},
        {"COGS", "COGSType", &A::COGSType, int(ctImmediate), 0, "COGSType"},
        {"COGS", "ExcludePurchases", &A::COGSExcludePurchases, false},
        {"COGS", "ExcludeNonStock", &A::COGSExcludeNonStock, false},
        {"COGS", "ExcludeZeroValue", &A::COGSExcludeZeroValue, true},
        {"COGS", "EmptyProductIsNonStock", &A::COGSEmptyProductIsNonStock, true},
        {"COGS", "COGSSortOrder", &A::COGSSortOrder, QStringLiteral("SEQ")},
        {"General", "BillAuthorisation", &A::BillAuthorisation, false},
        {"General", "CategoryFiltering", &A::CategoryFiltering, false},
        {"ActiveCategories", nullptr, &A::ActiveCategories, QVariant()},
        {"General", "TransDelay", &A::TransDelay, 0},
        {"Invoices", "CreateJobs", &A::CreateJobsForInvoices, false},
        {"Invoices", "MatchCustomers", &A::MatchInvoiceCustomers, true},
        {"Receipts", "LoadCustomer", &A::LoadReceiptCustomer, true},
        {"Receipts", "CustomerNoCheck", &A::ReceiptCustomerNoCheck, false},
        {"Bills", "MarkIncomingAsPosted", &A::MarkIncomingBillsAsPosted, false},
        {"Invoices", "MarkIncomingAsPosted", &A::MarkIncomingInvoicesAsPosted, false},
        {"Receipts", "MarkIncomingAsPosted", &A::MarkIncomingReceiptsAsPosted, false},
        {"Assignments", "IncludeNonJob", &A::IncludeNonJobAssignments, false},
        {"Assignments", "IncludeService", &A::IncludeServiceAssignments, false},
        {"Assignments", "IncludeContract", &A::IncludeContractAssignments, true},
        {"Assignments", "Filter", &A::AssignmentsFilter, QString()},
        {"Bills", "DeliveryRequired", &A::BillsRequireDelivery, false},
        {"Bills", "UniquifyOrderNumber", &A::BillsUniquifyOrderNumber, false},
        {"Bills", "LineDeptFromJob", &A::BillLineDeptFromJob, true},
        {"Bills", "PostPaymentIfAnyLineMatch", &A::PostPaymentIfAnyLineMatch, false},
        {"Bills", "AlwaysTrimIncomingPaymentInvoices", &A::AlwaysTrimIncomingPaymentInvoices, false},
        {"Bills", "Filter", &A::BillFilter, QString()},
        {"Shipping Notes", "ChecksRequired", &A::ShippingNotesRequireChecking, true},
        {"Shipping Notes", "AuthorisationRequired", &A::ShippingNotesAuthorisation, true},
        {"Shipping Notes", "AllowNewLines", &A::ShippingNotesAllowNewLines, false},
        {"Invoices", "SingleLineContract", &A::SingleLineContractInvoices, false},
        {"Clients", "InvoiceOnly", &A::LockCustomerLoadToPendingInvoice, false},
        {"Suppliers", "BillOnly", &A::LockSupplierLoadToPendingBill, false},
    };
    return options;
}

// General keys of older files: read as fallbacks, removed by the next save.
const char* const kOldGeneralKeys[] = {"COGSType", "JobCardStatusOnly", "ClientKey", "FastClientSync",
                                       "ClientFilter", "SupplierKey", "FastSupplierSync", "SupplierFilter"};

TCOGSPostType ToCOGSType(int value)
{
    return value >= ctImmediate && value <= ctLastInvoiceOrComplete ? TCOGSPostType(value) : ctImmediate;
}

// Reads one option, or sets its default without a settings file; Previous is the last Boolean
// read (for ofFollowsPrevious).
void ReadOption(TAcctVardun& plugin, const TAccountConfig* file, const TOption& o, bool& previous)
{
    const QString section = QLatin1String(o.Section);
    const QString key = o.Key ? QLatin1String(o.Key) : QString();
    QVariant def = o.Default;
    if (o.Flags & ofProfileFolder)
        def = ProfileDir();
    if (o.Flags & ofFollowsPrevious)
        def = previous;
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(plugin.*member)>;
            T& field = plugin.*member;
            if (!file) {
                if constexpr (std::is_same_v<T, QStringList>)
                    field.clear();
                else if constexpr (std::is_same_v<T, TCOGSPostType>)
                    field = ToCOGSType(def.toInt());
                else
                    field = def.value<T>();
                if constexpr (std::is_same_v<T, bool>)
                    previous = field;
                return;
            }
            const TAccountConfig& config = *file;
            if constexpr (std::is_same_v<T, QString>) {
                if (o.Flags & ofEncoded) {
                    field = config.ReadEncoded(section, key);
                    return;
                }
                QString d = def.toString();
                if (o.OldKey)
                    d = config.ReadString(kGeneral, QLatin1String(o.OldKey), d);
                field = config.ReadString(section, key, d);
            } else if constexpr (std::is_same_v<T, bool>) {
                bool d = def.toBool();
                if (o.OldKey)
                    d = config.ReadBool(kGeneral, QLatin1String(o.OldKey), d);
                field = config.ReadBool(section, key, d);
                previous = field;
            } else if constexpr (std::is_same_v<T, int>) {
                field = config.ReadInteger(section, key, def.toInt());
            } else if constexpr (std::is_same_v<T, TCOGSPostType>) {
                int d = def.toInt();
                if (o.OldKey)
                    d = config.ReadInteger(kGeneral, QLatin1String(o.OldKey), d);
                field = ToCOGSType(config.ReadInteger(section, key, d));
            } else {
                field = config.ReadSection(section);
            }
        },
        o.Member);
}

// True when the option holds what a missing key reads as.
bool HoldsDefault(const TAcctVardun& plugin, const TOption& o)
{
    const QVariant def = (o.Flags & ofProfileFolder) ? QVariant(ProfileDir()) : o.Default;
    return std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(plugin.*member)>;
            if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool>)
                return plugin.*member == def.value<T>();
            else
                return false;
        },
        o.Member);
}

void WriteOption(const TAcctVardun& plugin, TAccountConfig& config, const TOption& o)
{
    if (o.Flags & ofReadOnly)
        return;
    const QString section = QLatin1String(o.Section);
    const QString key = o.Key ? QLatin1String(o.Key) : QString();
    // Writing a missing key's default changes nothing, so it asks for no restart.
    const bool tracked = (o.Flags & ofTracked)
                         && !(o.Key && !(o.Flags & ofEncoded) && !config.ValueExists(section, key) && HoldsDefault(plugin, o));
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(plugin.*member)>;
            const T& field = plugin.*member;
            if constexpr (std::is_same_v<T, QString>) {
                if (o.Flags & ofEncoded)
                    config.WriteEncoded(section, key, tracked, field);
                else
                    config.WriteString(section, key, tracked, field);
            } else if constexpr (std::is_same_v<T, bool>) {
                config.WriteBool(section, key, tracked, field);
            } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, TCOGSPostType>) {
                config.WriteInteger(section, key, tracked, int(field));
            } else {
                config.WriteSection(section, field, tracked);
            }
        },
        o.Member);
}

} // namespace

TW_DEFINE_ACCOUNT_CLASS(TAcctVardun, TAccount, QStringLiteral("Vardun"), &TAcctVardun::SupportedOperationsOf)

TAcctVardun::TAcctVardun(TAcctData* owner) : TAccount(owner, StaticClass())
{
    static const std::pair<int, const char*> catalogue[] = {
        {500, "Purchase Order does not Exist"},
        {501, "Supplier ID does not match Purchase Order"},
        {502, "Purchase Order has been closed"},
        {503, "Purchase Order is on hold"},
        {504, "Purchase Order has not been Authorised"},
        {505, "Duplicate Supplier Invoice Found"},
        {506, "Supplier Invoice has no data"},
        {507, "Supplier Invoice Requires Shipping Note"},
        {300, "Job does not exist"},
        {301, "Invoice Billing Customer does not match Job"},
        {302, "Job Card is unbillable"},
        {303, "Invoice Already Exists in Vardun"},
        {550, "Purchase Order does not Exist"},
        {551, "Supplier ID does not match Purchase Order"},
        {552, "Purchase Order has been closed"},
        {553, "Purchase Order is on hold"},
        {554, "Purchase Order has not been Authorised"},
        {555, "Shipping Note has no lines"},
        {556, "One or more lines have not been checked"},
        {557, "Adding Lines To Purchase Order is disallowed"},
        {558, "Shipping Note has already been received"},
    };
    for (const auto& [code, text] : catalogue)
        ErrorCatalogue().Add(code, QLatin1String(text));

    // The defaults hold until LoadConfig reads the settings file.
    bool previous = false;
    for (const TOption& o : Options())
        ReadOption(*this, nullptr, o, previous);
}

TAcctVardun::~TAcctVardun()
{
    m_provider.reset();
    ReleaseSession();
}

void TAcctVardun::LoadConfig()
{
    TAccount::LoadConfig();
    const TAccountConfig& config = Config();
    bool previous = false;
    for (const TOption& o : Options())
        ReadOption(*this, &config, o, previous);
    if (JobCardFieldList.isEmpty() && config.ReadBool(kGeneral, QStringLiteral("JobCardStatusOnly"), false))
        JobCardFieldList = QStringList{QStringLiteral("STATUSCODE=true"), QStringLiteral("DATECOMP=true")};
    Categories.Clear();
    Categories.LoadFromConfig(Config(), QStringLiteral("Categories"));
}

void TAcctVardun::SaveConfig()
{
    TAccount::SaveConfig();
    TAccountConfig& config = Config();
    for (const TOption& o : Options())
        WriteOption(*this, config, o);
    for (const char* key : kOldGeneralKeys)
        config.Delete(kGeneral, QLatin1String(key));
    Categories.SaveToConfig(config, QStringLiteral("Categories"));
}
