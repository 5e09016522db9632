/*
 * Formats numbers and other values as text, reads numbers back, and handles name=value line lists,
 * splitting and card masking. Every rounding starts from Decimal, the shortest digits
 * std::to_chars gives for a double, so digits a person would read round as written. FixedText,
 * GeneralText and ScientificText lay those digits out after RoundDigits cuts them, and FixedPlain
 * repeats the fixed layout in stack buffers. Format walks a printf-like pattern, takes QVariant
 * arguments in order or from an index, and hands each to these layouts; FloatToStr and
 * RoundHalfEven reuse them too.
 */
#include "Format.h"
#include "Errors.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A finite double as decimal digits: value = 0.d1d2d3... * 10^exp (digits without leading zeros;
// "0" with exp 1 for zero). The digits are the shortest text that reads back as the same double,
// so 2.675 rounds like the 2.675 a person sees, and ties round away from zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exp = 1;
};

// Reads the shortest scientific text: 2.675 gives "2.675e+00", so digits "2675" and exp 0 + 1 = 1,
// meaning 0.2675 × 10^1; 100 gives "1e+02", so digits "1" and exp 3.
Decimal ToDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value);
    char buf[64];
    // The sign goes to negative and only the magnitude is formatted, so the text never starts with
    // '-'.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    // atoi reads the signed exponent after 'e', as "+02" or "-05".
    const int exp10 = std::atoi(s.c_str() + e + 1);
    for (char c : mant)
        if (c != '.')
            d.digits += c;
    d.exp = exp10 + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // Zero, -0.0 included, ends up as "0" with exp 1 and no sign, the form IsZero and RoundDigits
    // test for.
    if (d.digits == "0") {
        d.exp = 1;
        d.negative = false;
    }
    return d;
}

// Keeps the first `keep` digits (may be 0 or negative: everything rounds away), half away from zero
// or, with halfEven, a tie to the even neighbour.
void RoundDigits(Decimal& d, int keep, bool halfEven = false)
{
    if (keep >= int(d.digits.size()))
        return;
    // With keep < 0 the first digit lies at least two places below the last kept place, so the
    // value rounds to zero: 0.09 to 0 decimals has exp -1, keep -1, and gives 0.
    if (keep < 0) {
        d.digits = "0";
        d.exp = 1;
        return;
    }
    bool up = d.digits[size_t(keep)] >= '5';
    // Half-even acts only on an exact tie, a '5' that is the last digit of the shortest text:
    // RoundHalfEven(2.5, 0) keeps "2", 3.5 goes to "4", and 2.51 rounds up as usual. With keep 0
    // the kept part counts as an even 0, so 0.5 becomes 0.
    if (halfEven && d.digits[size_t(keep)] == '5' && keep + 1 == int(d.digits.size())) {
        const char last = keep > 0 ? d.digits[size_t(keep - 1)] : '0';
        up = (last - '0') % 2 == 1;
    }
    d.digits.resize(size_t(keep));
    // A carry runs left through nines; past the first digit a '1' is prepended and exp grows:
    // "999" with exp 1 kept to 2 digits becomes "100" with exp 2, then "1", that is 10.
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exp += 1;
        } else {
            d.digits[size_t(i)] += 1;
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // A cut that keeps no digits (keep 0 and no carry) leaves an empty string, which becomes zero
    // here.
    if (d.digits.empty() || d.digits == "0") {
        d.digits = "0";
        d.exp = 1;
    }
}

bool IsZero(const Decimal& d)
{
    return d.digits == "0";
}

// Rebuilds the double from the digit form, as "0.268e1" for digits "268" and exp 1.
double FromDecimal(const Decimal& d)
{
    if (IsZero(d))
        return 0.0;
    const std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exp);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

QString SpecialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Puts a comma before each position whose distance to the end is a multiple of three: "1234567"
// gives "1,234,567". Takes digits only, without a sign.
QString GroupThousands(const QString& intPart)
{
    QString out;
    const int n = int(intPart.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += intPart[i];
    }
    return out;
}

