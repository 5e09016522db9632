/*
 * Installs a run-time library into a QJSEngine and supplies the float and edit-mask formatting
 * behind it. InstallScriptRuntime creates a native TScriptRtl object, evaluates the JavaScript in
 * kRuntime to get a factory function, and calls that function with the native object, the engine's
 * global object and the language's error templates. The factory defines the library's global
 * routines. Those routines unwrap by-reference arguments with val, raise errors through fail with
 * a hidden __tw_rt flag, and leave var-parameter results in __tw_out. They call into TScriptRtl
 * for dates, number texts and Format. TScriptRtl in turn uses ScriptFormatFloat and
 * ScriptFormatMaskText, and it checks Format patterns with StarWidthsFit before formatting.
 */
#include "ScriptRuntime.h"
#include "DateTime.h"
#include "Format.h"
#include "Script.h"
#include "ScriptBackEnd.h"
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <algorithm>
#include <cmath>

namespace {

// The widest width or precision Format takes, written in the pattern or passed for a "*".
constexpr qint64 kMaxFormatWidth = 100000;

// Whether every "*" of Pattern takes an argument within kMaxFormatWidth: Format reads the pattern
// "%[index:][-][width][.precision]type" alike, and would pad to any width a script passes.
bool StarWidthsFit(const QString& pattern, const QVariantList& args)
{
    const int n = int(pattern.size());
    // The argument that the next "*" or value takes. An "index:" prefix in a spec moves it, and
    // each spec then advances it past its star arguments and its value.
    int arg = 0;
    int i = 0;
    bool fits = true;
    // Steps over one number; its value when it is a "*" argument, else -1.
    auto number = [&]() -> qint64 {
        // A "*" always consumes one argument, even when it is past the end of the list. Its value
        // is bounded in both directions because a negative width still asks for padding of that
        // size.
        if (i < n && pattern[i] == QLatin1Char('*')) {
            ++i;
            // An index beyond the list reads as 0, so a missing argument never fails this check.
            const qint64 v = arg >= 0 && arg < args.size() ? args[arg].toLongLong() : 0;
            ++arg;
            if (v > kMaxFormatWidth || v < -kMaxFormatWidth)
                fits = false;
            return v;
        }
        qint64 v = 0;
        bool any = false;
        while (i < n && pattern[i].isDigit()) {
            // The cap stops the accumulator from overflowing on a long run of digits while keeping
            // any oversized value above kMaxFormatWidth. For example, "999999999999" stops at
            // 100001.
            v = std::min<qint64>(v * 10 + pattern[i].digitValue(), kMaxFormatWidth + 1);
            any = true;
            ++i;
        }
        return any ? v : -1;
    };
    // The scan ends at the first star argument that is too wide; the rest of the pattern is not
    // read.
    while (i < n && fits) {
        if (pattern[i++] != QLatin1Char('%'))
            continue;
        // "%%" is a literal percent sign and takes no argument.
        if (i < n && pattern[i] == QLatin1Char('%')) {
            ++i;
            continue;
        }
        // The first number is an index when a ":" follows it, and otherwise the width. In "%1:*d",
        // first is 1, so the width "*" then reads args[1].
        const qint64 first = number();
        if (i < n && pattern[i] == QLatin1Char(':')) {
            // "%:d" with no digits gives first = -1, which resets the index to 0.
            arg = int(std::max<qint64>(first, 0));
            ++i;
        }
        if (i < n && pattern[i] == QLatin1Char('-'))
            ++i;
        number();
        if (i < n && pattern[i] == QLatin1Char('.')) {
            ++i;
            number();
        }
        // The type letter is skipped without being checked.
        if (i < n)
            ++i; // the type
        // The spec's value takes one argument after any "*" arguments. For example, "%*d" leaves
        // arg at 2.
        ++arg; // its value
    }
    return fits;
}

// What the library does in native code: number and date texts and conversions, and ShowMessage.
class TScriptRtl : public QObject {
    Q_OBJECT
public:
    // Both pointers are borrowed. The engine receives the errors that format throws, and the
    // script shows the messages. InstallScriptRuntime parents this object to the engine.
    TScriptRtl(QJSEngine* engine, TScript* script) : m_engine(engine), m_script(script) {}

