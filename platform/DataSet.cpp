/*
 * Keeps a table in memory as one flat row-major vector of QVariant, with field definitions, typed
 * field accessors, a cursor, and an edit buffer, plus TMemData for building tables and helpers
 * that read numbers. Values written through TField::SetValue pass through TDataSet::Convert into
 * the edit buffer, and Post checks them with PrepareRow before moving them into the rows. Reads go
 * through CurrentValue, which returns the buffer while a row is being edited or inserted and the
 * cursor's row otherwise. An optional feed appends rows lazily, and navigation pulls from it
 * through FeedMore or TakeAllRows. The dataset must be active (Open, CopyFrom) before it is
 * navigated, and Edit, Insert or Append must come before SetValue.
 */
#include "DataSet.h"
#include "DataSetRows.h"
#include "Encoding.h"
#include "Errors.h"
#include "Format.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The first `count` characters; a character outside the basic plane is kept or dropped whole.
QString LeftCharacters(const QString& text, int count)
{
    // Counts UTF-16 units while counting characters, so a surrogate pair is taken as two units or
    // not at all: for "a", an emoji and "b" with count 2, units goes 1 then 3 and left(3) is
    // returned. A lone high surrogate counts as one unit.
    int units = 0;
    for (int chars = 0; chars < count && units < text.size(); ++chars)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}
// Indexed directly by TFieldType in FieldTypeName, so the entries must follow the enum's order.
const char* const TypeNames[FieldTypeCount] = {
    "Unknown",    "String",    "SmallInt", "Integer",    "Word",         "Boolean",     "Float",    "Currency",
    "BCD",        "Date",      "Time",     "DateTime",   "Bytes",        "VarBytes",    "AutoInc",  "Blob",
    "Memo",       "Graphic",   "FmtMemo",  "ParadoxOle", "dBaseOle",     "TypedBinary", "Cursor",   "FixedChar",
    "WideString", "LargeInt",  "ADT",      "Array",      "Reference",    "DataSet",     "HugeBlob", "HugeClob",
    "Variant",    "Interface", "Dispatch", "Guid",       "SQLTimeStamp", "FMTBcdField",
};

// Returned by reference for reads that find no row, so it needs static storage; a local would
// dangle.
const QVariant NullValue;

// The QVariant shape a field's values take once Convert has stored them.
enum class Stored { Text, Integer, Boolean, Float, Date, Bytes, Any };

// The order of tests matters: ftMemo and ftFmtMemo are both string and blob types and end up as
// Text because strings are tested first, and ftHugeClob, a blob type, is sent to Text explicitly.
Stored StoredForm(TFieldType type)
{
    if (type == ftHugeClob || type == ftGuid || IsStringType(type))
        return Stored::Text;
    if (IsIntegerType(type))
        return Stored::Integer;
    if (type == ftBoolean)
        return Stored::Boolean;
    if (IsFloatType(type))
        return Stored::Float;
    if (IsDateType(type))
        return Stored::Date;
    if (IsBlobType(type))
        return Stored::Bytes;
    return Stored::Any;
}

bool IsIntegerVariant(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool IsFloatVariant(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool IsTextVariant(int id)
{
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Bools give "True"/"False", the same words AsString uses for Boolean fields, and byte arrays are
// decoded as UTF-8.
QString ValueAsText(const QVariant& v)
{
    const int id = v.typeId();
    if (id == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    if (IsFloatVariant(id))
        return FloatToStr(v.toDouble());
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// Marked noreturn so the Convert cases that end in this call need no return after it.
[[noreturn]] void CannotConvert(const TFieldDef& def, const QVariant& value)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                            .arg(ValueAsText(value), FieldTypeName(def.DataType), def.Name));
}

// The bounds follow the declared type; ftLargeint and every other type take the full qint64 range.
// For an ftWord field, 70000 throws with "The allowed range is 0 to 65535".
void CheckRange(const TFieldDef& def, qint64 v)
{
    qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    if (def.DataType == ftSmallint) {
        lo = -32768;
        hi = 32767;
    } else if (def.DataType == ftWord) {
        lo = 0;
        hi = 65535;
    } else if (def.DataType == ftInteger || def.DataType == ftAutoInc) {
        lo = INT32_MIN;
        hi = INT32_MAX;
    }
    if (v < lo || v > hi)
        throw EConvertError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                .arg(v)
                                .arg(def.Name)
                                .arg(lo)
                                .arg(hi));
}

// Trimmed and compared in lower case, so " YES " is true; any integer text is accepted with
// nonzero as true ("2" gives true). On failure it returns false and leaves value as it was.
bool TextToBool(const QString& text, bool& value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") || t == QLatin1String("y")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("no") || t == QLatin1String("n")) {
        value = false;
        return true;
    }
    qint64 n;
    if (TryStrToInt64(t, n)) {
        value = n != 0;
        return true;
    }
    return false;
}

// The date text of a date field: the time only when there is one.
QString DateText(TFieldType type, double v)
{
    if (type == ftTime)
        return FormatDateTime(QStringLiteral("hh:nn:ss"), v);
    if (v == 0)
        return QString();
    if (type == ftDate || TimeOf(v) == 0)
        return FormatDateTime(QStringLiteral("yyyy-mm-dd"), v);
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v);
}

// Prefixes the dataset's name, when it has one, so messages tell which table failed.
QString FieldMessage(const TDataSet* ds, const QString& text)
{
    return ds->Name().isEmpty() ? text : ds->Name() + QStringLiteral(": ") + text;
}
}

