#pragma once
// Records loaded from the demo's purchasing rows as a scan loads them, and a look at what the
// writers hand to vardun_recordet.
//
//     TLoadedOf<TBill> l = LoadRecord<TBill>(w, "suppinv", "sinvno==\"B1001\"");
//     TRecordetCalls calls(w);        // from here on every call is listed
//     calls.List();                   // "5|invoice|mode 1|note |freight 15" ...
#include "invoice_fixture.h"
#include <memory>

namespace vardun_test {

template <class R>
struct TLoadedOf {
    std::unique_ptr<R> Record;
    bool Result = false;
};

// The first row of Table under Condition into the record's XML form, then the plugin's loader.
template <class R>
TLoadedOf<R> LoadRecord(TVardunWorld& w, const QString& table, const QString& condition)
{
    std::unique_ptr<TDataSet> rows = w.Plugin->OpenView(table, condition, QString());
    TLoadedOf<R> loaded;
    loaded.Record = std::make_unique<R>(nullptr, caSource);
    loaded.Record->XML().Root().SetName(QStringLiteral("RECORD"));
    TAccount::DataSetToXML(rows.get(), &loaded.Record->XML().Root());
    loaded.Result = w.Plugin->LoadItem(rows.get(), loaded.Record.get());
    return loaded;
}

// An open purchase order of the supplier: department CC1, GST at 10 %, authorised, markup 25 %, no job.
void AddOrder(TVardunWorld& w, const QString& order, const QString& supplier, const TColumns& extra = {});
// An unreceived line of the order: cost Cost, price Cost x 1.25, GST at 10 %, location STORE, site C001.
void AddOrderLine(TVardunWorld& w, const QString& order, const QString& product, double qty, double cost,
                  const TColumns& extra = {});
// "<product>|<qty>|<cost>|<price>|<total>|<received?>|<sinvseq or 0>|<refno>" of each line of the order.
QStringList OrderLines(TVardunWorld& w, const QString& order);

// The number of children of that name in a record's XML form.
int Children(const TConduitItem& item, const char* name);

// Lists each vardun_recordet call of the world's plugin, then lets Vardun's own run.
class TRecordetCalls {
public:
    explicit TRecordetCalls(TVardunWorld& w);
    // "<seq>|invoice|mode <n>|note <text>|freight <amount>", or "receive" for argument 6 false.
    QStringList List() const { return *m_calls; }

private:
    std::shared_ptr<QStringList> m_calls = std::make_shared<QStringList>();
};

} // namespace vardun_test
