#pragma once
// INI files with Windows semantics: section and key names without letter case, file order kept,
// new keys appended to their section, values trimmed on read, "=" splits at its first occurrence,
// CR LF line ends. TIniFile writes through on every write; TMemIniFile is loaded, edited and saved whole.
#include <QString>
#include <QStringList>
#include <memory>

// A key name an INI file can hold and read back: no line break or "=", not starting with "[" or ";"
// (a comment).
bool IniKeyFits(const QString& key);

// A file that exists but cannot be read reads as empty and refuses to be written; one that cannot be
// opened for too many open files or too little memory raises EOutOfResources wherever it is read.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    virtual ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    int ReadInteger(const QString& section, const QString& key, int def) const;
    void WriteInteger(const QString& section, const QString& key, int value);
    // "1"/"0" written; any non-zero integer reads true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    double ReadFloat(const QString& section, const QString& key, double def) const;
    void WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const; // section names, file order
    QStringList ReadSection(const QString& section) const; // key names, file order
    QStringList ReadSectionValues(const QString& section) const; // "name=value" lines, file order
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // TMemIniFile: writes the whole file. TIniFile: nothing left to write.
    virtual void UpdateFile();

protected:
    TIniFile(const QString& fileName, bool writeThrough);

private:
    friend class TMemIniFile;
    struct Data;
    std::unique_ptr<Data> d;
    void Changed();
    void Refresh() const;
};

class TMemIniFile : public TIniFile {
public:
    explicit TMemIniFile(const QString& fileName);
    // All lines of the file as they would be written.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
};
