#pragma once
// "key=value;" connection strings: keys without letter case, values trimmed, a value in braces may
// hold ";" and "=" ("}}" stands for "}"), so no value can add a key.
#include <QList>
#include <QPair>
#include <QString>

namespace MyobDriver {

class ConnectionString {
public:
    // Raises Ado::EOleException (20011) for a malformed string; the message never quotes it.
    static ConnectionString Parse(const QString& text);

    bool Has(const QString& key) const;
    // The first value given for key; def when missing.
    QString Value(const QString& key, const QString& def = QString()) const;
    const QList<QPair<QString, QString>>& Pairs() const { return m_pairs; }

    // The string as "KEY=value; " pairs with PWD and KEY shown as "****".
    QString Masked() const;
    // Masks PWD and KEY in a raw text that may not even parse.
    static QString MaskRaw(const QString& text);

private:
    QList<QPair<QString, QString>> m_pairs; // keys as written
};

} // namespace MyobDriver
