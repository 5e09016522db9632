#pragma once
// The shipping-note editor: the note's header read-only, and its lines in a grid where only the
// "OK ?" column (the line's approval) can be changed.
#include "DataSet.h"
#include "Edit_Base.h"

class QFrame;
class QLineEdit;
class QTableView;
class TDateBox;
class TMemLinesModel;

class TEditShippingNote : public TEditBase {
    Q_OBJECT
public:
    explicit TEditShippingNote(QWidget* parent = nullptr);
    ~TEditShippingNote() override;

    // Shows the note held by Item (nothing for another kind of record); the grid starts afresh.
    void LoadFromItem() override;
    // Writes each row's tick back to the approval of its line; nothing else is written.
    // EListError, before anything is written, when a row names a line the note no longer has.
    void SaveToItem() override;

    QFrame* Panel1 = nullptr;
    QLineEdit* editShippingNoteID = nullptr;
    QLineEdit* editSupplierID = nullptr;
    QLineEdit* editOrderNumber = nullptr;
    TDateBox* editDate = nullptr;
    QTableView* gridLines = nullptr;
    // LineNumber, Code, Description (texts of 20 characters), Qty, Received.
    TMemData memLines;
    TMemLinesModel* dsLines = nullptr;

    // Grid columns.
    enum Column { colRecNo, colLineNumber, colCode, colDescription, colQty, colReceived, ColumnCount };
};
