// The data file itself: an empty, damaged or foreign file is named and left as it is, and every
// index tag of the schema is an index that the per-record reads use, also in a folder made before.
#include "DataFolderFixture.h"
#include "VardunProvider.h"
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace vardun::test {
namespace {

// Returns an empty array when the file cannot be opened, so a file that is missing and a file that
// is empty compare alike.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates first, so the file holds exactly these bytes; the asserts fail the test if the file
// cannot be opened or written in full.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct BadFileCase {
    const char* name;
    const char* message; // %1 = the file's path
};

// Each name picks how SetUp builds the data file. Each message is the prefix that both the login
// error and the provider's exception must start with. The "damaged" prefix ends at the colon
// because SQLite's own text follows it.
const BadFileCase kBadFiles[] = {
    {"empty", "The Vardun data file %1 is empty"},
    {"garbage", "The Vardun data file %1 is damaged: file is not a database"},
    {"foreign", "%1 is not a Vardun data file"},
    {"damaged", "The Vardun data file %1 is damaged: "}, // followed by SQLite's words
};

// Each case is a folder that holds only the data file, in one of four bad states.
class VardunBadDataFile : public ::testing::TestWithParam<BadFileCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + "/data/";
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The path is built from the engine's own file name, so login and the provider look at
        // this exact file.
        m_file = m_folder + TVardunEngine::DatabaseFileName;
        const QString kind = QString::fromLatin1(GetParam().name);
        if (kind == "empty") {
            WriteBytes(m_file, {});
        } else if (kind == "garbage") {
            // 8192 bytes with no SQLite header, which SQLite rejects as not a database.
            WriteBytes(m_file, QByteArray(8192, 'x'));
        } else if (kind == "foreign") {
            // A valid SQLite database with an unrelated table: SQLite opens it, so only the Vardun
            // check can refuse it, and the byte comparison shows the row was kept.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(m_file.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(a TEXT); INSERT INTO notes VALUES('keep me');", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        } else {
            // A real folder whose file is then damaged. The first 4096 bytes are kept, so the file
            // still starts like a database.
            CreateVardunDataFolder(m_folder, kUser, kPassword);
            // Everything after the header page overwritten.
            QByteArray bytes = FileBytes(m_file);
            // The file must reach well past the kept bytes, so there are pages left to overwrite.
            ASSERT_GT(bytes.size(), 8192);
            // Overwrites from offset 4096 to the end with the same number of bytes, so the file
            // keeps its size.
            bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, char(0xA5)));
            WriteBytes(m_file, bytes);
        }
    }
    // The path goes into the message with native separators, as the error text names it, for
    // example with backslashes on Windows.
    QString Expected() const { return QString::fromLatin1(GetParam().message).arg(QDir::toNativeSeparators(m_file)); }

    QTemporaryDir m_dir;
    QString m_folder, m_file;
};

TEST_P(VardunBadDataFile, IsNamedAndLeftAsItIs)
{
    // The bytes and the file listing are taken before any open, to show afterwards that nothing
    // was written and no side file was left.
    const QByteArray before = FileBytes(m_file);
    const QStringList listing = QDir(m_folder).entryList(QDir::Files);

    TVardunServer server;
    EXPECT_FALSE(server.vardun_init_ss(kUser.toUpper(), kPassword.toUpper(), m_folder, "QM"));
    EXPECT_TRUE(server.Lasterror().startsWith(Expected())) << server.Lasterror().toStdString();
    // After a failed login the server refuses queries instead of working on a half-open file.
    EXPECT_THROW(server.Vardun_Query("select * from customer"), EVardunError);
    TVardunProvider provider;
    // The provider must throw; if Open returns, the test records a failure and goes on to the
    // checks below.
    try {
        provider.Open(m_folder);
        ADD_FAILURE() << "the provider opened it";
    } catch (const EVardunError& e) {
        EXPECT_TRUE(e.Message().startsWith(Expected())) << e.Message().toStdString();
    }
    // A failed open leaves the provider inactive.
    EXPECT_FALSE(provider.Active());

    EXPECT_EQ(FileBytes(m_file), before);
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), listing);
}

