/*
 * Runs scripts in a QJSEngine: a script in any of the four languages is translated to JavaScript
 * and evaluated, and its global routines can then be called from native code. TScriptBridge is the
 * QObject the JavaScript glue in kGlue calls back into. Each native object handed to a script gets
 * an integer handle and a Proxy whose traps ask the bridge what a member is, then read, write or
 * call it. TScript owns the engine, the bridge and a Watchdog thread that interrupts evaluation
 * past the time limit. Compile resets the engine, installs the runtime and the registry's globals,
 * translates and evaluates, and records the new callable globals as routines; CallRoutine converts
 * arguments, calls through the glue and copies back by-reference values.
 */
#include "Acct_Base.h"
#include "Script.h"
#include "ScriptRuntime.h"
#include "SystemLimits.h"
#include <QCoreApplication>
#include <QHash>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

// ---- the bridge between the script and native objects ----------------------------------------------

static bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Per thread, so each thread sees the script it is running. CurrentScope saves and restores the
// previous value, so a script called from native code inside another script's call unwinds back to
// the outer one.
static thread_local TScript* g_current = nullptr;

namespace {
// The destructor restores the previous script even when an exception leaves the scope.
struct CurrentScope {
    TScript* previous;
    explicit CurrentScope(TScript* s) : previous(g_current) { g_current = s; }
    ~CurrentScope() { g_current = previous; }
};

// Evaluated once per engine by TScriptBridge::Reset and called with the bridge. It returns wrap,
// isa, global and invoke. The member kinds it switches on are the codes kind() returns: 0 none, 1
// method, 2 property, 3 indexed property, 4 position of a default property. Names such as
// __tw_fail, __tw_Ref and __tw_out are looked up only when a function runs, so they need to exist
// only by then.
const char* const kGlue = R"JS(
(function (native) {
  var ID = '__tw_id__';
  // The native methods, read once: reading a method of a native object makes a new function each time.
  var bridge = { call: native.call, get: native.get, set: native.set, kind: native.kind, callGlobal: native.callGlobal,
    text: native.text, isa: native.isa };
  // A routine given where a value goes is the script's mistake: no native value stands for it.
  function value(v) {
    if (typeof v === 'function') __tw_fail(v.name ? __tw_fault('Routine', v.name) : __tw_fault('TypeMismatch'));
    return v;
  }
  function args(a) {
    for (var i = 0; i < a.length; ++i) value(a[i]);
    return Array.prototype.slice.call(a);
  }
  function indexer(id, n) {
    return new Proxy(function () {}, {
      apply: function (t, self, a) { return bridge.call(id, n + '.GET', args(a)); },
      get: function (t, k) { return typeof k === 'string' ? bridge.call(id, n + '.GET', [k]) : undefined; },
      set: function (t, k, v) { if (typeof k === 'string') bridge.call(id, n + '.SET', [k, value(v)]); return true; }
    });
  }
  // One handler for every object; the target holds the object's handle.
  var handler = {
    get: function (t, k) {
      var id = t.id;
      if (k === ID) return id;
      if (typeof k !== 'string') return undefined;
      var m = kindOf(t, k);
      switch (m[0]) {
        case 1: return function () { return bridge.call(id, m[1], args(arguments)); };
        case 2: return bridge.get(id, m[1]);
        case 3: return indexer(id, m[1]);
        case 4: return bridge.call(id, m[1] + '.GET', [k]);
      }
      if (k === 'toString') return function () { return bridge.text(id); };
      // What JavaScript itself asks of any object is not the script's misspelling.
      if (k === 'valueOf' || k === 'toJSON' || k === 'then' || k === 'constructor') return undefined;
      __tw_fail(__tw_fault('Member', k, className(t)));
    },
    set: function (t, k, v) {
      if (typeof k !== 'string') return true;
      var r = bridge.set(t.id, k, value(v));
      if (r) __tw_fail(__tw_fault(r === 1 ? 'Member' : 'ReadOnly', k, className(t)));
      return true;
    },
    has: function (t, k) { return typeof k === 'string' && kindOf(t, k)[0] !== 0; },
    // The handle is no member to list (JSON.stringify, Object.keys).
    ownKeys: function () { return []; }
  };
  function className(t) { return t.cls.indexOf('class:') === 0 ? t.cls.substr(6) : t.cls; }
  // What a member name is, per class: asked once, except for positions of a default property.
  var kinds = Object.create(null);
  function kindOf(t, k) {
    var members = kinds[t.cls];
    if (members === undefined) members = kinds[t.cls] = Object.create(null);
    var m = members[k];
    if (m === undefined) {
      m = bridge.kind(t.id, k);
      if (m[0] !== 4) members[k] = m;
    }
    return m;
  }
  function wrap(id, cls) { return new Proxy({ id: id, cls: cls }, handler); }
  return {
    wrap: wrap,
    // Whether x is an object of the class or of a class derived from it.
    isa: function (x, cls) {
      var id = x !== null && typeof x === 'object' ? x[ID] : undefined;
      return typeof id === 'number' && bridge.isa(id, String(cls));
    },
    global: function (name) {
      var f = function () { return bridge.callGlobal(name, args(arguments)); };
      Object.defineProperty(f, 'name', { value: name });
      return f;
    },
    // Calls a routine; refs: the positions of by-reference arguments. Their final values come
    // from __tw_out, which every routine sets on leaving; wrap: they go in as { value: ... }
    // (JScript), and a parameter still holding that object gives its value.
    invoke: function (f, a, refs, wrap) {
      var Ref = __tw_Ref, boxes = [], i, k, v;
      if (wrap) for (k = 0; k < refs.length; ++k) { i = refs[k]; a[i] = boxes[i] = new Ref(a[i]); }
      __tw_out = undefined;
      try { v = f.apply(null, a); } catch (e) { return { ok: false, e: e }; }
      var out = __tw_out, back = [];
      for (k = 0; k < refs.length; ++k) {
        i = refs[k];
        var x = out && i < out.length ? out[i] : a[i];
        back.push(x instanceof Ref ? x.value : x);
      }
      return { ok: true, v: v, back: back };
    }
  };
})
)JS";
} // namespace

