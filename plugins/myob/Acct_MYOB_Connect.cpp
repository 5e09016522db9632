// Connect, Disconnect, the system settings, the region words and the definition file.
#include "Acct_MYOB.h"
#include "Ado.h"
#include "DriverConnection.h"
#include "Format.h"
#include "IniFile.h"
#include "unitVersionInfo.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Driver name used in two cases: when MyobDriverName matches no version rule, and when
// OpenConnection is told the chosen driver is not installed.
const QString kFallbackDriver = QStringLiteral("MYOB_ODBC");
// Searched for case-insensitively in the text of an open error; only an error containing it makes
// OpenConnection retry with kFallbackDriver.
const QString kMissingDriver = QStringLiteral("Data source name not found and no default driver specified");

// The sections of the definition file the writers build their rows from.
const QStringList kWriterSections = {
    QStringLiteral("import_customer_cards"),
    QStringLiteral("import_customer_cards_noterms"),
    QStringLiteral("import_supplier_cards"),
    QStringLiteral("import_supplier_cards_noterms"),
    QStringLiteral("import_employee_cards"),
    QStringLiteral("import_items"),
    QStringLiteral("import_accounts"),
    QStringLiteral("import_jobs"),
    QStringLiteral("import_service_sales"),
    QStringLiteral("import_item_sales"),
    QStringLiteral("import_timebilling_sales"),
    QStringLiteral("import_receive_payments"),
    QStringLiteral("import_receive_money"),
    QStringLiteral("import_service_purchases"),
    QStringLiteral("import_transaction_journals"),
};

// The first writer's section a definition file lacks (or holds no column of); empty when it has all.
QString MissingWriterSection(const QString& fileName)
{
    // A section counts as missing when ReadSection returns no entries, so a header with nothing
    // under it also forces a rebuild; sections are checked in list order and the first gap is
    // returned.
    const TMemIniFile ini(fileName);
    for (const QString& section : kWriterSections)
        if (ini.ReadSection(section).isEmpty())
            return section;
    // An empty result tells PrepareDefinitionFile that every writer section has at least one
    // entry, so the existing file is kept.
    return QString();
}

// Why the driver refused to open the company file, with the folder named when it is missing.
QString OpenFailure(const QString& dataFile, const std::exception& e)
{
    QString text = ExceptionText(e);
    // dynamic_cast yields null for exceptions that are not OLE errors, so only driver errors
    // carrying deFileNotFound can get the folder note.
    const auto* ole = dynamic_cast<const Ado::EOleException*>(&e);
    const QFileInfo file(dataFile);
    // The note is added only when the parent folder is absent; a missing file in an existing
    // folder keeps the driver's text alone.
    if (ole && ole->NativeError() == MyobDriver::deFileNotFound && !file.absoluteDir().exists())
        text += QStringLiteral(" (the folder %1 does not exist)").arg(QDir::toNativeSeparators(file.absolutePath()));
    return text;
}

// A connection-string value in braces, so that no value can add or change a key.
QString Braced(const QString& value)
{
    // Each closing brace is doubled so the value cannot end the braces early, e.g. "a}b;X=1"
    // becomes "{a}}b;X=1}" and the ";X=1" stays inside the value.
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
}

} // namespace

// Tests run in order, so "Australia" wins over a later match; with no match the region is empty,
// and MyobDriverName then builds names such as "MYO0801".
QString MyobDriverRegion(const QString& productVersion)
{
    if (productVersion.contains(QLatin1String("Australia")))
        return QStringLiteral("AU");
    if (productVersion.contains(QLatin1String("NZ")))
        return QStringLiteral("NZ");
    if (productVersion.contains(QLatin1String("Asia")) || productVersion.contains(QLatin1String("23")))
        return QStringLiteral("MY");
    return QString();
}

