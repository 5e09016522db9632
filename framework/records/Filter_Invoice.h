#pragma once
// The invoice conduit's filter frame, and the date field that can be left empty which the
// date-range filter frames use.
#include "Filter_Base.h"
#include <QDateEdit>

class QLabel;
class QLineEdit;

// A date field that may hold no date: it then shows nothing and its value is 0.
// Delete or Backspace on the whole text empties it.
class TDateField : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateField(QWidget* parent = nullptr);

    bool IsEmpty() const;
    void Clear();
    // The date part of Value; 0 or less empties the field.
    void SetValue(TDateTime value);
    // The date at midnight; 0 when empty.
    TDateTime Value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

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
