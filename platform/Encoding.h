#pragma once
// Text written by older single-byte installations of the two systems: Windows-1252, not Latin-1,
// so "€" and curly quotes come back as they were typed.
#include <QByteArray>
#include <QString>

// Every byte is one character; the five bytes the code page leaves unassigned keep their value.
QString FromWindows1252(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise.
QString FromUtf8OrWindows1252(const QByteArray& bytes);
// Whether the two are equal without regard to case, as QString::compare with Qt::CaseInsensitive
// finds, without its per-character folding for plain ASCII.
bool SameTextIgnoringCase(QStringView a, QStringView b);