    // These forwarders pass values as double, the TDateTime form that the JavaScript side keeps
    // all dates and times in.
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
    Q_INVOKABLE QString formatMaskText(const QString& mask, const QString& value) const
    {
        return ScriptFormatMaskText(mask, value);
    }
    // NaN for a text that is no number; the caller raises in the script's terms.
    Q_INVOKABLE double strToFloat(const QString& text) const
    {
        double value = 0;
        // The library's StrToFloat, ValidFloat and similar routines test for NaN with v !== v and
        // raise or answer in the script's own words.
        return TryStrToFloat(text, value) ? value : std::nan("");
    }
    // Part: 1 the date, 2 the time, 3 both; NaN for a text that is not one.
    Q_INVOKABLE double strToDateTime(const QString& text, int part) const
    {
        TDateTime value = 0;
        if (!TryStrToDateTime(text, value))
            return std::nan("");
        // The part is judged by the text alone. Part 1 needs a "-" and no ":", part 2 rejects any
        // "-", and part 3 accepts anything TryStrToDateTime parses. For example, "12:30" passes
        // for part 2 but gives NaN for part 1.
        const bool hasDate = text.contains(QLatin1Char('-'));
        const bool hasTime = text.contains(QLatin1Char(':'));
        if ((part == 1 && (!hasDate || hasTime)) || (part == 2 && hasDate))
            return std::nan("");
        return value;
    }
    // NaN for a date or time that does not exist.
    Q_INVOKABLE double encodeDate(double year, double month, double day) const
    {
        TDateTime value = 0;
        // The wholeness and magnitude checks come before the int casts, so a huge or fractional
        // double never reaches a conversion. Whether the combination is a real date is left to
        // TryEncodeDate.
        if (!IsWhole(year) || !IsWhole(month) || !IsWhole(day) || std::fabs(year) > 9999 || std::fabs(month) > 12
            || std::fabs(day) > 31 || !TryEncodeDate(int(year), int(month), int(day), value))
            return std::nan("");
        return value;
    }
    Q_INVOKABLE double encodeTime(double hour, double min, double sec, double msec) const
    {
        // Every field is range-checked here, so EncodeTime only receives valid clock values. For
        // example, hour 24 or sec 59.5 gives NaN.
        if (!IsWhole(hour) || !IsWhole(min) || !IsWhole(sec) || !IsWhole(msec) || hour < 0 || hour > 23 || min < 0
            || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
            return std::nan("");
        return EncodeTime(int(hour), int(min), int(sec), int(msec));
    }
    Q_INVOKABLE QVariantList decodeDate(double value) const
    {
        int y = 0, m = 0, d = 0;
        DecodeDate(value, y, m, d);
        // The list reaches the script as an array. DecodeDate in the library reads it as p[0]
        // year, p[1] month and p[2] day.
        return {y, m, d};
    }
    Q_INVOKABLE QVariantList decodeTime(double value) const
    {
        int h = 0, n = 0, s = 0, ms = 0;
        DecodeTime(value, h, n, s, ms);
        return {h, n, s, ms};
    }
    Q_INVOKABLE int dayOfWeek(double value) const { return DayOfWeek(value); }
    Q_INVOKABLE QJSValue format(const QString& pattern, const QJSValue& args)
    {
        QVariantList list;
        // Anything that is not an array gives an empty list. The JavaScript Format has already
        // wrapped a single value in an array.
        const int n = args.isArray() ? args.property(QStringLiteral("length")).toInt() : 0;
        for (int i = 0; i < n; ++i) {
            const QJSValue v = args.property(quint32(i));
            if (v.isNumber()) {
                const double d = v.toNumber();
                // Whole numbers below 9e15, which is under 2^53 where doubles are still exact, are
                // passed as qint64 so integer specs get integers. For example, 3 goes as qint64 3,
                // while 2.5 and 1e20 stay double.
                if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
                    list << qint64(d);
                else
                    list << d;
            } else if (v.isBool()) {
                list << v.toBool();
            } else if (v.isUndefined() || v.isNull()) {
                // undefined and null both format as an empty string.
                list << QString();
            } else {
                list << v.toString();
            }
        }
        // The check runs before Format so that a huge "*" width becomes a script error and no
        // padded text is ever built.
        if (!StarWidthsFit(pattern, list)) {
            m_engine->throwError(QStringLiteral("Format '%1': width or precision beyond %2")
                                     .arg(pattern, QString::number(kMaxFormatWidth)));
            return QJSValue();
        }
        // Errors from Format are turned into an error thrown in the engine. The empty QJSValue
        // returned afterwards is not what the script sees, because the thrown error takes its
        // place.
        try {
            return QJSValue(Format(pattern, list));
        } catch (const Exception& e) {
            m_engine->throwError(e.Message());
        } catch (const std::exception& e) {
            m_engine->throwError(QString::fromLocal8Bit(e.what()));
        }
        return QJSValue();
    }
    // The library's ShowMessage reaches the running script's own message display through this
    // call.
    Q_INVOKABLE void showMessage(const QString& text) const { m_script->ShowMessage(text); }

private:
    // NaN and the infinities are not whole, so the encode routines reject them together with
    // fractions.
    static bool IsWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

    QJSEngine* m_engine;
    TScript* m_script;
};

// The library in JavaScript; rtl is the native part above, words the error texts of the library's
// language. Strings, not exceptions, are what the fast routines work on, so they stay in the script.
const char* const kRuntime = R"JS(
(function (rtl, g, words) {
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
  // A routine given where a value goes is the script's mistake, never a null date or NaN.
  function val(v) {
    v = isRef(v) ? v.value : v;
    if (typeof v === 'function') fail(v.name ? fault('Routine', v.name) : fault('TypeMismatch'));
    return v;
  }
  // A script's string or array grows no longer than this: a runaway size is its error, not the
  // program's exhausted memory.
  var MaxLength = 10000000;
  function length(n) { if (!(n <= MaxLength)) fail('Out of memory'); return n; }
  function define(name, value) {
    if (typeof value === 'function') Object.defineProperty(value, 'name', { value: name, configurable: true });
    Object.defineProperty(g, name, { value: value, writable: true, configurable: true, enumerable: true });
  }
  define('__tw_Ref', Ref);
  define('__tw_out', undefined);
  define('__tw_ref', function (result, back) { back(g.__tw_out); return result; });

  // ---- errors: raised by the run time in the language's words, with the user's line
  function fault(kind, name, cls) {
    return words[kind].replace('%1', name === undefined ? '' : String(name)).replace('%2', cls === undefined ? '' : String(cls));
  }
  function fail(text) {
    var e = new Error(text);
    e.name = 'ScriptError';
    Object.defineProperty(e, '__tw_rt', { value: true });
    throw e;
  }
  define('__tw_fault', fault);
  define('__tw_fail', fail);
  define('__tw_length', function (n) { return length(n); });
  // [the text of an error in the language's words, whether the engine raised it]
  define('__tw_text', function (e) {
    if (e === null || e === undefined) return ['', false];
    if (typeof e !== 'object') return [String(e), false];
    var m = e.message, r;
    if (e.__tw_rt === true) return [str(m), true];
    if (typeof m !== 'string') return [e.Message !== undefined ? str(e.Message) : String(e), false];
    if (e.name === 'ReferenceError' && (r = /^(.*) is not defined$/.exec(m))) return [fault('Undeclared', r[1]), true];
    if (e.name === 'TypeError') {
      // A call of a member the object does not have: the engine replaces the error the member's
      // lookup raised by this one, naming the first in place of the object.
      if ((r = /^Property '.*' of object ScriptError: ([^]*) is not a function$/.exec(m))) return [r[1], true];
      if ((r = /^Cannot (?:read property|call method) '(.*)' of (?:undefined|null)$/.exec(m)))
        return [fault('NilGet', r[1]), true];
      if (/^Value is (?:undefined|null) and could not be converted to an object$/.test(m)) return [fault('NilSet'), true];
      if ((r = /^Property '(.*)' of object .* is not a function$/.exec(m))) return [fault('NotCallable', r[1]), true];
      if ((r = /^(.*) is not a function$/.exec(m))) return [fault('NotCallable', r[1]), true];
      if (m === 'Type error') return [fault('TypeMismatch'), true];
    }
    if (e.name === 'RangeError' && /call stack/.test(m)) return [fault('StackOverflow'), true];
    return [m, false];
  });
  // The line of the library where the error was raised; 0 when it is not known.
  define('__tw_where', function (e) {
    var s = e !== null && typeof e === 'object' ? e.stack : undefined;
    var r = typeof s === 'string' ? /file:script:(\d+)/.exec(s) : null;
    return r ? Number(r[1]) : 0;
  });
  // A routine with var parameters leaves their final values in __tw_out, and changes a JScript
  // { value: ... } argument in place.
  function out(args, values, result) {
    for (var i = 0; i < values.length && i < args.length; ++i) if (isRef(args[i])) args[i].value = values[i];
    g.__tw_out = values;
    return result;
  }

  // ---- conversions
  function toInt(s) {
    var m = /^\s*([+-]?)(?:(\d+)|(?:\$|0[xX])([0-9a-fA-F]+))\s*$/.exec(str(s));
    if (!m) return undefined;
    var v = m[2] !== undefined ? parseInt(m[2], 10) : parseInt(m[3], 16);
    return m[1] === '-' ? -v : v;
  }
  function date(s, part, what) {
    var v = rtl.strToDateTime(str(s), part);
    if (v !== v) fail("'" + str(s) + "' is not a valid " + what);
    return v;
  }
  define('IntToStr', function (v) { return String(int(val(v))); });
  define('FloatToStr', function (v) { return rtl.floatToStr(Number(val(v))); });
  define('DateToStr', function (d) { return rtl.formatDateTime('ddddd', Number(val(d))); });
  define('TimeToStr', function (d) { return rtl.formatDateTime('tt', Number(val(d))); });
  define('DateTimeToStr', function (d) { return rtl.formatDateTime('c', Number(val(d))); });
  define('VarToStr', function (v) {
    v = val(v);
    return v === true ? 'True' : v === false ? 'False' : typeof v === 'number' ? rtl.floatToStr(v) : str(v);
  });
  define('StrToInt', function (s) {
    var v = toInt(val(s));
    if (v === undefined) fail("'" + str(val(s)) + "' is not a valid integer value");
    return v;
  });
  define('StrToIntDef', function (s, d) { var v = toInt(val(s)); return v === undefined ? val(d) : v; });
  define('StrToFloat', function (s) {
    var v = rtl.strToFloat(str(val(s)));
    if (v !== v) fail("'" + str(val(s)) + "' is not a valid floating point value");
    return v;
  });
  define('StrToDate', function (s) { return date(val(s), 1, 'date'); });
  define('StrToTime', function (s) { return date(val(s), 2, 'time'); });
  define('StrToDateTime', function (s) { return date(val(s), 3, 'date and time'); });

  // ---- formats
  define('Format', function (f, args) {
    args = val(args);
    return rtl.format(str(val(f)), Array.isArray(args) ? args : args === undefined ? [] : [args]);
  });
  define('FormatFloat', function (f, v) { return rtl.formatFloat(str(val(f)), Number(val(v))); });
  define('FormatDateTime', function (f, d) { return rtl.formatDateTime(str(val(f)), Number(val(d))); });
  define('FormatMaskText', function (m, v) { return rtl.formatMaskText(str(val(m)), str(val(v))); });

  // ---- dates: Date() is today as a TDateTime; "new Date(...)" stays JavaScript's date for JScript
  define('EncodeDate', function (y, m, d) {
    var v = rtl.encodeDate(Number(val(y)), Number(val(m)), Number(val(d)));
    if (v !== v) fail('Invalid argument to date encode');
    return v;
  });
  define('DecodeDate', function (d, y, m, day) {
    var p = rtl.decodeDate(Number(val(d)));
    return out(arguments, [val(d), p[0], p[1], p[2]]);
  });
  define('EncodeTime', function (h, n, s, ms) {
    var v = rtl.encodeTime(Number(val(h)), Number(val(n)), Number(val(s)), Number(val(ms)));
    if (v !== v) fail('Invalid argument to time encode');
    return v;
  });
  define('DecodeTime', function (t, h, n, s, ms) {
    var p = rtl.decodeTime(Number(val(t)));
    return out(arguments, [val(t), p[0], p[1], p[2], p[3]]);
  });
  var JSDate = g.Date;
  function TDate() {
    if (this instanceof TDate) return Reflect.construct(JSDate, Array.prototype.slice.call(arguments));
    return rtl.today();
  }
  TDate.prototype = JSDate.prototype;
  TDate.now = JSDate.now; TDate.parse = JSDate.parse; TDate.UTC = JSDate.UTC;
  define('Date', TDate);
  define('Time', function () { var n = rtl.now(); return n - Math.floor(n); });
  define('Now', function () { return rtl.now(); });
  define('DayOfWeek', function (d) { return rtl.dayOfWeek(Number(val(d))); });
  function leap(y) { return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0; }
  define('IsLeapYear', function (y) { return leap(int(val(y))); });
  define('DaysInMonth', function (y, m) {
    m = int(val(m));
    if (m < 1 || m > 12) fail('Range check error');
    return m === 2 ? (leap(int(val(y))) ? 29 : 28) : [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];
  });

  // ---- strings
  define('Length', function (s) {
    s = val(s);
    if (s === undefined || s === null) return 0;
    return typeof s === 'string' || Array.isArray(s) ? s.length : str(s).length;
  });
  define('Copy', function (s, i, n) {
    s = str(val(s)); i = int(val(i)); n = int(val(n));
    if (i < 1) i = 1;
    return n <= 0 || i > s.length ? '' : s.substr(i - 1, n);
  });
  define('Pos', function (sub, s) { sub = str(val(sub)); return sub === '' ? 0 : str(val(s)).indexOf(sub) + 1; });
  define('Delete', function (s, i, n) {
    var t = str(val(s)), a = int(val(i)), b = int(val(n));
    if (a >= 1 && a <= t.length && b > 0) t = t.substr(0, a - 1) + t.substr(a - 1 + b);
    return out(arguments, [t, val(i), val(n)], t);
  });
  define('Insert', function (sub, s, i) {
    var t = str(val(s)), a = int(val(i));
    if (a < 1) a = 1;
    if (a > t.length + 1) a = t.length + 1;
    t = t.substr(0, a - 1) + str(val(sub)) + t.substr(a - 1);
    return out(arguments, [val(sub), t, val(i)], t);
  });
  define('UpperCase', function (s) { return str(val(s)).replace(/[a-z]+/g, function (m) { return m.toUpperCase(); }); });
  define('LowerCase', function (s) { return str(val(s)).replace(/[A-Z]+/g, function (m) { return m.toLowerCase(); }); });
  define('Trim', function (s) { return str(val(s)).replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, ''); });
  define('NameCase', function (s) {
    return str(val(s)).toLowerCase().replace(/(^|\s)(\S)/g, function (m, a, b) { return a + b.toUpperCase(); });
  });
  define('CompareText', function (a, b) {
    a = g.UpperCase(a); b = g.UpperCase(b);
    for (var i = 0; i < a.length && i < b.length; ++i)
      if (a.charCodeAt(i) !== b.charCodeAt(i)) return a.charCodeAt(i) - b.charCodeAt(i);
    return a.length - b.length;
  });
  define('Chr', function (i) {
    i = int(val(i));
    if (!(i >= 0 && i <= 0xFFFF)) fail('Range check error');
    return String.fromCharCode(i);
  });
  define('Ord', function (c) {
    c = val(c);
    if (typeof c === 'boolean') return c ? 1 : 0;
    if (typeof c === 'number') return int(c);
    c = str(c);
    if (c.length === 0) fail('Range check error');
    return c.charCodeAt(0);
  });
  define('SetLength', function (s, n) {
    var v = val(s), k = length(int(val(n)));
    if (k < 0) k = 0;
    if (Array.isArray(v)) {
      var a = v.slice(0, k);
      while (a.length < k) a.push(undefined);
      return out(arguments, [a, val(n)], a);
    }
    var t = str(v);
    t = t.length >= k ? t.substr(0, k) : t + new Array(k - t.length + 1).join(' ');
    return out(arguments, [t, val(n)], t);
  });

  // ---- arithmetic
  function real(v, name) {
    v = Number(val(v));
    if (v !== v) fail(fault('TypeMismatch'));
    return v;
  }
  define('Round', function (e) {
    e = real(e);
    var f = Math.floor(e), d = e - f;
    // Halves go to the even neighbour, as Delphi rounds.
    return d > 0.5 || (d === 0.5 && f % 2 !== 0) ? f + 1 : f;
  });
  define('Trunc', function (e) { return int(real(e)); });
  define('Int', function (e) { return int(real(e)); });
  define('Frac', function (e) { e = real(e); return e - int(e); });
  define('Sqrt', function (e) { e = real(e); if (e < 0) fail('Invalid floating point operation'); return Math.sqrt(e); });
  define('Abs', function (e) { return Math.abs(real(e)); });
  define('Sin', function (e) { return Math.sin(real(e)); });
  define('Cos', function (e) { return Math.cos(real(e)); });
  define('ArcTan', function (e) { return Math.atan(real(e)); });
  define('Tan', function (e) { return Math.tan(real(e)); });
  define('Exp', function (e) { return Math.exp(real(e)); });
  define('Ln', function (e) { e = real(e); if (e <= 0) fail('Invalid floating point operation'); return Math.log(e); });
  define('Pi', function () { return Math.PI; });

  // ---- the rest
  define('Inc', function (i, n) {
    var v = Number(val(i)) + (n === undefined ? 1 : Number(val(n)));
    return out(arguments, [v, val(n)], v);
  });
  define('Dec', function (i, n) {
    var v = Number(val(i)) - (n === undefined ? 1 : Number(val(n)));
    return out(arguments, [v, val(n)], v);
  });
  define('RaiseException', function (m) { var e = new Error(str(val(m))); e.Message = e.message; throw e; });
  define('ShowMessage', function (m) { rtl.showMessage(str(val(m))); });
  define('Randomize', function () {});
  define('Random', function () { return Math.random(); });
  define('ValidInt', function (s) { return toInt(val(s)) !== undefined; });
  define('ValidFloat', function (s) { var v = rtl.strToFloat(str(val(s))); return v === v; });
  define('ValidDate', function (s) { var v = rtl.strToDateTime(str(val(s)), 3); return v === v; });
  define('VarArrayCreate', function (bounds, typ) {
    bounds = val(bounds);
    if (!Array.isArray(bounds) || bounds.length < 2 || bounds.length % 2) fail(fault('TypeMismatch'));
    var cells = 1;
    for (var b = 1; b < bounds.length; b += 2) cells *= int(bounds[b]) + 1;
    length(cells);
    function make(k) {
      var hi = int(bounds[k + 1]), a = new Array(hi + 1 > 0 ? hi + 1 : 0);
      for (var i = 0; i < a.length; ++i) a[i] = k + 2 < bounds.length ? make(k + 2) : undefined;
      return a;
    }
    return make(0);
  });
  var types = { varEmpty: 0, varNull: 1, varSmallint: 2, varInteger: 3, varSingle: 4, varDouble: 5, varCurrency: 6,
    varDate: 7, varOleStr: 8, varBoolean: 11, varVariant: 12, varByte: 17, varString: 256 };
  for (var t in types) define(t, types[t]);
})
)JS";