// Guards the index so a value outside the enum reads "Unknown" instead of reading past the array.
QString FieldTypeName(TFieldType type)
{
    if (type < 0 || type >= FieldTypeCount)
        return QStringLiteral("Unknown");
    return QLatin1String(TypeNames[type]);
}

bool IsStringType(TFieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo;
}

bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

bool IsFloatType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool IsDateType(TFieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool IsBlobType(TFieldType t)
{
    switch (t) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
    case ftHugeBlob:
    case ftHugeClob: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TFieldDefs

void TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    // Names clash case-insensitively through IndexOf. A negative size is stored as 0, and the
    // revision bump lets SyncFields and AddField see that the definitions changed.
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    m_defs.push_back(TFieldDef{name, type, size < 0 ? 0 : size, required});
    ++m_revision;
}

// Linear and case-insensitive; -1 when absent.
int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (SameTextIgnoringCase(m_defs[i].Name, name))
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet* dataSet, int index, const TFieldDef& def) : m_dataSet(dataSet), m_index(index), m_def(def)
{
}

// Goes through the dataset, so during edit or insert it returns the buffered value, not the stored
// row.
QVariant TField::Value() const
{
    return m_dataSet->CurrentValue(m_index);
}

bool TField::IsNull() const
{
    return m_dataSet->CurrentValue(m_index).isNull();
}

// A null value gives empty text. Integer and Float fields can hold text that ReadValue kept
// because it did not convert; such text comes back as it was, so "n/a" shows as "n/a" and not as
// "0".
QString TField::AsString() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return QString();
    const Stored form = StoredForm(m_def.DataType);
    // What a system gave that is not a number reads as it was given, never as "0".
    if ((form == Stored::Integer || form == Stored::Float) && IsTextVariant(v.typeId()))
        return ValueAsText(v);
    switch (form) {
    case Stored::Text: return v.toString();
    case Stored::Integer: return QString::number(v.toLongLong());
    case Stored::Float: return FloatToStr(v.toDouble());
    case Stored::Date: return DateText(m_def.DataType, v.toDouble());
    case Stored::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return ValueAsText(v);
    }
}

// Tries the variant's own type first (integers, then bools, then floats, then text), and the
// field's form only decides what failure means. The 9.2e18 bound keeps llround inside qint64.
// Non-finite values in Integer or Float fields throw EReadValue with the NotANumber message;
// elsewhere they throw EConvertError.
qint64 TField::AsLargeInt() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return 0;
    const int id = v.typeId();
    if (IsIntegerVariant(id))
        return v.toLongLong();
    if (id == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    const Stored form = StoredForm(m_def.DataType);
    const bool numberField = form == Stored::Integer || form == Stored::Float;
    if (IsFloatVariant(id)) {
        const double d = v.toDouble();
        if (!std::isfinite(d) && numberField)
            throw EReadValue(TDataSet::NotANumber(*this, true));
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw EConvertError(QStringLiteral("Value of field '%1' is out of range").arg(m_def.Name));
        // Date fields drop the time of day (45000.75 gives 45000); other values round half away
        // from zero (2.5 gives 3, -2.5 gives -3).
        return form == Stored::Date ? qint64(std::trunc(d)) : std::llround(d);
    }
    if (IsTextVariant(id)) {
        const QString text = ValueAsText(v);
        qint64 n;
        // Integer text is parsed first so large values keep every digit; only then is float text
        // such as "12.6" rounded, to 13.
        if (TryStrToInt64(text, n))
            return n;
        double d;
        if (TryStrToFloat(text, d) && std::fabs(d) < 9.2e18)
            return std::llround(d);
        if (numberField)
            throw EReadValue(TDataSet::NotANumber(*this, true));
        return 0;
    }
    return 0;
}

// Narrows AsLargeInt and throws when the value lies outside the int32 range, never wrapping.
qint32 TField::AsInteger() const
{
    const qint64 v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EConvertError(QStringLiteral("Value %1 of field '%2' does not fit an integer").arg(v).arg(m_def.Name));
    return qint32(v);
}

// Numbers and bools convert directly; text that does not parse throws only for Integer and Float
// fields and reads as 0 elsewhere. Non-finite doubles come back unchanged.
double TField::AsFloat() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return 0;
    const int id = v.typeId();
    if (IsFloatVariant(id) || IsIntegerVariant(id))
        return v.toDouble();
    if (id == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (IsTextVariant(id)) {
        double d = 0;
        if (TryStrToFloat(ValueAsText(v), d))
            return d;
        const Stored form = StoredForm(m_def.DataType);
        if (form == Stored::Integer || form == Stored::Float)
            throw EReadValue(TDataSet::NotANumber(*this, true));
        return 0;
    }
    return 0;
}

// Never throws on a bad value: null, unparseable text and other types all read as false.
bool TField::AsBoolean() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return false;
    const int id = v.typeId();
    if (id == QMetaType::Bool)
        return v.toBool();
    if (IsIntegerVariant(id))
        return v.toLongLong() != 0;
    if (IsFloatVariant(id))
        return v.toDouble() != 0;
    bool b = false;
    if (IsTextVariant(id) && TextToBool(ValueAsText(v), b))
        return b;
    return false;
}

// Numbers are taken as TDateTime serials as they are; text that does not parse and types not
// handled here read as 0.
TDateTime TField::AsDateTime() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return 0;
    const int id = v.typeId();
    if (IsFloatVariant(id) || IsIntegerVariant(id))
        return v.toDouble();
    if (IsTextVariant(id)) {
        TDateTime d = 0;
        return TryStrToDateTime(ValueAsText(v), d) ? d : 0;
    }
    if (id == QMetaType::QDateTime)
        return QDateTimeToDateTime(v.toDateTime());
    if (id == QMetaType::QDate)
        return QDateToDateTime(v.toDate());
    return 0;
}

