/*
 * Serves record-at-a-time access to the tables of a SQLite-backed data folder: tables are opened
 * under aliases as work areas, a row pointer is moved through them, and fields are read, changed
 * and committed. Each work area keeps its table definition, an optional filter, an order column,
 * the current row id with its order key, and a map of buffered rows. Every move is one SQL query
 * built by Source and Position, which merge the buffered rows with the committed ones and pick the
 * target row by (key, row id). Replace and Append only buffer; CommitArea writes the buffer inside
 * a savepoint, while Delete writes at once. vardun_init_ss must succeed before anything else;
 * public calls run inside Guard, which records the last error and rethrows it as EVardunError, and
 * CallMethod dispatches by name to the built-ins and then to registered operations.
 */
#include "VardunServer.h"
#include "VardunJobEntry.h"
#include "VardunSchema.h"
#include <numeric>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace vardun {

// An argument the caller left out is carried as a QVariant of the marker type TOmitted, so it can
// be told apart from a null or empty value; Vardun_Skip and CallMethod rely on that difference.
QVariant Omitted()
{
    return QVariant::fromValue(TOmitted{});
}
bool IsOmitted(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<TOmitted>();
}

namespace {
// Work-area keys are trimmed and lower-cased, so aliases that differ only in case or surrounding
// spaces name the same area.
QString Key(const QString& alias)
{
    return alias.trimmed().toLower();
}

// Operations registered for every server instance; a function-local static, so it is built on
// first use whatever the order of registrations.
std::map<QString, TVardunOperation>& SharedOperations()
{
    static std::map<QString, TVardunOperation> operations;
    return operations;
}
} // namespace

void RegisterVardunOperation(const QString& name, TVardunOperation operation)
{
    // Names are stored trimmed and upper-case, the form CallMethod and HasMethod look them up in;
    // registering a name again replaces the earlier operation.
    SharedOperations()[name.trimmed().toUpper()] = std::move(operation);
}

void TVardunServer::SetSettingsSource(const TVardunSettingsSource& source)
{
    CheckLogin();
    // Each of the six names is passed through TVardunEngine::Quote before the source is kept or
    // stored.
    for (const QString& n : {source.Table, source.NameColumn, source.TypeColumn, source.TextColumn,
                             source.LogicalColumn, source.NumberColumn})
        TVardunEngine::Quote(n);
    m_settings = source;
    // Stored as six comma-separated names under "settings", the form vardun_init_ss splits back
    // into a TVardunSettingsSource at the next login.
    m_engine.SetConfig(QStringLiteral("settings"),
                       QStringList{source.Table, source.NameColumn, source.TypeColumn, source.TextColumn,
                                   source.LogicalColumn, source.NumberColumn}
                           .join(','));
}

TVardunServer::TVardunServer()
{
    // Answers the engine's in-use question: true while any open work area is on a table of that
    // name.
    m_engine.SetTableInUseCheck([this](const QString& name) {
        for (const auto& [alias, wa] : m_areas)
            if (wa.Def && wa.Def->Name == name)
                return true;
        return false;
    });
}

TVardunServer::~TVardunServer() = default;

void TVardunServer::Raise(const QString& message)
{
    // Records the message for Lasterror before throwing, as Guard does for the errors it catches.
    m_lastError = message;
    throw EVardunError(message);
}

template <typename F>
auto TVardunServer::Guard(F&& body, bool read) -> decltype(body())
{
    // Any call that is not a plain read drops the row cached by Vardun_Read, since it may move a
    // pointer or change data; Vardun_Read alone passes read = true.
    if (!read)
        m_lastRead.Area = nullptr;
    try {
        return body();
    } catch (const Exception& e) {
        m_lastError = e.Message();
        throw EVardunError(e.Message());
    } catch (const std::exception& e) {
        m_lastError = QString::fromUtf8(e.what());
        throw EVardunError(m_lastError);
    }
}

void TVardunServer::CheckLogin() const
{
    if (!m_loggedIn)
        throw EVardunError(QStringLiteral("Not logged in"));
}

// ---------------------------------------------------------------- login

bool TVardunServer::vardun_init_ss(const QString& user, const QString& password, const QString& dataFolder,
                                   const QString& mode)
{
    Q_UNUSED(mode);
    // A new login starts from nothing: open areas with their buffered rows, the Find cache and the
    // read cache are all dropped before the folder is opened.
    m_found = {};
    m_areas.clear();
    m_lastRead.Area = nullptr;
    m_loggedIn = false;
    // Open failures and a bad user return false with the reason in m_lastError instead of
    // throwing; after a bad user the folder is closed again.
    try {
        m_engine.Open(dataFolder);
    } catch (const Exception& e) {
        m_lastError = e.Message();
        return false;
    }
    if (!m_engine.CheckUser(user, password)) {
        m_engine.Close();
        m_lastError = QStringLiteral("Invalid user name or password");
        return false;
    }
    // The result is not checked: per the schema header a false result leaves reads working, only
    // slower.
    AddMissingTags(m_engine);
    // An empty value splits into one empty part, and anything but exactly six parts falls back to
    // a default-constructed source.
    const QStringList settings = m_engine.Config(QStringLiteral("settings")).split(',');
    m_settings = settings.size() == 6
        ? TVardunSettingsSource{settings[0], settings[1], settings[2], settings[3], settings[4], settings[5]}
        : TVardunSettingsSource();
    m_loggedIn = true;
    m_lastError.clear();
    return true;
}

// ---------------------------------------------------------------- work areas

TVardunServer::TWorkArea* TVardunServer::Find(const QString& alias)
{
    // A table is read field by field through one alias: the last one found is kept as written.
    if (m_found.Area && alias == m_found.Alias)
        return m_found.Area;
    // The cache compares the alias text exactly, so a differently cased or spaced alias falls
    // through to this normalized lookup and then replaces the cache. The cache holds a pointer
    // into m_areas, so every erase of an area also clears m_found.
    auto it = m_areas.find(Key(alias));
    if (it == m_areas.end())
        return nullptr;
    m_found = {alias, &it->second};
    return m_found.Area;
}

bool TVardunServer::IsOpen(const QString& alias) const
{
    return m_areas.count(Key(alias)) > 0;
}

