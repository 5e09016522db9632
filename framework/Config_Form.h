#pragma once
// Building blocks of the plugins' settings pages: named controls, captions tied to their control,
// and a page that lays out caption and control rows on a grid.
#include "Format.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

namespace ConfigForm {

inline QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A filter memo: Tab leaves it rather than typing a tab.
inline QPlainTextEdit* Memo(QWidget* parent, const char* name, int minimumHeight = 0)
{
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setTabChangesFocus(true);
    if (minimumHeight > 0)
        memo->setMinimumHeight(minimumHeight);
    return memo;
}

// A memo's lines as one line, as a filter is stored.
inline QString MemoText(const QPlainTextEdit* memo)
{
    return TextToLines(memo->toPlainText()).join(QLatin1Char(' ')).trimmed();
}

inline QGridLayout* PageGrid(QWidget* widget)
{
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setColumnMinimumWidth(0, 150);
    return grid;
}

// A page with a grid of caption and control rows; Rows gives the next free row.
struct TPage {
    QWidget* Widget;
    QGridLayout* Grid;
    int Rows = 0;
    void Add(const QString& caption, QWidget* control)
    {
        Grid->addWidget(Caption(caption, control, Widget), Rows, 0);
        if (control->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed) {
            Grid->addWidget(control, Rows++, 1);
            return;
        }
        // A control of its own width stays beside its caption.
        auto* row = new QHBoxLayout;
        row->addWidget(control);
        row->addStretch(1);
        Grid->addLayout(row, Rows++, 1);
    }
    void AddWide(QWidget* control) { Grid->addWidget(control, Rows++, 0, 1, 2); }
    void AddWide(QLayout* layout) { Grid->addLayout(layout, Rows++, 0, 1, 2); }
    // A control with its caption above it, taking a share of the page's height.
    void AddBelow(QWidget* caption, QWidget* control, int stretch)
    {
        Grid->addWidget(caption, Rows++, 0, 1, 2);
        Grid->addWidget(control, Rows, 0, 1, 2);
        Grid->setRowStretch(Rows++, stretch);
    }
    void AddMemo(const QString& caption, QPlainTextEdit* memo, int stretch = 1)
    {
        AddBelow(Caption(caption, memo, Widget), memo, stretch);
    }
    // Rows keep their height unless one of them takes the rest of the page.
    void End()
    {
        Grid->setColumnStretch(1, 1);
        bool stretched = false;
        for (int r = 0; r < Rows; ++r)
            stretched = stretched || Grid->rowStretch(r) > 0;
        if (!stretched)
            Grid->setRowStretch(Rows, 1);
    }
};

inline TPage NewPage(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* widget = Named(new QWidget, name);
    QGridLayout* grid = PageGrid(widget);
    tabs->addTab(widget, caption);
    return {widget, grid};
}

} // namespace ConfigForm