// Byte arrays come back raw; anything else is the UTF-8 encoding of AsString.
QByteArray TField::AsBytes() const
{
    const QVariant& v = m_dataSet->CurrentValue(m_index);
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return AsString().toUtf8();
}

// BufferValue throws unless a row is being edited or inserted. Convert runs before the assignment,
// so a failed conversion leaves the slot and m_modified unchanged.
void TField::SetValue(const QVariant& value)
{
    QVariant& slot = m_dataSet->BufferValue(m_index);
    slot = TDataSet::Convert(m_def, value);
    m_dataSet->m_modified = true;
}

// Text fields receive the value formatted under ftDateTime rules, so a zero value is stored as
// empty text, not as null.
void TField::SetAsDateTime(TDateTime value)
{
    if (StoredForm(m_def.DataType) == Stored::Text)
        SetValue(DateText(ftDateTime, value));
    else
        SetValue(QVariant(value));
}

// Convert maps a null variant to null for every form, so this never throws on conversion.
void TField::Clear()
{
    SetValue(QVariant());
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

// A lenient Convert for values arriving from a source: Integer and Float fields keep whatever they
// cannot convert so NotANumber can report it later, while other forms still throw.
QVariant TDataSet::ReadValue(const TFieldDef& def, const QVariant& value)
{
    const Stored form = StoredForm(def.DataType);
    if (form != Stored::Integer && form != Stored::Float)
        return Convert(def, value);
    // Empty text is not "no value" here: the system gave nothing where its column holds a number.
    if (IsTextVariant(value.typeId()) && ValueAsText(value).trimmed().isEmpty())
        return ValueAsText(value);
    try {
        return Convert(def, value);
    } catch (const EConvertError&) {
        // CheckRange also throws EConvertError, so an out-of-range integer such as 70000 for an
        // ftWord field is kept as the original integer variant here.
        return IsTextVariant(value.typeId()) ? QVariant(ValueAsText(value)) : value;
    }
}

// Returns empty text when the value can be used as a number and a readable message otherwise. Null
// or blank values complain only when required is set. For table "Orders" and field "Qty" holding
// "abc" the result is: Orders.Qty holds "abc", which is not a number.
QString TDataSet::NotANumber(const TField& field, bool required)
{
    const QVariant v = field.Value();
    const QString table = field.DataSet() ? field.DataSet()->Name() : QString();
    const QString name = table.isEmpty() ? field.FieldName() : table + QLatin1Char('.') + field.FieldName();
    const auto empty = [&] { return required ? name + QStringLiteral(" is empty, where a number is due") : QString(); };
    const auto holds = [&](const QString& what) {
        return name + QStringLiteral(" holds ") + what + QStringLiteral(", which is not a number");
    };
    if (v.isNull())
        return empty();
    const int id = v.typeId();
    if (IsIntegerVariant(id) || id == QMetaType::Bool)
        return QString();
    if (IsFloatVariant(id)) {
        const double d = v.toDouble();
        if (std::isfinite(d))
            return QString();
        return holds(std::isnan(d) ? QStringLiteral("NaN")
                         : d > 0   ? QStringLiteral("infinity")
                                   : QStringLiteral("-infinity"));
    }
    // Non-text variants that reach this point (dates, for instance) always get a message, because
    // the float parse below is tried only on text variants.
    const QString text = ValueAsText(v);
    if (text.trimmed().isEmpty())
        return empty();
    double d = 0;
    if (IsTextVariant(id) && TryStrToFloat(text, d) && std::isfinite(d))
        return QString();
    // Long text is cut to 60 UTF-16 units and marked with "..." so the message stays short.
    const QString shown = text.size() > 60 ? text.left(60) + QStringLiteral("...") : text;
    return holds(QLatin1Char('"') + shown + QLatin1Char('"'));
}

// The strict conversion into a field's stored form: it throws EConvertError when a value does not
// fit and returns null for null input.
QVariant TDataSet::Convert(const TFieldDef& def, const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    const int id = value.typeId();
    // An invalid date or time is no value at all.
    if ((id == QMetaType::QDateTime && !value.toDateTime().isValid())
        || (id == QMetaType::QDate && !value.toDate().isValid())
        || (id == QMetaType::QTime && !value.toTime().isValid()))
        return QVariant();
    switch (StoredForm(def.DataType)) {
    // Only ftString, ftFixedChar and ftWideString with a positive Size are cut, by characters:
    // Size 3 turns "abcdef" into "abc". Memo text is kept whole.
    case Stored::Text: {
        QString text;
        if (id == QMetaType::QString)
            text = value.toString();
        else if (id == QMetaType::QDateTime)
            text = DateText(ftDateTime, QDateTimeToDateTime(value.toDateTime()));
        else if (id == QMetaType::QDate)
            text = DateText(ftDate, QDateToDateTime(value.toDate()));
        else
            text = ValueAsText(value);
        if (def.Size > 0 && (def.DataType == ftString || def.DataType == ftFixedChar || def.DataType == ftWideString)
            && text.size() > def.Size)
            text = LeftCharacters(text, def.Size);
        return text;
    }
    // Blank text becomes null, and text must be an integer, so "2.5" throws while the double 2.5
    // rounds to 3. The range check runs for every source type.
    case Stored::Integer: {
        qint64 v = 0;
        if (IsIntegerVariant(id)) {
            // Checked before toLongLong, which would otherwise turn a too-large unsigned value
            // negative.
            if (id == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                CannotConvert(def, value);
            v = value.toLongLong();
        } else if (IsFloatVariant(id)) {
            const double d = value.toDouble();
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                CannotConvert(def, value);
            v = std::llround(d);
        } else if (id == QMetaType::Bool) {
            v = value.toBool() ? 1 : 0;
        } else if (IsTextVariant(id)) {
            const QString text = ValueAsText(value);
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!TryStrToInt64(text, v))
                CannotConvert(def, value);
        } else {
            CannotConvert(def, value);
        }
        CheckRange(def, v);
        return QVariant(v);
    }
    // Text that TextToBool rejects, and every other variant type, fall through to CannotConvert.
    case Stored::Boolean: {
        if (id == QMetaType::Bool)
            return value;
        if (IsIntegerVariant(id))
            return QVariant(value.toLongLong() != 0);
        if (IsFloatVariant(id))
            return QVariant(value.toDouble() != 0);
        if (IsTextVariant(id)) {
            const QString text = ValueAsText(value);
            if (text.trimmed().isEmpty())
                return QVariant();
            bool b;
            if (TextToBool(text, b))
                return QVariant(b);
        }
        CannotConvert(def, value);
    }
    // Integers widen to double; only text has to be parsed, and blank text becomes null.
    case Stored::Float: {
        if (IsFloatVariant(id) || IsIntegerVariant(id))
            return QVariant(value.toDouble());
        if (id == QMetaType::Bool)
            return QVariant(value.toBool() ? 1.0 : 0.0);
        if (IsTextVariant(id)) {
            const QString text = ValueAsText(value);
            if (text.trimmed().isEmpty())
                return QVariant();
            double d;
            if (TryStrToFloat(text, d))
                return QVariant(d);
        }
        CannotConvert(def, value);
    }
    // Every source type is reduced to a TDateTime serial. A QTime becomes a fraction of a day, so
    // 12:00 gives 43200000 / 86400000 = 0.5.
    case Stored::Date: {
        double d;
        if (IsFloatVariant(id) || IsIntegerVariant(id))
            d = value.toDouble();
        else if (id == QMetaType::QDateTime)
            d = QDateTimeToDateTime(value.toDateTime());
        else if (id == QMetaType::QDate)
            d = QDateToDateTime(value.toDate());
        else if (id == QMetaType::QTime)
            d = double(value.toTime().msecsSinceStartOfDay()) / 86400000.0;
        else if (IsTextVariant(id)) {
            const QString text = ValueAsText(value);
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!TryStrToDateTime(text, d))
                CannotConvert(def, value);
        } else {
            CannotConvert(def, value);
        }
        if (!std::isfinite(d))
            CannotConvert(def, value);
        // ftDate keeps only the day part and ftTime only the time of day, so a stored date never
        // carries a stray time.
        if (def.DataType == ftDate)
            d = DateOf(d);
        else if (def.DataType == ftTime)
            d = TimeOf(d);
        return QVariant(d);
    }
    // Strings are stored as their UTF-8 bytes; memo types never get here because they are stored
    // as Text.
    case Stored::Bytes:
        if (id == QMetaType::QByteArray)
            return value;
        if (id == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        return QVariant(ValueAsText(value).toUtf8());
    case Stored::Any: break;
    }
    // Types with no stored form keep the value exactly as given.
    return value;
}

// Rebuilds the field objects to match the definitions. Since a row's width is the field count, any
// change to a definition or to the count discards every row. The revision it records is what
// AddField and later calls compare against.
void TDataSet::SyncFields()
{
    // Fields whose definition did not change stay the same objects, so pointers to them stay good.
    bool changed = int(m_fields.size()) != m_fieldDefs.Count();
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef& b = m_fieldDefs.Items(i);
        if (i < int(m_fields.size())) {
            const TFieldDef& a = m_fields[size_t(i)]->Def();
            if (a.Name == b.Name && a.DataType == b.DataType && a.Size == b.Size && a.Required == b.Required)
                continue;
            m_fields[size_t(i)] = std::make_unique<TField>(this, i, b);
        } else {
            m_fields.push_back(std::make_unique<TField>(this, i, b));
        }
        changed = true;
    }
    // Drops trailing field objects when there are now fewer definitions.
    m_fields.resize(size_t(m_fieldDefs.Count()));
    m_syncedDefs = m_fieldDefs.Revision();
    if (changed) {
        m_rows.clear();
        m_rowCount = 0;
    }
}

