#pragma once
// The "Transaction Queues" page on the test edition: records of the program's own kinds in the
// test plugins' data files, the reload-selection dialog answered, and mouse clicks.
#include "DateTime.h"
#include "shell_fixture.h"
#include <functional>

class TFormReload;
class QListWidget;

class QueuesTest : public ShellTest {
protected:
    // Both plugins carry these kinds (display names, comma-separated); more settings per plugin.
    void UseKinds(const QString& kinds, const QString& sourceSettings = QString(),
                  const QString& targetSettings = QString());
    void WriteSettings(const QString& text) { WriteFile(QStringLiteral("tarnwell.ini"), text); }
    QString SourceData() const { return Path(QStringLiteral("TestSource.data")); }
    QString TargetData() const { return Path(QStringLiteral("TestTarget.data")); }

    // Records in a data file (the source's unless another is given).
    void AddCustomer(const QString& key, const QString& version, const QString& name, const QString& file = QString());
    void AddInvoice(const QString& key, const QString& version, const QString& number, const QString& customer,
                    TDateTime date, double total, const QString& file = QString());
    void AddReceipt(const QString& key, const QString& version, const QString& invoice, const QString& customer,
                    TDateTime date, double amount, const QString& file = QString());
    void AddBill(const QString& key, const QString& version, const QString& number, const QString& supplier,
                 TDateTime date, double total, const QString& file = QString());
    // Invoices I1 to I3 (10452 to 10454) of three customers, from 5 March 2024 a day apart.
    void ThreeInvoices();
    void AddTaxCode(const QString& key, const QString& version, const QString& code, const QString& description,
                    const QString& file = QString());

    // The reload-selection dialog of Form: Change runs on it, then OK (or Cancel).
    void AnswerReloadDialog(TFormMain* form, std::function<void(TFormReload&)> change = {}, bool ok = true);
    // Reload with the dialog answered by OK; the number of times it was shown is counted.
    void Reload(TFormMain* form);
    int m_dialogs = 0;

    static QStringList SideBarNames(TFormMain* form);
    // The texts of one grid column, row by row.
    static QStringList Column(TFormMain* form, int column);
    static QList<bool> Ticks(TFormMain* form);
    // Selects the side-bar item of that conduit and shows its pairs.
    static void Show(TFormMain* form, const QString& conduit);
    static TConduit* ConduitNamed(TFormMain* form, const QString& name);
    // A press and release of Button at Pos of Widget.
    static void Click(QWidget* widget, const QPoint& pos, Qt::MouseButton button);
    // The middle of a grid cell, in the grid's viewport.
    static QPoint CellCentre(TFormMain* form, int row, int column);
    QStringList DebugMessages(TFormMain* form) const;
};
