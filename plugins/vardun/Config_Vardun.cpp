/*
 * Builds the Vardun plugin's settings pages and moves options between them and the plugin, which
 * serves as its own options object. Plain controls are bound one option each through load/save
 * closure pairs (Bindings). Column drop-downs (ColumnChoices) and "only update these fields" lists
 * (FieldLists) have tables of their own, and they offer a table's columns only while the plugin is
 * connected. LoadFromAccount records in two flags whether the field lists, departments and
 * categories were filled. SaveToAccount writes those back only when the flags are set, and
 * TickedLines keeps stored entries the form never showed, so saving after a disconnected load
 * leaves the stored lists as they were.
 */
#include "Config_Vardun.h"
#include "Acct_Vardun.h"
#include "Conduit_CategoryCode.h"
#include "Conduit_GLCode.h"
#include "Config_Form.h"
#include "Format.h"
#include "Frame_Categories.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// A new frame parented to owner; it shows the plugin's options only once LoadFromAccount runs.
TConfig* TAcctVardun::CreateConfigFrame(QWidget* owner)
{
    return new TConfigVardun(owner);
}

namespace {

using namespace ConfigForm;

QCheckBox* Box(QWidget* parent, const char* name, const QString& text)
{
    return Named(new QCheckBox(text, parent), name);
}

// A drop-down beside its caption; all of one width, so that the pages line up.
QComboBox* Choice(QWidget* parent, const char* name)
{
    // A fixed width of 200, matching the user and program ID boxes.
    auto* combo = Named(new QComboBox(parent), name);
    combo->setFixedWidth(200);
    combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return combo;
}

// A settings value holds one line: a filter typed over several lines is one condition.
// Fills a column drop-down. A fixed list still offers a stored name it does not hold, so that
// showing and saving never changes it; Blank adds an empty first entry (no column).
void SetChoices(QComboBox* combo, const QStringList& names, const QString& value, bool fixed, bool blank = false)
{
    // Editable only when the names are not fixed, so free text is possible only then.
    combo->clear();
    combo->setEditable(!fixed);
    if (fixed && blank)
        combo->addItem(QString());
    combo->addItems(names);
    // An editable box shows the stored text as it stands, with no matching against the list.
    if (!fixed) {
        combo->setEditText(value);
        return;
    }
    // Matching is case-insensitive on the trimmed value, and the first match wins: a stored "
    // custid " selects "CUSTID".
    int index = -1;
    for (int i = 0; i < combo->count() && index < 0; ++i)
        if (combo->itemText(i).compare(value.trimmed(), Qt::CaseInsensitive) == 0)
            index = i;
    // With a blank first entry, an empty value matches that entry at index 0. Without one, an
    // empty value leaves index −1, so nothing is selected.
    if (index < 0 && !value.trimmed().isEmpty()) {
        combo->addItem(value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// The column a drop-down names; the stored spelling when it names the same column.
QString ChosenColumn(const QComboBox* combo, const QString& stored)
{
    // A shown "CUSTID" with a stored "CustId" returns "CustId", so a save without a change keeps
    // the stored spelling.
    const QString text = combo->currentText();
    return text.trimmed().compare(stored.trimmed(), Qt::CaseInsensitive) == 0 ? stored : text;
}

QStringList Upper(QStringList names)
{
    for (QString& name : names)
        name = name.toUpper();
    return names;
}

// The columns of a table, read from a selection that can hold no row: it queues nothing, marks
// nothing and takes no lock. A Vardun error raises.
QStringList ColumnsOf(TAcctVardun& p, const QString& table)
{
    QStringList names;
    const std::unique_ptr<TDataSet> rows = p.ScanView(table, QStringLiteral(".f."), QString());
    // Names are trimmed, since the server may pad them.
    for (int i = 0; i < rows->FieldCount(); ++i)
        names << rows->Fields(i)->FieldName().trimmed();
    return names;
}

// Name=true per ticked name. Stored lines keep their order, and a name the list does not show
// (a department or column Vardun no longer has) keeps its line, so a plain OK changes nothing.
QStringList TickedLines(const QStringList& stored, const QStringList& shown, const QStringList& ticked)
{
    // Case-insensitive; gives the first index, or −1.
    auto find = [](const QStringList& names, const QString& name) {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    QStringList lines;
    QStringList written;
    // Stored lines the form did not show are kept verbatim. Shown names are written once, with the
    // ticked spelling and "=true". Shown but unticked names and repeats are dropped.
    for (const QString& line : stored) {
        const QString name = NameOfLine(line).trimmed();
        if (find(shown, name) < 0) {
            lines << line;
        } else if (find(written, name) < 0 && find(ticked, name) >= 0) {
            written << ticked[find(ticked, name)];
            lines << written.last() + QStringLiteral("=true");
        }
    }
    // Ticked names new to the stored list are appended in the list's order. Example: stored
    // A=true, X=true, B=true; shown A, B, C; ticked b, C. The result is X=true, b=true, C=true.
    for (const QString& name : ticked)
        if (find(written, name) < 0)
            lines << name + QStringLiteral("=true");
    return lines;
}

using O = TVardunOptions;

// One control bound to one option: how the control shows it and how it writes it back.
struct TBinding {
    std::function<void(const O&)> Load;
    std::function<void(O&)> Save;
};

// Load sets the text and Save copies it back; the constraint limits this to the two edit types
// that share these calls.
template <class Edit>
requires std::is_same_v<Edit, QLineEdit> || std::is_same_v<Edit, TButtonEdit> TBinding Bind(Edit* edit,
                                                                                            QString O::*member)
{
    return {[=](const O& o) {
                edit->setText(o.*member);
                // A value longer than its box (a long password) shows from its first character.
                if constexpr (std::is_same_v<Edit, QLineEdit>)
                    edit->setCursorPosition(0);
            },
            [=](O& o) { o.*member = edit->text(); }};
}

// Save reads the text through MemoText rather than toPlainText.
TBinding Bind(QPlainTextEdit* memo, QString O::*member)
{
    return {[=](const O& o) { memo->setPlainText(o.*member); }, [=](O& o) { o.*member = MemoText(memo); }};
}

TBinding Bind(QCheckBox* box, bool O::*member)
{
    return {[=](const O& o) { box->setChecked(o.*member); }, [=](O& o) { o.*member = box->isChecked(); }};
}

TBinding Bind(QSpinBox* spin, int O::*member)
{
    return {[=](const O& o) { spin->setValue(o.*member); }, [=](O& o) { o.*member = spin->value(); }};
}

// The post types in the order of their numbers.
TBinding Bind(QComboBox* combo, TCOGSPostType O::*member)
{
    // The index is the enum's number. Save clamps it, so nothing selected (−1) stores 0 and the
    // stored type always lies between 0 and ctLastInvoiceOrComplete.
    return {[=](const O& o) { combo->setCurrentIndex(int(o.*member)); },
            [=](O& o) { o.*member = TCOGSPostType(qBound(0, combo->currentIndex(), int(ctLastInvoiceOrComplete))); }};
}

// A choice of fixed names.
TBinding Bind(QComboBox* combo, QString O::*member, const QStringList& names)
{
    // A stored name outside the list is added as an entry on load (see SetChoices), so it survives
    // a save.
    return {[=](const O& o) { SetChoices(combo, names, o.*member, true); },
            [=](O& o) { o.*member = ChosenColumn(combo, o.*member); }};
}

// The controls that show one option each, and nothing else.
std::vector<TBinding> Bindings(const TConfigVardun& f)
{
    // Built anew on each call from the form's control pointers, so it must run after BuildPages
    // has created them. Load and save walk the same list in the same order.
    return {
        Bind(f.cbPath, &O::Path),
        Bind(f.editUser, &O::UserName),
        Bind(f.editPass, &O::Password),
        Bind(f.cbUseODBC, &O::UseODBC),
        Bind(f.cbUseVardun68, &O::UseVardun68),
        Bind(f.editProgId, &O::AltVardunProgId),
        Bind(f.cbCategoryFiltering, &O::CategoryFiltering),
        Bind(f.spinTransDelay, &O::TransDelay),
        Bind(f.cbFastClientSync, &O::FastClientSync),
        Bind(f.cbLockedCustomerInvoice, &O::LockCustomerLoadToPendingInvoice),
        Bind(f.cbLoadClientContacts, &O::LoadClientContacts),
        Bind(f.memoClientFilter, &O::ClientFilter),
        Bind(f.cbFastSupplierSync, &O::FastSupplierSync),
        Bind(f.cbLockedBills, &O::LockSupplierLoadToPendingBill),
        Bind(f.cbLoadSupplierContacts, &O::LoadSupplierContacts),
        Bind(f.memoSupplierFilter, &O::SupplierFilter),
        Bind(f.comboCOGSType, &O::COGSType),
        Bind(f.cbCOGSExcludePurchases, &O::COGSExcludePurchases),
        Bind(f.cbCOGSExcludeNonStock, &O::COGSExcludeNonStock),
        Bind(f.cbCOGSExcludeZeroValue, &O::COGSExcludeZeroValue),
        Bind(f.comboCOGSSortOrder, &O::COGSSortOrder, {QStringLiteral("SEQ"), QStringLiteral("SERVCARDID")}),
        Bind(f.cbEmptyProductIsNonStock, &O::COGSEmptyProductIsNonStock),
        Bind(f.cbBillAuth, &O::BillAuthorisation),
        Bind(f.cbMarkBillsAsPosted, &O::MarkIncomingBillsAsPosted),
        Bind(f.cbBillDelivery, &O::BillsRequireDelivery),
        Bind(f.cbBillUniquePO, &O::BillsUniquifyOrderNumber),
        Bind(f.cbOrDetDeptFromJob, &O::BillLineDeptFromJob),
        Bind(f.cbPostPaymentIfAnyLineMatch, &O::PostPaymentIfAnyLineMatch),
        Bind(f.cbAlwaysStripInvoiceNumbersInPayments, &O::AlwaysTrimIncomingPaymentInvoices),
        Bind(f.memoBillFilter, &O::BillFilter),
        Bind(f.cbClearCompletedJobCards, &O::ClearCompletedJobCards),
        Bind(f.cbJobCardLoadDetail, &O::JobCardLoadDetail),
        Bind(f.cbJobCardLoadEquipment, &O::JobCardLoadEquipment),
        Bind(f.cbJobCardLoadTasks, &O::JobCardLoadTasks),
        Bind(f.cbLoadServiceJobs, &O::JobCardLoadService),
        Bind(f.cbLoadContractJobs, &O::JobCardLoadContract),
        Bind(f.memoJobCardFilter, &O::JobCardFilter),
        Bind(f.cbFastProductSync, &O::FastProductSync),
        Bind(f.memoProductFilter, &O::ProductFilter),
        Bind(f.cbInvoiceCreateJobs, &O::CreateJobsForInvoices),
        Bind(f.cbMatchInvoiceCustomer, &O::MatchInvoiceCustomers),
        Bind(f.cbMarkInvoicesAsPosted, &O::MarkIncomingInvoicesAsPosted),
        Bind(f.cbSingleLineContractInvoices, &O::SingleLineContractInvoices),
        Bind(f.cbLoadReceiptCustomer, &O::LoadReceiptCustomer),
        Bind(f.cbMarkReceiptsAsPosted, &O::MarkIncomingReceiptsAsPosted),
        Bind(f.cbReceiptCustomerNoCheck, &O::ReceiptCustomerNoCheck),
        Bind(f.cbAssignService, &O::IncludeServiceAssignments),
        Bind(f.cbAssignContract, &O::IncludeContractAssignments),
        Bind(f.cbAssignNonJob, &O::IncludeNonJobAssignments),
        Bind(f.editAssignFilter, &O::AssignmentsFilter),
        Bind(f.cbShipChecks, &O::ShippingNotesRequireChecking),
        Bind(f.cbShipAuth, &O::ShippingNotesAuthorisation),
        Bind(f.cbShipNewLines, &O::ShippingNotesAllowNewLines),
        Bind(f.memoQuotationFilter, &O::QuotationFilter),
        Bind(f.MemoEmployeeFilter, &O::EmployeeFilter),
        Bind(f.memoOrderFilter, &O::OrdersFilter),
    };
}

enum TColumnKind {
    ckColumn, // a choice of the columns, else free text
    ckColumnOrNone, // the same, with an empty first entry: no column
    ckUpperColumn // upper-cased, and a choice (of the stored one) even without the columns
};

// A drop-down naming a column of a Vardun table, whose columns it offers while the plugin is
// connected.
struct TColumnChoice {
    QComboBox* Combo;
    QString O::*Member;
    const char* Table;
    // Plain column choice unless stated.
    TColumnKind Kind = ckColumn;
};

// The tech-note choices are always fixed and upper-case; the product URL may be left empty.
std::vector<TColumnChoice> ColumnChoices(const TConfigVardun& f)
{
    return {
        {f.comboClientKey, &O::ClientKeyField, "customer"},
        {f.comboSupplierKey, &O::SupplierKeyField, "customer"},
        {f.comboClientTechNote, &O::CustomerTechnicalNotesField, "customer", ckUpperColumn},
        {f.comboSupplierTechNote, &O::SupplierTechnicalNotesField, "customer", ckUpperColumn},
        {f.comboProductKey, &O::ProductKeyField, "product"},
        {f.comboProductURL, &O::ProductURLField, "product", ckColumnOrNone},
        {f.comboMaintKey, &O::MaintKeyField, "maintain"},
        {f.comboJobCardVersion, &O::JobCardVersionField, "servcard"},
        {f.comboJobCardEmployee, &O::JobCardEmployeeField, "servcard"},
    };
}

// An "Only update these fields" box, its list of the columns of Table, and their options.
struct TFieldList {
    QCheckBox* Box;
    TCheckList* List;
    const char* Table;
    bool O::*Filtering;
    QStringList O::*Names;
};

// Customer and supplier lists both read the customer table's columns; job cards and quotations
// both read servcard's.
std::vector<TFieldList> FieldLists(const TConfigVardun& f)
{
    return {
        {f.cbEmployeeFields, f.clbEmployeeFields, "employ", &O::EmployeeFieldFiltering, &O::EmployeeFieldList},
        {f.cbCustomerFields, f.clbCustomerFields, "customer", &O::CustomerFieldFiltering, &O::CustomerFieldList},
        {f.cbSupplierFields, f.clbSupplierFields, "customer", &O::SupplierFieldFiltering, &O::SupplierFieldList},
        {f.cbProductFields, f.clbProductFields, "product", &O::ProductFieldFiltering, &O::ProductFieldList},
        {f.cbJobCardFields, f.clbJobCardFields, "servcard", &O::JobCardFieldFiltering, &O::JobCardFieldList},
        {f.cbQuotationFields, f.clbQuotationFields, "servcard", &O::QuotationFieldFiltering, &O::QuotationFieldList},
    };
}

} // namespace

// ---- TCheckList ------------------------------------------------------------------------------------

TCheckList::TCheckList(QWidget* parent) : QListWidget(parent)
{
    // Names run down and wrap into columns, and relayout when the list is resized.
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMinimumHeight(90);
}

// Rebuilt from scratch. A name is ticked when its value in ticked is non-empty, so a stored
// "NAME=true" line ticks it.
void TCheckList::Fill(const QStringList& names, const QStringList& ticked)
{
    clear();
    int widest = 0;
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ValueOf(ticked, name).isEmpty() ? Qt::Unchecked : Qt::Checked);
        widest = qMax(widest, fontMetrics().horizontalAdvance(name));
    }
    // Columns as wide as the longest name and its tick box.
    const int height = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 6;
    // Each grid cell is the widest name plus 48 pixels for the tick box and padding.
    setGridSize(QSize(widest + 48, height));
}

// Every name shown, ticked or not; TickedLines needs both lists to tell dropped names from unseen
// ones.
QStringList TCheckList::Names() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << item(i)->text();
    return names;
}

QStringList TCheckList::TickedNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() == Qt::Checked)
            names << item(i)->text();
    return names;
}

