#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day. 0 means "no date".
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

using TDateTime = double;

bool IsValidDate(int year, int month, int day);
// False (and Value untouched) for a date that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// Hours, minutes and seconds are not bounded: 25:00 is one day and one hour.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime value); // 1 = Sunday ... 7 = Saturday
TDateTime DateOf(TDateTime value); // the date part only
TDateTime TimeOf(TDateTime value); // the time part only

TDateTime Now();
TDateTime Today();

// Local time, millisecond precision. An invalid QDateTime/QDate gives 0 and 0 gives an invalid one.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate& value);

// Delphi-style patterns on the C locale: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s zzz z,
// am/pm, text in '...' or "..." copied as it is; "mm" right after an hour means minutes.
QString FormatDateTime(const QString& pattern, TDateTime value);

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" and "hh:nn[:ss]"; false when the text is none of these.
bool TryStrToDateTime(const QString& text, TDateTime& value);
