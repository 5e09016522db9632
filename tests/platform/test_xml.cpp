/*
 * Tests the XML layer. TXmlDocument owns a root TXmlElement, reads text or files with
 * LoadFromString and LoadFromFile, and writes them with SaveToString and SaveToFile. Elements hold
 * a name, a value, attributes and ordered children, looked up by name without letter case. The
 * tests fix the exact written form and round trips of awkward values and names. They check that
 * malformed text and entity declarations are refused and leave the document empty, and that
 * crowded start tags read like short ones. They also check that Pack keeps a document readable
 * exactly as it was and holds a child common to documents packed in turn once.
 */
#include "Errors.h"
#include "QtPrinters.h"
#include "Xml.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Writes value into a fresh document, saves it and reads the text into a second document, so loss
// in escaping, whitespace or line ends in either direction shows as a difference.
QString RoundTrip(const QString& value)
{
    TXmlDocument doc;
    doc.Root().SetName("ROOT");
    doc.Root().ItemNamed("VALUE")->SetValue(value);
    TXmlDocument back;
    back.LoadFromString(doc.SaveToString());
    return back.Root().ItemNamed("VALUE")->Value();
}
}

TEST(PlatformXml, ValuesSurviveARoundTrip)
{
    // Covers what a writer or reader tends to lose: empty and whitespace-only text that could be
    // taken for indentation, lone CR and CR LF that XML turns into LF unless escaped, text that
    // looks like markup or an entity, the CDATA terminator, and characters beyond the BMP.
    const QString values[] = {
        "",
        "plain",
        "a & b < c > d",
        "\"quoted\" and 'single'",
        "&amp; stays text",
        "<tag/>",
        " ",
        "   ",
        "\t",
        "\n",
        "  padded  ",
        "line one\r\nline two\r\n",
        "\r",
        "lone\rcr",
        "x\n\n",
        "]]>",
        "é ✓ 漢字 😀",
        "1.5E20",
        "a\tb",
    };
    for (const QString& v : values)
        EXPECT_EQ(RoundTrip(v), v) << v.toStdString();
}

