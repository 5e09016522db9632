/*
 * Builds the folder in a new temporary directory and logs a server into it, then offers short
 * helpers that all go through that one server: raw statements on its engine, operations called by
 * name, and fields of a table's current row. SetUp must finish before any helper runs, since each
 * one uses m_server and the clock and operations set there.
 */
#pragma once
// A new Vardun data folder made by CreateVardunDataFolder, logged in, with a fixed clock
// (2026-12-12 10:00).
#include "VardunJobEntry.h"
#include "VardunSchema.h"
#include "VardunServer.h"
#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets gtest print a QString in a failure message as quoted text rather than as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vardun::test {

inline QDateTime FixedNow()
{
    return QDateTime(QDate(2026, 12, 12), QTime(10, 0));
}
inline const QString kUser = QStringLiteral("admin");
inline const QString kPassword = QStringLiteral("Test-Pass-1");

class VardunDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory cannot be made, SetUp stops here and the test fails before
        // touching any folder.
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + "/data/";
        CreateVardunDataFolder(m_folder, kUser, kPassword);
        // The folder is made with the mixed-case name and password, and the upper-cased forms are
        // what log in here.
        ASSERT_TRUE(m_server.vardun_init_ss(kUser.toUpper(), kPassword.toUpper(), m_folder, "QM"))
            << m_server.Lasterror().toStdString();
        // The clock is set after login, so date() and the dates stamped on new rows all read
        // FixedNow.
        m_server.Engine().SetClock(FixedNow);
        RegisterJobEntryOperations(m_server);
    }

    // Runs statements on the engine directly (fixture rows).
    void Exec(std::initializer_list<const char*> statements)
    {
        for (const char* s : statements)
            m_server.Engine().Execute(QString::fromUtf8(s));
    }
    QVariant Call(const char* method, QVariantList args = {})
    {
        return m_server.CallMethod(QString::fromLatin1(method), args);
    }
    QString Text(const char* alias, const char* column)
    {
        // Drops trailing spaces, so a padded character field compares equal to its plain text, for
        // example "GST".
        return VfpRTrim(m_server.Vardun_Read(alias, column).toString());
    }
    double Number(const char* alias, const char* column) { return m_server.Vardun_Read(alias, column).toDouble(); }
    QVariant Field(const QString& expression) { return m_server.Vardun_vfpfunc(expression); }

    QTemporaryDir m_dir;
    QString m_folder;
    TVardunServer m_server;
};

} // namespace vardun::test