TVardunServer::TWorkArea& TVardunServer::Area(const QString& alias)
{
    CheckLogin();
    if (TWorkArea* wa = Find(alias))
        return *wa;
    // A table method on an alias nobody opened opens the table of that name.
    return OpenArea(alias, alias, {});
}

TVardunServer::TWorkArea& TVardunServer::OpenArea(const QString& table, const QString& alias, const QString& order)
{
    // A blank alias takes the table's name as its key; the key is passed through Quote before any
    // area is made under it.
    const QString key = alias.trimmed().isEmpty() ? TVardunEngine::TableName(table) : Key(alias);
    TVardunEngine::Quote(key);
    // The catalogue check and the first row come from one snapshot.
    TScopedTransaction snapshot = m_engine.ReadScope();
    auto it = m_areas.find(key);
    // The first open of an alias makes the area from the engine's table definition; a later open
    // of the same alias reuses it and only counts up.
    if (it == m_areas.end()) {
        const TVfpTable& def = m_engine.Table(table);
        TWorkArea wa;
        wa.Alias = key;
        wa.Def = &def;
        it = m_areas.emplace(key, std::move(wa)).first;
        it->second.OpenCount = 0;
    }
    TWorkArea& wa = it->second;
    // An order tag switches the area's order column even on a reopen; the pointer itself is not
    // moved then.
    if (!order.trimmed().isEmpty()) {
        const TVfpTag* tag = wa.Def->Tag(order);
        if (!tag) {
            // An area made by this call alone is removed again, so a failed open leaves no alias
            // behind; an area already open keeps its state.
            if (wa.OpenCount == 0) {
                m_found = {};
                m_areas.erase(it);
            }
            throw EVardunError(QStringLiteral("Index tag %1 is not found").arg(order.trimmed().toUpper()));
        }
        wa.TagColumn = wa.Def->IndexOf(tag->Column);
    }
    // Only the first open puts the pointer on the first row (in tag order when a tag is set);
    // later opens leave it where it is.
    if (wa.OpenCount++ == 0)
        Position(wa, nullptr, 0);
    snapshot.Commit();
    return wa;
}

QString TVardunServer::Source(TWorkArea& wa, TCompiler& comp, QString& rid)
{
    const QString table = TVardunEngine::Quote(wa.Def->Name);
    const QString alias = TVardunEngine::Quote(wa.Alias);
    // Without buffered rows the table is read directly and rowid is the row id.
    if (wa.Pending.empty()) {
        rid = alias + u".rowid"_s;
        return table + u" AS "_s + alias;
    }
    // Buffered rows are seen by their own work area: the committed rows they replace are left
    // out and the buffered values come in as bound rows.
    QStringList cols, excluded;
    for (const auto& c : wa.Def->Columns)
        cols << TVardunEngine::Quote(c.Name);
    // Only changed committed rows are excluded; new rows use ids above the table's highest rowid
    // (see NextRid), so there is nothing to exclude for them.
    for (const auto& [r, p] : wa.Pending)
        if (!p.IsNew)
            excluded << comp.Bind(r);
    QString sql = u"(SELECT rowid AS _rid, "_s + cols.join(u", "_s) + u" FROM "_s + table;
    if (!excluded.isEmpty())
        sql += u" WHERE rowid NOT IN ("_s + excluded.join(u", "_s) + u")"_s;
    QStringList rows;
    // Each buffered row is bound as its id followed by every column value in column order,
    // matching the column list of the first SELECT so the UNION lines up.
    for (const auto& [r, p] : wa.Pending) {
        QStringList vals;
        vals << comp.Bind(r);
        for (const QVariant& v : p.Values)
            vals << comp.Bind(v);
        rows << u"("_s + vals.join(u", "_s) + u")"_s;
    }
    // One VALUES list: any number of buffered rows stays a single compound term.
    sql += u" UNION ALL SELECT * FROM (VALUES "_s + rows.join(u", "_s) + u")"_s;
    // Example: with row 7 changed and new row 12, the source is the committed rows except 7, plus
    // bound rows for 7 and 12, all read through alias._rid.
    rid = alias + u"._rid"_s;
    return sql + u") AS "_s + alias;
}

TScopeTable TVardunServer::Scope(TWorkArea& wa, const QString& rid)
{
    TScopeTable t;
    t.Alias = wa.Alias;
    // Aliased tells the compiler that the area's name differs from its table's name.
    t.Aliased = wa.Alias != wa.Def->Name;
    t.Def = wa.Def;
    t.SqlRef = TVardunEngine::Quote(wa.Alias);
    t.RidExpr = rid;
    return t;
}

