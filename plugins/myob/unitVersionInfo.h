#pragma once
// Reads the version resource of a Windows module (PE file) from its bytes: the StringFileInfo
// values and the VarFileInfo translations. The module is only read, never run.
#include "Errors.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// "Unable to load version info resource", "Invalid version resource", "Key not found".
class EVersionInfoError : public Exception {
    using Exception::Exception;
};
// "Index out of range".
class EVersionRangeError : public Exception {
    using Exception::Exception;
};
// A file that cannot be loaded as a module: the operating system's error (code and text).
class EModuleLoadError : public Exception {
public:
    EModuleLoadError(int code, const QString& text);
    int Code() const { return m_code; }

private:
    int m_code;
};

// A module file loaded as data.
class TModule {
public:
    // Raises EModuleLoadError when the file cannot be read or is not a PE module.
    static std::shared_ptr<TModule> LoadAsDataFile(const QString& fileName);
    // The bytes of the resource of that type and ID (first language); false when there is none.
    bool FindResource(int type, int id, QByteArray& data) const;

private:
    explicit TModule(QByteArray image) : m_image(std::move(image)) {}
    qint64 RvaToOffset(quint32 rva) const;
    QByteArray m_image;
    struct Section {
        quint32 VirtualAddress, VirtualSize, RawOffset, RawSize;
    };
    std::vector<Section> m_sections;
    quint32 m_resourceRva = 0;
    quint32 m_resourceSize = 0;
};

// VS_FIXEDFILEINFO.
struct TVSFixedFileInfo {
    quint32 dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS,
        dwFileFlagsMask, dwFileFlags, dwFileOS, dwFileType, dwFileSubtype, dwFileDateMS, dwFileDateLS;
};

class TVersionStringValue {
public:
    QString Value;
    int Language = 0;
    int CodePage = 0;
};

class TVersionInfo {
public:
    // Raises EVersionInfoError("Unable to load version info resource") when the module has no
    // version resource (type 16, ID 1).
    explicit TVersionInfo(std::shared_ptr<const TModule> module);
    // Raises EModuleLoadError when the file is not a module, then as the constructor.
    static std::unique_ptr<TVersionInfo> CreateFromFile(const QString& fileName);

    int KeyCount(); // 0 when the resource cannot be parsed
    QString Keys(int index); // EVersionRangeError("Index out of range")
    QString Values(const QString& key); // letter case ignored; EVersionInfoError("Key not found")
    const TVersionStringValue* StringValue(const QString& key); // nullptr when absent
    const QList<quint32>& Translations();
    const TVSFixedFileInfo* FixedInfo(); // nullptr when the block has none

private:
    bool Parse();
    void ParseBlock();

    std::shared_ptr<const TModule> m_module;
    QByteArray m_data;
    std::vector<std::pair<QString, TVersionStringValue>> m_strings;
    QList<quint32> m_translations;
    std::unique_ptr<TVSFixedFileInfo> m_fixedInfo;
    bool m_parsed = false;
    bool m_failed = false;
};
