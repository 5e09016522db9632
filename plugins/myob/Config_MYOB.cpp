/*
 * Builds and runs the MYOB settings form: a general page plus one page per kind of record, with
 * each control bound to a TMyobOptions field. Bindings pairs every control with a member pointer.
 * LoadFromAccount shows each option through Show, and SaveToAccount writes it back through Take;
 * both visit the variant, so the option's type picks the conversion. When the plugin is connected,
 * tax codes and accounts are read from the company file into TLookupCombo lists and the category
 * mapping frame. Otherwise the categories page is hidden and each lookup shows only its stored
 * value.
 */
#include "Config_MYOB.h"
#include "Acct_MYOB.h"
#include "Conduit_GLCode.h"
#include "Conduit_TaxCode.h"
#include "Config_Form.h"
#include "Format.h"
#include "Frame_Categories.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <variant>

TConfig* TAcctMYOB::CreateConfigFrame(QWidget* owner)
{
    return new TConfigMYOB(owner);
}

namespace {

using namespace ConfigForm;

// Creates a named drop-down with fixed entries; an int binding stores the entry's index.
QComboBox* FixedList(QWidget* parent, const char* name, const QStringList& entries)
{
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(entries);
    return combo;
}

// Adds a named check box spanning the page's width.
QCheckBox* AddCheck(TPage& page, const char* name, const QString& caption)
{
    auto* box = Named(new QCheckBox(caption, page.Widget), name);
    page.AddWide(box);
    return box;
}

// Adds a named multi-line filter box under its caption.
QPlainTextEdit* AddFilter(TPage& page, const char* name, const QString& caption)
{
    auto* memo = Memo(page.Widget, name);
    page.AddMemo(caption, memo);
    return memo;
}

// The folder part of a path, "/" or "\" as separator; empty when it has none.
QString FolderOf(const QString& path)
{
    // The last separator of either kind counts: "a/b\c.exe" gives "a/b", and "c.exe" gives an
    // empty folder.
    const int at = int(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return at < 0 ? QString() : path.left(at);
}

using O = TMyobOptions;
using TField = std::variant<QString O::*, bool O::*, int O::*, double O::*>;

// One control bound to one option. The kind of control and of option pick how it shows and takes
// the value: a drop-down bound to a number is its entry's index, one bound to a text its entry's code.
struct TBinding {
    // The widget the option is shown in; its class decides how Show and Take treat it.
    QWidget* Control;
    // Pointer to the bound member of TMyobOptions; its type picks the branch of Show and Take.
    TField Field;
    QStringList Codes = {}; // the code of each entry; a code not listed shows the last entry
    bool Nearest = false; // an index outside the list shows its nearest entry
};

// In the order of the pages.
std::vector<TBinding> Bindings(const TConfigMYOB& f)
{
    // The list is rebuilt on each load and save from the form's current controls, so it is only
    // valid after BuildGeneralPage and BuildPages. A Codes list gives the stored code of each
    // entry: entry 1 of cbInvoiceStatus, "Sales Order", stores "OR". Entries marked Nearest clamp
    // a stored index to their list.
    return {
        {f.editMYOB->Edit, &O::Application},
        {f.EditPath->Edit, &O::DataFile},
        {f.editUser, &O::UserName},
        {f.editPass, &O::Password},
        {f.cbSQLArchive, &O::SQLArchiveEnabled},
        {f.EditSQLArchive->Edit, &O::SQLArchivePath},
        {f.cbUseCardID, &O::UseCardID},
        {f.cbCheckTransactions, &O::CheckTransactions},
        {f.ceDelay, &O::PostingDelay},
        {f.ceInitSleep, &O::SleepCount},
        {f.cbDefaultTaxCode, &O::DefaultTaxCode},
        {f.cbRoundingTaxCode, &O::RoundingTaxCode},
        {f.comboCategories, &O::CategoryMapping},
        {f.cbDupPO, &O::CheckDuplicatePurchaseOrder},
        {f.cbDupSupInv, &O::CheckDuplicateSupplierInvoice},
        {f.memoPurchaseFilter, &O::PurchaseFilter},
        {f.editInvoicePrefix, &O::InvoiceNumberPrefix},
        {f.cbInvoiceStatus, &O::InvoiceStatus, {QStringLiteral("Q"), QStringLiteral("OR"), QStringLiteral("I")}},
        {f.cbInvoiceType, &O::InvoiceType, {}, true},
        {f.cbInvoiceDelivery,
         &O::InvoiceDelivery,
         {QStringLiteral("P"), QStringLiteral("E"), QStringLiteral("B"), QStringLiteral("A")}},
        {f.editInvoiceCommentID, &O::InvoiceDescriptionID},
        {f.cbInvoicePO, &O::ImportCustomerPO},
        {f.cbInvoiceSiteAddress, &O::InvoiceSiteAddress},
        {f.cbInvoiceDefaultPricing, &O::InvoiceDefaultPricing},
        {f.cbTaxInclusive, &O::TaxInclusive},
        {f.memoInvoiceFilter, &O::InvoiceFilter},
        {f.cbPrepayments, &O::PrepaymentsEnabled},
        {f.cbPrepayGLCode, &O::PrepaymentsGLCode},
        {f.cbPrepayTaxCode, &O::PrepaymentsTaxCode},
        {f.memoReceiptFilter, &O::ReceiptFilter},
        {f.editReceiptPrefix, &O::ReceiptPrefix},
        {f.cbJobType, &O::JobType},
        {f.memoJobCardFilter, &O::JobCardFilter},
        {f.memoCustomerFilter, &O::CustomerFilter},
        {f.cbCustomerCompanies, &O::CustomersAreCompanies},
        {f.memoProductFilter, &O::ProductFilter},
        {f.cbLabourCodesSource, &O::LabourSource, {}, true},
        {f.memoLabourFilter, &O::LabourFilter},
        {f.memoScriptFilter, &O::ScriptFilter},
    };
}

// The control shows Value.
template <class T>
void Show(const TBinding& b, const T& value)
{
    // Dispatch goes by the option's type first and the control's class second. The casts rely on
    // each binding pairing them as Bindings does, for example a bool with a check box.
    QWidget* c = b.Control;
    if constexpr (std::is_same_v<T, bool>) {
        qobject_cast<QCheckBox*>(c)->setChecked(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            edit->setText(value);
            // A value longer than its box (a long password) shows from its first character.
            edit->setCursorPosition(0);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) {
            memo->setPlainText(value);
        } else if (auto* lookup = qobject_cast<TLookupCombo*>(c)) {
            lookup->SetLookup({}, value); // the company file's list follows while connected
        } else {
            // A code outside the list shows the last entry: an InvoiceStatus of "X" shows
            // "Invoice", and saving then stores "I".
            const int at = int(b.Codes.indexOf(value));
            qobject_cast<QComboBox*>(c)->setCurrentIndex(at < 0 ? int(b.Codes.size()) - 1 : at);
        }
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(c)) {
        spin->setValue(value);
    } else if constexpr (std::is_same_v<T, int>) {
        auto* combo = qobject_cast<QComboBox*>(c);
        // With Nearest, a stored index is clamped, so 7 on a three-entry list shows entry 2.
        // Without it, an index outside the list leaves nothing selected.
        combo->setCurrentIndex(b.Nearest ? qBound(0, value, combo->count() - 1) : value);
    }
}

// Value becomes what the control holds.
template <class T>
void Take(const TBinding& b, T& value)
{
    // Reverses Show, with the same dispatch by option type and then control class.
    QWidget* c = b.Control;
    if constexpr (std::is_same_v<T, bool>) {
        value = qobject_cast<QCheckBox*>(c)->isChecked();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (auto* edit = qobject_cast<QLineEdit*>(c))
            value = edit->text();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(c))
            value = MemoText(memo); // a settings value holds one line: the filter is one condition
        else if (auto* lookup = qobject_cast<TLookupCombo*>(c))
            value = lookup->Value();
        else
            value = b.Codes.value(qobject_cast<QComboBox*>(c)->currentIndex(), b.Codes.constLast());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(c)) {
        // For an int option the conversion drops the fraction, so 2.75 is stored as 2.
        value = T(spin->value());
    } else if constexpr (std::is_same_v<T, int>) {
        // A stored value outside the list selects nothing and stays as it was.
        const int index = qobject_cast<QComboBox*>(c)->currentIndex();
        if (index >= 0)
            value = index;
    }
}
} // namespace