bool TVardunServer::Position(TWorkArea& wa, const TExpr* condition, int skip)
{
    // Builds one SELECT of the target row's id: filter and condition are ANDed, rows are ordered
    // by the order column and then by row id, and skip picks the row. skip 0 finds the first
    // match, n > 0 the nth row after the current one, n < 0 the nth before it by reversing the
    // order.
    TCompiler comp(m_engine, true);
    QString rid;
    const QString source = Source(wa, comp, rid);
    const TScopeTable scope = Scope(wa, rid);
    comp.PushFrame({scope});
    QStringList where;
    if (wa.Filter)
        where << u"("_s + comp.Condition(*wa.Filter) + u")"_s;
    if (condition)
        where << u"("_s + comp.Condition(*condition) + u")"_s;
    const int orderColumn = wa.TagColumn;
    const TVfpColumn* tag = orderColumn >= 0 ? &wa.Def->Columns[size_t(orderColumn)] : nullptr;
    const QString tagSql = tag ? scope.SqlRef + u"."_s + TVardunEngine::Quote(tag->Name) : QString();
    // Text keys are compared and ordered with the vfpc collation.
    const QString collate = tag && tag->IsText() ? QStringLiteral(" COLLATE vfpc") : QString();
    // From a current row only rows strictly after it (or before it, going back) qualify. With an
    // order column this compares (key, row id) pairs, so rows with equal keys are still visited
    // one by one in row-id order, the same tie-break the ORDER BY uses.
    if (skip != 0 && !wa.Eof) {
        const QString cmp = skip > 0 ? QStringLiteral(">") : QStringLiteral("<");
        const QString r = comp.Bind(wa.Rid);
        if (tag && wa.Key.isValid()) {
            const QString k = comp.Bind(wa.Key);
            where << QStringLiteral("(%1 %2 %3%4 OR (%1 = %3%4 AND %5 %2 %6))").arg(tagSql, cmp, k, collate, rid, r);
        } else {
            where << QStringLiteral("%1 %2 %3").arg(rid, cmp, r);
        }
    }
    const QString dir = skip < 0 ? QStringLiteral(" DESC") : QString();
    // Built in place: a scan positions once per record it visits.
    QString sql;
    // The reserve is an estimate of the final length: fixed keyword text plus each piece, and five
    // characters per condition for the " AND " between them.
    sql.reserve(96 + 2 * rid.size() + source.size() + 2 * tagSql.size()
                + std::accumulate(where.cbegin(), where.cend(), qsizetype(0),
                                  [](qsizetype n, const QString& w) { return n + w.size() + 5; }));
    sql += u"SELECT "_s;
    sql += rid;
    sql += u" FROM "_s;
    sql += source;
    for (qsizetype i = 0; i < where.size(); ++i) {
        sql += i == 0 ? u" WHERE "_s : u" AND "_s;
        sql += where[i];
    }
    sql += u" ORDER BY "_s;
    if (tag) {
        sql += tagSql;
        sql += dir;
        sql += u", "_s;
    }
    sql += rid;
    sql += dir;
    sql += u" LIMIT 1"_s;
    // The comparison already leaves out the current row, so skipping n rows takes the first row
    // after n-1 others: skip 3 becomes LIMIT 1 OFFSET 2.
    if (std::abs(skip) > 1)
        sql += u" OFFSET "_s + QString::number(std::abs(skip) - 1);
    sqlite3_stmt* st = m_engine.Prepare(sql);
    m_engine.BindAll(st, comp.Params);
    qint64 found = 0;
    const bool any = m_engine.StepRow(st);
    if (any)
        found = sqlite3_column_int64(st, 0);
    // The statement is reset as soon as the one value is read, whether or not a row came back.
    sqlite3_reset(st);
    if (any) {
        SetCurrent(wa, found);
        return true;
    }
    // Moving back past the first row lands on the first row rather than at the end.
    if (skip < 0 && !wa.Eof)
        return Position(wa, nullptr, 0); // before the first row: stay on it
    // Any other miss leaves the area at end of file, with no row id and no key.
    wa.Eof = true;
    wa.Deleted = false;
    wa.Rid = 0;
    wa.Key = QVariant();
    return false;
}

std::vector<QVariant> TVardunServer::RowValues(TWorkArea& wa, qint64 rid, bool& found)
{
    // A row buffered in this area wins over the committed row, so reads see unsaved changes.
    auto p = wa.Pending.find(rid);
    if (p != wa.Pending.end()) {
        found = true;
        return p->second.Values;
    }
    // The single-row select is built once per table definition and kept on it for later calls.
    if (wa.Def->RowSelect.isEmpty()) {
        QStringList cols;
        for (const auto& c : wa.Def->Columns)
            cols << TVardunEngine::Quote(c.Name);
        wa.Def->RowSelect = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                .arg(cols.join(", "), TVardunEngine::Quote(wa.Def->Name));
    }
    sqlite3_stmt* st = m_engine.Prepare(wa.Def->RowSelect);
    m_engine.BindAll(st, {rid});
    std::vector<QVariant> values;
    // found is false when the row no longer exists in the table; values is then empty.
    found = m_engine.StepRow(st);
    if (found)
        for (int i = 0; i < int(wa.Def->Columns.size()); ++i)
            values.push_back(TVardunEngine::ColumnValue(st, i));
    sqlite3_reset(st);
    return values;
}

void TVardunServer::SetCurrent(TWorkArea& wa, qint64 rid)
{
    // Moving to a row drops the read cache and clears Deleted.
    m_lastRead.Area = nullptr;
    wa.Rid = rid;
    wa.Eof = false;
    wa.Deleted = false;
    wa.Key = QVariant();
    // The order key of the new row is kept so that the next skip can continue from (key, row id).
    if (wa.TagColumn >= 0) {
        bool found = false;
        const auto values = RowValues(wa, rid, found);
        if (found)
            wa.Key = values[size_t(wa.TagColumn)];
    }
}

qint64 TVardunServer::NextRid(const TWorkArea& wa)
{
    // A new row id must be above the committed rows and every buffered row of any area on the same
    // table. Example: highest rowid 40 and another alias holding new row 41 give 42.
    sqlite3_stmt* st = m_engine.Prepare("SELECT max(rowid) FROM " + TVardunEngine::Quote(wa.Def->Name));
    qint64 top = 0;
    if (m_engine.StepRow(st))
        top = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    for (const auto& [alias, other] : m_areas)
        if (other.Def == wa.Def)
            for (const auto& [r, p] : other.Pending)
                top = std::max(top, r);
    return top + 1;
}

bool TVardunServer::Vardun_Net_Use(const QString& table, const QString& alias, const QString& order)
{
    // Always returns true; a failure leaves through Guard as EVardunError.
    return Guard([&] {
        CheckLogin();
        OpenArea(table, alias, order);
        return true;
    });
}

void TVardunServer::Vardun_Close(const QString& alias)
{
    Guard([&] {
        CheckLogin();
        auto it = m_areas.find(Key(alias));
        if (it == m_areas.end())
            return; // closing a closed alias is harmless
        // Opens are counted per alias, so each Net_Use needs its own Close; the last close removes
        // the area together with any rows still buffered in it.
        if (--it->second.OpenCount <= 0) {
            m_found = {};
            m_areas.erase(it);
        }
    });
}

bool TVardunServer::Vardun_Locate(const QString& alias, const QString& condition)
{
    return Guard([&] {
        TWorkArea& wa = Area(alias);
        // The condition is parsed on every call and searched from the first row in the area's
        // order, with the filter applied too.
        const TExprPtr cond = ParseExpression(condition);
        return Position(wa, cond.get(), 0);
    });
}