// The parts of one section of a float format.
struct FloatSection {
    // Prefix is literal text before the first digit placeholder or point. Suffix is everything
    // after the digit part ends, quoted text included.
    QString Prefix, Suffix;
    int MinInt = 0; // "0"s before the decimal point
    // MaxDec counts every "0" and "#" after the point, and MinDec is the position of the last "0"
    // among them. For example, ".0#0#" gives MaxDec 4 and MinDec 3.
    int MinDec = 0, MaxDec = 0;
    // Set by a "," anywhere in the integer part; its position does not matter.
    bool Thousands = false;
    bool Exponent = false;
    QString ExpSign; // "+" or "-"
    // The number of "0"s after "E+" or "E-", which is the minimum width of the exponent.
    int ExpDigits = 0;
    // False when the section has no "0" or "#". Such a section formats as its literal text only.
    bool HasDigits = false;
};

// Reads one ";"-free section in a single pass. Placeholders, the point and "," are only special
// until the first literal that follows the digits.
FloatSection ParseSection(const QString& s)
{
    FloatSection f;
    // inDecimals turns on after the point. seenDigit turns on after the first placeholder or the
    // point, and from then on literals go to Suffix. afterDigits turns on at the first literal or
    // exponent after the digits. For example, "0.00 kg" gives MinInt 1, MaxDec 2, MinDec 2 and
    // Suffix " kg".
    bool inDecimals = false, seenDigit = false, afterDigits = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Quoted text is copied without its quotes and does not end the digit part. An unclosed
        // quote runs to the end of the section.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = s.indexOf(c, i + 1);
            const QString text = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            (seenDigit ? f.Suffix : f.Prefix) += text;
            i = end < 0 ? s.size() : end;
            continue;
        }
        // "E" is an exponent only after a placeholder and before a sign. Otherwise it falls
        // through as a literal.
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && seenDigit && i + 1 < s.size()
            && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            f.Exponent = true;
            f.ExpSign = s.at(i + 1);
            i += 2;
            while (i < s.size() && s.at(i) == QLatin1Char('0')) {
                ++f.ExpDigits;
                ++i;
            }
            // Steps back one character so that the loop's ++i lands on the character after the
            // exponent zeros.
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
            // A point with no placeholder before it still counts as the start of the digit part,
            // so literals after it become Suffix.
            seenDigit = true;
            continue;
        }
        if (!afterDigits && c == QLatin1Char(',') && !inDecimals) {
            f.Thousands = true;
            continue;
        }
        // The first literal after the digit part closes it. Later "0", "#", "." and "," are then
        // plain Suffix text.
        if (seenDigit)
            afterDigits = true;
        (seenDigit ? f.Suffix : f.Prefix) += c;
    }
    return f;
}

