// Construction, the settings-file keys of the options (Acct_Vardun_Options.h), and the error catalogue.
#include "Acct_Vardun_Options.h"
#include "Acct_Vardun.h"
#include "Acct_Vardun_Session.h"
#include "VardunProvider.h"
#include <variant>

namespace {

// Bit flags, combined with | in the table and tested with & below; each is a distinct power of
// two, so a combination such as ofTracked | ofEncoded (5) keeps both meanings.
enum TOptionFlag {
    ofTracked = 1, // a change marks the settings modified (a restart is needed)
    ofReadOnly = 2, // read, never written
    ofEncoded = 4, // stored in the "<ENC>" form
    ofProfileFolder = 8, // default: the profile folder
    ofFollowsPrevious = 16 // default: the value just read for the option before it
};

using O = TVardunOptions;
using TMember = std::variant<QString O::*, bool O::*, int O::*, QStringList O::*, TCOGSPostType O::*>;

// One option; a missing key reads as its member's default in TVardunOptions, or as the flags say.
// A list option has no key: its section holds its name=value lines.
struct TOption {
    // For a list option this names the whole section whose name=value lines make up the list.
    const char* Section;
    // Null for a list option; WriteOption then passes an empty key and writes the whole section
    // instead.
    const char* Key;
    // Which TVardunOptions member the option fills; the alternative held picks the read and write
    // calls by the member's type.
    TMember Member;
    int Flags = 0;
    // Its value becomes the default for Key, so a newer file's key wins over an older file's
    // [General] key.
    const char* OldKey = nullptr; // [General] key of older files, read as the default
};

// The section of the older files' keys, of JobCardStatusOnly, and of the keys SaveConfig deletes.
const QString kGeneral = QStringLiteral("General");

// In declaration order: JobCardLoadEquipment follows JobCardLoadDetail.
const std::vector<TOption>& Options()
{
    // Built once, on the first call. ofFollowsPrevious takes the last Boolean read of any option,
    // so a Boolean option put between JobCardLoadDetail and JobCardLoadEquipment would change what
    // the latter defaults to.
    static const std::vector<TOption> options = {
        {"General", "Path", &O::Path, ofTracked | ofProfileFolder},
        {"General", "UserName", &O::UserName, ofTracked},
        {"General", "Password", &O::Password, ofTracked | ofEncoded},
        {"General", "UseODBC", &O::UseODBC, ofTracked},
        {"General", "UseVardun68", &O::UseVardun68, ofTracked},
        {"General", "AltVardunProgId", &O::AltVardunProgId, ofTracked},
        {"Employees", "Filter", &O::EmployeeFilter},
        {"EmployeeFields", nullptr, &O::EmployeeFieldList},
        {"Employees", "FieldFiltering", &O::EmployeeFieldFiltering},
        {"Purchases", "Filter", &O::OrdersFilter},
        {"Clients", "KeyField", &O::ClientKeyField, 0, "ClientKey"},
        {"Clients", "FastSync", &O::FastClientSync, 0, "FastClientSync"},
        {"Clients", "Filter", &O::ClientFilter, 0, "ClientFilter"},
        {"Clients", "LoadContacts", &O::LoadClientContacts},
        {"ClientFields", nullptr, &O::CustomerFieldList},
        {"Clients", "FieldFiltering", &O::CustomerFieldFiltering},
        {"Clients", "TechnicalNotesField", &O::CustomerTechnicalNotesField},
        {"Clients", "AllowBillingEmail", &O::CustomerAllowBillingEmail},
        {"Suppliers", "KeyField", &O::SupplierKeyField, 0, "SupplierKey"},
        {"Suppliers", "FastSync", &O::FastSupplierSync, 0, "FastSupplierSync"},
        {"Suppliers", "Filter", &O::SupplierFilter, 0, "SupplierFilter"},
        {"Suppliers", "LoadContacts", &O::LoadSupplierContacts},
        {"SupplierFields", nullptr, &O::SupplierFieldList},
        {"Suppliers", "FieldFiltering", &O::SupplierFieldFiltering},
        {"Suppliers", "TechnicalNotesField", &O::SupplierTechnicalNotesField},
        {"Products", "KeyField", &O::ProductKeyField},
        {"Products", "FastSync", &O::FastProductSync},
        {"Products", "Filter", &O::ProductFilter},
        {"ProductFields", nullptr, &O::ProductFieldList},
        {"Products", "FieldFiltering", &O::ProductFieldFiltering},
        {"Products", "URLField", &O::ProductURLField},
        {"General", "MaintKey", &O::MaintKeyField},
        {"General", "JobCardVersion", &O::JobCardVersionField},
        {"General", "JobCardEmployee", &O::JobCardEmployeeField},
        {"General", "JobCardLoadDetail", &O::JobCardLoadDetail},
        {"General", "JobCardLoadEquipment", &O::JobCardLoadEquipment, ofFollowsPrevious},
        {"General", "JobCardLoadTasks", &O::JobCardLoadTasks},
        {"General", "ClearCompletedJobCards", &O::ClearCompletedJobCards},
        {"JobCards", "LoadService", &O::JobCardLoadService},
        {"JobCards", "LoadContract", &O::JobCardLoadContract},
        {"JobCardFields", nullptr, &O::JobCardFieldList},
        {"JobCards", "FieldFiltering", &O::JobCardFieldFiltering},
        {"JobCards", "Filter", &O::JobCardFilter},
        {"JobCardLabour", "OverrideDefaults", &O::JobCardLabourOverrideDefaults, ofReadOnly},
        {"JobCardMaterial", "OverrideDefaults", &O::JobCardMaterialOverrideDefaults, ofReadOnly},
        {"Quotations", "Filter", &O::QuotationFilter},
        {"Quotations", "FieldFiltering", &O::QuotationFieldFiltering},
        {"QuotationFields", nullptr, &O::QuotationFieldList},
        {"COGS", "COGSType", &O::COGSType, 0, "COGSType"},
        {"COGS", "ExcludePurchases", &O::COGSExcludePurchases},
        {"COGS", "ExcludeNonStock", &O::COGSExcludeNonStock},
        {"COGS", "ExcludeZeroValue", &O::COGSExcludeZeroValue},
        {"COGS", "EmptyProductIsNonStock", &O::COGSEmptyProductIsNonStock},
        {"COGS", "COGSSortOrder", &O::COGSSortOrder},
        {"General", "BillAuthorisation", &O::BillAuthorisation},
        {"General", "CategoryFiltering", &O::CategoryFiltering},
        {"ActiveCategories", nullptr, &O::ActiveCategories},
        {"General", "TransDelay", &O::TransDelay},
        {"Invoices", "CreateJobs", &O::CreateJobsForInvoices},
        {"Invoices", "MatchCustomers", &O::MatchInvoiceCustomers},
        {"Receipts", "LoadCustomer", &O::LoadReceiptCustomer},
        {"Receipts", "CustomerNoCheck", &O::ReceiptCustomerNoCheck},
        {"Bills", "MarkIncomingAsPosted", &O::MarkIncomingBillsAsPosted},
        {"Invoices", "MarkIncomingAsPosted", &O::MarkIncomingInvoicesAsPosted},
        {"Receipts", "MarkIncomingAsPosted", &O::MarkIncomingReceiptsAsPosted},
        {"Assignments", "IncludeNonJob", &O::IncludeNonJobAssignments},
        {"Assignments", "IncludeService", &O::IncludeServiceAssignments},
        {"Assignments", "IncludeContract", &O::IncludeContractAssignments},
        {"Assignments", "Filter", &O::AssignmentsFilter},
        {"Bills", "DeliveryRequired", &O::BillsRequireDelivery},
        {"Bills", "UniquifyOrderNumber", &O::BillsUniquifyOrderNumber},
        {"Bills", "LineDeptFromJob", &O::BillLineDeptFromJob},
        {"Bills", "PostPaymentIfAnyLineMatch", &O::PostPaymentIfAnyLineMatch},
        {"Bills", "AlwaysTrimIncomingPaymentInvoices", &O::AlwaysTrimIncomingPaymentInvoices},
        {"Bills", "Filter", &O::BillFilter},
        {"Shipping Notes", "ChecksRequired", &O::ShippingNotesRequireChecking},
        {"Shipping Notes", "AuthorisationRequired", &O::ShippingNotesAuthorisation},
        {"Shipping Notes", "AllowNewLines", &O::ShippingNotesAllowNewLines},
        {"Invoices", "SingleLineContract", &O::SingleLineContractInvoices},
        {"Clients", "InvoiceOnly", &O::LockCustomerLoadToPendingInvoice},
        {"Suppliers", "BillOnly", &O::LockSupplierLoadToPendingBill},
    };
    // A reference to the function-local static, valid for the rest of the program.
    return options;
}

// General keys of older files: read as fallbacks, removed by the next save.
const char* const kOldGeneralKeys[] = {"COGSType",     "JobCardStatusOnly", "ClientKey",        "FastClientSync",
                                       "ClientFilter", "SupplierKey",       "FastSupplierSync", "SupplierFilter"};

// A stored number outside ctImmediate..ctLastInvoiceOrComplete reads as ctImmediate, so a damaged
// or unknown value never becomes an out-of-range enumerator.
TCOGSPostType ToCOGSType(int value)
{
    return value >= ctImmediate && value <= ctLastInvoiceOrComplete ? TCOGSPostType(value) : ctImmediate;
}

// What a missing key reads as; Previous is the last Boolean read (for ofFollowsPrevious).
template <class T>
T DefaultOf(const TOption& o, T O::*member, bool previous)
{
    // One default-constructed TVardunOptions, made on first use, supplies every member's
    // initialiser; Path's is empty there, hence the ofProfileFolder case.
    static const TVardunOptions defaults;
    // Compiled only for string members, so ofProfileFolder on another type has no effect; the same
    // holds for ofFollowsPrevious on non-Booleans below.
    if constexpr (std::is_same_v<T, QString>) {
        if (o.Flags & ofProfileFolder)
            return ProfileDir();
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (o.Flags & ofFollowsPrevious)
            return previous;
    }
    return defaults.*member;
}

// Overloads chosen by the type of the default; a TCOGSPostType reaches the int one through its
// number.
QString ReadValue(const TAccountConfig& config, const QString& section, const QString& key, const QString& def)
{
    return config.ReadString(section, key, def);
}
bool ReadValue(const TAccountConfig& config, const QString& section, const QString& key, bool def)
{
    return config.ReadBool(section, key, def);
}
int ReadValue(const TAccountConfig& config, const QString& section, const QString& key, int def)
{
    return config.ReadInteger(section, key, def);
}

// A key of the option's own, or else its [General] key of older files, or else Def.
template <class T>
T ReadKey(const TAccountConfig& config, const TOption& o, T def)
{
    // Example: [General] ClientKey=ACCNO and no [Clients] KeyField gives ClientKeyField "ACCNO";
    // with neither key it stays "CUSTOMERID".
    if (o.OldKey)
        def = ReadValue(config, kGeneral, QLatin1String(o.OldKey), def);
    return ReadValue(config, QLatin1String(o.Section), QLatin1String(o.Key), def);
}

// Reads one option, or sets its default without a settings file.
void ReadOption(TVardunOptions& options, const TAccountConfig* file, const TOption& o, bool& previous)
{
    // std::visit instantiates the lambda once per member-pointer type, so each branch below is
    // type-checked only for its own T.
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(options.*member)>;
            T& field = options.*member;
            // Worked out even when a file is present, since ReadKey falls back to it.
            const T def = DefaultOf(o, member, previous);
            // No file is the constructor's case: every member takes its default.
            if (!file)
                field = def;
            else if constexpr (std::is_same_v<T, QStringList>)
                field = file->ReadSection(QLatin1String(o.Section));
            else if constexpr (std::is_same_v<T, TCOGSPostType>)
                field = ToCOGSType(ReadKey(*file, o, int(def))); // stored as its number
            else if constexpr (std::is_same_v<T, QString>)
                field = (o.Flags & ofEncoded) ? file->ReadEncoded(QLatin1String(o.Section), QLatin1String(o.Key))
                                              : ReadKey(*file, o, def);
            else
                field = ReadKey(*file, o, def);
            // Every Boolean, read-only ones included, becomes the previous value for the next
            // ofFollowsPrevious option.
            if constexpr (std::is_same_v<T, bool>)
                previous = field;
        },
        o.Member);
}

