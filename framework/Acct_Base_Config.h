#pragma once
// The settings file of one plugin instance: "<folder><name>.ini".
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile;
class TAccount;

class TAccountConfig {
public:
    // Folder: the settings folder (a trailing "/" is added when missing); Name: the settings name.
    TAccountConfig(const QString& folder, const QString& name);
    // Folder of the plugin's local store, name the plugin's display name.
    explicit TAccountConfig(const TAccount& account);
    ~TAccountConfig();
    TAccountConfig(const TAccountConfig&) = delete;
    TAccountConfig& operator=(const TAccountConfig&) = delete;

    const QString& Folder() const { return m_folder; }
    const QString& FileName() const { return m_fileName; }
    // The settings name without folder and extension (the plugin's package in the sync table).
    QString BaseName() const;
    QString FilePath() const; // Folder + file-name part of FileName with extension ".ini"
    // The file exists: the settings were saved at least once, so they are the user's, not defaults.
    bool Saved() const;
    void SetFileName(const QString& name);

    bool Modified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    int ReadInteger(const QString& section, const QString& key, int def) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;
    bool ValueExists(const QString& section, const QString& key) const;
    bool SectionExists(const QString& section) const;

    // Name=value lines of a section in file order, a leading "~" of each line removed.
    QStringList ReadSection(const QString& section) const;
    void ReadSection(const QString& section, QStringList& list) const { list = ReadSection(section); }
    // Replaces the section by the lines of List, each key written as "~" + name.
    void WriteSection(const QString& section, const QStringList& list, bool compare);

    void WriteInteger(const QString& section, const QString& key, bool compare, int value);
    void WriteBool(const QString& section, const QString& key, bool compare, bool value);
    void WriteFloat(const QString& section, const QString& key, bool compare, double value);
    // A value blank after trimming deletes the key.
    void WriteString(const QString& section, const QString& key, bool compare, const QString& value);

    // "<ENC>" + Base64 of the value's UTF-8 bytes; a plain value reads as it stands, and bytes that
    // are not UTF-8 (written by older single-byte installations) read as Windows-1252.
    QString ReadEncoded(const QString& section, const QString& key) const;
    void WriteEncoded(const QString& section, const QString& key, bool compare, const QString& value);

    // An empty key erases the whole section.
    void Delete(const QString& section, const QString& key = QString());

private:
    void Open();
    void Written();
    QString m_folder;
    QString m_fileName;
    bool m_modified = false;
    bool m_holdsSecret = false;
    std::unique_ptr<TIniFile> m_ini;
};