// An index out of range yields nullptr rather than throwing, unlike FieldByName.
TField* TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        return nullptr;
    return m_fields[size_t(index)].get();
}

TField* TDataSet::FindField(const QString& name) const
{
    // Names are unique among the fields, so the field a name was found at last is the one.
    const int at = m_recentNames.Find(
        name, qsizetype(m_fields.size()), [this](int i) { return QStringView(m_fields[size_t(i)]->FieldName()); },
        [&] {
            // The full case-insensitive scan handed to the lookup; -1 when no field has the name.
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (SameTextIgnoringCase(m_fields[i]->FieldName(), name))
                    return int(i);
            return -1;
        });
    return at >= 0 ? m_fields[size_t(at)].get() : nullptr;
}

// The throwing form of FindField; the message carries the dataset's name.
TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(FieldMessage(this, QStringLiteral("Field '%1' not found").arg(name)));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields)
        names.append(f->FieldName());
    return names;
}

// Does nothing when already active. Rows are kept only when their storage still matches count ×
// width, so rows built for another layout are never read with the wrong stride.
void TDataSet::Open()
{
    if (Active())
        return;
    SyncFields();
    if (m_rows.size() != size_t(m_rowCount) * m_fields.size()) {
        m_rows.clear();
        m_rowCount = 0;
    }
    m_state = dsBrowse;
    m_modified = false;
    First();
}