// True when the option holds what a missing key reads as.
bool HoldsDefault(const TVardunOptions& options, const TOption& o)
{
    // Previous is passed as false, so an ofFollowsPrevious option holds its default only while
    // false, whatever JobCardLoadDetail holds.
    return std::visit([&](auto member) { return options.*member == DefaultOf(o, member, false); }, o.Member);
}

void WriteOption(const TVardunOptions& options, TAccountConfig& config, const TOption& o)
{
    // Read-only options keep whatever the file already holds; nothing here writes or deletes them.
    if (o.Flags & ofReadOnly)
        return;
    const QString section = QLatin1String(o.Section);
    const QString key = o.Key ? QLatin1String(o.Key) : QString();
    // Writing a missing key's default changes nothing, so it asks for no restart.
    const bool tracked = (o.Flags & ofTracked)
        && !(o.Key && !(o.Flags & ofEncoded) && !config.ValueExists(section, key) && HoldsDefault(options, o));
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(options.*member)>;
            const T& field = options.*member;
            if constexpr (std::is_same_v<T, QString>) {
                if (o.Flags & ofEncoded)
                    config.WriteEncoded(section, key, tracked, field);
                else
                    config.WriteString(section, key, tracked, field);
            } else if constexpr (std::is_same_v<T, bool>) {
                config.WriteBool(section, key, tracked, field);
            } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, TCOGSPostType>) {
                // The COGS type goes out as its number, the form ToCOGSType reads back.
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
    // The 500s and 550s are separate codes with partly the same texts; each pair is added as
    // listed.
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
    // Previous starts false, so JobCardLoadEquipment starts false, following JobCardLoadDetail's
    // default.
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
    // The base class loads first; only then is Config() read for the options.
    TAccount::LoadConfig();
    const TAccountConfig& config = Config();
    // Reset on each load, so the chain of Booleans does not carry over from an earlier load.
    bool previous = false;
    for (const TOption& o : Options())
        ReadOption(*this, &config, o, previous);
    // The older JobCardStatusOnly key counts only when no JobCardFields section gave a list; it
    // then writes just the status and completion-date columns.
    if (JobCardFieldList.isEmpty() && config.ReadBool(kGeneral, QStringLiteral("JobCardStatusOnly"), false))
        JobCardFieldList = QStringList{QStringLiteral("STATUSCODE=true"), QStringLiteral("DATECOMP=true")};
    // Cleared first so categories of an earlier load do not linger beside the ones read now.
    Categories.Clear();
    Categories.LoadFromConfig(Config(), QStringLiteral("Categories"));
}

void TAcctVardun::SaveConfig()
{
    // The base class saves first; the options are then written into the same configuration.
    TAccount::SaveConfig();
    TAccountConfig& config = Config();
    for (const TOption& o : Options())
        WriteOption(*this, config, o);
    // Deleted after the write, since their values were read as defaults and now live under the
    // newer keys; JobCardStatusOnly's effect lives on in JobCardFieldList.
    for (const char* key : kOldGeneralKeys)
        config.Delete(kGeneral, QLatin1String(key));
    // Categories keep their own section, apart from the ActiveCategories list written above.
    Categories.SaveToConfig(config, QStringLiteral("Categories"));
}
