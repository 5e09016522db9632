#include "Edit_Base.h"

TEditBase::TEditBase(QWidget* parent) : QWidget(parent)
{
}

void TEditBase::SetEditable(bool value)
{
    m_editable = value;
    // Every descendant, not only the direct children: controls sit inside panels.
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively))
        control->setEnabled(value);
}
