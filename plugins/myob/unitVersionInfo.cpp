/*
 * Reads a Windows PE file's bytes without running it and extracts its version resource as keys,
 * translations and fixed info. TModule::LoadAsDataFile checks the DOS and PE headers, then records
 * the resource directory's RVA and the section table. FindResource walks the three-level resource
 * directory and maps each RVA to a file offset through RvaToOffset. TVersionInfo takes the
 * resource bytes at construction, and its accessors parse them through Parse on first use. Every
 * read goes through Reader, and a read past the data raises EVersionInfoError; the loader turns
 * that error into EModuleLoadError(ENOEXEC).
 */
#include "unitVersionInfo.h"
#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

constexpr int RT_VERSION = 16;
constexpr quint32 kFixedSignature = 0xFEEF04BD;

// Bounds-checked little-endian reads; a read outside the data is a malformed module.
struct Reader {
    const QByteArray& data;
    // Both values must be non-negative and the span must end within the data, so Has(0, 0) on
    // empty data is true.
    bool Has(qint64 pos, qint64 size) const { return pos >= 0 && size >= 0 && pos + size <= data.size(); }
    quint16 U16(qint64 pos) const
    {
        if (!Has(pos, 2))
            throw EVersionInfoError("Invalid version resource");
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        return quint16(quint8(data[pos]) | (quint8(data[pos + 1]) << 8));
    }
    quint32 U32(qint64 pos) const
    {
        if (!Has(pos, 4))
            throw EVersionInfoError("Invalid version resource");
        // The low word comes first, so the bytes 78 56 34 12 give 0x12345678.
        return quint32(U16(pos)) | (quint32(U16(pos + 2)) << 16);
    }
};

qint64 Align4(qint64 pos)
{
    // Rounds up to a multiple of 4: 6 gives 8, and 8 stays 8.
    return (pos + 3) & ~qint64(3);
}

[[noreturn]] void NotAModule()
{
    throw EModuleLoadError(ENOEXEC, QString::fromLocal8Bit(std::strerror(ENOEXEC)));
}

// One node of the version tree: a length, a value length and a type, each 16 bits, then a
// zero-terminated UTF-16 key, then a value that starts at the next 4-byte boundary.
struct BlockHeader {
    qint64 start = 0;
    qint64 end = 0;
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qint64 valuePos = 0;
};

BlockHeader ReadHeader(const Reader& r, qint64 pos, qint64 limit)
{
    BlockHeader h;
    h.start = pos;
    const quint16 length = r.U16(pos);
    // The length must cover at least the three header words and stay inside the parent's limit, so
    // a child can never reach past its parent.
    if (length < 6 || pos + length > limit || !r.Has(pos, length))
        throw EVersionInfoError("Invalid version resource");
    h.end = pos + length;
    h.valueLength = r.U16(pos + 2);
    h.type = r.U16(pos + 4);
    qint64 p = pos + 6;
    for (;;) {
        // A key whose terminating zero does not fall inside the block raises.
        if (p + 2 > h.end)
            throw EVersionInfoError("Invalid version resource");
        const quint16 ch = r.U16(p);
        p += 2;
        if (ch == 0)
            break;
        h.key += QChar(ch);
    }
    // A block at 0 with a 15-character key ends its key at 6 + 30 + 2 = 38, so its value starts at
    // 40.
    h.valuePos = Align4(p);
    return h;
}

} // namespace

EModuleLoadError::EModuleLoadError(int code, const QString& text)
    : Exception(QString("System Error.  Code: %1.\n%2").arg(code).arg(text)), m_code(code)
{
}

