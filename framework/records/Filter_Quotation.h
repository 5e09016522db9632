#pragma once
// The quotation conduit's filter frame: every employee, or one employee ID.
#include "Filter_Base.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TFilterQuotation : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterQuotation(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    QCheckBox* cbEmployee;
    QLabel* Label1;
    QLineEdit* editEmployee;

public slots:
    // The edit is enabled exactly while the box is not ticked.
    void cbEmployeePropertiesChange();
};