bool TVardunServer::Vardun_Seek(QVariant& value, const QString& alias, const QString& tag)
{
    return Guard([&] {
        TWorkArea& wa = Area(alias);
        // A blank tag means the area's current order: the tag on the current order column is used,
        // the last one listed if several share that column.
        const TVfpTag* t = tag.trimmed().isEmpty() ? nullptr : wa.Def->Tag(tag);
        if (!t && wa.TagColumn >= 0 && tag.trimmed().isEmpty()) {
            for (const auto& x : wa.Def->Tags)
                if (x.Column == wa.Def->Columns[size_t(wa.TagColumn)].Name)
                    t = &x;
        }
        if (!t)
            throw EVardunError(QStringLiteral("Index tag %1 is not found").arg(tag.trimmed().toUpper()));
        const TVfpColumn& col = *wa.Def->Column(t->Column);
        // The key is coerced to the column's type with Nullable off, so the value sought is never
        // null.
        TVfpColumn key = col;
        key.Nullable = false;
        const QVariant stored = VfpCoerce(value, key);
        // Search the tag's column in the tag's order: a condition on the column, then the first row.
        const int saved = wa.TagColumn;
        wa.TagColumn = wa.Def->IndexOf(t->Column);
        auto cond = std::make_unique<TExpr>();
        cond->Kind = TExprKind::Binary;
        cond->Op = "==";
        auto left = std::make_unique<TExpr>();
        left->Kind = TExprKind::Column;
        left->Name = col.Name;
        auto right = std::make_unique<TExpr>();
        // Text columns search with a "C" literal, date and logical columns with their own type,
        // and all others as "N"; a logical key held as an integer becomes a bool.
        right->LiteralType = col.IsText() ? QChar('C') : (col.IsDate() || col.Type == 'L' ? col.Type : QChar('N'));
        right->Value = col.Type == 'L' ? QVariant(stored.toLongLong() != 0) : stored;
        right->LiteralWidth = col.Width;
        cond->Args.push_back(std::move(left));
        cond->Args.push_back(std::move(right));
        bool found = false;
        // The area's own order column is restored on both paths, so a seek by another tag does not
        // change the order later skips use.
        try {
            found = Position(wa, cond.get(), 0);
        } catch (...) {
            wa.TagColumn = saved;
            throw;
        }
        wa.TagColumn = saved;
        // Position kept the key of the seek's column; SetCurrent reloads the key of the area's own
        // order for the next skip.
        if (found)
            SetCurrent(wa, wa.Rid);
        return found;
    });
}

void TVardunServer::Vardun_Filter(const QString& alias, const QString& condition)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        // An empty condition removes the filter; neither path moves the pointer.
        if (condition.trimmed().isEmpty()) {
            wa.Filter.reset();
            return;
        }
        TExprPtr filter = ParseExpression(condition);
        // Refuse a filter that does not compile now rather than at the next move.
        TCompiler comp(m_engine, true);
        comp.PushFrame({Scope(wa, TVardunEngine::Quote(wa.Alias) + ".rowid")});
        // Prepare raises on a condition SQLite rejects, so the filter is kept only when it
        // compiles; the check runs against the table alone, without buffered rows.
        m_engine.Prepare("SELECT 1 FROM " + TVardunEngine::Quote(wa.Def->Name) + " AS " + TVardunEngine::Quote(wa.Alias)
                         + " WHERE " + comp.Condition(*filter));
        wa.Filter = std::move(filter);
    });
}

qint64 TVardunServer::Vardun_Count(const QString& alias)
{
    return Guard([&] {
        TWorkArea& wa = Area(alias);
        TCompiler comp(m_engine, true);
        QString rid;
        // Counted through Source, so buffered new rows are included and the filter applies;
        // deleted committed rows are already gone from the table.
        const QString source = Source(wa, comp, rid);
        comp.PushFrame({Scope(wa, rid)});
        QString sql = "SELECT count(*) FROM " + source;
        if (wa.Filter)
            sql += " WHERE " + comp.Condition(*wa.Filter);
        sqlite3_stmt* st = m_engine.Prepare(sql);
        m_engine.BindAll(st, comp.Params);
        qint64 n = 0;
        if (m_engine.StepRow(st))
            n = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        return n;
    });
}

void TVardunServer::Vardun_Skip(const QString& alias, const QVariant& countOrTop)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        const QString text = countOrTop.toString().trimmed().toUpper();
        // "TOP" in any case goes to the first row in order instead of skipping.
        if (text == QLatin1String("TOP")) {
            Position(wa, nullptr, 0);
            return;
        }
        bool ok = false;
        // An omitted or blank count means 1; other text must be an integer, otherwise the call
        // fails with a type mismatch.
        const int n = IsOmitted(countOrTop) ? 1 : (text.isEmpty() ? 1 : text.toInt(&ok));
        if (!IsOmitted(countOrTop) && !text.isEmpty() && !ok)
            throw EVardunError(QStringLiteral("Data type mismatch"));
        if (n == 0)
            return;
        if (wa.Eof) {
            if (n > 0)
                return; // past the end stays there
            // Backwards from the end: the last row counts as the first step.
            const qint64 count = Vardun_Count(alias);
            if (count == 0)
                return;
            // From the end, n steps back land on row count+n from the top: with 10 rows, n = -1
            // gives 9 steps forward from the first row, the last row; n = -3 gives the eighth row;
            // a target of 0 or less stays on the first row.
            Position(wa, nullptr, 0);
            const qint64 target = std::max<qint64>(0, count + n);
            if (target > 0)
                Position(wa, nullptr, int(target));
            return;
        }
        // Running off either end is left to Position: backwards stops on the first row, forwards
        // sets end of file.
        Position(wa, nullptr, n);
    });
}

QVariant TVardunServer::Vardun_Read(const QString& alias, const QString& column)
{
    return Guard(
        [&] {
            TWorkArea& wa = Area(alias);
            const int idx = wa.Def->IndexOf(column.trimmed());
            if (idx < 0)
                throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(column.trimmed().toUpper()));
            const TVfpColumn& col = wa.Def->Columns[size_t(idx)];
            // At end of file or on a deleted row every column reads as the empty value of its
            // type.
            if (wa.Eof || wa.Deleted)
                return VfpTypedValue(col.EmptyValue(), col);
            // The whole row is fetched once and kept by area and row id, so reading field after
            // field of one row costs one query; any non-read call clears it through Guard.
            if (m_lastRead.Area != &wa || m_lastRead.Rid != wa.Rid) {
                m_lastRead.Area = nullptr;
                bool found = false;
                auto values = RowValues(wa, wa.Rid, found);
                // A row that vanished after it was positioned also reads as empty.
                if (!found)
                    return VfpTypedValue(col.EmptyValue(), col);
                m_lastRead = {&wa, wa.Rid, std::move(values)};
            }
            return VfpTypedValue(m_lastRead.Values[size_t(idx)], col);
        },
        true);
}

