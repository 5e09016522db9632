/*
 * Tests the text and number helpers: the printf-like Format, the general float text, half-even
 * rounding, parsing of integers and floats, name=value line lists, splitting text at line ends and
 * masking card numbers. Fixed tables pin exact outputs. Three seeded random sweeps compare one
 * path against another: FloatToStr against "%g", MaskCardNumbers against a regular expression, and
 * "%f" against "%n" with its commas removed. Fixed seeds make a failing value repeat on every run,
 * and bad patterns or arguments must raise EConvertError.
 */
#include "Errors.h"
#include "Format.h"
#include "QtPrinters.h"
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {
// Holds one Format call: the pattern, the arguments as QVariants, and the expected text, which is
// unused where the call must throw.
struct FormatCase {
    const char* pattern;
    QVariantList args;
    const char* expected;
};
}

// The directives read as "%" [index ":"] ["-"] [width] ["." precision] type. Width pads with
// blanks on the left, or on the right after "-". "*" takes the width from the next argument. An
// explicit index moves the position used by later directives without one, so "%1:s %s" reads
// arguments 1 then 2. Type letters act the same in upper case.
TEST(PlatformFormat, Patterns)
{
    // For d, the precision is a minimum digit count, zero-filled after the sign (-7 at 4 gives
    // "-0007"), and never truncates; for s it is a maximum length. x and u read the value as
    // unsigned at its own width, so -1 gives eight F for an int and sixteen for a qint64. f, n and
    // m round the written decimal, ties away from zero (-0.125 gives -0.13), to 2 decimals by
    // default. n adds comma grouping, and m puts the currency sign after the minus. e defaults to
    // 15 significant digits and a three-digit exponent.
    const FormatCase cases[] = {
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%s", {QString()}, ""},
        {"%s : %d", {QStringLiteral("Invoice"), 3}, "Invoice : 3"},
        {"%d", {-42}, "-42"},
        {"%d", {qint64(9000000000LL)}, "9000000000"},
        {"%d", {5.0}, "5"}, // a whole script number
        {"%4.4d", {7}, "0007"},
        {"%4.4d", {12345}, "12345"},
        {"%4.4d", {-7}, "-0007"},
        {"%3.3d", {5}, "005"},
        {"%3.3d", {1000}, "1000"},
        {"%5.5d", {42}, "00042"},
        {"%5d", {42}, "   42"},
        {"%-5d|", {42}, "42   |"},
        {"%-20s|", {QStringLiteral("Customer")}, "Customer            |"},
        {"%-20s|", {QStringLiteral("A name longer than twenty")}, "A name longer than twenty|"},
        {"%-3s|", {QString()}, "   |"},
        {"%5s", {QStringLiteral("ab")}, "   ab"},
        {"%.2s", {QStringLiteral("abcdef")}, "ab"},
        {"%8.8x", {0}, "00000000"},
        {"%8.8x", {0xABCDEF}, "00ABCDEF"},
        {"%8.8x", {int(0xFEDCBA98u)}, "FEDCBA98"},
        {"%8.8x", {0x0FFFFFFF}, "0FFFFFFF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%15.2f", {1234.5}, "        1234.50"},
        {"%15.2f", {-0.004}, "           0.00"},
        {"%15.2f", {3.456}, "           3.46"},
        {"%.2f", {2.675}, "2.68"}, // rounds the value as written, not its binary form
        {"%.2f", {1.005}, "1.01"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {-0.125}, "-0.13"},
        {"%.2f", {9.995}, "10.00"},
        {"%.2f", {0}, "0.00"},
        {"%.2f", {12}, "12.00"},
        {"%.2f", {1e20}, "100000000000000000000.00"},
        {"%.0f", {2.5}, "3"},
        {"%f", {1.0 / 3}, "0.33"},
        {"%.3f", {0.0005}, "0.001"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-999}, "-999"},
        {"%m", {-1234.5}, "-$1,234.50"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.000123456}, "-1.23E-004"},
        {"%0:s-%1:s-%0:s", {QStringLiteral("a"), QStringLiteral("b")}, "a-b-a"},
        {"%1:s %s %0:s", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "b c a"},
        {"%0:-6s|", {QStringLiteral("ab")}, "ab    |"},
        {"%*d", {4, 7}, "   7"},
        {"100%%", {}, "100%"},
        {"%s", {12}, "12"},
        {"%s", {1.5}, "1.5"},
        {"%s", {QVariant()}, ""},
        {"%s,%d", {QStringLiteral("Integer"), 0}, "Integer,0"},
        {"%s=[%s]", {QStringLiteral("Name"), QStringLiteral(" AB ")}, "Name=[ AB ]"},
        {"%D %S %X", {5, QStringLiteral("x"), 255}, "5 x FF"},
        {"no directives", {}, "no directives"},
        {"%s", {QStringLiteral("é✓")}, "é✓"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(c.pattern, c.args), QString::fromUtf8(c.expected)) << c.pattern;
}

