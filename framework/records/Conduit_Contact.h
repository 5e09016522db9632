#pragma once
// A person's name, a postal address and a contact person, nested into the records that describe
// people and places, and the address parser with its table "locale.dat" in the profile folder.
#include "RecordParts.h"
#include <QStringList>

class TIniFile;

class TContactName : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QString First;
    QString Middle;
    QString Last;

    // "First Middle Last", or "First Last" without a middle name; nothing trimmed.
    QString GetFull() const;
    // Splits a full name ("John Paul Smith" or "Smith, John Paul") into the three parts.
    void SetFull(const QString& value);

    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    // A text of its own in the element (a full name) wins over the three parts.
    void ReadXml(const TXmlElement& root);
};

class TContactAddress : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    QStringList Street;
    QString City;
    QString State;
    QString PostCode;
    QString Country;
    // Neither travels in the XML form nor in the address lines.
    QString Area;
    QString MapReference;

    // The printable address: the street lines, "CITY  STATE  POSTCODE", then the country if any.
    void ToLines(QStringList& lines) const;
    // Parses free address lines with the table "locale.dat" of the profile folder.
    void FromLines(const QStringList& lines);
    // The same with a given table ([Countries] and [States]).
    void FromLines(const QStringList& lines, const TIniFile& table);

    QString ToXML(const QString& name) const;
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TContact : public TBaseClass {
    TW_CLASS(TBaseClassInfo)
public:
    TContactName Name;
    TContactAddress DeliveryAddress;
    TContactAddress BillingAddress;
    QString Phone1;
    QString Phone2;
    QString Fax;
    QString Mobile;
    QString Email;
    QString Title;
    QString Salutation;
    QString Website;

    QString ToXML(const QString& name) const;
    // A text without WEBSITE leaves Website as it is.
    void FromXML(const QString& xml);
    void WriteXml(TXmlElement& root) const;
    void ReadXml(const TXmlElement& root);
};

class TContacts : public TItemList<TContact> {
    TW_CLASS(TBaseClassInfo)
public:
    // Replaces the list with copies of the other's contacts.
    void CopyFrom(const TContacts& other);
};

// "<profile folder>locale.dat".
QString LocaleTableFileName();

// The script classes of names, addresses and contacts, for the framework's library.
void AddContactScriptClasses(TScript* script);