// ---- TDepartmentList -------------------------------------------------------------------------------

TDepartmentList::TDepartmentList(QWidget* parent) : QTreeWidget(parent)
{
    // Two columns, the code and its description; flat, with no expand decoration.
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Department"), QStringLiteral("Description")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
}

// Draws the placeholder over the empty viewport after the normal paint, in the disabled text
// colour. It is drawn only when there are no items and a placeholder is set.
void TDepartmentList::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() > 0 || Placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     Placeholder);
}

// ---- TConfigVardun ---------------------------------------------------------------------------------

TConfigVardun::TConfigVardun(QWidget* parent) : TConfig(parent)
{
    setObjectName(QStringLiteral("ConfigVardun"));
    // cbPathButtonClick asks through this member, so the folder dialog can be replaced by
    // assigning another function.
    GetExistingDirectory = [this](const QString& caption, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, caption, folder);
    };
    // All controls must exist before any loading, because the binding tables read their pointers.
    BuildGeneralPage();
    BuildPages();
}

TConfigVardun::~TConfigVardun() = default;

void TConfigVardun::BuildGeneralPage()
{
    // The general page lives on Panel1 rather than a page from NewPage.
    TPage page{Panel1, PageGrid(Panel1)};
    cbPath = Named(new TButtonEdit(Panel1, QStringLiteral("Choose the folder")), "cbPath");
    page.Add(QStringLiteral("Path to Vardun"), cbPath);
    editUser = Named(new QLineEdit(Panel1), "editUser");
    editUser->setFixedWidth(200);
    page.Add(QStringLiteral("User Name"), editUser);
    editPass = Named(new QLineEdit(Panel1), "editPass");
    editPass->setEchoMode(QLineEdit::Password);
    editPass->setStyleSheet(QStringLiteral("lineedit-password-character: 35")); // "#"
    editPass->setFixedWidth(200);
    page.Add(QStringLiteral("Password"), editPass);

    cbUseODBC = Box(Panel1, "cbUseODBC", QStringLiteral("Use OLE DB to read Vardun data where possible"));
    page.AddWide(cbUseODBC);
    cbUseVardun68 = Box(Panel1, "cbUseVardun68", QStringLiteral("Use Vardun 68 API"));
    editProgId = Named(new QLineEdit(Panel1), "editProgId");
    editProgId->setFixedWidth(200);
    editProgId->setToolTip(QStringLiteral("The program ID of the Vardun 68 automation server"));
    // The API box and the program ID share one row. The ID is enabled only while the box is
    // ticked, through the connection below.
    auto* api = new QHBoxLayout;
    api->addWidget(cbUseVardun68);
    api->addSpacing(16);
    api->addWidget(Caption(QStringLiteral("Program ID"), editProgId, Panel1));
    api->addWidget(editProgId);
    api->addStretch(1);
    page.AddWide(api);

    cbCategoryFiltering = Box(Panel1, "cbCategoryFiltering",
                              QStringLiteral("Limit Transactions to the following Departments"));
    page.AddWide(cbCategoryFiltering);
    clbActiveCategories = Named(new TDepartmentList(Panel1), "clbActiveCategories");
    auto* departments = Caption(QStringLiteral("Department List"), clbActiveCategories, Panel1);
    // Added to the grid directly, so the row counter is advanced by hand. Row stretch 1 gives the
    // department list the page's spare height.
    page.Grid->addWidget(departments, page.Rows, 0, Qt::AlignTop);
    page.Grid->addWidget(clbActiveCategories, page.Rows, 1);
    page.Grid->setRowStretch(page.Rows++, 1);

    spinTransDelay = Named(new QSpinBox(Panel1), "spinTransDelay");
    // The posting delay is 0 to 9999 days.
    spinTransDelay->setRange(0, 9999);
    spinTransDelay->setFixedWidth(80);
    auto* delay = new QHBoxLayout;
    delay->addWidget(spinTransDelay);
    delay->addWidget(new QLabel(QStringLiteral("days (newer transactions are ignored)."), Panel1));
    delay->addStretch(1);
    page.Grid->addWidget(Caption(QStringLiteral("Delay Posting by"), spinTransDelay, Panel1), page.Rows, 0);
    page.Grid->addLayout(delay, page.Rows++, 1);
    // Column 1 takes the spare width, so the controls beside the captions grow and the captions do
    // not.
    page.Grid->setColumnStretch(1, 1);

    connect(cbPath->Button, &QToolButton::clicked, this, &TConfigVardun::cbPathButtonClick);
    connect(cbUseVardun68, &QCheckBox::toggled, this, &TConfigVardun::cbUseVardun68PropertiesEditValueChanged);
}

