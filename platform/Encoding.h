#pragma once
// Text written by older single-byte installations of the two systems: Windows-1252, not Latin-1,
// so "€" and curly quotes come back as they were typed.
#include <QByteArray>
#include <QString>
#include <array>

// Every byte is one character; the five bytes the code page leaves unassigned keep their value.
QString FromWindows1252(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise.
QString FromUtf8OrWindows1252(const QByteArray& bytes);
// Whether the two are equal without regard to case, as QString::compare with Qt::CaseInsensitive
// finds, without its per-character folding for plain ASCII.
bool SameTextIgnoringCase(QStringView a, QStringView b);

// Where a lookup by name found each name last, by where the name's text is stored: callers look
// names up from the same texts again and again.
class TRecentNames {
public:
    TRecentNames() { m_positions.fill(-1); }
    // The position of Name among Count names (NameAt(i) the i-th), or what Search gives when the
    // position remembered for Name's text is stale or another name's. Only positions of 0 and up
    // are remembered.
    template <typename NameAt, typename Search>
    int Find(QStringView name, qsizetype count, NameAt nameAt, Search search)
    {
        int& recent = Position(name);
        if (recent >= 0 && recent < count && SameTextIgnoringCase(nameAt(recent), name))
            return recent;
        const int found = search();
        if (found >= 0)
            recent = found;
        return found;
    }

private:
    int& Position(QStringView name)
    {
        const quint64 at = (quint64(quintptr(name.utf16())) ^ quint64(name.size())) * 0x9E3779B97F4A7C15ull;
        return m_positions[size_t(at >> 58)];
    }
    std::array<int, 64> m_positions;
};
