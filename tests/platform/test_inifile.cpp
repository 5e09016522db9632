/*
 * Tests the settings-file classes. A TIniFile sees changes made to its file by other objects or
 * programs between its calls. Its writes go to disk at once and keep every other line, comment and
 * spelling. TMemIniFile holds the lines in memory and writes them only on UpdateFile. Names
 * compare without letter case and with blanks trimmed, values are trimmed when read, the first of
 * a repeated section or key wins, and written files use CR LF and UTF-8.
 */
#include "Errors.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The fixture gives each test a fresh temporary folder, removed with the fixture, and a
// settings.ini path that does not exist until a test writes it.
class PlatformIniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("settings.ini");
    }
    // Writes the bytes unchanged, with no encoding or line-end conversion, so a test can plant
    // exact file contents; the name defaults to the fixture's path.
    void WriteRaw(const QByteArray& bytes, const QString& name = QString())
    {
        QFile f(name.isEmpty() ? path : name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Returns an empty array when the file is missing, so a test can check that nothing was
    // written.
    QByteArray ReadRaw()
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The sample mixes CR LF and LF endings, padded names and values, a value holding "=", an empty
// value, comments, a key repeated in another case, a line without "=", and, after a blank line, a
// section repeated in another case.
const QByteArray Sample = "; settings written by hand\r\n"
                          "[General]\r\n"
                          "Name = Main Office \r\n"
                          "path=C:\\data=old\r\n"
                          "Empty=\r\n"
                          "; a comment line\r\n"
                          "Count=42\r\n"
                          "count=99\r\n"
                          "\r\n"
                          "[ Conduits ]\n"
                          "Invoice=1\n"
                          "Customer=0\n"
                          "~ spaced key=~value\n"
                          "NoEqualsLine\n"
                          "\n"
                          "[general]\r\n"
                          "Late=in a repeated section\r\n";
}

TEST_F(PlatformIniFile, LookupIgnoresLetterCaseAndTrimsValues)
{
    WriteRaw(Sample);
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // The first Count wins over count=99, and nothing is read from the later [general] section.
    // Comment lines and lines without "=" are never keys.
    const Case cases[] = {
        {"General", "Name", "Main Office"},
        {"GENERAL", "NAME", "Main Office"},
        {"general", "name", "Main Office"},
        {"General", "Path", "C:\\data=old"}, // "=" splits at its first occurrence
        {"General", "Empty", ""}, // present but empty is not the default
        {"General", "Count", "42"}, // the first of a repeated key
        {"General", "Late", "<default>"}, // a repeated section is not read
        {"conduits", "invoice", "1"},
        {" Conduits ", " Invoice ", "1"}, // names are trimmed like the file's
        {"Conduits", "~ SPACED KEY", "~value"},
        {"Conduits", "NoEqualsLine", "<default>"},
        {"Missing", "Name", "<default>"},
        {"General", "Missing", "<default>"},
        {"General", "; a comment line", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // An empty value still counts as present.
    EXPECT_TRUE(ini.ValueExists("GENERAL", "empty"));
    EXPECT_FALSE(ini.ValueExists("General", "missing"));
    EXPECT_TRUE(ini.SectionExists("CONDUITS"));
    EXPECT_FALSE(ini.SectionExists("Nothing"));
}

TEST_F(PlatformIniFile, SectionsAndKeysComeInFileOrder)
{
    WriteRaw(Sample);
    TIniFile ini(path);
    // Each section is listed once, under the spelling first met. Key lists hold the first of each
    // repeated key and skip comments and lines without "=".
    EXPECT_EQ(ini.ReadSections(), QStringList({"General", "Conduits"}));
    EXPECT_EQ(ini.ReadSection("general"), QStringList({"Name", "path", "Empty", "Count"}));
    EXPECT_EQ(ini.ReadSectionValues("GENERAL"),
              QStringList({"Name=Main Office", "path=C:\\data=old", "Empty=", "Count=42"}));
    EXPECT_EQ(ini.ReadSection("Conduits"), QStringList({"Invoice", "Customer", "~ spaced key"}));
    EXPECT_EQ(ini.ReadSection("Missing"), QStringList());
    EXPECT_EQ(ini.ReadSectionValues("Missing"), QStringList());
}

TEST_F(PlatformIniFile, WritesGoThroughAndKeepEverythingElse)
{
    WriteRaw(Sample);
    {
        TIniFile ini(path);
        // Replacing a value writes key=value without padding but keeps the file's spelling of the
        // key. A new key goes after the section's last line, before the blank lines that end it.
        // An unknown section is appended at the end of the file. Every line, including the LF
        // ones, is written back with CR LF.
        ini.WriteString("GENERAL", "name", "Branch"); // in place, keeps the file's spelling
        ini.WriteString("General", "NewKey", " padded "); // appended to its section
        ini.WriteInteger("conduits", "Receipt", 1); // before the blank line that ends it
        ini.WriteString("Added", "Key", "v"); // a new section at the end
        EXPECT_EQ(QString::fromUtf8(ReadRaw()),
                  "; settings written by hand\r\n"
                  "[General]\r\n"
                  "Name=Branch\r\n"
                  "path=C:\\data=old\r\n"
                  "Empty=\r\n"
                  "; a comment line\r\n"
                  "Count=42\r\n"
                  "count=99\r\n"
                  "NewKey= padded \r\n"
                  "\r\n"
                  "[ Conduits ]\r\n"
                  "Invoice=1\r\n"
                  "Customer=0\r\n"
                  "~ spaced key=~value\r\n"
                  "NoEqualsLine\r\n"
                  "Receipt=1\r\n"
                  "\r\n"
                  "[general]\r\n"
                  "Late=in a repeated section\r\n"
                  "[Added]\r\n"
                  "Key=v\r\n");
    }
    TIniFile again(path);
    // Reading trims the blanks the value was written with.
    EXPECT_EQ(again.ReadString("general", "newkey", ""), "padded");
    EXPECT_EQ(again.ReadSection("Added"), QStringList({"Key"}));
}

TEST_F(PlatformIniFile, FirstWriteCreatesTheFile)
{
    TIniFile ini(path);
    // Constructing the object does not create the file, and reads from a missing file give the
    // defaults.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ini.ReadString("A", "B", "def"), "def");
    // The first write creates the file holding just this section and key.
    ini.WriteString("Profiles", ".", "20240305140709250");
    EXPECT_EQ(ReadRaw(), QByteArray("[Profiles]\r\n.=20240305140709250\r\n"));
}

TEST_F(PlatformIniFile, TypedValues)
{
    WriteRaw("[T]\r\n"
             "one=1\r\nzero=0\r\nminus=-1\r\ntwo=2\r\nhex=$1F\r\nhex2=0x10\r\nword=true\r\nblank=\r\n"
             "float=1.5\r\nfloatint=3\r\ncomma=1,5\r\nbig=99999999999\r\nspaced=  7  \r\n");
    TIniFile ini(path);
    // ReadInteger takes whole numbers with blanks and "$" or "0x" hex. It gives the default for
    // words, blank values, fractions, commas and values past 32 bits. ReadBool reads that integer
    // as true unless it is 0. ReadFloat takes period decimals but not hex or commas.
    struct Case {
        const char* key;
        int asInt;
        bool asBool;
        double asFloat;
    };
    // Defaults used below: integer -5, Boolean the one given per read, float -2.5.
    const Case cases[] = {
        {"one", 1, true, 1},      {"zero", 0, false, 0},       {"minus", -1, true, -1},
        {"two", 2, true, 2},      {"hex", 31, true, -2.5},     {"hex2", 16, true, -2.5},
        {"word", -5, true, -2.5}, {"blank", -5, true, -2.5},   {"float", -5, true, 1.5},
        {"floatint", 3, true, 3}, {"comma", -5, true, -2.5},   {"big", -5, true, 99999999999.0},
        {"spaced", 7, true, 7},   {"missing", -5, true, -2.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInteger("T", c.key, -5), c.asInt) << c.key;
        EXPECT_EQ(ini.ReadBool("T", c.key, true), c.asBool) << c.key;
        EXPECT_EQ(ini.ReadFloat("T", c.key, -2.5), c.asFloat) << c.key;
    }
    EXPECT_FALSE(ini.ReadBool("T", "word", false)); // not a number: the default

    // Numbers are written in the C locale whatever the user's locale is.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ini.WriteFloat("W", "f", 1234.5);
    ini.WriteFloat("W", "third", 1.0 / 3);
    ini.WriteBool("W", "yes", true);
    ini.WriteBool("W", "no", false);
    ini.WriteInteger("W", "i", -12);
    QLocale::setDefault(saved);
    // Floats are written in the general format with up to 15 significant digits, and Booleans as 1
    // and 0.
    EXPECT_EQ(ini.ReadSectionValues("W"),
              QStringList({"f=1234.5", "third=0.333333333333333", "yes=1", "no=0", "i=-12"}));
    EXPECT_EQ(ini.ReadFloat("W", "f", 0), 1234.5);
    EXPECT_TRUE(ini.ReadBool("W", "yes", false));
    EXPECT_FALSE(ini.ReadBool("W", "no", true));
}

TEST_F(PlatformIniFile, EraseSectionAndDeleteKey)
{
    WriteRaw(Sample);
    TIniFile ini(path);
    ini.DeleteKey("general", "COUNT"); // both lines of a repeated key go
    EXPECT_FALSE(ini.ValueExists("General", "Count"));
    // Deleting a key or section that does not exist is silently ignored.
    ini.DeleteKey("General", "missing");
    ini.DeleteKey("Missing", "x");
    ini.EraseSection("GENERAL"); // every section of that name goes
    EXPECT_FALSE(ini.SectionExists("General"));
    ini.EraseSection("Missing");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Conduits"}));
    const QString text = QString::fromUtf8(ReadRaw());
    EXPECT_FALSE(text.contains("Late="));
    EXPECT_FALSE(text.contains("Name ="));
    // The comment before the first section survives the erase.
    EXPECT_TRUE(text.startsWith("; settings written by hand\r\n[ Conduits ]\r\nInvoice=1\r\n"));

    // A section left without keys still exists until it is erased.
    ini.DeleteKey("Conduits", "Invoice");
    ini.DeleteKey("Conduits", "Customer");
    ini.DeleteKey("Conduits", "~ spaced key");
    EXPECT_TRUE(ini.SectionExists("Conduits"));
    EXPECT_EQ(ini.ReadSection("Conduits"), QStringList());
}

TEST_F(PlatformIniFile, TwoObjectsOnOneFileAgree)
{
    // The folder must exist for the path through sub/.. to name the same file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    TIniFile a(path);
    TIniFile b(dir.filePath("sub/../settings.ini")); // the same file by another name
    EXPECT_EQ(b.ReadString("S", "K", "none"), "none");
    // Writes of the same length, one right after the other.
    for (const char* v : {"1", "2", "3", "4"}) {
        a.WriteString("S", "K", v);
        EXPECT_EQ(b.ReadString("S", "K", ""), v);
        b.WriteString("S", "Other", v);
        EXPECT_EQ(a.ReadString("S", "Other", ""), v);
    }
    EXPECT_EQ(a.ReadSection("S"), QStringList({"K", "Other"}));
    b.EraseSection("S");
    EXPECT_FALSE(a.SectionExists("S"));
    // Erasing the only section leaves an empty file rather than deleting it.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(PlatformIniFile, ChangesMadeByOtherProgramsAreSeen)
{
    WriteRaw("[S]\r\nK=old\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
    WriteRaw("[S]\r\nK=newer\r\n"); // rewritten in place
    EXPECT_EQ(ini.ReadString("S", "K", ""), "newer");
    {
        QSaveFile f(path); // replaced by another file of the same size
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\r\nK=other\r\n");
        ASSERT_TRUE(f.commit());
    }
    // QSaveFile writes a new file and renames it over the old one, so the path now names another
    // file of the same size.
    EXPECT_EQ(ini.ReadString("S", "K", ""), "other");
    ini.WriteString("S", "J", "1"); // a write keeps the other program's change
    EXPECT_EQ(ReadRaw(), QByteArray("[S]\r\nK=other\r\nJ=1\r\n"));
    QFile::remove(path);
    // Once the file is deleted, reads fall back on the defaults.
    EXPECT_EQ(ini.ReadString("S", "K", "gone"), "gone");
}

TEST_F(PlatformIniFile, AWriteThatCannotBeDoneRaisesNamingTheFile)
{
    // One path has a folder that does not exist; the other is a folder itself.
    const QString targets[] = {dir.filePath("no/such/folder/x.ini"), dir.path()};
    for (const QString& target : targets) {
        TIniFile ini(target);
        try {
            ini.WriteString("S", "K", "v");
            ADD_FAILURE() << "write to " << target.toStdString() << " reported as done";
        } catch (const EIniFileError& e) {
            // The error message must hold the path that failed.
            EXPECT_TRUE(e.Message().contains(target)) << e.Message().toStdString();
        }
        // The failed write is not pretended into the settings.
        EXPECT_EQ(ini.ReadString("S", "K", "none"), "none");
    }
}

TEST_F(PlatformIniFile, TextTheFormatCannotHoldIsRefused)
{
    WriteRaw("[S]\r\nK=1\r\n");
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // A line break anywhere, or "=", "[" or ";" in a key, or "]" in a section name, would read
    // back differently. Each of these is refused.
    const Case cases[] = {
        {"S", "K", "two\r\nlines"}, {"S", "K", "lf\nonly"}, {"S", "a=b", "v"},         {"S", "[X]", "v"},
        {"S", ";comment", "v"},     {"Bad]", "K", "v"},     {"Line\nbreak", "K", "v"}, {"S", "Line\nbreak", "v"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileError) << c.section << "/" << c.key;
    // The refused writes leave the file byte for byte as it was.
    EXPECT_EQ(ReadRaw(), QByteArray("[S]\r\nK=1\r\n"));
}

TEST_F(PlatformIniFile, TextEncodings)
{
    TIniFile ini(path);
    // Names and values are written as UTF-8.
    ini.WriteString("Größe", "Straße", "café ✓ 漢字");
    EXPECT_EQ(ReadRaw(), QString::fromUtf8("[Größe]\r\nStraße=café ✓ 漢字\r\n").toUtf8());
    TIniFile again(path);
    // Names match without letter case beyond ASCII too, so GRÖßE finds Größe.
    EXPECT_EQ(again.ReadString("GRÖßE", "STRAßE", ""), QString::fromUtf8("café ✓ 漢字"));

    WriteRaw("\xEF\xBB\xBF[A]\r\nk=v\r\n"); // byte order mark
    EXPECT_EQ(again.ReadString("A", "k", ""), "v");
}

// Files written by older single-byte installations are Windows-1252, not Latin-1.
TEST_F(PlatformIniFile, SingleByteFilesReadAsWindows1252)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    // Bytes that are not valid UTF-8 are read as Windows-1252, where 0x80-0x9F hold the euro sign
    // and curly quotes rather than control codes. 0x81 has no character there and becomes the code
    // point of the same value.
    const Case cases[] = {
        {"euro and curly quotes", "[A]\r\nk=\x80 5 \x93quoted\x94 \x85\r\n", "€ 5 “quoted” …"},
        {"Latin-1 letters", "[A]\r\nk=caf\xE9 na\xEFve\r\n", "café naïve"},
        {"last byte without a line end", "[A]\r\nk=caf\xE9", "café"},
        {"unassigned byte kept",
         "[A]\r\nk=a\x81"
         "b\r\n",
         "a\u0081b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(c.bytes);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("A", "k", ""), QString::fromUtf8(c.expected));
    }

    // A later write keeps what was read, now as UTF-8.
    WriteRaw("[A]\r\nk=\x80\x80\r\n");
    TIniFile ini(path);
    ini.WriteString("A", "n", "1");
    // The write saves the whole file as UTF-8, including the line it did not change.
    EXPECT_EQ(ReadRaw(), QString::fromUtf8("[A]\r\nk=€€\r\nn=1\r\n").toUtf8());
}

TEST_F(PlatformIniFile, OwnerOnlyPermissionsSurviveAWrite)
{
    WriteRaw("[S]\r\nPassword=<ENC>YWJj\r\n");
    // The file is made readable and writable by its owner alone before the write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    TIniFile ini(path);
    ini.WriteString("S", "Password", "<ENC>eHl6");
    // The mask drops the user bits, which Qt reports for the current user. No group, other or
    // execute bits may appear after the write.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(PlatformIniFile, MemIniFileIsSavedWhole)
{
    WriteRaw(Sample);
    TMemIniFile mem(path);
    mem.EraseSection("Conduits");
    mem.WriteString("Table", "id", "Integer,0");
    mem.WriteString("Table", "name", "String,50");
    EXPECT_EQ(ReadRaw(), Sample) << "nothing is written before UpdateFile";
    // Reads see the in-memory changes before they are saved.
    EXPECT_EQ(mem.ReadSectionValues("table"), QStringList({"id=Integer,0", "name=String,50"}));
    // UpdateFile saves the whole content: the erased section is gone, the new one is present and
    // untouched keys are kept.
    mem.UpdateFile();
    TIniFile ini(path);
    EXPECT_FALSE(ini.SectionExists("Conduits"));
    EXPECT_EQ(ini.ReadString("TABLE", "ID", ""), "Integer,0");
    EXPECT_EQ(ini.ReadString("General", "Name", ""), "Main Office");

    // GetStrings returns every line, from the leading comment to the last key added.
    const QStringList lines = mem.GetStrings();
    EXPECT_EQ(lines.first(), "; settings written by hand");
    EXPECT_EQ(lines.last(), "name=String,50");
    // SetStrings replaces all content, so earlier sections disappear, and its names and values are
    // trimmed when read.
    mem.SetStrings({"[X]", "a=1", "B = 2"});
    EXPECT_EQ(mem.ReadSection("x"), QStringList({"a", "B"}));
    EXPECT_EQ(mem.ReadString("X", "b", ""), "2");
    EXPECT_FALSE(mem.SectionExists("Table"));

    // A path in a missing folder raises nothing until UpdateFile tries to write.
    TMemIniFile nowhere(dir.filePath("no/folder/defs.ddl"));
    nowhere.WriteString("A", "B", "C"); // only in memory: fine
    EXPECT_THROW(nowhere.UpdateFile(), EIniFileError);
}
