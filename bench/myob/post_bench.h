#pragma once
// What the MYOB post benchmarks share: a demo company file for the plugin and another for the
// driver alone, the plugin connected to its file and telling the import statements it sends, and
// the driver's own connection to the other file.
#include "Acct_Data.h"
#include "Acct_MYOB.h"
#include "Ado.h"
#include "CompanyDemo.h"
#include "VersionResourceWriter.h"
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct TPostBench {
    QTemporaryDir Dir;
    TAcctData Store;
    std::unique_ptr<TAcctMYOB> Myob;
    QStringList Statements; // the import statements the plugin sent, in order
    Ado::Connection Bare;

    // False when the plugin did not connect.
    bool Open()
    {
        const QString folder = Dir.path() + "/";
        SetProgramPaths(folder, "bench");
        const QString program = folder + "myobp.exe";
        WriteMyobProgramFile(program, "19.0.1.0", "19.0 Australia");
        MyobDriver::CreateDemoCompany(folder + "plugin.myo", "AUS");
        MyobDriver::CreateDemoCompany(folder + "driver.myo", "AUS");
        Store.Open(folder, folder, true, false, true);
        Myob = std::make_unique<TAcctMYOB>(&Store);
        Myob->DataFile = folder + "plugin.myo";
        Myob->Application = program;
        Myob->PostingDelay = 0;
        Myob->OnDebug = [this](TBaseClass*, const QString& msg) {
            if (msg.startsWith(QLatin1String("insert into ")))
                Statements << msg;
        };
        if (!Myob->Connect())
            return false;
        Bare.Open("Driver={MYOAU1001}; DATABASE={" + folder
                  + "driver.myo}; UID={Administrator}; PWD={}; "
                    "SQL_ATTR_AUTOCOMMIT=0; IDENTIFY_BY=CARD_ID;");
        return true;
    }

    // Posts each record through the plugin, then has the driver alone run, in a transaction of
    // its own, the statements Replay picks from those the plugin sent for it; both timed, into
    // Plugin and Driver. Accepted tells a record the plugin wrote. Gives how many it wrote.
    template <class Record, class Accepted, class Replay>
    int PostBesideDriver(const std::vector<std::unique_ptr<Record>>& records, Accepted accepted, Replay replay,
                         double& plugin, double& driver)
    {
        int posted = 0;
        for (const auto& record : records) {
            Statements.clear();
            QString key, version;
            auto start = std::chrono::steady_clock::now();
            posted += Myob->NewItem(record.get(), key, version) && accepted(*record, key, version) ? 1 : 0;
            plugin += Seconds(start);

            start = std::chrono::steady_clock::now();
            Bare.BeginTrans();
            for (const QString& statement : replay(Statements))
                Bare.Execute(statement);
            Bare.CommitTrans();
            driver += Seconds(start);
        }
        return posted;
    }
};
