#include "ScriptRuntime.h"
#include "DateTime.h"
#include "Format.h"
#include "Script.h"
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <cmath>

namespace {

// What the library does in native code: number and date texts, and ShowMessage.
class TScriptRtl : public QObject {
    Q_OBJECT
public:
    TScriptRtl(QJSEngine* engine, TScript* script) : m_engine(engine), m_script(script) {}

    Q_INVOKABLE double now() const { return Now(); }
    Q_INVOKABLE double today() const { return Today(); }
    Q_INVOKABLE QString floatToStr(double value) const { return FloatToStr(value); }
    Q_INVOKABLE QString formatFloat(const QString& format, double value) const
    {
        return ScriptFormatFloat(format, value);
    }
    Q_INVOKABLE QString formatDateTime(const QString& format, double value) const
    {
        return FormatDateTime(format, value);
    }
    // NaN for a text that is no number; the caller raises in the script's terms.
    Q_INVOKABLE double strToFloat(const QString& text) const
    {
        double value = 0;
        return TryStrToFloat(text, value) ? value : std::nan("");
    }
    Q_INVOKABLE QJSValue format(const QString& pattern, const QJSValue& args)
    {
        QVariantList list;
        const int n = args.isArray() ? args.property(QStringLiteral("length")).toInt() : 0;
        for (int i = 0; i < n; ++i) {
            const QJSValue v = args.property(quint32(i));
            if (v.isNumber()) {
                const double d = v.toNumber();
                if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
                    list << qint64(d);
                else
                    list << d;
            } else if (v.isBool()) {
                list << v.toBool();
            } else if (v.isUndefined() || v.isNull()) {
                list << QString();
            } else {
                list << v.toString();
            }
        }
        try {
            return QJSValue(Format(pattern, list));
        } catch (const Exception& e) {
            m_engine->throwError(e.Message());
        } catch (const std::exception& e) {
            m_engine->throwError(QString::fromLocal8Bit(e.what()));
        }
        return QJSValue();
    }
    Q_INVOKABLE void showMessage(const QString& text) const { m_script->ShowMessage(text); }

private:
    QJSEngine* m_engine;
    TScript* m_script;
};

// The library in JavaScript; rtl is the native part above. Strings, not exceptions, are what the
// fast routines work on, so they stay in the script.
const char* const kRuntime = R"JS(
(function (rtl, g) {
  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function int(v) { v = Number(v); return v < 0 ? Math.ceil(v) : Math.floor(v); }
  // A by-reference argument of JScript: { value: ... }.
  function Ref(v) { this.value = v; }
  Ref.prototype.valueOf = function () { return this.value; };
  Ref.prototype.toString = function () { return str(this.value); };
  function isRef(v) {
    return v instanceof Ref || (v !== null && typeof v === 'object' && !Array.isArray(v)
      && Object.getPrototypeOf(v) === Object.prototype && Object.prototype.hasOwnProperty.call(v, 'value'));
  }
  function define(name, value) {
    Object.defineProperty(g, name, { value: value, writable: true, configurable: true, enumerable: true });
  }
  define('__tw_Ref', Ref);
  define('__tw_out', undefined);
  define('__tw_ref', function (result, back) { back(g.__tw_out); return result; });

  function toInt(s) {
    var m = /^\s*([+-]?)(?:(\d+)|(?:\$|0[xX])([0-9a-fA-F]+))\s*$/.exec(str(s));
    if (!m) return undefined;
    var v = m[2] !== undefined ? parseInt(m[2], 10) : parseInt(m[3], 16);
    return m[1] === '-' ? -v : v;
  }
  define('IntToStr', function (v) { return String(int(v)); });
  define('StrToInt', function (s) {
    var v = toInt(s);
    if (v === undefined) throw new Error("'" + str(s) + "' is not a valid integer value");
    return v;
  });
  define('StrToIntDef', function (s, d) { var v = toInt(s); return v === undefined ? d : v; });
  define('FloatToStr', function (v) { return rtl.floatToStr(Number(v)); });
  define('StrToFloat', function (s) {
    var v = rtl.strToFloat(str(s));
    if (v !== v) throw new Error("'" + str(s) + "' is not a valid floating point value");
    return v;
  });
  define('FormatFloat', function (f, v) { return rtl.formatFloat(str(f), Number(v)); });
  define('Format', function (f, args) {
    return rtl.format(str(f), Array.isArray(args) ? args : args === undefined ? [] : [args]);
  });
  define('Copy', function (s, i, n) {
    s = str(s); i = int(i); n = int(n);
    if (i < 1) i = 1;
    return n <= 0 || i > s.length ? '' : s.substr(i - 1, n);
  });
  define('Pos', function (sub, s) { sub = str(sub); return sub === '' ? 0 : str(s).indexOf(sub) + 1; });
  // Delete and Insert change a string variable: they return the new text, which a front end
  // assigns back; a JScript { value: ... } argument is changed in place as well.
  define('Delete', function (s, i, n) {
    var ref = isRef(s), t = str(ref ? s.value : s);
    i = int(i); n = int(n);
    if (i >= 1 && i <= t.length && n > 0) t = t.substr(0, i - 1) + t.substr(i - 1 + n);
    if (ref) s.value = t;
    return t;
  });
  define('Insert', function (sub, s, i) {
    var ref = isRef(s), t = str(ref ? s.value : s);
    i = int(i);
    if (i < 1) i = 1;
    if (i > t.length + 1) i = t.length + 1;
    t = t.substr(0, i - 1) + str(sub) + t.substr(i - 1);
    if (ref) s.value = t;
    return t;
  });
  define('Length', function (s) {
    if (s === undefined || s === null) return 0;
    return typeof s === 'string' || Array.isArray(s) ? s.length : str(s).length;
  });
  define('UpperCase', function (s) { return str(s).replace(/[a-z]+/g, function (m) { return m.toUpperCase(); }); });
  define('LowerCase', function (s) { return str(s).replace(/[A-Z]+/g, function (m) { return m.toLowerCase(); }); });
  define('Trim', function (s) { return str(s).replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, ''); });
  // Date() is today as a TDateTime; "new Date(...)" stays JavaScript's date for JScript libraries.
  var JSDate = g.Date;
  function TDate() {
    if (this instanceof TDate) return Reflect.construct(JSDate, Array.prototype.slice.call(arguments));
    return rtl.today();
  }
  TDate.prototype = JSDate.prototype;
  TDate.now = JSDate.now; TDate.parse = JSDate.parse; TDate.UTC = JSDate.UTC;
  define('Date', TDate);
  define('Now', function () { return rtl.now(); });
  define('FormatDateTime', function (f, d) { return rtl.formatDateTime(str(f), Number(d)); });
  define('DateToStr', function (d) { return rtl.formatDateTime('ddddd', Number(d)); });
  define('ShowMessage', function (m) { rtl.showMessage(str(m)); });
})
)JS";

