// The script bridge: method and property handlers and the registration with the script engine.
#include "Acct_Base.h"
#include "Script.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Creates the shared token on first call and afterwards hands out weak pointers to that same
// token, so every weak pointer from one object expires together once m_life is destroyed with the
// object. m_life stays empty until someone asks for a token.
std::weak_ptr<const void> TBaseClass::LifeToken() const
{
    if (!m_life)
        m_life = std::make_unique<std::shared_ptr<const char>>(std::make_shared<const char>(0));
    return *m_life;
}

namespace {

// This is an exact, case-sensitive match. Callers uppercase the method or property name first, so
// every pattern passed here must be written in upper case; for example, "Count " becomes "COUNT".
bool Is(const QString& a, const char* b)
{
    return a == QLatin1String(b);
}

// Class names are trimmed and compared without regard to case, so " tdataset" matches "TDataSet".
bool IsClass(const QString& classType, const char* name)
{
    return classType.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// This compares raw addresses only. It is true only when the script object is this very C++
// object, and it checks no type.
bool IsSelf(const TBaseClass* self, void* instance)
{
    return instance == static_cast<const void*>(self);
}

// The parameter must convert to an integer equal to caSource or caTarget. A missing index yields
// an invalid QVariant, whose conversion fails, so it throws the same script error as a wrong side.
TConduitAccount SideParam(const QVariantList& params, int index)
{
    bool ok = false;
    const int side = params.value(index).toInt(&ok);
    if (!ok || (side != caSource && side != caTarget))
        throw EScriptError(QStringLiteral("Invalid conduit side (%1)").arg(params.value(index).toString()));
    return TConduitAccount(side);
}

// ---- the global library ----

// "." of the extension after the last folder separator.
int ExtensionDot(const QString& fileName)
{
    // A dot counts only when it lies after the last '/'. For "a/b.txt" the dot is at 3 and the
    // separator at 1, giving 3. For "dir.v2/file" the dot is at 3 and the separator at 6, giving
    // -1. With neither character, both are -1 and the result is -1.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int sep = fileName.lastIndexOf(QLatin1Char('/'));
    return dot > sep ? dot : -1;
}

// The new extension carries its own dot. "a/b.txt" with ".csv" gives "a/b.csv", and "a/b" has no
// extension, so ".csv" is simply appended.
QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const int dot = ExtensionDot(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

// The trailing '/' is kept. A name without '/' gives lastIndexOf -1, then left(0), so the result
// is an empty path.
QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Without a '/', mid(0) returns the whole string.
QString ExtractFileName(const QString& fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Only the last extension is returned: "a/b.tar.gz" gives ".gz". A name without a qualifying dot
// gives an empty string.
QString ExtractFileExt(const QString& fileName)
{
    const int dot = ExtensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

// This appends '/' only when it is missing, so an empty string becomes "/".
QString IncludeTrailingBackslash(const QString& fileName)
{
    return fileName.endsWith(QLatin1Char('/')) ? fileName : fileName + QLatin1Char('/');
}

// Copies every byte; Target is replaced only when the whole copy succeeded. A file copied onto
// itself fails instead of being emptied.
bool CopyFile(const QString& source, const QString& target)
{
    const QFileInfo src(source);
    // The call fails for empty names and for a source that is missing or is not a regular file,
    // such as a directory.
    if (source.isEmpty() || target.isEmpty() || !src.isFile())
        return false;
    const QFileInfo dst(target);
    // Canonical paths resolve links and relative parts, so two different spellings of one file are
    // caught before the target would be truncated.
    if (dst.exists() && dst.canonicalFilePath() == src.canonicalFilePath())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes into a temporary file, and the existing target stays untouched until
    // commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[65536];
    for (;;) {
        // The 64 KiB buffer lives on the stack. A read of 0 bytes marks the end of the source, and
        // a negative count marks a read error.
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        // A short write means the disk refused data, so the temporary file is discarded rather
        // than committed.
        if (out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    // Commit moves the temporary file onto the target. Its failure is the call's result.
    return out.commit();
}

bool RenameFile(const QString& oldName, const QString& newName)
{
    // An existing newName is never overwritten, and a missing oldName fails before the rename is
    // tried.
    if (oldName.isEmpty() || newName.isEmpty() || !QFileInfo::exists(oldName) || QFileInfo::exists(newName))
        return false;
    return QDir().rename(oldName, newName);
}

QStringList GetFileList(const QString& path)
{
    const QString folder = ExtractFilePath(path);
    const QString pattern = ExtractFileName(path);
    QStringList result;
    // A path ending in '/' leaves no pattern, so the list stays empty.
    if (pattern.isEmpty())
        return result;
    // Without a folder, the current directory is searched and bare names are returned.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList names = dir.entryList(
        QStringList{pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names)
        result << folder + name;
    return result;
}

QByteArray Bytes(const QVariant& value)
{
    // Byte arrays pass through unchanged. Any other value is converted through its string form to
    // UTF-8.
    return value.metaType() == QMetaType::fromType<QByteArray>() ? value.toByteArray() : value.toString().toUtf8();
}

// The name arrives uppercased. params is taken by reference so that procedures can write results
// back into their var arguments. Missing arguments read as empty strings, and an unknown name
// returns an invalid QVariant.
QVariant CallLibrary(const QString& name, QVariantList& params)
{
    auto text = [&](int i) { return params.value(i).toString(); };
    if (Is(name, "VARCLEAR")) {
        // The first argument is cleared in place; with no arguments nothing happens.
        if (!params.isEmpty())
            params[0] = QVariant();
        return QVariant();
    }
    if (Is(name, "BASE64ENCODE"))
        return QString::fromLatin1(Bytes(params.value(0)).toBase64());
    if (Is(name, "BASE64DECODE")) {
        // Characters outside Base64 are handled by Qt's default decoding rules after Latin-1
        // conversion.
        const QByteArray bytes = QByteArray::fromBase64(text(0).toLatin1());
        // The list is padded so that the output slot at index 1 exists even when the script passed
        // one argument.
        while (params.size() < 2)
            params << QVariant();
        const QVariant& target = params.at(1);
        // When the target already holds bytes, the decoded bytes are appended, as writing to the
        // end of a stream would. Target bytes "AB" plus "Q0Q=" (which decodes to "CD") give
        // "ABCD". Any other target is replaced.
        params[1] = target.metaType() == QMetaType::fromType<QByteArray>() ? target.toByteArray() + bytes : bytes;
        return QVariant();
    }
    if (Is(name, "FILEEXISTS"))
        return !text(0).isEmpty() && QFileInfo(text(0)).isFile();
    if (Is(name, "DELETEFILE"))
        return QFileInfo(text(0)).isFile() && QFile::remove(text(0));
    if (Is(name, "RENAMEFILE"))
        return RenameFile(text(0), text(1));
    if (Is(name, "COPYFILE"))
        return CopyFile(text(0), text(1));
    if (Is(name, "DIRECTORYEXISTS"))
        return !text(0).isEmpty() && QFileInfo(text(0)).isDir();
    if (Is(name, "FORCEDIRECTORIES"))
        return !text(0).isEmpty() && QDir().mkpath(text(0)) && QFileInfo(text(0)).isDir();
    if (Is(name, "CREATEDIR"))
        return !text(0).isEmpty() && QDir().mkdir(text(0));
    if (Is(name, "REMOVEDIR"))
        return !text(0).isEmpty() && QFileInfo(text(0)).isDir() && QDir().rmdir(text(0));
    if (Is(name, "CHANGEFILEEXT"))
        return ChangeFileExt(text(0), text(1));
    if (Is(name, "EXTRACTFILEPATH"))
        return ExtractFilePath(text(0));
    if (Is(name, "EXTRACTFILENAME"))
        return ExtractFileName(text(0));
    if (Is(name, "EXTRACTFILEEXT"))
        return ExtractFileExt(text(0));
    if (Is(name, "INCLUDETRAILINGBACKSLASH"))
        return IncludeTrailingBackslash(text(0));
    if (Is(name, "GETFILELIST")) {
        // The list is padded so that the Files slot at index 1 exists. The list is then replaced,
        // not appended to.
        while (params.size() < 2)
            params << QVariant();
        params[1] = GetFileList(text(0));
        return QVariant();
    }
    return QVariant();
}

// Each entry pairs the category the engine files a routine under with its script-language
// declaration.
struct LibraryFunction {
    const char* category;
    const char* declaration;
};

// CallMethod routes calls without an instance to CallLibrary, which matches these routine names in
// upper case, so each name declared here needs a matching branch there.
const LibraryFunction kLibrary[] = {
    {"ctOther", "procedure VarClear(V:Variant);"},
    {"ctConv", "function Base64Encode(SrcStream:TStream):String;"},
    {"ctConv", "procedure Base64Decode(SrcData:String;TgtStream:TStream);"},
    {"File Management", "function FileExists(const FileName: string): Boolean;"},
    {"File Management", "function DeleteFile(const FileName: string): Boolean;"},
    {"File Management", "function RenameFile(const OldName, NewName: string): Boolean;"},
    {"File Management", "function CopyFile(const Source, Target: string): Boolean;"},
    {"File Management", "function DirectoryExists(const Directory: string): Boolean;"},
    {"File Management", "function ForceDirectories(Dir: string): Boolean;"},
    {"File Management", "function CreateDir(const Dir: string): Boolean;"},
    {"File Management", "function RemoveDir(const Dir: string): Boolean;"},
    {"File Management", "function ChangeFileExt(const FileName, Extension: string): string;"},
    {"File Management", "function ExtractFilePath(const FileName: string): string;"},
    {"File Management", "function ExtractFileName(const FileName: string): string;"},
    {"File Management", "function ExtractFileExt(const FileName: string): string;"},
    {"File Management", "function IncludeTrailingBackslash(const FileName: string): string;"},
    {"File Management", "procedure GetFileList(const Path: string; Files:TStrings);"},
};

// ---- documents, elements, errors, datasets ----

std::function<bool(const void*)> ErrorsHold(TErrors* errors)
{
    // The predicate answers whether a pointer is currently one of the collection's items, by a
    // linear scan at each call. It captures the collection's raw pointer and goes with every
    // TError handed to a script.
    return [errors](const void* p) {
        for (int i = 0; i < errors->Count(); ++i)
            if (errors->Items(i) == p)
                return true;
        return false;
    };
}

std::function<bool(const void*)> DataSetHolds(TDataSet* dataSet)
{
    // The same membership test applies to a dataset's current fields and goes with every TField
    // handed to a script.
    return [dataSet](const void* p) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields(i) == p)
                return true;
        return false;
    };
}

} // namespace

QVariant TBaseClass::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                QVariantList& params)
{
    // Names are trimmed and uppercased once here, so each branch below compares against upper-case
    // patterns.
    const QString name = methodName.trimmed().toUpper();
    // A call without an instance is a global library routine.
    if (!instance)
        return CallLibrary(name, params);
    if (const TScriptClassHandler* handler = FindScriptClassHandler(classType)) {
        QVariant result;
        // Registered handlers are tried before the built-in classes. A handler that returns false
        // lets the call fall through to them.
        if ((*handler)(instance, name, params, result))
            return result;
    }
    if (IsClass(classType, "TJclSimpleXMLElems")) {
        // A TJclSimpleXMLElems script object wraps a TXmlElement itself; the Items property hands
        // out the same element under the collection's class name.
        auto* element = static_cast<TXmlElement*>(instance);
        if (Is(name, "COUNT"))
            return element->Count();
        if (Is(name, "ADD"))
            return ScriptXmlElement(element->Add(params.value(0).toString()), QStringLiteral("TJclSimpleXMLElem"));
        if (Is(name, "ITEMNAMED.GET")) // a read never adds a child
            return ScriptXmlElement(element->Find(params.value(0).toString()), QStringLiteral("TJclSimpleXMLElem"));
        // The index converts with toInt, so a missing or non-numeric index reads as 0.
        if (Is(name, "ITEM.GET"))
            return ScriptXmlElement(element->Item(params.value(0).toInt()), QStringLiteral("TJclSimpleXMLElem"));
    } else if (IsClass(classType, "TJvSimpleXML")) {
        auto* document = static_cast<TXmlDocument*>(instance);
        if (Is(name, "LOADFROMSTRING"))
            document->LoadFromString(params.value(0).toString());
        else if (Is(name, "SAVETOSTRING"))
            return document->SaveToString();
        else if (Is(name, "LOADFROMFILE"))
            document->LoadFromFile(params.value(0).toString());
        else if (Is(name, "SAVETOFILE"))
            document->SaveToFile(params.value(0).toString());
        return QVariant();
    } else if (IsClass(classType, "TErrors")) {
        auto* errors = static_cast<TErrors*>(instance);
        // The new TError is wrapped together with a membership test on this collection.
        if (Is(name, "ADD"))
            return ScriptObject(errors->Add(params.value(0).toInt(), params.value(1).toString()),
                                QStringLiteral("TError"), nullptr, ErrorsHold(errors));
        if (Is(name, "CLEAR"))
            errors->Clear();
        else if (Is(name, "COUNT"))
            return errors->Count();
        else if (Is(name, "ITEMS.GET"))
            return ScriptObject(errors->Items(params.value(0).toInt()), QStringLiteral("TError"), nullptr,
                                ErrorsHold(errors));
        return QVariant();
    } else if (IsClass(classType, "TDataSet")) {
        auto* dataSet = static_cast<TDataSet*>(instance);
        // The navigation calls return nothing. FieldByName hands out its field with a membership
        // test on the dataset's fields.
        if (Is(name, "FIRST"))
            dataSet->First();
        else if (Is(name, "NEXT"))
            dataSet->Next();
        else if (Is(name, "PRIOR"))
            dataSet->Prior();
        else if (Is(name, "LAST"))
            dataSet->Last();
        else if (Is(name, "FIELDBYNAME"))
            return ScriptObject(dataSet->FieldByName(params.value(0).toString()), QStringLiteral("TField"), nullptr,
                                DataSetHolds(dataSet));
        return QVariant();
    }
    // DisplayName is answered only when the instance is this object itself.
    if (Is(name, "DISPLAYNAME") && IsSelf(this, instance))
        return DisplayName();
    return QVariant();
}

// Properties declared with an index type are read through CallMethod as "NAME.GET". This method
// serves the ones without an index, and any unknown class or name gives an invalid QVariant.
QVariant TBaseClass::GetProperty(void* instance, const QString& classType, const QString& propName)
{
    const QString name = propName.trimmed().toUpper();
    if (!instance)
        return QVariant();
    if (IsClass(classType, "TJvSimpleXML")) {
        if (Is(name, "ROOT"))
            return ScriptXmlElement(&static_cast<TXmlDocument*>(instance)->Root(), QStringLiteral("TJclSimpleXMLElem"));
    } else if (IsClass(classType, "TJclSimpleXMLElem")) {
        auto* element = static_cast<TXmlElement*>(instance);
        if (Is(name, "VALUE"))
            return element->Value();
        if (Is(name, "ITEMS"))
            return ScriptXmlElement(element, QStringLiteral("TJclSimpleXMLElems"));
    } else if (IsClass(classType, "TDataSet")) {
        auto* dataSet = static_cast<TDataSet*>(instance);
        if (Is(name, "EOF"))
            return dataSet->Eof();
        if (Is(name, "BOF"))
            return dataSet->Bof();
        if (Is(name, "RECORDCOUNT"))
            return dataSet->RecordCount();
    } else if (IsClass(classType, "TField")) {
        auto* field = static_cast<TField*>(instance);
        if (Is(name, "FIELDNAME"))
            return field->FieldName();
        if (Is(name, "VALUE"))
            return field->Value();
        if (Is(name, "ASSTRING"))
            return field->AsString();
        if (Is(name, "ASINTEGER"))
            return field->AsInteger();
        if (Is(name, "ASFLOAT"))
            return field->AsFloat();
        if (Is(name, "ASBOOLEAN"))
            return field->AsBoolean();
        if (Is(name, "ASDATETIME"))
            return field->AsDateTime();
        if (Is(name, "ISNULL"))
            return field->IsNull();
    }
    return QVariant();
}

void TBaseClass::SetProperty(void*, const QString&, const QString&, const QVariant&)
{
}

void TBaseClass::AddScriptFunctions(TScript* script)
{
    // Each class is registered before its members. The library, the XML classes, errors and
    // datasets come first, and extensions run last.
    AddClass(script, TBaseClass::StaticClass());
    AddMethod(script, QStringLiteral("TBaseClass"), QStringLiteral("function DisplayName : String"));
    AddEnum(script, QStringLiteral("TConduitAccount"), QStringLiteral("caSource,caTarget"));
    // The library is served by the engine's own object: the registering object may be a temporary.
    for (const auto& f : kLibrary)
        AddFunction(script, nullptr, QString::fromLatin1(f.declaration), QString::fromLatin1(f.category));

    const QString elem = QStringLiteral("TJclSimpleXMLElem");
    const QString elems = QStringLiteral("TJclSimpleXMLElems");
    const QString doc = QStringLiteral("TJvSimpleXML");
    AddClass(script, elem, QStringLiteral("TPersistent"));
    AddClass(script, elems, QStringLiteral("TPersistent"));
    AddClass(script, doc, QStringLiteral("TPersistent"));
    AddProperty(script, elem, false, QString(), elems, QStringLiteral("Items"));
    AddProperty(script, elem, false, QString(), QStringLiteral("String"), QStringLiteral("Value"));
    AddMethod(script, elems, QStringLiteral("function Add(Name:String):TJclSimpleXMLElem"));
    AddMethod(script, elems, QStringLiteral("function Count:LongInt"));
    AddProperty(script, elems, false, QStringLiteral("string"), elem, QStringLiteral("ItemNamed"));
    AddProperty(script, elems, true, QStringLiteral("integer"), elem, QStringLiteral("Item"));
    AddProperty(script, doc, false, QString(), elem, QStringLiteral("Root"));
    AddMethod(script, doc, QStringLiteral("procedure LoadFromString(Value:String)"));
    AddMethod(script, doc, QStringLiteral("function SaveToString:String"));
    AddMethod(script, doc, QStringLiteral("procedure LoadFromFile(FileName:String)"));
    AddMethod(script, doc, QStringLiteral("procedure SaveToFile(FileName:String)"));

    AddClass(script, QStringLiteral("TError"), QStringLiteral("TPersistent"));
    // Published members get a getter and, where given, a setter lambda. Code and Message can both
    // be read and written.
    AddPublishedOf<TError>(
        script, QStringLiteral("TError"), QStringLiteral("Code"), QStringLiteral("Integer"),
        [](TError* e) { return QVariant(e->Code); }, [](TError* e, const QVariant& v) { e->Code = v.toInt(); });
    AddPublishedOf<TError>(
        script, QStringLiteral("TError"), QStringLiteral("Message"), QStringLiteral("String"),
        [](TError* e) { return QVariant(e->Message); },
        [](TError* e, const QVariant& v) { e->Message = v.toString(); });
    AddClass(script, QStringLiteral("TErrors"), QStringLiteral("TPersistent"));
    AddMethod(script, QStringLiteral("TErrors"), QStringLiteral("function Add(Code:Integer;Msg:String):TError;"));
    AddMethod(script, QStringLiteral("TErrors"), QStringLiteral("procedure Clear;"));
    AddMethod(script, QStringLiteral("TErrors"), QStringLiteral("function Count:Integer;"));
    AddProperty(script, QStringLiteral("TErrors"), true, QStringLiteral("Integer"), QStringLiteral("TError"),
                QStringLiteral("Items"));

    // Datasets reach scripts from OpenView and getDataset; the members are the cursor and field
    // reads of the platform's dataset.
    const QString ds = QStringLiteral("TDataSet");
    const QString field = QStringLiteral("TField");
    AddClass(script, ds, QStringLiteral("TPersistent"));
    AddClass(script, field, QStringLiteral("TPersistent"));
    // Every dataset method is a plain declaration, and CallMethod matches them by the uppercased
    // name.
    for (const char* m : {"procedure First;", "procedure Next;", "procedure Prior;", "procedure Last;",
                          "function FieldByName(FieldName:String):TField;"})
        AddMethod(script, ds, QString::fromLatin1(m));
    AddProperty(script, ds, false, QString(), QStringLiteral("Boolean"), QStringLiteral("Eof"));
    AddProperty(script, ds, false, QString(), QStringLiteral("Boolean"), QStringLiteral("Bof"));
    AddProperty(script, ds, false, QString(), QStringLiteral("Integer"), QStringLiteral("RecordCount"));
    // Each pair lists the name before the type, while AddProperty takes the type first, hence the
    // swapped order in the call below.
    for (const auto& [n, t] : {std::pair{"FieldName", "String"},
                               {"Value", "Variant"},
                               {"AsString", "String"},
                               {"AsInteger", "Integer"},
                               {"AsFloat", "Double"},
                               {"AsBoolean", "Boolean"},
                               {"AsDateTime", "TDateTime"},
                               {"IsNull", "Boolean"}})
        AddProperty(script, field, false, QString(), QString::fromLatin1(t), QString::fromLatin1(n));

    // Extensions run after the built-in classes, so they can refer to them.
    for (const auto& extension : ScriptLibraryExtensions())
        extension(script);
}

// ---- records ---------------------------------------------------------------------------------------

QVariant TConduitItem::CallMethod(void* instance, const QString& classType, const QString& methodName,
                                  QVariantList& params)
{
    const QString name = methodName.trimmed().toUpper();
    // CREATE on any object other than this one is a constructor call. The dynamic_cast rejects
    // anything that is not a record class.
    if (Is(name, "CREATE") && instance && !IsSelf(this, instance)) {
        // A constructor call on a record class: Instance is the class reference.
        const auto* cls = dynamic_cast<const TConduitItemClassInfo*>(static_cast<const TBaseClassInfo*>(instance));
        TScript* script = TScript::Current();
        // The record must be handed to a running script, which takes ownership. Without one, or
        // with a wrong class, the call throws.
        if (!cls || !script)
            throw EScriptError(QStringLiteral("%1 cannot be created here").arg(classType));
        // Pairs are not script objects, so a record made by a script has no owner pair.
        return script->Own(std::unique_ptr<TBaseClass>(cls->Create(nullptr, SideParam(params, 1)).release()));
    }
    // ToXML and FromXML are served only for this object. Everything else goes to the base
    // dispatcher.
    if (IsSelf(this, instance)) {
        if (Is(name, "TOXML"))
            return ToXML(params.value(0).toString());
        if (Is(name, "FROMXML")) {
            FromXML(params.value(0).toString());
            return QVariant();
        }
    }
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TConduitItem::AddScriptFunctions(TScript* script)
{
    // Base registration runs first, so TBaseClass and the shared classes exist before the record
    // classes refer to them.
    TBaseClass::AddScriptFunctions(script);
    AddClass(script, ClassType());
    // The constructor is declared on the concrete class, while the shared methods and published
    // members go on TConduitItem.
    AddMethod(script, ClassName(),
              QStringLiteral("constructor Create(AOwner:TConduitItemPair;Account:TConduitAccount);"));
    const QString item = QStringLiteral("TConduitItem");
    AddMethod(script, item, QStringLiteral("function ToXML(Name:String):String;"));
    AddMethod(script, item, QStringLiteral("procedure FromXML(AXML:String);"));
    // Conduit, AsString, DisplayValue and DisplayDate pass only a getter, so scripts can read them
    // but not assign them.
    AddPublishedOf<TConduitItem>(script, item, QStringLiteral("Conduit"), QStringLiteral("TConduit"),
                                 [](TConduitItem* i) { return ScriptObject(i->Conduit()); });
    // The record's own XML document is exposed, with the record passed along as the document's
    // owner.
    AddPublishedOf<TConduitItem>(script, item, QStringLiteral("XML"), QStringLiteral("TJvSimpleXML"),
                                 [](TConduitItem* i) { return ScriptXmlDocument(&i->XML(), i); });
    AddPublishedOf<TConduitItem>(
        script, item, QStringLiteral("KeyData"), QStringLiteral("String"),
        [](TConduitItem* i) { return QVariant(i->KeyData()); },
        [](TConduitItem* i, const QVariant& v) { i->SetKeyData(v.toString()); });
    AddPublishedOf<TConduitItem>(
        script, item, QStringLiteral("Version"), QStringLiteral("Variant"),
        [](TConduitItem* i) { return i->Version(); }, [](TConduitItem* i, const QVariant& v) { i->SetVersion(v); });
    AddPublishedOf<TConduitItem>(
        script, item, QStringLiteral("Action"), QStringLiteral("TConduitAction"),
        [](TConduitItem* i) { return QVariant(int(i->Action())); },
        [](TConduitItem* i, const QVariant& v) {
            const int a = v.toInt();
            // Values below caRead or above caDelete throw, and anything in between is accepted.
            // This relies on the actions lying in one contiguous run.
            if (a < caRead || a > caDelete)
                throw EScriptError(QStringLiteral("Invalid action (%1)").arg(v.toString()));
            i->SetAction(TConduitAction(a));
        });
    AddPublishedOf<TConduitItem>(script, item, QStringLiteral("AsString"), QStringLiteral("String"),
                                 [](TConduitItem* i) { return QVariant(i->AsString()); });
    AddPublishedOf<TConduitItem>(script, item, QStringLiteral("DisplayValue"), QStringLiteral("Double"),
                                 [](TConduitItem* i) { return QVariant(i->DisplayValue()); });
    AddPublishedOf<TConduitItem>(script, item, QStringLiteral("DisplayDate"), QStringLiteral("TDateTime"),
                                 [](TConduitItem* i) { return QVariant(i->DisplayDate()); });
}

// ---- conduits --------------------------------------------------------------------------------------

QVariant TConduit::CallMethod(void* instance, const QString& classType, const QString& methodName, QVariantList& params)
{
    const QString name = methodName.trimmed().toUpper();
    // Account and Filter are indexed by side and reach this method as ".GET" and ".SET" calls. An
    // invalid side throws in SideParam.
    if (IsSelf(this, instance)) {
        if (Is(name, "ACCOUNT.GET"))
            return ScriptObject(Account(SideParam(params, 0)));
        if (Is(name, "FILTER.GET"))
            return Filter(SideParam(params, 0));
        if (Is(name, "FILTER.SET")) {
            SetFilter(SideParam(params, 0), params.value(1).toString());
            return QVariant();
        }
        if (Is(name, "DEBUG")) {
            // The script's Debug message goes to the conduit's Log.
            Log(params.value(0).toString());
            return QVariant();
        }
    }
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TConduit::AddScriptFunctions(TScript* script)
{
    TBaseClass::AddScriptFunctions(script);
    AddClass(script, ClassType());
    // Both properties take a TConduitAccount index, so scripts write Account[caSource] or
    // Filter[caTarget].
    AddProperty(script, ClassName(), false, QStringLiteral("TConduitAccount"), QStringLiteral("TAccount"),
                QStringLiteral("Account"));
    AddProperty(script, ClassName(), false, QStringLiteral("TConduitAccount"), QStringLiteral("String"),
                QStringLiteral("Filter"));
    AddMethod(script, ClassName(), QStringLiteral("procedure Debug(Msg:String);"));
}

// ---- plugins ---------------------------------------------------------------------------------------

QVariant TAccount::CallMethod(void* instance, const QString& classType, const QString& methodName, QVariantList& params)
{
    const QString name = methodName.trimmed().toUpper();
    if (IsSelf(this, instance)) {
        TScript* script = TScript::Current();
        // A null dataset reaches the script as an empty value. Otherwise the running script takes
        // ownership. Without a running script the call throws, and the unique_ptr destroys the
        // dataset.
        auto own = [script](std::unique_ptr<TDataSet> dataSet) -> QVariant {
            if (!dataSet)
                return QVariant();
            if (!script)
                throw EScriptError(QStringLiteral("A dataset can only be handed to a running script"));
            return script->Own(std::move(dataSet), QStringLiteral("TDataSet"));
        };
        if (Is(name, "OPENVIEW"))
            return own(OpenView(params.value(0).toString(), params.value(1).toString(), params.value(2).toString()));
        if (Is(name, "GETDATASET")) {
            // The first argument must be a record class reference, or the call throws.
            const auto* cls = dynamic_cast<const TConduitItemClassInfo*>(ScriptClassOf(params.value(0)));
            if (!cls)
                throw EScriptError(QStringLiteral("getDataset: a record class is expected"));
            return own(getDataSet(cls, params.value(1).toString()));
        }
        if (Is(name, "DEBUG")) {
            Debug(params.value(0).toString());
            return QVariant();
        }
        if (Is(name, "LOADITEM")) {
            const TScriptObject ds = ScriptObjectOf(params.value(0));
            auto* item = ScriptBase<TConduitItem>(params.value(1));
            // The dataset must be a script object of class TDataSet that still has an instance,
            // and the record must resolve to a TConduitItem.
            if (!IsClass(ds.ClassName, "TDataSet") || !ds.Instance || !item)
                throw EScriptError(QStringLiteral("LoadItem: a dataset and a record are expected"));
            return LoadItem(static_cast<TDataSet*>(ds.Instance), item);
        }
        if (Is(name, "NEWITEM")) {
            auto* source = ScriptBase<TConduitItem>(params.value(0));
            if (!source)
                throw EScriptError(QStringLiteral("NewItem: a record is expected"));
            // KeyData and Version are var parameters. The list is padded, copies are passed to
            // NewItem, and the updated strings are written back into slots 1 and 2 for the script
            // to see.
            while (params.size() < 3)
                params << QVariant();
            QString key = params.at(1).toString();
            QString version = params.at(2).toString();
            const bool result = NewItem(source, key, version);
            params[1] = key;
            params[2] = version;
            return result;
        }
    }
    return TBaseClass::CallMethod(instance, classType, methodName, params);
}

void TAccount::AddScriptFunctions(TScript* script)
{
    TBaseClass::AddScriptFunctions(script);
    AddClass(script, ClassType());
    const QString cls = ClassName();
    AddMethod(script, cls, QStringLiteral("function OpenView(TableName,Condition,Order:String):TDataSet"));
    // Each declaration must match a branch in CallMethod by its uppercased name, for example
    // getDataset as GETDATASET.
    AddMethod(script, cls, QStringLiteral("function getDataset(ItemClass:TConduitItemClass;Filter:String): TDataSet;"));
    AddMethod(script, cls, QStringLiteral("procedure Debug(Msg:String);"));
    AddMethod(script, cls, QStringLiteral("function LoadItem(DataSet:TDataSet;Item:TConduitItem):Boolean;"));
    AddMethod(script, cls,
              QStringLiteral("function NewItem(Source:TConduitItem;var KeyData,Version : String) : Boolean;"));
    const QString account = QStringLiteral("TAccount");
    AddPublishedOf<TAccount>(
        script, account, QStringLiteral("Connected"), QStringLiteral("Boolean"),
        [](TAccount* a) { return QVariant(a->Connected()); },
        [](TAccount* a, const QVariant& v) { a->SetConnected(v.toBool()); });
    // Errors exposes the account's own collection, passed with the account as its owner, and
    // offers no setter.
    AddPublishedOf<TAccount>(script, account, QStringLiteral("Errors"), QStringLiteral("TErrors"),
                             [](TAccount* a) { return ScriptObject(&a->Errors(), QStringLiteral("TErrors"), a); });

    // Every record kind this plugin handles registers itself and its conduit.
    const TConduitFactory& conduits = ConduitFactory();
    for (int i = 0; i < conduits.Count(); ++i) {
        const TConduitClass conduitClass = conduits.GetClass(i);
        const TConduitItemClass itemClass = conduitClass ? conduitClass->ItemClass() : nullptr;
        // Conduits without an item class, and item classes with no supported operations, are
        // skipped, so scripts never see them.
        if (!itemClass || SupportedOperations(itemClass) == 0)
            continue;
        // A temporary conduit and record exist only to register their classes. Both are destroyed
        // at the end of each pass.
        std::unique_ptr<TConduit> conduit = conduitClass->Create(nullptr, nullptr);
        std::unique_ptr<TConduitItem> item = itemClass->Create(nullptr, caSource);
        conduit->AddScriptFunctions(script);
        item->AddScriptFunctions(script);
        // The events of this conduit know their parameters' classes, so that a library's routines
        // are checked against them when they compile.
        const QString prefix = DisplayName().remove(QLatin1Char(' ')) + QLatin1Char('_')
            + conduit->DisplayName().remove(QLatin1Char(' ')) + QLatin1Char('_');
        script->Registry().AddEventClasses(prefix, {ClassName(), conduit->ClassName(), item->ClassName()});
    }
}

// The script events of the scan and the post: the routine gets (Account, Conduit[, Item, Accept]),
// Accept by reference.
bool TAccount::RunScriptEvent(const QString& routine, TConduit* conduit, TConduitItem* item, bool* accept)
{
    // The result is false when there is no script or the routine is not found, and nothing is
    // called in that case.
    TScript* script = Script();
    const QString name = script ? script->FindRoutine(routine) : QString();
    if (name.isEmpty())
        return false;
    QVariantList args{ScriptObject(this), ScriptObject(conduit)};
    std::vector<bool> byRef{false, false};
    // The item slot is filled whenever accept is given, even with a null item, so Accept always
    // sits at index 3.
    if (item || accept) {
        args << ScriptObject(item);
        byRef.push_back(false);
    }
    if (accept) {
        args << *accept;
        byRef.push_back(true);
    }
    // ShowMessage of the routine goes to this plugin's debug log.
    TScriptMessageScope messages(script, [this](const QString& text) { Debug(text); });
    script->CallRoutine(name, args, byRef);
    // Accept was passed by reference, so the routine's final value is read back from the last
    // argument.
    if (accept)
        *accept = args.constLast().toBool();
    return true;
}