// One builder serves both card pages. Controls are made under local names and handed to the
// customer or supplier members at the end; the object names differ per page.
void TConfigVardun::BuildCardPage(bool suppliers)
{
    TPage page = suppliers ? NewPage(pcConfig, "tsSuppliers", QStringLiteral("Suppliers"))
                           : NewPage(pcConfig, "tsCustomers", QStringLiteral("Customers"));
    QWidget* w = page.Widget;
    QComboBox* key = Choice(w, suppliers ? "comboSupplierKey" : "comboClientKey");
    page.Add(suppliers ? QStringLiteral("Supplier Key") : QStringLiteral("Customer Key"), key);
    QCheckBox* fast = Box(w, suppliers ? "cbFastSupplierSync" : "cbFastClientSync", QStringLiteral("Fast Sync"));
    QCheckBox* locked = suppliers ? Box(w, "cbLockedBills", QStringLiteral("Only with Bills"))
                                  : Box(w, "cbLockedCustomerInvoice", QStringLiteral("Only with Invoices"));
    auto* sync = new QHBoxLayout;
    sync->addWidget(fast);
    sync->addSpacing(24);
    sync->addWidget(locked);
    sync->addStretch(1);
    page.AddWide(sync);
    QCheckBox* contacts = Box(w, suppliers ? "cbLoadSupplierContacts" : "cbLoadClientContacts",
                              QStringLiteral("Load Contact List"));
    page.AddWide(contacts);
    QComboBox* note = Choice(w, suppliers ? "comboSupplierTechNote" : "comboClientTechNote");
    page.Add(QStringLiteral("Tech Note Field"), note);
    QPlainTextEdit* filter = Memo(w, suppliers ? "memoSupplierFilter" : "memoClientFilter", 60);
    page.AddMemo(suppliers ? QStringLiteral("Supplier Filter") : QStringLiteral("Customer Filter"), filter, 1);
    QCheckBox* only = Box(w, suppliers ? "cbSupplierFields" : "cbCustomerFields",
                          QStringLiteral("Only update these fields"));
    auto* list = Named(new TCheckList(w), suppliers ? "clbSupplierFields" : "clbCustomerFields");
    page.AddBelow(only, list, 2);
    page.End();

    if (suppliers) {
        comboSupplierKey = key;
        cbFastSupplierSync = fast;
        cbLockedBills = locked;
        cbLoadSupplierContacts = contacts;
        comboSupplierTechNote = note;
        memoSupplierFilter = filter;
        cbSupplierFields = only;
        clbSupplierFields = list;
        // Fast sync enables the "only with" box of its own page.
        connect(fast, &QCheckBox::toggled, this, &TConfigVardun::cbFastSupplierSyncPropertiesEditValueChanged);
    } else {
        comboClientKey = key;
        cbFastClientSync = fast;
        cbLockedCustomerInvoice = locked;
        cbLoadClientContacts = contacts;
        comboClientTechNote = note;
        memoClientFilter = filter;
        cbCustomerFields = only;
        clbCustomerFields = list;
        connect(fast, &QCheckBox::toggled, this, &TConfigVardun::cbFastClientSyncPropertiesEditValueChanged);
    }
}