// The parts of one section of a float format.
struct FloatSection {
    QString Prefix, Suffix;
    int MinInt = 0; // "0"s before the decimal point
    int MinDec = 0, MaxDec = 0;
    bool Thousands = false;
    bool Exponent = false;
    QString ExpSign; // "+" or "-"
    int ExpDigits = 0;
    bool HasDigits = false;
};

FloatSection ParseSection(const QString& s)
{
    FloatSection f;
    bool inDecimals = false, seenDigit = false, afterDigits = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = s.indexOf(c, i + 1);
            const QString text = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            (seenDigit ? f.Suffix : f.Prefix) += text;
            i = end < 0 ? s.size() : end;
            continue;
        }
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && seenDigit && i + 1 < s.size()
            && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            f.Exponent = true;
            f.ExpSign = s.at(i + 1);
            i += 2;
            while (i < s.size() && s.at(i) == QLatin1Char('0')) {
                ++f.ExpDigits;
                ++i;
            }
            --i;
            afterDigits = true;
            continue;
        }
        if (!afterDigits && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            seenDigit = f.HasDigits = true;
            if (inDecimals) {
                ++f.MaxDec;
                if (c == QLatin1Char('0'))
                    f.MinDec = f.MaxDec;
            } else if (c == QLatin1Char('0') || f.MinInt > 0) {
                ++f.MinInt;
            }
            continue;
        }
        if (!afterDigits && c == QLatin1Char('.') && !inDecimals) {
            inDecimals = true;
            seenDigit = true;
            continue;
        }
        if (!afterDigits && c == QLatin1Char(',') && !inDecimals) {
            f.Thousands = true;
            continue;
        }
        if (seenDigit)
            afterDigits = true;
        (seenDigit ? f.Suffix : f.Prefix) += c;
    }
    return f;
}

