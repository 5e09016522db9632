#pragma once
// A Vardun plugin on a copy of the small demo data folder (made once per test program), a local
// store for its links and a fixed clock (2026-12-12 10:00), every debug line captured.
//
//     TVardunWorld w;                 // connected on the provider road
//     w.Plugin->OpenView("customer", "type=1", "customerid");
//     w.Lines();                      // the debug lines
#include "Acct_Data.h"
#include "Acct_Vardun.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
    QString AppDir;    // program folder: settings, cache, .fxp files
    QString DataDir;   // the Vardun data folder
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
    // Rows of a provider select on the data folder, columns joined by "|".
    QStringList Rows(const QString& statement);
    // Runs a statement on the data folder through the provider; the row count.
    qint64 Exec(const QString& statement);
    // Makes the next row a counter numbers take Number, so that a commit of it can be refused as a
    // number a row already has; 0 numbers from the rows again.
    void ReuseNumber(const char* counter, qint64 number);
    // The plugin's scan of a kind: "key|version" per row, in order.
    QStringList Scan(TConduitItemClass itemClass, const QString& filter = QString());
};

} // namespace vardun_test
