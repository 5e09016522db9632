/*
 * Builds and moves the employee filter shared by the job-card and quotation frames: an "All
 * Employees" tick box and an employee-ID edit, where "*" in a conduit's EmployeeID means every
 * employee. The frame connects the box's toggled signal to its slot, so the edit's enabled state
 * follows the box while the user clicks, and Load and Save pass through the two helpers.
 */
#include "Filter_JobCard.h"
#include "Conduit_JobCard.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void SetupEmployeeFilter(QWidget* frame, QCheckBox*& cbEmployee, QLabel*& label, QLineEdit*& editEmployee)
{
    frame->resize(205, 94);
    auto* layout = new QVBoxLayout(frame);
    cbEmployee = new QCheckBox(QStringLiteral("All Employees"), frame);
    cbEmployee->setObjectName(QStringLiteral("cbEmployee"));
    label = new QLabel(QStringLiteral("Employee ID"), frame);
    editEmployee = new QLineEdit(frame);
    editEmployee->setObjectName(QStringLiteral("editEmployee"));
    // The edit starts disabled; LoadEmployeeFilter and the toggled slot set its state afterwards.
    editEmployee->setEnabled(false);
    label->setBuddy(editEmployee);
    layout->addWidget(cbEmployee);
    layout->addWidget(label);
    layout->addWidget(editEmployee);
    layout->addStretch(1);
}

void LoadEmployeeFilter(const QString& employeeID, QCheckBox* cbEmployee, QLineEdit* editEmployee)
{
    const QString value = employeeID.trimmed();
    if (value != QStringLiteral("*")) {
        cbEmployee->setChecked(false);
        editEmployee->setEnabled(true);
        editEmployee->setText(value);
    } else {
        // The edit keeps its old text when "*" ticks the box, so an ID that was showing before
        // reappears if the box is later unticked.
        cbEmployee->setChecked(true);
        editEmployee->setEnabled(false);
    }
}

QString SavedEmployeeFilter(const QCheckBox* cbEmployee, const QLineEdit* editEmployee)
{
    // A ticked box saves "*" whatever the edit holds; an unticked box with an empty edit saves an
    // empty string, not "*".
    return cbEmployee->isChecked() ? QStringLiteral("*") : editEmployee->text();
}

TFilterJobCard::TFilterJobCard(QWidget* parent) : TFilterBase(parent)
{
    setObjectName(QStringLiteral("FilterJobCard"));
    SetupEmployeeFilter(this, cbEmployee, Label1, editEmployee);
    // Without this connection the edit would stay as the last load left it while the box is
    // clicked.
    connect(cbEmployee, &QCheckBox::toggled, this, &TFilterJobCard::cbEmployeePropertiesChange);
}

void TFilterJobCard::LoadFromConduit()
{
    if (auto* conduit = dynamic_cast<TJobCardConduit*>(Conduit()))
        LoadEmployeeFilter(conduit->EmployeeID, cbEmployee, editEmployee);
}

void TFilterJobCard::SaveToConduit()
{
    if (auto* conduit = dynamic_cast<TJobCardConduit*>(Conduit()))
        conduit->EmployeeID = SavedEmployeeFilter(cbEmployee, editEmployee);
}

void TFilterJobCard::cbEmployeePropertiesChange()
{
    editEmployee->setEnabled(!cbEmployee->isChecked());
}
