/*
 * Finds the script library, loads it as XML, and flattens it into the single text the script
 * engine runs. The library's root holds one element per event routine; BuildLibraryLines writes a
 * "#language" line, then each element's lines with a separator, and records where each element
 * starts and how many blank lines it opens with. LocateScriptError takes a "line:column" position
 * in that flattened text and uses those records to name the element and the line to show in the
 * editor. LoadScriptLibraryFile replaces the XML parser's error with a plainer one when the file
 * is evidently a plain-text script.
 */
#include "ScriptLibrary.h"
#include "Acct_Base_Registry.h"
#include "Errors.h"
#include "Format.h"
#include "ProgramSettings.h"
#include "Script.h"
#include "Xml.h"
#include <QDir>
#include <QFile>
#include <QtGlobal>

QString ScriptLibraryFileName()
{
    return AppDir() + AppName() + QStringLiteral(".fsx");
}

namespace {

// The first line of the file that is not blank, as read without any XML rule; empty when it begins
// like XML or cannot be read.
QString PlainFirstLine(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only the first 4096 bytes are looked at, after a UTF-8 byte order mark is dropped.
    QByteArray head = file.read(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    for (const QByteArray& line : head.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        // A line starting with "<" gives an empty result, so the caller rethrows the original XML
        // error; otherwise at most 80 characters are quoted.
        return text.startsWith(QLatin1Char('<')) ? QString() : text.left(80);
    }
    return QString();
}

} // namespace

void LoadScriptLibraryFile(TXmlDocument& xml, const QString& fileName)
{
    try {
        xml.LoadFromFile(fileName);
    } catch (const EXmlError&) {
        const QString first = PlainFirstLine(fileName);
        if (first.isEmpty())
            throw;
        // A script written as plain text (as some editors keep one, with its language on the first
        // line) is not read as a library: say what is.
        throw EXmlError(QStringLiteral("it is not XML; it begins \"%1\". A script library is the XML file Tools > "
                                       "Script Editor writes, with the root SCRIPT and one element per event "
                                       "routine holding its text. Its language is [Scripts] Language in %2, "
                                       "never a line of the file")
                            .arg(first, QDir::toNativeSeparators(ProgramSettingsFileName())));
    }
}

TLibraryLines BuildLibraryLines(const TXmlElement& root, int language)
{
    // The language is clamped to the four entries of LanguageNames.
    language = qBound(0, language, 3);
    TLibraryLines out;
    out.Lines << QStringLiteral("#language ") + QLatin1String(LanguageNames[language]) << QStringLiteral(" ");
    for (int i = 0; i < root.Count(); ++i) {
        const TXmlElement* element = root.Item(i);
        // Records the index in Lines at which the element's text starts, together with its name.
        out.FirstLines.emplace_back(int(out.Lines.size()), element->Name());
        const QStringList lines = TextToLines(element->Value());
        int blank = 0;
        // The count stops before the last line, so an element that is all blank records one less
        // than its line count.
        while (blank < lines.size() - 1 && lines.at(blank).trimmed().isEmpty())
            ++blank;
        out.LeadingBlankLines.push_back(blank);
        out.Lines << lines;
        out.Lines << QStringLiteral(" ");
    }
    const QString trailer = ScriptLanguageTrailer(TScriptLanguage(language));
    if (!trailer.isEmpty())
        out.Lines << TextToLines(trailer);
    return out;
}

TScriptErrorPlace LocateScriptError(const TLibraryLines& library, const QString& errorPos)
{
    TScriptErrorPlace place;
    const int colon = errorPos.indexOf(QLatin1Char(':'));
    // Without a colon the whole text is the line and Column stays empty; a line that does not
    // convert becomes 0.
    const int line = StrToIntDef(colon < 0 ? errorPos : errorPos.left(colon), 0);
    place.Column = colon < 0 ? QString() : errorPos.mid(colon + 1);
    for (size_t i = 0; i < library.FirstLines.size(); ++i) {
        const auto& [first, name] = library.FirstLines[i];
        if (first > line)
            break;
        place.InElement = true;
        place.Element = name;
        place.Line = line - first;
        const int blank = i < library.LeadingBlankLines.size() ? library.LeadingBlankLines[i] : 0;
        // EditorLine is never below 1, even for an error inside the leading blank lines.
        place.EditorLine = qMax(1, place.Line - blank);
    }
    return place;
}
