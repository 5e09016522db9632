#pragma once
// The automation server of this edition: late-bound methods by name, work areas over the engine's
// tables (open count, order tag, filter, current row, buffered edits until TableUpdate), the
// expression functions of Vardun_vfpfunc, and the login. Job-entry operations are registered
// by name and reached through CallMethod like the built-in methods.
#include "VardunEngine.h"
#include <QVariant>
#include <functional>
#include <map>

namespace vardun {

// An argument the caller left out (a COM "missing" parameter).
struct TOmitted {};
QVariant Omitted();
bool IsOmitted(const QVariant& value);

class TVardunServer;
// A named automation operation; it may change its by-reference arguments in place.
using TVardunOperation = std::function<QVariant(TVardunServer& server, QVariantList& args)>;

// Where V_FIND reads system settings: one row per name; the type column tells which value
// column answers ("L" logical, "N" number, anything else text).
struct TVardunSettingsSource {
    QString Table = QStringLiteral("sysvar");
    QString NameColumn = QStringLiteral("var");
    QString TypeColumn = QStringLiteral("vtype");
    QString TextColumn = QStringLiteral("val_c");
    QString LogicalColumn = QStringLiteral("val_l");
    QString NumberColumn = QStringLiteral("val_n");
};

// Operations every server offers (the job-entry rules of a data folder register here once).
void RegisterVardunOperation(const QString& name, TVardunOperation operation);

class TVardunServer {
public:
    TVardunServer();
    ~TVardunServer();
    TVardunServer(const TVardunServer&) = delete;
    TVardunServer& operator=(const TVardunServer&) = delete;

    // Logs in against the users of the data folder; false (with Lasterror) on a wrong login.
    bool vardun_init_ss(const QString& user, const QString& password, const QString& dataFolder,
                        const QString& mode = QStringLiteral("QM"));
    QString Lasterror() const { return m_lastError; }
    bool LoggedIn() const { return m_loggedIn; }

    bool Vardun_Net_Use(const QString& table, const QString& alias = {}, const QString& order = {});
    void Vardun_Close(const QString& alias);
    bool Vardun_Locate(const QString& alias, const QString& condition);
    bool Vardun_Seek(QVariant& value, const QString& alias, const QString& tag);
    void Vardun_Filter(const QString& alias, const QString& condition);
    qint64 Vardun_Count(const QString& alias);
    void Vardun_Skip(const QString& alias, const QVariant& countOrTop);
    QVariant Vardun_Read(const QString& alias, const QString& column);
    void Vardun_Replace(const QString& alias, const QString& column, const QVariant& value);
    void Vardun_Append(const QString& alias);
    void Vardun_Delete(const QString& alias);
    // Commits every buffered row of the alias; the forced five-argument form does the same.
    bool Vardun_TableUpdate(const QString& alias, const QVariant& a2 = Omitted(), const QVariant& a3 = Omitted(),
                            const QVariant& a4 = Omitted(), const QVariant& force = Omitted());
    void Vardun_tablerevert(const QString& alias);
    qint64 Vardun_Query(const QString& statement);
    QVariant Vardun_vfpfunc(const QString& expression);

    // Late binding: a method name in any letter case, built-in or registered.
    QVariant CallMethod(const QString& name, QVariantList& args);
    void RegisterOperation(const QString& name, TVardunOperation operation);
    bool HasMethod(const QString& name) const;

    // ---- for registered operations and the data folder ----
    TVardunEngine& Engine() { return m_engine; }
    // Kept in the data folder, so every later session reads the same settings table.
    void SetSettingsSource(const TVardunSettingsSource& source);
    bool IsOpen(const QString& alias) const;
    bool Eof(const QString& alias);
    // Commits the current row only (tableupdate(.F.,...)) or every buffered row.
    bool Commit(const QString& alias, bool currentRowOnly);
    // Raises with the message and keeps it as Lasterror.
    [[noreturn]] void Raise(const QString& message);

private:
    struct TPending {
        std::vector<QVariant> Values;
        std::vector<QVariant> Original;
        bool IsNew = false;
    };
    struct TWorkArea {
        QString Alias; // lower case
        const TVfpTable* Def = nullptr;
        int TagColumn = -1; // index of the order column; -1 = record order
        TExprPtr Filter;
        int OpenCount = 0;
        bool Eof = true;
        bool Deleted = false; // the current row was deleted; Skip still moves from it
        qint64 Rid = 0;
        QVariant Key; // the current row's order value
        std::map<qint64, TPending> Pending;
    };

    // Runs a call, its errors as the server's; every call but a read forgets the row last read.
    template <typename F>
    auto Guard(F&& body, bool read = false) -> decltype(body());
    void CheckLogin() const;
    TWorkArea* Find(const QString& alias);
    TWorkArea& Area(const QString& alias); // opens the table of that name when no alias is open
    TWorkArea& OpenArea(const QString& table, const QString& alias, const QString& order);
    QString Source(TWorkArea& wa, TCompiler& comp, QString& rid);
    TScopeTable Scope(TWorkArea& wa, const QString& rid);
    // The first row from the top in order (within the filter and an extra condition, after the
    // current row when skipping); positions the area on it.
    bool Position(TWorkArea& wa, const TExpr* condition, int skip);
    std::vector<QVariant> RowValues(TWorkArea& wa, qint64 rid, bool& found);
    // The row of the last read, kept while only reads follow: reading a record field by field
    // reads it once, as a work area's record buffer does.
    struct TLastRead {
        const TWorkArea* Area = nullptr;
        qint64 Rid = 0;
        std::vector<QVariant> Values;
    };
    TLastRead m_lastRead;
    void SetCurrent(TWorkArea& wa, qint64 rid);
    qint64 NextRid(const TWorkArea& wa);
    bool CommitArea(TWorkArea& wa, bool currentRowOnly);
    QVariant VfpFunction(const TExpr& call);
    QVariant Evaluate(const TExpr& e);
    const TVfpTable& TableOrAlias(const QString& name);

    TVardunEngine m_engine;
    bool m_loggedIn = false;
    QString m_lastError;
    std::map<QString, TWorkArea> m_areas;
    struct {
        QString Alias; // as the caller wrote it
        TWorkArea* Area = nullptr;
    } m_found; // cleared whenever an area is closed
    std::map<QString, TVardunOperation> m_operations; // upper-case names
    TVardunSettingsSource m_settings;
    // Vardun_vfpfunc's texts, parsed: callers ask the same few calls again and again.
    std::map<QString, std::shared_ptr<const TExpr>> m_parsedCalls;
};

} // namespace vardun

Q_DECLARE_METATYPE(vardun::TOmitted)
