#include "ScriptLibrary.h"
#include "Acct_Base_Registry.h"
#include "Format.h"
#include "ProgramSettings.h"
#include "Script.h"
#include "Xml.h"
#include <QtGlobal>

QString ScriptLibraryFileName()
{
    return AppDir() + AppName() + QStringLiteral(".fsx");
}

TLibraryLines BuildLibraryLines(const TXmlElement& root, int language)
{
    language = qBound(0, language, 3);
    TLibraryLines out;
    out.Lines << QStringLiteral("#language ") + QLatin1String(LanguageNames[language]) << QStringLiteral(" ");
    for (int i = 0; i < root.Count(); ++i) {
        const TXmlElement* element = root.Item(i);
        out.FirstLines.emplace_back(int(out.Lines.size()), element->Name());
        const QStringList lines = TextToLines(element->Value());
        int blank = 0;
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
        place.EditorLine = qMax(1, place.Line - blank);
    }
    return place;
}
