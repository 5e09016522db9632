#pragma once
// A conduit: one kind of record between the two plugins, with the pairs of the last reload.
#include "Acct_Base_Item.h"
#include <QImage>
#include <array>
#include <deque>
#include <vector>

class TConduit : public TBaseClass {
    TW_CLASS(TConduitClassInfo)
public:
    TConduit(TAccount* source, TAccount* target);
    ~TConduit() override;

    QVariant CallMethod(void* instance, const QString& classType, const QString& methodName,
                        QVariantList& params) override;
    void AddScriptFunctions(TScript* script) override;

    // Class functions, answered by the class reference.
    TConduitItemClass ItemClass() const { return ClassType()->ItemClass(); }
    bool HasDisplayValue() const { return ClassType()->HasDisplayValue(); }
    bool HasDisplayDate() const { return ClassType()->HasDisplayDate(); }

    // The conduit's record-filter frame; none in the base.
    virtual TFilterBase* CreateFilterFrame(QWidget* owner);
    // The conduit's own test of a loaded record; true in the base.
    virtual bool AcceptItem(TConduitItem* item);

    TAccount* Account(TConduitAccount side) const { return m_accounts[side]; }
    const QString& Filter(TConduitAccount side) const { return m_filters[side]; }
    void SetFilter(TConduitAccount side, const QString& text) { m_filters[side] = text; }

    int PairCount() const { return int(m_pairs.size()); }
    TConduitItemPair* Pair(int index) const; // nullptr when out of range
    TConduitItem* PairItem(TConduitAccount side, int index) const;
    quint8 UserAction(int index) const;
    void SetUserAction(int index, quint8 value);
    bool Process(int index) const;
    void SetProcess(int index, bool value);
    // First pair whose record on Side has exactly this KeyData; -1 when none.
    int IndexOfKey(TConduitAccount side, const QString& key) const;
    // Appends a new pair and returns its record on Side, whose KeyData is Key.
    TConduitItem* AddPair(TConduitAccount side, const QString& key);
    void RemovePair(int index); // frees the pair
    void ClearPairs();

    // "<display name> : <msg>" to OnLog.
    void Log(const QString& msg);
    void Progress(TConduitAccount side, int total, int position, const QString& msg);
    // The picture named after the record class; a null image when there is none.
    QImage GetBitmap() const;

    // Reload: both sides scanned, every pair given its default user action (Acct_Base_Scan.cpp).
    void Load();
    // Posts the ticked pairs (Acct_Base_Post.cpp).
    void Post();

    TDebugEvent OnLog;
    TProgressEvent OnProgress;

private:
    std::array<TAccount*, 2> m_accounts;
    std::array<QString, 2> m_filters;
    // A post takes its pairs from the front, one at a time.
    std::deque<std::unique_ptr<TConduitItemPair>> m_pairs;
};

// The default user action of a pair from its two records' actions and versions.
quint8 DefaultUserAction(const TConduitItem& source, const TConduitItem& target);
quint8 DefaultUserAction(TConduitAction sourceAction, const QVariant& sourceVersion, TConduitAction targetAction,
                         const QVariant& targetVersion);