// Frees the row memory and resets the auto-increment counter to 1; fields and definitions are kept
// for the next Open.
void TDataSet::Close()
{
    DropFeed();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_buffer.clear();
    m_rowCount = 0;
    m_current = -1;
    m_bof = m_eof = true;
    m_state = dsInactive;
    m_modified = false;
    m_nextAutoInc = 1;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(FieldMessage(this, QStringLiteral("Cannot perform this operation on a closed dataset")));
}

// Rejects the call while a row is being edited, unlike CheckBrowseMode, which ends the edit.
void TDataSet::CheckBrowse(const char* operation) const
{
    CheckActive();
    if (m_state != dsBrowse)
        throw EDatabaseError(
            FieldMessage(this, QStringLiteral("Cannot %1 while a row is being edited").arg(QLatin1String(operation))));
}

// Navigation ends an open edit by itself: Post when something changed, Cancel otherwise. Post's
// errors, such as a missing required value, propagate to the caller.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// No bounds check: callers pass a valid row index.
void TDataSet::MoveTo(int row)
{
    m_current = row;
    m_bof = m_eof = false;
}

// Pulls one batch from the feed only when nothing is loaded. Bof is set on the first row, as with
// a fresh Open.
void TDataSet::First()
{
    CheckBrowseMode();
    if (m_rowCount == 0)
        FeedMore();
    if (m_rowCount == 0) {
        m_current = -1;
        m_bof = m_eof = true;
        return;
    }
    m_current = 0;
    m_bof = true;
    m_eof = false;
}

// Loads every remaining row first so the last row really is the last.
void TDataSet::Last()
{
    CheckBrowseMode();
    TakeAllRows();
    if (m_rowCount == 0) {
        m_current = -1;
        m_bof = m_eof = true;
        return;
    }
    m_current = m_rowCount - 1;
    m_bof = false;
    m_eof = true;
}

// Pulls batches from the feed until the target row is loaded or the feed runs dry, then clamps the
// move. With 5 rows on row 3, MoveBy(4) moves 1 row, sets eof and returns 1; the returned count is
// the distance actually moved.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    while (distance > 0 && m_feed && m_current + distance > m_rowCount - 1 && FeedMore()) {
    }
    if (m_rowCount == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    m_bof = m_eof = false;
    const int from = m_current;
    if (distance > 0) {
        const int room = m_rowCount - 1 - m_current;
        if (distance > room) {
            m_current += room;
            m_eof = true;
        } else {
            m_current += distance;
        }
    } else if (distance < 0) {
        const int room = m_current;
        if (-distance > room) {
            m_current = 0;
            m_bof = true;
        } else {
            m_current += distance;
        }
    }
    return m_current - from;
}

// Drops the rows the cursor has passed once they make up at least an eighth of the loaded rows:
// with 80 rows on row 10, 10 × 8 is not below 80, so 10 rows go, 70 remain, and the cursor is row
// 0. Afterwards RecNo counts from the new first row.
void TDataSet::ReleasePassedRows()
{
    if (m_state != dsBrowse || m_current <= 0 || size_t(m_current) * 8 < size_t(m_rowCount))
        return;
    const size_t width = m_fields.size();
    // A new vector rather than an erase: an erase keeps the room of the rows it removed.
    std::vector<QVariant> rest;
    rest.reserve(size_t(m_rowCount - m_current) * width);
    rest.insert(rest.end(), std::make_move_iterator(m_rows.begin() + ptrdiff_t(size_t(m_current) * width)),
                std::make_move_iterator(m_rows.end()));
    m_rows.swap(rest);
    m_rowCount -= m_current;
    m_current = 0;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Loaded rows plus the rows the feed announced but has not yet delivered.
int TDataSet::RecordCount() const
{
    return m_rowCount + m_pending;
}

// Calls the feed once. The feed adds rows through this dataset's append methods, which move the
// cursor, so the cursor is put back afterwards. The pending count drops by what arrived, never
// below 0, and the feed is dropped when it reports no more or gives nothing. Returns whether any
// row was added.
bool TDataSet::FeedMore()
{
    if (!m_feed)
        return false;
    // The feed appends behind the cursor, which stays where it is.
    const int current = m_current;
    const bool bof = m_bof, eof = m_eof;
    auto restore = [&] {
        m_current = current;
        m_bof = bof;
        m_eof = eof;
    };
    const int before = m_rowCount;
    bool more = false;
    try {
        more = m_feed();
    } catch (...) {
        // On an exception the cursor is restored and the feed dropped before rethrowing, so a
        // failing feed is never called again.
        restore();
        DropFeed();
        throw;
    }
    restore();
    const int given = m_rowCount - before;
    m_pending = std::max(0, m_pending - given);
    if (!more || given == 0)
        DropFeed();
    return given > 0;
}

void TDataSet::DropFeed()
{
    // Moved out first: what the feed holds may call back into this table as it goes.
    std::function<bool()> feed = std::move(m_feed);
    m_feed = nullptr;
    // No more rows will arrive, so none are pending.
    m_pending = 0;
}

// Const so const readers such as RowValue can load rows; it loops until the feed stops giving
// rows.
void TDataSet::TakeAllRows() const
{
    auto* self = const_cast<TDataSet*>(this);
    while (self->m_feed && self->FeedMore()) {
    }
}

// One-based. During insert it is the position the new row will take, and 0 means no rows.
int TDataSet::RecNo() const
{
    if (m_state == dsInsert)
        return m_insertRow + 1;
    return m_rowCount == 0 ? 0 : m_current + 1;
}

// Loads all rows, then clamps: with 10 rows, SetRecNo(25) goes to row 10 and SetRecNo(0) to row 1.
// MoveTo clears both bof and eof.
void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    TakeAllRows();
    if (m_rowCount == 0)
        return;
    const int target = qBound(1, recNo, m_rowCount) - 1;
    MoveTo(target);
}