// Inserts "," before every group of three digits, counted from the right. For example, "1234567"
// becomes "1,234,567", with commas before positions 1 and 4.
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
    // The product is first printed to 15 significant digits so that std::round sees the decimal a
    // person reads. For example, 1.005 * 100 = 100.4999…, which prints as "100.5" and rounds to
    // 101, giving 1.01.
    const double p = std::pow(10.0, decimals);
    return std::round(QString::number(value * p, 'g', 15).toDouble()) / p;
}

// The value is never negative, because callers pass either the magnitude or the negated negative.
// The sign is handled by ScriptFormatFloat or by the negative section's own literals.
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
            // The exponent is chosen so that the mantissa has intDigits integer digits. For
            // example, 12345 with MinInt 1 gives exp 4 and mantissa 1.2345.
            exp = int(std::floor(std::log10(mant))) - (intDigits - 1);
            mant = RoundDecimal(mant / std::pow(10.0, exp), f.MaxDec);
            // Rounding can carry the mantissa up by one digit. For example, 9.96 at one decimal
            // becomes 10.0, which is shifted to 1.0 with exp 1.
            if (mant >= std::pow(10.0, intDigits)) {
                mant /= 10;
                ++exp;
            }
        }
        QString m = QString::number(mant, 'f', f.MaxDec);
        // Trailing zeros past MinDec are dropped, and so is a point with nothing after it.
        while (m.contains(QLatin1Char('.')) && m.size() - m.indexOf(QLatin1Char('.')) - 1 > f.MinDec
               && m.endsWith(QLatin1Char('0')))
            m.chop(1);
        if (m.endsWith(QLatin1Char('.')))
            m.chop(1);
        QString e = QString::number(std::abs(exp)).rightJustified(f.ExpDigits, QLatin1Char('0'));
        // A negative exponent always shows "-". A positive exponent shows "+" only for "E+"; with
        // "E-" it shows no sign.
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
        // A lone "0" before the point is dropped when the format asks for no integer digits. For
        // example, "#.##" formats 0.5 as ".5".
        if (intPart == QLatin1String("0") && f.MinInt == 0)
            intPart.clear();
        intPart = intPart.rightJustified(f.MinInt, QLatin1Char('0'));
        if (f.Thousands)
            intPart = Grouped(intPart);
        body = intPart + (dec.isEmpty() ? QString() : QLatin1Char('.') + dec);
        // When every digit is optional and the value rounds away, "0" is written rather than
        // nothing. For example, "#.##" formats 0.001 as "0".
        if (body.isEmpty())
            body = QStringLiteral("0");
    }
    return f.Prefix + body + f.Suffix;
}

} // namespace

