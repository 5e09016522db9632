#pragma once
// The MYOB plugin on a demo company file in a folder of its own: the stand-in program file, a
// local store, the plugin with PostingDelay 0 and every debug line kept.
//
//     TEST_F(MyobPlugin, Something) {
//         MakeCompany("NZ");            // AUS when not called
//         ASSERT_TRUE(Connect());       // Debug holds the lines
//         plugin->OpenView(...);
//     }
#include "Acct_Data.h"
#include "Acct_MYOB.h"
#include "Ado.h"
#include "CompanyDemo.h"
#include "CompanySchema.h"
#include "ImportRules.h"
#include "SqliteDb.h"
#include "TestSupport.h"
#include "VersionResourceWriter.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace myobfixture {

// While it lives, records of an import table pass every check of their rows and are then refused
// with ImportErrorID when the commit checks each record whole (as MYOB may refuse what the plugin
// cannot check before sending).
class TRefusedAtCommit {
public:
    TRefusedAtCommit(const QString& table, int importErrorID)
        : m_table(table), m_real(MyobDriver::FindImportRule(table))
    {
        MyobDriver::RegisterImportRule(table, std::make_shared<TRule>(m_real, importErrorID));
    }
    ~TRefusedAtCommit() { Mend(); }
    void Mend() { MyobDriver::RegisterImportRule(m_table, m_real); }

private:
    class TRule : public MyobDriver::ImportRule {
    public:
        TRule(std::shared_ptr<MyobDriver::ImportRule> real, int error) : m_real(std::move(real)), m_error(error) {}
        bool StartsRecord(const MyobDriver::ImportRow* previous, const MyobDriver::ImportRow& row) const override
        {
            return m_real->StartsRecord(previous, row);
        }
        bool RecordsSpanStatements() const override { return true; }
        void CheckRow(MyobDriver::ImportContext& ctx, const MyobDriver::ImportRow& row,
                      MyobDriver::ImportIssues& issues) override
        {
            m_real->CheckRow(ctx, row, issues);
        }
        void CheckRecord(MyobDriver::ImportContext&, const MyobDriver::ImportRecord&,
                         MyobDriver::ImportIssues& issues) override
        {
            issues.Error(m_error);
        }
        void ApplyRecord(MyobDriver::ImportContext& ctx, const MyobDriver::ImportRecord& record,
                         MyobDriver::ImportIssues& issues) override
        {
            m_real->ApplyRecord(ctx, record, issues);
        }

    private:
        std::shared_ptr<MyobDriver::ImportRule> m_real;
        int m_error;
    };
    QString m_table;
    std::shared_ptr<MyobDriver::ImportRule> m_real;
};

// The plugin with a driver name and a product answer the tests choose.
class TTestMYOB : public TAcctMYOB {
public:
    using TAcctMYOB::TAcctMYOB;
    QString ForcedDriver; // used instead of the name by version when set
    QString ForcedProduct; // the PRODUCT answer when set (a generic driver has no GetProductID())

    QVariant GetSystemSetting(const QString& name) override
    {
        if (!ForcedProduct.isEmpty() && name.trimmed().compare(QLatin1String("product"), Qt::CaseInsensitive) == 0)
            return ForcedProduct;
        return TAcctMYOB::GetSystemSetting(name);
    }

protected:
    QString DriverName(const QString& fileVersion, const QString& productVersion) override
    {
        return ForcedDriver.isEmpty() ? TAcctMYOB::DriverName(fileVersion, productVersion) : ForcedDriver;
    }
};

// Debian's SQLite ODBC driver by its library path; empty when it is not installed.
inline QString SqliteOdbcDriver()
{
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString& arch : lib.entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        const QString candidate = lib.filePath(arch + QStringLiteral("/odbc/libsqlite3odbc.so"));
        if (QFile::exists(candidate))
            return candidate;
    }
    return QString();
}

