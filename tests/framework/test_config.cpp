/*
 * Tests the per-account configuration file: where it lives and what it is named, plain and typed
 * reads and writes, whole-section writes with "~"-prefixed keys, and encoded values. Each write
 * takes a flag saying whether a change to the stored value should set Modified; tests clear the
 * mark with ClearModified and then check whether one write raised it. Encoded values are stored as
 * "<ENC>" followed by base64 text, and writing one leaves the file readable only by its owner.
 * Every test uses a fresh temporary directory, so files never carry over between tests.
 */
#include "Acct_Base.h"
#include "Acct_Data.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The temporary directory is removed with the fixture, along with every file the config wrote.
struct ConfigFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TAccountConfig> config;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The config is made only after the directory is known to be usable, so a failed directory
        // stops the test before any write.
        config = std::make_unique<TAccountConfig>(dir.path(), QStringLiteral("MYOB"));
    }
    // Returns the raw file text, or an empty string when the file cannot be opened, for example
    // before the first write.
    QString FileText() const
    {
        QFile file(config->FilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(ConfigFixture, FilePlaceAndName)
{
    struct Case {
        const char* name;
        const char* file;
        const char* base;
    };
    // The name is kept as given, but the file path drops any directory parts and any extension and
    // adds ".ini". A name with "../" therefore still lands directly inside the config directory.
    const Case cases[] = {
        {"MYOB", "MYOB.ini", "MYOB"},
        {"MYOB 2", "MYOB 2.ini", "MYOB 2"},
        {"Vardun.cfg", "Vardun.ini", "Vardun"},
        {"../../etc/evil", "evil.ini", "evil"},
    };
    for (const Case& c : cases) {
        config->SetFileName(QString::fromLatin1(c.name));
        EXPECT_EQ(config->FileName(), QString::fromLatin1(c.name));
        EXPECT_EQ(config->FilePath(), dir.path() + QLatin1Char('/') + QString::fromLatin1(c.file));
        EXPECT_EQ(config->BaseName(), QString::fromLatin1(c.base));
    }
    EXPECT_FALSE(QFile::exists(config->FilePath())); // nothing is created before the first write
}

TEST_F(ConfigFixture, InstanceFileIsSeparate)
{
    // Writing with the tracking flag off stores the value without raising Modified.
    config->WriteString(QStringLiteral("General"), QStringLiteral("Company"), false, QStringLiteral("First"));
    config->SetFileName(QStringLiteral("MYOB 2"));
    // Switching the file name points reads at a different file; the first file's value is not seen
    // here.
    EXPECT_EQ(config->ReadString(QStringLiteral("General"), QStringLiteral("Company"), QStringLiteral("-")),
              QStringLiteral("-"));
    config->WriteString(QStringLiteral("General"), QStringLiteral("Company"), false, QStringLiteral("Second"));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/MYOB 2.ini")));
    config->SetFileName(QStringLiteral("MYOB"));
    // Switching back reads the first file again, so each name keeps its own values.
    EXPECT_EQ(config->ReadString(QStringLiteral("General"), QStringLiteral("Company"), QString()),
              QStringLiteral("First"));
}

TEST_F(ConfigFixture, TildeSections)
{
    // WriteSection stores each line's key with a leading "~". Here the blank before B is kept, an
    // empty key is allowed, and the second A is dropped so the first one wins.
    config->WriteSection(
        QStringLiteral("Map"),
        {QStringLiteral("A=1"), QStringLiteral(" B=2"), QStringLiteral("=empty"), QStringLiteral("A=3")}, false);
    // Single-key reads must name the stored key, "~" included.
    EXPECT_EQ(config->ReadString(QStringLiteral("Map"), QStringLiteral("~A"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(config->ValueExists(QStringLiteral("Map"), QStringLiteral("~ B")));
    // ReadSection removes the "~" again and returns the lines in the order they were written,
    // without the duplicate.
    EXPECT_EQ(config->ReadSection(QStringLiteral("Map")), (QStringList{"A=1", " B=2", "=empty"}));

    // A second write replaces the whole section.
    const QStringList lines{QStringLiteral("C=3")};
    config->WriteSection(QStringLiteral("Map"), lines, false);
    EXPECT_EQ(config->ReadSection(QStringLiteral("Map")), lines);
    // The write was made with tracking off, so replacing the whole section does not raise the
    // mark.
    EXPECT_FALSE(config->Modified());

    // Keys written by hand without "~" read as they stand.
    config->WriteString(QStringLiteral("Hand"), QStringLiteral("Plain"), false, QStringLiteral("x"));
    // A key without a leading "~" keeps all of its characters in ReadSection.
    EXPECT_EQ(config->ReadSection(QStringLiteral("Hand")), QStringList{QStringLiteral("Plain=x")});
}

TEST_F(ConfigFixture, WriteSectionChangeDetection)
{
    const QStringList lines{QStringLiteral("A=1"), QStringLiteral("B=2")};
    // With tracking on, a whole section is compared line by line in order: the same lines raise
    // nothing, and the same lines in another order count as a change.
    config->WriteSection(QStringLiteral("S"), lines, true);
    EXPECT_TRUE(config->Modified());
    config->ClearModified();
    config->WriteSection(QStringLiteral("S"), lines, true);
    EXPECT_FALSE(config->Modified());
    config->WriteSection(QStringLiteral("S"), {QStringLiteral("B=2"), QStringLiteral("A=1")}, true);
    EXPECT_TRUE(config->Modified());
}

TEST_F(ConfigFixture, WriteStringChangeDetection)
{
    struct Case {
        const char* stored;
        const char* value;
        bool modified;
        bool keyAfter;
    };
    // Values are compared as text and case counts. A blank new value deletes the key, or writes
    // nothing if there was no key. The stored value is trimmed on read, but the new value is
    // compared untrimmed, so " abc" over "abc" counts as a change.
    const Case cases[] = {
        {nullptr, "  ", false, false}, // blank over nothing: no mark, no key
        {nullptr, "abc", true, true},  {"ABC", "abc", true, true},
        {"abc", "abc", false, true},   {"abc", "", true, false}, // a blank value deletes the key
        {"abc", " abc", true, true}, // stored values are trimmed on read
    };
    const QString s = QStringLiteral("S"), k = QStringLiteral("K");
    for (const Case& c : cases) {
        // Each case starts from an absent key, and stored values are written with tracking off, so
        // only the tracked write under test can raise the mark.
        config->Delete(s, k);
        if (c.stored)
            config->WriteString(s, k, false, QString::fromLatin1(c.stored));
        config->ClearModified();
        config->WriteString(s, k, true, QString::fromLatin1(c.value));
        EXPECT_EQ(config->Modified(), c.modified) << (c.stored ? c.stored : "(none)") << " <- " << c.value;
        EXPECT_EQ(config->ValueExists(s, k), c.keyAfter) << c.value;
    }
    // A write never clears the mark.
    config->WriteString(s, QStringLiteral("X"), true, QStringLiteral("1"));
    EXPECT_TRUE(config->Modified());
    config->WriteString(s, QStringLiteral("Y"), true, QStringLiteral(" "));
    EXPECT_TRUE(config->Modified());
    // X already holds "1", and Y's blank write deletes nothing that existed; neither write raises
    // the mark, yet it stays set from the first write.
    config->WriteString(s, QStringLiteral("X"), true, QStringLiteral("1"));
    EXPECT_TRUE(config->Modified());
}

TEST_F(ConfigFixture, TypedWritesChangeDetection)
{
    const QString s = QStringLiteral("T");
    config->WriteInteger(s, QStringLiteral("I"), true, 0);
    EXPECT_TRUE(config->Modified()); // a missing key counts as changed even at the default
    config->ClearModified();
    // Once the key exists, rewriting 0 is no change. A bool written with tracking off and then
    // rewritten unchanged raises nothing either.
    config->WriteInteger(s, QStringLiteral("I"), true, 0);
    config->WriteBool(s, QStringLiteral("B"), false, true);
    config->WriteBool(s, QStringLiteral("B"), true, true);
    EXPECT_FALSE(config->Modified());
    // True is stored as the text "1".
    EXPECT_EQ(config->ReadString(s, QStringLiteral("B"), QString()), QStringLiteral("1"));
    config->WriteBool(s, QStringLiteral("B"), true, false);
    EXPECT_TRUE(config->Modified());
    EXPECT_FALSE(config->ReadBool(s, QStringLiteral("B"), true));
}

TEST_F(ConfigFixture, FloatComparesAsStoredText)
{
    struct Case {
        double stored;
        double value;
        bool modified;
    };
    // Floats are turned into text before comparing, so 0.1 + 0.2 counts as equal to 0.3 when both
    // give the same text. A change of sign always differs.
    const Case cases[] = {
        {1.5, 1.5, false},   {2, 1.5, true},      {0.3, 0.1 + 0.2, false}, // writes the same text as the stored value
        {1e20, 1e20, false}, {-0.25, 0.25, true},
    };
    const QString s = QStringLiteral("F"), k = QStringLiteral("V");
    for (const Case& c : cases) {
        // Each case overwrites the same key with tracking off, so its stored value comes from this
        // write alone.
        config->WriteFloat(s, k, false, c.stored);
        config->ClearModified();
        config->WriteFloat(s, k, true, c.value);
        EXPECT_EQ(config->Modified(), c.modified) << c.stored << " <- " << c.value;
    }
    // The last case wrote 0.25, so that is what the key holds.
    EXPECT_DOUBLE_EQ(config->ReadFloat(s, k, 0), 0.25);
}

TEST_F(ConfigFixture, EncodedValues)
{
    const QString s = QStringLiteral("Connection");
    config->WriteEncoded(s, QStringLiteral("Password"), false, QStringLiteral("abc"));
    // The raw stored text is the "<ENC>" prefix and then the encoded form of "abc".
    EXPECT_EQ(config->ReadString(s, QStringLiteral("Password"), QString()), QStringLiteral("<ENC>YWJj"));
    EXPECT_EQ(config->ReadEncoded(s, QStringLiteral("Password")), QStringLiteral("abc"));

    config->WriteString(s, QStringLiteral("Plain"), false, QStringLiteral("abc"));
    // A value without the prefix is returned by ReadEncoded as it stands.
    EXPECT_EQ(config->ReadEncoded(s, QStringLiteral("Plain")), QStringLiteral("abc"));

    // An empty encoded value still writes the key, holding only the prefix, unlike a blank
    // WriteString, which deletes it.
    config->WriteEncoded(s, QStringLiteral("Empty"), false, QString());
    EXPECT_TRUE(config->ValueExists(s, QStringLiteral("Empty")));
    EXPECT_EQ(config->ReadString(s, QStringLiteral("Empty"), QString()), QStringLiteral("<ENC>"));
    EXPECT_EQ(config->ReadEncoded(s, QStringLiteral("Empty")), QString());

    config->ClearModified();
    // Encoded writes compare the decoded text, so the same password raises nothing and a different
    // one raises the mark.
    config->WriteEncoded(s, QStringLiteral("Password"), true, QStringLiteral("abc"));
    EXPECT_FALSE(config->Modified());
    config->WriteEncoded(s, QStringLiteral("Password"), true, QStringLiteral("abd"));
    EXPECT_TRUE(config->Modified());
    // A missing key reads as an empty string.
    EXPECT_EQ(config->ReadEncoded(s, QStringLiteral("Missing")), QString());
}

TEST_F(ConfigFixture, EncodedValuesKeepEveryCharacter)
{
    const QString s = QStringLiteral("Connection");
    // The values include characters beyond one byte, so they check that encoding uses the text's
    // UTF-8 bytes.
    for (const char* value : {"Pa€€word", "пароль-密码", "Pässwörd=1", "“x” – 😀"}) {
        SCOPED_TRACE(value);
        config->WriteEncoded(s, QStringLiteral("Password"), false, QString::fromUtf8(value));
        EXPECT_EQ(config->ReadString(s, QStringLiteral("Password"), QString()),
                  QStringLiteral("<ENC>") + QString::fromLatin1(QByteArray(value).toBase64()));
        // A second config on the same file reads the value back, so it survives being written to
        // disk and read again.
        TAccountConfig reopened(dir.path(), QStringLiteral("MYOB"));
        EXPECT_EQ(reopened.ReadEncoded(s, QStringLiteral("Password")), QString::fromUtf8(value));
    }
}

// Values that older single-byte installations wrote hold Windows-1252 bytes.
TEST_F(ConfigFixture, EncodedSingleByteValuesStillRead)
{
    const QString s = QStringLiteral("Connection");
    struct Case {
        QByteArray bytes;
        const char* expected;
    };
    // Each case stores raw single-byte text behind the prefix and expects ReadEncoded to return
    // the given Unicode text.
    const Case cases[] = {
        {"Pa\x80\x80word", "Pa€€word"},
        {"P\xE4ssw\xF6rd", "Pässwörd"},
        {"\x93quoted\x94", "“quoted”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        config->WriteString(s, QStringLiteral("Password"), false,
                            QStringLiteral("<ENC>") + QString::fromLatin1(c.bytes.toBase64()));
        EXPECT_EQ(config->ReadEncoded(s, QStringLiteral("Password")), QString::fromUtf8(c.expected));

        // Saving the same password again rewrites it as UTF-8 without counting as a change.
        config->ClearModified();
        // The new value equals the decoded old one, so nothing counts as changed, but the stored
        // form is still rewritten.
        config->WriteEncoded(s, QStringLiteral("Password"), true, QString::fromUtf8(c.expected));
        EXPECT_FALSE(config->Modified());
        // The rewritten form is the base64 of the UTF-8 bytes, the same form a new encoded write
        // produces.
        EXPECT_EQ(config->ReadString(s, QStringLiteral("Password"), QString()),
                  QStringLiteral("<ENC>") + QString::fromLatin1(QByteArray(c.expected).toBase64()));
        config->WriteEncoded(s, QStringLiteral("Password"), true, QStringLiteral("other"));
        EXPECT_TRUE(config->Modified());
    }
}

TEST_F(ConfigFixture, FileWithSecretIsOwnerOnly)
{
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    config->WriteString(QStringLiteral("General"), QStringLiteral("Server"), false, QStringLiteral("host"));
    config->WriteEncoded(QStringLiteral("General"), QStringLiteral("Password"), false, QStringLiteral("secret"));
    // After the encoded write, no group or other permission bits are set on the file.
    EXPECT_EQ(QFile::permissions(config->FilePath()) & groupOrOther, 0);
    config->WriteString(QStringLiteral("General"), QStringLiteral("User"), false, QStringLiteral("me"));
    // A plain write after the secret keeps the file owner-only.
    EXPECT_EQ(QFile::permissions(config->FilePath()) & groupOrOther, 0);

    // A file that already holds a secret stays owner-only after a later plain write.
    QFile::setPermissions(config->FilePath(), QFile::permissions(config->FilePath()) | QFileDevice::ReadOther);
    TAccountConfig reopened(dir.path(), QStringLiteral("MYOB"));
    reopened.WriteString(QStringLiteral("General"), QStringLiteral("User"), false, QStringLiteral("you"));
    // A freshly opened config sees that the file already holds an encoded value, and clears the
    // bits on its own plain write.
    EXPECT_EQ(QFile::permissions(reopened.FilePath()) & groupOrOther, 0);
    EXPECT_EQ(reopened.ReadEncoded(QStringLiteral("General"), QStringLiteral("Password")), QStringLiteral("secret"));
    // The password appears only in encoded form, never as plain text in the file.
    EXPECT_FALSE(FileText().contains(QStringLiteral("secret")));
}

TEST_F(ConfigFixture, DeleteKeyOrSection)
{
    config->WriteString(QStringLiteral("A"), QStringLiteral("K1"), false, QStringLiteral("1"));
    config->WriteString(QStringLiteral("A"), QStringLiteral("K2"), false, QStringLiteral("2"));
    // Key names match regardless of case when deleting: "k1" removes "K1" and leaves K2.
    config->Delete(QStringLiteral("A"), QStringLiteral("k1"));
    EXPECT_FALSE(config->ValueExists(QStringLiteral("A"), QStringLiteral("K1")));
    EXPECT_TRUE(config->ValueExists(QStringLiteral("A"), QStringLiteral("K2")));
    config->Delete(QStringLiteral("A"));
    EXPECT_FALSE(config->SectionExists(QStringLiteral("A")));
    // After the whole section is deleted, typed reads fall back to the given default.
    EXPECT_EQ(config->ReadInteger(QStringLiteral("A"), QStringLiteral("K2"), 7), 7);
}

} // namespace