// ---- TLookupCombo ----------------------------------------------------------------------------------

TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent)
{
    // The popup is a headerless tree, so each entry can show its code and description side by
    // side.
    auto* view = new QTreeView(this);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setAllColumnsShowFocus(true);
    setView(view);
    // Two columns: the code, which the closed box shows, and its description.
    setModel(new QStandardItemModel(0, 2, this));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
}

// Refills the list with a blank entry first, then Value as its own entry when it is not blank and
// not among Rows, then Rows. The entry equal to Value becomes current. With rows GST and FRE and
// value "N-T", the list is "", "N-T", GST, FRE, with entry 1 current. An empty Value selects the
// blank entry, and a stored code stays in the list when the company file lacks it.
void TLookupCombo::SetLookup(const QList<QPair<QString, QString>>& rows, const QString& value)
{
    auto* model = static_cast<QStandardItemModel*>(this->model());
    model->removeRows(0, model->rowCount());
    QList<QPair<QString, QString>> entries{{QString(), QString()}};
    bool found = value.isEmpty();
    for (const auto& row : rows)
        found = found || row.first == value;
    if (!found)
        entries.append({value, QString()});
    entries += rows;
    int current = 0;
    for (const auto& entry : entries) {
        if (entry.first == value)
            current = model->rowCount();
        model->appendRow({new QStandardItem(entry.first), new QStandardItem(entry.second)});
    }
    setModelColumn(0);
    setCurrentIndex(current);
    auto* tree = static_cast<QTreeView*>(view());
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    // The code column is at least 80 pixels wide, and the popup is at least as wide as both
    // columns plus a margin.
    tree->setColumnWidth(0, qMax(80, tree->columnWidth(0) + 8));
    tree->setMinimumWidth(tree->columnWidth(0) + tree->columnWidth(1) + 24);
}