// Handles are ints from m_next. m_index maps an instance address plus class name to its handle, so
// the same live object keeps one handle and, through m_proxies, one script value.
class TScriptBridge : public QObject {
    Q_OBJECT
public:
    explicit TScriptBridge(TScript* script) : m_script(script) {}

    // Called for every new engine; all handles and proxies of the previous engine are dropped.
    // m_next is not reset, so an old handle never names a new object. C++ ownership keeps the
    // engine from deleting the bridge it was handed as a QObject.
    void Reset(QJSEngine* engine)
    {
        m_engine = engine;
        m_proxies.clear();
        m_objects.clear();
        m_index.clear();
        m_pruneAt = 1024;
        QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
        QJSValue factory = engine->evaluate(QString::fromUtf8(kGlue));
        m_glue = factory.call({engine->newQObject(this)});
        m_wrap = m_glue.property(QStringLiteral("wrap"));
        m_invoke = m_glue.property(QStringLiteral("invoke"));
        m_functions.clear();
    }
    // The glue object returned by the kGlue function; InstallGlobals takes its global and isa
    // members.
    QJSValue Glue() const { return m_glue; }
    // Calls routine Name (a global function of the library) through the glue's invoke.
    QJSValue Invoke(const QString& name, const QJSValueList& args)
    {
        // The global function is looked up once per name per engine. The glue's invoke receives
        // the function first, then CallRoutine's argument array, refs array and wrap flag, and
        // returns { ok, v, back } or { ok: false, e }.
        auto it = m_functions.find(name);
        if (it == m_functions.end())
            it = m_functions.insert(name, m_engine->globalObject().property(name));
        QJSValueList all{*it};
        all << args;
        return m_invoke.call(all);
    }
    // Drops every script value before the engine goes.
    void Detach()
    {
        m_proxies.clear();
        m_functions.clear();
        m_invoke = QJSValue();
        m_wrap = QJSValue();
        m_glue = QJSValue();
        m_engine = nullptr;
    }

    // A class handle exposes only its constructors, as methods; an instance hides constructors. A
    // name that parses as an integer, as in obj[3], falls to the default property, giving for
    // example {4, "ITEMS"}. Member names are returned in upper case, as the handlers receive them.
    // A freed handle raises the script error in Lookup and gives {0, ""}.
    Q_INVOKABLE QVariantList kind(int id, const QString& name)
    {
        CurrentScope scope(m_script);
        const TScriptObject* o = Lookup(id);
        if (!o)
            return {0, QString()};
        const TScriptMember* m = m_script->Registry().FindMember(o->ClassName, name, o->Info);
        if (o->IsClass) {
            if (m && m->MemberKind == TScriptMember::Method
                && m->Declaration.trimmed().startsWith(QLatin1String("constructor"), Qt::CaseInsensitive))
                return {1, m->Name.toUpper()};
            return {0, QString()};
        }
        if (m) {
            switch (m->MemberKind) {
            case TScriptMember::Method:
                if (m->Declaration.trimmed().startsWith(QLatin1String("constructor"), Qt::CaseInsensitive))
                    return {0, QString()};
                return {1, m->Name.toUpper()};
            case TScriptMember::Property:
            case TScriptMember::Published: return {2, m->Name.toUpper()};
            case TScriptMember::IndexedProperty: return {3, m->Name.toUpper()};
            }
        }
        // Only names no member claims reach this check, so a member named like a number still
        // wins.
        bool number = false;
        name.toLongLong(&number);
        if (number) {
            if (const TScriptMember* d = m_script->Registry().FindDefault(o->ClassName, o->Info))
                return {4, d->Name.toUpper()};
        }
        return {0, QString()};
    }

    // Published members are read through their own Get accessor; other members go through the
    // handler's GetProperty with the upper-cased name. A native exception becomes a script error,
    // and the undefined value returned with it is not what the script sees.
    Q_INVOKABLE QJSValue get(int id, const QString& name)
    {
        CurrentScope scope(m_script);
        try {
            const TScriptObject* found = Lookup(id);
            if (!found)
                return QJSValue();
            // Works on a copy, because ToJS below may register more objects and prune m_objects
            // while o is still in use.
            const TScriptObject o = *found;
            const TScriptMember* m = m_script->Registry().FindMember(o.ClassName, name, o.Info);
            if (!m)
                return QJSValue();
            QVariant value;
            if (m->MemberKind == TScriptMember::Published)
                value = m->Get(o.Instance);
            else
                value = HandlerOf(o)->GetProperty(o.Instance, o.ClassName, name.toUpper());
            // o is passed as context so that an object read from it inherits its anchor.
            return ToJS(value, &o);
        } catch (const std::exception& e) {
            Throw(e);
        } catch (...) {
            ThrowText(QStringLiteral("Unknown native error"));
        }
        return QJSValue();
    }

