/*
 * Builds, byte by byte, a PE file whose only section holds a version resource. Block lays out a
 * key, a value and child blocks, each 32-bit aligned, and writes its own length once everything is
 * appended. VersionStringTable and VersionResourceWith nest these blocks into VS_VERSION_INFO, and
 * PeFileWithResource wraps that in headers and a one-leaf resource tree. MyobProgramFile chains
 * these steps, and WriteMyobProgramFile saves the result. Every multi-byte field goes through
 * Put16 and Put32, low byte first.
 */
#include "VersionResourceWriter.h"
#include "Errors.h"
#include <QSaveFile>
#include <QStringList>

namespace {

// Writes the low byte first; callers size the array beforehand, since this only overwrites bytes.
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
    // Two zero bytes end the string, so a two-character key takes six bytes.
    out.append(2, '\0');
    return out;
}

// One version block: header, key, value, children; every part 32-bit aligned.
QByteArray Block(const QString& key, const QByteArray& value, quint16 valueLength, quint16 type,
                 const QList<QByteArray>& children = {})
{
    // The six header bytes stay zero until the end, because the total length is known only after
    // the children are appended.
    QByteArray b(6, '\0');
    b += Utf16z(key);
    Pad4(b);
    b += value;
    for (const QByteArray& child : children) {
        Pad4(b);
        b += child;
    }
    // The length covers the last child but no padding after it; the Pad4 before each child aligns
    // where that child starts.
    Put16(b, 0, quint16(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

// VS_FIXEDFILEINFO with the first two numbers of the file version.
QByteArray Fixed(quint32 signature, quint32 versionMS)
{
    QByteArray f(52, '\0');
    Put32(f, 0, signature);
    // Offsets 8 and 16 get the same value, so the file and product versions share their high
    // halves; their low halves stay zero.
    Put32(f, 4, 0x00010000);
    Put32(f, 8, versionMS);
    Put32(f, 16, versionMS);
    return f;
}

quint32 VersionMS(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const quint32 major = parts.value(0).toUInt() & 0xFFFF;
    const quint32 minor = parts.value(1).toUInt() & 0xFFFF;
    return (major << 16) | minor;
}

QByteArray VersionResourceWith(const QList<QByteArray>& tables, quint32 signature, const QList<quint32>& translations,
                               quint32 versionMS)
{
    QByteArray t;
    for (quint32 v : translations) {
        QByteArray w(4, '\0');
        Put32(w, 0, v);
        t += w;
    }
    // Translation's value length counts bytes (4 per entry), while string values count characters.
    const QByteArray var = Block("VarFileInfo", {}, 0, 1, {Block("Translation", t, quint16(t.size()), 0)});
    return Block("VS_VERSION_INFO", Fixed(signature, versionMS), 52, 0,
                 {Block("StringFileInfo", {}, 0, 1, tables), var});
}

} // namespace

QByteArray VersionStringTable(const QString& langCodePage, const TVersionStrings& strings)
{
    QList<QByteArray> children;
    for (const auto& s : strings) {
        const QByteArray v = s.second.isNull() ? QByteArray() : Utf16z(s.second);
        children << Block(s.first, v, quint16(s.second.isNull() ? 0 : s.second.size() + 1), 1);
    }
    return Block(langCodePage, {}, 0, 1, children);
}

QByteArray VersionResource(const QList<QByteArray>& stringTables, quint32 signature, const QList<quint32>& translations)
{
    return VersionResourceWith(stringTables, signature, translations, 0x00130000);
}

QByteArray PeFileWithResource(const QByteArray& resource, bool pe32Plus, int type)
{
    const int optionalSize = pe32Plus ? 240 : 224;
    QByteArray f(0x400, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    Put32(f, 0x3C, 0x40);
    f.replace(0x40, 4, QByteArray("PE\0\0", 4));
    Put16(f, 0x44, pe32Plus ? 0x8664 : 0x14C);
    Put16(f, 0x46, 1); // sections
    Put16(f, 0x54, quint16(optionalSize));
    Put16(f, 0x56, 0x2102); // executable image, DLL: never started by anyone
    const int opt = 0x58;
    Put16(f, opt, pe32Plus ? 0x20B : 0x10B);
    const int dirs = opt + (pe32Plus ? 112 : 96);
    // Sixteen data-directory slots follow; the resource directory is the third, at dirs + 16.
    Put32(f, dirs - 4, 16);

    // Resource tree: type -> ID 1 -> language 1033 -> data entry -> bytes.
    QByteArray rsrc(16 * 3 + 8 * 3 + 16, '\0');
    const int level2 = 24, level3 = 48, dataEntry = 72, data = 88;
    Put16(rsrc, 14, 1);
    Put32(rsrc, 16, quint32(type));
    // The high bit marks an entry that leads to a subdirectory; the level-three entry points
    // straight at the data entry.
    Put32(rsrc, 20, 0x80000000u | level2);
    Put16(rsrc, level2 + 14, 1);
    Put32(rsrc, level2 + 16, 1);
    Put32(rsrc, level2 + 20, 0x80000000u | level3);
    Put16(rsrc, level3 + 14, 1);
    Put32(rsrc, level3 + 16, 1033);
    Put32(rsrc, level3 + 20, dataEntry);
    rsrc.resize(data);
    rsrc += resource;
    // The data entry holds an image-relative address, so the section's 0x1000 is added to the
    // offset 88.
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
    // The headers fill the first 0x400 bytes, so appending rsrc to f puts the section's raw data
    // exactly there.
    Put32(f, section + 20, 0x400);
    return f + rsrc;
}

QByteArray MyobProgramFile(const QString& fileVersion, const QString& productVersion)
{
    const QByteArray table = VersionStringTable(
        QStringLiteral("0C0904E4"),
        {{QStringLiteral("CompanyName"), QStringLiteral("Tarnwell demo")},
         {QStringLiteral("FileDescription"), QStringLiteral("Stand-in MYOB program file")},
         {QStringLiteral("FileVersion"), fileVersion},
         {QStringLiteral("ProductVersion"), productVersion}});
    return PeFileWithResource(VersionResourceWith({table}, 0xFEEF04BD, {0x04E40C09}, VersionMS(fileVersion)));
}

void WriteMyobProgramFile(const QString& path, const QString& fileVersion, const QString& productVersion)
{
    // QSaveFile replaces the path only on commit, so a failed write leaves any earlier file
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(MyobProgramFile(fileVersion, productVersion)) < 0
        || !file.commit())
        throw Exception(QStringLiteral("Cannot write the program file \"%1\": %2").arg(path, file.errorString()));
}