void TVardunServer::Vardun_Replace(const QString& alias, const QString& column, const QVariant& value)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        const int idx = wa.Def->IndexOf(column.trimmed());
        if (idx < 0)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(column.trimmed().toUpper()));
        // Replace needs a current, undeleted row.
        if (wa.Eof || wa.Deleted)
            throw EVardunError(QStringLiteral("No current record in %1").arg(wa.Alias.toUpper()));
        const QVariant stored = VfpCoerce(value, wa.Def->Columns[size_t(idx)]);
        auto p = wa.Pending.find(wa.Rid);
        // The first change to a row copies its values and keeps a second copy as Original;
        // CommitArea writes only the columns that differ from it.
        if (p == wa.Pending.end()) {
            bool found = false;
            TPending pending;
            pending.Values = RowValues(wa, wa.Rid, found);
            if (!found)
                throw EVardunError(QStringLiteral("Record is not available; it was deleted"));
            pending.Original = pending.Values;
            p = wa.Pending.emplace(wa.Rid, std::move(pending)).first;
        }
        p->second.Values[size_t(idx)] = stored;
        // Changing the order column moves the row's key too, so the next skip continues from the
        // new value.
        if (idx == wa.TagColumn)
            wa.Key = stored;
    });
}

void TVardunServer::Vardun_Append(const QString& alias)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        TPending pending;
        pending.IsNew = true;
        for (const auto& c : wa.Def->Columns) {
            // Numeric auto numbers are drawn from the engine's counter at once; text ones stay as
            // AppendValue gives them and are filled at commit if still blank.
            QVariant v = c.AppendValue();
            if (c.AutoNumber && !c.IsText())
                v = m_engine.NextNumber(c.Counter, wa.Def->Name, c.Name);
            pending.Values.push_back(v);
        }
        // The new row lives only in Pending, under a provisional row id, until CommitArea inserts
        // it.
        const qint64 rid = NextRid(wa);
        wa.Pending.emplace(rid, std::move(pending));
        SetCurrent(wa, rid);
    });
}

void TVardunServer::Vardun_Delete(const QString& alias)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        // Deleting at end of file or deleting the same row twice does nothing.
        if (wa.Eof || wa.Deleted)
            return;
        auto p = wa.Pending.find(wa.Rid);
        const bool isNew = p != wa.Pending.end() && p->second.IsNew;
        // A committed row is deleted in the database at once, not buffered; a new row that was
        // never written only leaves Pending. Buffered changes to a committed row are dropped with
        // it.
        if (!isNew)
            m_engine.Run("DELETE FROM " + TVardunEngine::Quote(wa.Def->Name) + " WHERE rowid = ?1", {wa.Rid});
        if (p != wa.Pending.end())
            wa.Pending.erase(p);
        // The row pointer stays where the row was, so that Skip(1) reaches the next one.
        wa.Deleted = true;
    });
}

bool TVardunServer::CommitArea(TWorkArea& wa, bool currentRowOnly)
{
    // The read cache is dropped first, since committing rewrites rows and may change row ids.
    m_lastRead.Area = nullptr;
    if (wa.Pending.empty())
        return true;
    const TVfpTable& def = *wa.Def;
    const QString table = TVardunEngine::Quote(def.Name);
    const int revIdx = def.IndexOf(QStringLiteral("rev"));
    std::map<qint64, qint64> inserted;
    std::vector<qint64> done;
    // All writes of one commit share a savepoint; if any statement throws, the savepoint is not
    // committed and every row stays in Pending.
    TScopedTransaction savepoint = m_engine.ScopedSavepoint();
    for (auto& [rid, p] : wa.Pending) {
        if (currentRowOnly && rid != wa.Rid)
            continue;
        if (p.IsNew) {
            for (size_t i = 0; i < def.Columns.size(); ++i) {
                const TVfpColumn& c = def.Columns[i];
                // A text auto number still blank gets the next counter value, shaped by VfpCoerce,
                // and is written back into the buffer before the insert.
                if (c.AutoNumber && c.IsText() && p.Values[i].toString().trimmed().isEmpty())
                    p.Values[i] = VfpCoerce(QString::number(m_engine.NextNumber(c.Counter, def.Name, c.Name)), c);
            }
            std::vector<QVariant> values = p.Values;
            // In a table with a rev column a new row starts at revision 1.
            if (revIdx >= 0)
                values[size_t(revIdx)] = qint64(1);
            QStringList names, marks;
            for (size_t i = 0; i < def.Columns.size(); ++i) {
                names << TVardunEngine::Quote(def.Columns[i].Name);
                marks << "?" + QString::number(i + 1);
            }
            m_engine.Run(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, names.join(", "), marks.join(", ")),
                         values);
            // The provisional row id is mapped to the row id SQLite gave the insert.
            inserted[rid] = sqlite3_last_insert_rowid(m_engine.Handle());
        } else {
            QStringList sets;
            std::vector<QVariant> values;
            for (size_t i = 0; i < def.Columns.size(); ++i)
                if (p.Values[i] != p.Original[i] || p.Values[i].typeId() != p.Original[i].typeId()) {
                    values.push_back(p.Values[i]);
                    sets << TVardunEngine::Quote(def.Columns[i].Name) + " = ?" + QString::number(values.size());
                }
            // A row whose values all match Original needs no statement and simply leaves Pending.
            if (sets.isEmpty()) {
                done.push_back(rid);
                continue;
            }
            // rev goes up by one unless the caller changed rev itself.
            if (revIdx >= 0 && p.Values[size_t(revIdx)] == p.Original[size_t(revIdx)])
                sets << QStringLiteral("\"rev\" = \"rev\" + 1");
            values.push_back(rid);
            const qint64 changed = m_engine.Run(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                                    .arg(table, sets.join(", "), QString::number(values.size())),
                                                values);
            // No row updated means the row was deleted after it was buffered; the exception
            // abandons the whole commit.
            if (changed == 0)
                throw EVardunError(QStringLiteral("Record is not available; it was deleted"));
        }
        done.push_back(rid);
    }
    // Pending rows are erased only after the savepoint commits.
    savepoint.Commit();
    for (qint64 rid : done)
        wa.Pending.erase(rid);
    // A current row that was new now carries the row id SQLite gave it; either way its key is
    // reloaded from the committed row.
    if (!wa.Eof && !wa.Deleted) {
        auto moved = inserted.find(wa.Rid);
        SetCurrent(wa, moved != inserted.end() ? moved->second : wa.Rid);
    }
    return true;
}

