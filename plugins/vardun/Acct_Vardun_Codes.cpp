// Code lists: every kind is a row of Vardun's code table, told apart by its type text. A kind either
// carries only an ID and a description or has one or two columns of its own (the families below).
#include "Acct_Vardun.h"
#include "Acct_Vardun_TableNames.h"
#include "Conduit_CardCode.h"
#include "Conduit_JobCode.h"
#include "Conduit_LabourCode.h"
#include "Conduit_PaymentCode.h"
#include "Conduit_ProductCode.h"
#include "Conduit_TaxCode.h"
#include "Conduit_TermsCode.h"
#include "DataSetRows.h"
#include "RecordMerge.h"
#include "VardunServer.h"

using namespace vardun_tables;

namespace {

// What a code kind reads from and writes into its row besides codeid and codetext.
struct TCodeFamily {
    TConduitItemClass (*Class)();
    void (*Read)(TDataSet* row, TCustomCode* code);
    TVardunColumns (*Columns)(const TCustomCode* code); // its own columns and their values
    int Flag = 0; // the card-kind flag writing the code adds to the row
    bool TrimmedID = false; // a new row's codeid is written trimmed
};

// Vardun's payment methods 1-5; every other number is "other", which is written as 6.
constexpr int kPaymentOther = 6;
TPaymentType PaymentTypeOf(int column)
{
    return column >= 1 && column <= 5 ? TPaymentType(column - 1) : ptOther;
}
int ColumnOfPaymentType(TPaymentType type)
{
    return type < ptOther ? int(type) + 1 : kPaymentOther;
}

// The base of payment terms: 1 invoice, 2 statement, read and written with the same meaning.
constexpr int kTermsInvoice = 1;
constexpr int kTermsStatement = 2;

// Card-kind flags of a "Customer Type" row: 1 customer, 2 supplier, 3 both. Writing a kind adds its
// own flag and never clears the other; a value Vardun does not define counts as no flag.
constexpr int kCustomerFlag = 1;
constexpr int kSupplierFlag = 2;
int WithFlag(double stored, int flag)
{
    const int flags = stored == 1 || stored == 2 || stored == 3 ? int(stored) : 0;
    return flags | flag;
}

template <typename Code>
Code* As(TCustomCode* code)
{
    return static_cast<Code*>(code);
}
template <typename Code>
const Code* As(const TCustomCode* code)
{
    return static_cast<const Code*>(code);
}

void ReadNothing(TDataSet*, TCustomCode*)
{
}
TVardunColumns NoColumns(const TCustomCode*)
{
    return {};
}

// The first row whose class the code's class inherits from: the kinds of their own before TCode.
const std::vector<TCodeFamily>& Families()
{
    using C = const TCustomCode*;
    static const std::vector<TCodeFamily> families = {
        {&TJobCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             As<TJobCode>(c)->Color = d->FieldByName(QStringLiteral("codeval2"))->AsInteger();
         },
         [](C c) -> TVardunColumns {
             return {{QStringLiteral("codeval2"), As<TJobCode>(c)->Color}};
         }},
        {&TTaxCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             As<TTaxCode>(c)->Rate = dataset_rows::Number(d->FieldByName(QStringLiteral("codeval")));
         },
         [](C c) -> TVardunColumns {
             return {{QStringLiteral("codeval"), As<TTaxCode>(c)->Rate}};
         }},
        {&TLabourCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             As<TLabourCode>(c)->Rate = dataset_rows::Number(d->FieldByName(QStringLiteral("codeval")));
         },
         [](C c) -> TVardunColumns {
             return {{QStringLiteral("codeval"), As<TLabourCode>(c)->Rate}};
         }},
        {&TPaymentCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             As<TPaymentCode>(c)->PaymentType = PaymentTypeOf(d->FieldByName(QStringLiteral("codeval2"))->AsInteger());
         },
         [](C c) -> TVardunColumns {
             return {{QStringLiteral("codeval2"), ColumnOfPaymentType(As<TPaymentCode>(c)->PaymentType)}};
         }},
        {&TTermsCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             TTermsCode* terms = As<TTermsCode>(c);
             terms->Days = d->FieldByName(QStringLiteral("codeval"))->AsInteger();
             terms->Base = d->FieldByName(QStringLiteral("cost_x"))->AsInteger() == kTermsStatement ? tbStatement
                                                                                                    : tbInvoice;
         },
         [](C c) -> TVardunColumns {
             const TTermsCode* terms = As<TTermsCode>(c);
             return {{QStringLiteral("codeval"), terms->Days},
                     {QStringLiteral("cost_x"), terms->Base == tbStatement ? kTermsStatement : kTermsInvoice}};
         }},
        {&TProductCode::StaticClass,
         [](TDataSet* d, TCustomCode* c) {
             As<TProductCode>(c)->ParentCode = d->FieldByName(QStringLiteral("productid"))->AsString().trimmed();
         },
         [](C c) -> TVardunColumns {
             return {{QStringLiteral("productid"), As<TProductCode>(c)->ParentCode.trimmed()}};
         },
         0, true},
        {&TCustomerCode::StaticClass, &ReadNothing, &NoColumns, kCustomerFlag},
        {&TSupplierCode::StaticClass, &ReadNothing, &NoColumns, kSupplierFlag},
        {&TCustomCode::StaticClass, &ReadNothing, &NoColumns},
    };
    return families;
}