    // 0 when written; 1 when the object has no such property, 2 when it may only be read (the glue
    // raises the error in the script's words).
    Q_INVOKABLE int set(int id, const QString& name, const QJSValue& value)
    {
        // A freed handle returns 0 because Lookup has already raised the error, so the glue does
        // not report it a second time.
        CurrentScope scope(m_script);
        try {
            const TScriptObject* found = Lookup(id);
            if (!found)
                return 0;
            const TScriptObject o = *found;
            const TScriptMember* m = m_script->Registry().FindMember(o.ClassName, name, o.Info);
            // Methods and indexed properties cannot be assigned, so they count as no such
            // property.
            if (!m || m->MemberKind == TScriptMember::Method || m->MemberKind == TScriptMember::IndexedProperty)
                return 1;
            // A { value: ... } object assigned to a property is unwrapped to its value; the
            // by-reference flag is not used here.
            bool byRef = false;
            const QVariant v = ToVariant(value, &byRef);
            if (m->MemberKind == TScriptMember::Published) {
                // A published member without a Set accessor is read-only.
                if (!m->Set)
                    return 2;
                m->Set(o.Instance, v);
            } else {
                HandlerOf(o)->SetProperty(o.Instance, o.ClassName, m->Name.toUpper(), v);
            }
        } catch (const std::exception& e) {
            Throw(e);
        } catch (...) {
            ThrowText(QStringLiteral("Unknown native error"));
        }
        return 0;
    }

    // Unlike the other entry points, this raises no error: a freed or unknown handle is simply no
    // instance, and a class handle never is one.
    Q_INVOKABLE bool isa(int id, const QString& className)
    {
        const auto it = m_objects.find(id);
        if (it == m_objects.end() || !it->second.Alive() || it->second.IsClass)
            return false;
        return m_script->Registry().DerivesFrom(it->second.ClassName, className, it->second.Info);
    }

    // The same conversion path as callGlobal, but with o as the context for the returned value and
    // for values written back.
    Q_INVOKABLE QJSValue call(int id, const QString& name, const QJSValue& args)
    {
        CurrentScope scope(m_script);
        try {
            const TScriptObject* found = Lookup(id);
            if (!found)
                return QJSValue();
            const TScriptObject o = *found;
            std::vector<int> refs;
            QVariantList params = Params(args, refs);
            // A conversion may already have raised a script error, for example a freed object
            // among the arguments; the native method is then not called.
            if (m_engine->hasError())
                return QJSValue();
            // Kept so that WriteBack touches only arguments the native side changed.
            const QVariantList before = params;
            const QVariant result = HandlerOf(o)->CallMethod(o.Instance, o.ClassName, name.trimmed().toUpper(), params);
            WriteBack(args, params, before, refs, &o);
            return ToJS(result, &o);
        } catch (const std::exception& e) {
            Throw(e);
        } catch (...) {
            ThrowText(QStringLiteral("Unknown native error"));
        }
        return QJSValue();
    }

    // Calls a registry function with no instance and no class name; returned objects get no
    // context.
    Q_INVOKABLE QJSValue callGlobal(const QString& name, const QJSValue& args)
    {
        CurrentScope scope(m_script);
        try {
            const TScriptFunction* f = m_script->Registry().FindFunction(name);
            if (!f)
                return QJSValue();
            // A tracked function whose providing object has gone raises a script error instead of
            // calling it.
            if (f->Tracked && f->HandlerLife.expired()) {
                ThrowText(QStringLiteral("%1(): the object that provides it has been freed").arg(f->Name));
                return QJSValue();
            }
            std::vector<int> refs;
            QVariantList params = Params(args, refs);
            if (m_engine->hasError())
                return QJSValue();
            const QVariantList before = params;
            const QVariant result = f->Handler->CallMethod(nullptr, QString(), f->Name.toUpper(), params);
            WriteBack(args, params, before, refs, nullptr);
            return ToJS(result, nullptr);
        } catch (const std::exception& e) {
            Throw(e);
        } catch (...) {
            ThrowText(QStringLiteral("Unknown native error"));
        }
        return QJSValue();
    }

    // Used by the glue's toString. A handle still in the map names its class even after the object
    // was freed.
    Q_INVOKABLE QString text(int id)
    {
        const auto it = m_objects.find(id);
        return it == m_objects.end() ? QStringLiteral("[object]")
                                     : QStringLiteral("[object %1]").arg(it->second.ClassName);
    }

    // ---- conversions ----

    int Register(const TScriptObject& o)
    {
        // The "class:" prefix keeps a class handle and an instance at the same address apart.
        const auto key = qMakePair(quintptr(o.Instance),
                                   (o.IsClass ? QStringLiteral("class:") : QString()) + o.ClassName);
        const auto it = m_index.constFind(key);
        // A handle is reused only while its object is alive; otherwise the object gets a fresh
        // handle and the index entry is overwritten.
        if (it != m_index.constEnd()) {
            const auto found = m_objects.find(*it);
            if (found != m_objects.end() && found->second.Alive())
                return *it;
        }
        const int id = m_next++;
        m_objects[id] = o;
        m_index.insert(key, id);
        // Pruning runs once the map passes m_pruneAt, which Prune then moves up.
        if (m_objects.size() > m_pruneAt)
            Prune();
        return id;
    }