// Fixed notation with `decimals` digits after the point; without sign (negative returned apart).
QString FixedDigits(double value, int decimals, bool& negative, bool thousands)
{
    Decimal d = ToDecimal(value);
    // Rounding to exp + decimals significant digits is rounding to decimals places: 2.675 (exp 1)
    // with 2 decimals keeps 3 digits and gives 2.68.
    RoundDigits(d, d.exp + decimals);
    // A value that rounds to zero loses its sign, so -0.001 with 2 decimals gives "0.00", not
    // "-0.00".
    negative = d.negative && !IsZero(d);
    QString intPart, fracPart;
    // Positions past the kept digits are zeros of the integer part: 1000 has digits "1" and exp 4
    // and gives "1000". With exp <= 0 the loop adds nothing and intPart becomes "0".
    for (int i = 0; i < d.exp; ++i)
        intPart += QLatin1Char(i < int(d.digits.size()) && !IsZero(d) ? d.digits[size_t(i)] : '0');
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    for (int i = 0; i < decimals; ++i) {
        // Fraction digit i sits at position exp + i, and negative positions are leading zeros:
        // 0.05 (digits "5", exp -1) gives "05" for 2 decimals.
        const int pos = d.exp + i;
        fracPart += QLatin1Char(pos >= 0 && pos < int(d.digits.size()) && !IsZero(d) ? d.digits[size_t(pos)] : '0');
    }
    if (thousands)
        intPart = GroupThousands(intPart);
    return decimals > 0 ? intPart + QLatin1Char('.') + fracPart : intPart;
}

// FixedText without thousands separators: the same digits and rounding as FixedDigits, worked
// out in buffers, for the many amounts a posting formats.
QString FixedPlain(double value, int decimals)
{
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    // A leading room for the carry of a rounding that turns 9.99 into 10.0.
    char buffer[40];
    // digits starts one place into buffer, so a carry out of the first digit can step it back by
    // one and write a '1' there.
    char* digits = buffer + 1;
    int n = 0;
    const char* p = text;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    int exp10 = 0;
    // The scientific text writes the exponent as 'e', a sign and its digits; the sign is read here
    // and the digits from p + 2.
    const bool expNegative = p + 1 < res.ptr && p[1] == '-';
    for (const char* q = p + 2; q < res.ptr; ++q)
        exp10 = exp10 * 10 + (*q - '0');
    int exp = (expNegative ? -exp10 : exp10) + 1;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    bool zero = n == 1 && digits[0] == '0';
    bool negative = std::signbit(value) && !zero;
    if (zero)
        exp = 1;
    // The same cut as RoundDigits without half-even: keep digits are kept and the next one decides
    // a rounding away from zero.
    const int keep = exp + decimals;
    if (keep < n) {
        if (keep < 0) {
            zero = true;
        } else {
            const bool up = digits[keep] >= '5';
            n = keep;
            if (up) {
                int i = keep - 1;
                while (i >= 0 && digits[i] == '9')
                    digits[i--] = '0';
                if (i < 0) {
                    --digits;
                    digits[0] = '1';
                    ++n;
                    ++exp;
                } else {
                    ++digits[i];
                }
            }
            while (n > 1 && digits[n - 1] == '0')
                --n;
            // n reaches 0 when keep is 0 and nothing carried: 0.4 to 0 decimals prints "0", while
            // 0.6 carries into the slot before the digits and prints "1".
            zero = n == 0 || (n == 1 && digits[0] == '0');
        }
        if (zero) {
            exp = 1;
            negative = false;
        }
    }
    const int whole = std::max(exp, 1);
    // The exact length is the sign, at least one integer digit, and the point with its decimals:
    // -2.5 with 2 decimals takes 1 + 1 + 3 = 5 characters.
    QString out(qsizetype(negative) + whole + (decimals > 0 ? 1 + decimals : 0), Qt::Uninitialized);
    QChar* o = out.data();
    if (negative)
        *o++ = QLatin1Char('-');
    const auto digitAt = [&](int pos) { return QLatin1Char(!zero && pos >= 0 && pos < n ? digits[pos] : '0'); };
    // With exp < 1 the integer part is a single '0', and the first fraction positions fall below
    // 0, which digitAt turns into zeros.
    if (exp < 1)
        *o++ = QLatin1Char('0');
    for (int i = 0; i < exp; ++i)
        *o++ = digitAt(i);
    if (decimals > 0) {
        *o++ = QLatin1Char('.');
        for (int i = 0; i < decimals; ++i)
            *o++ = digitAt(exp + i);
    }
    return out;
}