bool TVardunServer::Commit(const QString& alias, bool currentRowOnly)
{
    // currentRowOnly limits the commit to the area's current row.
    return Guard([&] { return CommitArea(Area(alias), currentRowOnly); });
}

bool TVardunServer::Vardun_TableUpdate(const QString& alias, const QVariant&, const QVariant&, const QVariant&,
                                       const QVariant&)
{
    // The extra arguments are accepted and not used; every buffered row of the area is committed.
    return Guard([&] { return CommitArea(Area(alias), false); });
}

void TVardunServer::Vardun_tablerevert(const QString& alias)
{
    Guard([&] {
        TWorkArea& wa = Area(alias);
        auto p = wa.Pending.find(wa.Rid);
        const bool currentIsNew = p != wa.Pending.end() && p->second.IsNew;
        // Every buffered row of the area is dropped, not only the current one.
        wa.Pending.clear();
        // A current row that was never written no longer exists, so the area goes to end of file.
        if (currentIsNew) {
            wa.Eof = true;
            wa.Rid = 0;
            wa.Key = QVariant();
        } else if (!wa.Eof && !wa.Deleted) {
            // Otherwise the key is reloaded from the committed row.
            SetCurrent(wa, wa.Rid);
        }
    });
}

bool TVardunServer::Eof(const QString& alias)
{
    return Guard([&] {
        TWorkArea& wa = Area(alias);
        return wa.Eof;
    });
}

qint64 TVardunServer::Vardun_Query(const QString& statement)
{
    return Guard([&] {
        CheckLogin();
        // The statement goes to the engine as given, after the login check.
        return m_engine.Execute(statement);
    });
}

// ---------------------------------------------------------------- vfpfunc

