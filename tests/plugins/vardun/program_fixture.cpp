/*
 * Runs a built program as a child process in a temporary folder of its own and reads back what it
 * left. SetUp must come first: it copies the program in under the given name, ships the other
 * files beside it, copies the demo data into vardun-data/ and fixes the demo/ profile path.
 * WriteSettings then writes the ini the program reads and Run starts it. Afterwards Log, Rows and
 * Vardun read its log file, the profile's store and the data folder.
 */
#include "program_fixture.h"
#include "TestSupport.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vardun_test {

void ProgramRun::SetUp()
{
    // An ASSERT in SetUp returns early, so on failure the paths below stay empty.
    ASSERT_TRUE(m_dir.isValid());
    m_app = m_dir.path() + "/";
    m_program = m_app + m_name;
    ASSERT_TRUE(QFile::copy(m_source, m_program));
    ShipFiles(m_app);
    m_data = m_app + "vardun-data/";
    CopyDemo(m_data);
    m_profile = m_app + "demo/";
}

void ProgramRun::WriteFile(const QString& path, const QString& text)
{
    // Parent folders are made first so a file can be written under a new subfolder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

void ProgramRun::WriteSettings(const QString& password, bool useODBC, const QString& more)
{
    // Lines end in CRLF and the password follows <ENC> as the Base64 of its Latin-1 bytes; More is
    // appended after these lines, so it must bring its own line ends and section headers.
    WriteFile(m_app + "Vardun.ini",
              QStringLiteral("[General]\r\nPath=%1\r\nUserName=admin\r\nPassword=<ENC>%2\r\nUseODBC=%3\r\n")
                      .arg(m_data, QString::fromLatin1(password.toLatin1().toBase64()))
                      .arg(useODBC ? 1 : 0)
                  + more);
}

int ProgramRun::Run()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run with no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_app);
    process.start(m_program, {"/PROCESS", "/PROFILE=demo"});
    // The wait is 120000 ms; on a timeout the process is killed and its standard error is not
    // kept.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return -1;
    }
    m_stdErr = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

QString ProgramRun::Log() const
{
    QFile file(m_app + m_name + ".log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList ProgramRun::Rows(const QString& sql)
{
    return SqliteRows(m_profile + "Tarnwell.db", sql);
}

QStringList ProgramRun::Vardun(const QString& statement)
{
    // A fresh provider is opened on the data folder for each call; each row's fields are read with
    // AsString and joined by "|".
    vardun::TVardunProvider vardun;
    vardun.Open(m_data);
    std::unique_ptr<TMemData> data = vardun.Select(statement);
    QStringList rows;
    for (data->First(); !data->Eof(); data->Next()) {
        QStringList columns;
        for (int i = 0; i < data->FieldCount(); ++i)
            columns << data->Fields(i)->AsString();
        rows << columns.join('|');
    }
    return rows;
}

} // namespace vardun_test
