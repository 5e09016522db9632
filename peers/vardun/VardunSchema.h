#pragma once
// The tables of a Vardun data folder as the plugin reads and writes them, the system settings
// V_FIND answers (rows of sysvar), and the next-number counters kept in sysvar.
#include "VardunEngine.h"
#include <QVariant>
#include <vector>

namespace vardun {

// Every table of a data folder, in creation order.
const std::vector<TVfpTable>& VardunTables();
const TVfpTable* VardunTableDef(const QString& name);

// A system setting: a sysvar row with vtype "C" (text in val_c) or "L" (logical in val_l).
struct TVardunSetting {
    QString Name; // upper case, as V_FIND is asked
    QVariant Value; // QString or bool
};
// The settings a new data folder starts with.
const std::vector<TVardunSetting>& DefaultSettings();
// Writes or replaces one setting; a bool value makes a logical setting.
void SetSystemSetting(TVardunEngine& engine, const QString& name, const QVariant& value);

// Next-number counters of sysvar, each holding the next number to give (val_n).
struct TVardunCounter {
    QString Name; // upper case, as sysvar.var holds it
    QString Table, Column;
};
const std::vector<TVardunCounter>& SysvarCounters();
// The next number of a sysvar counter: never below one more than the highest value already in
// table.column, so that a counter left behind by rows written elsewhere cannot hand out a taken
// number. The counter then holds the number after it.
qint64 NextSysvarNumber(TVardunEngine& engine, const QString& counter);
// Sets each sysvar counter to one more than the highest number its column holds.
void SyncSysvarCounters(TVardunEngine& engine);

// Makes a new data folder: every table, the settings, the counters and one user. Raises when the
// folder already holds Vardun data (it is left alone).
void CreateVardunDataFolder(const QString& folder, const QString& user, const QString& password);
// Gives the tables of an existing data folder the index tags of the schema they lack (a folder made
// before those tags existed); tables and columns the folder does not have are left alone. False
// when a tag could not be added (a read-only folder, say): reads still work, only slower.
bool AddMissingTags(TVardunEngine& engine);
// Removes the Vardun data of a folder (the database and its journal files); other files stay.
void RemoveVardunData(const QString& folder);

} // namespace vardun