// Only the thousands form takes the FixedDigits path; NaN and infinities become NAN, INF or -INF
// whatever the decimals.
QString FixedText(double value, int decimals, bool thousands = false)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    if (!thousands)
        return FixedPlain(value, decimals);
    bool negative;
    const QString s = FixedDigits(value, decimals, negative, thousands);
    return negative ? QLatin1Char('-') + s : s;
}

// General format: at most `precision` significant digits, no trailing zeros; scientific when the
// value is below 0.00001 or has more integer digits than the precision.
QString GeneralText(double value, int precision)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;
    Decimal d = ToDecimal(value);
    // The cut counts significant digits, not places: 123456 at precision 3 keeps "123" with exp 6
    // and, as exp exceeds 3, prints "1.23E5".
    RoundDigits(d, precision);
    if (IsZero(d))
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    const int n = int(d.digits.size());
    // exp -3 still prints in fixed form: 0.0001234 prints "0.0001234", while 0.00005 has exp -4
    // and prints "5E-5". The exponent has no '+' and no padding.
    if (d.exp > precision || d.exp < -3) {
        out += QLatin1Char(d.digits[0]);
        if (n > 1) {
            out += QLatin1Char('.');
            out += QString::fromLatin1(d.digits.c_str() + 1, n - 1);
        }
        out += QLatin1Char('E');
        out += QString::number(d.exp - 1);
        return out;
    }
    // For a value below 1, -exp zeros follow the point, so 0.005 (digits "5", exp -2) gives
    // "0.005".
    if (d.exp <= 0) {
        out += QStringLiteral("0.");
        out += QString(-d.exp, QLatin1Char('0'));
        out += QString::fromLatin1(d.digits.c_str(), n);
        return out;
    }
    // Integer digits come first, padded with zeros when the digits run out (1200 has digits "12"
    // and exp 4 and gives "1200"); the digits left over form the fraction, as 1234.5 gives
    // "1234.5".
    for (int i = 0; i < d.exp; ++i)
        out += QLatin1Char(i < n ? d.digits[size_t(i)] : '0');
    if (n > d.exp) {
        out += QLatin1Char('.');
        out += QString::fromLatin1(d.digits.c_str() + d.exp, n - d.exp);
    }
    return out;
}

// Scientific: one digit, the point, precision-1 digits, "E", sign and at least three exponent digits.
QString ScientificText(double value, int precision)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    Decimal d = ToDecimal(value);
    RoundDigits(d, precision);
    const bool zero = IsZero(d);
    QString out;
    if (d.negative && !zero)
        out += QLatin1Char('-');
    std::string digits = d.digits;
    // Pads to exactly precision digits, so 1.5 at precision 4 prints "1.500E+000" and 1234.5
    // rounds to "1.235E+003".
    digits.resize(size_t(precision), '0');
    out += QLatin1Char(digits[0]);
    if (precision > 1) {
        out += QLatin1Char('.');
        out += QString::fromLatin1(digits.c_str() + 1, precision - 1);
    }
    // Zero has exp 1 in its normal form but prints exponent +000.
    const int e = zero ? 0 : d.exp - 1;
    out += e < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    out += QString::number(std::abs(e)).rightJustified(3, QLatin1Char('0'));
    return out;
}

bool IsIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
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

bool IsFloatVariant(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

[[noreturn]] void BadFormat(const QString& pattern)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
}

