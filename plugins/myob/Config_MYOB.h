#pragma once
// The MYOB plugin's settings frame: the base pages "General" (here the connection) and "Conduits",
// then one page per topic. Loading fills the controls from the plugin's options and, while the
// plugin is connected, the tax-code and account lists and the category mapping from MYOB; saving
// writes the controls back into the options (the dialog then saves the plugin's settings).
#include "Config_Base.h"
#include "Config_ButtonEdit.h"
#include <QComboBox>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class TAcctMYOB;
class TFrameCategories;

// A drop-down of codes with their descriptions beside them; its text is the chosen code. A value
// that the list does not hold is still offered, so showing and saving never changes it.
class TLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupCombo(QWidget* parent = nullptr);
    // Rows: code, description. Value is chosen afterwards.
    void SetLookup(const QList<QPair<QString, QString>>& rows, const QString& value);
    QString Value() const { return currentText(); }
    // The codes offered, the blank first entry included.
    QStringList Codes() const;
};

class TConfigMYOB : public TConfig {
    Q_OBJECT
public:
    explicit TConfigMYOB(QWidget* parent = nullptr);
    ~TConfigMYOB() override;

    void LoadFromAccount() override;
    void SaveToAccount() override;

    void cxButtonEdit2PropertiesButtonClick(); // the executable's "..."
    void cxButtonEdit1PropertiesButtonClick(); // the data file's "..."
    void EditSQLArchivePropertiesButtonClick(); // the archive folder's "..."
    void cbInvoiceTypePropertiesChange();

    // The file and folder choosers; tests answer here. Arguments: caption, starting folder, filter.
    std::function<QString(const QString&, const QString&, const QString&)> GetOpenFileName;
    std::function<QString(const QString&, const QString&)> GetExistingDirectory;

    // General
    TButtonEdit* editMYOB;
    TButtonEdit* EditPath;
    QLineEdit* editUser;
    QLineEdit* editPass;
    QCheckBox* cbSQLArchive;
    TButtonEdit* EditSQLArchive;
    QCheckBox* cbUseCardID;
    QCheckBox* cbCheckTransactions;
    QDoubleSpinBox* ceDelay;
    QDoubleSpinBox* ceInitSleep;
    TLookupCombo* cbDefaultTaxCode;
    TLookupCombo* cbRoundingTaxCode;
    // Categories / Accounts
    QWidget* tsCategories;
    QComboBox* comboCategories;
    QFrame* pnlAccounts;
    TFrameCategories* FrameCategories;
    // Supplier Bills
    QCheckBox* cbDupPO;
    QCheckBox* cbDupSupInv;
    QPlainTextEdit* memoPurchaseFilter;
    // Invoices
    QLineEdit* editInvoicePrefix;
    QComboBox* cbInvoiceStatus;
    QComboBox* cbInvoiceType;
    QComboBox* cbInvoiceDelivery;
    QLineEdit* editInvoiceCommentID;
    QCheckBox* cbInvoicePO;
    QCheckBox* cbInvoiceSiteAddress;
    QCheckBox* cbInvoiceDefaultPricing;
    QCheckBox* cbTaxInclusive;
    QPlainTextEdit* memoInvoiceFilter;
    // Receipts
    QCheckBox* cbPrepayments;
    TLookupCombo* cbPrepayGLCode;
    TLookupCombo* cbPrepayTaxCode;
    QPlainTextEdit* memoReceiptFilter;
    QLineEdit* editReceiptPrefix;
    // Job Cards
    QComboBox* cbJobType;
    QPlainTextEdit* memoJobCardFilter;
    // Customers
    QPlainTextEdit* memoCustomerFilter;
    QCheckBox* cbCustomerCompanies;
    // Products
    QPlainTextEdit* memoProductFilter;
    // Labour Codes
    QComboBox* cbLabourCodesSource;
    QPlainTextEdit* memoLabourFilter;
    // Scripts
    QPlainTextEdit* memoScriptFilter;

private:
    TAcctMYOB* Plugin() const;
    void BuildGeneralPage();
    void BuildPages();
    bool m_categoriesLoaded = false;
};