QString MyobDriverName(const QString& fileVersion, const QString& productVersion)
{
    const QString region = MyobDriverRegion(productVersion);
    const QString f2 = fileVersion.left(2);
    // Example: FileVersion "19.10" with a ProductVersion containing "Australia" gives "MYOAU1001";
    // the same version with "NZ" gives "MYONZ0901".
    if (f2 == QLatin1String("19"))
        return QStringLiteral("MYO") + region
            + (region == QLatin1String("AU") ? QStringLiteral("1001") : QStringLiteral("0901"));
    // "12.5" is tested before the two-character "12" prefix, so a 12.5x version gets the 0901
    // suffix rather than 0801.
    if (fileVersion.left(4) == QLatin1String("12.5"))
        return QStringLiteral("MYO") + region + QStringLiteral("0901");
    if (f2 == QLatin1String("12"))
        return QStringLiteral("MYO") + region + QStringLiteral("0801");
    // Example: FileVersion "11.3" with "NZ" in the product version gives "MYOB_ODBC_NZ7".
    if (f2 == QLatin1String("11"))
        return QStringLiteral("MYOB_ODBC_") + region + QStringLiteral("7");
    if (f2 == QLatin1String("18"))
        return QStringLiteral("MYOSG1221");
    if (f2 == QLatin1String("13"))
        return QStringLiteral("MYOSG0901");
    if (f2 == QLatin1String("23"))
        return QStringLiteral("ABSSSG1753");
    return kFallbackDriver;
}

QString TAcctMYOB::DriverName(const QString& fileVersion, const QString& productVersion)
{
    // Connect calls this member, so it is the single place where version information becomes a
    // driver name.
    return MyobDriverName(fileVersion, productVersion);
}

QString TAcctMYOB::ConnectionString(const QString& driverName, bool masked) const
{
    const QString hidden = QStringLiteral("****");
    const QString identifier = UseCardID ? QStringLiteral("CARD_ID") : QStringLiteral("CARD_NAME");
    // Every user-supplied value goes through Braced; with masked set, the password and developer
    // key become "****" so the string can be logged, and the identifier picks CARD_ID or CARD_NAME
    // from UseCardID.
    return QStringLiteral("Driver=") + Braced(driverName)
        + QStringLiteral("; TYPE=MYOB; ACCESS_TYPE=READ_WRITE; DATABASE=") + Braced(DataFile) + QStringLiteral("; UID=")
        + Braced(UserName) + QStringLiteral("; PWD=") + (masked ? hidden : Braced(Password)) + QStringLiteral("; KEY=")
        + (masked ? hidden : Braced(DeveloperKey)) + QStringLiteral("; HOST_EXE_PATH=") + Braced(Application)
        + QStringLiteral("; NETWORK_PROTOCOL=TCPIP; DRIVER_COMPLETION=DRIVER_NOPROMPT; SQL_LOGIN_TIMEOUT=90; "
                         "SQL_ATTR_AUTOCOMMIT=0; SUPPRESS_WARNINGS=TRUE; IDENTIFY_BY=")
        + identifier + QLatin1Char(';');
}

void TAcctMYOB::OpenConnection(QString driverName)
{
    // Only the masked string is logged; the unmasked one is built separately and passed straight
    // to Open.
    Debug(QStringLiteral("- Connection String is ") + ConnectionString(driverName, true));
    try {
        m_connection->Open(ConnectionString(driverName, false));
    } catch (const std::exception& e) {
        // Any other open failure is rethrown unchanged so that Connect reports the driver's own
        // error.
        if (!ExceptionText(e).toUpper().contains(kMissingDriver.toUpper()))
            throw;
        // If the retry with the fallback driver also fails, its exception escapes this handler to
        // Connect.
        driverName = kFallbackDriver;
        Debug(QStringLiteral("- Driver cannot be found - falling back to {") + kFallbackDriver + QLatin1Char('}'));
        Debug(QStringLiteral("- Connection String is ") + ConnectionString(driverName, true));
        m_connection->Open(ConnectionString(driverName, false));
    }
    // Set from the driver that actually opened, which may be the fallback rather than the one
    // passed in.
    m_genericDriver = !MyobDriver::IsEmbeddedDriverName(driverName);
    // Cleared on every successful open, so error texts from an earlier connection are not carried
    // forward.
    m_importErrorTexts.clear();
}