// An integer argument: integer types, or a float holding a whole number (script numbers are floats).
bool IntegerArgument(const QVariant& v, qint64& value, int& bits, bool& isUnsigned)
{
    if (IsIntegerVariant(v)) {
        const int size = QMetaType(v.typeId()).sizeOf();
        // Types of 8 bytes count as 64-bit and all smaller ones as 32-bit; this width decides how
        // %u and %x show a negative value, as -1 in an int prints FFFFFFFF.
        bits = size >= 8 ? 64 : 32;
        isUnsigned = v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong
            || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::UShort || v.typeId() == QMetaType::UChar;
        // An unsigned 64-bit value above INT64_MAX is kept as its bit pattern, and %d, seeing
        // isUnsigned, prints it from the quint64 again.
        value = isUnsigned ? qint64(v.toULongLong()) : v.toLongLong();
        return true;
    }
    if (IsFloatVariant(v)) {
        const double d = v.toDouble();
        // Only whole, finite floats within about ±9.2e18 pass, so 3.0 is an integer argument and
        // 3.5 fails the specifier.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18)
            return false;
        value = qint64(d);
        // A whole float counts as 32 bits when it fits an int, so -1.0 with %x also prints
        // FFFFFFFF.
        bits = (value >= INT32_MIN && value <= INT32_MAX) ? 32 : 64;
        isUnsigned = false;
        return true;
    }
    return false;
}

// The text of a %s argument: null and invalid variants give an empty string, floats go through
// FloatToStr, booleans become True or False, and byte arrays are read as UTF-8.
QString VariantText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (IsFloatVariant(v))
        return FloatToStr(v.toDouble());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Precision on an integer is a minimum digit count, filled with zeros before the sign is added:
// %.5d with -42 gives "-00042".
QString ApplyPrecisionDigits(QString digits, int precision)
{
    if (precision > 0 && digits.size() < precision)
        digits = digits.rightJustified(precision, QLatin1Char('0'));
    return digits;
}
}

