/*
 * Gives the filter frame base a constructor and empty load and save hooks.
 */
#include "Filter_Base.h"

TFilterBase::TFilterBase(QWidget* parent) : QWidget(parent)
{
}

void TFilterBase::LoadFromConduit()
{
}

void TFilterBase::SaveToConduit()
{
}
