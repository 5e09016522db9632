#pragma once
// A small plugin and record kinds for the frame and memory-table tests.
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <QApplication>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure output for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{';
    for (int i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}

class TFrameItemFull : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
};

class TFrameItemRead : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
};

// A kind the plugin does not implement at all.
class TFrameItemNone : public TConduitItem {
    TW_CLASS(TConduitItemClassInfo)
public:
    using TConduitItem::TConduitItem;
};

class TFrameAccount : public TAccount {
    TW_CLASS(TAccountClassInfo)
public:
    explicit TFrameAccount(TAcctData* owner) : TAccount(owner, StaticClass()) {}
    bool ConnectResult = true;
    bool Connect() override { return ConnectResult; }
    bool Disconnect() override { return true; }
    static int ClassSupported(TConduitItemClass itemClass);
};

// A plugin on a store in a temporary folder that is also the program folder.
struct PluginFixture : ::testing::Test {
    QTemporaryDir dir;
    TAcctData store;
    std::unique_ptr<TFrameAccount> account;
    void SetUp() override;
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};
