// Speed and memory of the platform stand-ins, each next to the plain Qt or standard-library
// way of doing the same work on the same data.
#include "DataSet.h"
#include "IniFile.h"
#include "Xml.h"
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Peak resident memory of the process since the last reset, in MB.
double PeakMB()
{
    // VmHWM is reported in kB. substr(6) drops the label, and stod skips the spaces and stops at "
    // kB". It returns 0 when no such line is found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Same parse as PeakMB, but VmRSS is the current resident size, not the peak.
double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The memory a piece of work needs, measured in a child process so that earlier benchmarks'
// peaks do not hide it: the growth of the peak resident size over the resident size at the start,
// and the growth of the resident size while the work's result is still held (work returns the
// resident size at that point), both in MB.
std::pair<double, double> PeakGrowthInChild(const std::function<double()>& work)
{
    // The pipe carries the two doubles from the child back to the parent. If it cannot be made,
    // both results are -1.
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0); // free heap left by earlier runs would otherwise hide the growth
        const double base = ResidentMB();
        const double held = work();
        // Both values are growth over the child's own starting resident size: the peak minus base,
        // and the size while the result was held minus base.
        const double result[2] = {PeakMB() - base, held - base};
        (void)!write(fds[1], result, sizeof result);
        // _exit skips atexit handlers and static destructors, so the child neither tears down the
        // shared fixtures nor flushes copied stdio buffers a second time.
        _exit(0);
    }
    // The parent keeps only the read end. If fork failed (pid < 0), the -1 defaults are returned
    // unread.
    close(fds[1]);
    double result[2] = {-1, -1};
    if (pid > 0) {
        (void)!read(fds[0], result, sizeof result);
        // Reaps the child so no zombie is left between benchmarks.
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return {result[0], result[1]};
}

void ReportMemory(benchmark::State& state, const std::function<double()>& work)
{
    // Runs the work once more in a child after the timed loop, so the memory counters do not
    // affect the timings.
    const auto [peak, held] = PeakGrowthInChild(work);
    state.counters["peak_MB"] = peak;
    state.counters["held_MB"] = held;
}

// ------------------------------------------------------------------------------------------------
// INI: 50 sections of 100 keys.

constexpr int IniSections = 50;
constexpr int IniKeysPerSection = 100;

// Writes 50 sections of 100 keys each, with CRLF line ends. The value numbers are s * 1000 + k, so
// Section3/Key7 holds "Value of key 3007".
struct IniFixture {
    QTemporaryDir dir;
    QString path;
    IniFixture()
    {
        path = dir.filePath("bench.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray text;
        for (int s = 0; s < IniSections; ++s) {
            text += "[Section" + QByteArray::number(s) + "]\r\n";
            for (int k = 0; k < IniKeysPerSection; ++k)
                text += "Key" + QByteArray::number(k) + "=Value of key " + QByteArray::number(s * 1000 + k) + "\r\n";
            text += "\r\n";
        }
        f.write(text);
    }
    // The function-local static builds the file once, on first use, and every INI benchmark shares
    // it.
    static IniFixture& Get()
    {
        static IniFixture fixture;
        return fixture;
    }
};

// Instantiated for TIniFile and TMemIniFile. Each iteration constructs the ini, so the time covers
// opening plus 5,000 reads.
template <class Ini>
void BM_IniOpenAndReadEveryKey(benchmark::State& state)
{
    IniFixture& fx = IniFixture::Get();
    QStringList sections, keys;
    for (int s = 0; s < IniSections; ++s)
        sections << QStringLiteral("SECTION%1").arg(s); // looked up in another letter case
    for (int k = 0; k < IniKeysPerSection; ++k)
        keys << QStringLiteral("key%1").arg(k);
    // Summing the value lengths keeps the reads from being optimized away.
    qsizetype total = 0;
    for (auto _ : state) {
        Ini ini(fx.path);
        for (const QString& s : sections)
            for (const QString& k : keys)
                total += ini.ReadString(s, k, QString()).size();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * IniSections * IniKeysPerSection);
}
BENCHMARK_TEMPLATE(BM_IniOpenAndReadEveryKey, TIniFile)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_IniOpenAndReadEveryKey, TMemIniFile)->Unit(benchmark::kMillisecond);