void TAcctMYOB::CloseConnection()
{
    // Reset before the null check, so the depth is zero even when no connection was ever made.
    m_transactionDepth = 0;
    if (!m_connection)
        return;
    // Close errors are swallowed because this runs inside Connect's failure handlers, where a
    // throw would replace the error already recorded and stop Connect from returning false.
    try {
        m_connection->Close();
    } catch (...) {
    }
}

bool TAcctMYOB::Connect()
{
    const QString identifier = UseCardID ? QStringLiteral("CARD_ID") : QStringLiteral("CARD_NAME");
    Debug(QStringLiteral("Connecting to ") + DisplayName() + QStringLiteral(" ..."));
    Debug(QStringLiteral(" - MYOB Executable is [") + Application + QLatin1Char(']'));
    Debug(QStringLiteral(" - MYOB DataFile is [") + DataFile + QLatin1Char(']'));
    Debug(QStringLiteral(" - MYOB User Name is [") + UserName + QLatin1Char(']'));
    Debug(QStringLiteral(" - MYOB Identifier is [") + identifier + QLatin1Char(']'));
    // A connection left from an earlier run must not hold the company file or a transaction.
    CloseConnection();
    m_journalNotes.reset();
    // Errors() says why a connect failed, whatever the debug setting.
    Errors().Clear();

    // The executable is checked first because its version information chooses the driver.
    if (!QFileInfo::exists(Application)) {
        Debug(QStringLiteral("- MYOB Executable does not exist !"));
        Errors().Add(
            -1, QStringLiteral("The MYOB program file %1 does not exist").arg(QDir::toNativeSeparators(Application)));
        return false;
    }
    // Every version key is logged, then FileVersion and ProductVersion pick the driver name.
    const std::unique_ptr<TVersionInfo> info = TVersionInfo::CreateFromFile(Application);
    Debug(QStringLiteral(" - [") + QFileInfo(Application).fileName().toUpper()
          + QStringLiteral("] Version Information : "));
    for (int i = 0; i < info->KeyCount(); ++i) {
        const QString key = info->Keys(i);
        Debug(QStringLiteral("   * ") + key + QStringLiteral(" : ") + info->Values(key));
    }
    const QString driverName = DriverName(info->Values(QStringLiteral("FileVersion")),
                                          info->Values(QStringLiteral("ProductVersion")));
    Debug(QStringLiteral("- MYOB ODBC Driver Name is ") + driverName);

    // The comparison is made after upper-casing and trimming, so " password " is rejected too, and
    // the check runs before the driver ever sees the value.
    if (Password.toUpper().trimmed() == QLatin1String("PASSWORD")) {
        Debug(QStringLiteral("- This password is reserved and cannot be used in this context."));
        Errors().Add(-1, QStringLiteral("The MYOB password PASSWORD is reserved and cannot be used"));
        return false;
    }
    // mkpath also succeeds when the folder already exists, so this fails only when the folder
    // cannot be created.
    if (SQLArchiveEnabled && !QDir().mkpath(SQLArchivePath)) {
        Debug(QStringLiteral("- Unable to create SQL Archive in ") + SQLArchivePath + QLatin1Char('!'));
        Errors().Add(-1, QStringLiteral("Unable to create SQL Archive in ") + SQLArchivePath + QLatin1Char('!'));
        return false;
    }

    try {
        Debug(QStringLiteral("- Creating MYOB ODBC connection ..."));
        // Replacing the unique_ptr destroys the previous connection object, which CloseConnection
        // has already closed.
        m_connection = std::make_unique<Ado::Connection>();
        Debug(QStringLiteral("- Opening MYOB Data File ..."));
        try {
            OpenConnection(driverName);
        } catch (const std::exception& e) {
            const auto* ole = dynamic_cast<const Ado::EOleException*>(&e);
            Debug(QStringLiteral("Error : ") + ExceptionText(e));
            // OLE errors keep their native code in Errors(); any other exception is recorded as
            // -1.
            Errors().Add(ole ? ole->NativeError() : -1, OpenFailure(DataFile, e));
            CloseConnection();
            return false;
        }

        Debug(QStringLiteral("- Retrieving Data File Information ..."));
        // Runs before any settings query so the SleepCount delay comes between opening the file
        // and reading from it.
        WaitAfterConnect();
        const QString product = GetSystemSetting(QStringLiteral("product")).toString();
        const QString version = GetSystemSetting(QStringLiteral("version")).toString();
        // m_region is filled from the file's DataFileCountry; its Name picks the definition file
        // below, and Connect's final log line also reports it.
        SetRegion(GetSystemSetting(QStringLiteral("region")).toString());

        // The region comes from the company file: it may name a file, never a folder.
        const QString name = m_region.Name == QLatin1String("AUS")
            ? Format(QStringLiteral("%s.ddl"), {DisplayName()})
            : Format(QStringLiteral("%s %s.ddl"), {DisplayName(), m_region.Name});
        // With display name D, region "AUS" gives "D.ddl" and region "NZ" gives "D NZ.ddl";
        // QFileInfo::fileName keeps only the last path part, so the file always sits directly in
        // AppDir().
        SetDefinitionFile(AppDir() + QFileInfo(name).fileName());
        m_importFields.clear();
        // Must follow the open and the region lookup, because a rebuild reads the table catalogue
        // through the live connection.
        PrepareDefinitionFile();

        if (UseCardID)
            m_identifyByCardID = true;
        // An exception from any of these loads reaches the outer handler, which closes the
        // connection and returns false.
        LoadTaxCodes();
        LoadAccounts();
        LoadPaymentMethods();
        Debug(Format(QStringLiteral("Connection Successful - %s %s (%s)"), {product, version, m_region.Name}));
        return true;
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Error : ") + ExceptionText(e));
        Errors().Add(-1, ExceptionText(e));
        // A failed connect must not keep the company file open: it admits one connection.
        CloseConnection();
        return false;
    }
}