    // Undefined for an invalid value and null for std::nullptr_t or a null object. A list,
    // including a QStringList, becomes a script array converted element by element with the same
    // context. Other values go to QJSEngine::toScriptValue.
    QJSValue ToJS(const QVariant& value, const TScriptObject* context)
    {
        if (!value.isValid())
            return QJSValue();
        if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
            return QJSValue(QJSValue::NullValue);
        if (IsScriptObject(value)) {
            TScriptObject o = value.value<TScriptObject>();
            if (o.IsNull())
                return QJSValue(QJSValue::NullValue);
            // An instance with no anchor of its own borrows the context's Anchor and Anchored
            // flag, and its Handler and Contains when those are unset.
            if (context && !o.Anchored && !o.IsClass) {
                if (!o.Handler)
                    o.Handler = HandlerOf(*context);
                o.Anchor = context->Anchor;
                o.Anchored = context->Anchored;
                if (!o.Contains)
                    o.Contains = context->Contains;
            }
            const int id = Register(o);
            // The cache makes repeated reads return the same proxy, so === holds between them.
            // Past 512 entries it is emptied, after which the next read builds a new proxy.
            const auto cached = m_proxies.constFind(id);
            if (cached != m_proxies.constEnd())
                return *cached;
            if (m_proxies.size() > 512)
                m_proxies.clear();
            const QJSValue proxy = m_wrap.call(
                {QJSValue(id), QJSValue(o.IsClass ? QStringLiteral("class:") + o.ClassName : o.ClassName)});
            m_proxies.insert(id, proxy);
            return proxy;
        }
        if (value.metaType() == QMetaType::fromType<QByteArray>())
            return m_engine->toScriptValue(value.toByteArray());
        if (value.metaType() == QMetaType::fromType<QStringList>()
            || value.metaType() == QMetaType::fromType<QVariantList>()) {
            const QVariantList list = value.toList();
            QJSValue array = m_engine->newArray(uint(list.size()));
            for (int i = 0; i < list.size(); ++i)
                array.setProperty(quint32(i), ToJS(list.at(i), context));
            return array;
        }
        return m_engine->toScriptValue(value);
    }

    // Script value to native value; a { value: ... } object sets ByRef and gives its value.
    QVariant ToVariant(const QJSValue& v, bool* byRef)
    {
        *byRef = false;
        if (v.isUndefined() || v.isNull())
            return QVariant();
        if (v.isBool())
            return v.toBool();
        if (v.isNumber()) {
            const double d = v.toNumber();
            // Whole numbers in the 32-bit range become qint32: 3.0 gives 3, while 3.5 and
            // 2147483648.0 stay double.
            if (std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d))
                return qint32(d);
            return d;
        }
        if (v.isString())
            return v.toString();
        if (v.isObject()) {
            // Proxies answer __tw_id__ with their handle. A freed handle raises the script error
            // through Lookup and gives an invalid value.
            const QJSValue id = v.property(QStringLiteral("__tw_id__"));
            if (id.isNumber()) {
                const TScriptObject* o = Lookup(id.toInt());
                return o ? QVariant::fromValue(*o) : QVariant();
            }
            if (v.isArray()) {
                QVariantList list;
                const int n = v.property(QStringLiteral("length")).toInt();
                // By-reference marks on array elements are not passed up.
                bool inner = false;
                for (int i = 0; i < n; ++i)
                    list << ToVariant(v.property(quint32(i)), &inner);
                return list;
            }
            // Any plain object with its own value property counts as a by-reference box, whether
            // the glue's Ref or one the script built.
            if (!v.isCallable() && v.hasOwnProperty(QStringLiteral("value"))) {
                bool inner = false;
                *byRef = true;
                return ToVariant(v.property(QStringLiteral("value")), &inner);
            }
        }
        return v.toVariant();
    }

    // Arrays are counted among the by-reference positions too, so a list the native side changes
    // flows back. For arguments ({value: 1}, 2, [a, b]) refs is {0, 2}. Conversion stops at the
    // first script error.
    QVariantList Params(const QJSValue& args, std::vector<int>& refs)
    {
        QVariantList params;
        const int n = args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n && !m_engine->hasError(); ++i) {
            bool byRef = false;
            params << ToVariant(args.property(quint32(i)), &byRef);
            if (byRef || args.property(quint32(i)).isArray())
                refs.push_back(i);
        }
        return params;
    }

    // Changed arguments go back into { value: ... } objects and arrays.
    void WriteBack(const QJSValue& args, const QVariantList& params, const QVariantList& before,
                   const std::vector<int>& refs, const TScriptObject* context)
    {
        // Arguments equal to their value before the call are skipped, and so are positions the
        // native side cut from params.
        for (int i : refs) {
            if (i >= params.size() || params.at(i) == before.at(i))
                continue;
            QJSValue arg = args.property(quint32(i));
            if (arg.isArray()) {
                const QVariantList list = params.at(i).toList();
                // An array is emptied and refilled, so a shorter list from the native side also
                // shortens the script's array.
                arg.setProperty(QStringLiteral("length"), 0);
                for (int k = 0; k < list.size(); ++k)
                    arg.setProperty(quint32(k), ToJS(list.at(k), context));
            } else {
                arg.setProperty(QStringLiteral("value"), ToJS(params.at(i), context));
            }
        }
    }

    // An explicit handler wins; class handles use the item handler; an object with Info is treated
    // as its own handler; anything else uses the base handler.
    TBaseClass* HandlerOf(const TScriptObject& o) const
    {
        if (o.Handler)
            return o.Handler;
        if (o.IsClass)
            return m_script->m_itemHandler.get();
        if (o.Info)
            return static_cast<TBaseClass*>(o.Instance);
        return m_script->BaseHandler();
    }

