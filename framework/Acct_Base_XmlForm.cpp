/*
 * Converts typed settings values and nested object XML to and from XML elements. Dates go out as
 * "yyyy-mm-dd hh:nn:ss.ms" text and come back through fixed-position parsing. Booleans go out as
 * "-1" or "0" and read back as true for "true" or any nonzero number. The readers fall back to an
 * empty string, -1, 0, false or a zero date on missing or malformed input. The child-object
 * helpers replace, append or list elements by name and ignore case when matching names.
 */
#include "Acct_Base_XmlForm.h"
#include "Errors.h"
#include "Format.h"

QString FormatDateTimeText(const QString& separator, TDateTime value)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(value, h, n, s, ms);
    // The milliseconds are written as a plain number without padding, after the date and time
    // parts.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), value) + separator
        + FormatDateTime(QStringLiteral("hh:nn:ss"), value) + QLatin1Char('.') + QString::number(ms);
}

namespace {
// A piece of fixed position (1-based); 0 when missing or not a decimal number.
int Piece(const QString& text, int from, int length)
{
    QString piece = text.mid(from - 1, length);
    // Only leading spaces are dropped; any other non-digit, including a trailing space or a
    // non-ASCII digit, makes the piece 0.
    while (piece.startsWith(QLatin1Char(' ')))
        piece.remove(0, 1);
    if (piece.isEmpty())
        return 0;
    for (QChar c : piece)
        if (!c.isDigit() || c.unicode() > 127)
            return 0;
    return piece.toInt();
}
}

TDateTime ParseDateTimeText(const QString& text)
{
    // Text under 10 characters cannot hold the yyyy-mm-dd part, so it gives the zero date.
    if (text.trimmed().size() < 10)
        return 0;
    const int year = Piece(text, 1, 4), month = Piece(text, 6, 2), day = Piece(text, 9, 2);
    // Missing time pieces read as 0, so a date-only text gives midnight of that day; only one
    // character after the dot is read as milliseconds.
    const int hour = Piece(text, 12, 2), minute = Piece(text, 15, 2), second = Piece(text, 18, 2);
    const int msec = Piece(text, 21, 1);
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return 0;
    // The time becomes a fraction of a day that is added to the date: 12:00:00 gives 43200 / 86400
    // = 0.5.
    return date + (hour * 3600.0 + minute * 60.0 + second + msec / 1000.0) / 86400.0;
}

namespace XmlForm {

void Begin(TXmlDocument& doc, const QString& parentXml, const QString& rootName)
{
    // The root is renamed after loading, because loading replaces the whole document; an
    // unreadable parent text leaves a cleared document to rename.
    Load(doc, parentXml);
    doc.Root().SetName(rootName);
}

void Load(TXmlDocument& doc, const QString& xml)
{
    try {
        doc.LoadFromString(xml);
    } catch (const EXmlError&) {
        doc.Clear();
    }
}

void WriteString(TXmlElement& root, const QString& name, const QString& value)
{
    root.ItemNamed(name)->SetValue(value);
}

void WriteInteger(TXmlElement& root, const QString& name, qint64 value)
{
    WriteString(root, name, QString::number(value));
}

void WriteBool(TXmlElement& root, const QString& name, bool value)
{
    // TextToBool reads "-1" back as true because it is a nonzero number.
    WriteString(root, name, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void WriteFloat(TXmlElement& root, const QString& name, double value)
{
    WriteString(root, name, FloatToStr(value));
}

void WriteDateTime(TXmlElement& root, const QString& name, TDateTime value)
{
    WriteString(root, name, FormatDateTimeText(QStringLiteral(" "), value));
}

QString ReadString(const TXmlElement& root, const QString& name)
{
    const TXmlElement* e = root.Find(name);
    return e ? e->Value() : QString();
}

qint64 TextToInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    // Empty or non-numeric text gives -1, so ReadInteger returns -1 for a missing element, while
    // ReadInt32OrZero returns 0 instead.
    return ok ? value : -1;
}

bool TextToBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    double value = 0;
    return TryStrToFloat(t, value) && value != 0;
}

double TextToFloat(const QString& text)
{
    double value = 0;
    return TryStrToFloat(text, value) ? value : 0;
}

qint64 ReadInteger(const TXmlElement& root, const QString& name)
{
    return TextToInteger(ReadString(root, name));
}

bool ReadBool(const TXmlElement& root, const QString& name)
{
    return TextToBool(ReadString(root, name));
}

double ReadFloat(const TXmlElement& root, const QString& name)
{
    return TextToFloat(ReadString(root, name));
}

int ReadInt32OrZero(const TXmlElement& root, const QString& name)
{
    return StrToIntDef(ReadString(root, name), 0);
}

TDateTime ReadDateTime(const TXmlElement& root, const QString& name)
{
    return ParseDateTimeText(ReadString(root, name));
}

namespace {
// Appends the element of an XML text under Name; an empty or unreadable text gives an empty element.
void AppendElement(TXmlElement& root, const QString& name, const QString& xml)
{
    TXmlElement* added = nullptr;
    if (!xml.trimmed().isEmpty()) {
        try {
            added = root.AddXml(xml);
        } catch (const EXmlError&) {
            added = nullptr;
        }
    }
    if (added)
        added->SetName(name);
    else
        root.Add(name);
}
} // namespace

namespace {
void DeleteChildren(TXmlElement& root, const QString& name)
{
    // Walks backwards so that deleting an item does not shift the indices still to be visited.
    for (int i = root.Count() - 1; i >= 0; --i)
        if (root.Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            root.Delete(i);
}
} // namespace

TXmlElement& ReplaceChild(TXmlElement& root, const QString& name)
{
    DeleteChildren(root, name);
    return *root.Add(name);
}

const TXmlElement& Nested(const TXmlElement& root, const QString& name)
{
    // A missing child yields one shared empty element, so callers can read through it without a
    // null check.
    static const TXmlElement empty;
    const TXmlElement* e = root.Find(name);
    return e ? *e : empty;
}

void SetChildXml(TXmlElement& root, const QString& name, const QString& objectXml)
{
    DeleteChildren(root, name);
    // Deleting first means only the newly appended element remains under this name.
    AppendElement(root, name, objectXml);
}

QString ChildXml(const TXmlElement& root, const QString& name)
{
    const TXmlElement* e = root.Find(name);
    return e ? e->SaveToString() : QString();
}

void AddChildXml(TXmlElement& root, const QString& name, const QString& entryXml)
{
    // Unlike SetChildXml, this keeps earlier elements of the same name, so repeated calls build a
    // list that Entries returns.
    AppendElement(root, name, entryXml);
}

QList<TXmlElement*> Entries(const TXmlElement& root, const QString& name)
{
    QList<TXmlElement*> list;
    // Names are trimmed and uppercased before comparing, so " item " and "ITEM" both match "Item".
    const QString wanted = name.trimmed().toUpper();
    for (int i = 0; i < root.Count(); ++i)
        if (root.Item(i)->Name().trimmed().toUpper() == wanted)
            list << root.Item(i);
    return list;
}

} // namespace XmlForm