// The columns of one value group of an INSERT as the plugin builds it (names lower-cased, text
// values unquoted).
inline QMap<QString, QString> InsertedRow(const QString& statement, int row = 0)
{
    QMap<QString, QString> out;
    const qsizetype open = statement.indexOf(QLatin1Char('('));
    const qsizetype values = statement.indexOf(QLatin1String(") values ("));
    if (open < 0 || values < 0)
        return out;
    QStringList names;
    for (const QString& n : statement.mid(open + 1, values - open - 1).split(QLatin1Char(',')))
        names << n.trimmed().toLower();
    const QStringList groups = statement.mid(values).split(QStringLiteral("\n  )"));
    if (row >= groups.size() - 1)
        return out;
    QStringList cells;
    for (const QString& line : groups[row].split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("    ")))
            cells << line.mid(4);
    for (int i = 0; i < cells.size() && i < names.size(); ++i) {
        QString v = cells[i];
        if (i < cells.size() - 1 && v.endsWith(QLatin1Char(',')))
            v.chop(1);
        if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
            v = v.mid(1, v.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        out.insert(names[i], v);
    }
    return out;
}

// The named columns of a sent row, joined by "|"; "<absent>" for a column the row lacks.
inline QString Columns(const QMap<QString, QString>& row, const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << row.value(n, "<absent>");
    return out.join("|");
}

class MyobPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
        SetProgramPaths(folder, QStringLiteral("tarnwell"));
        program = folder + QStringLiteral("myobp.exe");
        WriteMyobProgramFile(program, QStringLiteral("19.0.1.0"), QStringLiteral("19.0 Australia"));
        store = std::make_unique<TAcctData>();
        store->Open(folder, folder, true, false, true);
        ASSERT_TRUE(store->Active()) << store->LastError().toStdString();
        NewPlugin();
    }

    void TearDown() override
    {
        plugin.reset();
        store.reset();
    }

    // A new plugin instance on the same store and company file (the old one is closed first).
    void NewPlugin()
    {
        plugin.reset();
        plugin = std::make_unique<TTestMYOB>(store.get());
        plugin->DataFile = company;
        plugin->Application = program;
        plugin->PostingDelay = 0;
        plugin->OnDebug = [this](TBaseClass*, const QString& msg) { debug << msg; };
    }

    // The demo company file of a region at Path (the plugin's DataFile unless given).
    void MakeCompany(const QString& region = QStringLiteral("AUS"), const QString& path = QString())
    {
        const QString file = path.isEmpty() ? folder + region + QStringLiteral(".myo") : path;
        if (!QFile::exists(file))
            MyobDriver::CreateDemoCompany(file, region);
        company = file;
        plugin->DataFile = file;
    }

    bool Connect()
    {
        if (company.isEmpty())
            MakeCompany();
        debug.clear();
        return plugin->Connect();
    }

    // Runs Sql directly on the company file; the plugin must not hold it open.
    void OnFile(const QString& sql, const QVariantList& params = {})
    {
        MyobDriver::SqliteDb db(company, MyobDriver::SqliteDb::OpenExisting);
        db.Exec(sql, params);
    }

    // Every row of a statement through the plugin, each as its fields' texts joined by "|".
    QStringList Rows(const QString& statement)
    {
        const std::unique_ptr<TDataSet> rows = plugin->OpenView(statement, QString(), QString());
        QStringList out;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QStringList fields;
            for (int i = 0; i < rows->FieldCount(); ++i)
                fields << rows->Fields(i)->AsString();
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }

    // The debug lines that start with Prefix.
    QStringList Lines(const QString& prefix) const
    {
        QStringList out;
        for (const QString& line : debug)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    // An INSERT of import_accounts rows (number, name) as the plugin builds it.
    QString AccountsInsert(const QList<QPair<QString, QString>>& rows)
    {
        const std::unique_ptr<TMemData> table = plugin->CreateMemData(QStringLiteral("import_accounts"));
        for (const auto& r : rows)
            table->AppendRow({r.first, r.second});
        return plugin->BuildInsertAll(table.get(), QStringLiteral("import_accounts"), QString());
    }

    QString ErrorsText() const { return ::ErrorsText(plugin->Errors()); }

    // The INSERT statements into Table that reached the log, in order.
    QStringList Inserts(const QString& table) const
    {
        return Lines(QStringLiteral("insert into ") + table + QStringLiteral(" ("));
    }

    // The one row a plugin statement selects, its fields joined by "|"; "<none>" without one.
    QString Row(const QString& statement)
    {
        const QStringList rows = Rows(statement);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.join(QStringLiteral(" / "));
    }

    QTemporaryDir dir;
    QString folder;
    QString program;
    QString company;
    std::unique_ptr<TAcctData> store;
    std::unique_ptr<TTestMYOB> plugin;
    QStringList debug;
};

} // namespace myobfixture
