#pragma once
// Exception types raised by the platform layer and by the parts built on it.
#include <QString>
#include <new>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// A text that cannot be read as the value asked for, or a bad format pattern.
class EConvertError : public Exception {
    using Exception::Exception;
};
// A value another system gave that is not what its column holds: text, nothing, NaN or an infinity
// where a number is due. The message names the table, the column and the value; the record the
// value belongs to fails, the others go on.
class EReadValue : public EConvertError {
    using EConvertError::EConvertError;
};
// Dataset misuse: unknown field, write outside edit mode, closed dataset.
class EDatabaseError : public Exception {
    using Exception::Exception;
};
// Malformed XML text or an unreadable XML file.
class EXmlError : public Exception {
    using Exception::Exception;
};
// An INI file that cannot be written.
class EIniFileError : public Exception {
    using Exception::Exception;
};
// The system refused the program memory, a thread or another open file: a limit of the machine
// or of the run (ulimit), not a fault of the data.
class EOutOfResources : public Exception {
    using Exception::Exception;
};

// The message of any exception: our own types keep their text as given, others are read as UTF-8.
inline QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Out of memory (Cannot allocate memory)");
    return QString::fromUtf8(e.what());
}

// Whether the exception tells of a limit of the system (out of memory, threads or open files).
inline bool IsOutOfResources(const std::exception& e)
{
    return dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const EOutOfResources*>(&e);
}
