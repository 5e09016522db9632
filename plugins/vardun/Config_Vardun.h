#pragma once
// The Vardun plugin's settings frame: the base pages "General" (here the data folder, the login and
// the departments) and "Conduits", then one page per record kind. While the plugin is connected the
// column choices, field lists, departments and the category mapping come from the data folder;
// reading them writes nothing into Vardun. Saving writes the controls back into the options (the
// dialog then saves the plugin's settings).
#include "Config_Base.h"
#include "Config_ButtonEdit.h"
#include <QListWidget>
#include <QTreeWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;
class TAcctVardun;
class TFrameCategories;

// A list of names with a tick box each, laid out in as many columns as fit.
class TCheckList : public QListWidget {
    Q_OBJECT
public:
    explicit TCheckList(QWidget* parent = nullptr);
    // Replaces the items; an item is ticked when Ticked names it (letter case ignored).
    void Fill(const QStringList& names, const QStringList& ticked);
    QStringList Names() const;
    QStringList TickedNames() const;
};

// Departments with a tick box each and their names beside them; says why when it lists none.
class TDepartmentList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDepartmentList(QWidget* parent = nullptr);
    QString Placeholder;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TConfigVardun : public TConfig {
    Q_OBJECT
public:
    explicit TConfigVardun(QWidget* parent = nullptr);
    ~TConfigVardun() override;

    void LoadFromAccount() override;
    void SaveToAccount() override;

    // The "Only update these fields" boxes enable their own page's list.
    void cbJobCardFieldsClick(QObject* sender);
    void cbFastClientSyncPropertiesEditValueChanged();
    void cbFastSupplierSyncPropertiesEditValueChanged();
    void cbUseVardun68PropertiesEditValueChanged();
    void cbPathButtonClick();

    // Fills List with the kind's columns of Table, upper-cased, ticking those Options names with a
    // value. Vardun errors raise.
    void FillFieldCheckList(const QString& table, TCheckList* list, const QStringList& options);
    // NAME=true per ticked item; a stored line of a name the list does not show stays.
    static void SaveFieldCheckList(const TCheckList* list, QStringList& options);

    // The folder chooser; tests answer here. Arguments: caption, starting folder.
    std::function<QString(const QString&, const QString&)> GetExistingDirectory;

    // General
    TButtonEdit* cbPath;
    QLineEdit* editUser;
    QLineEdit* editPass;
    QCheckBox* cbUseODBC;
    QCheckBox* cbUseVardun68;
    QLineEdit* editProgId;
    QCheckBox* cbCategoryFiltering;
    TDepartmentList* clbActiveCategories;
    QSpinBox* spinTransDelay;
    // Customers
    QComboBox* comboClientKey;
    QCheckBox* cbFastClientSync;
    QCheckBox* cbLockedCustomerInvoice;
    QCheckBox* cbLoadClientContacts;
    QComboBox* comboClientTechNote;
    QPlainTextEdit* memoClientFilter;
    QCheckBox* cbCustomerFields;
    TCheckList* clbCustomerFields;
    // Suppliers
    QComboBox* comboSupplierKey;
    QCheckBox* cbFastSupplierSync;
    QCheckBox* cbLockedBills;
    QCheckBox* cbLoadSupplierContacts;
    QComboBox* comboSupplierTechNote;
    QPlainTextEdit* memoSupplierFilter;
    QCheckBox* cbSupplierFields;
    TCheckList* clbSupplierFields;
    // Maintenance
    QComboBox* comboMaintKey;
    // Cost of Goods Sold
    QComboBox* comboCOGSType;
    QCheckBox* cbCOGSExcludePurchases;
    QCheckBox* cbCOGSExcludeNonStock;
    QCheckBox* cbCOGSExcludeZeroValue;
    QComboBox* comboCOGSSortOrder;
    QCheckBox* cbEmptyProductIsNonStock;
    // Supplier Invoices
    QCheckBox* cbBillAuth;
    QCheckBox* cbMarkBillsAsPosted;
    QCheckBox* cbBillDelivery;
    QCheckBox* cbBillUniquePO;
    QCheckBox* cbOrDetDeptFromJob;
    QCheckBox* cbPostPaymentIfAnyLineMatch;
    QCheckBox* cbAlwaysStripInvoiceNumbersInPayments;
    QPlainTextEdit* memoBillFilter;
    // Job Cards
    QComboBox* comboJobCardVersion;
    QComboBox* comboJobCardEmployee;
    QCheckBox* cbClearCompletedJobCards;
    QCheckBox* cbJobCardLoadDetail;
    QCheckBox* cbJobCardLoadEquipment;
    QCheckBox* cbJobCardLoadTasks;
    QCheckBox* cbLoadServiceJobs;
    QCheckBox* cbLoadContractJobs;
    QCheckBox* cbJobCardFields;
    TCheckList* clbJobCardFields;
    QPlainTextEdit* memoJobCardFilter;
    // Products
    QCheckBox* cbFastProductSync;
    QComboBox* comboProductKey;
    QComboBox* comboProductURL;
    QPlainTextEdit* memoProductFilter;
    QCheckBox* cbProductFields;
    TCheckList* clbProductFields;
    // Invoices
    QCheckBox* cbInvoiceCreateJobs;
    QCheckBox* cbMatchInvoiceCustomer;
    QCheckBox* cbMarkInvoicesAsPosted;
    QCheckBox* cbSingleLineContractInvoices;
    // Receipts
    QCheckBox* cbLoadReceiptCustomer;
    QCheckBox* cbMarkReceiptsAsPosted;
    QCheckBox* cbReceiptCustomerNoCheck;
    // Assignments
    QCheckBox* cbAssignService;
    QCheckBox* cbAssignContract;
    QCheckBox* cbAssignNonJob;
    QLineEdit* editAssignFilter;
    // Shipping Notes
    QCheckBox* cbShipChecks;
    QCheckBox* cbShipAuth;
    QCheckBox* cbShipNewLines;
    // Quotations
    QPlainTextEdit* memoQuotationFilter;
    QCheckBox* cbQuotationFields;
    TCheckList* clbQuotationFields;
    // Employees
    QPlainTextEdit* MemoEmployeeFilter;
    QCheckBox* cbEmployeeFields;
    TCheckList* clbEmployeeFields;
    // Purchases
    QPlainTextEdit* memoOrderFilter;
    // Categories
    QWidget* tsCategories;
    QFrame* pnlAccounts;
    TFrameCategories* FrameCategories;

private:
    TAcctVardun* Plugin() const;
    void BuildGeneralPage();
    void BuildCardPage(bool suppliers);
    void BuildPages();
    // The column drop-downs: choices of the data folder's columns while connected, else free text.
    void LoadColumnChoices(TAcctVardun& p);
    void LoadDepartments(TAcctVardun& p);
    void SaveDepartments(TAcctVardun& p) const;

    // What was filled from the data folder at load time, and so is written back.
    bool m_listsLoaded = false;
    bool m_categoriesLoaded = false;
};
