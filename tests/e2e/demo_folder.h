#pragma once
// The demo of scripts/demo-setup made for a test: its program folder App (the program, its files,
// its settings and the demo profile) and the data of both systems in Data.
#include "TestSupport.h"
#include "VardunProvider.h"
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Fresh makes the demo anew over an earlier one. A failure is the caller's fatal failure.
inline void MakeDemoFolder(const QString& app, const QString& data, bool fresh = false)
{
    QStringList args{TW_DEMO_SETUP, "--build", TW_BUILD_DIR, "--program-dir", app, "--data-dir", data};
    if (fresh)
        args << "--fresh";
    QProcess setup;
    setup.start("bash", args);
    ASSERT_TRUE(setup.waitForFinished(120000));
    ASSERT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    ASSERT_EQ(QString::fromUtf8(setup.readAllStandardOutput()).trimmed(), "made");
}

struct RunResult {
    int exitCode = -1;
    bool killed = false; // ended by a signal
    QString stdErr;
};

// A test on a demo of its own: /PROCESS runs on its demo profile, and what they leave in the log,
// in MYOB, in Vardun and in the local store.
class DemoRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = m_dir.filePath("app") + "/";
        m_data = m_dir.filePath("data") + "/";
        MakeDemoFolder(m_app, m_data);
    }

    // One /PROCESS run on the demo profile; Environment adds variables (the kill point).
    RunResult Run(const QMap<QString, QString>& environment = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_app);
        m_logSize = QFileInfo(m_app + "tarnwell.log").size();
        process.start(m_app + "tarnwell", {"/PROCESS", "/PROFILE=demo"});
        RunResult result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the run did not end";
            return result;
        }
        result.killed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.stdErr = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The last run's part of the log file, without times and sources.
    QStringList LastLog() const
    {
        QFile file(m_app + "tarnwell.log");
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logSize))
            return {};
        QStringList messages;
        for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
            messages << line.mid(24 + 21);
        return messages;
    }

    // The number of records the last run posted, from its log.
    int LastPosted() const
    {
        static const QRegularExpression totals("^Processing cycle ended : (\\d+) posted");
        for (const QString& line : LastLog())
            if (const auto m = totals.match(line); m.hasMatch())
                return m.captured(1).toInt();
        return -1;
    }

    QStringList Myob(const QString& sql) const { return SqliteRows(m_data + "company.myo", sql); }
    QStringList Store(const QString& sql) const { return SqliteRows(m_app + "demo/Tarnwell.db", sql); }

    // Rows of a Vardun statement, trimmed columns joined by "|".
    QStringList Vardun(const QString& statement) const
    {
        vardun::TVardunProvider vardun;
        vardun.Open(m_data + "vardun/");
        std::unique_ptr<TMemData> data = vardun.Select(statement);
        QStringList rows;
        for (data->First(); !data->Eof(); data->Next()) {
            QStringList columns;
            for (int i = 0; i < data->FieldCount(); ++i)
                columns << data->Fields(i)->AsString().trimmed();
            rows << columns.join('|');
        }
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_app, m_data;
    qint64 m_logSize = 0;
};
