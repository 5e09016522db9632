#pragma once
// The job-card conduit's filter frame: every employee, or one employee ID.
#include "Filter_Base.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// The controls of an employee filter ("All Employees", "Employee ID"), laid out on Frame.
void SetupEmployeeFilter(QWidget* frame, QCheckBox*& cbEmployee, QLabel*& label, QLineEdit*& editEmployee);
// Shows an employee filter value: "*" (after trimming) ticks the box, anything else fills the edit.
void LoadEmployeeFilter(const QString& employeeID, QCheckBox* cbEmployee, QLineEdit* editEmployee);
// "*" for a ticked box, else the edit's text as typed.
QString SavedEmployeeFilter(const QCheckBox* cbEmployee, const QLineEdit* editEmployee);

class TFilterJobCard : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterJobCard(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    QCheckBox* cbEmployee;
    QLabel* Label1;
    QLineEdit* editEmployee;

public slots:
    // The edit is enabled exactly while the box is not ticked.
    void cbEmployeePropertiesChange();
};
