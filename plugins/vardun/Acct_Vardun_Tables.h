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
