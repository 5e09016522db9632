#pragma once
// The invoice conduit's filter frame, and the date field that can be left empty which the
// date-range filter frames use.
#include "Filter_Base.h"
#include "Filter_DateRange.h"

class QLabel;
class QLineEdit;

// A date field that may hold no date: it then shows nothing and its value is 0.
// Delete or Backspace on the whole text empties it.
class TFilterInvoice : public TFilterBase {
    Q_OBJECT
public:
    explicit TFilterInvoice(QWidget* parent = nullptr);

    void LoadFromConduit() override;
    void SaveToConduit() override;

    TDateField* dateFrom;
    TDateField* dateTo;
    QLineEdit* invFrom;
    QLineEdit* invTo;
};
