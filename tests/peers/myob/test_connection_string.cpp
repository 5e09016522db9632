/*
 * Checks ConnectionString parsing, its failure on malformed text, and the masking of secret
 * values, with table-driven cases. Parse turns the text into pairs that Has and Value read back
 * with keys in any letter case. Masked works on a parsed string and the static MaskRaw on raw
 * text, and both write PWD and KEY values as ****. Malformed text must throw Ado::EOleException
 * with native error 20011, and the message must not contain the secret value.
 */
#include "Ado.h"
#include "ConnectionString.h"
#include <gtest/gtest.h>

using MyobDriver::ConnectionString;

// One lookup: key is asked of the parsed text, and Has must be true exactly when expected is set.
struct PairCase {
    const char* text;
    const char* key;
    const char* expected; // nullptr: key absent
};

TEST(ConnectionString, ReadsPairsBracesAndLetterCase)
{
    // The cases trim spaces around keys and values. A braced value keeps ; and = inside it, so the
    // later UID=clerk still wins. A doubled }} inside braces reads as one }, giving a}b;c. An
    // unbraced value keeps a later =, as in x=y. The first of two equal keys wins, and empty pairs
    // between semicolons are skipped.
    const PairCase cases[] = {
        {"Driver={MYOAU1001}; DATABASE=/data/a.myo;", "driver", "MYOAU1001"},
        {"Driver={MYOAU1001}; DATABASE=/data/a.myo;", "Database", "/data/a.myo"},
        {"  uid = Administrator ;pwd=;", "UID", "Administrator"},
        {"  uid = Administrator ;pwd=;", "PWD", ""},
        {"DATABASE={/data/a;UID=evil.myo}; UID=clerk", "DATABASE", "/data/a;UID=evil.myo"},
        {"DATABASE={/data/a;UID=evil.myo}; UID=clerk", "UID", "clerk"},
        {"PWD={a}}b;c}", "PWD", "a}b;c"},
        {"PWD=x=y", "PWD", "x=y"},
        {"UID=first; UID=second", "UID", "first"},
        {";;DATABASE=/x;;", "DATABASE", "/x"},
        {"DATABASE=/x", "IDENTIFY_BY", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cs = ConnectionString::Parse(c.text);
        EXPECT_EQ(cs.Has(c.key), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(cs.Value(c.key), QString(c.expected));
        }
    }
}

TEST(ConnectionString, MalformedStringsFailWithoutQuotingThem)
{
    // Four malformed forms: an unclosed brace, text after a closing brace, a pair with no =, and
    // an empty key. Each carries topsecret, so the message check proves the value is not echoed.
    for (const char* text : {"PWD={topsecret; UID=x", "PWD={topsecret}x; UID=x", "topsecret; UID=x", "=topsecret"}) {
        SCOPED_TRACE(text);
        try {
            ConnectionString::Parse(text);
            FAIL() << "parsed";
        } catch (const Ado::EOleException& e) {
            EXPECT_EQ(e.NativeError(), 20011);
            EXPECT_FALSE(e.Message().contains("topsecret"));
        }
    }
}

TEST(ConnectionString, MaskingHidesPasswordAndKey)
{
    const QString raw =
        "Driver={MYOAU1001}; DATABASE=/d/a.myo; UID=Admin; PWD=hunter2; KEY=ABCDEF; IDENTIFY_BY=CARD_ID;";
    const QString masked = ConnectionString::Parse(raw).Masked();
    EXPECT_FALSE(masked.contains("hunter2"));
    EXPECT_FALSE(masked.contains("ABCDEF"));
    EXPECT_TRUE(masked.contains("PWD=****;"));
    EXPECT_TRUE(masked.contains("KEY=****;"));
    EXPECT_TRUE(masked.contains("UID=Admin;"));

    // MaskRaw must also hide a braced value holding a semicolon, and keys in lower or mixed case
    // with spaces around the =.
    for (const QString& text :
         {QString("PWD={a;b}; KEY=FF"), QString("pwd=hunter2"), QString("X=1;Pwd = hunter2 ;Y=2")}) {
        const QString m = ConnectionString::MaskRaw(text);
        EXPECT_FALSE(m.contains("hunter2")) << m.toStdString();
        EXPECT_FALSE(m.contains("a;b")) << m.toStdString();
        EXPECT_TRUE(m.contains("****")) << m.toStdString();
    }
}