std::shared_ptr<TModule> TModule::LoadAsDataFile(const QString& fileName)
{
    QFile file(fileName);
    // Cleared so that an errno left by an earlier call is not reported as the reason open failed.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        // The system's own reason (too many open files ...), else the likely one.
        int code = errno;
        if (code == 0)
            code = QFile::exists(fileName) ? EACCES : ENOENT;
        throw EModuleLoadError(code, QString::fromLocal8Bit(std::strerror(code)));
    }
    std::shared_ptr<TModule> module(new TModule(file.readAll()));
    const QByteArray& d = module->m_image;
    const Reader r{d};
    try {
        // The DOS header is 64 bytes, and its last field at 0x3C gives the offset of the PE
        // signature.
        if (!r.Has(0, 64) || d[0] != 'M' || d[1] != 'Z')
            NotAModule();
        const qint64 pe = r.U32(0x3C);
        // Covers the 4-byte signature and the 20-byte COFF header, which holds the section count
        // at +6 and the optional header size at +20.
        if (!r.Has(pe, 24) || d.mid(pe, 4) != QByteArray("PE\0\0", 4))
            NotAModule();
        const int sections = r.U16(pe + 6);
        const int optionalSize = r.U16(pe + 20);
        const qint64 optional = pe + 24;
        const quint16 magic = r.U16(optional);
        qint64 directories;
        // 0x10B is PE32 and 0x20B is PE32+; their data directories begin 96 and 112 bytes into the
        // optional header, and the directory count is the word just before them.
        if (magic == 0x10B)
            directories = optional + 96;
        else if (magic == 0x20B)
            directories = optional + 112;
        else
            NotAModule();
        const quint32 directoryCount = r.U32(directories - 4);
        // The resource directory is entry 2, 8 bytes each. Without that entry m_resourceRva stays
        // 0, and FindResource then returns false.
        if (directoryCount > 2 && directories + 3 * 8 <= optional + optionalSize) {
            module->m_resourceRva = r.U32(directories + 2 * 8);
            module->m_resourceSize = r.U32(directories + 2 * 8 + 4);
        }
        const qint64 table = optional + optionalSize;
        for (int i = 0; i < sections; ++i) {
            // Section headers are 40 bytes each; the fields are pushed in the order of Section's
            // members.
            const qint64 s = table + qint64(i) * 40;
            module->m_sections.push_back({r.U32(s + 12), r.U32(s + 8), r.U32(s + 20), r.U32(s + 16)});
        }
    } catch (const EVersionInfoError&) {
        NotAModule();
    }
    return module;
}

qint64 TModule::RvaToOffset(quint32 rva) const
{
    for (const auto& s : m_sections) {
        // An RVA inside the virtual span but past the raw data has no bytes in the file, so it
        // gives -1. Example: VirtualAddress 0x1000 and RawOffset 0x400 map RVA 0x1010 to 0x410.
        const quint32 size = std::max(s.VirtualSize, s.RawSize);
        if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size) {
            const quint32 delta = rva - s.VirtualAddress;
            if (delta >= s.RawSize)
                return -1;
            return qint64(s.RawOffset) + delta;
        }
    }
    return -1;
}

bool TModule::FindResource(int type, int id, QByteArray& data) const
{
    if (m_resourceRva == 0)
        return false;
    const qint64 root = RvaToOffset(m_resourceRva);
    if (root < 0)
        return false;
    const Reader r{m_image};
    try {
        // One directory level: the entry with that ID (or, for want of one, the first).
        auto find = [&](qint64 dir, int wanted, bool firstWins) -> qint64 {
            const int named = r.U16(dir + 12);
            const int ids = r.U16(dir + 14);
            for (int i = 0; i < named + ids; ++i) {
                const qint64 e = dir + 16 + qint64(i) * 8;
                const quint32 name = r.U32(e);
                const quint32 target = r.U32(e + 4);
                if (firstWins || (!(name & 0x80000000u) && int(name) == wanted))
                    return qint64(target);
            }
            return -1;
        };
        const qint64 typeEntry = find(root, type, false);
        // A target with the high bit set is a subdirectory, offset from root; the type and ID
        // levels must both be subdirectories.
        if (typeEntry < 0 || !(typeEntry & 0x80000000))
            return false;
        const qint64 idEntry = find(root + (typeEntry & 0x7FFFFFFF), id, false);
        if (idEntry < 0 || !(idEntry & 0x80000000))
            return false;
        qint64 leaf = find(root + (idEntry & 0x7FFFFFFF), 0, true);
        if (leaf < 0)
            return false;
        // The language level must point at a data entry, which holds an RVA and a size.
        if (leaf & 0x80000000)
            return false;
        const qint64 entry = root + leaf;
        const qint64 offset = RvaToOffset(r.U32(entry));
        const quint32 size = r.U32(entry + 4);
        // The size is checked against the image before mid copies it.
        if (offset < 0 || !r.Has(offset, size))
            return false;
        data = m_image.mid(offset, size);
        return true;
    } catch (const EVersionInfoError&) {
        return false;
    }
}

TVersionInfo::TVersionInfo(std::shared_ptr<const TModule> module) : m_module(std::move(module))
{
    // A null module raises the same error as a missing resource.
    if (!m_module || !m_module->FindResource(RT_VERSION, 1, m_data))
        throw EVersionInfoError("Unable to load version info resource");
}

std::unique_ptr<TVersionInfo> TVersionInfo::CreateFromFile(const QString& fileName)
{
    return std::make_unique<TVersionInfo>(TModule::LoadAsDataFile(fileName));
}

