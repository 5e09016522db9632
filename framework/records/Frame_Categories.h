#pragma once
// The category mapping frame: the account each category posts each transaction code to, and the
// deposit account of each payment code's cash receipts. A plugin's settings frame hosts it over the
// plugin's accounts:
//     frame->SetAccount(plugin);
//     frame->LoadCategories(plugin->Categories, accounts.get(), "accountnumber", "accountname",
//                           &plugin->PaymentTypes);
//     ...
//     frame->SaveCategories(plugin->Categories, &plugin->PaymentTypes);
// Saving keeps every stored mapping the grids do not show (a category or payment code the plugin no
// longer lists), so a plain OK never deletes one.
#include "Acct_Base.h"
#include <QFrame>
#include <QStringList>

class QComboBox;
class QStandardItemModel;
class QTableView;
class TAccountLookupDelegate;

class TFrameCategories : public QFrame {
    Q_OBJECT
public:
    // Columns of the account table: the stored name, the shown name, then one account column per
    // transaction code in code order (tcSalesLabour ... tcSalesAsset).
    enum { ColCategory = 0, ColName = 1, ColFirstAccount = 2, ColumnCount = ColFirstAccount + TransactionCodeCount };
    // Columns of the payment-type table.
    enum { ColPayType = 0, ColPayName = 1, ColPayAccount = 2 };

    explicit TFrameCategories(QWidget* parent = nullptr);
    ~TFrameCategories() override;

    TAccount* Account() const { return m_account; }
    void SetAccount(TAccount* account) { m_account = account; }

    // Fills both grids. Accounts (not kept) lists the accounts the cells may take, by KeyField with
    // DisplayField beside it; without rows the cells take free text. PayTypeAccounts: payment code =
    // account lines, or nullptr when the plugin keeps none. A plugin error raises.
    void LoadCategories(TConduitCategories& categories, TDataSet* accounts, const QString& keyField,
                        const QString& displayField, const QStringList* payTypeAccounts);
    // Writes the grids back; categories and payment codes without a row keep what they held.
    void SaveCategories(TConduitCategories& categories, QStringList* payTypeAccounts) const;
    // Shows the band of the entry chosen in cbAccounts.
    void cxComboBox1PropertiesChange();

    bool PayTypesLoaded() const { return m_payTypesLoaded; }
    // The column of a transaction code in the account table.
    static int AccountColumn(TTransactionCode code) { return ColFirstAccount + int(code); }

    QComboBox* cbAccounts = nullptr;
    QTableView* gridAccounts = nullptr;
    QTableView* gridPayTypes = nullptr;
    QStandardItemModel* memAccounts = nullptr;
    QStandardItemModel* memPayTypes = nullptr;

private:
    void AppendCategoryRow(const QString& category, const QString& name, const TConduitCategory* values,
                           bool isDefault);

    TAccount* m_account = nullptr;
    bool m_payTypesLoaded = false;
    TAccountLookupDelegate* m_lookup = nullptr;
    TAccountLookupDelegate* m_roundingLookup = nullptr;
};
