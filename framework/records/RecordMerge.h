#pragma once
// What an update takes from the record it is given. A record read from one system carries only what
// that system keeps, and a value it does not carry reads as empty; so a writer starts from the record
// as it reads its own row and takes from the given record only the values that record holds: a text
// or a list of lines that is not blank, a number that is not zero, a date. Flags and kinds (a product
// that is not stocked, a payment type) always count. A name (first, middle, last) and an address
// (street, city, state, post code, country) are taken whole or not at all, so that parts of two never
// mix. Other contacts are left alone: each writer matches them one by one.
//
//     held = the card as read from its row; merged = the same;
//     MergeGiven(merged, given);
//     write only the columns where merged and held differ.
class TCard;
class TContact;
class TContactAddress;
class TContactName;
class TCustomCode;
class TEmployee;
class TProduct;

void MergeGiven(TContactName& into, const TContactName& from);
void MergeGiven(TContactAddress& into, const TContactAddress& from);
void MergeGiven(TContact& into, const TContact& from);
void MergeGiven(TCard& into, const TCard& from);
void MergeGiven(TEmployee& into, const TEmployee& from);
void MergeGiven(TProduct& into, const TProduct& from);
// The ID, the description and the values of the code's own kind (rate, colour, days ...); both
// records are of one class.
void MergeGiven(TCustomCode& into, const TCustomCode& from);
