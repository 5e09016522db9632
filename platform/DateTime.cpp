/*
 * Converts between TDateTime and calendar dates, Qt date and time types, and text. A TDateTime is
 * a double counting days from 1899-12-30, with the time of day as its fraction. Split is the
 * shared first step: it rounds a value to whole milliseconds and yields whole days plus
 * milliseconds of the day, which the decoders, DayOfWeek, DateOf, TimeOf and the Qt conversions
 * all build on. FormatDateTime walks a pattern token by token. TryStrToDateTime accepts only a
 * year-first "y-m-d [h:n[:s[.f]]]" form or a bare "h:n[:s]". Before day 0 the fraction still
 * counts forward from midnight, so a time is subtracted from a negative day rather than added.
 */
#include "DateTime.h"
#include "Errors.h"
#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
constexpr qint64 MSecsPerDay = 86400000;

// The Julian day of 1899-12-30, which is day 0. It is computed once through a function-local
// static.
qint64 BaseJulianDay()
{
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    return base;
}

// Splits a value into whole days (towards zero) and milliseconds of the day, rounding to the
// nearest millisecond first, as the classic timestamp conversion does. The time of a negative
// value counts forward from midnight like a positive one.
void Split(TDateTime value, qint64& days, qint64& msecs)
{
    // The 1e7 bound keeps value * MSecsPerDay well inside qint64 for llround. The day 10000000 it
    // substitutes lies past year 9999, so the decoders and the Qt conversions report no date.
    if (!std::isfinite(value) || std::fabs(value) > 1e7) {
        // Far outside the years 1 to 9999: no date at all.
        days = 10000000;
        msecs = 0;
        return;
    }
    // Example: 1.5 gives total 129600000, so day 1 at 43200000 ms (12:00). For -1.25 the total is
    // -108000000, so day -1 (division truncates towards zero) at 21600000 ms (06:00).
    const qint64 total = std::llround(value * double(MSecsPerDay));
    days = total / MSecsPerDay;
    msecs = std::llabs(total) % MSecsPerDay;
}

const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// C-locale settings behind the composite patterns (c, ddddd, dddddd, t, tt) and separators.
const QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
const QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
const QString ShortTimeFormat = QStringLiteral("hh:nn");
const QString LongTimeFormat = QStringLiteral("hh:nn:ss");
const QChar DateSeparator = QLatin1Char('/');
const QChar TimeSeparator = QLatin1Char(':');