QString Format(const QString& pattern, const QVariantList& args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    // argIndex is the next argument to use; an index specifier moves it and later specifiers go on
    // from there, so "%1:s %s" uses arguments 1 and 2.
    int argIndex = 0;
    const int n = int(pattern.size());
    int i = 0;
    // Running past the arguments, or to a negative index, raises EConvertError naming the pattern.
    auto nextArg = [&]() -> const QVariant& {
        if (argIndex < 0 || argIndex >= args.size())
            BadFormat(pattern);
        return args[argIndex++];
    };
    // Returns false when neither '*' nor a digit comes next, leaving value 0; digits add up left
    // to right and fail as soon as the value exceeds 100000.
    auto readNumber = [&](int& value) -> bool {
        if (i < n && pattern[i] == QLatin1Char('*')) {
            qint64 v;
            int bits;
            bool uns;
            // The same bound as a width written in the pattern: a huge one would allocate its padding.
            if (!IntegerArgument(nextArg(), v, bits, uns) || v > 100000 || v < -100000)
                BadFormat(pattern);
            value = int(v);
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && pattern[i].isDigit()) {
            value = value * 10 + pattern[i].digitValue();
            if (value > 100000)
                BadFormat(pattern);
            any = true;
            ++i;
        }
        return any;
    };
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            // Literal text up to the next '%' is copied as one run rather than character by
            // character.
            const int next = int(pattern.indexOf(QLatin1Char('%'), i));
            const int end = next < 0 ? n : next;
            out += QStringView(pattern).mid(i, end - i);
            i = end;
            continue;
        }
        ++i;
        // A '%' at the very end of the pattern has no specifier and fails; "%%" below gives one
        // '%'.
        if (i >= n)
            BadFormat(pattern);
        if (pattern[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int width = -1, precision = -1;
        bool left = false;
        int number = 0;
        // A number read first is the argument index when ':' follows ("%2:d") and the width
        // otherwise ("%8d"); a '-' for left alignment can come first only without a leading number
        // ("%-8d").
        const bool hadNumber = readNumber(number);
        if (i < n && pattern[i] == QLatin1Char(':')) {
            // With ':' and no number the index goes back to 0, so "%:d" takes the first argument.
            argIndex = hadNumber ? number : 0;
            ++i;
            if (i < n && pattern[i] == QLatin1Char('-')) {
                left = true;
                ++i;
            }
            if (readNumber(number))
                width = number;
        } else if (hadNumber) {
            width = number;
        } else {
            if (i < n && pattern[i] == QLatin1Char('-')) {
                left = true;
                ++i;
            }
            if (readNumber(number))
                width = number;
        }
        // A '.' without digits gives precision 0, so "%.f" prints no decimals.
        if (i < n && pattern[i] == QLatin1Char('.')) {
            ++i;
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n)
            BadFormat(pattern);
        // The type letter is case-insensitive: %D works as %d.
        const QChar type = pattern[i].toLower();
        ++i;
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            qint64 v;
            int bits;
            bool uns;
            if (!IntegerArgument(nextArg(), v, bits, uns))
                BadFormat(pattern);
            bool negative = false;
            QString digits;
            // The magnitude is taken as quint64, so INT64_MIN prints all its digits without
            // overflow.
            if (type == QLatin1Char('d') && !uns) {
                negative = v < 0;
                digits = QString::number(negative ? -(quint64(v)) : quint64(v));
            } else {
                quint64 u = quint64(v);
                // A 32-bit argument is cut to its low 32 bits, so %u with int -1 gives 4294967295,
                // while the same value as a qint64 gives 18446744073709551615.
                if (bits == 32)
                    u &= 0xFFFFFFFFull;
                digits = type == QLatin1Char('x') ? QString::number(u, 16).toUpper() : QString::number(u);
            }
            text = ApplyPrecisionDigits(digits, precision);
            if (negative)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 's': {
            text = VariantText(nextArg());
            // Precision on %s is a maximum length: %.3s with "abcdef" gives "abc".
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
            break;
        }
        case 'f':
        case 'n':
        case 'g':
        case 'e':
        case 'm': {
            const QVariant& arg = nextArg();
            // Floating specifiers accept integer and floating variants only; a string holding a
            // number fails.
            if (!IsFloatVariant(arg) && !IsIntegerVariant(arg))
                BadFormat(pattern);
            const double v = arg.toDouble();
            // Defaults are 2 decimals for f, n and m and 15 digits for g and e; decimals are
            // capped at 18 here, while g and e clamp their own precision.
            if (type == QLatin1Char('f'))
                text = FixedText(v, precision < 0 ? 2 : qMin(precision, 18));
            else if (type == QLatin1Char('n'))
                text = FixedText(v, precision < 0 ? 2 : qMin(precision, 18), true);
            else if (type == QLatin1Char('g'))
                text = GeneralText(v, precision < 0 ? 15 : precision);
            else if (type == QLatin1Char('e'))
                text = ScientificText(v, precision < 0 ? 15 : precision);
            else if (!std::isfinite(v))
                text = SpecialText(v);
            else {
                // %m puts the minus before the currency sign and groups thousands: -1234.5 gives
                // "-$1,234.50".
                bool negative;
                const QString s = FixedDigits(v, precision < 0 ? 2 : qMin(precision, 18), negative, true);
                text = (negative ? QStringLiteral("-$") : QStringLiteral("$")) + s;
            }
            break;
        }
        default: BadFormat(pattern);
        }
        // Width pads with spaces, on the right after a '-' and on the left otherwise; a longer
        // text is never cut, and a negative width from '*' pads nothing.
        if (width > 0 && text.size() < width)
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

QString FloatToStr(double value)
{
    // Amounts and counts are most of what is shown: their shortest text has at most 15 digits and
    // is then the general format's text as it stands, without going through the digit rounding.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e15) {
        char text[48];
        const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        if (error == std::errc()) {
            // Counts digits from the first non-zero one, trailing zeros of the integer part
            // included: "0.00012" has 2 and "120.5" has 4.
            int significant = 0;
            for (const char* c = text; c != end; ++c)
                if (*c >= '0' && *c <= '9' && (significant > 0 || *c != '0'))
                    ++significant;
            if (significant <= 15)
                return QString::fromLatin1(text, end - text);
        }
    }
    // Zero, values under 0.0001 or from 1e15 up, texts of more than 15 significant digits, NaN and
    // infinities take the general format at 15 digits.
    return GeneralText(value, 15);
}

