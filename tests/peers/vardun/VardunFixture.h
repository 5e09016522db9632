/*
 * Builds a temporary data folder for engine tests and offers helpers to read results as text.
 * BuildFixture opens a TVardunEngine on the folder, defines six tables, fixes the clock, inserts
 * rows and sets the admin password. VardunFixture's SetUp builds that folder, logs a TVardunServer
 * into it and sets the same clock on the server's own engine. CellText and ResultRows turn result
 * rows into pipe-joined strings for comparison, and QuoteVfp picks a string delimiter for a value.
 */
#pragma once
// A small data folder for the engine tests: a customer-like table, an invoice-like table, a
// queue, a settings table and a code table, with a fixed clock (2026-12-12 10:00).
#include "VardunServer.h"
#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets gtest print a QString in quotes in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace vardun::test {

inline QDateTime FixedNow()
{
    return QDateTime(QDate(2026, 12, 12), QTime(10, 0));
}

inline void BuildFixture(const QString& folder)
{
    TVardunEngine e;
    // The engine from this call is used only to build the folder; the server later opens its own
    // engine on it.
    e.Open(folder, true);
    e.CreateTable(TVfpTable::Define("cust",
                                    "customerid C(10), type N(1,0), orgname C(20), posted D, held L, "
                                    "amount N(10,2), note M, stamp T, rev I")
                      .AddTag("customerid")
                      .AddUniqueKey("CUSTOMERID", {"customerid"}));
    e.CreateTable(TVfpTable::Define("inv", "invnumber N(10,0), customerid C(10), invdate D, total N(12,2), dept C(5)")
                      .AddTag("invnumber"));
    e.CreateTable(TVfpTable::Define("que",
                                    "cparams M, ctranstype C(12), dqueued D, ncrc N(10,0), npriority N(2,0), "
                                    "rev I, tcreate T"));
    e.CreateTable(TVfpTable::Define("sysvar", "var C(20), vtype C(1), val_c M, val_l L, val_n N(10,0)"));
    e.CreateTable(TVfpTable::Define("code", "type C(20), codeid C(10), codetext C(60), codeval N(12,2), rev I"));
    e.CreateTable(TVfpTable::Define("line",
                                    "seq I AUTO, orderno C(10) AUTO(ORDERNO), servcardid N(10,0), "
                                    "stage N(4,0), descrip C(30), qty N(10,2), done L, recdate D, "
                                    "logged T, pdetseq I, rev I")
                      .AddTag("seq")
                      .AddTag("stage"));
    e.SetClock(FixedNow);
    // The rows cover edge cases: a key containing a double quote, written with single-quote
    // delimiters; empty dates and times; a negative amount; a 10-character key that fills C(10);
    // and an invoice whose customer NOPE matches no cust row. Line rows are inserted out of stage
    // order.
    const char* rows[] = {
        "insert into cust values (\"ABC\",1,\"Alpha\",{},.F.,10.50,\"first\",{^2026/12/10 08:30},1)",
        "insert into cust values (\"AB\",2,\"Beta\",{^2026/12/01},.T.,0,\"\",{},1)",
        "insert into cust values (\"XYZ\",1,\"Gamma Ltd\",{^2026/11/20},.F.,99.99,\"  \",{^2026/12/11 23:59},1)",
        "insert into cust values ('Q\"T',2,\"Quote's\",{^2026/12/11},.F.,-5,\"\",{},1)",
        "insert into cust values (\"LONGNAME12\",1,\"Long\",{},.F.,1,\"\",{},1)",
        "insert into inv values (1,\"ABC\",{^2026/12/01},150,\"A\")",
        "insert into inv values (2,\"ABC\",{^2026/12/05},20,\"B\")",
        "insert into inv values (3,\"XYZ\",{^2026/11/01},75.5,\"A\")",
        "insert into inv values (4,\"NOPE\",{^2026/10/01},5,\"C\")",
        "insert into sysvar (var,vtype,val_c) values (\"CVERSION\",\"C\",\"6.813\")",
        "insert into sysvar (var,vtype,val_l) values (\"QUOTEINC\",\"L\",.T.)",
        "insert into sysvar (var,vtype,val_c) values (\"DEFPLOC\",\"C\",\"MAIN\")",
        "insert into code (type,codeid,codetext,codeval) values (\"Labour Type\",\"LAB1\",\"Standard labour\",55)",
        "insert into code (type,codeid,codetext,codeval) values (\"Tax Codes\",\"GST\",\"Goods and services\",10)",
        "insert into line (seq,servcardid,stage,descrip,qty) values (1,100,3,\"third\",1)",
        "insert into line (seq,servcardid,stage,descrip,qty) values (2,100,1,\"first\",2)",
        "insert into line (seq,servcardid,stage,descrip,qty) values (3,200,2,\"other job\",3)",
        "insert into line (seq,servcardid,stage,descrip,qty) values (4,100,2,\"second\",4)",
    };
    for (const char* r : rows)
        e.Execute(QString::fromUtf8(r));
    // The password is set here as "Secret-1", while SetUp logs in with "ADMIN" and "SECRET-1".
    e.SetUserPassword("admin", "Secret-1");
}

class VardunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash is kept because the folder is passed on as a path prefix.
        m_folder = m_dir.path() + "/";
        BuildFixture(m_folder);
        ASSERT_TRUE(m_server.vardun_init_ss("ADMIN", "SECRET-1", m_folder, "QM")) << m_server.Lasterror().toStdString();
        // The server's engine is a different instance from the one in BuildFixture, so the clock
        // has to be fixed again.
        m_server.Engine().SetClock(FixedNow);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    TVardunServer m_server;
};

// One cell as text: C trimmed, numbers shortest, dates ISO, logicals T/F, null NULL.
inline QString CellText(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    // Fifteen significant digits in 'g' form drop trailing zeros, so 10.50 prints as "10.5".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QString: return VfpRTrim(v.toString());
    default: return v.toString();
    }
}

// Each cell is first typed from its column description by VfpTypedValue and then rendered by
// CellText, giving one pipe-joined string per row.
inline QStringList ResultRows(const TVardunResult& r)
{
    QStringList rows;
    for (const auto& row : r.Rows) {
        QStringList cells;
        for (size_t i = 0; i < r.Columns.size(); ++i)
            cells << CellText(VfpTypedValue(row[int(i)], r.Columns[i]));
        rows << cells.join('|');
    }
    return rows;
}

// The caller's quoting helper: a delimiter the value does not contain; none fits -> refused.
inline bool QuoteVfp(const QString& value, QString& quoted)
{
    // Tries a double quote, then a single quote, then brackets. For example, Q"T becomes 'Q"T'. A
    // value that holds all three delimiters returns false and leaves quoted unchanged.
    if (!value.contains('"'))
        quoted = '"' + value + '"';
    else if (!value.contains('\''))
        quoted = '\'' + value + '\'';
    else if (!value.contains(']'))
        quoted = '[' + value + ']';
    else
        return false;
    return true;
}

} // namespace vardun::test
