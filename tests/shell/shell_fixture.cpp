/*
 * Gives each test its own temporary program folder, points the program's paths and prompt at it,
 * and tracks the main windows and local data stores the test creates so TearDown can free them.
 * Start records which TAcctData direct children of the application appear while a window is built,
 * since those stores are not held by the window's unique_ptr; Stop and TearDown delete them. main
 * creates an offscreen application with the test edition before running the tests.
 */
#include "shell_fixture.h"
#include "CrashReport.h"
#include "TestApp.h"
#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>

// Lets gtest print QString values in failure messages, in quotes.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void ShellTest::SetUp()
{
    // A temporary folder that could not be made stops the test before any program path points at
    // it.
    ASSERT_TRUE(m_dir.isValid());
    SetProgramPaths(m_dir.path(), QStringLiteral("tarnwell"));
    SetPrompt(&m_prompt);
    ClearTerminateRequest();
}

void ShellTest::TearDown()
{
    // Windows are freed first, then the stores they used, so no window outlives its store.
    m_forms.clear();
    for (TAcctData* store : m_stores)
        delete store;
    m_stores.clear();
    // The prompt is a fixture member, so the program must stop referring to it before the fixture
    // is destroyed.
    SetPrompt(nullptr);
    ClearTerminateRequest();
}

TEdition ShellTest::TestEditionOf(const QString& source, const QString& target)
{
    TEdition edition;
    edition.SourcePluginName = source;
    edition.TargetPluginName = target;
    return edition;
}

TFormMain* ShellTest::Start(const QStringList& params, const TEdition& edition)
{
    // Stores are found as direct children of the application; comparing the lists before and after
    // picks out only the ones this window created.
    const auto before = QCoreApplication::instance()->findChildren<TAcctData*>(Qt::FindDirectChildrenOnly);
    m_forms.push_back(std::make_unique<TFormMain>(edition, ReadCommandLine(params)));
    for (TAcctData* store : QCoreApplication::instance()->findChildren<TAcctData*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(store))
            m_stores.push_back(store);
    return m_forms.back().get();
}

void ShellTest::Stop(TFormMain* form)
{
    // The store is read from the window, so it is fetched before the window is freed.
    TAcctData* store = form->LocalStore();
    for (auto it = m_forms.begin(); it != m_forms.end(); ++it)
        if (it->get() == form) {
            m_forms.erase(it);
            break;
        }
    for (auto it = m_stores.begin(); it != m_stores.end(); ++it)
        if (*it == store) {
            m_stores.erase(it);
            delete store;
            break;
        }
}

void ShellTest::WriteFile(const QString& name, const QString& text)
{
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QStringList ShellTest::Rows(TFormMain* form, const QString& sql)
{
    QStringList rows;
    QSqlQuery query(form->LocalStore()->Database());
    // A failed query is reported with its SQL but yields no rows instead of stopping the test.
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i)
            columns << query.value(i).toString();
        // e.g. a row holding "C1" and 2 becomes "C1|2".
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

int main(int argc, char** argv)
{
    // The platform must be chosen before the application object exists, since Qt reads it when the
    // application is constructed.
    UseOffscreenPlatform();
    // Exceptions that escape event handlers are reported while a test has a crash reporter.
    TApplication app(argc, argv);
    UseTestEdition();
    return RunTests(argc, argv);
}
