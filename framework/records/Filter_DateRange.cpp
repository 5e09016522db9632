/*
 * Implements a date field that can hold no date, and the helpers that lay out a labelled
 * start/finish pair on a filter frame and copy a TDateRange into and out of it. An empty field
 * sits at its minimum date and Value reports 0, so saving an empty box opens that end of the
 * range. Loading touches a box only when its end is above 0.
 */
#include "Filter_DateRange.h"
#include "Filter_Base.h"
#include <QCalendarWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {
// The empty state is the lowest date the field takes: day 0 of TDateTime, which no bound uses.
const QDate EmptyDate(1899, 12, 30);
} // namespace

TDateField::TDateField(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The minimum doubles as the empty state: QDateEdit shows the special-value text, here a
    // blank, whenever the date equals its minimum.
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
    // Zero, negative, invalid, or not later than the empty date: each of these gives an empty
    // field rather than a clamped date.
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
    // Only a field that is already empty, or whose whole text is selected, is emptied; otherwise
    // the key edits the text as usual.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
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

void BuildDateRangeBoxes(TFilterBase* frame, TDateField*& dateFrom, TDateField*& dateTo)
{
    auto* layout = new QGridLayout(frame);
    dateFrom = new TDateField(frame);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new TDateField(frame);
    dateTo->setObjectName(QStringLiteral("dateTo"));
    auto* labelFrom = new QLabel(QStringLiteral("Start Date"), frame);
    labelFrom->setBuddy(dateFrom);
    auto* labelTo = new QLabel(QStringLiteral("Finish Date"), frame);
    labelTo->setBuddy(dateTo);
    layout->addWidget(labelFrom, 0, 0);
    layout->addWidget(dateFrom, 0, 1);
    layout->addWidget(labelTo, 1, 0);
    layout->addWidget(dateTo, 1, 1);
    layout->setColumnStretch(1, 1);
    // The stretch in row 2, below both rows, keeps them at the top of a taller frame.
    layout->setRowStretch(2, 1);
}

void LoadDateRange(const TDateRange& range, TDateField* dateFrom, TDateField* dateTo)
{
    if (range.StartDate > 0)
        dateFrom->SetValue(range.StartDate);
    if (range.EndDate > 0)
        dateTo->SetValue(range.EndDate);
}

void SaveDateRange(TDateRange& range, const TDateField* dateFrom, const TDateField* dateTo)
{
    range.StartDate = dateFrom->Value();
    range.EndDate = dateTo->Value();
}