private:
    // The live object of a handle; raises the script error for a freed one.
    const TScriptObject* Lookup(int id)
    {
        const auto it = m_objects.find(id);
        if (it == m_objects.end() || !it->second.Alive()) {
            const QString cls = it == m_objects.end() ? QStringLiteral("An object") : it->second.ClassName;
            ThrowText(QStringLiteral("%1 object has been freed").arg(cls));
            return nullptr;
        }
        return &it->second;
    }

    void Throw(const std::exception& e)
    {
        // Exception messages keep their own text; other standard exceptions give what(), read as
        // local 8-bit text.
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ThrowText(ex ? ex->Message() : QString::fromLocal8Bit(e.what()));
    }
    // An error of the engine's own, so that the user's line is reported with it.
    void ThrowText(const QString& text)
    {
        // __tw_rt marks the error as one raised by the run-time library, and its name reads
        // ScriptError.
        QJSValue error = m_engine->newErrorObject(QJSValue::GenericError, text);
        error.setProperty(QStringLiteral("name"), QStringLiteral("ScriptError"));
        error.setProperty(QStringLiteral("__tw_rt"), true);
        m_engine->throwError(error);
    }

    // Removes dead objects first, then index entries whose handle is gone. The next threshold is
    // twice the live count with a floor of 1024, so 1500 live objects move it to 3000.
    void Prune()
    {
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (!it->second.Alive())
                it = m_objects.erase(it);
            else
                ++it;
        }
        for (auto it = m_index.begin(); it != m_index.end();) {
            if (m_objects.find(*it) == m_objects.end())
                it = m_index.erase(it);
            else
                ++it;
        }
        m_pruneAt = std::max<size_t>(1024, m_objects.size() * 2);
    }

    // The owning script; the bridge reaches its registry and handlers through it.
    TScript* m_script;
    QJSEngine* m_engine = nullptr;
    QJSValue m_glue;
    QJSValue m_wrap;
    QJSValue m_invoke;
    QHash<QString, QJSValue> m_functions; // the library's routines, as they are called
    // Entries are not removed when their objects die; the whole cache is emptied past 512 entries
    // or on Reset.
    QHash<int, QJSValue> m_proxies; // the last objects handed over, so that they keep one identity
    // Handle to object, including objects since freed, until Prune runs.
    std::unordered_map<int, TScriptObject> m_objects;
    // Instance address and prefixed class name to handle, as Register builds the key.
    QHash<QPair<quintptr, QString>, int> m_index;
    int m_next = 1;
    size_t m_pruneAt = 1024;
};

// ---- the engine ------------------------------------------------------------------------------------

// Interrupts a call that runs past the time limit.
struct TScript::Watchdog {
    // The thread starts with the object and waits until Arm gives it a deadline.
    explicit Watchdog(TScript* s)
        : script(s), thread(StartThread([this] { Run(); }, QStringLiteral("The script time limit")))
    {
    }
    // stop is set under the lock before the notify, so Run cannot miss it between its check and
    // its wait; join waits for the loop to end.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        cv.notify_all();
        thread.join();
    }
    // Arming again while armed replaces the deadline; the notify wakes Run so that it waits for
    // the new one.
    void Arm(int ms)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            armed = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        }
        cv.notify_all();
    }
    // There is no notify: Run sleeps until the old deadline, finds armed false and goes back to
    // waiting.
    void Disarm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = false;
    }
    // The loop also absorbs spurious wakeups, since each pass checks the flags again.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            if (!armed) {
                cv.wait(lock);
                continue;
            }
            // armed and stop are checked again after the timeout, since Disarm or the destructor
            // may have changed them just as the deadline passed.
            if (cv.wait_until(lock, deadline) == std::cv_status::timeout && armed && !stop) {
                armed = false;
                script->Interrupt();
            }
        }
    }
    TScript* script;
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
    bool armed = false;
    std::chrono::steady_clock::time_point deadline;
    std::thread thread;
};

namespace {
// One mutex for all scripts. ResetEngine and the destructor swap or free an engine under it, so
// Interrupt on the watchdog thread never reaches a freed engine.
std::mutex g_engineMutex; // guards the engine pointer against Interrupt from other threads
// Address space an engine reserves as it starts (about 12 MB), with room to run.
constexpr size_t ScriptEngineRoom = 16 * 1024 * 1024;
}

// A QCoreApplication has to exist before any script is built; the first engine is created at once.
TScript::TScript()
    : m_baseHandler(std::make_unique<TBaseClass>()), m_itemHandler(std::make_unique<TConduitItem>(nullptr, caSource)),
      m_bridge(std::make_unique<TScriptBridge>(this))
{
    if (!QCoreApplication::instance())
        throw EScriptError(QStringLiteral("The script engine needs an application object"));
    ResetEngine();
}

// The watchdog goes first so that no Interrupt can arrive; Detach drops the bridge's script values
// before the engine that owns them is freed under the lock.
TScript::~TScript()
{
    m_watchdog.reset();
    m_bridge->Detach();
    std::lock_guard<std::mutex> lock(g_engineMutex);
    m_engine.reset();
}

TScript* TScript::Current()
{
    return g_current;
}

// The new engine gets its glue before the swap; assigning m_engine under the lock frees the old
// engine there, after the bridge has already let go of its values in Reset.
void TScript::ResetEngine()
{
    // The engine ends the program when it cannot reserve its memory.
    CheckAddressSpace(ScriptEngineRoom, QStringLiteral("The script engine"));
    auto engine = std::make_unique<QJSEngine>();
    m_bridge->Reset(engine.get());
    std::lock_guard<std::mutex> lock(g_engineMutex);
    m_engine = std::move(engine);
}

// Clears the source, results and registry, and releases the owned objects only after the engine
// that could still reference them has been replaced.
void TScript::Clear()
{
    m_lines.clear();
    m_compiled = false;
    m_errorMsg.clear();
    m_errorPos.clear();
    m_routines.clear();
    m_routineLines.clear();
    m_registry.Clear();
    ResetEngine();
    m_owned.clear();
    m_ownedObjects.clear();
}

