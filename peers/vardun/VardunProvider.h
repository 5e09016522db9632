#pragma once
// The data provider road: select statements in, TMemData out; insert, update and delete run.
// It sees committed data only (the automation server's buffered rows stay in the server).
#include "DataSet.h"
#include "VardunEngine.h"
#include <memory>

namespace vardun {

// Copies a result: C trimmed as ftString of the column width, M ftMemo, N without decimals and
// I as integers, N with decimals and B ftFloat, L ftBoolean, D ftDate, T ftDateTime. An empty
// date and a null both arrive as null.
void CopyResultToMemData(const TVardunResult& result, TMemData& target);

class TVardunProvider {
public:
    // Opens the database of the data folder ("Data Source").
    void Open(const QString& dataFolder);
    void Close() { m_engine.Close(); }
    bool Active() const { return m_engine.IsOpen(); }

    // Raises EVardunError; the target is left closed and empty then.
    void Select(const QString& statement, TMemData& target);
    std::unique_ptr<TMemData> Select(const QString& statement);
    // Insert, update, delete (or a select): the row count.
    qint64 Execute(const QString& statement);

    TVardunEngine& Engine() { return m_engine; }

private:
    TVardunEngine m_engine;
};

} // namespace vardun