void TVersionInfo::ParseBlock()
{
    const Reader r{m_data};
    const BlockHeader root = ReadHeader(r, 0, m_data.size());
    qint64 pos = root.valuePos;
    if (root.valueLength != 0) {
        // The root holds a fixed block only when its value length is nonzero, and that block must
        // be complete and start with the signature.
        if (!r.Has(pos, sizeof(TVSFixedFileInfo)) || r.U32(pos) != kFixedSignature)
            throw EVersionInfoError("Invalid version resource");
        auto fixed = std::make_unique<TVSFixedFileInfo>();
        // Copied word by word through Reader, so the byte order does not depend on the host.
        // TVSFixedFileInfo is thirteen quint32 fields.
        quint32* words = reinterpret_cast<quint32*>(fixed.get());
        for (size_t i = 0; i < sizeof(TVSFixedFileInfo) / 4; ++i)
            words[i] = r.U32(pos + qint64(i) * 4);
        m_fixedInfo = std::move(fixed);
        // Skips the value by its stated length, not by sizeof.
        pos = Align4(pos + root.valueLength);
    }
    while (pos < root.end) {
        const BlockHeader child = ReadHeader(r, pos, root.end);
        if (child.key == "StringFileInfo") {
            qint64 t = child.valuePos;
            while (t < child.end) {
                const BlockHeader table = ReadHeader(r, t, child.end);
                // A key of "040904B0" gives language 0x0409 and code page 0x04B0; text that is not
                // hex gives 0.
                const int language = table.key.left(4).toInt(nullptr, 16);
                const int codePage = table.key.mid(4, 4).toInt(nullptr, 16);
                // Only the last table's strings remain.
                m_strings.clear();
                qint64 s = table.valuePos;
                while (s < table.end) {
                    const BlockHeader str = ReadHeader(r, s, table.end);
                    TVersionStringValue value;
                    value.Language = language;
                    value.CodePage = codePage;
                    // Here the value length counts characters. Reading stops at a zero, at that
                    // count, or at the block's end.
                    if (str.valueLength != 0) {
                        for (qint64 p = str.valuePos;
                             p + 2 <= str.end && p < str.valuePos + 2 * qint64(str.valueLength); p += 2) {
                            const quint16 ch = r.U16(p);
                            if (ch == 0)
                                break;
                            value.Value += QChar(ch);
                        }
                    }
                    m_strings.emplace_back(str.key, value);
                    s = Align4(str.end);
                }
                t = Align4(table.end);
            }
        } else if (child.key == "VarFileInfo") {
            qint64 v = child.valuePos;
            while (v < child.end) {
                const BlockHeader var = ReadHeader(r, v, child.end);
                // Only the last Var's translations remain.
                m_translations.clear();
                // Here the value length counts bytes, and each 4-byte word is one translation.
                for (qint64 p = var.valuePos; p + 4 <= var.valuePos + var.valueLength && p + 4 <= var.end; p += 4)
                    m_translations.append(r.U32(p));
                v = Align4(var.end);
            }
        } else {
            break;
        }
        pos = Align4(child.end);
    }
}

bool TVersionInfo::Parse()
{
    // Later calls return the stored outcome without parsing again.
    if (m_parsed)
        return !m_failed;
    m_parsed = true;
    try {
        ParseBlock();
    } catch (const Exception&) {
        // A broken resource yields nothing at all, on this call and every later one.
        m_failed = true;
        m_strings.clear();
        m_translations.clear();
        m_fixedInfo.reset();
    }
    return !m_failed;
}

int TVersionInfo::KeyCount()
{
    return Parse() ? int(m_strings.size()) : 0;
}

QString TVersionInfo::Keys(int index)
{
    // KeyCount parses first, so any index raises when the resource cannot be parsed.
    if (index < 0 || index >= KeyCount())
        throw EVersionRangeError("Index out of range");
    return m_strings[size_t(index)].first;
}

const TVersionStringValue* TVersionInfo::StringValue(const QString& key)
{
    if (!Parse())
        return nullptr;
    for (const auto& s : m_strings)
        if (s.first.compare(key, Qt::CaseInsensitive) == 0)
            return &s.second;
    return nullptr;
}

QString TVersionInfo::Values(const QString& key)
{
    const TVersionStringValue* v = StringValue(key);
    if (!v)
        throw EVersionInfoError("Key not found");
    return v->Value;
}

const QList<quint32>& TVersionInfo::Translations()
{
    // The outcome is ignored, because a failed parse leaves the list empty.
    Parse();
    return m_translations;
}

const TVSFixedFileInfo* TVersionInfo::FixedInfo()
{
    Parse();
    return m_fixedInfo.get();
}
