/*
 * Helpers for the MYOB configuration tests. Options flattens a plugin's settings into "Name=value"
 * lines in a fixed order, with flags as 1 or 0, so two plugins can be compared as text. Settings
 * writes a settings file, rebuilds the plugin and has it load that file. LoadedFrame returns a
 * configuration frame that has been set up on the current plugin and then loaded from it.
 */
#include "config_fixture.h"
#include <QDir>

namespace {

// Flags become "1" or "0" instead of "true" or "false", so a flag's line reads the same way a
// settings file would write it.
QString Bool(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

namespace myobconfig {

QStringList Options(const TAcctMYOB& p)
{
    QStringList o = {
        "DataFile=" + p.DataFile,
        "Application=" + p.Application,
        "UserName=" + p.UserName,
        "Password=" + p.Password,
        "DeveloperKey=" + p.DeveloperKey,
        "CategoryMapping=" + QString::number(p.CategoryMapping),
        "UseCardID=" + Bool(p.UseCardID),
        "CheckDuplicateSupplierInvoice=" + Bool(p.CheckDuplicateSupplierInvoice),
        "CheckDuplicatePurchaseOrder=" + Bool(p.CheckDuplicatePurchaseOrder),
        "ImportCustomerPO=" + Bool(p.ImportCustomerPO),
        "InvoiceSiteAddress=" + Bool(p.InvoiceSiteAddress),
        "InvoiceNumberPrefix=" + p.InvoiceNumberPrefix,
        "InvoiceStatus=" + p.InvoiceStatus,
        "InvoiceType=" + QString::number(p.InvoiceType),
        "InvoiceDescriptionID=" + p.InvoiceDescriptionID,
        "InvoiceDelivery=" + p.InvoiceDelivery,
        "InvoiceDefaultPricing=" + Bool(p.InvoiceDefaultPricing),
        "TaxInclusive=" + Bool(p.TaxInclusive),
        "JobType=" + QString::number(p.JobType),
        "JobPrefix=" + p.JobPrefix,
        "PrepaymentsEnabled=" + Bool(p.PrepaymentsEnabled),
        "PrepaymentsGLCode=" + p.PrepaymentsGLCode,
        "PrepaymentsTaxCode=" + p.PrepaymentsTaxCode,
        "ReceiptPrefix=" + p.ReceiptPrefix,
        "DefaultTaxCode=" + p.DefaultTaxCode,
        "RoundingTaxCode=" + p.RoundingTaxCode,
        "CheckTransactions=" + Bool(p.CheckTransactions),
        "PostingDelay=" + FloatToStr(p.PostingDelay),
        "SQLArchiveEnabled=" + Bool(p.SQLArchiveEnabled),
        "SQLArchivePath=" + p.SQLArchivePath,
        "ProductCodeList=" + QString::number(p.ProductCodeList),
        "ProductFilter=" + p.ProductFilter,
        "ScriptFilter=" + p.ScriptFilter,
        "CustomerFilter=" + p.CustomerFilter,
        "InvoiceFilter=" + p.InvoiceFilter,
        "ReceiptFilter=" + p.ReceiptFilter,
        "PurchaseFilter=" + p.PurchaseFilter,
        "JobCardFilter=" + p.JobCardFilter,
        "LabourSource=" + QString::number(p.LabourSource),
        "LabourFilter=" + p.LabourFilter,
        "SleepCount=" + QString::number(p.SleepCount),
        "CustomersAreCompanies=" + Bool(p.CustomersAreCompanies),
    };
    // A category without a value is never stored.
    for (int i = 0; i < p.Categories.Count(); ++i) {
        if (p.Categories.Items(i)->Values.isEmpty())
            continue;
        QStringList values = p.Categories.Items(i)->Values;
        // Sorting makes the line independent of the order the values were added: values b, a give
        // "Category X=a;b".
        values.sort();
        o << "Category " + p.Categories.Items(i)->Name + "=" + values.join(';');
    }
    // Payment types keep their own order, and an empty list still yields the line "PayTypes=".
    o << "PayTypes=" + p.PaymentTypes.join(';');
    return o;
}

void MyobConfig::SetUp()
{
    MyobPlugin::SetUp();
    // Base SetUp runs first because it creates the plugin; the prompt scope then stays alive for
    // the whole test.
    promptScope = std::make_unique<TPromptScope>(&prompt);
    MakeCompany();
}

void MyobConfig::Settings(const QString& lines)
{
    QFile file(plugin->Config().FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate drops any earlier file, and the header comes first. Lines is appended exactly as
    // given, so it needs its own "\r\n" endings and falls under [General] unless it opens a new
    // section.
    file.write(("[General]\r\nDataFile=" + company + "\r\nApplication=" + program + "\r\nPostingDelay=0\r\n").toUtf8());
    file.write(lines.toUtf8());
    file.close();
    // A fresh plugin loads the new file, so no value set by an earlier load carries over.
    NewPlugin();
    plugin->LoadConfig();
}

std::unique_ptr<TConfigMYOB> MyobConfig::LoadedFrame()
{
    auto frame = std::make_unique<TConfigMYOB>();
    frame->SetTabVisible(true);
    frame->SetupConduits(plugin.get());
    frame->LoadFromAccount();
    return frame;
}

} // namespace myobconfig
