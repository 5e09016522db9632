#pragma once
// The script library "<program folder><program name>.fsx": a root SCRIPT with one element per event
// routine, named "<plugin>_<conduit>_<event>" (blanks removed) and holding the routine's text.
// The main window and the script editor compile it with the same line layout, so that an error
// line maps back to the element that holds it in both.
#include <QString>
#include <QStringList>
#include <vector>

class TXmlDocument;
class TXmlElement;

QString ScriptLibraryFileName();

// Reads the library file FileName into Xml. A file that is not XML (a routine written out plainly,
// or one that begins "#language <name>") raises EXmlError saying what a library is and where its
// language is chosen; other unreadable files raise the reader's own error.
void LoadScriptLibraryFile(TXmlDocument& xml, const QString& fileName);

struct TLibraryLines {
    QStringList Lines;
    // Per element in document order: the number of lines before its first line, and its name.
    std::vector<std::pair<int, QString>> FirstLines;
    // Per element: the blank lines its text starts with, which the editor does not show.
    std::vector<int> LeadingBlankLines;
};

// "#language <name>", a blank line, each element's lines followed by a blank line, then the
// language's trailer. Language is clamped to 0..3.
TLibraryLines BuildLibraryLines(const TXmlElement& root, int language);

struct TScriptErrorPlace {
    bool InElement = false; // false: the error lies before the first element
    QString Element;
    int Line = 0; // 1-based within the element
    int EditorLine = 0; // 1-based as the editor shows the element (its leading blank lines left out)
    QString Column;
};

// Where the compiler's "line:column" (1-based line of Lines) falls.
TScriptErrorPlace LocateScriptError(const TLibraryLines& library, const QString& errorPos);