bool TAcctMYOB::Disconnect()
{
    CloseConnection();
    return true;
}

void TAcctMYOB::WaitAfterConnect()
{
    // A SleepCount of zero or less skips the wait; 5 waits 5000 ms, and the qint64 cast keeps the
    // multiplication from overflowing int.
    if (SleepCount <= 0)
        return;
    // The flag is false only while the wait is running.
    m_startupWaitDone = false;
    WaitProcessingEvents(qint64(SleepCount) * 1000);
    m_startupWaitDone = true;
}

void TAcctMYOB::PrepareDefinitionFile()
{
    const QString fileName = DefinitionFile();
    const QFileInfo file(fileName);
    const bool exists = file.exists();
    const QString missing = exists ? MissingWriterSection(fileName) : QString();
    // Returns early, leaving the file untouched, when it exists and no writer section is missing.
    if (exists && missing.isEmpty())
        return;
    if (exists)
        Debug(Format(QStringLiteral("[%s] has no section [%s] - recreating .."), {file.fileName(), missing}));
    else
        Debug(Format(QStringLiteral("[%s] does not exist - recreating .."), {file.fileName()}));

    // Made aside and written whole: a stop half-way leaves the old file or none, never a short one.
    QTemporaryDir work;
    if (!work.isValid())
        throw Exception(
            QStringLiteral("Unable to make a work folder for the definition file: %1").arg(work.errorString()));
    // Pointing the definition file at the work folder makes the rebuild write there; both the
    // failure path and the success path restore the real name.
    SetDefinitionFile(work.filePath(file.fileName()));
    try {
        RebuildDefinitionFile();
    } catch (...) {
        SetDefinitionFile(fileName);
        throw;
    }
    SetDefinitionFile(fileName);
    // The rebuilt file is read here, before the work folder is deleted when `work` goes out of
    // scope.
    QFile made(work.filePath(file.fileName()));
    QByteArray text;
    if (made.open(QIODevice::ReadOnly))
        text = made.readAll();
    // QSaveFile writes to a temporary file and renames it on commit, so the target is either
    // replaced whole or left as it was.
    QSaveFile out(fileName);
    // A failed open, a short write or a failed commit all raise an error that names the file, the
    // reason for the rebuild and the folder.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        const QString why = exists ? QStringLiteral("has no section [%1]").arg(missing)
                                   : QStringLiteral("does not exist");
        throw Exception(
            QStringLiteral("The definition file %1 %2 and cannot be written in the folder %3 (%4)")
                .arg(file.fileName(), why, QDir::toNativeSeparators(file.absolutePath()), out.errorString()));
    }
}