// Returns the codes in list order, the blank first entry included.
QStringList TLookupCombo::Codes() const
{
    QStringList codes;
    for (int i = 0; i < count(); ++i)
        codes << itemText(i);
    return codes;
}

// ---- TConfigMYOB -----------------------------------------------------------------------------------

TConfigMYOB::TConfigMYOB(QWidget* parent) : TConfig(parent)
{
    setObjectName(QStringLiteral("ConfigMYOB"));
    // The button handlers open their dialogs through these callables, so any replacement put in
    // them is used instead.
    GetOpenFileName = [this](const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, folder, filter);
    };
    GetExistingDirectory = [this](const QString& caption, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, caption, folder);
    };
    // Every bound control is created here, before any load or save reads them through Bindings.
    BuildGeneralPage();
    BuildPages();
}

TConfigMYOB::~TConfigMYOB() = default;

void TConfigMYOB::BuildGeneralPage()
{
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setColumnMinimumWidth(0, 150);
    TPage page{Panel1, grid};

    editMYOB = Named(new TButtonEdit(Panel1), "editMYOB");
    page.Add(QStringLiteral("MYOB Executable"), editMYOB);
    EditPath = Named(new TButtonEdit(Panel1), "EditPath");
    page.Add(QStringLiteral("MYOB Data File"), EditPath);
    editUser = Named(new QLineEdit(Panel1), "editUser");
    page.Add(QStringLiteral("User Name"), editUser);
    editPass = Named(new QLineEdit(Panel1), "editPass");
    editPass->setEchoMode(QLineEdit::Password);
    editPass->setStyleSheet(QStringLiteral("lineedit-password-character: 35")); // "#"
    page.Add(QStringLiteral("Password"), editPass);

    cbSQLArchive = Named(new QCheckBox(QStringLiteral("Archive SQL ?"), Panel1), "cbSQLArchive");
    EditSQLArchive = Named(new TButtonEdit(Panel1), "EditSQLArchive");
    auto* archive = new QHBoxLayout;
    archive->addWidget(Caption(QStringLiteral("Path"), EditSQLArchive, Panel1));
    archive->addWidget(EditSQLArchive, 1);
    // The check box takes the caption column and the path row takes the field column, sharing one
    // grid row.
    grid->addWidget(cbSQLArchive, page.Rows, 0);
    grid->addLayout(archive, page.Rows++, 1);

    cbUseCardID = AddCheck(page, "cbUseCardID", QStringLiteral("Use Card ID's to identify records"));
    cbCheckTransactions = AddCheck(page, "cbCheckTransactions",
                                   QStringLiteral("Double Check Invoices && Bills after posting"));

    // Lays out a wait in seconds, from 0 to 3600, as a caption, a spin box and trailing text on
    // one grid row.
    auto waitRow = [&](QDoubleSpinBox* spin, const QString& before, const QString& after) {
        spin->setRange(0, 3600);
        spin->setFixedWidth(80);
        auto* row = new QHBoxLayout;
        row->addWidget(spin);
        row->addWidget(new QLabel(after, Panel1));
        row->addStretch(1);
        grid->addWidget(Caption(before, spin, Panel1), page.Rows, 0);
        grid->addLayout(row, page.Rows++, 1);
    };
    ceDelay = Named(new QDoubleSpinBox(Panel1), "ceDelay");
    ceDelay->setDecimals(2);
    ceDelay->setSingleStep(0.5);
    waitRow(ceDelay, QStringLiteral("After Posting, wait"), QStringLiteral("seconds before checking Results "));
    ceInitSleep = Named(new QDoubleSpinBox(Panel1), "ceInitSleep");
    // The two waits read alike, one under the other; this one is kept in whole seconds.
    ceInitSleep->setDecimals(2);
    waitRow(ceInitSleep, QStringLiteral("After Startup, wait"), QStringLiteral("seconds before checking Version"));

    // Both tax code lists start empty; LoadFromAccount fills them from the company file when
    // connected.
    cbDefaultTaxCode = Named(new TLookupCombo(Panel1), "cbDefaultTaxCode");
    cbRoundingTaxCode = Named(new TLookupCombo(Panel1), "cbRoundingTaxCode");
    auto* taxes = new QHBoxLayout;
    taxes->addWidget(cbDefaultTaxCode);
    taxes->addSpacing(16);
    taxes->addWidget(Caption(QStringLiteral("Rounding Tax Code"), cbRoundingTaxCode, Panel1));
    taxes->addWidget(cbRoundingTaxCode);
    taxes->addStretch(1);
    grid->addWidget(Caption(QStringLiteral("Default Tax Code"), cbDefaultTaxCode, Panel1), page.Rows, 0);
    grid->addLayout(taxes, page.Rows++, 1);

    auto* note = new QLabel(
        QStringLiteral("The company file is opened by the MYOB driver built into this program, as the user named "
                       "here when the file lists users. One program at a time holds a company file: while another "
                       "has it open, it cannot be opened here."),
        Panel1);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    // The stretching row above pushes the note to the bottom of the page, where it spans both
    // columns.
    grid->setRowStretch(page.Rows++, 1);
    grid->addWidget(note, page.Rows++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // editMYOB's button picks a program, EditPath's picks a data file, and the archive button
    // picks a folder.
    connect(editMYOB->Button, &QToolButton::clicked, this, &TConfigMYOB::cxButtonEdit2PropertiesButtonClick);
    connect(EditPath->Button, &QToolButton::clicked, this, &TConfigMYOB::cxButtonEdit1PropertiesButtonClick);
    connect(EditSQLArchive->Button, &QToolButton::clicked, this, &TConfigMYOB::EditSQLArchivePropertiesButtonClick);
}

void TConfigMYOB::BuildPages()
{
    // The categories page is laid out by hand: the mapping choice on row 0, and the accounts frame
    // on row 1, which takes the spare height.
    TPage categories = NewPage(pcConfig, "tsCategories", QStringLiteral("Categories / Accounts"));
    tsCategories = categories.Widget;
    // The mapping is stored as the entry's index: 0 for Nothing, 1 for Jobs, 2 for Categories.
    comboCategories = FixedList(tsCategories, "comboCategories",
                                {QStringLiteral("Nothing"), QStringLiteral("Jobs"), QStringLiteral("Categories")});
    auto* mapping = new QHBoxLayout;
    mapping->addWidget(comboCategories);
    mapping->addStretch(1);
    categories.Grid->addWidget(Caption(QStringLiteral("Map Categories to"), comboCategories, tsCategories), 0, 0);
    categories.Grid->addLayout(mapping, 0, 1);
    pnlAccounts = Named(new QFrame(tsCategories), "pnlAccounts");
    auto* accounts = new QVBoxLayout(pnlAccounts);
    accounts->setContentsMargins(0, 0, 0, 0);
    FrameCategories = new TFrameCategories(pnlAccounts);
    accounts->addWidget(FrameCategories);
    categories.Grid->addWidget(pnlAccounts, 1, 0, 1, 2);
    categories.Grid->setRowStretch(1, 1);
    categories.Grid->setColumnStretch(1, 1);

    TPage bills = NewPage(pcConfig, "tsBills", QStringLiteral("Supplier Bills"));
    cbDupPO = AddCheck(bills, "cbDupPO", QStringLiteral("Disallow Duplicate Purchase Order Numbers"));
    cbDupSupInv = AddCheck(bills, "cbDupSupInv", QStringLiteral("Disallow Duplicate Supplier Invoice Numbers"));
    memoPurchaseFilter = AddFilter(bills, "memoPurchaseFilter", QStringLiteral("Purchases Filter"));
    bills.End();

    TPage invoices = NewPage(pcConfig, "tsInvoices", QStringLiteral("Invoices"));
    editInvoicePrefix = Named(new QLineEdit(invoices.Widget), "editInvoicePrefix");
    // The edit box limits prefixes to eight characters.
    editInvoicePrefix->setMaxLength(8);
    editInvoicePrefix->setFixedWidth(120);
    invoices.Add(QStringLiteral("Invoice Prefix"), editInvoicePrefix);
    // The status is stored as a code: Q, OR or I, in entry order.
    cbInvoiceStatus = FixedList(
        invoices.Widget, "cbInvoiceStatus",
        {QStringLiteral("Quotation"), QStringLiteral("Sales Order"), QStringLiteral("Invoice")});
    cbInvoiceStatus->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    invoices.Add(QStringLiteral("Invoice Status"), cbInvoiceStatus);
    // The invoice type is stored as an index, and a stored index outside the list is clamped to
    // it.
    cbInvoiceType = FixedList(
        invoices.Widget, "cbInvoiceType",
        {QStringLiteral("Service Invoice"), QStringLiteral("Item Invoice"), QStringLiteral("Time Billing Invoice")});
    cbInvoiceType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    invoices.Add(QStringLiteral("Invoice Type"), cbInvoiceType);
    // Delivery codes P, E, B and A follow the entries in order.
    cbInvoiceDelivery = FixedList(invoices.Widget, "cbInvoiceDelivery",
                                  {QStringLiteral("To be Printed"), QStringLiteral("To be Emailed"),
                                   QStringLiteral("To be Printed and Emailed"),
                                   QStringLiteral("Already Printed or Sent")});
    cbInvoiceDelivery->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    invoices.Add(QStringLiteral("Delivery Status"), cbInvoiceDelivery);
    editInvoiceCommentID = Named(new QLineEdit(invoices.Widget), "editInvoiceCommentID");
    editInvoiceCommentID->setFixedWidth(160);
    invoices.Add(QStringLiteral("Comment Item ID"), editInvoiceCommentID);
    cbInvoicePO = AddCheck(invoices, "cbInvoicePO", QStringLiteral("Import Customer Purchase Order Numbers"));
    cbInvoiceSiteAddress = AddCheck(invoices, "cbInvoiceSiteAddress", QStringLiteral("Use Site Address on Invoice"));
    cbInvoiceDefaultPricing = AddCheck(invoices, "cbInvoiceDefaultPricing",
                                       QStringLiteral("Force Current Inventory Pricing"));
    cbTaxInclusive = AddCheck(invoices, "cbTaxInclusive", QStringLiteral("Is Tax Inclusive"));
    memoInvoiceFilter = AddFilter(invoices, "memoInvoiceFilter", QStringLiteral("Invoices Filter"));
    invoices.End();
    // Changing the type re-evaluates whether forced pricing can be set.
    connect(cbInvoiceType, &QComboBox::currentIndexChanged, this, [this] { cbInvoiceTypePropertiesChange(); });

    TPage receipts = NewPage(pcConfig, "tsReceipts", QStringLiteral("Receipts"));
    cbPrepayments = AddCheck(receipts, "cbPrepayments",
                             QStringLiteral("Allow Prepayments (payments without invoice number)"));
    cbPrepayGLCode = Named(new TLookupCombo(receipts.Widget), "cbPrepayGLCode");
    cbPrepayGLCode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    receipts.Add(QStringLiteral("Allocation Code for Prepayments"), cbPrepayGLCode);
    cbPrepayTaxCode = Named(new TLookupCombo(receipts.Widget), "cbPrepayTaxCode");
    cbPrepayTaxCode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    receipts.Add(QStringLiteral("Tax Code for Prepayments"), cbPrepayTaxCode);
    editReceiptPrefix = Named(new QLineEdit(receipts.Widget), "editReceiptPrefix");
    editReceiptPrefix->setMaxLength(8);
    editReceiptPrefix->setFixedWidth(120);
    receipts.Add(QStringLiteral("Receipt Prefix"), editReceiptPrefix);
    memoReceiptFilter = AddFilter(receipts, "memoReceiptFilter", QStringLiteral("Receipts Filter"));
    receipts.End();

    TPage jobs = NewPage(pcConfig, "tsJobCards", QStringLiteral("Job Cards"));
    // The job type is stored as the entry's index, 0 to 3.
    cbJobType = FixedList(
        jobs.Widget, "cbJobType",
        {QStringLiteral("Job"), QStringLiteral("Quotation"), QStringLiteral("Sales Order"), QStringLiteral("Invoice")});
    cbJobType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    jobs.Add(QStringLiteral("Create Jobs as"), cbJobType);
    memoJobCardFilter = AddFilter(jobs, "memoJobCardFilter", QStringLiteral("Job Cards Filter"));
    jobs.End();

    TPage customers = NewPage(pcConfig, "tsCustomers", QStringLiteral("Customers"));
    cbCustomerCompanies = AddCheck(customers, "cbCustomerCompanies",
                                   QStringLiteral("Create All Customers as Company Cards"));
    memoCustomerFilter = AddFilter(customers, "memoCustomerFilter", QStringLiteral("Customer Filter"));
    customers.End();

    TPage products = NewPage(pcConfig, "tsProducts", QStringLiteral("Products"));
    memoProductFilter = AddFilter(products, "memoProductFilter", QStringLiteral("Products Filter"));
    products.End();

    TPage labour = NewPage(pcConfig, "tsLabourCodes", QStringLiteral("Labour Codes"));
    // Stored as an index clamped to the list: 0 for Items, 1 for Activities.
    cbLabourCodesSource = FixedList(labour.Widget, "cbLabourCodesSource",
                                    {QStringLiteral("Items"), QStringLiteral("Activities")});
    cbLabourCodesSource->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labour.Add(QStringLiteral("Labour Codes are"), cbLabourCodesSource);
    memoLabourFilter = AddFilter(labour, "memoLabourFilter", QStringLiteral("Labour Codes Filter"));
    labour.End();

    TPage scripts = NewPage(pcConfig, "tsScripts", QStringLiteral("Scripts"));
    memoScriptFilter = AddFilter(scripts, "memoScriptFilter", QStringLiteral("Scripts Filter"));
    scripts.End();
}

// Null when the form's account is not an MYOB plugin; load and save then do only the base work.
TAcctMYOB* TConfigMYOB::Plugin() const
{
    return dynamic_cast<TAcctMYOB*>(Account());
}

void TConfigMYOB::LoadFromAccount()
{
    TConfig::LoadFromAccount();
    TAcctMYOB* p = Plugin();
    if (!p)
        return;
    // Cleared first so that, when the load stops before the mapping is shown, SaveToAccount leaves
    // the stored mapping alone.
    m_categoriesLoaded = false;
    TMyobOptions& options = *p;
    // Each binding's option is read through its member pointer and shown in its control.
    for (const TBinding& b : Bindings(*this))
        std::visit([&](auto field) { Show(b, options.*field); }, b.Field);
    // Stored on, but a service invoice has no prices to force.
    cbInvoiceTypePropertiesChange();
    FrameCategories->SetAccount(p);

    // Without a connection, each lookup keeps only its stored value, which Show set through
    // SetLookup with no rows, and the categories tab is hidden.
    if (!p->Connected()) {
        pcConfig->setTabVisible(pcConfig->indexOf(tsCategories), false);
        return;
    }

    QList<QPair<QString, QString>> taxCodes;
    // Each tax code row is loaded into a TTaxCode to get its code and description, and the same
    // list feeds all three tax code lookups. A null data set leaves them with only their stored
    // values.
    if (const std::unique_ptr<TDataSet> rows = p->getDataSet(TTaxCode::StaticClass(), QString())) {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            TTaxCode code(nullptr, caTarget);
            p->LoadItem(rows.get(), &code);
            taxCodes.append({code.CodeID, code.Description});
        }
    }
    cbDefaultTaxCode->SetLookup(taxCodes, p->DefaultTaxCode);
    cbRoundingTaxCode->SetLookup(taxCodes, p->RoundingTaxCode);
    cbPrepayTaxCode->SetLookup(taxCodes, p->PrepaymentsTaxCode);

    const std::unique_ptr<TDataSet> accounts = p->getDataSet(TGLCode::StaticClass(), QString());
    QList<QPair<QString, QString>> accountList;
    if (accounts) {
        for (accounts->First(); !accounts->Eof(); accounts->Next())
            accountList.append({accounts->FieldByName(QStringLiteral("accountnumber"))->AsString(),
                                accounts->FieldByName(QStringLiteral("accountname"))->AsString()});
        // Rewound so that LoadCategories reads the accounts from their first row.
        accounts->First();
    }
    cbPrepayGLCode->SetLookup(accountList, p->PrepaymentsGLCode);
    // Keyed by the account number: the writers read the stored value as one.
    FrameCategories->LoadCategories(p->Categories, accounts.get(), QStringLiteral("accountnumber"),
                                    QStringLiteral("accountname"), &p->PaymentTypes);
    m_categoriesLoaded = true;
}

