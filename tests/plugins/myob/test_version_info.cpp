// The version resource reader on small PE files from the program-file writer.
#include "VersionResourceWriter.h"
#include "unitVersionInfo.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes little-endian, low byte first. Put32 writes the low half first, so 0x12345678 is stored
// as 78 56 34 12.
void Put16(QByteArray& b, qint64 pos, quint16 v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
}
void Put32(QByteArray& b, qint64 pos, quint32 v)
{
    Put16(b, pos, quint16(v & 0xFFFF));
    Put16(b, pos + 2, quint16(v >> 16));
}

QByteArray StringTable(const QString& langCodePage, const TVersionStrings& strings)
{
    return VersionStringTable(langCodePage, strings);
}

// The last test passes other types to build a module that has no version resource.
QByteArray PeFile(const QByteArray& resource, bool pe32Plus = false, int type = 16)
{
    return PeFileWithResource(resource, pe32Plus, type);
}

// The last key has an empty value, which is read back as an empty string.
const QList<QPair<QString, QString>> kStrings = {{"CompanyName", "Ledger Software"},
                                                 {"FileVersion", "19.0.1.2"},
                                                 {"ProductVersion", "Australia 19"},
                                                 {"Comments", QString()}};

// Writes the given bytes into a temporary folder that is removed along with the fixture. EXPECT is
// used rather than ASSERT because Write returns a value.
class VersionInfo : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes, const QString& name = "myobp.exe")
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(VersionInfo, ReadsStringsTranslationsAndFixedInfo)
{
    // The same resource is read from both the 32-bit and the 64-bit header layout.
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        auto info = TVersionInfo::CreateFromFile(
            Write(PeFile(VersionResource({StringTable("0C0904E4", kStrings)}), pe32Plus)));
        ASSERT_EQ(info->KeyCount(), 4);
        QStringList keys;
        for (int i = 0; i < info->KeyCount(); ++i)
            keys << info->Keys(i);
        EXPECT_EQ(keys, QStringList({"CompanyName", "FileVersion", "ProductVersion", "Comments"}));
        // Key lookups ignore letter case.
        EXPECT_EQ(info->Values("fileversion"), "19.0.1.2");
        EXPECT_EQ(info->Values("PRODUCTVERSION"), "Australia 19");
        EXPECT_EQ(info->Values("Comments"), "");
        // The language and code page are split from the table's name: "0C0904E4" gives 0x0C09 and
        // 0x04E4.
        EXPECT_EQ(info->StringValue("CompanyName")->Language, 0x0C09);
        EXPECT_EQ(info->StringValue("CompanyName")->CodePage, 0x04E4);
        // The translation list does not follow the string table's name.
        EXPECT_EQ(info->Translations(), QList<quint32>({0x04B00409}));
        ASSERT_NE(info->FixedInfo(), nullptr);
        EXPECT_EQ(info->FixedInfo()->dwFileVersionMS, 0x00130000u);
    }
}

TEST_F(VersionInfo, LookupsOutsideTheKeysRaise)
{
    auto info = TVersionInfo::CreateFromFile(Write(PeFile(VersionResource({StringTable("040904B0", kStrings)}))));
    // With four keys, the valid indexes are 0 to 3, so 4, -1 and 100 are all out of range.
    for (int index : {4, -1, 100}) {
        try {
            info->Keys(index);
            ADD_FAILURE() << index;
        } catch (const EVersionRangeError& e) {
            EXPECT_EQ(e.Message(), "Index out of range");
        }
    }
    try {
        info->Values("LegalCopyright");
        ADD_FAILURE();
    } catch (const EVersionInfoError& e) {
        EXPECT_EQ(e.Message(), "Key not found");
    }
}

TEST_F(VersionInfo, TwoStringTablesKeepTheSecondOnly)
{
    auto info = TVersionInfo::CreateFromFile(Write(PeFile(VersionResource(
        {StringTable("040904B0", kStrings), StringTable("140904B0", {{"FileVersion", "12.5"}, {"Extra", "x"}})}))));
    // Only the second table's two keys remain, so a key found only in the first is missing.
    ASSERT_EQ(info->KeyCount(), 2);
    EXPECT_EQ(info->Values("FileVersion"), "12.5");
    EXPECT_EQ(info->StringValue("Extra")->Language, 0x1409);
    EXPECT_THROW(info->Values("CompanyName"), EVersionInfoError);
}

TEST_F(VersionInfo, BrokenResourcesGiveNoKeys)
{
    QByteArray truncated = VersionResource({StringTable("040904B0", kStrings)});
    Put16(truncated, 0, quint16(truncated.size() + 40)); // the root claims more than there is
    QByteArray badChild = VersionResource({StringTable("040904B0", kStrings)});
    Put16(badChild, 92, 2); // a block shorter than its header
    const QPair<const char*, QByteArray> cases[] = {
        {"wrong fixed-info signature", VersionResource({StringTable("040904B0", kStrings)}, 0xDEADBEEF)},
        {"root longer than the resource", truncated},
        {"child block too short", badChild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto info = TVersionInfo::CreateFromFile(Write(PeFile(c.second)));
        // Each check is made twice to show that a broken resource keeps giving the same empty
        // result.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(info->KeyCount(), 0);
            try {
                info->Values("FileVersion");
                ADD_FAILURE() << "found";
            } catch (const EVersionInfoError& e) {
                EXPECT_EQ(e.Message(), "Key not found");
            }
        }
        EXPECT_THROW(info->Keys(0), EVersionRangeError);
    }
}

TEST_F(VersionInfo, FilesThatAreNotModulesRaiseTheSystemError)
{
    QByteArray badPe = PeFile(VersionResource({StringTable("040904B0", kStrings)}));
    badPe[0x41] = 'X'; // "PX\0\0"
    QByteArray farHeader = badPe;
    // The header offset is moved far past the end of the file.
    Put32(farHeader, 0x3C, 0x7FFFFFF0);
    const QPair<const char*, QByteArray> cases[] = {
        {"text file", QByteArray("[General]\r\nDataFile=c:\\Premier9\\clearwtr.myo\r\n")},
        {"empty file", QByteArray()},
        {"bad PE signature", badPe},
        {"PE header beyond the file", farHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        try {
            TVersionInfo::CreateFromFile(Write(c.second, "notamodule.exe"));
            ADD_FAILURE() << "loaded";
        } catch (const EModuleLoadError& e) {
            EXPECT_TRUE(e.Message().startsWith("System Error.  Code: ")) << e.Message().toStdString();
        }
    }
    // A file that does not exist raises the same error as one that is not a module.
    EXPECT_THROW(TVersionInfo::CreateFromFile(dir.filePath("missing.exe")), EModuleLoadError);
}

TEST_F(VersionInfo, ModuleWithoutVersionResourceFailsAtConstruction)
{
    for (int type : {3, 6}) {
        try {
            // The module loads, but without a version resource the constructor throws instead of
            // giving an empty reader.
            TVersionInfo::CreateFromFile(Write(PeFile(QByteArray(16, '\1'), false, type)));
            ADD_FAILURE() << "created";
        } catch (const EVersionInfoError& e) {
            EXPECT_EQ(e.Message(), "Unable to load version info resource");
        }
    }
}
