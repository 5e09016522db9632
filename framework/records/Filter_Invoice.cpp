#include "Filter_Invoice.h"
#include "Conduit_Invoice.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// ---- TFilterInvoice --------------------------------------------------------------------------------

TFilterInvoice::TFilterInvoice(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterInvoice"));
    auto* grid = new QGridLayout(this);
    dateFrom = new TDateField(this);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new TDateField(this);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    invFrom = new QLineEdit(this);
    invFrom->setObjectName(QStringLiteral("invFrom"));
    invTo = new QLineEdit(this);
    invTo->setObjectName(QStringLiteral("invTo"));
    const std::pair<const char*, QWidget*> rows[] = {
        {"Start Date", dateFrom}, {"Finish Date", dateTo}, {"From Invoice", invFrom}, {"To Invoice", invTo}};
    int row = 0;
    for (const auto& [caption, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

void TFilterInvoice::LoadFromConduit()
{
    auto* conduit = dynamic_cast<TInvoiceConduit*>(Conduit());
    if (!conduit)
        return;
    dateFrom->SetValue(conduit->StartDate);
    dateTo->SetValue(conduit->EndDate);
    invFrom->setText(conduit->FromInvoice);
    invTo->setText(conduit->ToInvoice);
}

void TFilterInvoice::SaveToConduit()
{
    auto* conduit = dynamic_cast<TInvoiceConduit*>(Conduit());
    if (!conduit)
        return;
    conduit->StartDate = dateFrom->Value();
    conduit->EndDate = dateTo->Value();
    conduit->FromInvoice = invFrom->text();
    conduit->ToInvoice = invTo->text();
}