// Starts a buffer of nulls; Post puts the row after the last loaded row, which is why every row is
// loaded first.
void TDataSet::Append()
{
    CheckBrowseMode();
    TakeAllRows();
    m_buffer.assign(m_fields.size(), QVariant());
    m_insertAtEnd = true;
    m_insertRow = m_rowCount;
    m_state = dsInsert;
    m_modified = false;
}

// The new row goes before the current row, or at 0 when there is none.
void TDataSet::Insert()
{
    CheckBrowseMode();
    TakeAllRows();
    m_buffer.assign(m_fields.size(), QVariant());
    m_insertAtEnd = false;
    m_insertRow = m_current < 0 ? 0 : m_current;
    m_state = dsInsert;
    m_modified = false;
}

// Does nothing when already editing or inserting, and becomes Insert on an empty table. The
// current row is copied into the buffer, and Post writes it back in place.
void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (m_rowCount == 0) {
        Insert();
        return;
    }
    const size_t width = m_fields.size();
    const auto begin = m_rows.begin() + ptrdiff_t(size_t(m_current) * width);
    m_buffer.assign(begin, begin + ptrdiff_t(width));
    m_state = dsEdit;
    m_modified = false;
}

// Throws when a required field, other than auto-increment, is null. A second pass hands out
// numbers only after the check, so a rejected row uses none.
void TDataSet::PrepareRow(std::vector<QVariant>& row)
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const TFieldDef& def = m_fields[i]->Def();
        if (def.Required && def.DataType != ftAutoInc && row[i].isNull())
            throw EDatabaseError(FieldMessage(this, QStringLiteral("Field '%1' must have a value").arg(def.Name)));
    }
    // Numbers are handed out only once the row is known to be complete.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->DataType() != ftAutoInc)
            continue;
        QVariant& v = row[i];
        if (v.isNull())
            v = QVariant(m_nextAutoInc);
        // A supplied value also moves the counter: with the counter at 5, a row giving 10 sets it
        // to 11, and the next null gets 11.
        if (v.toLongLong() >= m_nextAutoInc)
            m_nextAutoInc = v.toLongLong() + 1;
    }
}

// An edit overwrites its row in place; an insert adds the row at its position and makes it
// current. When PrepareRow throws, the state and buffer stay as they were, so the caller can fix
// the values and post again.
void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    const size_t width = m_fields.size();
    if (m_state == dsEdit) {
        PrepareRow(m_buffer);
        std::move(m_buffer.begin(), m_buffer.end(), m_rows.begin() + ptrdiff_t(size_t(m_current) * width));
    } else {
        PrepareRow(m_buffer);
        const int at = m_insertAtEnd ? m_rowCount : m_insertRow;
        m_rows.insert(m_rows.begin() + ptrdiff_t(size_t(at) * width), std::make_move_iterator(m_buffer.begin()),
                      std::make_move_iterator(m_buffer.end()));
        ++m_rowCount;
        m_current = at;
    }
    m_buffer.clear();
    m_state = dsBrowse;
    m_modified = false;
    m_bof = m_eof = false;
}

// The cursor stays where it was unless the table is empty.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    m_buffer.clear();
    m_state = dsBrowse;
    m_modified = false;
    if (m_rowCount == 0) {
        m_current = -1;
        m_bof = m_eof = true;
    }
}

// During insert only the new row is discarded. Otherwise any edit is dropped first and the current
// row is removed, which leaves the cursor on the row that followed it.
void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (m_rowCount == 0)
        throw EDatabaseError(FieldMessage(this, QStringLiteral("Cannot perform this operation on an empty dataset")));
    const size_t width = m_fields.size();
    const auto begin = m_rows.begin() + ptrdiff_t(size_t(m_current) * width);
    m_rows.erase(begin, begin + ptrdiff_t(width));
    --m_rowCount;
    m_bof = false;
    m_eof = false;
    if (m_rowCount == 0) {
        m_current = -1;
        m_bof = m_eof = true;
    } else if (m_current >= m_rowCount) {
        // The last row went: stay on the new last row, at the end.
        m_current = m_rowCount - 1;
        m_eof = true;
    }
}

// Keeps the fields and stays active; the auto-increment counter is not reset, only Close does
// that.
void TDataSet::EmptyTable()
{
    CheckActive();
    Cancel();
    DropFeed();
    m_rows.clear();
    m_rowCount = 0;
    m_current = -1;
    m_bof = m_eof = true;
}