// Each registry function becomes a glue wrapper under its own name, and each enumeration value
// becomes a global integer by its position, the first being 0. Classes with Info become class
// handles. Since the runtime is installed first, a registry name equal to a runtime name replaces
// it.
void TScript::InstallGlobals()
{
    QJSValue global = m_engine->globalObject();
    QJSValue glue = m_bridge->Glue();
    for (const auto& f : m_registry.Functions())
        global.setProperty(f.Name, glue.property(QStringLiteral("global")).call({QJSValue(f.Name)}));
    for (const auto& e : m_registry.Enums())
        for (int i = 0; i < e.Values.size(); ++i)
            global.setProperty(e.Values.at(i), i);
    for (const auto& c : m_registry.Classes())
        if (c->Info)
            global.setProperty(c->Name, m_bridge->ToJS(ScriptClass(c->Info), nullptr));
    global.setProperty(QStringLiteral("__tw_isa"), glue.property(QStringLiteral("isa")));
}

// The index of each name is its TScriptLanguage value, since ScriptLanguageOf casts the index to
// the enum.
const QStringList& ScriptLanguageNames()
{
    static const QStringList names{QStringLiteral("PascalScript"), QStringLiteral("C++Script"),
                                   QStringLiteral("JScript"), QStringLiteral("BasicScript")};
    return names;
}

QString ScriptLanguageTrailer(TScriptLanguage language)
{
    switch (language) {
    case TScriptLanguage::Pascal: return QStringLiteral("\r\nbegin\r\nend.");
    case TScriptLanguage::Cpp: return QStringLiteral("\r\n{\r\n}");
    case TScriptLanguage::JScript:
    case TScriptLanguage::Basic: break;
    }
    return QString();
}

// Trims the name and ignores case; on no match *language is left unchanged.
bool ScriptLanguageOf(const QString& name, TScriptLanguage* language)
{
    const QStringList& names = ScriptLanguageNames();
    for (int i = 0; i < names.size(); ++i) {
        if (SameName(names.at(i), name.trimmed())) {
            *language = TScriptLanguage(i);
            return true;
        }
    }
    return false;
}