// Formats value with a Delphi-style float format of up to three ";"-separated sections: positive,
// negative and zero.
QString ScriptFormatFloat(const QString& format, double value)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    QStringList sections;
    QString current;
    QChar quote;
    // Splits the format at ";" outside quotes. The quote characters stay in each section so that
    // ParseSection can still see them.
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
    // The negative section gets the magnitude and no "-" is added, so the section's own literals,
    // such as "(0.00)", show the sign.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        const FloatSection negative = ParseSection(sections.at(1));
        return FormatSection(negative, -value);
    }
    const FloatSection& chosen = positive;
    // The zero section is chosen when the value rounds to zero at the positive section's decimals.
    // For example, 0.004 with "0.00;;'zero'" gives "zero".
    if (sections.size() > 2 && !sections.at(2).isEmpty() && RoundDecimal(std::fabs(value), chosen.MaxDec) == 0)
        return FormatSection(ParseSection(sections.at(2)), 0);
    const QString text = FormatSection(chosen, std::fabs(value));
    // No "-" is written when the shown number rounds to zero. For example, -0.001 with "0.00"
    // gives "0.00", not "-0.00". Exponent formats test at 15 decimals instead.
    const bool zero = RoundDecimal(std::fabs(value), chosen.Exponent ? 15 : chosen.MaxDec) == 0;
    return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

