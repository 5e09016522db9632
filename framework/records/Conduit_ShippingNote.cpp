/*
 * Holds the shipping note's display text, line sums and script publishing, and hands out the
 * editor in which lines are approved. The note has no XML form: fields reach scripts only through
 * the Publish calls here. Lines are published both as single-line fields and as a list with Add.
 */
#include "Conduit_ShippingNote.h"
#include "Edit_ShippingNote.h"
#include "Records_Script.h"

TW_DEFINE_ITEM_CLASS(TShippingNote, TConduitItem, QStringLiteral("Shipping Notes"))
TW_DEFINE_CONDUIT_CLASS(TShippingNoteConduit, TConduit, TShippingNote, true, true)
TW_REGISTER_CONDUIT(TShippingNoteConduit, 2550)
TW_DEFINE_BASE_CLASS(TShippingNoteLine, TBaseClass)
TW_DEFINE_BASE_CLASS(TShippingNoteLines, TBaseClass)

double TShippingNoteLines::Total() const
{
    // Adds the lines' Total fields; an empty list sums to 0.
    double sum = 0;
    for (const auto& line : m_items)
        sum += line->Total;
    return sum;
}

// Same walk as Total, over each line's tax amount.
double TShippingNoteLines::TaxAmount() const
{
    double sum = 0;
    for (const auto& line : m_items)
        sum += line->TaxAmount;
    return sum;
}

TShippingNote::TShippingNote(TConduitItemPair* owner, TConduitAccount account)
    : TConduitItem(owner, account), Supplier(nullptr, account)
{
}

QString TShippingNote::GetAsString() const
{
    if (Action() == caRead)
        return QString();
    QString text = QStringLiteral("Shipping Note #") + ShippingNoteID;
    // The organisation name is preferred; the card ID is used only when the name is empty. With
    // neither, no " from" part is added.
    if (!Supplier.OrgName.isEmpty())
        text += QStringLiteral(" from ") + Supplier.OrgName;
    else if (!Supplier.CardID.isEmpty())
        text += QStringLiteral(" from ") + Supplier.CardID;
    // Starts false for an empty list, so a note with no lines is never marked approved.
    bool approved = Lines.Count() > 0;
    for (const auto& line : Lines)
        approved = approved && line->Approved;
    if (approved)
        text += QStringLiteral(" (Approved)");
    return text;
}

TEditBase* TShippingNote::CreateEditFrame(QWidget* owner)
{
    return new TEditShippingNote(owner);
}

void TShippingNote::AddScriptFunctions(TScript* script)
{
    TConduitItem::AddScriptFunctions(script);
    auto p = Publish<TShippingNote>(script);
    p.Str("ShippingNoteID", &TShippingNote::ShippingNoteID);
    p.Str("OrderNumber", &TShippingNote::OrderNumber);
    p.Date("Date", &TShippingNote::Date);
    p.Obj("Supplier", &TShippingNote::Supplier, "TSupplier");
    // Lines is published as an object; its Add function is registered below with AddItemList.
    p.Obj("Lines", &TShippingNote::Lines, "TShippingNoteLines");
    p.Obj("DeliveryAddress", &TShippingNote::DeliveryAddress, "TContactAddress");

    auto line = Publish<TShippingNoteLine>(script);
    line.Str("ProductID", &TShippingNoteLine::ProductID);
    line.Str("Description", &TShippingNoteLine::Description);
    line.Dbl("Quantity", &TShippingNoteLine::Quantity);
    line.Dbl("Total", &TShippingNoteLine::Total);
    line.Dbl("TaxAmount", &TShippingNoteLine::TaxAmount);
    line.Str("TaxCode", &TShippingNoteLine::TaxCode);
    line.Bool("Approved", &TShippingNoteLine::Approved);
    AddItemList<TShippingNoteLines>(script, QStringLiteral("function Add:TShippingNoteLine"));

    Supplier.AddCardScriptFunctions(script);
}