// Writes every bound control back into the options; unlike the load, this needs no connection.
void TConfigMYOB::SaveToAccount()
{
    TConfig::SaveToAccount();
    TAcctMYOB* p = Plugin();
    if (!p)
        return;
    TMyobOptions& options = *p;
    for (const TBinding& b : Bindings(*this))
        std::visit([&](auto field) { Take(b, options.*field); }, b.Field);
    // Only a mapping that was shown is written back.
    if (p->Connected() && m_categoriesLoaded)
        FrameCategories->SaveCategories(p->Categories, &p->PaymentTypes);
}

void TConfigMYOB::cxButtonEdit2PropertiesButtonClick()
{
    // The dialog opens in the folder of the current path. A cancelled dialog returns an empty
    // text, which leaves the path as it was.
    const QString chosen = GetOpenFileName(QStringLiteral("MYOB Executable"), FolderOf(editMYOB->text()),
                                           QStringLiteral("Programs (*.exe)"));
    if (!chosen.isEmpty())
        editMYOB->setText(chosen);
}

void TConfigMYOB::cxButtonEdit1PropertiesButtonClick()
{
    // Opens in the current data file's folder; a cancel keeps the path.
    const QString chosen = GetOpenFileName(QStringLiteral("MYOB Data File"), FolderOf(EditPath->text()),
                                           QStringLiteral("MYOB Data Files (*.myo *.prm *.dat)"));
    if (!chosen.isEmpty())
        EditPath->setText(chosen);
}

void TConfigMYOB::EditSQLArchivePropertiesButtonClick()
{
    // Opens on the current archive folder; a cancel keeps it.
    const QString chosen = GetExistingDirectory(QStringLiteral("SQL Archive Folder"), EditSQLArchive->text());
    if (!chosen.isEmpty())
        EditSQLArchive->setText(chosen);
}

void TConfigMYOB::cbInvoiceTypePropertiesChange()
{
    // Index 0 is the service invoice, where forced pricing is unchecked and disabled; the other
    // two types enable it.
    const bool pricing = cbInvoiceType->currentIndex() > 0;
    if (!pricing)
        cbInvoiceDefaultPricing->setChecked(false);
    cbInvoiceDefaultPricing->setEnabled(pricing);
}