void BM_IniReadOneKeyOfOpenFile(benchmark::State& state)
{
    // The file is opened once, outside the loop, so only the single lookup is timed.
    TIniFile ini(IniFixture::Get().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString("Section25", "Key50", QString()));
}
BENCHMARK(BM_IniReadOneKeyOfOpenFile);

void BM_IniWriteOneKeyThrough(benchmark::State& state)
{
    IniFixture& fx = IniFixture::Get();
    // Writes go to a copy so the shared fixture stays unchanged. QFile::copy does not overwrite,
    // hence the remove first.
    const QString copy = fx.dir.filePath("write.ini");
    QFile::remove(copy);
    QFile::copy(fx.path, copy);
    TIniFile ini(copy);
    int i = 0;
    // ++i writes a different value on every iteration.
    for (auto _ : state)
        ini.WriteInteger("Section25", "Key50", ++i);
}
BENCHMARK(BM_IniWriteOneKeyThrough)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------------------------
// XML: about 1 MB of record-like elements.

struct XmlFixture {
    QString text;
    XmlFixture()
    {
        TXmlDocument doc;
        doc.Root().SetName("RECORDS");
        int n = 0;
        // Adds 100 records at a time, then re-serializes the whole document, until the text
        // reaches 1,048,576 QChars (not bytes).
        while (text.size() < 1024 * 1024) {
            for (int batch = 0; batch < 100; ++batch, ++n) {
                TXmlElement* r = doc.Root().Add("TINVOICE");
                r->Add("INVOICEID", QString::number(100000 + n));
                // The value holds &, <, > and quotes, so escaping is exercised on load and save.
                r->Add("DESCRIPTION", QStringLiteral("Nuts & bolts <M6> for \"site\" %1").arg(n));
                r->Add("CUSTOMERID", QStringLiteral("C%1").arg(n % 977));
                r->Add("DATE", QStringLiteral("2024-03-05 14:07:09.250"));
                r->Add("EXTOTAL", QString::number(n * 1.25));
                // Every tenth record has a CRLF value, and the rest have empty NOTES.
                r->Add("NOTES", n % 10 == 0 ? QStringLiteral("line one\r\nline two") : QString());
                // A whitespace-only value.
                r->Add("PADDING", QStringLiteral("  "));
                TXmlElement* line = r->Add("LINE");
                line->Add("QTY", QString::number(n % 7));
                line->Add("PRICE", QStringLiteral("9.95"));
            }
            text = doc.SaveToString();
        }
    }
    static XmlFixture& Get()
    {
        static XmlFixture fixture;
        return fixture;
    }
};

void BM_XmlLoadFromString(benchmark::State& state)
{
    const QString& text = XmlFixture::Get().text;
    // The same lambda is timed and is then run in the child. It returns the resident size while
    // doc is still alive, which becomes the held_MB figure.
    auto work = [&] {
        TXmlDocument doc;
        doc.LoadFromString(text);
        benchmark::DoNotOptimize(doc.Root().Count());
        return ResidentMB();
    };
    for (auto _ : state)
        work();
    // Bytes are counted as the UTF-8 size of the text, not its QChar count.
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    ReportMemory(state, work);
}
BENCHMARK(BM_XmlLoadFromString)->Unit(benchmark::kMillisecond);

