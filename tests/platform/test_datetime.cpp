/*
 * Tests the date and time layer that stores a moment as a double: the whole part counts days from
 * 1899-12-30 and the fraction is the share of the day. Each test runs fixed cases through
 * encoding, decoding, Qt conversion, formatting or parsing, and checks the reverse direction where
 * there is one. A change to the day count or the rounding therefore shows up as a failed round
 * trip. Values that are no date, such as those past 9999-12-31, must give invalid Qt values or
 * zero fields rather than crash.
 */
#include "DateTime.h"
#include "Errors.h"
#include "QtPrinters.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Builds a full moment the way the tested code combines them, by adding the day number and the day
// fraction; the time parts default to zero, so At(2024, 3, 5) is midnight.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}
}

TEST(PlatformDateTime, EncodeCountsDaysFromTheBaseDay)
{
    struct Case {
        int y, m, d;
        double days;
    };
    // Each case pairs a calendar date with its day number. 1899-12-30 is 0 and 1899-12-31 is 1, so
    // 1900-01-01 is 2. Dates before the base day are negative, down to year 1 at -693593.
    const Case cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},         {1899, 12, 29, -1},
        {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const Case& c : cases) {
        // Exact equality works here because whole day counts are exact in a double.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        // Decoding the number back must give the same date, so every case is also a round trip.
        DecodeDate(c.days, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(PlatformDateTime, DatesThatDoNotExistAreRefused)
{
    struct Case {
        int y, m, d;
    };
    // The cases are 29 and 30 February in a non-leap year, months 0 and 13, the 31st of a 30-day
    // month, and years 0 and 10000, just outside 1..9999.
    const Case cases[] = {{2023, 2, 29}, {2023, 2, 30}, {2024, 13, 1}, {2024, 0, 1},
                          {2024, 4, 31}, {0, 1, 1},     {10000, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_FALSE(IsValidDate(c.y, c.m, c.d));
        // The sentinel 123 shows whether a failed TryEncodeDate wrote to its output anyway.
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
        EXPECT_EQ(v, 123) << "value must stay untouched";
        // The throwing form must refuse exactly the same dates, with EConvertError.
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
    }
}

TEST(PlatformDateTime, TimeIsUnboundedAndDecodesToTheMillisecond)
{
    // Hours past 23 are not refused: 25 hours is one whole day plus one hour, 1 + 1/24.
    EXPECT_DOUBLE_EQ(EncodeTime(25, 0, 0, 0), 1.0 + 1.0 / 24);
    // In the same way, 90 minutes carry into 1.5 hours, which is 1.5/24 of a day.
    EXPECT_DOUBLE_EQ(EncodeTime(0, 90, 0, 0), 1.5 / 24);
    struct Case {
        int h, n, s, ms;
    };
    // The cases include the last millisecond of the day and single milliseconds. Added to a day
    // number near 45356, the fraction keeps fewer bits, so decoding must round to the nearest
    // millisecond rather than truncate.
    const Case cases[] = {{0, 0, 0, 0}, {23, 59, 59, 999}, {10, 0, 0, 7}, {14, 7, 9, 250}, {12, 0, 0, 1}};
    for (const Case& c : cases) {
        // On a real date the day part must not disturb the time (rounding to the millisecond).
        const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(c.h, c.n, c.s, c.ms);
        int h, n, s, ms;
        DecodeTime(v, h, n, s, ms);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(ms, c.ms);
        // DateOf must drop the time and leave exactly the day number.
        EXPECT_EQ(DateOf(v), EncodeDate(2024, 3, 5));
    }
    // A value a hair below midnight is the next day once rounded to the millisecond.
    int y, m, d;
    // A value 0.1 ms short of 86,400,000 ms rounds up to a whole day, so the date moves from the
    // 5th to the 6th.
    DecodeDate(EncodeDate(2024, 3, 5) + (86400000.0 - 0.1) / 86400000.0, y, m, d);
    EXPECT_EQ(d, 6);
}

TEST(PlatformDateTime, NegativeValuesKeepTheTimeForwardFromMidnight)
{
    // -1.25 is 1899-12-29 06:00.
    int y, m, d, h, n, s, ms;
    // The date comes from the whole part, -1 (1899-12-29), and the time from the fraction's size,
    // a quarter day (06:00). So -1.25 does not mean 1.25 days before the base day.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    // The Qt conversion follows the same rule, and its inverse gives back exactly -1.25.
    const QDateTime q = DateTimeToQDateTime(-1.25);
    EXPECT_EQ(q.date(), QDate(1899, 12, 29));
    EXPECT_EQ(q.time(), QTime(6, 0));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), -1.25);
}

TEST(PlatformDateTime, DayOfWeekStartsOnSunday)
{
    // The numbering runs from 1 for Sunday to 7 for Saturday, and the base day 0 fell on a
    // Saturday.
    EXPECT_EQ(DayOfWeek(0), 7); // 1899-12-30, Saturday
    EXPECT_EQ(DayOfWeek(-1), 6); // Friday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1); // Sunday
    // The time of day must not push 23:59 into the next weekday.
    EXPECT_EQ(DayOfWeek(At(2024, 3, 5, 23, 59)), 3); // Tuesday
}

TEST(PlatformDateTime, QtConversionsRoundTripAndZeroIsNoDate)
{
    // The milliseconds are included so the test checks that both conversions keep them.
    const TDateTime v = At(2024, 3, 5, 14, 7, 9, 250);
    const QDateTime q = DateTimeToQDateTime(v);
    EXPECT_EQ(q, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), v);
    EXPECT_EQ(DateTimeToQDate(v), QDate(2024, 3, 5));
    EXPECT_EQ(QDateToDateTime(QDate(2024, 3, 5)), EncodeDate(2024, 3, 5));

    // Zero maps to an invalid Qt value rather than to 1899-12-30. An invalid Qt value in turn maps
    // back to zero, as the checks below show.
    EXPECT_FALSE(DateTimeToQDateTime(0).isValid());
    EXPECT_FALSE(DateTimeToQDate(0).isValid());
    // Values beyond Qt's range, or past 9999-12-31, also give invalid results rather than
    // wrapping.
    EXPECT_FALSE(DateTimeToQDateTime(1e300).isValid());
    EXPECT_FALSE(DateTimeToQDate(2958466).isValid()); // after 9999-12-31
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    EXPECT_EQ(QDateToDateTime(QDate()), 0);
    // A UTC time converts to the local wall-clock time.
    const QDateTime utc = q.toUTC();
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(utc), v);
}