void TConfigVardun::BuildPages()
{
    BuildCardPage(false);
    BuildCardPage(true);

    TPage maintenance = NewPage(pcConfig, "tsMaintenance", QStringLiteral("Maintenance"));
    comboMaintKey = Choice(maintenance.Widget, "comboMaintKey");
    maintenance.Add(QStringLiteral("Maintenance Key"), comboMaintKey);
    maintenance.End();

    TPage cogs = NewPage(pcConfig, "tsCOGS", QStringLiteral("Cost of Goods Sold"));
    QWidget* w = cogs.Widget;
    comboCOGSType = Choice(w, "comboCOGSType");
    // The items are in the order of the TCOGSPostType numbers, which the combo binding uses as
    // indexes.
    comboCOGSType->addItems({QStringLiteral("Immediate"), QStringLiteral("End Of Job"), QStringLiteral("Last Invoice"),
                             QStringLiteral("Last Invoice or Complete")});
    cogs.Add(QStringLiteral("COGS Post Type"), comboCOGSType);
    cbCOGSExcludePurchases = Box(w, "cbCOGSExcludePurchases", QStringLiteral("Exclude Purchases"));
    cogs.AddWide(cbCOGSExcludePurchases);
    cbCOGSExcludeNonStock = Box(w, "cbCOGSExcludeNonStock", QStringLiteral("Exclude Non Stock Items"));
    cogs.AddWide(cbCOGSExcludeNonStock);
    cbCOGSExcludeZeroValue = Box(w, "cbCOGSExcludeZeroValue", QStringLiteral("Exclude Zero Value Items"));
    cogs.AddWide(cbCOGSExcludeZeroValue);
    // Filled on load from the fixed names SEQ and SERVCARDID.
    comboCOGSSortOrder = Choice(w, "comboCOGSSortOrder");
    cogs.Add(QStringLiteral("COGS Sort Order"), comboCOGSSortOrder);
    cbEmptyProductIsNonStock = Box(w, "cbEmptyProductIsNonStock", QStringLiteral("Empty Product is Non-Stock"));
    cogs.AddWide(cbEmptyProductIsNonStock);
    cogs.End();

    TPage bills = NewPage(pcConfig, "tsBills", QStringLiteral("Supplier Invoices"));
    w = bills.Widget;
    cbBillAuth = Box(w, "cbBillAuth", QStringLiteral("Supplier Bills Require Authorisation"));
    cbMarkBillsAsPosted = Box(w, "cbMarkBillsAsPosted", QStringLiteral("Mark incoming Bills as \"Posted\""));
    cbBillDelivery = Box(w, "cbBillDelivery", QStringLiteral("Supplier Bills Require Shipping Notes"));
    cbBillUniquePO = Box(w, "cbBillUniquePO", QStringLiteral("Ensure Outgoing Bill PO# is unique"));
    cbOrDetDeptFromJob = Box(w, "cbOrDetDeptFromJob", QStringLiteral("Take PO Item Department from Job"));
    cbPostPaymentIfAnyLineMatch = Box(w, "cbPostPaymentIfAnyLineMatch",
                                      QStringLiteral("Post Payment If Any Line Matches"));
    cbAlwaysStripInvoiceNumbersInPayments = Box(w, "cbAlwaysStripInvoiceNumbersInPayments",
                                                QStringLiteral("Force Strip Leading Zeroes in Payments"));
    // Added one per row, in the list's order.
    for (QCheckBox* box : {cbBillAuth, cbMarkBillsAsPosted, cbBillDelivery, cbBillUniquePO, cbOrDetDeptFromJob,
                           cbPostPaymentIfAnyLineMatch, cbAlwaysStripInvoiceNumbersInPayments})
        bills.AddWide(box);
    memoBillFilter = Memo(w, "memoBillFilter", 60);
    bills.AddMemo(QStringLiteral("Bill Filter"), memoBillFilter);
    bills.End();

    TPage jobs = NewPage(pcConfig, "tsJobCards", QStringLiteral("Job Cards"));
    w = jobs.Widget;
    comboJobCardVersion = Choice(w, "comboJobCardVersion");
    jobs.Add(QStringLiteral("Job Card Version"), comboJobCardVersion);
    comboJobCardEmployee = Choice(w, "comboJobCardEmployee");
    jobs.Add(QStringLiteral("Employee Field"), comboJobCardEmployee);
    cbJobCardLoadDetail = Box(w, "cbJobCardLoadDetail", QStringLiteral("Load Detail for outgoing Jobs"));
    cbJobCardLoadEquipment = Box(w, "cbJobCardLoadEquipment", QStringLiteral("Load Equipment for outgoing Jobs"));
    cbJobCardLoadTasks = Box(w, "cbJobCardLoadTasks", QStringLiteral("Load Tasks for outgoing Jobs"));
    cbLoadServiceJobs = Box(w, "cbLoadServiceJobs", QStringLiteral("Load Service Job Cards"));
    cbLoadContractJobs = Box(w, "cbLoadContractJobs", QStringLiteral("Load Contract Job Cards"));
    cbClearCompletedJobCards = Box(w, "cbClearCompletedJobCards",
                                   QStringLiteral("Mark Job Card as Posted if completed"));
    // What is read, beside which jobs are read; tab order runs down each column.
    auto* loading = new QGridLayout;
    loading->setHorizontalSpacing(24);
    loading->addWidget(cbJobCardLoadDetail, 0, 0);
    loading->addWidget(cbJobCardLoadEquipment, 1, 0);
    loading->addWidget(cbJobCardLoadTasks, 2, 0);
    loading->addWidget(cbLoadServiceJobs, 0, 1);
    loading->addWidget(cbLoadContractJobs, 1, 1);
    loading->addWidget(cbClearCompletedJobCards, 2, 1);
    // The empty third column takes the spare width, so the two columns of boxes stay on the left.
    loading->setColumnStretch(2, 1);
    jobs.AddWide(loading);
    cbJobCardFields = Box(w, "cbJobCardFields", QStringLiteral("Only update these fields :"));
    clbJobCardFields = Named(new TCheckList(w), "clbJobCardFields");
    jobs.AddBelow(cbJobCardFields, clbJobCardFields, 2);
    memoJobCardFilter = Memo(w, "memoJobCardFilter", 60);
    jobs.AddMemo(QStringLiteral("Jobcard Filter"), memoJobCardFilter, 1);
    jobs.End();

    TPage products = NewPage(pcConfig, "tsProducts", QStringLiteral("Products"));
    w = products.Widget;
    cbFastProductSync = Box(w, "cbFastProductSync", QStringLiteral("Fast Sync"));
    products.AddWide(cbFastProductSync);
    comboProductKey = Choice(w, "comboProductKey");
    products.Add(QStringLiteral("Product Key"), comboProductKey);
    comboProductURL = Choice(w, "comboProductURL");
    products.Add(QStringLiteral("URL Field"), comboProductURL);
    memoProductFilter = Memo(w, "memoProductFilter", 60);
    products.AddMemo(QStringLiteral("Product Filter"), memoProductFilter, 1);
    cbProductFields = Box(w, "cbProductFields", QStringLiteral("Only update these fields :"));
    clbProductFields = Named(new TCheckList(w), "clbProductFields");
    products.AddBelow(cbProductFields, clbProductFields, 2);
    products.End();

    TPage invoices = NewPage(pcConfig, "tsInvoices", QStringLiteral("Invoices"));
    w = invoices.Widget;
    cbInvoiceCreateJobs = Box(w, "cbInvoiceCreateJobs", QStringLiteral("Create Jobs if Required"));
    cbMatchInvoiceCustomer = Box(w, "cbMatchInvoiceCustomer", QStringLiteral("Invoice Customer must match Job"));
    cbMarkInvoicesAsPosted = Box(w, "cbMarkInvoicesAsPosted", QStringLiteral("Mark incoming Invoices as \"Posted\""));
    cbSingleLineContractInvoices = Box(w, "cbSingleLineContractInvoices",
                                       QStringLiteral("Post Contract Invoices as Single-Line"));
    for (QCheckBox* box :
         {cbInvoiceCreateJobs, cbMatchInvoiceCustomer, cbMarkInvoicesAsPosted, cbSingleLineContractInvoices})
        invoices.AddWide(box);
    invoices.End();

    TPage receipts = NewPage(pcConfig, "tsReceipts", QStringLiteral("Receipts"));
    w = receipts.Widget;
    cbLoadReceiptCustomer = Box(w, "cbLoadReceiptCustomer", QStringLiteral("Load Customer Detail into Receipts"));
    cbMarkReceiptsAsPosted = Box(w, "cbMarkReceiptsAsPosted", QStringLiteral("Mark incoming Receipts as \"Posted\""));
    cbReceiptCustomerNoCheck = Box(w, "cbReceiptCustomerNoCheck",
                                   QStringLiteral("Bypass Customer Check for Incoming Receipts"));
    for (QCheckBox* box : {cbLoadReceiptCustomer, cbMarkReceiptsAsPosted, cbReceiptCustomerNoCheck})
        receipts.AddWide(box);
    receipts.End();

    TPage assignments = NewPage(pcConfig, "tsAssignments", QStringLiteral("Assignments"));
    w = assignments.Widget;
    cbAssignService = Box(w, "cbAssignService", QStringLiteral("Load Service Job Assignments"));
    cbAssignContract = Box(w, "cbAssignContract", QStringLiteral("Load Contract Job Assignments"));
    cbAssignNonJob = Box(w, "cbAssignNonJob", QStringLiteral("Load Non-Job Assignments"));
    for (QCheckBox* box : {cbAssignService, cbAssignContract, cbAssignNonJob})
        assignments.AddWide(box);
    editAssignFilter = Named(new QLineEdit(w), "editAssignFilter");
    assignments.Add(QStringLiteral("Assignments Filter"), editAssignFilter);
    assignments.End();

    TPage shipping = NewPage(pcConfig, "tsShippingNotes", QStringLiteral("Shipping Notes"));
    w = shipping.Widget;
    cbShipChecks = Box(w, "cbShipChecks", QStringLiteral("Shipping Notes Require Checking"));
    cbShipAuth = Box(w, "cbShipAuth", QStringLiteral("Shipping Notes Require Authorisation"));
    cbShipNewLines = Box(w, "cbShipNewLines", QStringLiteral("Allow New Lines on Shipping Notes"));
    for (QCheckBox* box : {cbShipChecks, cbShipAuth, cbShipNewLines})
        shipping.AddWide(box);
    shipping.End();

    TPage quotations = NewPage(pcConfig, "tsQuotations", QStringLiteral("Quotations"));
    w = quotations.Widget;
    memoQuotationFilter = Memo(w, "memoQuotationFilter", 60);
    quotations.AddMemo(QStringLiteral("Quotation Filter"), memoQuotationFilter, 1);
    cbQuotationFields = Box(w, "cbQuotationFields", QStringLiteral("Only update these fields :"));
    clbQuotationFields = Named(new TCheckList(w), "clbQuotationFields");
    quotations.AddBelow(cbQuotationFields, clbQuotationFields, 2);
    quotations.End();

    TPage employees = NewPage(pcConfig, "tsEmployees", QStringLiteral("Employees"));
    w = employees.Widget;
    MemoEmployeeFilter = Memo(w, "MemoEmployeeFilter", 60);
    employees.AddMemo(QStringLiteral("Employee Filter"), MemoEmployeeFilter, 1);
    cbEmployeeFields = Box(w, "cbEmployeeFields", QStringLiteral("Only update these fields"));
    clbEmployeeFields = Named(new TCheckList(w), "clbEmployeeFields");
    employees.AddBelow(cbEmployeeFields, clbEmployeeFields, 2);
    employees.End();

    TPage purchases = NewPage(pcConfig, "tsPurchases", QStringLiteral("Purchases"));
    memoOrderFilter = Memo(purchases.Widget, "memoOrderFilter", 60);
    purchases.AddMemo(QStringLiteral("Purchase Order Filter"), memoOrderFilter);
    purchases.End();

    TPage categories = NewPage(pcConfig, "tsCategories", QStringLiteral("Categories"));
    // The categories frame sits in its own borderless panel that spans both grid columns and takes
    // all the stretch.
    tsCategories = categories.Widget;
    pnlAccounts = Named(new QFrame(tsCategories), "pnlAccounts");
    auto* accounts = new QVBoxLayout(pnlAccounts);
    accounts->setContentsMargins(0, 0, 0, 0);
    FrameCategories = new TFrameCategories(pnlAccounts);
    accounts->addWidget(FrameCategories);
    categories.Grid->addWidget(pnlAccounts, 0, 0, 1, 2);
    categories.Grid->setRowStretch(0, 1);
    categories.Grid->setColumnStretch(1, 1);

    // Each fields box enables only its own list; the lambda passes the box as the sender.
    for (const TFieldList& l : FieldLists(*this))
        connect(l.Box, &QCheckBox::toggled, this, [this, box = l.Box] { cbJobCardFieldsClick(box); });
}