// Lays value into an edit mask, filling each placeholder with the next character of value and
// writing the mask's literals between them.
QString ScriptFormatMaskText(const QString& editMask, const QString& value)
{
    // The fields after the last two unescaped ";" (the mask itself may hold escaped ones).
    QString mask = editMask;
    // These are the defaults when the mask has no trailing fields: literals are saved and "_"
    // fills the empty places.
    bool saveLiterals = true;
    QChar blank = QLatin1Char('_');
    auto field = [&mask]() -> int {
        for (qsizetype i = mask.size() - 1; i >= 0; --i)
            if (mask.at(i) == QLatin1Char(';') && (i == 0 || mask.at(i - 1) != QLatin1Char('\\')))
                return int(i);
        return -1;
    };
    // With one trailing field, as in "mask;0", only the save-literals flag is set. With two, as in
    // "mask;1;*", the last field's first character becomes the blank; an empty last field keeps
    // "_".
    int cut = field();
    if (cut >= 0) {
        const QString last = mask.mid(cut + 1);
        mask.truncate(cut);
        const int second = field();
        if (second >= 0) {
            if (!last.isEmpty())
                blank = last.at(0);
            saveLiterals = mask.mid(second + 1).trimmed() != QLatin1String("0");
            mask.truncate(second);
        } else {
            saveLiterals = last.trimmed() != QLatin1String("0");
        }
    }
    QString out;
    qsizetype v = 0;
    int caseMode = 0; // 1 upper, -1 lower
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        // The "!" directive writes nothing and takes no character.
        if (c == QLatin1Char('!'))
            continue;
        // "<>" switches case conversion off. It is checked before the single "<" so that it is not
        // read as lower case.
        if (c == QLatin1Char('<') && i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
            caseMode = 0;
            ++i;
            continue;
        }
        if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
            caseMode = c == QLatin1Char('>') ? 1 : -1;
            continue;
        }
        // Each placeholder takes the next character of value without checking that it belongs to
        // the placeholder's class. Once value runs out, the blank fills the place.
        static const QString places = QStringLiteral("LlAaCc09#");
        if (places.contains(c)) {
            QChar x = v < value.size() ? value.at(v++) : blank;
            if (caseMode > 0)
                x = x.toUpper();
            else if (caseMode < 0)
                x = x.toLower();
            out += x;
            continue;
        }
        // A literal: written as it stands; a text that holds the literals gives its own back.
        const QChar literal = c == QLatin1Char('\\') && i + 1 < mask.size() ? mask.at(++i)
            : c == QLatin1Char('_')                                         ? QLatin1Char(' ')
                                                                            : c;
        // With literals saved, a value that already holds a literal has it consumed. For example,
        // mask "00-00" turns both "12-34" and "1234" into "12-34".
        if (saveLiterals && v < value.size() && value.at(v) == literal)
            ++v;
        out += literal;
    }
    return out;
}