TEST(PlatformDateTime, NowAndTodayAgree)
{
    const TDateTime now = Now();
    const TDateTime today = Today();
    EXPECT_TRUE(std::floor(now) == today || std::floor(now) == today + 1); // midnight between calls
    // Today must carry no time part at all.
    EXPECT_EQ(TimeOf(today), 0);
}

TEST(PlatformDateTime, FormatDateTimePatterns)
{
    struct Case {
        const char* pattern;
        TDateTime value;
        const char* expected;
    };
    // early has one-digit fields, so padded and unpadded specifiers print differently.
    const TDateTime v = At(2024, 3, 5, 14, 7, 9, 250);
    const TDateTime early = At(2007, 11, 9, 9, 5, 3, 7);
    // The letters are y for year, m for month (or minute right after an hour), d for day, h for
    // hour, n for minute, s for second and z for milliseconds. A single letter drops the zero
    // padding, so a lone z prints 7 ms as "7" while zzz pads to three digits. mmm/mmmm and
    // ddd/dddd give short and long names. am/pm, AM/PM and a/p switch to a 12-hour clock in the
    // marker's case, so 00:30 prints as "12 a". Quoted text is copied as it is.
    const Case cases[] = {
        {"yyyy-mm-dd", v, "2024-03-05"},
        {"hh:nn:ss.z", v, "14:07:09.250"},
        {"hh:nn:ss.z", early, "09:05:03.7"},
        {"hh:nn:ss.z", At(2024, 3, 5, 10), "10:00:00.0"},
        {"hh:nn:ss.zzz", early, "09:05:03.007"},
        {"dd/mm/yyyy", v, "05/03/2024"},
        {"dd/mm/yy", v, "05/03/24"},
        {"dd/mm/yy", At(2000, 1, 1), "01/01/00"},
        {"yyyymmddhhnnsszzz", v, "20240305140709250"},
        {"yyyymmddhhnnsszzz", early, "20071109090503007"},
        {"yyyymmddhhnnsszzzz", early, "20071109090503007"}, // more than three z: still three digits
        {"hh:nn", v, "14:07"},
        {"hh:nn", early, "09:05"},
        {"hh:mm", early, "09:05"}, // mm after an hour is minutes
        {"h:m d/m/y", early, "9:5 9/11/07"},
        {"yyyy-mm-dd", 0, "1899-12-30"},
        {"mmm mmmm ddd dddd", v, "Mar March Tue Tuesday"},
        {"h:nn am/pm", v, "2:07 pm"},
        {"h:nn AM/PM", early, "9:05 AM"},
        {"hh a/p", At(2024, 3, 5, 0, 30), "12 a"},
        {"'yyyy' \"hh\" yyyy", v, "yyyy hh 2024"},
        {"yyyy-mm-dd hh:nn:ss", At(2024, 12, 31, 23, 59, 59, 999), "2024-12-31 23:59:59"},
        // Values that are no date at all never crash the formatter.
        {"yyyy-mm-dd mmm mmmm", 1e300, "0000-00-00  "},
        {"dd/mm/yyyy", std::nan(""), "00/00/0000"},
        {"yyyy", 2958466, "0000"}, // the day after 9999-12-31
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.value), QString::fromUtf8(c.expected)) << c.pattern;
}

TEST(PlatformDateTime, TryStrToDateTimeReadsTheStoredForms)
{
    struct Case {
        const char* text;
        bool ok;
        TDateTime value;
    };
    // The parser accepts yyyy-mm-dd with an optional time after a blank or "T", seconds fractions
    // (".5" is 500 ms), surrounding blanks, and a bare time, which gives no day part. It refuses
    // impossible dates and times, other date orders, empty text and trailing characters.
    const Case cases[] = {
        {"2024-03-05", true, At(2024, 3, 5)},
        {"  2024-03-05  ", true, At(2024, 3, 5)},
        {"2024-03-05 14:07", true, At(2024, 3, 5, 14, 7)},
        {"2024-03-05 14:07:09", true, At(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05 14:07:09.250", true, At(2024, 3, 5, 14, 7, 9, 250)},
        {"2024-03-05T14:07:09.5", true, At(2024, 3, 5, 14, 7, 9, 500)},
        {"14:07", true, EncodeTime(14, 7, 0, 0)},
        {"14:07:09", true, EncodeTime(14, 7, 9, 0)},
        {"2023-02-30", false, 0},
        {"2024-03-05 24:00", false, 0},
        {"2024-03-05 10:60", false, 0},
        {"05/03/2024", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"2024-03-05x", false, 0},
    };
    for (const Case& c : cases) {
        // The sentinel -7 checks that a failed parse leaves the output untouched.
        TDateTime v = -7;
        EXPECT_EQ(TryStrToDateTime(c.text, v), c.ok) << c.text;
        // The near comparison allows the parsed sum of day and fraction to differ from At's in the
        // last bits.
        if (c.ok)
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        else
            EXPECT_EQ(v, -7) << c.text;
    }
}