// nullptr when the account is not a Vardun plugin; loading and saving then stop after the base
// class.
TAcctVardun* TConfigVardun::Plugin() const
{
    return dynamic_cast<TAcctVardun*>(Account());
}

void TConfigVardun::LoadFromAccount()
{
    TConfig::LoadFromAccount();
    TAcctVardun* p = Plugin();
    if (!p)
        return;
    // Reset first, so a disconnected load leaves them false and SaveToAccount keeps the stored
    // lists.
    m_listsLoaded = false;
    m_categoriesLoaded = false;
    // The plugin is passed as its options.
    for (const TBinding& b : Bindings(*this))
        b.Load(*p);
    // Called by hand because setChecked emits toggled only on a change, so the dependent controls
    // would otherwise keep stale enabled states.
    cbUseVardun68PropertiesEditValueChanged();
    cbFastClientSyncPropertiesEditValueChanged();
    cbFastSupplierSyncPropertiesEditValueChanged();
    FrameCategories->SetAccount(p);

    // The "Only update these fields" boxes and their lists stay off until the lists are filled.
    for (const TFieldList& l : FieldLists(*this)) {
        // Each list is emptied and disabled with its box off, until it is filled from a connected
        // plugin.
        l.List->clear();
        l.Box->setChecked(false);
        cbJobCardFieldsClick(l.Box);
    }
    clbActiveCategories->clear();
    clbActiveCategories->Placeholder = QStringLiteral("Vardun's departments are listed here while it is connected.");

    // Runs even while disconnected, so the drop-downs still show the stored values.
    LoadColumnChoices(*p);
    if (!p->Connected())
        return;
    // Lists are filled before their boxes are set, so that enabling a list never shows it empty.
    const std::vector<TFieldList> lists = FieldLists(*this);
    for (const TFieldList& l : lists)
        FillFieldCheckList(QLatin1String(l.Table), l.List, p->*l.Names);
    for (const TFieldList& l : lists) {
        l.Box->setChecked(p->*l.Filtering);
        cbJobCardFieldsClick(l.Box);
    }
    LoadDepartments(*p);
    m_listsLoaded = true;

    // The GL accounts offered to the categories frame.
    const std::unique_ptr<TDataSet> accounts = p->getDataSet(TGLCode::StaticClass(), QString());
    // Keyed by the account code: the writers read the stored value as one.
    FrameCategories->LoadCategories(p->Categories, accounts.get(), QStringLiteral("codeid"), QStringLiteral("codetext"),
                                    nullptr);
    m_categoriesLoaded = true;
}