void TAcctMYOB::RebuildDefinitionFile()
{
    // Accepts a letter or underscore followed by letters, digits or underscores; "Items" passes,
    // while "My Table" and "a;b" are rejected.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const std::unique_ptr<TDataSet> tables = OpenView(QStringLiteral("OA_TABLES"), QStringLiteral("TABLE_OWNER='MYOB'"),
                                                      QStringLiteral("TABLE_NAME"));
    for (tables->First(); !tables->Eof(); tables->Next()) {
        const QString table = tables->FieldByName(QStringLiteral("TABLE_NAME"))->AsString().trimmed();
        try {
            // Catalogue names become statement text: only plain names are read.
            if (!plainName.match(table).hasMatch())
                throw Exception(QStringLiteral("not a table name"));
            // The "0=1" filter matches no rows, so only the table's column layout is fetched.
            const std::unique_ptr<TDataSet> columns = OpenView(table, QStringLiteral("0=1"), QString());
            SaveDefinition(columns.get(), table, QStringLiteral("recid"));
        } catch (const std::exception&) {
            Debug(QStringLiteral("Unable to Save DDL for : ") + table);
        }
    }
}

QVariant TAcctMYOB::GetSystemSetting(const QString& name)
{
    // Matching is done on the upper-cased, trimmed name, so " product" and "Product" both match.
    const QString setting = name.toUpper().trimmed();
    if (setting == QLatin1String("PRODUCT")) {
        Ado::Command command;
        command.SetActiveConnection(&OpenConnectionOrRaise());
        command.SetCommandType(Ado::adCmdText);
        command.SetCommandText(QStringLiteral("GetProductID()"));
        const std::unique_ptr<Ado::Recordset> result = command.Execute();
        // An empty string is returned when there is no recordset, no row, or no column.
        if (!result || (result->Bof() && result->Eof()) || result->Fields().Count() == 0)
            return QString();
        return result->Fields().Item(0).Value().toString().trimmed();
    }
    QString column;
    if (setting == QLatin1String("COMPANY"))
        column = QStringLiteral("CompanyName");
    else if (setting == QLatin1String("REGION"))
        column = QStringLiteral("DataFileCountry");
    else if (setting == QLatin1String("VERSION"))
        column = QStringLiteral("DatabaseVersion");
    else
        return TAccount::GetSystemSetting(name);
    // COMPANY, REGION and VERSION each read one column of DataFileInformation; an empty view or a
    // missing column gives an empty string.
    const std::unique_ptr<TDataSet> info = OpenView(QStringLiteral("DataFileInformation"), QString(), QString());
    const TField* field = info->FindField(column);
    if (info->IsEmpty() || !field)
        return QString();
    return field->AsString().trimmed();
}
