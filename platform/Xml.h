#pragma once
// A small XML document model: elements with a name, a text value, attributes and ordered children
// (duplicate names allowed). No prolog is written unless asked for; two blanks indent each level;
// the XML special characters of values are written as entities. A name that XML cannot hold is
// written with "_" for each character it cannot hold ("" as "_"), so every document writes and reads.
// An element name that begins with a digit ("<0000>", as some senders name list entries) is read as
// it stands, although XML cannot hold it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class TPackReader; // reads a packed document (Xml.cpp)

class TXmlElement {
public:
    explicit TXmlElement(const QString& name = QString(), TXmlElement* parent = nullptr);
    ~TXmlElement();
    TXmlElement(const TXmlElement&) = delete;
    TXmlElement& operator=(const TXmlElement&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // Text of the element; whitespace-only values survive a round trip.
    const QString& Value() const { return m_value; }
    void SetValue(const QString& value) { m_value = value; }
    TXmlElement* Parent() const { return m_parent; }
    // Never the same for two elements of one run: tells this element from one made later at the
    // address of a freed one.
    quint64 Serial() const { return m_serial; }

    int Count() const { return m_more ? int(m_more->Children.size()) : 0; }
    TXmlElement* Item(int index) const; // nullptr when out of range
    // First child of that name, letter case ignored; created (appended) when missing.
    TXmlElement* ItemNamed(const QString& name);
    // First child of that name, letter case ignored; nullptr when missing.
    TXmlElement* Find(const QString& name) const;
    int IndexOf(const TXmlElement* child) const;
    TXmlElement* Add(const QString& name, const QString& value = QString());
    // Parses an XML text and appends its root element as a child. Raises EXmlError on bad XML;
    // an empty text adds nothing and returns nullptr.
    TXmlElement* AddXml(const QString& xmlText);
    // Moves a whole element (with its children) under this one.
    TXmlElement* Adopt(std::unique_ptr<TXmlElement> child);
    // Appends a copy of a whole element; the copy shares its texts with the source until either
    // changes, so one element copied under many others costs little more than their nodes.
    TXmlElement* AddCopy(const TXmlElement& source);
    // Room for that many children, so a list of known length takes no spare room.
    void Reserve(int count);
    void Delete(int index);
    // Removes every child, attribute and the value; the name stays.
    void Clear();

    int AttributeCount() const { return m_more ? int(m_more->Attributes.size()) : 0; }
    QString AttributeName(int index) const;
    QString AttributeValue(int index) const;
    QString Attribute(const QString& name, const QString& def = QString()) const;
    void SetAttribute(const QString& name, const QString& value);
    // As SetAttribute for each in turn, in time linear in their number.
    void SetAttributes(std::vector<std::pair<QString, QString>> list);

    // The element's own XML text, indented from the given level.
    QString SaveToString(int level = 0) const;

private:
    friend class TXmlDocument;
    void Write(QString& out, int level) const;
    // On a new element: the source's attributes and copies of its children.
    void CopyContentsOf(const TXmlElement& source);
    // Parts, when given, takes those children whose packed bytes another document packed lately;
    // the output then refers to them by their place in Parts.
    void Pack(std::string& out, QList<QByteArray>* parts = nullptr) const;
    static std::unique_ptr<TXmlElement> Unpack(TPackReader& in, TXmlElement* parent,
                                               const QList<QByteArray>* parts = nullptr);
    // Most elements are leaves without attributes (a record's row holds thousands): they carry
    // neither list until one is added.
    struct TMore {
        std::vector<std::pair<QString, QString>> Attributes;
        std::vector<std::unique_ptr<TXmlElement>> Children;
    };
    TMore& More();
    bool HasChildren() const { return m_more && !m_more->Children.empty(); }
    bool HasAttributes() const { return m_more && !m_more->Attributes.empty(); }

    QString m_name;
    QString m_value;
    TXmlElement* m_parent;
    std::unique_ptr<TMore> m_more;
    quint64 m_serial;
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlElement& Root() { return m_root ? *m_root : Unpack(); }
    const TXmlElement& Root() const { return m_root ? *m_root : Unpack(); }

    // Keeps the tree as compact bytes until Root() is next asked for, which rebuilds it as it was
    // (names, values, attributes and children; the elements are new ones). For documents held by
    // the thousand and seldom read, such as the rows of a reload. Elements handed out before are
    // gone.
    void Pack();
    bool Packed() const { return !m_root; }
    // The bytes this document alone holds while packed; those it shares are not counted.
    qsizetype PackedSize() const { return m_packed.size(); }
    // Becomes a copy of another document; a packed one stays packed and shares its bytes.
    void CopyFrom(const TXmlDocument& other);

    bool Prolog() const { return m_prolog; }
    void SetProlog(bool on) { m_prolog = on; }

    // An empty (or blank) text gives an empty document: a root without name, value or children.
    // Malformed XML raises EXmlError and leaves the document empty.
    void LoadFromString(const QString& text);
    QString SaveToString() const;
    void LoadFromFile(const QString& fileName); // EXmlError when unreadable or malformed
    void SaveToFile(const QString& fileName) const; // EXmlError when it cannot be written
    void Clear();

private:
    TXmlElement& Unpack() const;

    mutable std::unique_ptr<TXmlElement> m_root; // null while packed
    mutable QByteArray m_packed;
    // Children of the root packed alike in other documents (a customer's row in each of its
    // invoices) are held once for all of them.
    mutable QList<QByteArray> m_parts;
    bool m_prolog = false;
};

// "&", "<", ">", quotes and CR as entities.
QString XmlEscape(const QString& text);
