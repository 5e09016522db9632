// The VFP functions, the text collation and the column conversion, registered in SQLite.
#include "VardunEngine.h"
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace vardun {
namespace {

// sqlite3_value_bytes is called after sqlite3_value_text so it counts the UTF-8 bytes of that
// text; SQL NULL gives a null QString.
QString TextArg(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before the QByteArray is freed.
void ResultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray b = text.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// Gives the engine's stored forms: qint64, double, an invalid QVariant for null, and text for
// anything else, blobs included.
QVariant ValueOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return {};
    default: return TextArg(v);
    }
}

// The inverse of ValueOf; any variant that is neither qint64 nor double goes back as its text.
void ResultValue(sqlite3_context* ctx, const QVariant& v)
{
    if (!v.isValid())
        sqlite3_result_null(ctx);
    else if (v.typeId() == QMetaType::LongLong)
        sqlite3_result_int64(ctx, v.toLongLong());
    else if (v.typeId() == QMetaType::Double)
        sqlite3_result_double(ctx, v.toDouble());
    else
        ResultText(ctx, v.toString());
}

// Collation vfpc ignores trailing blanks and compares the rest byte by byte, so "AB  " equals
// "AB", and "AB" sorts before "ABC" by length once the shared bytes match.
int CollateVfp(void*, int n1, const void* p1, int n2, const void* p2)
{
    const auto* a = static_cast<const char*>(p1);
    const auto* b = static_cast<const char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
    if (c)
        return c;
    return n1 - n2;
}

// Integers are written in full and reals with up to 15 significant digits.
QString NumberAsText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        return QString::number(sqlite3_value_int64(v));
    if (sqlite3_value_type(v) == SQLITE_FLOAT)
        return QString::number(sqlite3_value_double(v), 'g', 15);
    return TextArg(v);
}

// A negative width counts as 0; only the first character of fill is used, and an empty fill falls
// back to a blank.
void FnPadr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const int n = std::max(0, sqlite3_value_int(argv[1]));
    const QString fill = argc > 2 ? TextArg(argv[2]) : QStringLiteral(" ");
    ResultText(ctx, VfpPadRight(NumberAsText(argv[0]), n, fill.isEmpty() ? QChar(' ') : fill.at(0)));
}

// Width defaults to 10 and is at least 1, and decimals default to 0. With 3.14159, 4, 3 the text
// "3.142" is too wide and drops to "3.14"; 12345 in width 3 still overflows with no decimals left
// and becomes "***".
void FnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const double value = sqlite3_value_double(argv[0]);
    const int len = argc > 1 ? std::max(1, sqlite3_value_int(argv[1])) : 10;
    int dec = argc > 2 ? std::max(0, sqlite3_value_int(argv[2])) : 0;
    QString s = QString::number(value, 'f', dec);
    // Fewer decimals before giving up on the width, as VFP does.
    while (s.size() > len && dec > 0)
        s = QString::number(value, 'f', --dec);
    if (s.size() > len)
        s = QString(len, '*');
    ResultText(ctx, s.rightJustified(len, ' '));
}

void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    ResultText(ctx, TextArg(argv[0]).toUpper());
}

// A null counts as not empty, a number as empty only when zero, and text when only whitespace
// remains.
void FnEmpty(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_int(ctx, 0);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) == 0);
    default: return sqlite3_result_int(ctx, TextArg(argv[0]).trimmed().isEmpty());
    }
}

TVardunEngine* EngineOf(sqlite3_context* ctx)
{
    return static_cast<TVardunEngine*>(sqlite3_user_data(ctx));
}

// Registered without SQLITE_DETERMINISTIC because the engine's clock may move between calls.
void FnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, VfpDateFromQDate(EngineOf(ctx)->CurrentDateTime().date()));
}

void FnDateTime(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Whole seconds, as VFP keeps them.
    QDateTime now = EngineOf(ctx)->CurrentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    sqlite3_result_double(ctx, VfpDateTimeFromQDateTime(now));
}

void FnMakeDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QDate d(sqlite3_value_int(argv[0]), sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]));
    // An impossible date such as 2023, 2, 30 fails the statement with the VFP message.
    if (!d.isValid())
        return sqlite3_result_error(ctx, "Date/Datetime evaluated to an invalid value", -1);
    sqlite3_result_double(ctx, VfpDateFromQDate(d));
}

void FnTtod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Keeps the whole-day part; the 1e-9 nudge makes a value stored as 45000.9999999999 floor to
    // 45001 rather than 45000.
    sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0]) + 1e-9));
}

void FnAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Null on either side gives null, two texts concatenate, and text with a number fails. Two
    // integers add as 64-bit integers, and any other numbers add as doubles.
    const int a = sqlite3_value_type(argv[0]), b = sqlite3_value_type(argv[1]);
    if (a == SQLITE_NULL || b == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (a == SQLITE_TEXT && b == SQLITE_TEXT)
        return ResultText(ctx, TextArg(argv[0]) + TextArg(argv[1]));
    if (a == SQLITE_TEXT || b == SQLITE_TEXT)
        return sqlite3_result_error(ctx, "Operator/operand type mismatch", -1);
    if (a == SQLITE_INTEGER && b == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

// vfp_coerce(value, type, width, decimals, nullable, name)
void FnCoerce(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The target column is rebuilt from the SQL arguments for VfpCoerce.
    TVfpColumn col;
    col.Type = TextArg(argv[1]).at(0);
    col.Width = sqlite3_value_int(argv[2]);
    col.Decimals = sqlite3_value_int(argv[3]);
    col.Nullable = sqlite3_value_int(argv[4]) != 0;
    col.Name = TextArg(argv[5]);
    // A conversion failure becomes an SQLite error carrying the engine's message, which fails the
    // calling statement.
    try {
        ResultValue(ctx, VfpCoerce(ValueOf(argv[0]), col));
    } catch (const EVardunError& e) {
        const QByteArray m = e.Message().toUtf8();
        sqlite3_result_error(ctx, m.constData(), m.size());
    }
}

} // namespace

void RegisterVfpFunctions(sqlite3* db, TVardunEngine* engine)
{
    sqlite3_create_collation(db, "vfpc", SQLITE_UTF8, nullptr, CollateVfp);
    // Every function but the two clock ones is deterministic; vfp_padr and vfp_str are registered
    // once for each argument count they accept.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "vfp_padr", 2, det, nullptr, FnPadr, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_padr", 3, det, nullptr, FnPadr, nullptr, nullptr);
    for (int n = 1; n <= 3; ++n)
        sqlite3_create_function(db, "vfp_str", n, det, nullptr, FnStr, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_upper", 1, det, nullptr, FnUpper, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_empty", 1, det, nullptr, FnEmpty, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_date", 0, SQLITE_UTF8, engine, FnDate, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_datetime", 0, SQLITE_UTF8, engine, FnDateTime, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_mkdate", 3, det, nullptr, FnMakeDate, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_ttod", 1, det, nullptr, FnTtod, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_add", 2, det, nullptr, FnAdd, nullptr, nullptr);
    sqlite3_create_function(db, "vfp_coerce", 6, det, nullptr, FnCoerce, nullptr, nullptr);
}

} // namespace vardun