// Scans every loaded row, after loading all, for the first row whose key fields all match and
// moves there; on no match the cursor stays put. Names are split on ';' and trimmed, and the
// option flags affect only string comparisons.
bool TDataSet::Locate(const QString& keyFields, const QVariantList& keyValues, int options)
{
    CheckBrowseMode();
    TakeAllRows();
    std::vector<TField*> fields;
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            fields.push_back(FieldByName(name.trimmed()));
    if (fields.empty())
        throw EDatabaseError(FieldMessage(this, QStringLiteral("Locate needs at least one field")));
    if (size_t(keyValues.size()) != fields.size())
        throw EDatabaseError(FieldMessage(
            this, QStringLiteral("Locate got %1 values for %2 fields").arg(keyValues.size()).arg(fields.size())));
    const bool caseless = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    // The keys in the stored form of their fields; a key that cannot be converted matches nothing.
    std::vector<QVariant> keys;
    for (size_t k = 0; k < fields.size(); ++k) {
        const QVariant& value = keyValues[qsizetype(k)];
        if (StoredForm(fields[k]->DataType()) == Stored::Text) {
            // Not cut to the field's size: a longer key must not match a shorter value.
            keys.push_back(value.isNull() ? QVariant() : QVariant(ValueAsText(value)));
            continue;
        }
        // Other keys are converted as a write would convert them, so the integer key 5 matches a
        // Float field holding 5.0.
        try {
            keys.push_back(Convert(fields[k]->Def(), value));
        } catch (const EConvertError&) {
            return false;
        }
    }
    const size_t width = m_fields.size();
    for (int row = 0; row < m_rowCount; ++row) {
        bool match = true;
        for (size_t k = 0; match && k < fields.size(); ++k) {
            const QVariant& v = m_rows[size_t(row) * width + size_t(fields[k]->Index())];
            const QVariant& key = keys[k];
            // A null key matches only a null value, and a null value matches no other key.
            if (v.isNull() || key.isNull()) {
                match = v.isNull() && key.isNull();
            } else if (v.typeId() == QMetaType::QString) {
                const QString text = v.toString();
                const QString keyText = key.toString();
                const Qt::CaseSensitivity cs = caseless ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = partial ? text.startsWith(keyText, cs) : text.compare(keyText, cs) == 0;
            } else {
                // Non-string values compare by QVariant equality with the converted key.
                match = v == key;
            }
        }
        if (match) {
            MoveTo(row);
            return true;
        }
    }
    return false;
}

// A row past the loaded ones loads the rest first; anything still out of range reads as null.
const QVariant& TDataSet::RowValue(int row, int field) const
{
    if (row >= m_rowCount)
        TakeAllRows();
    if (row < 0 || row >= m_rowCount || field < 0 || field >= FieldCount())
        return NullValue;
    return m_rows[size_t(row) * m_fields.size() + size_t(field)];
}

// Hands out a writable slot only while editing or inserting; the index is not range-checked.
QVariant& TDataSet::BufferValue(int field)
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(FieldMessage(this,
                                          QStringLiteral("Dataset not in edit or insert mode (writing field '%1')")
                                              .arg(m_fields[size_t(field)]->FieldName())));
    return m_buffer[size_t(field)];
}

// No current row, as on an empty table, reads as null instead of indexing the rows.
const QVariant& TDataSet::CurrentValue(int field) const
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer[size_t(field)];
    if (m_current < 0 || m_current >= m_rowCount)
        return NullValue;
    return m_rows[size_t(m_current) * m_fields.size() + size_t(field)];
}

// ---------------------------------------------------------------------------------------------
// TMemData

TField* TMemData::AddField(const QString& name, TFieldType type, int size, bool required)
{
    // Can run on an open dataset: an open edit is ended, all rows are loaded and then widened.
    // When the definitions were in step before the add, the revision is brought up to date after
    // it, so a later SyncFields sees no change and keeps the rows.
    if (m_state == dsEdit || m_state == dsInsert)
        CheckBrowseMode();
    TakeAllRows();
    // A view defines its fields one by one: comparing every field with its definition for each
    // one added would be quadratic, so that is done only after the definitions changed otherwise.
    if (!Active() && m_syncedDefs != m_fieldDefs.Revision())
        SyncFields();
    const bool synced = m_syncedDefs == m_fieldDefs.Revision();
    m_fieldDefs.Add(name, type, size, required);
    const int index = m_fieldDefs.Count() - 1;
    const size_t oldWidth = m_fields.size();
    m_fields.push_back(std::make_unique<TField>(this, index, m_fieldDefs.Items(index)));
    if (synced)
        m_syncedDefs = m_fieldDefs.Revision();
    // Width w becomes w + 1 with a null at the end of each row: two rows [a,b,c,d] become
    // [a,b,null,c,d,null].
    if (m_rowCount > 0) {
        // Widen every row by one null value.
        std::vector<QVariant> rows;
        rows.reserve(size_t(m_rowCount) * (oldWidth + 1));
        for (int r = 0; r < m_rowCount; ++r) {
            for (size_t f = 0; f < oldWidth; ++f)
                rows.push_back(std::move(m_rows[size_t(r) * oldWidth + f]));
            rows.emplace_back();
        }
        m_rows.swap(rows);
    }
    return m_fields.back().get();
}

// Closes first, so the rows go together with the fields they were laid out for.
void TMemData::ClearFields()
{
    Close();
    m_fields.clear();
    m_fieldDefs.Clear();
}

// With the fields cleared, SyncFields builds new field objects for every definition. The dataset
// stays closed.
void TMemData::DefineFields(const TFieldDefs& defs)
{
    ClearFields();
    m_fieldDefs.Assign(defs);
    SyncFields();
}