namespace {

// The last line (1-based) of the library's own code: after it come only blank lines and the
// language's trailer, which the program appends. 0 when there is none.
int LastCodeLine(const QStringList& lines, TScriptLanguage language)
{
    // Pascal's trailer gives "begin" and "end.". For lines {"x := 1;", "", "begin", "end.", ""},
    // the walk back skips the blank, matches "end." and "begin", and stops at the blank before
    // them with i = 2; the trailing blank then brings end to 1.
    auto blank = [&lines](int i) { return lines.at(i).trimmed().isEmpty(); };
    int end = int(lines.size());
    QStringList trailer;
    for (const QString& line : ScriptLanguageTrailer(language).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            trailer << line.trimmed();
    int i = end;
    while (!trailer.isEmpty() && i > 0) {
        if (blank(i - 1)) {
            --i;
        } else if (lines.at(i - 1).trimmed() == trailer.last()) {
            --i;
            trailer.removeLast();
        } else {
            break;
        }
    }
    // A trailer that is only partly matched is kept, and then only trailing blank lines are
    // removed. JScript and BasicScript have no trailer, so only blanks are removed.
    if (trailer.isEmpty())
        end = i;
    while (end > 0 && blank(end - 1))
        --end;
    return end;
}

} // namespace

bool TScript::Compile()
{
    CurrentScope scope(this);
    m_compiled = false;
    m_errorMsg.clear();
    m_errorPos.clear();
    m_routines.clear();
    m_routineLines.clear();
    // A fresh engine, so that nothing from an earlier compile stays in the global object.
    ResetEngine();

    // Only the library's first line may name its language: the program writes it there, and no
    // routine's text (a comment, a string) can change it.
    QString languageName = m_language;
    int languageLine = 0;
    QStringList lines = m_lines;
    static const QRegularExpression directive(QStringLiteral("^\\s*#language\\s+(\\S.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!lines.isEmpty()) {
        const auto match = directive.match(lines.first());
        if (match.hasMatch()) {
            languageName = match.captured(1).trimmed();
            languageLine = 1;
            lines.first().clear(); // keeps the line numbers
        }
    }
    TScriptLanguage language = TScriptLanguage::JScript;
    if (!ScriptLanguageOf(languageName, &language)) {
        m_errorMsg = QStringLiteral("Script language \"%1\" is not supported: scripts are written in %2")
                         .arg(languageName, ScriptLanguageNames().join(QLatin1String(", ")));
        m_errorPos = QStringLiteral("%1:1").arg(qMax(languageLine, 1));
        return false;
    }
    // JScript scripts receive by-reference arguments as { value: ... } boxes; CallRoutine passes
    // this flag to the glue's invoke.
    m_refObjects = language == TScriptLanguage::JScript;

    // The runtime comes before the registry's globals, so a registry name overrides a runtime name
    // of the same spelling.
    InstallScriptRuntime(m_engine.get(), this, language);
    InstallGlobals();
    // What the front ends may name: every global so far, found without regard to letter case.
    QHash<QString, QString> globals;
    // Maps upper-cased names to their spelling so translators can resolve any case; internal __tw_
    // names are left out. Classes are added even when they have no Info and so no global.
    for (QJSValueIterator it(m_engine->globalObject()); it.hasNext();) {
        it.next();
        if (!it.name().startsWith(QLatin1String("__tw_")))
            globals.insert(it.name().toUpper(), it.name());
    }
    for (const auto& c : m_registry.Classes())
        globals.insert(c->Name.toUpper(), c->Name);
    TScriptNames names;
    names.Global = [&globals](const QString& name) { return globals.value(name.toUpper()); };
    names.Member = [this](const QString& className, const QString& member) {
        return m_registry.MayHaveMember(className, member);
    };
    names.EventClasses = [this](const QString& routine) { return m_registry.EventClasses(routine); };
    names.Routine = [this](const QString& name) {
        const TScriptFunction* f = m_registry.FindFunction(name);
        return f ? f->Declaration : QString();
    };

    // Lines may still end in "\r", which place() leaves out when it counts a column.
    const QString source = lines.join(QLatin1Char('\n'));
    // An error found at the end of the input (a brace, an "end" never written) is placed at the end
    // of the last line of code: the blank lines and the trailer after it are not the user's.
    const int lastCode = LastCodeLine(lines, language);
    auto place = [&](int line, int column) {
        if (lastCode > 0 && line > lastCode) {
            line = lastCode;
            QString text = lines.at(lastCode - 1);
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            column = int(text.size() - text.count(QLatin1Char('\r'))) + 1;
        }
        return QStringLiteral("%1:%2").arg(qMax(line, 1)).arg(qMax(column, 1));
    };
    TScriptTranslation translation;
    switch (language) {
    case TScriptLanguage::Pascal: translation = TranslatePascalScript(source, names); break;
    case TScriptLanguage::Cpp: translation = TranslateCppScript(source, names); break;
    case TScriptLanguage::Basic: translation = TranslateBasicScript(source, names); break;
    case TScriptLanguage::JScript: translation = TranslateJScript(source, names); break;
    }
    if (!translation.Ok()) {
        m_errorMsg = translation.ErrorMsg;
        m_errorPos = place(translation.ErrorLine, translation.ErrorColumn);
        ResetEngine();
        return false;
    }

    QStringList trace;
    // One arming of the time limit covers both evaluations.
    StartGuard();
    QJSValue result;
    // The translation's runtime part runs first, then the global names are recorded, so only names
    // defined by the script part can become routines.
    if (!translation.Runtime.isEmpty())
        result = m_engine->evaluate(translation.Runtime, QStringLiteral("runtime"), 1, &trace);
    QSet<QString> before;
    for (QJSValueIterator it(m_engine->globalObject()); it.hasNext();) {
        it.next();
        before.insert(it.name());
    }
    // The script part runs only if the runtime part gave no error and no stack trace.
    if (!result.isError() && trace.isEmpty())
        result = m_engine->evaluate(translation.Js, QStringLiteral("script"), 1, &trace);
    StopGuard();
    if (result.isError() || !trace.isEmpty()) {
        // The trace's first entry reads "function:line:column:file"; the column is known (above 0)
        // for what the engine found before running anything.
        const QStringList where = trace.isEmpty() ? QStringList() : trace.first().split(QLatin1Char(':'));
        // The error's lineNumber property is preferred; the trace is used when that is missing or
        // not positive.
        int line = result.property(QStringLiteral("lineNumber")).toInt();
        if (line <= 0 && where.size() > 1)
            line = where.at(1).toInt();
        const int engineColumn = where.size() > 2 ? std::max(where.at(2).toInt(), 0) : 0;
        const QString name = result.isError() ? result.property(QStringLiteral("name")).toString() : QString();
        // Detected by the message's first words only, since the engine gives no place for it.
        const bool tooDeep = name == QLatin1String("SyntaxError")
            && result.property(QStringLiteral("message")).toString().startsWith(QLatin1String("Maximum statement"));
        if (tooDeep) {
            // The engine does not say where: the place that nests deepest is the one to mend.
            int column = 1;
            JsDeepestPoint(language == TScriptLanguage::JScript ? source : translation.Js, &line, &column);
            if (language == TScriptLanguage::JScript) {
                m_errorMsg = result.toString();
            } else {
                m_errorMsg = QStringLiteral("Statement or expression nested too deeply");
                column = 1; // a column of the JavaScript, not of the library
            }
            m_errorPos = place(line, column);
            ResetEngine();
            return false;
        }
        // A SyntaxError or a known column means the engine rejected the text before running any of
        // it.
        const bool beforeRunning = name == QLatin1String("SyntaxError") || engineColumn > 0;
        if (language == TScriptLanguage::JScript && beforeRunning) {
            // The engine's words name a kind of token, or none, at a place of the output.
            const TScriptTranslation placed = JScriptEngineError(source, translation, result.toString(), line,
                                                                 engineColumn);
            m_errorMsg = placed.ErrorMsg;
            m_errorPos = place(placed.ErrorLine, placed.ErrorColumn);
            ResetEngine();
            return false;
        }
        int column = 1;
        // The column becomes the first non-space character of the user's line, so "    x = ;"
        // gives column 5.
        if (beforeRunning) {
            m_errorMsg = result.toString();
            // The column is one of the JavaScript: the line's first word stands for it.
            if (line > 0 && line <= lines.size())
                while (column <= lines.at(line - 1).size() && lines.at(line - 1).at(column - 1).isSpace())
                    ++column;
        } else {
            // A run-time error is put in the library's words by TextOf, which may also supply the
            // user's line.
            const ErrorText text = TextOf(result);
            m_errorMsg = text.Text;
            if (text.Line > 0)
                line = text.Line;
        }
        m_errorPos = place(line, column);
        // Every failed compile leaves a fresh engine, so a partly run script leaves no globals
        // behind.
        ResetEngine();
        return false;
    }
    // Only names that appeared during the script part and can be called count as routines.
    for (QJSValueIterator it(m_engine->globalObject()); it.hasNext();) {
        it.next();
        if (!before.contains(it.name()) && it.value().isCallable())
            m_routines << it.name();
    }
    // Keeps the header lines of those routines for ErrorPlace.
    for (const auto& place : JsRoutineLines(translation.Js))
        if (m_routines.contains(place.second))
            m_routineLines.push_back(place);
    m_compiled = true;
    return true;
}

QString TScript::ErrorPlace(const ErrorText& text) const
{
    if (text.Line <= 0)
        return text.Text;
    // The routine whose header comes last before the line, as the editor shows it.
    const std::pair<int, QString>* in = nullptr;
    // The last entry at or before the line wins, which is the nearest header when the entries run
    // in line order.
    for (const auto& place : m_routineLines)
        if (place.first <= text.Line)
            in = &place;
    if (!in)
        return QStringLiteral("%1 at line %2").arg(text.Text).arg(text.Line);
    return QStringLiteral("%1 in \"%2\" at line %3").arg(text.Text, in->second).arg(text.Line - in->first + 1);
}

// __tw_text gives [text, has line]; any other result falls back to the error's own string, and the
// line stays unset.
TScript::ErrorText TScript::TextOf(const QJSValue& error) const
{
    ErrorText out;
    const QJSValue global = m_engine->globalObject();
    const QJSValue text = global.property(QStringLiteral("__tw_text")).call({error});
    if (!text.isArray()) {
        out.Text = error.toString();
        return out;
    }
    out.Text = text.property(0).toString();
    if (text.property(1).toBool())
        out.Line = global.property(QStringLiteral("__tw_where")).call({error}).toInt();
    return out;
}

// Exact spelling wins over a match that ignores case, so with both "Run" and "RUN" defined, "RUN"
// finds "RUN". Empty until a compile succeeds.
QString TScript::FindRoutine(const QString& name) const
{
    if (!m_compiled)
        return QString();
    const QString n = name.trimmed();
    for (const QString& r : m_routines)
        if (r == n)
            return r;
    for (const QString& r : m_routines)
        if (SameName(r, n))
            return r;
    return QString();
}

QVariant TScript::CallRoutine(const QString& name, QVariantList& args, const std::vector<bool>& byRef)
{
    const QString routine = FindRoutine(name);
    if (routine.isEmpty())
        throw EScriptError(QStringLiteral("Routine %1 not found").arg(name));
    CurrentScope scope(this);
    // Only the outermost call of this script on the thread arms and disarms the time limit; a call
    // made from native code during the script runs under the outer guard.
    const bool outer = scope.previous != this;

    QJSValue jsArgs = m_engine->newArray(uint(args.size()));
    for (int i = 0; i < args.size(); ++i)
        jsArgs.setProperty(quint32(i), m_bridge->ToJS(args.at(i), nullptr));
    std::vector<int> refs;
    // Arguments past the end of byRef are passed by value.
    for (int i = 0; i < args.size() && i < int(byRef.size()); ++i)
        if (byRef[size_t(i)])
            refs.push_back(i);
    QJSValue jsRefs = m_engine->newArray(uint(refs.size()));
    for (size_t k = 0; k < refs.size(); ++k)
        jsRefs.setProperty(quint32(k), refs[k]);

    if (outer)
        StartGuard();
    const QJSValue result = m_bridge->Invoke(routine, {jsArgs, jsRefs, QJSValue(m_refObjects)});
    if (outer)
        StopGuard();

    // An error from the invoke call itself, outside the glue's try; errors thrown by the routine
    // come back as ok false.
    if (result.isError())
        throw EScriptError(result.property(QStringLiteral("message")).toString());
    if (!result.property(QStringLiteral("ok")).toBool()) {
        // In the library's words; an error the engine raised says where.
        const ErrorText text = TextOf(result.property(QStringLiteral("e")));
        throw EScriptError(ErrorPlace(text));
    }

    // Values come back in refs order and are stored at their original argument positions.
    if (!refs.empty()) {
        const QJSValue back = result.property(QStringLiteral("back"));
        for (size_t k = 0; k < refs.size(); ++k) {
            bool inner = false;
            args[refs[k]] = m_bridge->ToVariant(back.property(quint32(k)), &inner);
        }
    }
    bool inner = false;
    return m_bridge->ToVariant(result.property(QStringLiteral("v")), &inner);
}

// Clears any earlier interrupt; the watchdog is created on the first run with a positive limit, in
// milliseconds, and kept afterwards.
void TScript::StartGuard()
{
    m_engine->setInterrupted(false);
    if (m_timeLimit > 0) {
        if (!m_watchdog)
            m_watchdog = std::make_unique<Watchdog>(this);
        m_watchdog->Arm(m_timeLimit);
    }
}

void TScript::StopGuard()
{
    if (m_watchdog)
        m_watchdog->Disarm();
    // Cleared again so that a timeout firing just as the call ended cannot stop the next
    // evaluation.
    m_engine->setInterrupted(false);
}

// Runs on the watchdog thread; the lock keeps m_engine from being swapped or freed meanwhile.
void TScript::Interrupt()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    if (m_engine)
        m_engine->setInterrupted(true);
}

// The object stays alive until Clear or the script's destruction.
QVariant TScript::Own(std::unique_ptr<TBaseClass> object)
{
    TBaseClass* p = object.get();
    m_ownedObjects.push_back(std::move(object));
    return ScriptObject(p);
}

// The holder stays in m_owned until Clear, so the weak Anchor built from it stays valid until then
// and the object counts as anchored.
QVariant TScript::OwnHolder(std::shared_ptr<HolderBase> holder, void* instance, const QString& className,
                            TBaseClass* handler)
{
    TScriptObject o;
    o.Instance = instance;
    o.ClassName = className;
    o.Handler = handler ? handler : m_baseHandler.get(); // must live as long as the engine
    o.Anchor = std::weak_ptr<const void>(std::static_pointer_cast<const void>(holder));
    o.Anchored = true;
    m_owned.push_back(std::move(holder));
    return QVariant::fromValue(o);
}

#include "ScriptEngine.moc"