void TConfigVardun::LoadColumnChoices(TAcctVardun& p)
{
    // Several choices read the same table; the map reads each table's columns once. While
    // disconnected the map stays empty and every table gives no names.
    QMap<QString, QStringList> columns; // each table read once
    for (const TColumnChoice& c : ColumnChoices(*this)) {
        const QString table = QLatin1String(c.Table);
        if (p.Connected() && !columns.contains(table))
            columns.insert(table, ColumnsOf(p, table));
        const QStringList names = columns.value(table);
        const QString& value = p.*c.Member;
        // Upper-column choices are fixed even while disconnected, so their only entry is the
        // stored name in upper case. The other kinds become editable free text then, and get their
        // blank entry only when connected.
        if (c.Kind == ckUpperColumn)
            SetChoices(c.Combo, Upper(names), value.toUpper(), true);
        else
            SetChoices(c.Combo, names, value, p.Connected(), c.Kind == ckColumnOrNone);
    }
}

void TConfigVardun::LoadDepartments(TAcctVardun& p)
{
    clbActiveCategories->clear();
    // Set before reading, so an empty or missing result shows this message instead.
    clbActiveCategories->Placeholder = QStringLiteral("Vardun lists no departments.");
    const std::unique_ptr<TDataSet> rows = p.getDataSet(TCategoryCode::StaticClass(), QString());
    if (!rows)
        return;
    // The description column is optional; without it each row shows an empty description.
    const TField* text = rows->FindField(QStringLiteral("codetext"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString code = rows->FieldByName(QStringLiteral("codeid"))->AsString().trimmed();
        auto* item = new QTreeWidgetItem(clbActiveCategories, {code, text ? text->AsString().trimmed() : QString()});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A department is ticked when its trimmed code has a non-empty value in the stored list.
        item->setCheckState(0, ValueOf(p.ActiveCategories, code).isEmpty() ? Qt::Unchecked : Qt::Checked);
    }
}

void TConfigVardun::SaveDepartments(TAcctVardun& p) const
{
    // The codes as shown; TickedLines keeps stored departments that are not listed here.
    QStringList shown;
    QStringList ticked;
    for (int i = 0; i < clbActiveCategories->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = clbActiveCategories->topLevelItem(i);
        shown << item->text(0);
        if (item->checkState(0) == Qt::Checked)
            ticked << item->text(0);
    }
    p.ActiveCategories = TickedLines(p.ActiveCategories, shown, ticked);
}

void TConfigVardun::FillFieldCheckList(const QString& table, TCheckList* list, const QStringList& options)
{
    // Column names are upper-cased before display. This dereferences Plugin() and is reached only
    // after LoadFromAccount's null check.
    QStringList names = Upper(ColumnsOf(*Plugin(), table));
    list->Fill(names, options);
}

void TConfigVardun::SaveFieldCheckList(const TCheckList* list, QStringList& options)
{
    // Rewrites the stored lines; names the list did not show keep their lines.
    options = TickedLines(options, list->Names(), list->TickedNames());
}

void TConfigVardun::SaveToAccount()
{
    TConfig::SaveToAccount();
    TAcctVardun* p = Plugin();
    if (!p)
        return;
    // The bound options are saved in the same order they were loaded.
    for (const TBinding& b : Bindings(*this))
        b.Save(*p);
    // Each column choice is written back through ChosenColumn, so an unchanged choice keeps its
    // stored spelling.
    for (const TColumnChoice& c : ColumnChoices(*this))
        p->*c.Member = ChosenColumn(c.Combo, p->*c.Member);

    // Lists filled from the data folder at load time are written back; empty ones say nothing.
    if (m_listsLoaded) {
        for (const TFieldList& l : FieldLists(*this)) {
            p->*l.Filtering = l.Box->isChecked();
            SaveFieldCheckList(l.List, p->*l.Names);
        }
        SaveDepartments(*p);
    }
    // The categories are saved only when the frame was filled at load time.
    if (m_categoriesLoaded)
        FrameCategories->SaveCategories(p->Categories, nullptr);
}

// Serves all six field boxes, not only the job card one. It enables the list paired with the
// sender; any other sender changes nothing.
void TConfigVardun::cbJobCardFieldsClick(QObject* sender)
{
    for (const TFieldList& l : FieldLists(*this))
        if (sender == l.Box)
            l.List->setEnabled(l.Box->isChecked());
}

void TConfigVardun::cbFastClientSyncPropertiesEditValueChanged()
{
    // "Only with Invoices" applies only with fast client sync on.
    cbLockedCustomerInvoice->setEnabled(cbFastClientSync->isChecked());
}

void TConfigVardun::cbFastSupplierSyncPropertiesEditValueChanged()
{
    // "Only with Bills" applies only with fast supplier sync on.
    cbLockedBills->setEnabled(cbFastSupplierSync->isChecked());
}

void TConfigVardun::cbUseVardun68PropertiesEditValueChanged()
{
    editProgId->setEnabled(cbUseVardun68->isChecked());
}

void TConfigVardun::cbPathButtonClick()
{
    // The dialog starts at the folder in the box. A cancelled dialog returns an empty string,
    // which leaves the path as it was.
    const QString chosen = GetExistingDirectory(QStringLiteral("Path to Vardun"), cbPath->text());
    if (!chosen.isEmpty())
        cbPath->setText(chosen);
}