// One start tag with Range(0) attributes: the time per attribute stays the same from a thousand to
// a hundred thousand (a reader that searches the attributes before each one takes a hundred times
// as long per attribute at the top).
void BM_XmlManyAttributes(benchmark::State& state)
{
    // Each attribute value holds an entity, so unescaping is part of the per-attribute cost.
    const int count = int(state.range(0));
    QString text = QStringLiteral("<R");
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" a%1=\"v &amp; %1\"").arg(i);
    text += QStringLiteral("/>");
    for (auto _ : state) {
        TXmlDocument doc;
        doc.LoadFromString(text);
        benchmark::DoNotOptimize(doc.Root().AttributeCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_XmlManyAttributes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// Baseline: one pass of Qt's stream reader that builds no tree. A reader error returns -1, which
// makes the loop skip with an error.
void BM_PlainQXmlStreamReaderPass(benchmark::State& state)
{
    const QString& text = XmlFixture::Get().text;
    auto work = [&] {
        QXmlStreamReader reader(text);
        qsizetype seen = 0;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: seen += reader.name().size(); break;
            case QXmlStreamReader::Characters: seen += reader.text().size(); break;
            default: break;
            }
        }
        benchmark::DoNotOptimize(seen);
        return reader.hasError() ? -1.0 : ResidentMB();
    };
    for (auto _ : state)
        if (work() < 0)
            state.SkipWithError("reader error");
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    ReportMemory(state, work);
}
BENCHMARK(BM_PlainQXmlStreamReaderPass)->Unit(benchmark::kMillisecond);

void BM_XmlSaveToString(benchmark::State& state)
{
    // The document is loaded once outside the loop; only SaveToString is timed, and size comes
    // from the last pass.
    TXmlDocument doc;
    doc.LoadFromString(XmlFixture::Get().text);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString out = doc.SaveToString();
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_XmlSaveToString)->Unit(benchmark::kMillisecond);

// Writes each element's name, its value as character data when not empty, and then its children
// depth-first. Attributes are not written.
void WriteWithQt(QXmlStreamWriter& w, const TXmlElement& e)
{
    w.writeStartElement(e.Name());
    if (!e.Value().isEmpty())
        w.writeCharacters(e.Value());
    for (int i = 0; i < e.Count(); ++i)
        WriteWithQt(w, *e.Item(i));
    w.writeEndElement();
}

