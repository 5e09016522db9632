#pragma once
// Work areas a routine opens on the automation server, closed again on every way out. The server
// buffers edits per alias until a commit, and a commit saves every buffered row of the alias: a
// routine that stops half-way would leave rows that the next record's commit saves. So leaving the
// scope by an exception first discards the buffered edits of each area, then closes it.
//
// Typical usage:
//     TVardunTables tables(*this);
//     tables.Open("customer");
//     tables.OpenAs("code", "c1", "");
//     if (Server().Vardun_Locate("customer", VfpExact("customerid", id))) ...
//     // closed here, whatever path leaves the routine
//
// The server counts opens per alias, so a nested writer that closes what it opened leaves the
// caller's areas open.
#include <QStringList>
#include <exception>

class TAcctVardun;
namespace vardun {
class TVardunEngine;
class TVardunServer;
}

class TVardunTables {
public:
    explicit TVardunTables(TAcctVardun& plugin);
    ~TVardunTables();
    TVardunTables(const TVardunTables&) = delete;
    TVardunTables& operator=(const TVardunTables&) = delete;

    // The server's answer to the open.
    bool Open(const QString& table);
    void OpenAs(const QString& table, const QString& alias, const QString& order);
    // Discards the buffered edits of every area opened here (they stay open).
    void Revert();
    // Closes every area opened here now, in reverse order.
    void Close();

private:
    TAcctVardun& m_plugin;
    QStringList m_aliases;
    int m_exceptions = std::uncaught_exceptions();
};

// Everything a writer saves while it holds one is undone unless it is released: a record whose
// first rows were saved but whose later rows were refused would be half written, and its retry
// would meet the rows already there (a duplicate, or a check that refuses it as done).
//
//     TAllOrNothing rows(Server());
//     ... Vardun_TableUpdate, job-entry operations ...
//     rows.Release();   // kept; leaving the scope without it undoes them
class TAllOrNothing {
public:
    explicit TAllOrNothing(vardun::TVardunServer& server);
    ~TAllOrNothing();
    TAllOrNothing(const TAllOrNothing&) = delete;
    TAllOrNothing& operator=(const TAllOrNothing&) = delete;
    void Release();

private:
    vardun::TVardunEngine& m_engine;
    bool m_released = false;
};
