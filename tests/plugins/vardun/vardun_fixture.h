#pragma once
// A Vardun plugin on a copy of the small demo data folder (made once per test program), a local
// store for its links and a fixed clock (2026-12-12 10:00), every debug line captured.
//
//     TVardunWorld w;                 // connected on the provider road
//     w.Plugin->OpenView("customer", "type=1", "customerid");
//     w.Lines();                      // the debug lines
#include "Acct_Data.h"
#include "Acct_Vardun.h"
#include "TestPlugins.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

void PrintTo(const QString& text, std::ostream* os);

namespace vardun_test {

extern const QString kPassword;
QDateTime FixedNow();

// A folder with the demo data, copied from one made once per test program.
void CopyDemo(const QString& folder);
// Puts the shipped .fxp files into a program folder.
void ShipFiles(const QString& appDir);

class TVardunWorld {
public:
    // UseODBC selects the road of the views; Connect false leaves the plugin unconnected.
    explicit TVardunWorld(bool useODBC = true, bool connect = true);
    ~TVardunWorld();

    QTemporaryDir Dir;
    QString AppDir; // program folder: settings, cache, .fxp files
    QString DataDir; // the Vardun data folder
    std::unique_ptr<TAcctData> Data;
    std::unique_ptr<TAcctVardun> Plugin;
    QStringList Debug;

    // Points a plugin object at a data folder and captures its debug lines.
    void Configure(TAcctVardun& plugin, const QString& path, const QString& user = QStringLiteral("admin"),
                   const QString& password = kPassword);
    // A further plugin object on the same store, settings from Path and User.
    std::unique_ptr<TAcctVardun> MakePlugin(const QString& path, const QString& user = QStringLiteral("admin"),
                                            const QString& password = kPassword);
    QStringList Lines() const { return Debug; }
    // How many debug lines show a view of Table.
    int Views(const QString& table) const
    {
        return int(Debug.filter(QRegularExpression("^select \\* from " + table + "\\b")).size());
    }
    // Rows of a provider select on the data folder, columns joined by "|".
    QStringList Rows(const QString& statement);
    // Runs a statement on the data folder through the provider; the row count.
    qint64 Exec(const QString& statement);
    // Makes the next row a counter numbers take Number, so that a commit of it can be refused as a
    // number a row already has; 0 numbers from the rows again.
    void ReuseNumber(const char* counter, qint64 number);
    // The plugin's scan of a kind: "key|version" per row, in order.
    QStringList Scan(TConduitItemClass itemClass, const QString& filter = QString());
    // The scan's row of that key as "key|version", both trimmed; empty when the scan has none.
    QString ScanOf(TConduitItemClass itemClass, const QString& key);
};

// Runs Loads as a scan of the conduit's records runs its loads: between the plugin's BeforeLoad and
// AfterLoad, the debug lines cleared first.
template <class Conduit, class Loads>
void InScan(TVardunWorld& w, Loads loads)
{
    TMemSource::Settings().Reset();
    TMemSource other(w.Data.get());
    Conduit conduit(w.Plugin.get(), &other);
    w.Plugin->BeforeLoad(&conduit, caSource);
    w.Debug.clear();
    loads();
    w.Plugin->AfterLoad(&conduit, caSource);
}

// Stamping a record posted after its post: the record's key, the pair's user action, the option
// that stamps records written into Vardun too, and whether a stamp is expected.
struct TStampCase {
    const char* Name;
    const char* Key;
    quint8 Action;
    bool Option;
    bool Marked;
};

// Each case on a new pair of the conduit, the record on Vardun's side: the option set as the case
// says, Mark asked and its answer checked; Then, when given, checks the case further.
template <class Record>
void CheckPostedStamps(TVardunWorld& w, TConduit& conduit, bool TAcctVardun::*option,
                       bool (TAcctVardun::*mark)(Record*), std::initializer_list<TStampCase> cases,
                       const std::function<void(const TStampCase&)>& then = {})
{
    for (const TStampCase& c : cases) {
        SCOPED_TRACE(c.Name);
        (*w.Plugin).*option = c.Option;
        TConduitItemPair pair(&conduit);
        pair.SetUserAction(c.Action);
        auto* record = static_cast<Record*>(pair.Items(caSource));
        record->SetKeyData(c.Key);
        EXPECT_EQ(((*w.Plugin).*mark)(record), c.Marked);
        if (then)
            then(c);
    }
}

} // namespace vardun_test