// Fixes the exact text: two spaces of indent per level, LF line ends, a childless element without
// a value as a self-closing tag, all five predefined escapes, and a newline after the root.
TEST(PlatformXml, WritesTheDocumentFormExactly)
{
    TXmlDocument doc;
    doc.Root().SetName("TInvoice");
    TXmlElement& r = doc.Root();
    r.ItemNamed("INVOICEID")->SetValue("1042");
    r.ItemNamed("DESCRIPTION")->SetValue("Nuts & <bolts>");
    // ItemNamed alone creates EMPTY without setting a value, so it is written as <EMPTY/>.
    r.ItemNamed("EMPTY");
    TXmlElement* customer = r.ItemNamed("CUSTOMER");
    customer->ItemNamed("NAME")->SetValue("O'Brien \"Ltd\"");
    // Add appends a new child each time, so two LINE children coexist; ItemNamed would have
    // returned the first.
    r.Add("LINE")->Add("QTY", "1");
    r.Add("LINE")->Add("QTY", "2");
    EXPECT_EQ(doc.SaveToString(),
              "<TInvoice>\n"
              "  <INVOICEID>1042</INVOICEID>\n"
              "  <DESCRIPTION>Nuts &amp; &lt;bolts&gt;</DESCRIPTION>\n"
              "  <EMPTY/>\n"
              "  <CUSTOMER>\n"
              "    <NAME>O&apos;Brien &quot;Ltd&quot;</NAME>\n"
              "  </CUSTOMER>\n"
              "  <LINE>\n"
              "    <QTY>1</QTY>\n"
              "  </LINE>\n"
              "  <LINE>\n"
              "    <QTY>2</QTY>\n"
              "  </LINE>\n"
              "</TInvoice>\n");
    // The first expectation shows there is no prolog by default; SetProlog(true) writes the
    // declaration line before the root.
    doc.SetProlog(true);
    EXPECT_TRUE(doc.SaveToString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TInvoice>\n"));
}

TEST(PlatformXml, NestedAndRepeatedElementsKeepTheirOrder)
{
    // Repeated LINE children with another name between them, plus a lower-case line, test that
    // order and the case of names survive reading.
    const QString text = "<ROOT>\n"
                         "  <LINE><QTY>1</QTY><DESC>first</DESC></LINE>\n"
                         "  <OTHER>x</OTHER>\n"
                         "  <LINE><QTY>2</QTY><DESC>second</DESC></LINE>\n"
                         "  <line><QTY>3</QTY></line>\n"
                         "</ROOT>";
    TXmlDocument doc;
    doc.LoadFromString(text);
    TXmlElement& r = doc.Root();
    EXPECT_EQ(r.Name(), "ROOT");
    EXPECT_EQ(r.Value(), ""); // indentation between children is not text
    // Four children: the whitespace between tags becomes neither children nor value.
    ASSERT_EQ(r.Count(), 4);
    QStringList names, quantities;
    for (int i = 0; i < r.Count(); ++i) {
        names << r.Item(i)->Name();
        // ItemNamed("qty") matches QTY without case; on OTHER it creates an empty QTY child, hence
        // the "". That new child is part of the text saved below.
        quantities << r.Item(i)->ItemNamed("qty")->Value();
    }
    EXPECT_EQ(names, QStringList({"LINE", "OTHER", "LINE", "line"}));
    EXPECT_EQ(quantities, QStringList({"1", "", "2", "3"}));
    EXPECT_EQ(r.Item(2)->ItemNamed("DESC")->Value(), "second");

    // Saving and reading again gives the same text.
    const QString saved = doc.SaveToString();
    TXmlDocument again;
    again.LoadFromString(saved);
    // Text is compared with text, not with the input, since saving reformats the indentation of
    // what was read.
    EXPECT_EQ(again.SaveToString(), saved);
}

TEST(PlatformXml, LookupIgnoresCaseAndCreatesWhenMissing)
{
    TXmlElement root("ROOT");
    TXmlElement* a = root.ItemNamed("Amount");
    a->SetValue("1");
    EXPECT_EQ(root.ItemNamed("AMOUNT"), a); // the second write overwrites the first
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(root.Find("amount"), a);
    // Find looks up the same way as ItemNamed but never creates, so the count stays 1.
    EXPECT_EQ(root.Find("missing"), nullptr);
    EXPECT_EQ(root.Count(), 1);
    TXmlElement* created = root.ItemNamed("missing");
    EXPECT_EQ(created->Value(), "");
    EXPECT_EQ(created->Parent(), &root);
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(root.IndexOf(created), 1);
    // Any index outside 0..Count()-1 gives nullptr.
    EXPECT_EQ(root.Item(2), nullptr);
    EXPECT_EQ(root.Item(-1), nullptr);
    root.Delete(0);
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(root.Item(0), created);
    root.Delete(5); // out of range: nothing happens
    root.SetAttribute("id", "7");
    root.SetValue("v");
    // Clear drops children, attributes and value but keeps the name.
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(root.AttributeCount(), 0);
    EXPECT_EQ(root.Value(), "");
    EXPECT_EQ(root.Name(), "ROOT");
}

TEST(PlatformXml, EmptyTextGivesAnEmptyDocument)
{
    // Null, empty and whitespace-only text all replace the old tree with an unnamed empty root,
    // which saves as empty text.
    for (const QString& text : {QString(), QString(""), QString("  \r\n\t")}) {
        TXmlDocument doc;
        doc.Root().SetName("OLD");
        doc.Root().Add("CHILD");
        doc.LoadFromString(text);
        EXPECT_EQ(doc.Root().Name(), "");
        EXPECT_EQ(doc.Root().Count(), 0);
        EXPECT_EQ(doc.SaveToString(), "");
    }
    TXmlElement parent("P");
    // Empty text makes AddXml return nullptr and add nothing, rather than raise.
    EXPECT_EQ(parent.AddXml(""), nullptr);
    EXPECT_EQ(parent.Count(), 0);
}

TEST(PlatformXml, MalformedTextRaisesAndLeavesTheDocumentEmpty)
{
    // Each text fails one way: a tag unclosed, mismatched or misnested, text outside any element,
    // two roots, an unquoted attribute, an undefined or zero character reference, an empty or lone
    // end tag, a cut-off tag, a prolog without a root, an unterminated comment, a control
    // character.
    const char* cases[] = {
        "<a>",
        "<a></b>",
        "<a><b></a>",
        "text only",
        "<a>1</a><b>2</b>",
        "<a x=1/>",
        "<a>&undefined;</a>",
        "<a>&#0;</a>",
        "<>",
        "</a>",
        "<a",
        "<?xml version=\"1.0\"?>",
        "<a><!-- unterminated</a>",
        "<a>\x01</a>",
    };
    for (const char* text : cases) {
        TXmlDocument doc;
        // The root is named first, so the check below shows a failed load empties the document
        // rather than keeping the old tree.
        doc.Root().SetName("KEEP");
        EXPECT_THROW(doc.LoadFromString(QString::fromUtf8(text)), EXmlError) << text;
        EXPECT_EQ(doc.Root().Name(), "") << text;
        TXmlElement parent("P");
        // AddXml raises the same way and leaves the parent without a child.
        EXPECT_THROW(parent.AddXml(QString::fromUtf8(text)), EXmlError) << text;
        EXPECT_EQ(parent.Count(), 0);
    }
}

TEST(PlatformXml, HostileNestingRaisesInsteadOfExhaustingTheStack)
{
    const int depth = 200000;
    QString text;
    // Seven characters per level: three for <a> and four for </a>.
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    TXmlDocument doc;
    // 200000 levels must end in EXmlError; a reader that recursed once per level could run out of
    // stack first.
    EXPECT_THROW(doc.LoadFromString(text), EXmlError);
}

TEST(PlatformXml, ReadsWhatOtherWritersProduce)
{
    TXmlDocument doc;
    // A byte order mark, a declaration, a comment, both quote styles, CDATA, character references
    // and a processing instruction are each accepted, and none becomes a child. Hence three
    // children and an empty root value.
    doc.LoadFromString("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note -->\n<ROOT a=\"1\" B='two &amp; three'>\n"
                       "\t<X><![CDATA[<raw> & ]]></X>\n\t<Y>a&#13;&#10;b&#x41;</Y>\n\t<Z/>\n<?pi data?></ROOT>\n");
    TXmlElement& r = doc.Root();
    EXPECT_EQ(r.Count(), 3);
    EXPECT_EQ(r.Value(), "");
    // Attribute lookup ignores letter case, while AttributeName keeps the case as written.
    EXPECT_EQ(r.Attribute("A"), "1");
    EXPECT_EQ(r.Attribute("b"), "two & three");
    EXPECT_EQ(r.Attribute("c", "none"), "none");
    EXPECT_EQ(r.AttributeName(1), "B");
    EXPECT_EQ(r.ItemNamed("X")->Value(), "<raw> & ");
    // &#13;&#10; gives CR LF and &#x41; gives A; written as references, the line end is kept
    // whole.
    EXPECT_EQ(r.ItemNamed("Y")->Value(), "a\r\nbA");
    EXPECT_EQ(r.ItemNamed("Z")->Value(), "");

    // Text is already decoded: an encoding named in its declaration changes nothing.
    doc.LoadFromString(QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>café ✓</R>"));
    EXPECT_EQ(doc.Root().Value(), QString::fromUtf8("café ✓"));
}

TEST(PlatformXml, AttributesAndMixedTextRoundTrip)
{
    TXmlDocument doc;
    doc.Root().SetName("R");
    // Quotes, angle brackets, CR LF and a tab inside an attribute must be escaped, or XML's
    // attribute rules would turn the whitespace into spaces.
    doc.Root().SetAttribute("note", "a \"b\" <c>\r\n\td");
    doc.Root().SetValue("head text");
    doc.Root().Add("C", "child");
    TXmlDocument back;
    back.LoadFromString(doc.SaveToString());
    EXPECT_EQ(back.Root().Attribute("note"), "a \"b\" <c>\r\n\td");
    // The root holds its own text and a child; the value reads back without the indentation around
    // the child.
    EXPECT_EQ(back.Root().Value(), "head text");
    EXPECT_EQ(back.Root().ItemNamed("C")->Value(), "child");
}

TEST(PlatformXml, ElementTextAndParsedFragments)
{
    TXmlElement customer("CUSTOMER");
    customer.Add("NAME", "A & B");
    customer.Add("CODE", "C1");
    // An element's text has no final newline, unlike a document's; SaveToString(1) indents every
    // line by one level of two spaces.
    EXPECT_EQ(customer.SaveToString(), "<CUSTOMER>\n  <NAME>A &amp; B</NAME>\n  <CODE>C1</CODE>\n</CUSTOMER>");
    EXPECT_EQ(customer.SaveToString(1), "  <CUSTOMER>\n    <NAME>A &amp; B</NAME>\n    <CODE>C1</CODE>\n  </CUSTOMER>");

    // A record nests another through its XML text.
    TXmlDocument invoice;
    invoice.Root().SetName("TInvoice");
    invoice.Root().Add("INVOICEID", "7");
    // AddXml parses the text, appends the element as the root's last child and returns it.
    TXmlElement* added = invoice.Root().AddXml(customer.SaveToString());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Parent(), &invoice.Root());
    EXPECT_EQ(invoice.Root().ItemNamed("customer")->ItemNamed("NAME")->Value(), "A & B");

    // And reads it back from the child's text.
    TXmlDocument sub;
    sub.LoadFromString(invoice.Root().ItemNamed("CUSTOMER")->SaveToString());
    EXPECT_EQ(sub.Root().Name(), "CUSTOMER");
    EXPECT_EQ(sub.Root().ItemNamed("CODE")->Value(), "C1");

    auto moved = std::make_unique<TXmlElement>("MOVED");
    moved->Add("INNER", "i");
    // Adopt takes ownership of an element built apart, sets its parent and places it last.
    TXmlElement* adopted = invoice.Root().Adopt(std::move(moved));
    EXPECT_EQ(adopted->Parent(), &invoice.Root());
    EXPECT_EQ(invoice.Root().Item(invoice.Root().Count() - 1), adopted);
}

TEST(PlatformXml, ACopyWritesAsItsSourceAndChangesApart)
{
    TXmlElement source("CUSTOMER");
    source.SetAttribute("kind", "trade");
    source.Add("NAME", "A & B");
    source.Add("ADDRESS")->Add("CITY", "Springfield");
    source.Add("EMPTY");

    TXmlElement first("INVOICE");
    TXmlElement second("INVOICE");
    // AddCopy copies deeply: every copied element, down to CITY, has its own parent in the copy,
    // and the copy's Serial differs from the source's.
    TXmlElement* a = first.AddCopy(source);
    TXmlElement* b = second.AddCopy(source);
    EXPECT_EQ(a->SaveToString(), source.SaveToString());
    EXPECT_EQ(a->Parent(), &first);
    EXPECT_EQ(a->ItemNamed("ADDRESS")->ItemNamed("CITY")->Parent(), a->ItemNamed("ADDRESS"));
    EXPECT_NE(a->Serial(), source.Serial());

    // A script changing one invoice's copy leaves the source and the other copies as they were.
    a->ItemNamed("ADDRESS")->ItemNamed("CITY")->SetValue("Shelbyville");
    a->SetAttribute("kind", "cash");
    // Deleting NAME from the copy leaves it in the source and in b.
    a->Delete(0);
    EXPECT_EQ(source.Find("NAME")->Value(), "A & B");
    EXPECT_EQ(source.Find("ADDRESS")->Find("CITY")->Value(), "Springfield");
    EXPECT_EQ(source.Attribute("kind"), "trade");
    EXPECT_EQ(b->SaveToString(), source.SaveToString());
}

TEST(PlatformXml, NamesThatXmlCannotHoldAreWrittenDeterministically)
{
    // A version is hashed over a document whose root has no name: its text must be stable and
    // must read back.
    struct Case {
        const char* name;
        const char* written;
    };
    // Characters XML cannot hold become underscores, and an empty or digit-led name gets a leading
    // underscore: COUNT(*) becomes COUNT___, one _ for each of (, * and ). Allowed names, letters
    // beyond ASCII included, stay as given.
    const Case cases[] = {
        {"", "_"},     {"1ABC", "_1ABC"}, {"MY FIELD", "MY_FIELD"}, {"COUNT(*)", "COUNT___"}, {"A.B-C_1", "A.B-C_1"},
        {"ÉTÉ", "ÉTÉ"}};
    for (const Case& c : cases) {
        TXmlDocument doc;
        doc.Root().SetName(c.name);
        doc.Root().ItemNamed("ID")->SetValue("1");
        const QString text = doc.SaveToString();
        // %1 fills both tags, so the opening and closing tags carry the same written name.
        const QString expected = QString::fromUtf8("<%1>\n  <ID>1</ID>\n</%1>\n").arg(QString::fromUtf8(c.written));
        EXPECT_EQ(text, expected);
        TXmlDocument back;
        EXPECT_NO_THROW(back.LoadFromString(text));
        EXPECT_EQ(back.Root().ItemNamed("ID")->Value(), "1");
    }
    // Characters that XML cannot carry never make the text unreadable.
    TXmlDocument doc;
    doc.Root().SetName("R");
    // U+0001, the noncharacter U+FFFF and the lone surrogate U+D800 are each written as U+FFFD, so
    // the text stays loadable.
    doc.Root().ItemNamed("V")->SetValue(QString("a") + QChar(0x01) + "b" + QChar(0xFFFF) + QChar(0xD800));
    TXmlDocument back;
    back.LoadFromString(doc.SaveToString());
    EXPECT_EQ(back.Root().ItemNamed("V")->Value(), QString("a") + QChar(0xFFFD) + "b" + QChar(0xFFFD) + QChar(0xFFFD));
}

// Some senders name list entries by their bare index; such a text reads with those names.
TEST(PlatformXml, NamesThatStartWithADigitAreRead)
{
    struct Case {
        const char* name;
        const char* text;
        QStringList names;
        QStringList values;
    };
    // Digit-led names read as written, and a name written with its underscore keeps it. Markup
    // inside comments, CDATA, instructions and the DOCTYPE is not read as element names.
    const Case cases[] = {
        {"bare index", "<R><0000>10</0000><0001/><X>x</X></R>", {"0000", "0001", "X"}, {"10", "", "x"}},
        {"written form kept", "<R><_0000>1</_0000></R>", {"_0000"}, {"1"}},
        {"text holds the usual prefix",
         "<R><_n0>a</_n0><_nn1>b</_nn1><0>c</0></R>",
         {"_n0", "_nn1", "0"},
         {"a", "b", "c"}},
        {"comment, CDATA and instruction untouched",
         "<!-- <1> --><R><X><![CDATA[<2>]]></X><?pi <3>?><4>d</4></R>",
         {"X", "4"},
         {"<2>", "d"}},
        {"declaration untouched", "<!DOCTYPE R [<!ELEMENT R ANY><!-- <5> -->]><R><6>&amp;</6></R>", {"6"}, {"&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDocument doc;
        ASSERT_NO_THROW(doc.LoadFromString(QString::fromUtf8(c.text)));
        QStringList names, values;
        for (int i = 0; i < doc.Root().Count(); ++i) {
            names << doc.Root().Item(i)->Name();
            values << doc.Root().Item(i)->Value();
        }
        EXPECT_EQ(doc.Root().Name(), "R");
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(values, c.values);
    }

    // Such a name is still written in the form XML can hold, and reads back as written.
    TXmlDocument doc;
    doc.LoadFromString("<R><0000>10</0000></R>");
    // On save the digit-led name gets its underscore, so <0000> is written as <_0000>, which reads
    // back as _0000.
    EXPECT_EQ(doc.SaveToString(), "<R>\n  <_0000>10</_0000>\n</R>\n");
    TXmlElement parent("P");
    // AddXml accepts a digit-led name too and keeps it as given.
    ASSERT_NE(parent.AddXml("<7>v</7>"), nullptr);
    EXPECT_EQ(parent.Item(0)->Name(), "7");

    // Other faults of such a text still raise.
    for (const char* text : {"<R><0>1</1></R>", "<R><0>1</R>", "<0 1=\"x\"/>"})
        EXPECT_THROW(doc.LoadFromString(text), EXmlError) << text;
}

// An entity's text would come from its declaration or from a file it names, not from the document:
// a document that declares one is refused whole, whether from a text or a file, never read without
// the entity's text.
TEST(PlatformXml, DocumentsThatDeclareEntitiesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Internal, system and public entities, one declared and never used, a parameter entity, and a
    // chain where each level names the one before ten times. Each must be refused from text and
    // from a file, with "declares" in the message.
    const char* declaring[] = {
        "<!DOCTYPE SCRIPT [<!ENTITY e \"x\">]><SCRIPT><A>&e;</A></SCRIPT>",
        "<!DOCTYPE SCRIPT [<!ENTITY e SYSTEM \"/etc/hostname\">]><SCRIPT><A>&e;</A></SCRIPT>",
        "<!DOCTYPE SCRIPT [<!ENTITY e PUBLIC \"-//x//y\" \"http://example.invalid/e\">]><SCRIPT><A>&e;</A></SCRIPT>",
        "<!DOCTYPE SCRIPT [<!ENTITY e SYSTEM \"e.txt\">]><SCRIPT/>", // declared, never used
        "<!DOCTYPE SCRIPT [<!ENTITY % p \"x\">]><SCRIPT/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
        "]>\n<lolz>&lol9;</lolz>",
    };
    int n = 0;
    for (const char* text : declaring) {
        SCOPED_TRACE(text);
        TXmlDocument doc;
        try {
            doc.LoadFromString(QString::fromUtf8(text));
            ADD_FAILURE() << "a document declaring an entity was read";
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains("declares")) << e.Message().toStdString();
        }
        TXmlElement parent("P");
        EXPECT_THROW(parent.AddXml(QString::fromUtf8(text)), EXmlError);
        EXPECT_EQ(parent.Count(), 0);

        // Each case gets its own file, so the message can be checked to name that path.
        const QString path = dir.filePath(QStringLiteral("tarnwell%1.fsx").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        try {
            doc.LoadFromFile(path);
            ADD_FAILURE() << "a file declaring an entity was read";
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains(path) && e.Message().contains("declares")) << e.Message().toStdString();
        }
        // After a refused file the root is empty, as after refused text.
        EXPECT_EQ(doc.Root().Count(), 0);
    }

    // A type declaration without entities reads; a reference to an entity that nothing declares
    // is refused as before, also under a declaration that names an outside file.
    TXmlDocument doc;
    // A DOCTYPE holding only an element declaration reads, and predefined escapes such as &lt;
    // still decode.
    doc.LoadFromString("<!DOCTYPE SCRIPT [<!ELEMENT SCRIPT ANY>]><SCRIPT><A>1 &lt; 2</A></SCRIPT>");
    EXPECT_EQ(doc.Root().ItemNamed("A")->Value(), "1 < 2");
    for (const char* text :
         {"<SCRIPT><A>&e;</A></SCRIPT>", "<!DOCTYPE SCRIPT SYSTEM \"x.dtd\"><SCRIPT><A>&e;</A></SCRIPT>"})
        EXPECT_THROW(doc.LoadFromString(text), EXmlError) << text;
}

namespace {
// A start tag with the attributes given and, when Crowded, that many more after them.
QString TagWith(const QString& attributes, int crowded)
{
    // Example: TagWith("a=\"1\"", 2) gives <R a="1" z0="0" z1="1"/>.
    QString text = "<R " + attributes;
    for (int i = 0; i < crowded; ++i)
        text += QStringLiteral(" z%1=\"%1\"").arg(i);
    return text + "/>";
}
} // namespace

// Many attributes in one start tag read in time linear in their number, to the same values and
// with the same refusals as a few.
TEST(PlatformXml, AStartTagWithManyAttributesReadsAsOneWithFew)
{
    // Forms a reader must take: both quote styles, every predefined and numeric reference (one
    // beyond the BMP), literal line ends and tabs, > in a value, blanks around =, an empty value,
    // non-ASCII text, names differing only in case, attributes on separate lines.
    const QString values[] = {
        "a=\"plain\"",
        "a='single \"quoted\"'",
        "a=\"&lt;&gt;&amp;&apos;&quot;\"",
        "a=\"&#13;&#10;&#9;&#x41;&#x1F600;\"",
        "a=\"line\r\nend\ttab\nlf\rcr\"",
        "a=\"> is fine\"",
        "a  =  \"blanks around\"",
        "a=\"\"",
        QString::fromUtf8("a=\"café ✓ 😀\""),
        "a=\"1\" A=\"2\" b=\"3\"", // names compare without letter case: the last value stays
        "\n\ta=\"1\"\n\tb=\"2\"\n",
    };
    for (const QString& attributes : values) {
        SCOPED_TRACE(attributes.toStdString());
        TXmlDocument few, many;
        ASSERT_NO_THROW(few.LoadFromString(TagWith(attributes, 3)));
        ASSERT_NO_THROW(many.LoadFromString(TagWith(attributes, 200)));
        // 200 extra attributes against 3 makes exactly 197 more; a different count means
        // attributes were merged or lost.
        ASSERT_EQ(many.Root().AttributeCount(), few.Root().AttributeCount() + 197);
        // The leading attributes must match by position, in name and value, whatever follows them.
        for (int i = 0; i < few.Root().AttributeCount(); ++i) {
            EXPECT_EQ(many.Root().AttributeName(i), few.Root().AttributeName(i));
            EXPECT_EQ(many.Root().AttributeValue(i), few.Root().AttributeValue(i));
        }
    }

    // Duplicate names, unquoted values, < in a value, undefined, zero or malformed references, a
    // missing semicolon, no blank between attributes, a digit-led attribute name, a missing =, a
    // control character and an unclosed quote. Each must raise in a short tag and in a crowded
    // one.
    const QString refused[] = {
        "a=\"1\" a=\"2\"", "a=1",      "a=\"x<y\"", "a=\"&e;\"",  "a=\"&#0;\"", "a=\"&#xZ;\"", "a=\"&amp\"",
        "a=\"1\"b=\"2\"",  "1a=\"x\"", "a\"x\"",    "a=\"\x01\"", "a=\"open",
    };
    for (const QString& attributes : refused) {
        SCOPED_TRACE(attributes.toStdString());
        TXmlDocument doc;
        EXPECT_THROW(doc.LoadFromString(TagWith(attributes, 3)), EXmlError);
        EXPECT_THROW(doc.LoadFromString(TagWith(attributes, 200)), EXmlError);
    }

    // A hundred thousand, with a child and text after them, and a line count that still holds.
    const QString text = TagWith("a=\"first\"", 100000).chopped(2) + ">\n<C>v</C>\n</R>\n<!-- after -->\n<";
    TXmlDocument doc;
    try {
        doc.LoadFromString(text);
        FAIL() << "the text after the root was read";
    } catch (const EXmlError& e) {
        EXPECT_TRUE(e.Message().contains("line 5")) << e.Message().toStdString();
    }
    // Without the stray < the same text loads: the first attribute plus 100000 more.
    doc.LoadFromString(text.chopped(1));
    ASSERT_EQ(doc.Root().AttributeCount(), 100001);
    // A finds a as written, without letter case.
    EXPECT_EQ(doc.Root().Attribute("A"), "first");
    EXPECT_EQ(doc.Root().Attribute("z99999"), "99999");
    EXPECT_EQ(doc.Root().ItemNamed("C")->Value(), "v");
    TXmlDocument back;
    back.LoadFromString(doc.SaveToString());
    EXPECT_EQ(back.Root().AttributeCount(), 100001);
    // Index 100000 is the last attribute, z99999, so order also survives saving.
    EXPECT_EQ(back.Root().AttributeValue(100000), "99999");
}

// Texts that hold what the reader's preparation chooses its names from still read.
TEST(PlatformXml, TextsHoldingLongRunsOfPrefixCharactersRead)
{
    // Two runs of 100000 characters, each after an underscore, go into an attribute and into the
    // text of a digit-led element, and must read back unchanged.
    const QString run = "_" + QString(100000, 'n') + "_" + QString(100000, 'a');
    TXmlDocument doc;
    doc.LoadFromString(TagWith("t=\"" + run + "\"", 100).chopped(2) + "><0>" + run + "</0></R>");
    EXPECT_EQ(doc.Root().Attribute("t"), run);
    EXPECT_EQ(doc.Root().Item(0)->Name(), "0");
    EXPECT_EQ(doc.Root().Item(0)->Value(), run);
}

TEST(PlatformXml, EscapeHelper)
{
    // Escapes the five predefined characters and CR, written as &#13;, but leaves LF as it is.
    EXPECT_EQ(XmlEscape("a&b<c>d\"e'f\rg\nh"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&#13;g\nh");
    EXPECT_EQ(XmlEscape("plain"), "plain");
}

TEST(PlatformXml, FilesLoadSaveAndReportFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("doc.xml");
    TXmlDocument doc;
    doc.Root().SetName("ROOT");
    doc.Root().Add("NAME", "é & ✓");
    // The file written here must read back with its non-ASCII characters intact.
    doc.SaveToFile(path);
    TXmlDocument back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Root().ItemNamed("NAME")->Value(), "é & ✓");

    // The encoding the file declares is honoured.
    QFile latin(dir.filePath("latin.xml"));
    ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
    // The byte E9 is é in ISO-8859-1; without that declaration the same byte is refused, as the
    // odd.xml case below shows.
    latin.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><N>caf\xE9</N></R>");
    latin.close();
    back.LoadFromFile(latin.fileName());
    EXPECT_EQ(back.Root().ItemNamed("N")->Value(), QString::fromUtf8("café"));

    QFile empty(dir.filePath("empty.xml"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // A file holding only a newline loads as an empty document, as empty text does.
    empty.write("\n");
    empty.close();
    back.LoadFromFile(empty.fileName());
    EXPECT_EQ(back.Root().Name(), "");

    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<a><b></a>");
    bad.close();
    try {
        back.LoadFromFile(bad.fileName());
        FAIL() << "malformed file accepted";
    } catch (const EXmlError& e) {
        // The message names the file, so the failing file can be found.
        EXPECT_TRUE(e.Message().contains("bad.xml")) << e.Message().toStdString();
    }
    // A byte order mark tells the encoding; an encoding the system does not know and bytes that
    // are not of the encoding are refused with the file named.
    QFile utf16(dir.filePath("utf16.xml"));
    ASSERT_TRUE(utf16.open(QIODevice::WriteOnly));
    const QString wide = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?><R><N>café ✓</N></R>");
    // FF FE marks little-endian UTF-16, and the code units follow as they lie in memory.
    utf16.write("\xFF\xFE");
    utf16.write(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    utf16.close();
    back.LoadFromFile(utf16.fileName());
    EXPECT_EQ(back.Root().ItemNamed("N")->Value(), QString::fromUtf8("café ✓"));
    // An unknown encoding name, and a byte that is not valid UTF-8 in an undeclared file, are both
    // refused with odd.xml named.
    for (const char* bytes : {"<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><R/>", "<R>caf\xE9</R>"}) {
        QFile odd(dir.filePath("odd.xml"));
        ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
        odd.write(bytes);
        odd.close();
        try {
            back.LoadFromFile(odd.fileName());
            ADD_FAILURE() << bytes;
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains("odd.xml")) << e.Message().toStdString();
        }
    }
    EXPECT_THROW(back.LoadFromFile(dir.filePath("missing.xml")), EXmlError);
    // A folder that does not exist makes the save raise EXmlError.
    EXPECT_THROW(doc.SaveToFile(dir.filePath("no/such/folder/doc.xml")), EXmlError);
}

// A packed document reads back as it was: every name (also those XML cannot hold and an empty
// one), value (whitespace, CR LF, text beyond Latin-1 and beyond the BMP), attribute and child in
// its order, and it can be changed and packed again.
TEST(PlatformXml, ADocumentCopyReadsAsItsSourceAndChangesApart)
{
    // Runs on an ordinary document and on a packed one, to show CopyFrom keeps both the packed
    // state and the text.
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "unpacked");
        TXmlDocument source;
        source.SetProlog(true);
        source.Root().SetName("CARD");
        source.Root().SetAttribute("kind", "trade");
        source.Root().SetValue("text");
        source.Root().Add("ROW")->Add("city", "Springfield");
        const QString text = source.SaveToString();
        if (packed)
            source.Pack();

        TXmlDocument copy;
        // STALE shows that CopyFrom replaces the whole tree rather than merging into it.
        copy.Root().Add("STALE");
        copy.CopyFrom(source);
        EXPECT_EQ(copy.Packed(), packed);
        EXPECT_EQ(copy.SaveToString(), text);
        copy.Root().ItemNamed("ROW")->ItemNamed("city")->SetValue("Shelbyville");
        copy.Root().SetAttribute("kind", "cash");
        // The copy's changes do not reach the source, which still writes the text it had.
        EXPECT_EQ(source.SaveToString(), text);
        // Copying a document onto itself leaves it as it was, the changed attribute included.
        copy.CopyFrom(copy);
        EXPECT_EQ(copy.Root().Attribute("kind"), "cash");
    }
}

TEST(PlatformXml, APackedDocumentReadsBackAsItWas)
{
    // The tree's own description, names and values quoted, so names XML would write otherwise
    // are compared as they are held.
    std::function<QString(const TXmlElement&)> describe = [&](const TXmlElement& e) {
        QString out = "[" + e.Name() + "|" + e.Value() + "|";
        for (int i = 0; i < e.AttributeCount(); ++i)
            out += e.AttributeName(i) + "=" + e.AttributeValue(i) + ";";
        for (int i = 0; i < e.Count(); ++i)
            out += describe(*e.Item(i));
        return out + "]";
    };
    const QString wide = QString::fromUtf8("Пётр 李 \xF0\x9F\x94\xA7"); // with a character beyond the BMP
    const struct {
        const char* name;
        std::function<void(TXmlElement&)> build;
    } cases[] = {
        {"an empty document", [](TXmlElement&) {}},
        {"a row of values",
         [&](TXmlElement& r) {
             r.SetName("INVOICE");
             r.Add("invnumber", "101");
             r.Add("notes", "  two\r\nlines\t ");
             r.Add("customer", wide);
             r.Add("empty");
             r.Add("latin", QString::fromUtf8("caf\xC3\xA9 \xC3\xBF"));
         }},
        {"names XML cannot hold, attributes and nesting",
         [&](TXmlElement& r) {
             // An empty root name, a wide attribute name, a digit-led name with a space, an
             // unnamed child, and 50 levels under the first child.
             r.SetName("");
             r.SetValue("root text");
             r.SetAttribute("a", "1");
             r.SetAttribute(wide, "<&>\"'");
             TXmlElement* child = r.Add("9 bad name", "x");
             child->SetAttribute("b", "");
             TXmlElement* deep = child;
             for (int i = 0; i < 50; ++i)
                 deep = deep->Add(QString("level%1").arg(i), QString(300, QChar('a' + i % 26)));
             r.Add(QString(), wide);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDocument doc;
        c.build(doc.Root());
        const QString tree = describe(doc.Root()), text = doc.SaveToString();
        doc.Pack();
        EXPECT_TRUE(doc.Packed());
        EXPECT_EQ(doc.SaveToString(), text);
        // Saving leaves the document unpacked, and the tree then describes as it did before Pack.
        EXPECT_FALSE(doc.Packed());
        EXPECT_EQ(describe(doc.Root()), tree);
        // Changed after reading back, and packed again.
        doc.Root().Add("added", "later");
        const QString changed = describe(doc.Root());
        doc.Pack();
        // Packing an already packed document changes nothing.
        doc.Pack();
        EXPECT_EQ(describe(doc.Root()), changed);
        // Cleared while packed: empty, and nothing of the old tree comes back.
        doc.Pack();
        doc.Clear();
        EXPECT_EQ(doc.Root().Count(), 0);
        EXPECT_EQ(doc.SaveToString(), "");
    }
}

// A customer's row in each of its invoices: documents packed one after another hold a child they
// have alike once, and each reads back, and changes, as its own.
TEST(PlatformXml, DocumentsPackedAlikeHoldTheirCommonChildOnce)
{
    // Invoices 100 to 103 share the customer block except the city of 102, and each has its own
    // line text.
    auto invoice = [](int number, const QString& city) {
        auto doc = std::make_unique<TXmlDocument>();
        doc->Root().SetName("INVOICE");
        doc->Root().Add("invnumber", QString::number(number));
        TXmlElement* customer = doc->Root().Add("CUSTOMER_DETAILS");
        customer->Add("customerid", "C001");
        customer->Add("name", "Acme Plumbing Pty Ltd");
        customer->Add("street", "12 Long Road");
        customer->Add("city", city);
        customer->Add("email", "accounts@acme-plumbing.example");
        doc->Root().Add("LINE")->Add("descrip", QString("Line of invoice %1, long enough to share").arg(number));
        return doc;
    };
    std::vector<std::unique_ptr<TXmlDocument>> docs;
    QStringList texts;
    for (int n = 0; n < 4; ++n) {
        docs.push_back(invoice(100 + n, n == 2 ? "Shelbyville" : "Springfield"));
        texts << docs.back()->SaveToString();
        // Packed in turn, so each document can share with those packed before it.
        docs.back()->Pack();
    }
    // The first holds the row itself, the second shares it, the third has another.
    EXPECT_LT(docs[1]->PackedSize() + 64, docs[0]->PackedSize());
    // The third has its own block, so it is as large as the first; the fourth shares again, like
    // the second.
    EXPECT_EQ(docs[2]->PackedSize(), docs[0]->PackedSize());
    EXPECT_EQ(docs[3]->PackedSize(), docs[1]->PackedSize());

    TXmlDocument copy;
    // A copy of a packed document stays packed and writes the same text.
    copy.CopyFrom(*docs[1]);
    EXPECT_TRUE(copy.Packed());
    EXPECT_EQ(copy.SaveToString(), texts[1]);

    // Changing the shared block in one document and packing it again leaves the other three
    // writing their own texts.
    docs[1]->Root().ItemNamed("CUSTOMER_DETAILS")->ItemNamed("city")->SetValue("Capital City");
    docs[1]->Pack();
    for (int n : {0, 2, 3})
        EXPECT_EQ(docs[size_t(n)]->SaveToString(), texts[n]) << n;
    // Only the city differs from the text the second invoice had before.
    EXPECT_EQ(docs[1]->SaveToString(), QString(texts[1]).replace("Springfield", "Capital City"));
}