// "%%" gives a literal percent sign, so formatting with 10 yields "%-10s", a left-justified
// ten-wide field.
TEST(PlatformFormat, FieldPatternBuiltFromSize)
{
    // A pattern built at run time from a field size, then used on the value.
    const QString pattern = Format("%%-%ds", {10});
    EXPECT_EQ(pattern, "%-10s");
    EXPECT_EQ(Format(pattern, {QStringLiteral("AB")}), "AB        ");
}

TEST(PlatformFormat, BadPatternsAndArgumentsRaise)
{
    // Each case must throw. The cases are missing arguments; text or a fraction for %d; a Boolean
    // for %x; text for %f; a pattern ending inside a directive; an unknown type; an index past the
    // list; and a width or precision out of range, whether taken through "*" (1e8, or -3e9, which
    // no int holds) or written in the pattern (100001).
    const FormatCase cases[] = {
        {"%d", {}, ""}, // missing argument
        {"%s %s", {QStringLiteral("a")}, ""},
        {"%d", {QStringLiteral("12")}, ""}, // text for a number
        {"%d", {1.5}, ""}, // a fraction for an integer
        {"%x", {true}, ""},
        {"%f", {QStringLiteral("1.5")}, ""},
        {"%", {1}, ""}, // pattern ends inside a directive
        {"%5", {1}, ""},
        {"%q", {1}, ""}, // unknown type
        {"%3:s", {QStringLiteral("a")}, ""}, // index past the arguments
        {"%*d", {100000000, 1}, ""}, // a width no line needs, passed as an argument
        {"%.*f", {-3000000000LL, 1.5}, ""},
        {"%100001d", {1}, ""},
    };
    for (const FormatCase& c : cases)
        EXPECT_THROW(Format(c.pattern, c.args), EConvertError) << c.pattern;
}