QString FloatToFixed(double value, int decimals)
{
    // Decimals outside 0 to 18 are clamped, so -1 acts as 0.
    return FixedText(value, qBound(0, decimals, 18));
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    // One sign, then '$' or "0x" switches to hexadecimal: "-$1F" reads as -31.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == QLatin1Char('0')
               && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, fails.
    if (i >= t.size())
        return false;
    quint64 acc = 0;
    // The bound on the magnitude is 2^63 for a negative text, so INT64_MIN reads; INT64_MAX for
    // positive decimal; and 2^64 - 1 for positive hexadecimal.
    const quint64 limit = negative ? quint64(1) << 63 : (base == 16 ? ~quint64(0) : quint64(INT64_MAX));
    for (; i < t.size(); ++i) {
        const int digit = t[i].isDigit() ? t[i].digitValue()
            : (base == 16 && t[i].toLower() >= QLatin1Char('a') && t[i].toLower() <= QLatin1Char('f'))
            ? t[i].toLower().unicode() - 'a' + 10
            : -1;
        // isDigit also accepts digits of other scripts; the check above 127 keeps only ASCII ones.
        if (digit < 0 || digit >= base || t[i].unicode() > 127)
            return false;
        // Fails before acc * base + digit would pass the bound, and the test itself cannot
        // overflow: decimal "9223372036854775808" fails.
        if (acc > (limit - quint64(digit)) / quint64(base))
            return false;
        acc = acc * quint64(base) + quint64(digit);
    }
    // A hexadecimal text may give the whole 64-bit pattern (as "$FFFFFFFFFFFFFFFF" = -1).
    value = negative ? qint64(0 - acc) : qint64(acc);
    return true;
}

int StrToIntDef(const QString& text, int def)
{
    qint64 v;
    // Valid text outside the int range gives def, as "3000000000" does.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return def;
    return int(v);
}

qint64 StrToInt64Def(const QString& text, qint64 def)
{
    qint64 v;
    return TryStrToInt64(text, v) ? v : def;
}

bool TryStrToFloat(const QString& text, double& value)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty() || text.trimmed().size() != t.size())
        return false;
    // Plain decimal text only: no "inf", "nan" or hexadecimal floats.
    int i = 0;
    const int n = int(t.size());
    // Accepted form: an optional sign, digits with an optional fraction ("5." and ".5" pass, "."
    // fails), then an exponent that needs at least one digit.
    if (t[i] == '+' || t[i] == '-')
        ++i;
    int mantDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++mantDigits;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++mantDigits;
        }
    }
    if (mantDigits == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    const char* begin = t.constData();
    // std::from_chars rejects a leading '+', so it is skipped once the form has been checked.
    if (*begin == '+')
        ++begin;
    double v = 0;
    const auto res = std::from_chars(begin, t.constData() + n, v);
    // A value outside the range of double, as "1e400", makes from_chars report an error, and the
    // text fails.
    if (res.ec != std::errc() || res.ptr != t.constData() + n)
        return false;
    value = v;
    return true;
}