void BM_PlainQXmlStreamWriterPass(benchmark::State& state)
{
    TXmlDocument doc;
    doc.LoadFromString(XmlFixture::Get().text);
    qsizetype size = 0;
    for (auto _ : state) {
        QString out;
        QXmlStreamWriter w(&out);
        // Indented output with two spaces, for comparison with SaveToString's formatted text.
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(2);
        WriteWithQt(w, doc.Root());
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PlainQXmlStreamWriterPass)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------------------
// Tables: 1,000,000 rows of 10 fields.

constexpr int Rows = 1000000;
constexpr int Width = 10;

// Ten values in the field order of DefineFields. For example, i = 5 gives ID 5, "Bob", 2.5, Due
// 45361, true, Qty 5, "CODE", the memo, 45356.25 and Price 6.25. The static strings let every row
// share one copy through Qt's implicit sharing.
QVariantList RowValues(int i)
{
    static const QString names[4] = {"Alice", "Bob", "Carol", "Dave"};
    static const QString code = QStringLiteral("CODE");
    static const QString memo = QStringLiteral("A memo line");
    return {qint64(i),       names[i % 4], i * 0.5, 45356.0 + i % 365, bool(i % 2),
            qint64(i % 100), code,         memo,    45356.25,          i * 1.25};
}

// The field order must match the positions of the values RowValues returns.
void DefineFields(TMemData& t)
{
    t.AddField("ID", ftInteger);
    t.AddField("Name", ftString, 30);
    t.AddField("Amount", ftFloat);
    t.AddField("Due", ftDate);
    t.AddField("Paid", ftBoolean);
    t.AddField("Qty", ftInteger);
    t.AddField("Code", ftString, 10);
    t.AddField("Memo", ftMemo);
    t.AddField("Created", ftDateTime);
    t.AddField("Price", ftCurrency);
}

void BM_MemDataAppendRows(benchmark::State& state)
{
    // Appends each row as one value list, with no per-field calls.
    auto work = [] {
        TMemData t;
        DefineFields(t);
        t.Open();
        for (int i = 0; i < Rows; ++i)
            t.AppendRow(RowValues(i));
        benchmark::DoNotOptimize(t.RecordCount());
        return ResidentMB();
    };
    for (auto _ : state)
        work();
    state.SetItemsProcessed(state.iterations() * Rows);
    ReportMemory(state, work);
}
BENCHMARK(BM_MemDataAppendRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemDataAppendEditPost(benchmark::State& state)
{
    auto work = [] {
        TMemData t;
        DefineFields(t);
        t.Open();
        // The field pointers are fetched once, so the loop times only Append, the ten SetValue
        // calls and Post for each row.
        std::vector<TField*> fields;
        for (int f = 0; f < Width; ++f)
            fields.push_back(t.Fields(f));
        for (int i = 0; i < Rows; ++i) {
            const QVariantList values = RowValues(i);
            t.Append();
            for (int f = 0; f < Width; ++f)
                fields[size_t(f)]->SetValue(values[f]);
            t.Post();
        }
        benchmark::DoNotOptimize(t.RecordCount());
        return ResidentMB();
    };
    for (auto _ : state)
        work();
    state.SetItemsProcessed(state.iterations() * Rows);
    ReportMemory(state, work);
}
BENCHMARK(BM_MemDataAppendEditPost)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainVectorAppendRows(benchmark::State& state)
{
    auto work = [] {
        // Plain baseline: one flat vector where field f of row r sits at r * Width + f.
        std::vector<QVariant> table;
        for (int i = 0; i < Rows; ++i) {
            const QVariantList values = RowValues(i);
            table.insert(table.end(), values.begin(), values.end());
        }
        benchmark::DoNotOptimize(table.size());
        return ResidentMB();
    };
    for (auto _ : state)
        work();
    state.SetItemsProcessed(state.iterations() * Rows);
    ReportMemory(state, work);
}
BENCHMARK(BM_PlainVectorAppendRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MemDataScanRows(benchmark::State& state)
{
    // The table is filled once, outside the timing; each iteration scans every value and sums its
    // type id.
    TMemData t;
    DefineFields(t);
    t.Open();
    for (int i = 0; i < Rows; ++i)
        t.AppendRow(RowValues(i));
    std::vector<TField*> fields;
    for (int f = 0; f < Width; ++f)
        fields.push_back(t.Fields(f));
    for (auto _ : state) {
        qint64 sum = 0;
        for (t.First(); !t.Eof(); t.Next())
            for (TField* f : fields)
                sum += f->Value().typeId();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_MemDataScanRows)->Unit(benchmark::kMillisecond);

void BM_MemDataScanTypedGetters(benchmark::State& state)
{
    TMemData t;
    DefineFields(t);
    t.Open();
    for (int i = 0; i < Rows; ++i)
        t.AppendRow(RowValues(i));
    // The four fields are looked up by name once. The loop then reads them through the typed
    // getters instead of QVariant values.
    TField* id = t.FieldByName("ID");
    TField* name = t.FieldByName("Name");
    TField* amount = t.FieldByName("Amount");
    TField* due = t.FieldByName("Due");
    for (auto _ : state) {
        double sum = 0;
        qsizetype chars = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += id->AsInteger() + amount->AsFloat() + due->AsDateTime();
            chars += name->AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_MemDataScanTypedGetters)->Unit(benchmark::kMillisecond);

void BM_PlainVectorScanRows(benchmark::State& state)
{
    std::vector<QVariant> table;
    for (int i = 0; i < Rows; ++i) {
        const QVariantList values = RowValues(i);
        table.insert(table.end(), values.begin(), values.end());
    }
    for (auto _ : state) {
        qint64 sum = 0;
        // The same flat indexing as the fill, r * Width + f, which visits the values in storage
        // order.
        for (size_t r = 0; r < size_t(Rows); ++r)
            for (size_t f = 0; f < size_t(Width); ++f) {
                const QVariant v = table[r * Width + f];
                sum += v.typeId();
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_PlainVectorScanRows)->Unit(benchmark::kMillisecond);

}

// A single main runs every benchmark registered in this file.
BENCHMARK_MAIN();
