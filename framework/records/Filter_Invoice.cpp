/*
 * Holds a second copy of the date field that can be left empty, and the invoice conduit's filter
 * frame, which puts the start and end dates and the from/to invoice texts on four labelled rows.
 * Load and Save copy all four values both ways without conditions, so, unlike the shared
 * date-range helpers, an open end in the conduit empties its box on load. A conduit of another
 * type makes both of them do nothing.
 */
#include "Filter_Invoice.h"
#include "Conduit_Invoice.h"
#include <QCalendarWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
// The empty state is the lowest date the field takes: day 0 of TDateTime, which no bound uses.
const QDate EmptyDate(1899, 12, 30);
}  // namespace

// ---- TDateField ------------------------------------------------------------------------------------

TDateField::TDateField(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(EmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    Clear();
}

bool TDateField::IsEmpty() const
{
    return date() <= EmptyDate;
}

void TDateField::Clear()
{
    setDate(EmptyDate);
}

void TDateField::SetValue(TDateTime value)
{
    // Zero, negative, invalid, or not later than the empty date: each of these leaves the field
    // empty instead of clamping it.
    if (value <= 0) {
        Clear();
        return;
    }
    const QDate d = DateTimeToQDate(value);
    if (d.isValid() && d > EmptyDate)
        setDate(d);
    else
        Clear();
}

TDateTime TDateField::Value() const
{
    return IsEmpty() ? 0 : QDateToDateTime(date());
}

void TDateField::keyPressEvent(QKeyEvent* event)
{
    // Delete or Backspace clears the field only when it is already empty or its whole text is
    // selected; a partial selection is edited normally.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        Clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TDateField::mousePressEvent(QMouseEvent* event)
{
    QDateEdit::mousePressEvent(event);
    // An empty field opens its calendar on the current month, not on the empty date's.
    if (IsEmpty() && calendarWidget()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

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
    // Each entry becomes one grid row, with the caption in column 0 and its field in column 1, in
    // the listed order.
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
    // After the loop row is 4, so the stretch sits below the last field and keeps the four rows
    // packed at the top.
    grid->setRowStretch(row, 1);
}

void TFilterInvoice::LoadFromConduit()
{
    auto* conduit = dynamic_cast<TInvoiceConduit*>(Conduit());
    if (!conduit)
        return;
    // SetValue empties a box for a date of 0 or less, so an open end on the conduit clears
    // whatever the box showed before.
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
    // An empty box saves 0 through Value, which opens that end of the conduit's range.
    conduit->StartDate = dateFrom->Value();
    conduit->EndDate = dateTo->Value();
    // The invoice bounds are stored exactly as typed, without trimming.
    conduit->FromInvoice = invFrom->text();
    conduit->ToInvoice = invTo->text();
}
