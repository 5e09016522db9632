#pragma once
// Writes small PE files that hold only a version resource: the stand-in for the MYOB program file,
// whose FileVersion and ProductVersion name the ODBC driver, and the broken variants the reader's
// tests need. The files are data only; nothing in them can run.
//
//     WriteMyobProgramFile(dir + "/myobp.exe", "19.0.1.0", "19.0 Australia");
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using TVersionStrings = QList<QPair<QString, QString>>; // key, value (a null value has no text)

// One StringFileInfo table; LangCodePage is its eight hexadecimal digits ("040904B0").
QByteArray VersionStringTable(const QString& langCodePage, const TVersionStrings& strings);

// The VS_VERSION_INFO block: fixed information with Signature, then the string tables and a
// VarFileInfo block with the translations.
QByteArray VersionResource(const QList<QByteArray>& stringTables, quint32 signature = 0xFEEF04BD,
                           const QList<quint32>& translations = {0x04B00409});

// A PE file with one ".rsrc" section holding Resource as the resource of Type with ID 1.
QByteArray PeFileWithResource(const QByteArray& resource, bool pe32Plus = false, int type = 16);

// The stand-in program file: CompanyName, FileDescription, FileVersion and ProductVersion.
QByteArray MyobProgramFile(const QString& fileVersion, const QString& productVersion);
// Raises Exception when the file cannot be written.
void WriteMyobProgramFile(const QString& path, const QString& fileVersion, const QString& productVersion);
