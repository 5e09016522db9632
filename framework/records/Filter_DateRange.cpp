#include "Filter_DateRange.h"
#include "Filter_Base.h"
#include <QGridLayout>
#include <QLabel>

namespace {
// The box's lowest date is its empty state, shown as a blank.
const QDate EmptyDate(1752, 9, 14);
}  // namespace

TDateBox::TDateBox(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(EmptyDate);
    setSpecialValueText(QStringLiteral(" "));
    Clear();
}

bool TDateBox::IsEmpty() const
{
    return date() == minimumDate();
}

void TDateBox::Clear()
{
    setDate(minimumDate());
}

TDateTime TDateBox::Value() const
{
    return IsEmpty() ? 0 : QDateToDateTime(date());
}

void TDateBox::SetValue(TDateTime value)
{
    if (value <= 0)
        Clear();
    else
        setDate(DateTimeToQDate(value));
}

void BuildDateRangeBoxes(TFilterBase* frame, TDateBox*& dateFrom, TDateBox*& dateTo)
{
    auto* layout = new QGridLayout(frame);
    dateFrom = new TDateBox(frame);
    dateFrom->setObjectName(QStringLiteral("dateFrom"));
    dateTo = new TDateBox(frame);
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
    layout->setRowStretch(2, 1);
}

void LoadDateRange(const TDateRange& range, TDateBox* dateFrom, TDateBox* dateTo)
{
    if (range.StartDate > 0)
        dateFrom->SetValue(range.StartDate);
    if (range.EndDate > 0)
        dateTo->SetValue(range.EndDate);
}

void SaveDateRange(TDateRange& range, const TDateBox* dateFrom, const TDateBox* dateTo)
{
    range.StartDate = dateFrom->Value();
    range.EndDate = dateTo->Value();
}