// Pads with leading zeros, so Number(7, 2) is "07". A value with more digits than asked is not
// cut.
QString Number(int value, int digits)
{
    return QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

// Compares an ASCII word at pos, ignoring letter case. It is false when the word would run past
// the end of the text.
bool MatchesAt(const QString& s, int pos, const char* word)
{
    const int n = int(std::strlen(word));
    return pos + n <= s.size() && s.mid(pos, n).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// After an hour token: does an am/pm marker follow before the next hour token?
bool UsesTwelveHourClock(const QString& p, int from)
{
    // Quoted text is skipped whole, and an unterminated quote ends the search with false. Reaching
    // the next hour token first also means a 24-hour clock.
    for (int i = from; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = p.indexOf(c, i + 1);
            if (end < 0)
                return false;
            i = end;
            continue;
        }
        const QChar u = c.toUpper();
        if (u == QLatin1Char('H'))
            return false;
        if (u == QLatin1Char('A') && (MatchesAt(p, i, "am/pm") || MatchesAt(p, i, "a/p") || MatchesAt(p, i, "ampm")))
            return true;
    }
    return false;
}

// depth limits how far composite tokens expand: they are expanded only below depth 2. This stops a
// composite pattern from recursing without end.
void FormatInto(QString& out, const QString& p, TDateTime value, int depth)
{
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    QChar lastToken;
    bool twelveHour = false;
    int i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        QChar token = c.toUpper();
        int count = 1;
        // A run of the same letter, in any case, is one token, so "yyyy" gives count 4.
        while (i + count < p.size() && p[i + count].toUpper() == token)
            ++count;
        if (token.isLetter() && token.unicode() < 128) {
            // An m after an h is minutes even with separators between them, because lastToken
            // changes only on ASCII letters: in "hh:mm" the mm gives minutes.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        switch (token.unicode()) {
        case 'Y':
            // One or two y give the year modulo 100 in two digits. Three or more give four digits.
            out += count <= 2 ? Number(year % 100, 2) : Number(year, 4);
            i += count;
            break;
        case 'M':
            // m and mm give the number (mm zero-padded), mmm the short name and longer runs the
            // long name. With no date (month 0) a name writes nothing.
            if (count <= 2)
                out += Number(month, count);
            else if (month >= 1)
                out += QLatin1String(count == 3 ? ShortMonthNames[month - 1] : LongMonthNames[month - 1]);
            i += count;
            break;
        case 'D': {
            // DayOfWeek gives 1 (Sunday) to 7. Subtracting 1 turns it into an index into the
            // day-name tables.
            const int dow = DayOfWeek(value) - 1;
            if (count <= 2)
                out += Number(day, count);
            else if (count == 3)
                out += QLatin1String(ShortDayNames[dow]);
            else if (count == 4)
                out += QLatin1String(LongDayNames[dow]);
            else if (depth < 2)
                FormatInto(out, count == 5 ? ShortDateFormat : LongDateFormat, value, depth + 1);
            i += count;
            break;
        }
        case 'H': {
            // Each hour token looks ahead on its own for an am/pm marker. On the 12-hour clock,
            // hour 0 shows as 12 and 13 as 1.
            twelveHour = UsesTwelveHourClock(p, i + count);
            int h = hour;
            if (twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += Number(h, count >= 2 ? 2 : 1);
            i += count;
            break;
        }
        case 'N':
            out += Number(min, count >= 2 ? 2 : 1);
            i += count;
            break;
        case 'S':
            out += Number(sec, count >= 2 ? 2 : 1);
            i += count;
            break;
        case 'Z':
            // z writes the milliseconds unpadded, while zzz or longer pads them to three digits.
            out += Number(msec, count >= 3 ? 3 : 1);
            i += count;
            break;
        case 'T':
            if (depth < 2)
                FormatInto(out, count == 1 ? ShortTimeFormat : LongTimeFormat, value, depth + 1);
            i += count;
            break;
        // The date is always written, and the long time only when the time is not midnight. i
        // advances by one, so each c of a run expands again.
        case 'C':
            if (depth < 2) {
                FormatInto(out, ShortDateFormat, value, depth + 1);
                if (hour || min || sec || msec) {
                    out += QLatin1Char(' ');
                    FormatInto(out, LongTimeFormat, value, depth + 1);
                }
            }
            i += 1;
            break;
        // "am/pm" and "a/p" copy the letters from the pattern itself, so case follows it: at 15:00
        // "am/pm" gives "pm" and "AM/PM" gives "PM". "ampm" always gives upper case, and any other
        // a is copied as it stands.
        case 'A': {
            const bool pm = hour >= 12;
            if (MatchesAt(p, i, "am/pm")) {
                const QString word = p.mid(i + (pm ? 3 : 0), 2);
                out += word;
                i += 5;
            } else if (MatchesAt(p, i, "a/p")) {
                out += p[i + (pm ? 2 : 0)];
                i += 3;
            } else if (MatchesAt(p, i, "ampm")) {
                out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
                i += 4;
            } else {
                out += c;
                i += 1;
            }
            break;
        }
        case '/':
            out += DateSeparator;
            i += 1;
            break;
        case ':':
            out += TimeSeparator;
            i += 1;
            break;
        // Quoted text is copied without its quotes. An unterminated quote copies the rest of the
        // pattern.
        case '\'':
        case '"': {
            const int end = p.indexOf(c, i + 1);
            if (end < 0) {
                out += p.mid(i + 1);
                i = int(p.size());
            } else {
                out += p.mid(i + 1, end - i - 1);
                i = end + 1;
            }
            break;
        }
        // Any other character is copied one at a time, whatever run it belongs to.
        default:
            out += c;
            i += 1;
            break;
        }
    }
}
}

bool IsValidDate(int year, int month, int day)
{
    // QDate::isValid checks month length and leap years. The year bound keeps every date within
    // four digits.
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (!IsValidDate(year, month, day))
        return false;
    // Example: 1900-01-01 gives 2.
    value = double(QDate(year, month, day).toJulianDay() - BaseJulianDay());
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode: %1-%2-%3").arg(year).arg(month).arg(day));
    return value;
}

// Nothing is range-checked: 12:00 gives 0.5, but 25:00 gives more than one whole day.
TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    const qint64 total = qint64(hour) * 3600000 + qint64(min) * 60000 + qint64(sec) * 1000 + msec;
    return double(total) / double(MSecsPerDay);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 days, msecs;
    Split(value, days, msecs);
    const QDate date = QDate::fromJulianDay(BaseJulianDay() + days);
    // A value with no date in years 1 to 9999 decodes to 0-0-0.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        year = month = day = 0;
        return;
    }
    year = date.year();
    month = date.month();
    day = date.day();
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    qint64 days, msecs;
    Split(value, days, msecs);
    hour = int(msecs / 3600000);
    min = int(msecs / 60000 % 60);
    sec = int(msecs / 1000 % 60);
    msec = int(msecs % 1000);
}