QString Grouped(const QString& digits)
{
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// Value (not negative) rounded half away from zero on the decimal text a person sees.
double RoundDecimal(double value, int decimals)
{
    const double p = std::pow(10.0, decimals);
    return std::round(QString::number(value * p, 'g', 15).toDouble()) / p;
}

QString FormatSection(const FloatSection& f, double value)
{
    if (!f.HasDigits)
        return f.Prefix + f.Suffix;
    QString body;
    if (f.Exponent) {
        int exp = 0;
        double mant = value;
        const int intDigits = qMax(1, f.MinInt);
        if (mant != 0) {
            exp = int(std::floor(std::log10(mant))) - (intDigits - 1);
            mant = RoundDecimal(mant / std::pow(10.0, exp), f.MaxDec);
            if (mant >= std::pow(10.0, intDigits)) {
                mant /= 10;
                ++exp;
            }
        }
        QString m = QString::number(mant, 'f', f.MaxDec);
        while (m.contains(QLatin1Char('.')) && m.size() - m.indexOf(QLatin1Char('.')) - 1 > f.MinDec
               && m.endsWith(QLatin1Char('0')))
            m.chop(1);
        if (m.endsWith(QLatin1Char('.')))
            m.chop(1);
        QString e = QString::number(std::abs(exp)).rightJustified(f.ExpDigits, QLatin1Char('0'));
        const QString sign = exp < 0          ? QStringLiteral("-")
            : f.ExpSign == QLatin1String("+") ? QStringLiteral("+")
                                              : QString();
        body = m + QLatin1Char('E') + sign + e;
    } else {
        const double rounded = RoundDecimal(value, f.MaxDec);
        QString text = QString::number(rounded, 'f', f.MaxDec);
        QString intPart = text.section(QLatin1Char('.'), 0, 0);
        QString dec = text.section(QLatin1Char('.'), 1);
        while (dec.size() > f.MinDec && dec.endsWith(QLatin1Char('0')))
            dec.chop(1);
        if (intPart == QLatin1String("0") && f.MinInt == 0)
            intPart.clear();
        intPart = intPart.rightJustified(f.MinInt, QLatin1Char('0'));
        if (f.Thousands)
            intPart = Grouped(intPart);
        body = intPart + (dec.isEmpty() ? QString() : QLatin1Char('.') + dec);
        if (body.isEmpty())
            body = QStringLiteral("0");
    }
    return f.Prefix + body + f.Suffix;
}

} // namespace

QString ScriptFormatFloat(const QString& format, double value)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    const FloatSection positive = ParseSection(sections.at(0));
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        const FloatSection negative = ParseSection(sections.at(1));
        return FormatSection(negative, -value);
    }
    const FloatSection& chosen = positive;
    if (sections.size() > 2 && !sections.at(2).isEmpty() && RoundDecimal(std::fabs(value), chosen.MaxDec) == 0)
        return FormatSection(ParseSection(sections.at(2)), 0);
    const QString text = FormatSection(chosen, std::fabs(value));
    const bool zero = RoundDecimal(std::fabs(value), chosen.Exponent ? 15 : chosen.MaxDec) == 0;
    return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

const QStringList& ScriptRuntimeNames()
{
    static const QStringList names{
        QStringLiteral("IntToStr"),   QStringLiteral("StrToInt"),   QStringLiteral("StrToIntDef"),
        QStringLiteral("FloatToStr"), QStringLiteral("StrToFloat"), QStringLiteral("FormatFloat"),
        QStringLiteral("Format"),     QStringLiteral("Copy"),       QStringLiteral("Pos"),
        QStringLiteral("Delete"),     QStringLiteral("Insert"),     QStringLiteral("Length"),
        QStringLiteral("UpperCase"),  QStringLiteral("LowerCase"),  QStringLiteral("Trim"),
        QStringLiteral("Date"),       QStringLiteral("Now"),        QStringLiteral("FormatDateTime"),
        QStringLiteral("DateToStr"),  QStringLiteral("ShowMessage")};
    return names;
}

void InstallScriptRuntime(QJSEngine* engine, TScript* script)
{
    auto* rtl = new TScriptRtl(engine, script);
    rtl->setParent(engine);
    QJSEngine::setObjectOwnership(rtl, QJSEngine::CppOwnership);
    const QJSValue factory = engine->evaluate(QString::fromUtf8(kRuntime));
    factory.call({engine->newQObject(rtl), engine->globalObject()});
}

#include "ScriptRuntime.moc"
