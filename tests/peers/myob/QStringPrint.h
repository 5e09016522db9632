#pragma once
// Readable QString output in failure messages, for every fixture of these tests.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