const TCodeFamily& FamilyOf(TConduitItemClass codeClass)
{
    for (const TCodeFamily& family : Families())
        if (codeClass->InheritsFrom(family.Class()))
            return family;
    return Families().back();
}

// Both values padded to their column's width, so the match is exact.
QString CodeCondition(const QString& key, const QString& type)
{
    return QLatin1Char('(') + VfpExact(QStringLiteral("codeid"), key) + QStringLiteral(") and (")
        + VfpExact(QStringLiteral("type"), type) + QLatin1Char(')');
}

} // namespace

bool TAcctVardun::LoadCode(TDataSet* dataSet, TCustomCode* code)
{
    code->CodeID = dataSet->FieldByName(QStringLiteral("codeid"))->AsString().trimmed();
    code->Description = dataSet->FieldByName(QStringLiteral("codetext"))->AsString().trimmed();
    FamilyOf(code->ItemClass()).Read(dataSet, code);
    return true;
}

namespace {

// The columns a code is written into besides codeid and type.
TVardunColumns CodeColumns(const TCodeFamily& family, const TCustomCode* code)
{
    return TVardunColumns{{QStringLiteral("codetext"), code->Description}} + family.Columns(code);
}

} // namespace

// A code that is not linked yet comes with an empty key; it is looked for by its own ID, so that a
// code Vardun already holds is updated rather than added a second time. A found row keeps its
// codeid: a changed CodeID never renames a code. Of a row Vardun holds only the columns that change
// are written; an update changes only what the given code gives (RecordMerge.h).
bool TAcctVardun::NewCode(TCustomCode* code, QString& key, QString& version)
{
    const TCodeFamily& family = FamilyOf(code->ItemClass());
    const QString type = CodeSectionName(code->ItemClass());
    const QString codeID = family.TrimmedID ? code->CodeID.trimmed() : code->CodeID;
    const QString wanted = key.trimmed().isEmpty() ? codeID : key;

    // The code as Vardun holds it, read before the row is taken for writing.
    std::unique_ptr<TConduitItem> held, merged;
    if (!wanted.trimmed().isEmpty()) {
        std::unique_ptr<TDataSet> row = ScanView(kCode, CodeCondition(wanted, type), QString());
        row->First();
        if (!row->Eof()) {
            held = code->ItemClass()->Create(nullptr, caTarget);
            merged = code->ItemClass()->Create(nullptr, caTarget);
            LoadCode(row.get(), static_cast<TCustomCode*>(held.get()));
            LoadCode(row.get(), static_cast<TCustomCode*>(merged.get()));
            if (m_updating)
                MergeGiven(*static_cast<TCustomCode*>(merged.get()), *code);
        }
    }

    vardun::TVardunServer& server = Server();
    TVardunTables tables(*this);
    tables.Open(kCode);
    const bool found = !wanted.trimmed().isEmpty() && server.Vardun_Locate(kCode, CodeCondition(wanted, type));
    TVardunColumns columns = CodeColumns(family, code);
    TVardunColumns before;
    if (!found) {
        // A blank code would be found again by the next code without an ID and overwritten.
        if (codeID.trimmed().isEmpty()) {
            Errors().Add(-1, QStringLiteral("The code has no ID"));
            return false;
        }
        server.Vardun_Append(kCode);
        server.Vardun_Replace(kCode, QStringLiteral("codeid"), codeID);
        server.Vardun_Replace(kCode, QStringLiteral("type"), type);
    } else if (held) {
        if (m_updating)
            columns = CodeColumns(family, static_cast<const TCustomCode*>(merged.get()));
        before = CodeColumns(family, static_cast<const TCustomCode*>(held.get()));
    }
    if (family.Flag != 0) {
        const double stored = server.Vardun_Read(kCode, QStringLiteral("codeval")).toDouble();
        columns.append({QStringLiteral("codeval"), WithFlag(stored, family.Flag)});
        if (found)
            before.append({QStringLiteral("codeval"), stored});
    }
    for (const auto& column : ChangedColumns(columns, before))
        server.Vardun_Replace(kCode, column.first, column.second);
    if (!server.Vardun_TableUpdate(kCode))
        throw EVardunError(QStringLiteral("Unable to save the code [%1]").arg(codeID));
    key = server.Vardun_Read(kCode, QStringLiteral("codeid")).toString().trimmed();
    version = server.Vardun_Read(kCode, QStringLiteral("rev")).toString().trimmed();
    return true;
}

// Customer and supplier types share one row: deleting either kind removes the row.
bool TAcctVardun::DeleteCode(TCustomCode* code, const QString& key)
{
    const QString type = CodeSectionName(code->ItemClass());
    if (key.trimmed().isEmpty())
        return true;
    TVardunTables tables(*this);
    tables.Open(kCode);
    if (Server().Vardun_Locate(kCode, CodeCondition(key, type)))
        Server().Vardun_Delete(kCode);
    return true;
}
