#include "StoreOpening.h"
#include "Acct_Data.h"
#include "Errors.h"
#include "ProcessLock.h"
#include "SystemErrors.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

const QString StoreInUseMessage = QStringLiteral(
    "This installation is already in use, or you do not have enough permissions to access the current folder.");
const QString SecondCopyMessage = QStringLiteral("Unable to start program more than once at a time.");

namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Why Path cannot be written; empty when it can.
QString WriteRefusal(const QString& path)
{
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString CannotWrite(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write to the %1 %2 (%3).").arg(what, Native(path), reason);
}

// The lock could not be taken: a folder that cannot be written, another copy, or the lock file.
QString LockFailure(const QString& dataDir, const std::exception& e)
{
    const QString refusal = WriteRefusal(dataDir);
    if (!refusal.isEmpty())
        return CannotWrite(QStringLiteral("folder"), dataDir, refusal);
    TProcessLock probe(QDir(dataDir).filePath(TAcctData::LockFileName));
    if (probe.TryLock() == TProcessLock::Result::HeldElsewhere)
        return SecondCopyMessage + QLatin1Char('\n') + ExceptionText(e) + QLatin1Char('.');
    return ExceptionText(e) + QLatin1Char('.');
}

QString OpenFailure(const TAcctData& store)
{
    QString refusal = WriteRefusal(store.DataDir());
    if (!refusal.isEmpty())
        return CannotWrite(QStringLiteral("folder"), store.DataDir(), refusal);
    if (QFileInfo::exists(store.FileName()) && !(refusal = WriteRefusal(store.FileName())).isEmpty())
        return CannotWrite(QStringLiteral("local store"), store.FileName(), refusal);
    if (!store.LastError().isEmpty())
        return QStringLiteral("The local store cannot be opened: ") + store.LastError() + QLatin1Char('.');
    return StoreInUseMessage;
}

} // namespace

TAcctData* OpenLocalStore(const QString& dataDir, const QString& configDir, bool restructure, QString& failure)
{
    failure.clear();
    // The store would report a folder it cannot make and then fail again on its lock: one message.
    if (!QFileInfo(dataDir).isDir() && !QDir().mkpath(dataDir)) {
        const QString clean = QDir::cleanPath(dataDir);
        QString reason = WriteRefusal(QFileInfo(clean).absolutePath());
        if (reason.isEmpty())
            reason = QFileInfo::exists(clean) ? QStringLiteral("a file of that name is in the way")
                                              : QStringLiteral("it could not be made");
        failure = QStringLiteral("Cannot create the folder %1 (%2).").arg(Native(dataDir), reason);
        return nullptr;
    }
    auto* store = new TAcctData(QCoreApplication::instance());
    store->SetRestructure(restructure);
    try {
        store->Open(dataDir, configDir, true, false, true);
    } catch (const std::exception& e) {
        failure = LockFailure(dataDir, e);
        if (NamesLimitError(failure))
            throw EOutOfResources(failure);
        return store;
    }
    if (!store->Active())
        failure = OpenFailure(*store);
    // Short of files or memory, the store is neither damaged nor in use: the run stops as on any
    // other limit of the system.
    if (NamesLimitError(failure))
        throw EOutOfResources(failure);
    return store;
}
