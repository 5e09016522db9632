/*
 * Binds the supplier-payment conduit's date range to the frame's two date boxes through the shared
 * date-range helpers; a conduit of any other type is left alone.
 */
#include "Filter_Payment.h"
#include "Conduit_Payment.h"

TFilterPayment::TFilterPayment(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterPayment"));
    resize(186, 118);
    BuildDateRangeBoxes(this, dateFrom, dateTo);
}

void TFilterPayment::LoadFromConduit()
{
    if (auto* conduit = dynamic_cast<TPaymentConduit*>(Conduit()))
        LoadDateRange(*conduit, dateFrom, dateTo);
}

void TFilterPayment::SaveToConduit()
{
    if (auto* conduit = dynamic_cast<TPaymentConduit*>(Conduit()))
        SaveDateRange(*conduit, dateFrom, dateTo);
}
