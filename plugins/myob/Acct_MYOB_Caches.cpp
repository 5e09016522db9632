// Lookups by MYOB record ID: tax codes and rates, account numbers, payment methods. A lookup loads
// its cache when it is absent, so writers see them also after a load has freed them.
#include "Acct_MYOB.h"
#include "Format.h"
#include <cmath>

void TAcctMYOB::LoadTaxCodes()
{
    const QString tax = m_region.TaxPrefix;
    const std::unique_ptr<TDataSet> rows = OpenView(tax + QStringLiteral("codes"), QString(),
                                                    tax + QStringLiteral("code"));
    QHash<qint64, QString> codes;
    QHash<qint64, qint64> rates;
    TField* id = rows->FieldByName(tax + QStringLiteral("CodeID"));
    TField* code = rows->FieldByName(tax + QStringLiteral("Code"));
    TField* rate = rows->FieldByName(tax + QStringLiteral("PercentageRate"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        codes.insert(id->AsLargeInt(), code->AsString());
        // Four decimals of a percent, a tie going to the even neighbour.
        rates.insert(id->AsLargeInt(), std::llround(RoundHalfEven(rate->AsFloat(), 4) * 10000));
    }
    m_taxCodes = std::move(codes);
    m_taxRates = std::move(rates);
}

void TAcctMYOB::LoadAccounts()
{
    const std::unique_ptr<TDataSet> rows = OpenView(QStringLiteral("accounts"), QString(), QString());
    QHash<qint64, QString> numbers;
    TField* id = rows->FieldByName(QStringLiteral("accountid"));
    TField* number = rows->FieldByName(QStringLiteral("accountnumber"));
    for (rows->First(); !rows->Eof(); rows->Next())
        numbers.insert(id->AsLargeInt(), number->AsString());
    m_accountNumbers = std::move(numbers);
}

void TAcctMYOB::LoadPaymentMethods()
{
    const std::unique_ptr<TDataSet> rows = OpenView(QStringLiteral("paymentmethods"), QString(), QString());
    QHash<qint64, QString> methods, types;
    TField* id = rows->FieldByName(QStringLiteral("paymentmethodid"));
    TField* method = rows->FieldByName(QStringLiteral("paymentmethod"));
    TField* type = rows->FieldByName(QStringLiteral("methodtype"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        methods.insert(id->AsLargeInt(), method->AsString());
        types.insert(id->AsLargeInt(), type->AsString());
    }
    m_paymentMethods = std::move(methods);
    m_paymentMethodTypes = std::move(types);
}

void TAcctMYOB::FreeTaxCodes()
{
    m_taxCodes.reset();
    m_taxRates.reset();
}

void TAcctMYOB::FreeAccounts()
{
    m_accountNumbers.reset();
}

void TAcctMYOB::FreePaymentMethods()
{
    m_paymentMethods.reset();
    m_paymentMethodTypes.reset();
}

namespace {

// Cache's value at Id, the cache filled first by Load when it is empty.
template <class Value>
Value CachedValue(TAcctMYOB& plugin, std::optional<QHash<qint64, Value>>& cache, void (TAcctMYOB::*load)(), qint64 id,
                  Value missing = Value())
{
    if (!cache)
        (plugin.*load)();
    return cache->value(id, missing);
}

} // namespace

QString TAcctMYOB::TaxCodeOf(qint64 id)
{
    return CachedValue(*this, m_taxCodes, &TAcctMYOB::LoadTaxCodes, id);
}

double TAcctMYOB::TaxRateOf(qint64 id)
{
    return double(CachedValue<qint64>(*this, m_taxRates, &TAcctMYOB::LoadTaxCodes, id, 0)) / 10000;
}

QString TAcctMYOB::PaymentMethodOf(qint64 id)
{
    return CachedValue(*this, m_paymentMethods, &TAcctMYOB::LoadPaymentMethods, id);
}

QString TAcctMYOB::PaymentMethodTypeOf(qint64 id)
{
    return CachedValue(*this, m_paymentMethodTypes, &TAcctMYOB::LoadPaymentMethods, id);
}

QString TAcctMYOB::AccountNumberOf(qint64 id)
{
    return CachedValue(*this, m_accountNumbers, &TAcctMYOB::LoadAccounts, id);
}

void TAcctMYOB::BeforeLoad(TConduit* conduit, TConduitAccount side)
{
    TAccount::BeforeLoad(conduit, side);
    // Without a connection the scan reports it; the caches wait for the next load.
    if (!Connection())
        return;
    LoadTaxCodes();
    LoadAccounts();
    LoadPaymentMethods();
}

void TAcctMYOB::AfterLoad(TConduit* conduit, TConduitAccount side)
{
    FreeTaxCodes();
    FreeAccounts();
    FreePaymentMethods();
    TAccount::AfterLoad(conduit, side);
}