// Test names come from the case names, for example
// Vardun/VardunBadDataFile.IsNamedAndLeftAsItIs/foreign.
INSTANTIATE_TEST_SUITE_P(Vardun, VardunBadDataFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The query plan's steps of a statement, as SQLite reports them.
QStringList Plan(TVardunEngine& engine, const QString& statement)
{
    // Parses the statement and compiles it to SQLite SQL, binding the compiler's parameters. It
    // prefixes EXPLAIN QUERY PLAN and collects column 3, the detail text of each plan step.
    const TStatement st = ParseStatement(statement);
    TCompiler comp(engine, false);
    std::vector<TVfpColumn> columns;
    const QString sql = comp.Select(*st.Query, columns);
    sqlite3_stmt* s = engine.Prepare("EXPLAIN QUERY PLAN " + sql);
    engine.BindAll(s, comp.Params);
    QStringList steps;
    while (engine.StepRow(s))
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
    // Resets the statement once the last row has been read.
    sqlite3_reset(s);
    return steps;
}

// A step such as "SCAN invdet" reads the whole table. "SEARCH invdet USING INDEX invdet__invnumber
// (invnumber=?)" does not, and neither does a SCAN that names an index.
bool ScansATable(const QStringList& plan)
{
    for (const QString& step : plan)
        if (step.startsWith("SCAN ") && !step.contains("INDEX"))
            return true;
    return false;
}

// One record's rows, as the plugin reads them for an invoice, a job, an order, a receipt or a card.
const char* const kPerRecordReads[] = {
    "select * from invdet where invnumber=101",
    "select sv.productid, sv.accno, sv.descrip, sv.qty, product.prodtype as prodtype from sevdetl sv left outer join "
    "product on sv.productid = product.productid where (sv.invnumber=101) and (sv.quote#.t.)",
    "select * from time where invnumber=101",
    "select max(invdate) as invdate from invoices where servcardid=5",
    "select * from sevdetl where servcardid=5 order by seq",
    "select * from sevitems where servcardid=5",
    "select * from time where servcardid=5",
    "select servcardid,stage,0 as varno,descrip from stages where servcardid=5 union "
    "select servcardid,stage,varno,descrip from variatio where servcardid=5",
    "select * from stagecc where servcardid=5 and costcentre=\"MAT\"",
    "select * from assignment where servcardid=5",
    "select * from cash where payseq==\"1\" order by invnumber",
    "select * from ordet where orderno==\"1001      \" order by seq",
    "select * from ordet where sinvseq=3",
    "select * from suppinv where sinvno==\"B1001\" and supplier==\"S001\"",
    "select * from contacts where customerid==PADR(\"C001\",LEN(customerid))",
    "select * from maindetl where mainseq=1 and siteseq=1",
    "select * from mainsite where mainseq=1 and customerid==PADR(\"C001\",LEN(customerid))",
    "select * from schedule where siteseq=1 and schedtype==PADR(\"ANNUAL\",LEN(schedtype))",
    "select * from schitems where schedseq=1 and itemseq=1",
    "select * from itemctr where (itemseq=1) and (servcardid=1)",
    "select * from multisched where servcardid=1",
    "select * from producti where productid==PADR(\"P100\",LEN(productid))",
};

TEST_F(VardunDataFolder, PerRecordReadsUseAnIndex)
{
    // On failure the message shows the statement and its plan, one step per line.
    for (const char* read : kPerRecordReads) {
        const QStringList plan = Plan(m_server.Engine(), QString::fromLatin1(read));
        EXPECT_FALSE(ScansATable(plan)) << read << "\n  " << plan.join("\n  ").toStdString();
    }
}

// A folder made before the tags: its tables get them at the next login or provider open.
TEST_F(VardunDataFolder, AFolderWithoutTheTagsGetsThemWhenItOpens)
{
    // Each pair is an index named "<table>__<tag>" and its row in _vfp_tags. Both are removed, so
    // the folder looks like one made before those tags.
    const struct {
        const char* table;
        const char* tag;
    } dropped[] = {{"invdet", "invnumber"}, {"time", "invnumber"}, {"ordet", "orderno"}, {"cash", "payseq"}};
    // Works on a bare engine, with no login, as an older folder would be left on disk.
    auto dropTags = [&] {
        TVardunEngine old;
        old.Open(m_folder);
        for (const auto& d : dropped) {
            old.Run(QStringLiteral("DROP INDEX \"%1__%2\"").arg(d.table, d.tag));
            old.Run(QStringLiteral("DELETE FROM _vfp_tags WHERE tbl=?1 AND name=?2"),
                    {QString::fromLatin1(d.table), QString::fromLatin1(d.tag)});
        }
        // Shows that the drop took effect: the same read now scans invdet.
        EXPECT_TRUE(ScansATable(Plan(old, "select * from invdet where invnumber=101")));
    };
    // invnumber is numeric, so its literal is 1. The other tags are character fields and get "1".
    auto hasTags = [&](TVardunEngine& engine) {
        for (const auto& d : dropped) {
            EXPECT_NE(engine.Table(d.table).Tag(d.tag), nullptr) << d.table;
            EXPECT_FALSE(ScansATable(Plan(engine,
                                          QStringLiteral("select * from %1 where %2=%3")
                                              .arg(d.table, d.tag, QString(d.tag) == "invnumber" ? "1" : "\"1\""))))
                << d.table;
        }
    };
    // The fixture's engine is closed first, so only one engine has the file open while the tags
    // are dropped.
    m_server.Engine().Close();
    dropTags();
    TVardunServer server;
    ASSERT_TRUE(server.vardun_init_ss(kUser.toUpper(), kPassword.toUpper(), m_folder, "QM"));
    hasTags(server.Engine());
    // Closed again so that the second drop and the provider open start from the file alone.
    server.Engine().Close();

    // The tags are dropped once more, so the provider open has to add them on its own.
    dropTags();
    TVardunProvider provider;
    provider.Open(m_folder);
    hasTags(provider.Engine());
    // An ordered open by a new tag works as by any other.
    EXPECT_EQ(provider.Engine().Query("select * from ordet where orderno==\"1001\"").Rows.size(), 0u);
}

} // namespace
} // namespace vardun::test