namespace {
bool HasSurrogate(const QString& text)
{
    // True when the text holds any UTF-16 surrogate, that is a character outside the basic plane.
    for (const QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}
} // namespace

QVariant TVardunServer::Evaluate(const TExpr& e)
{
    // A literal is its own value. Asked of SQLite it would cost a statement and a read lock of the
    // data file; text that SQLite would not give back as written (empty, or with surrogates) is
    // still asked.
    if (e.Kind == TExprKind::Literal) {
        const int id = e.Value.typeId();
        // A literal with no type is null.
        if (e.LiteralType.isNull())
            return QVariant();
        if (e.LiteralType == u'L')
            return QVariant(e.Value.toBool());
        // Numeric literals already held as an integer or a double are returned as they are.
        if (e.LiteralType == u'N' && (id == QMetaType::LongLong || id == QMetaType::Double))
            return e.Value;
        if (e.LiteralType == u'C' && id == QMetaType::QString) {
            const QString text = e.Value.toString();
            if (!text.isEmpty() && !HasSurrogate(text))
                return e.Value;
        }
    }
    if (e.Kind == TExprKind::Star)
        throw EVardunError(QStringLiteral("Command contains unrecognized phrase/keyword: *"));
    // Everything else is compiled into one SELECT of the expression and run.
    TCompiler comp(m_engine, true);
    TCompiler::TType type;
    const QString sql = "SELECT " + comp.Expr(e, type);
    sqlite3_stmt* st = m_engine.Prepare(sql);
    m_engine.BindAll(st, comp.Params);
    QVariant v;
    if (m_engine.StepRow(st))
        v = TVardunEngine::ColumnValue(st, 0);
    sqlite3_reset(st);
    // SQLite has no boolean type, so a logical expression comes back as an integer and is turned
    // into a bool.
    if (type.T == 'L')
        v = v.toLongLong() != 0;
    return v;
}

const TVfpTable& TVardunServer::TableOrAlias(const QString& name)
{
    // An open alias wins over a table of the same name.
    if (TWorkArea* wa = Find(name))
        return *wa->Def;
    return m_engine.Table(name);
}

QVariant TVardunServer::VfpFunction(const TExpr& call)
{
    const QString f = call.Name;
    std::vector<QVariant> a;
    // All arguments are evaluated through Evaluate before the function is chosen.
    for (const auto& arg : call.Args)
        a.push_back(Evaluate(*arg));
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo)
            throw EVardunError(QStringLiteral("Too few arguments: %1()").arg(f));
        if (a.size() > hi)
            throw EVardunError(QStringLiteral("Too many arguments: %1()").arg(f));
    };
    auto text = [&](size_t i) { return a[i].toString().trimmed(); };
    // A bool argument counts as itself; any other counts as true when its number is not zero.
    auto truthy = [&](size_t i) { return a[i].typeId() == QMetaType::Bool ? a[i].toBool() : a[i].toDouble() != 0; };

    // V_FIND(name) looks up a setting by name in the table and columns of m_settings; false when
    // that table or its name column is missing or no row matches.
    if (f == "V_FIND") {
        need(1, 1);
        const TVfpTable* def = m_engine.FindTable(m_settings.Table);
        if (!def || !def->Column(m_settings.NameColumn))
            return false;
        auto col = [&](const QString& n) { return def->Column(n); };
        QStringList cols;
        const TVfpColumn* typeCol = col(m_settings.TypeColumn);
        const TVfpColumn* textCol = col(m_settings.TextColumn);
        const TVfpColumn* logCol = col(m_settings.LogicalColumn);
        const TVfpColumn* numCol = col(m_settings.NumberColumn);
        // A missing column is selected as NULL, so the four values always sit at positions 0 to 3.
        for (const TVfpColumn* c : {typeCol, textCol, logCol, numCol})
            cols << (c ? TVardunEngine::Quote(c->Name) : QStringLiteral("NULL"));
        sqlite3_stmt* st = m_engine.Prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE vfp_upper(%3) = ?1 COLLATE vfpc LIMIT 1")
                .arg(cols.join(", "), TVardunEngine::Quote(def->Name), TVardunEngine::Quote(m_settings.NameColumn)));
        m_engine.BindAll(st, {text(0).toUpper()});
        QVariant result = false;
        if (m_engine.StepRow(st)) {
            // The setting's type picks the value: "L" a bool, "N" the number column, anything else
            // the text column, each typed as its column.
            const QString type = TVardunEngine::ColumnValue(st, 0).toString().trimmed().toUpper();
            if (type == "L" && logCol)
                result = TVardunEngine::ColumnValue(st, 2).toLongLong() != 0;
            else if (type == "N" && numCol)
                result = VfpTypedValue(TVardunEngine::ColumnValue(st, 3), *numCol);
            else if (textCol)
                result = VfpTypedValue(TVardunEngine::ColumnValue(st, 1), *textCol);
        }
        sqlite3_reset(st);
        return result;
    }
    // GETFIELD(table, column, key column, key): the column of the first row by rowid whose key
    // column equals the key, or the column's empty value when none does. It reads the committed
    // table, so rows buffered in work areas are not seen.
    if (f == "GETFIELD") {
        need(4, 4);
        const TVfpTable& def = m_engine.Table(text(0));
        const TVfpColumn* col = def.Column(text(1));
        const TVfpColumn* keyCol = def.Column(text(2));
        if (!col)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(text(1).toUpper()));
        if (!keyCol)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(text(2).toUpper()));
        TVfpColumn keyType = *keyCol;
        keyType.Nullable = false;
        const QVariant key = VfpCoerce(a[3], keyType);
        sqlite3_stmt* st = m_engine.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1%4 ORDER BY rowid LIMIT 1")
                                                .arg(TVardunEngine::Quote(col->Name), TVardunEngine::Quote(def.Name),
                                                     TVardunEngine::Quote(keyCol->Name),
                                                     keyCol->IsText() ? " COLLATE vfpc" : ""));
        m_engine.BindAll(st, {key});
        QVariant v = col->EmptyValue();
        if (m_engine.StepRow(st))
            v = TVardunEngine::ColumnValue(st, 0);
        sqlite3_reset(st);
        return VfpTypedValue(v, *col);
    }
    // CODEDESC(code id, type): codetext of the matching row of the code table, right-trimmed;
    // empty when the table, a column or the row is missing.
    if (f == "CODEDESC") {
        need(2, 2);
        const TVfpTable* def = m_engine.FindTable(QStringLiteral("code"));
        if (!def || !def->Column("codetext") || !def->Column("codeid") || !def->Column("type"))
            return QString();
        sqlite3_stmt* st = m_engine.Prepare(QStringLiteral("SELECT \"codetext\" FROM \"code\" WHERE \"codeid\" = ?1 "
                                                           "COLLATE vfpc AND \"type\" = ?2 COLLATE vfpc LIMIT 1"));
        m_engine.BindAll(st, {a[0].toString(), a[1].toString()});
        QString v;
        if (m_engine.StepRow(st))
            v = VfpRTrim(TVardunEngine::ColumnValue(st, 0).toString());
        sqlite3_reset(st);
        return v;
    }
    if (f == "FCOUNT") {
        need(1, 1);
        return qint64(TableOrAlias(text(0)).Columns.size());
    }
    // FIELD(n, table or alias): the upper-case name of the nth column counted from 1; empty when n
    // is out of range.
    if (f == "FIELD") {
        need(2, 2);
        const TVfpTable& def = TableOrAlias(text(1));
        const qint64 i = a[0].toLongLong();
        if (i < 1 || i > qint64(def.Columns.size()))
            return QString();
        return def.Columns[size_t(i - 1)].Name.toUpper();
    }
    // FIELDINFO(table or alias, n, attribute): TYPE, WIDTH or DECIMALS of the nth column; an
    // out-of-range n or any other attribute raises.
    if (f == "FIELDINFO") {
        need(3, 3);
        const TVfpTable& def = TableOrAlias(text(0));
        const qint64 i = a[1].toLongLong();
        if (i < 1 || i > qint64(def.Columns.size()))
            throw EVardunError(QStringLiteral("Field %1 is out of range").arg(i));
        const TVfpColumn& c = def.Columns[size_t(i - 1)];
        const QString what = text(2).toUpper();
        if (what == "TYPE")
            return QString(c.Type);
        if (what == "WIDTH")
            return qint64(c.Width);
        if (what == "DECIMALS")
            return qint64(c.Decimals);
        throw EVardunError(QStringLiteral("FIELDINFO: unknown attribute %1").arg(what));
    }
    // FILLSEQ(table, column[, third]) numbers every row whose column holds 0, in rowid order, and
    // returns true, also when there is no such row.
    if (f == "FILLSEQ") {
        need(2, 3);
        const TVfpTable& def = m_engine.Table(text(0));
        const TVfpColumn* col = def.Column(text(1));
        if (!col)
            throw EVardunError(QStringLiteral("Variable '%1' is not found").arg(text(1).toUpper()));
        if (!col->IsNumeric())
            throw EVardunError(QStringLiteral("Data type mismatch"));
        // The counter is the column's own auto-number counter, otherwise one named by the column
        // in upper case.
        const QString counter = col->AutoNumber ? col->Counter : col->Name.toUpper();
        sqlite3_stmt* st = m_engine.Prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = 0 ORDER BY rowid")
                                                .arg(TVardunEngine::Quote(def.Name), TVardunEngine::Quote(col->Name)));
        std::vector<qint64> rows;
        while (m_engine.StepRow(st))
            rows.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
        if (rows.empty())
            return true;
        TScopedTransaction savepoint = m_engine.ScopedSavepoint();
        // The counter is taken for all the rows at once; they get its numbers in row order.
        qint64 number = m_engine.NextNumber(counter, def.Name, col->Name, qint64(rows.size()));
        const QString update = QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2")
                                   .arg(TVardunEngine::Quote(def.Name), TVardunEngine::Quote(col->Name));
        // Example: three zero rows and a first number of 15 get 15, 16 and 17.
        for (qint64 rid : rows)
            m_engine.Run(update, {number++, rid});
        savepoint.Commit();
        return true;
    }
    // TABLEUPDATE(all rows, _, alias): a true first argument commits every buffered row of the
    // alias, a false one only its current row.
    if (f == "TABLEUPDATE") {
        need(3, 3);
        TWorkArea& wa = Area(text(2));
        return CommitArea(wa, !truthy(0));
    }
    throw EVardunError(QStringLiteral("Function %1() is not available through Vardun_vfpfunc").arg(f));
}

