#pragma once
// A program with the Vardun plugin run with /PROCESS /PROFILE=demo in a program folder of its own,
// beside a copy of the demo data folder, as a user runs it unattended.
//
//     class SinkRun : public ProgramRun {
//     protected:
//         SinkRun() : ProgramRun(TW_SINK_PROGRAM, "tarnwell_vardun_sink") {}
//     };
//     WriteSettings(kPassword, true);
//     ASSERT_EQ(Run(), 0);
//     Rows("SELECT Message FROM ActLog");      // the profile's store
//     Vardun("select posted from invoices");   // the data folder
#include "vardun_fixture.h"

namespace vardun_test {

class ProgramRun : public ::testing::Test {
protected:
    // Program: the built program, copied in as Name.
    ProgramRun(const QString& program, const QString& name) : m_source(program), m_name(name) {}
    void SetUp() override;

    void WriteFile(const QString& path, const QString& text);
    // Vardun.ini; More holds further lines of the file, after the [General] section's own.
    void WriteSettings(const QString& password, bool useODBC, const QString& more = QString());
    // The exit code, -1 when the program did not end within two minutes.
    int Run();
    QString Log() const;
    // Rows of a query on the profile's store, and of a select on the Vardun data folder; columns
    // joined by "|".
    QStringList Rows(const QString& sql);
    QStringList Vardun(const QString& statement);

    QTemporaryDir m_dir;
    QString m_source, m_name;
    QString m_app, m_program, m_data, m_profile, m_stdErr;
};

} // namespace vardun_test