// The list is built once, on first use, from ScriptBack::LibraryFunctions, and the same reference
// is returned on every later call.
const QStringList& ScriptRuntimeNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const ScriptBack::TLibraryFunction& f : ScriptBack::LibraryFunctions())
            out << f.Name;
        return out;
    }();
    return names;
}

void InstallScriptRuntime(QJSEngine* engine, TScript* script, TScriptLanguage language)
{
    // Parenting to the engine ties the object's life to the engine. CppOwnership keeps the
    // engine's garbage collector from deleting it once the JavaScript wrapper is released.
    auto* rtl = new TScriptRtl(engine, script);
    rtl->setParent(engine);
    QJSEngine::setObjectOwnership(rtl, QJSEngine::CppOwnership);
    // kRuntime is a parenthesized function expression, so evaluating it yields the factory
    // function without running it.
    const QJSValue factory = engine->evaluate(QString::fromUtf8(kRuntime));
    // The parentheses make the templates' text evaluate as an expression. The library then reads
    // words[kind] from the result and fills in its "%1" and "%2".
    const QJSValue words = engine->evaluate(QLatin1Char('(') + ScriptBack::FaultTemplates(language) + QLatin1Char(')'));
    // Calling the factory defines each library routine and the var* type constants as writable,
    // configurable properties of the global object.
    factory.call({engine->newQObject(rtl), engine->globalObject(), words});
}

#include "ScriptRuntime.moc"