QVariant TVardunServer::Vardun_vfpfunc(const QString& expression)
{
    return Guard([&] {
        CheckLogin();
        std::shared_ptr<const TExpr> e;
        // Parsed expressions are kept by their exact text and shared, so a repeated call skips
        // parsing.
        if (auto it = m_parsedCalls.find(expression); it != m_parsedCalls.end()) {
            e = it->second;
        } else {
            e = ParseExpression(expression);
            // Texts that vary (a field number, a key) must not make it grow without end.
            if (m_parsedCalls.size() >= 256)
                m_parsedCalls.clear();
            m_parsedCalls.emplace(expression, e);
        }
        // Only a function call is answered; VfpFunction then checks the name and raises for any
        // other.
        if (e->Kind != TExprKind::Function)
            throw EVardunError(QStringLiteral("Vardun_vfpfunc answers only V_FIND, getfield, codedesc, fieldinfo, "
                                              "field, FCount, fillseq and tableupdate"));
        return VfpFunction(*e);
    });
}

// ---------------------------------------------------------------- late binding

void TVardunServer::RegisterOperation(const QString& name, TVardunOperation operation)
{
    m_operations[name.trimmed().toUpper()] = std::move(operation);
}

bool TVardunServer::HasMethod(const QString& name) const
{
    // The built-in names, in the upper case that CallMethod compares against.
    static const QStringList builtIn = {
        "VARDUN_INIT_SS", "LASTERROR",          "VARDUN_NET_USE",     "VARDUN_CLOSE", "VARDUN_LOCATE",  "VARDUN_SEEK",
        "VARDUN_FILTER",  "VARDUN_COUNT",       "VARDUN_SKIP",        "VARDUN_READ",  "VARDUN_REPLACE", "VARDUN_APPEND",
        "VARDUN_DELETE",  "VARDUN_TABLEUPDATE", "VARDUN_TABLEREVERT", "VARDUN_QUERY", "VARDUN_VFPFUNC"};
    const QString n = name.trimmed().toUpper();
    // A name is known when it is built in, registered on this server, registered for all servers,
    // or a job-entry operation.
    return builtIn.contains(n) || m_operations.count(n) || SharedOperations().count(n) || FindJobEntryOperation(n);
}

QVariant TVardunServer::CallMethod(const QString& name, QVariantList& args)
{
    // Any row cached by an earlier read is dropped before the call is dispatched.
    m_lastRead.Area = nullptr;
    const QString n = name.trimmed().toUpper();
    // s(i) is the argument as text, empty when it is missing or omitted; v(i) is the argument
    // itself, with a missing one given as Omitted so Vardun_Skip can tell it from a blank one.
    auto s = [&](int i) { return i < args.size() && !IsOmitted(args[i]) ? args[i].toString() : QString(); };
    auto v = [&](int i) { return i < args.size() ? args[i] : Omitted(); };
    // need raises through Raise, so the message also reaches Lasterror.
    auto need = [&](int count) {
        if (args.size() < count)
            Raise(QStringLiteral("Too few arguments: %1").arg(name.trimmed()));
    };
    // vardun_init_ss runs without the login check, since it is the login.
    if (n == "VARDUN_INIT_SS") {
        need(3);
        return vardun_init_ss(s(0), s(1), s(2), s(3));
    }
    if (n == "LASTERROR")
        return Lasterror();
    if (n == "VARDUN_NET_USE") {
        need(1);
        return Vardun_Net_Use(s(0), s(1), s(2));
    }
    if (n == "VARDUN_CLOSE") {
        need(1);
        Vardun_Close(s(0));
        return {};
    }
    if (n == "VARDUN_LOCATE") {
        need(2);
        return Vardun_Locate(s(0), s(1));
    }
    if (n == "VARDUN_SEEK") {
        need(3);
        // Seek receives the caller's argument itself rather than a copy.
        return Vardun_Seek(args[0], s(1), s(2));
    }
    if (n == "VARDUN_FILTER") {
        need(2);
        Vardun_Filter(s(0), s(1));
        return {};
    }
    if (n == "VARDUN_COUNT") {
        need(1);
        return Vardun_Count(s(0));
    }
    if (n == "VARDUN_SKIP") {
        need(1);
        Vardun_Skip(s(0), v(1));
        return {};
    }
    if (n == "VARDUN_READ") {
        need(2);
        return Vardun_Read(s(0), s(1));
    }
    if (n == "VARDUN_REPLACE") {
        need(3);
        Vardun_Replace(s(0), s(1), args[2]);
        return {};
    }
    if (n == "VARDUN_APPEND") {
        need(1);
        Vardun_Append(s(0));
        return {};
    }
    if (n == "VARDUN_DELETE") {
        need(1);
        Vardun_Delete(s(0));
        return {};
    }
    if (n == "VARDUN_TABLEUPDATE") {
        need(1);
        return Vardun_TableUpdate(s(0), v(1), v(2), v(3), v(4));
    }
    if (n == "VARDUN_TABLEREVERT") {
        need(1);
        Vardun_tablerevert(s(0));
        return {};
    }
    if (n == "VARDUN_QUERY") {
        need(1);
        return Vardun_Query(s(0));
    }
    if (n == "VARDUN_VFPFUNC") {
        need(1);
        return Vardun_vfpfunc(s(0));
    }
    // Lookup order is this server's operations, then the shared ones, then job-entry operations;
    // the first match wins.
    TVardunOperation operation;
    if (auto op = m_operations.find(n); op != m_operations.end())
        operation = op->second;
    else if (auto shared = SharedOperations().find(n); shared != SharedOperations().end())
        operation = shared->second;
    else if (const TVardunOperation* entry = FindJobEntryOperation(n))
        operation = *entry;
    else
        Raise(QStringLiteral("Unknown name: %1").arg(name.trimmed()));
    // Registered operations run only after login and inside Guard, so their errors also end up in
    // Lasterror.
    return Guard([&] {
        CheckLogin();
        return operation(*this, args);
    });
}

} // namespace vardun
