/*
 * Ties the quotation conduit's EmployeeID to the employee-filter controls shared with the job-card
 * frame: "*" ticks "All Employees", and any other value is shown as an ID.
 */
#include "Filter_Quotation.h"
#include "Conduit_Quotation.h"
#include "Filter_JobCard.h"
#include <QCheckBox>
#include <QLineEdit>

TFilterQuotation::TFilterQuotation(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterQuotation"));
    SetupEmployeeFilter(this, cbEmployee, Label1, editEmployee);
    // The toggle connection keeps the edit enabled only while the box is unticked, between one
    // load and the next.
    connect(cbEmployee, &QCheckBox::toggled, this, &TFilterQuotation::cbEmployeePropertiesChange);
}

void TFilterQuotation::LoadFromConduit()
{
    if (auto* conduit = dynamic_cast<TQuotationConduit*>(Conduit()))
        LoadEmployeeFilter(conduit->EmployeeID, cbEmployee, editEmployee);
}

void TFilterQuotation::SaveToConduit()
{
    if (auto* conduit = dynamic_cast<TQuotationConduit*>(Conduit()))
        conduit->EmployeeID = SavedEmployeeFilter(cbEmployee, editEmployee);
}

void TFilterQuotation::cbEmployeePropertiesChange()
{
    editEmployee->setEnabled(!cbEmployee->isChecked());
}