TEST(PlatformFormat, FloatToStrGeneralFormat)
{
    struct Case {
        double value;
        const char* expected;
    };
    // The general format keeps up to 15 significant digits (1/3 gives 0.333333333333333), drops
    // trailing zeros and shows negative zero as "0". It uses plain notation from 1E-4 up to below
    // 1E15, and a bare exponent outside that range: 1e15 gives "1E15" and 0.00001 gives "1E-5".
    // Infinity and NaN print as INF and NAN.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {3.456, "3.456"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e20, "1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.25e-7, "-1.25E-7"},
        {12345.678, "12345.678"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
    // IntToStr takes 64-bit values, beyond the int range.
    EXPECT_EQ(IntToStr(-9000000000LL), "-9000000000");
}

// The short road for plain values gives the general format's text: amounts in cents, their sums
// and products, and values of every size around the edges of the fixed notation.
TEST(PlatformFormat, FloatToStrAgreesWithTheGeneralFormat)
{
    // The fixed seed 46 makes the same 80,000 random values each run, on top of the listed edge
    // values.
    std::mt19937_64 random(46);
    // The edge values lie on both sides of 1E-4 and 1E15, where the notation changes, with 1e15 -
    // 0.5 halfway between. They also include ties such as 2.675, whose double lies just below the
    // written value.
    std::vector<double> values = {1e-4,       -1e-4, 9.99999e-5, 1e15 - 1, 1e15 - 0.5, 999999999999999.9,
                                  1e14 + 0.5, 0.5,   2.675,      1.005,    -0.0001,    123456.7890123456};
    std::uniform_int_distribution<qint64> cents(-10'000'000, 10'000'000);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> power(-8, 17);
    for (int i = 0; i < 20000; ++i) {
        // Each round adds a random amount of cents within ±100,000.00, that amount times 1.1 and
        // divided by 3 (long binary tails), and a number of magnitude up to 1e17 or down to 1e-8.
        const double amount = double(cents(random)) / 100;
        values.push_back(amount);
        values.push_back(amount * 1.1);
        values.push_back(amount / 3);
        values.push_back(unit(random) * std::pow(10.0, power(random)));
    }
    // ASSERT stops at the first mismatch and prints the value with 17 significant digits, so the
    // exact double can be rebuilt.
    for (const double v : values)
        ASSERT_EQ(FloatToStr(v), Format(QStringLiteral("%g"), {v})) << qPrintable(QString::number(v, 'g', 17));
}

TEST(PlatformFormat, RoundHalfEvenOnTheDecimalText)
{
    struct Case {
        double value;
        int decimals;
        double rounded;
    };
    // Half-even works on the shortest decimal text. 2.675 rounds to 2.68 because the kept digit 7
    // is odd; 2.665 stays at 2.66 because 6 is even. Likewise 0.5 and 2.5 go to 0 and 2, while 1.5
    // goes to 2. 0.0051 lies above the tie, so it rounds up to 0.01.
    const Case cases[] = {
        {2.675, 2, 2.68},   {2.665, 2, 2.66},    {10.005, 2, 10.0}, {10.015, 2, 10.02},
        {-0.125, 2, -0.12}, {-0.135, 2, -0.14},  {0.5, 0, 0.0},     {1.5, 0, 2.0},
        {2.5, 0, 2.0},      {0.005, 2, 0.0},     {0.0051, 2, 0.01}, {1.23456, 2, 1.23},
        {99.995, 2, 100.0}, {0.1 + 0.2, 2, 0.3}, {123.0, 2, 123.0}, {0.0, 2, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value, c.decimals), c.rounded) << c.value << " to " << c.decimals;
}

TEST(PlatformFormat, StringToNumberConversions)
{
    struct IntCase {
        const char* text;
        bool ok;
        qint64 value;
    };
    // Integers may have surrounding blanks, a sign, and "$" or "0x" for hex (-$10 is -16), and may
    // span the full qint64 range, with one past INT64_MAX refused. Inner blanks, fractions, bare
    // prefixes and a digit outside 0-9 are refused.
    const IntCase ints[] = {
        {"42", true, 42},
        {"  -42  ", true, -42},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"-$10", true, -16},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"1 2", false, 0},
        {"٣", false, 0},
    };
    for (const IntCase& c : ints) {
        // The sentinel 99 checks that a failed parse leaves the output untouched.
        qint64 v = 99;
        EXPECT_EQ(TryStrToInt64(QString::fromUtf8(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    EXPECT_EQ(StrToIntDef("12", -1), 12);
    EXPECT_EQ(StrToIntDef("abc", -1), -1);
    // StrToIntDef holds only 32 bits, so 2^32 falls back to the default, while the 64-bit form
    // reads it.
    EXPECT_EQ(StrToIntDef("4294967296", -1), -1); // beyond 32 bits
    EXPECT_EQ(StrToInt64Def("4294967296", -1), 4294967296LL);

    struct FloatCase {
        const char* text;
        bool ok;
        double value;
    };
    // Only a period marks the fraction, and digits may be missing on one side of it but not on
    // both. Comma decimals, the words inf and nan, hex floats, an exponent without digits and
    // 1e400, which overflows a double, are refused.
    const FloatCase floats[] = {
        {"1.5", true, 1.5},  {" -2.25 ", true, -2.25}, {"+3", true, 3},         {".5", true, 0.5},
        {"5.", true, 5},     {"1e3", true, 1000},      {"1.5E-2", true, 0.015}, {"1,5", false, 0},
        {"abc", false, 0},   {"", false, 0},           {"inf", false, 0},       {"nan", false, 0},
        {"0x1p3", false, 0}, {"1e", false, 0},         {".", false, 0},         {"1e400", false, 0},
    };
    for (const FloatCase& c : floats) {
        double v = 99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
}

TEST(PlatformFormat, NameValueLines)
{
    // The name is the text before the first "=" and the value everything after it, and lookups by
    // name ignore letter case. A line without "=" counts as a name to NameOfLine but is never
    // found by IndexOfName.
    QStringList lines = {"Alpha=1", "beta=2=3", "NoEquals", "gamma="};
    EXPECT_EQ(NameOfLine("beta=2=3"), "beta");
    EXPECT_EQ(ValueOfLine("beta=2=3"), "2=3");
    EXPECT_EQ(NameOfLine("NoEquals"), "NoEquals");
    EXPECT_EQ(ValueOfLine("NoEquals"), "");
    EXPECT_EQ(IndexOfName(lines, "ALPHA"), 0);
    EXPECT_EQ(IndexOfName(lines, "NoEquals"), -1); // a line without "=" has no name
    EXPECT_EQ(ValueOf(lines, "Beta"), "2=3");
    EXPECT_EQ(ValueOf(lines, "missing"), "");

    // SetValueOf rewrites a matching line with the spelling it was given (beta becomes BETA=4). It
    // appends an unknown name and deletes the line when the value is empty; an empty value for an
    // absent name adds nothing.
    SetValueOf(lines, "BETA", "4");
    SetValueOf(lines, "delta", "5");
    SetValueOf(lines, "alpha", "");
    EXPECT_EQ(lines, QStringList({"BETA=4", "NoEquals", "gamma=", "delta=5"}));
    SetValueOf(lines, "absent", "");
    EXPECT_EQ(lines.size(), 4);
}

TEST(PlatformFormat, LinesAndText)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    // CR LF, a lone LF and a lone CR each end a line. A final line end opens no extra empty line,
    // so "a\r\n" is one line, while "\r\n" is one empty line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\n\r", {"a", ""}}, // LF then a lone CR: two line ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToLines(c.text), c.lines) << c.text;
    // LinesToText ends every line with CR LF, the last one included, so splitting its output gives
    // the same lines back.
    EXPECT_EQ(LinesToText({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(LinesToText({}), "");
    EXPECT_EQ(TextToLines(LinesToText({"x", "", "y"})), QStringList({"x", "", "y"}));
}

TEST(PlatformFormat, CardNumbersKeepTheirLastFourDigits)
{
    // A run of 13 to 19 digits, with at most one blank or dash between two digits, is taken as a
    // card number. Every digit but the last four becomes "*", while separators and surrounding
    // text stay as they were. Runs of 12 or 20 digits, and the shorter runs in dates and amounts,
    // are left alone.
    const QPair<QString, QString> cases[] = {
        {"'4111 1111 1111 1111'", "'**** **** **** 1111'"},
        {"4111111111111111", "************1111"},
        {"card 5500-0000-0000-0004, again 378282246310005.", "card ****-****-****-0004, again ***********0005."},
        {"'123456789012'", "'123456789012'"}, // 12 digits: no card
        {"'03/03/2024', 184.25, 20240303", "'03/03/2024', 184.25, 20240303"},
        {"12345678901234567890", "12345678901234567890"}, // 20 digits: no card
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskCardNumbers(c.first), c.second) << c.first.toStdString();
}

// The card pattern as a regular expression, beside random texts of digits with spaces,
// dashes, letters and non-ASCII digits between them, so that runs near both length bounds, doubled
// and trailing separators and runs that touch all come up.
TEST(PlatformFormat, CardNumbersAreFoundAsThePatternFindsThem)
{
    // The expression is one digit followed by 12 to 18 more, each optionally preceded by one blank
    // or dash, so 13 to 19 digits. The lookarounds stop a match from starting or ending inside a
    // longer run, so a plain 20-digit run has no match.
    const QRegularExpression card(QStringLiteral("(?<![0-9])[0-9](?:[ -]?[0-9]){12,18}(?![0-9])"));
    auto byPattern = [&](const QString& text) {
        QString out = text;
        for (auto it = card.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The loop walks each match from its end, skips four digits and stars the rest, so
            // separators keep their places.
            int keep = 4;
            for (qsizetype i = m.capturedEnd() - 1; i >= m.capturedStart(); --i)
                if (out[i].isDigit() && (keep-- <= 0))
                    out[i] = QLatin1Char('*');
        }
        return out;
    };
    // A fixed-seed linear congruential generator makes the texts repeat from run to run. The shift
    // drops the low bits, which repeat in short cycles in such generators.
    quint32 seed = 12345;
    auto next = [&](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    // The filler characters are a blank and a dash, which may join digits into a card number, a
    // letter, which breaks a run, and a digit outside 0-9, which must count as no digit.
    const QString others = QStringLiteral(" -x\u0663"); // U+0663 is a digit, but not 0-9
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Texts mostly of digits, and texts where digits are rarer, as in a logged statement.
        const quint32 digitsInTen = 2 + 3 * next(3);
        // Lengths up to 63 allow runs at, below and above both length bounds.
        const int length = int(next(64));
        for (int i = 0; i < length; ++i)
            text += next(10) < digitsInTen ? QChar(u'0' + char16_t(next(10))) : others[next(others.size())];
        ASSERT_EQ(MaskCardNumbers(text), byPattern(text)) << text.toStdString();
    }
}

// Fixed notation without separators is worked out apart from the one with them; both give the
// same digits, the same rounding of the shortest text (ties away from zero) and the same zeros.
TEST(PlatformFormat, FixedNotationAgreesWithAndWithoutThousands)
{
    // The fixed values are signed zeros, cent ties and values just under a tie, subnormals (5e-324
    // is the smallest positive double), 1e22, the largest double, and carries that add a digit,
    // such as 9.995 and 999.5.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.005,
                                  -0.005,
                                  0.0049999,
                                  0.015,
                                  1.005,
                                  2.675,
                                  9.995,
                                  99.995,
                                  999.5,
                                  0.5,
                                  -0.5,
                                  1e-320,
                                  5e-324,
                                  1e-5,
                                  123456789.125,
                                  1e22,
                                  -1e22,
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  0.1,
                                  0.9999999,
                                  41000.50,
                                  1e15 + 0.5};
    // Seed 46 fixes 20,000 random values with exponents from -14 to 24. The cent ties n/100 +
    // 0.005, from -19.995 to 20.005, are added after them.
    std::mt19937_64 random(46);
    std::uniform_int_distribution<int> exponent(-14, 24);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Ties of cents, as amounts are.
    for (int cents = -2000; cents <= 2000; ++cents)
        values.push_back(cents / 100.0 + 0.005);
    for (const double value : values) {
        // 18 decimals is more than a double carries, which tests the zero fill on both paths.
        for (const int decimals : {0, 1, 2, 3, 4, 6, 18}) {
            const QString grouped = Format(QString("%.%1n").arg(decimals), {value});
            const QString plain = Format(QString("%.%1f").arg(decimals), {value});
            // Removing the commas from the grouped text must give the plain text exactly, so
            // grouping may add commas and nothing else.
            ASSERT_EQ(plain, QString(grouped).remove(QLatin1Char(','))) << value << " with " << decimals;
        }
    }
}
