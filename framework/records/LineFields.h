#pragma once
// The labour and material fields, shared by the detail lines (TLabourLine, TMaterialLine) and the
// job card's line records (TJobCardLabour, TJobCardMaterial), which hold the same fields.
#include "RecordFields.h"

template <class L>
TRecordFields<L> LabourFieldList()
{
    return {
        //             script            element           place  member
        Field::Date("Date", "DATE", 1, &L::Date),
        Field::Text("EmployeeID", "EMPLOYEEID", 2, &L::EmployeeID),
        Field::Date("StartTime", "STARTTIME", 3, &L::StartTime),
        Field::Date("FinishTime", "FINISHTIME", 4, &L::FinishTime),
        Field::Int32("StartOdometer", "STARTODOMETER", 5, &L::StartOdometer),
        Field::Int32("FinishOdometer", "FINISHODOMETER", 6, &L::FinishOdometer),
        Field::Text("Reference", "REFERENCE", 7, &L::Reference),
    };
}

// Serial is the line's serial-number field (element SERIAL), named differently in the two kinds.
template <class L>
TRecordFields<L> MaterialFieldList(const char* serialName, QString L::*serial)
{
    return {
        //          script        element       place  member
        Field::Date("Date", "DATE", 1, &L::Date),
        Field::Text("EmployeeID", "EMPLOYEEID", 2, &L::EmployeeID),
        Field::Text("Location", "LOCATION", 3, &L::Location),
        Field::Text("UOM", "UOM", 4, &L::UOM),
        Field::Text(serialName, "SERIAL", 5, serial),
        Field::Text("Reference", "REFERENCE", 6, &L::Reference),
    };
}
