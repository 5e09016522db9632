// The version resource reader on small PE files written by the tests themselves.
#include "unitVersionInfo.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
void Pad4(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}
QByteArray Utf16z(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

// One version block: header, key, value, children; every part 32-bit aligned.
QByteArray Block(const QString& key, const QByteArray& value, quint16 valueLength, quint16 type,
                 const QList<QByteArray>& children = {})
{
    QByteArray b(6, '\0');
    b += Utf16z(key);
    Pad4(b);
    b += value;
    for (int i = 0; i < children.size(); ++i) {
        Pad4(b);
        b += children[i];
    }
    Put16(b, 0, quint16(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

QByteArray String(const QString& key, const QString& value)
{
    const QByteArray v = value.isNull() ? QByteArray() : Utf16z(value);
    return Block(key, v, quint16(value.isNull() ? 0 : value.size() + 1), 1);
}

QByteArray StringTable(const QString& langCodePage, const QList<QPair<QString, QString>>& strings)
{
    QList<QByteArray> children;
    for (const auto& s : strings)
        children << String(s.first, s.second);
    return Block(langCodePage, {}, 0, 1, children);
}

QByteArray Fixed(quint32 signature)
{
    QByteArray f(52, '\0');
    Put32(f, 0, signature);
    Put32(f, 4, 0x00010000);
    Put32(f, 8, 0x00130000);   // 19.0
    return f;
}

QByteArray VersionResource(const QList<QByteArray>& tables, quint32 signature = 0xFEEF04BD,
                           const QList<quint32>& translations = {0x04B00409})
{
    QByteArray t;
    for (quint32 v : translations) {
        QByteArray w(4, '\0');
        Put32(w, 0, v);
        t += w;
    }
    const QByteArray var = Block("VarFileInfo", {}, 0, 1, {Block("Translation", t, quint16(t.size()), 0)});
    return Block("VS_VERSION_INFO", Fixed(signature), 52, 0, {Block("StringFileInfo", {}, 0, 1, tables), var});
}

// A PE file with one ".rsrc" section holding one resource of the given type (ID 1, English).
QByteArray PeFile(const QByteArray& resource, bool pe32Plus = false, int type = 16)
{
    const int optionalSize = pe32Plus ? 240 : 224;
    QByteArray f(0x400, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    Put32(f, 0x3C, 0x40);
    f.replace(0x40, 4, QByteArray("PE\0\0", 4));
    Put16(f, 0x44, pe32Plus ? 0x8664 : 0x14C);
    Put16(f, 0x46, 1);                     // sections
    Put16(f, 0x54, quint16(optionalSize));
    Put16(f, 0x56, 0x2102);
    const int opt = 0x58;
    Put16(f, opt, pe32Plus ? 0x20B : 0x10B);
    const int dirs = opt + (pe32Plus ? 112 : 96);
    Put32(f, dirs - 4, 16);

    // Resource tree: type -> ID 1 -> language 1033 -> data entry -> bytes.
    QByteArray rsrc(16 * 3 + 8 * 3 + 16, '\0');
    const int level2 = 24, level3 = 48, dataEntry = 72, data = 88;
    Put16(rsrc, 14, 1);
    Put32(rsrc, 16, quint32(type));
    Put32(rsrc, 20, 0x80000000u | level2);
    Put16(rsrc, level2 + 14, 1);
    Put32(rsrc, level2 + 16, 1);
    Put32(rsrc, level2 + 20, 0x80000000u | level3);
    Put16(rsrc, level3 + 14, 1);
    Put32(rsrc, level3 + 16, 1033);
    Put32(rsrc, level3 + 20, dataEntry);
    rsrc.resize(data);
    rsrc += resource;
    Put32(rsrc, dataEntry, 0x1000 + data);
    Put32(rsrc, dataEntry + 4, quint32(resource.size()));
    Pad4(rsrc);

    Put32(f, dirs + 16, 0x1000);
    Put32(f, dirs + 20, quint32(rsrc.size()));
    const int section = opt + optionalSize;
    f.replace(section, 5, ".rsrc");
    Put32(f, section + 8, quint32(rsrc.size()));
    Put32(f, section + 12, 0x1000);
    Put32(f, section + 16, quint32(rsrc.size()));
    Put32(f, section + 20, 0x400);
    return f + rsrc;
}

const QList<QPair<QString, QString>> kStrings = {
    {"CompanyName", "Ledger Software"}, {"FileVersion", "19.0.1.2"},
    {"ProductVersion", "Australia 19"}, {"Comments", QString()}};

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
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        auto info = TVersionInfo::CreateFromFile(Write(PeFile(VersionResource({StringTable("0C0904E4", kStrings)}), pe32Plus)));
        ASSERT_EQ(info->KeyCount(), 4);
        QStringList keys;
        for (int i = 0; i < info->KeyCount(); ++i)
            keys << info->Keys(i);
        EXPECT_EQ(keys, QStringList({"CompanyName", "FileVersion", "ProductVersion", "Comments"}));
        EXPECT_EQ(info->Values("fileversion"), "19.0.1.2");
        EXPECT_EQ(info->Values("PRODUCTVERSION"), "Australia 19");
        EXPECT_EQ(info->Values("Comments"), "");
        EXPECT_EQ(info->StringValue("CompanyName")->Language, 0x0C09);
        EXPECT_EQ(info->StringValue("CompanyName")->CodePage, 0x04E4);
        EXPECT_EQ(info->Translations(), QList<quint32>({0x04B00409}));
        ASSERT_NE(info->FixedInfo(), nullptr);
        EXPECT_EQ(info->FixedInfo()->dwFileVersionMS, 0x00130000u);
    }
}

TEST_F(VersionInfo, LookupsOutsideTheKeysRaise)
{
    auto info = TVersionInfo::CreateFromFile(Write(PeFile(VersionResource({StringTable("040904B0", kStrings)}))));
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
    ASSERT_EQ(info->KeyCount(), 2);
    EXPECT_EQ(info->Values("FileVersion"), "12.5");
    EXPECT_EQ(info->StringValue("Extra")->Language, 0x1409);
    EXPECT_THROW(info->Values("CompanyName"), EVersionInfoError);
}

TEST_F(VersionInfo, BrokenResourcesGiveNoKeys)
{
    QByteArray truncated = VersionResource({StringTable("040904B0", kStrings)});
    Put16(truncated, 0, quint16(truncated.size() + 40));   // the root claims more than there is
    QByteArray badChild = VersionResource({StringTable("040904B0", kStrings)});
    Put16(badChild, 92, 2);                                // a block shorter than its header
    const QPair<const char*, QByteArray> cases[] = {
        {"wrong fixed-info signature", VersionResource({StringTable("040904B0", kStrings)}, 0xDEADBEEF)},
        {"root longer than the resource", truncated},
        {"child block too short", badChild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        auto info = TVersionInfo::CreateFromFile(Write(PeFile(c.second)));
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
    badPe[0x41] = 'X';   // "PX\0\0"
    QByteArray farHeader = badPe;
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
    EXPECT_THROW(TVersionInfo::CreateFromFile(dir.filePath("missing.exe")), EModuleLoadError);
}

TEST_F(VersionInfo, ModuleWithoutVersionResourceFailsAtConstruction)
{
    for (int type : {3, 6}) {
        try {
            TVersionInfo::CreateFromFile(Write(PeFile(QByteArray(16, '\1'), false, type)));
            ADD_FAILURE() << "created";
        } catch (const EVersionInfoError& e) {
            EXPECT_EQ(e.Message(), "Unable to load version info resource");
        }
    }
}