// Copies definitions, taken from the source's fields when it has any and from its definitions
// otherwise, and optionally its rows. The rows are copied as stored values, so no conversion or
// required check runs. The check on the source comes before ClearFields, so a refused copy leaves
// this table unchanged.
void TMemData::CopyFrom(const TDataSet& source, bool rows)
{
    if (&source == this)
        return;
    source.TakeAllRows();
    if (source.Active() && source.State() != dsBrowse)
        throw EDatabaseError(
            FieldMessage(&source, QStringLiteral("Cannot copy a dataset while a row is being edited")));
    ClearFields();
    const int count = source.FieldCount() > 0 ? source.FieldCount() : source.FieldDefs().Count();
    for (int i = 0; i < count; ++i) {
        const TFieldDef& def = source.FieldCount() > 0 ? source.Fields(i)->Def() : source.FieldDefs().Items(i);
        m_fieldDefs.Add(def.Name, def.DataType, def.Size, def.Required);
    }
    SyncFields();
    // Setting browse directly makes the copy active without Open; First then positions the cursor.
    m_state = dsBrowse;
    if (rows && source.Active()) {
        const int n = source.RecordCount();
        m_rows.reserve(size_t(n) * size_t(count));
        for (int r = 0; r < n; ++r)
            for (int f = 0; f < count; ++f) {
                const QVariant& v = source.RowValue(r, f);
                m_rows.push_back(v);
                // Raises the counter above the copied numbers so later appends do not reuse them.
                if (m_fieldDefs.Items(f).DataType == ftAutoInc && !v.isNull() && v.toLongLong() >= m_nextAutoInc)
                    m_nextAutoInc = v.toLongLong() + 1;
            }
        m_rowCount = n;
    }
    First();
}

// Replaces any existing feed; a null feed only clears it. The wrapper passes this dataset to the
// feed so the feed can append to it, and pending is a row count announced for RecordCount, with
// negative values taken as 0.
void TMemData::SetFeed(std::function<bool(TMemData&)> feed, int pending)
{
    DropFeed();
    if (!feed)
        return;
    m_feed = [this, feed = std::move(feed)] { return feed(*this); };
    m_pending = std::max(0, pending);
}

// Sized by the current field count, so it is useful only after the fields are defined.
void TMemData::Reserve(int rows)
{
    if (rows > 0)
        m_rows.reserve(size_t(rows) * m_fields.size());
}

// Each value is converted strictly for its field; missing trailing values stay null and extra ones
// are ignored. PrepareRow then checks required fields and assigns auto-increment numbers before
// the row is added and made current.
void TMemData::AppendRow(const QVariantList& values)
{
    CheckBrowseMode();
    TakeAllRows();
    const size_t width = m_fields.size();
    std::vector<QVariant> row(width);
    for (size_t i = 0; i < width && i < size_t(values.size()); ++i)
        row[i] = Convert(m_fields[i]->Def(), values[qsizetype(i)]);
    PrepareRow(row);
    m_rows.insert(m_rows.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    ++m_rowCount;
    MoveTo(m_rowCount - 1);
}

// Takes values already in stored form, row after row, with no conversion. Since PrepareRow is not
// run, tables with required or auto-increment fields are refused. The count must be a whole number
// of rows: width 3 with 7 values throws. The first batch is adopted without copying, values is
// left empty, and the cursor ends on the last row.
void TMemData::AppendStoredRows(std::vector<QVariant>&& values)
{
    CheckBrowseMode();
    const size_t width = m_fields.size();
    if (width == 0 || values.size() % width != 0)
        throw EDatabaseError(FieldMessage(this, QStringLiteral("Stored rows do not fill whole rows")));
    for (const auto& field : m_fields)
        if (field->Def().Required || field->DataType() == ftAutoInc)
            throw EDatabaseError(FieldMessage(
                this, QStringLiteral("Stored rows need AppendRow for field '%1'").arg(field->FieldName())));
    if (values.empty())
        return;
    if (m_rows.empty()) {
        m_rows = std::move(values);
    } else {
        m_rows.reserve(m_rows.size() + values.size());
        m_rows.insert(m_rows.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    }
    values.clear();
    m_rowCount = int(m_rows.size() / width);
    MoveTo(m_rowCount - 1);
}

namespace dataset_rows {

namespace {
// The NotANumber message is thrown as EReadValue. Null or blank values that get past it, possible
// only when not required, count as 0; otherwise AsFloat gives the number.
double CheckedNumber(const TField* field, bool required)
{
    const QString wrong = TDataSet::NotANumber(*field, required);
    if (!wrong.isEmpty())
        throw EReadValue(wrong);
    // Nothing, where it may be: none.
    if (field->IsNull() || field->AsString().trimmed().isEmpty())
        return 0;
    return field->AsFloat();
}
} // namespace

// The required form: a null or blank value throws.
double Number(TDataSet* rows, const QString& column)
{
    return CheckedNumber(rows->FieldByName(column), true);
}

double Number(const TField* field)
{
    return CheckedNumber(field, true);
}

// The optional form: a null or blank value reads as 0.
double OptionalNumber(TDataSet* rows, const QString& column)
{
    return CheckedNumber(rows->FieldByName(column), false);
}

double OptionalNumber(const TField* field)
{
    return CheckedNumber(field, false);
}

// Text that is a single identifier gives that identifier, otherwise the identifier after the first
// "from" word, case-insensitively; the result is lower-cased and empty when neither matches.
// "SELECT * FROM Orders o" gives "orders", and " Items " gives "items".
QString ViewTable(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*$"));
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = name.match(text);
    if (!m.hasMatch())
        m = from.match(text);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace dataset_rows
