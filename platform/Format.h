#pragma once
// Delphi-style text helpers, always on the C locale.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

// Format("%s : %d", {name, 3}). Directives: %[index:][-][width][.precision]type with the types
// d u x (upper-case hex digits) s f n g e m and %% . Raises EConvertError on a bad pattern or an
// argument of the wrong kind or a missing argument.
QString Format(const QString& pattern, const QVariantList& args);
inline QString Format(const QString& pattern, std::initializer_list<QVariant> args)
{
    return Format(pattern, QVariantList(args));
}

// General format, at most 15 significant digits, no trailing zeros, "." as decimal separator,
// exponent written as E20 / E-5.
QString FloatToStr(double value);
// Format's "%.Nf": Decimals places, a tie rounding away from zero on the decimal text a person sees.
QString FloatToFixed(double value, int decimals);
QString IntToStr(qint64 value);
// Rounds to `decimals` places on the decimal text a person sees (2.675 is 2.675, not 2.67499...),
// a tie going to the even neighbour: 2.675 -> 2.68, 10.005 -> 10.0, -0.125 -> -0.12.
double RoundHalfEven(double value, int decimals);

// Every digit but the last four of each run of 13 to 19 digits (blanks or dashes between them)
// shown as "*": the form card numbers take in debug lines, archives, error texts and reports.
QString MaskCardNumbers(const QString& text);

// Leading and trailing blanks are ignored; "$1F" and "0x1F" are hexadecimal.
bool TryStrToInt64(const QString& text, qint64& value);
int StrToIntDef(const QString& text, int def);
qint64 StrToInt64Def(const QString& text, qint64 def);
bool TryStrToFloat(const QString& text, double& value);
double StrToFloatDef(const QString& text, double def);

// TStringList-like helpers on "name=value" lines; names compare without letter case.
QString NameOfLine(const QString& line); // text before the first "=", or the whole line
QString ValueOfLine(const QString& line); // text after the first "=", or empty
int IndexOfName(const QStringList& lines, const QString& name);
QString ValueOf(const QStringList& lines, const QString& name);
// An empty value removes the line, as TStringList.Values[] does.
void SetValueOf(QStringList& lines, const QString& name, const QString& value);
// Each line followed by CR LF.
QString LinesToText(const QStringList& lines);
// Splits at CR LF, LF or CR; a final line end adds no empty line.
QStringList TextToLines(const QString& text);

// Splits Text at Delimiter (quotes optional), at least MinCount entries.
void SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes, QStringList& list);
QStringList SplitText(const QString& text, const QString& delimiter, int minCount = 0, bool quotes = false);
// "true" / "false".
QString BoolText(bool value);
// "1 record", "3 records".
QString Counted(int count, const char* one, const char* many);