double StrToFloatDef(const QString& text, double def)
{
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

// A line without '=' is all name, and ValueOfLine gives an empty value for it.
QString NameOfLine(const QString& line)
{
    const int eq = int(line.indexOf(QLatin1Char('=')));
    return eq < 0 ? line : line.left(eq);
}

QString ValueOfLine(const QString& line)
{
    const int eq = int(line.indexOf(QLatin1Char('=')));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// Only lines with '=' can match, the name compares case-insensitively, and the first match wins.
int IndexOfName(const QStringList& lines, const QString& name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ValueOf(const QStringList& lines, const QString& name)
{
    const int i = IndexOfName(lines, name);
    return i < 0 ? QString() : ValueOfLine(lines[i]);
}

// An empty value removes the line; otherwise the first matching line is rewritten with the name as
// given, or a new line is appended.
void SetValueOf(QStringList& lines, const QString& name, const QString& value)
{
    const int i = IndexOfName(lines, name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        lines[i] = line;
    else
        lines.append(line);
}

// Each line, the last one included, ends with CRLF; the size is counted first so out grows only
// once.
QString LinesToText(const QStringList& lines)
{
    QString out;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

// Splits at CR, LF or CRLF; a final line break adds no empty line, while a, CRLF, CRLF, b gives a,
// an empty line and b. Empty text gives no lines.
QStringList TextToLines(const QString& text)
{
    QStringList lines;
    const int n = int(text.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Rounds the shortest decimal digits with ties to even: 2.345 to 2 places gives 2.34, 2.355 gives
// 2.36 and 2.3451 gives 2.35. NaN and infinities come back unchanged.
double RoundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    Decimal d = ToDecimal(value);
    RoundDigits(d, d.exp + decimals, true);
    return FromDecimal(d);
}

void SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes, QStringList& list)
{
    list.clear();
    if (delimiter.isEmpty()) {
        list << text;
        return;
    }
    QString piece;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // With quotes on, a double quote toggles quoted mode and is dropped, while two in a row
        // give one literal quote; delimiters inside quotes stay as text.
        if (quotes && c == QLatin1Char('"')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                piece += QLatin1Char('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (!inQuotes && QStringView(text).mid(i, delimiter.size()) == QStringView(delimiter).left(n - i)) {
            list << piece;
            piece.clear();
            i += delimiter.size() - 1;
            continue;
        }
        piece += c;
    }
    // A last piece that is blank after trimming is dropped, so "a,b," gives two items, while empty
    // pieces between delimiters stay ("a,,b" gives three); empty strings then pad the list to
    // minCount.
    if (!piece.trimmed().isEmpty())
        list << piece;
    while (list.size() < minCount)
        list << QString();
}

QStringList SplitText(const QString& text, const QString& delimiter, int minCount, bool quotes)
{
    QStringList list;
    SplitText(text, delimiter, minCount, quotes, list);
    return list;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A count of 1 takes one and any other count, 0 included, takes many: "0 files", "1 file".
QString Counted(int count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// Every statement the MYOB plugin logs passes through here, so the card pattern (13 to 19 digits,
// each but the first with an optional space or dash before it, no digit on either side) is found by
// hand; a run that cannot end on a digit followed by a non-digit is no card.
QString MaskCardNumbers(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    // Subtracting '0' in char16_t wraps characters below '0' to large values, so one unsigned
    // comparison tests for 0 to 9.
    auto isDigit = [](char16_t ch) { return char16_t(ch - u'0') <= 9; };
    auto digit = [&](qsizetype i) { return i >= 0 && i < n && isDigit(c[i]); };
    // out stays empty until a card is found, so text without a card is returned as it stands.
    QString out;
    qsizetype s = 0;
    while (s < n) {
        if (!isDigit(c[s])) {
            // A card starting anywhere from s + 1 to s + 13 covers s + 13 with a digit or with a
            // separator between digits; most text has neither there and is passed over 14 at a time.
            const qsizetype probe = s + 13;
            if (probe >= n)
                break;
            const char16_t p = c[probe];
            s = isDigit(p) || ((p == u' ' || p == u'-') && isDigit(c[probe - 1]) && digit(probe + 1)) ? s + 1
                                                                                                      : probe + 1;
            continue;
        }
        if (digit(s - 1)) {
            // The rest of a run of digits starts nothing.
            while (s < n && isDigit(c[s]))
                ++s;
            continue;
        }
        // The digits reachable from s, each with whether a separator came before it.
        qsizetype at[20];
        bool separated[20];
        int count = 1;
        at[0] = s;
        separated[0] = false;
        qsizetype i = s + 1;
        // At most 20 digits are gathered: 19 for the longest card and one more to see whether the
        // run goes on.
        while (count < 20) {
            if (digit(i)) {
                separated[count] = false;
            } else if (i < n && (c[i] == u' ' || c[i] == u'-') && digit(i + 1)) {
                separated[count] = true;
                ++i;
            } else {
                break;
            }
            at[count++] = i++;
        }
        // The longest run of 13 to 19 digits that is not followed by a digit.
        int end = -1;
        // Tries lengths from 19 down to 13; an end is valid when nothing gathered follows it or
        // the next gathered digit came after a separator, which puts a non-digit right after the
        // end.
        for (int last = std::min(count, 19) - 1; last >= 12; --last)
            if (last + 1 == count ? !digit(at[last] + 1) : separated[last + 1]) {
                end = last;
                break;
            }
        if (end < 0) {
            // No card starts at s; scanning goes on from the next character.
            ++s;
            continue;
        }
        if (out.isEmpty())
            out = text;
        // All digits but the last four become '*' and separators stay: "4111 1111 1111 1111"
        // becomes "**** **** **** 1111".
        for (int d = 0; d <= end - 4; ++d)
            out[at[d]] = QLatin1Char('*');
        // Scanning resumes right after the card's last digit.
        s = at[end] + 1;
    }
    return out.isEmpty() ? text : out;
}
