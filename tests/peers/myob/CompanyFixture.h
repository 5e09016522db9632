#pragma once
// The demo company file of a region, opened through the ADO-shaped connection, and the INSERT
// text the plugin sends.
#include "Ado.h"
#include "CompanyDemo.h"
#include "CompanyFile.h"
#include "QStringPrint.h"
#include <QFile>
#include <QPair>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace companyfixture {

using Values = QList<QPair<QString, QString>>; // lower-case column, literal as sent

// The plugin's form: lower-case columns, LF line ends, "values ( (row), (row) );".
inline QString Insert(const QString& table, const QList<Values>& rows)
{
    QString s = "insert into " + table + " (";
    for (int i = 0; i < rows.first().size(); ++i)
        s += QString(i ? "," : "") + "\n  " + rows.first()[i].first.toLower();
    s += "\n) values (\n";
    for (int r = 0; r < rows.size(); ++r) {
        s += QString(r ? ", " : "") + "\n  (";
        for (int i = 0; i < rows[r].size(); ++i)
            s += QString(i ? "," : "") + "\n    " + rows[r][i].second;
        s += "\n  )";
    }
    return s + "\n);";
}

inline QString Q(const QString& text)
{
    return "'" + text + "'";
}

class DemoCompany : public ::testing::Test {
protected:
    void MakeCompany(const QString& region = "AUS", bool byCardId = true)
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(region + ".myo");
        if (!QFile::exists(path))
            MyobDriver::CreateDemoCompany(path, region);
        conn = std::make_unique<Ado::Connection>();
        conn->Open(QString("Driver={MYOAU1001}; TYPE=MYOB; ACCESS_TYPE=READ_WRITE; DATABASE=%1; UID=Administrator; "
                           "PWD=; KEY=%2; SQL_ATTR_AUTOCOMMIT=0; SUPPRESS_WARNINGS=TRUE; IDENTIFY_BY=%3;")
                       .arg(path, QString("0A1B2C3D4E5F6071829304A5B6C7D8E9").repeated(4),
                            byCardId ? "CARD_ID" : "CARD_NAME"));
    }

    // A single-statement writer: BeginTrans, Execute, CommitTrans. Returns the NativeErrors of
    // Execute (the only ones such a writer reads) and commits in any case.
    QList<int> Post(const QString& statement)
    {
        conn->BeginTrans();
        QList<int> natives;
        try {
            conn->Execute(statement);
        } catch (const Ado::EOleException&) {
        }
        natives = Natives();
        CheckDescriptions();
        conn->CommitTrans();
        return natives;
    }

    // A multi-row writer: one statement per row in one transaction; the NativeErrors after the
    // commit (those of the statements are kept in executed).
    QList<int> PostRows(const QString& table, const QList<Values>& rows)
    {
        executed.clear();
        conn->BeginTrans();
        for (const Values& r : rows) {
            try {
                conn->Execute(Insert(table, {r}));
            } catch (const Ado::EOleException&) {
            }
            executed += Natives();
            CheckDescriptions();
        }
        conn->CommitTrans();
        CheckDescriptions();
        return Natives();
    }

    // A row as the writers send it: every column of the table in order, unset ones blank or 0.
    Values FullRow(const QString& table, const QList<QPair<QString, QString>>& set)
    {
        Ado::Recordset rs;
        rs.Open("select * from " + table + " where 0=1", conn.get(), 0);
        Values row;
        for (int i = 0; i < rs.Fields().Count(); ++i) {
            const QString name = rs.Fields().Item(i).Name().toLower();
            const int type = rs.Fields().Item(i).Type();
            QString literal = type == Ado::adInteger ? "0" : type == Ado::adDouble ? "0.00" : "''";
            for (const auto& s : set)
                if (s.first.compare(name, Qt::CaseInsensitive) == 0)
                    literal = type == Ado::adInteger || type == Ado::adDouble ? s.second : Q(s.second);
            row.append({name, literal});
        }
        for (const auto& s : set) {
            bool found = false;
            for (const auto& r : row)
                found = found || r.first.compare(s.first, Qt::CaseInsensitive) == 0;
            EXPECT_TRUE(found) << table.toStdString() << " has no column " << s.first.toStdString();
        }
        return row;
    }

    // Every import error and warning carries the description of its row in the file's tables.
    void CheckDescriptions()
    {
        const QList<Ado::Error> entries = conn->Errors().Items();
        for (const auto& e : entries) {
            if (e.NativeError >= 20000 || e.NativeError == 0)
                continue;
            const QString sql = e.NativeError >= 10000
                ? QString("select description from importerrors where importerrorid=%1").arg(e.NativeError - 10000)
                : QString("select description from importwarnings where importwarningid=%1").arg(e.NativeError);
            Ado::Recordset rs;
            rs.Open(sql, conn.get(), 0);
            ASSERT_FALSE(rs.Eof()) << "no description row for " << e.NativeError;
            EXPECT_EQ(e.Description, rs.Fields().Item(0).Value().toString()) << e.NativeError;
        }
        conn->Errors().Assign(entries);
    }

    QList<int> Natives() const
    {
        QList<int> n;
        for (const auto& e : conn->Errors().Items())
            n << e.NativeError;
        return n;
    }

    // Every row, each as its fields' texts joined by "|" (null as "<null>").
    QStringList Rows(const QString& sql)
    {
        Ado::Recordset rs;
        rs.Open(sql, conn.get(), 0);
        QStringList out;
        if (!(rs.Bof() && rs.Eof()))
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                QStringList fields;
                for (int i = 0; i < rs.Fields().Count(); ++i) {
                    const QVariant v = rs.Fields().Item(i).Value();
                    fields << (v.isNull()                            ? "<null>"
                                   : v.typeId() == QMetaType::QDate  ? v.toDate().toString(Qt::ISODate)
                                   : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2)
                                                                     : v.toString());
                }
                out << fields.join('|');
            }
        return out;
    }
    QString One(const QString& sql)
    {
        const QStringList r = Rows(sql);
        return r.isEmpty() ? "<none>" : r.first();
    }

    QTemporaryDir dir;
    QString path;
    QList<int> executed;
    std::unique_ptr<Ado::Connection> conn;
};

} // namespace companyfixture