int DayOfWeek(TDateTime value)
{
    qint64 days, msecs;
    Split(value, days, msecs);
    // Day 0 (1899-12-30) was a Saturday.
    return int(((days % 7) + 7 + 6) % 7) + 1;
}

// Truncates towards zero: -1.25 gives -1.
TDateTime DateOf(TDateTime value)
{
    qint64 days, msecs;
    Split(value, days, msecs);
    return double(days);
}

// Never negative: -1.25 gives 0.25, its 06:00.
TDateTime TimeOf(TDateTime value)
{
    qint64 days, msecs;
    Split(value, days, msecs);
    return double(msecs) / double(MSecsPerDay);
}

TDateTime Now()
{
    // The local time asks the system for its time zone on every call, a file check each time; a
    // program that logs a line per statement reads the offset from UTC once a second instead.
    thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
    thread_local qint64 offsetMsecs = 0;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = utc / 1000;
    // The offset is read again only when the UTC second changes. It is kept per thread, so threads
    // share no state.
    if (second != offsetSecond) {
        offsetSecond = second;
        offsetMsecs = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
    }
    const qint64 local = utc + offsetMsecs;
    // 1970-01-01 is day 25569, so local milliseconds are shifted onto the 1899-12-30 base.
    const qint64 days = local / MSecsPerDay + (QDate(1970, 1, 1).toJulianDay() - BaseJulianDay());
    return double(days) + double(local % MSecsPerDay) / double(MSecsPerDay);
}

TDateTime Today()
{
    return QDateToDateTime(QDate::currentDate());
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // Zero counts as no value here, so 1899-12-30 at midnight gives an invalid QDateTime.
    if (value == 0 || !std::isfinite(value))
        return QDateTime();
    qint64 days, msecs;
    Split(value, days, msecs);
    const QDate date = QDate::fromJulianDay(BaseJulianDay() + days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QDateTime();
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    // The date and time are taken in local time, so a UTC value reads as the local wall clock.
    const QDateTime local = value.toLocalTime();
    const qint64 days = local.date().toJulianDay() - BaseJulianDay();
    const qint64 msecs = local.time().msecsSinceStartOfDay();
    const double frac = double(msecs) / double(MSecsPerDay);
    // Before the base day the fraction still counts forward from midnight.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDate DateTimeToQDate(TDateTime value)
{
    if (value == 0 || !std::isfinite(value))
        return QDate();
    qint64 days, msecs;
    Split(value, days, msecs);
    const QDate date = QDate::fromJulianDay(BaseJulianDay() + days);
    return date.isValid() && date.year() >= 1 && date.year() <= 9999 ? date : QDate();
}

TDateTime QDateToDateTime(const QDate& value)
{
    if (!value.isValid())
        return 0;
    return double(value.toJulianDay() - BaseJulianDay());
}

QString FormatDateTime(const QString& pattern, TDateTime value)
{
    QString out;
    out.reserve(pattern.size() + 8);
    FormatInto(out, pattern, value, 0);
    return out;
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    // The date form needs a four-digit year and hyphens. Its time is set off by a space or T, with
    // seconds and up to three fraction digits optional. The text is trimmed before matching.
    static const QRegularExpression dateTime(
        QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
    const QString t = text.trimmed();
    auto timePart = [](int h, int n, int s, int ms, double& out) {
        // The patterns admit only digits, so only the upper bounds need checking. Milliseconds are
        // never above 999.
        if (h > 23 || n > 59 || s > 59)
            return false;
        out = EncodeTime(h, n, s, ms);
        return true;
    };
    QRegularExpressionMatch m = dateTime.match(t);
    if (m.hasMatch()) {
        TDateTime date;
        if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date))
            return false;
        double time = 0;
        // A non-empty hour capture means the text has a time part.
        if (m.capturedLength(4) > 0) {
            // The digits after the point are a fraction of a second.
            const QString frac = m.captured(7);
            // Example: ".5" pads to "500" ms and ".25" to 250 ms.
            const int ms = frac.isEmpty() ? 0 : frac.leftJustified(3, QLatin1Char('0')).toInt();
            if (!timePart(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms, time))
                return false;
        }
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    m = timeOnly.match(t);
    if (m.hasMatch()) {
        double time;
        if (!timePart(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, time))
            return false;
        // A time alone has day 0.
        value = time;
        return true;
    }
    return false;
}
