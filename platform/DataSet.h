#pragma once
// The dataset model: a table of typed fields with a cursor. TMemData is the in-memory table that
// every query result of the two systems and of the local store is copied into.
#include "DateTime.h"
#include "Encoding.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// Ordinals and names follow the classic dataset model (FieldTypeName gives the names).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftHugeBlob,
    ftHugeClob,
    ftVariant,
    ftInterface,
    ftDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};
constexpr int FieldTypeCount = ftFMTBcd + 1;

// "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", ... "FMTBcdField".
QString FieldTypeName(TFieldType type);
bool IsStringType(TFieldType type); // String, FixedChar, WideString, Memo, FmtMemo
bool IsIntegerType(TFieldType type); // SmallInt, Integer, Word, AutoInc, LargeInt
bool IsFloatType(TFieldType type); // Float, Currency, BCD, FMTBcd
bool IsDateType(TFieldType type); // Date, Time, DateTime, TimeStamp
bool IsBlobType(TFieldType type); // Blob, Memo, Graphic, FmtMemo, Bytes, VarBytes ...

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0; // characters of a string field; 0 where the type has none
    bool Required = false;
};

class TFieldDefs {
public:
    int Count() const { return int(m_defs.size()); }
    const TFieldDef& Items(int index) const { return m_defs.at(size_t(index)); }
    void Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    int IndexOf(const QString& name) const; // letter case ignored; -1 when missing
    void Clear()
    {
        m_defs.clear();
        ++m_revision;
    }
    // Takes over another list's definitions whole (distinct already).
    void Assign(const TFieldDefs& other)
    {
        m_defs = other.m_defs;
        ++m_revision;
    }
    quint64 Revision() const { return m_revision; } // changes with every Add, Assign and Clear

private:
    std::vector<TFieldDef> m_defs;
    quint64 m_revision = 0;
};

class TDataSet;

// A field of a dataset: reads and writes the value of the current row (or of the row being edited).
class TField {
public:
    TField(TDataSet* dataSet, int index, const TFieldDef& def);

    TDataSet* DataSet() const { return m_dataSet; }
    int Index() const { return m_index; }
    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    const TFieldDef& Def() const { return m_def; }

    // Stored forms: text types QString; integer types qint64; Boolean bool; float types double;
    // date types double (TDateTime); blob types QByteArray; null an invalid QVariant.
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const; // null gives ""; float in general format; date "yyyy-mm-dd" ...
    // Null gives 0; so does text that is not a number in a text field. A number field that holds
    // such text (kept by ReadValue) raises EReadValue.
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const; // null or zero gives 0
    QByteArray AsBytes() const;

    // Writes need the dataset in edit or insert state (EDatabaseError otherwise). The value is
    // converted to the field's type; a text longer than a string field's size is cut to it; a text
    // that cannot be converted raises EConvertError.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& value) { SetValue(value); }
    void SetAsInteger(qint64 value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsDateTime(TDateTime value);
    void Clear(); // null

private:
    TDataSet* m_dataSet;
    int m_index;
    TFieldDef m_def;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// The cursor model: First/Next/Prior/Last with Bof and Eof as the classic dataset gives them
// (Eof is true on an empty dataset and after Next on the last row).
class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    int FieldCount() const { return int(m_fields.size()); }
    TField* Fields(int index) const; // nullptr when out of range
    TField* FieldByName(const QString& name) const; // letter case ignored; EDatabaseError when missing
    TField* FindField(const QString& name) const; // letter case ignored; nullptr when missing
    QStringList FieldNames() const;

    // Open creates the fields from FieldDefs (keeping rows that match them) and moves to the first row.
    void Open();
    void Close(); // drops the rows
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const;
    int RecNo() const; // 1-based; 0 when empty
    void SetRecNo(int recNo);

    void Append(); // a new row, posted at the end
    void Insert(); // a new row, posted before the current one
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void EmptyTable();

    // Fields separated by ";"; values one per field. Moves to the first matching row.
    bool Locate(const QString& keyFields, const QVariantList& keyValues, int options = 0);

    // Raw value access for fast copies: the value of a field in a row (0-based), no cursor move.
    const QVariant& RowValue(int row, int field) const;

    // For a reader that only moves forward: the rows before the current one may go, and once they
    // are an eighth of the rows held they do, with their room. The current row then has RecNo 1
    // and RecordCount counts from it. Nothing happens while a row is being edited or inserted.
    void ReleasePassedRows();
    // Takes every row still to come from a feed (TMemData::SetFeed); nothing without one.
    void TakeAllRows() const;

    // A value in the stored form of a field, as writing the field would store it; EConvertError
    // when it cannot be.
    static QVariant StoredValue(const TFieldDef& def, const QVariant& value) { return Convert(def, value); }
    // A value as another system gave it, for a field of a view of that system: as StoredValue, but
    // a value that a number field cannot hold as a number (text, empty text, NaN, an infinity) is
    // kept as it was, so that reading it as a number fails by name instead of reading as 0.
    static QVariant ReadValue(const TFieldDef& def, const QVariant& value);
    // Why a number field's value is not a number ("invoices.total holds \"abc\", which is not a
    // number"), named by the data set's name and the field's; empty when it is one. Nothing (null or
    // empty text) counts only when Required.
    static QString NotANumber(const TField& field, bool required);

protected:
    friend class TField;
    QVariant& BufferValue(int field);
    const QVariant& CurrentValue(int field) const;
    void CheckActive() const;
    // Raises EDatabaseError unless the dataset is open and not in edit or insert state.
    void CheckBrowse(const char* operation) const;
    // Before a move: a pending edit or insert is posted (when a field was written) or cancelled.
    void CheckBrowseMode();

    QString m_name;
    TFieldDefs m_fieldDefs;
    quint64 m_syncedDefs = ~quint64(0); // the definitions' revision the fields were last made from
    std::vector<std::unique_ptr<TField>> m_fields;
    mutable TRecentNames m_recentNames;
    std::vector<QVariant> m_rows; // row-major, FieldCount() values per row
    int m_rowCount = 0;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    TDataSetState m_state = dsInactive;
    std::vector<QVariant> m_buffer; // the row being edited or inserted
    bool m_insertAtEnd = true;
    qint64 m_nextAutoInc = 1;
    bool m_modified = false; // a field of the buffer was written
    int m_insertRow = 0; // where an Insert row goes
    std::function<bool()> m_feed; // appends rows still to come; false once there are none
    int m_pending = 0; // rows the feed has still to give

    // The feed's next rows; false when it gave none (it is then dropped).
    bool FeedMore();
    void DropFeed();

    // Makes the fields match FieldDefs (existing fields are kept where their definition is unchanged).
    void SyncFields();
    // Converts a value to the stored form of a field; EConvertError when it cannot be.
    static QVariant Convert(const TFieldDef& def, const QVariant& value);
    // Numbers null auto-increment values, checks required fields; EDatabaseError when one is empty.
    void PrepareRow(std::vector<QVariant>& row);
    void MoveTo(int row);
};

// The in-memory table.
class TMemData : public TDataSet {
public:
    TMemData() = default;
    // Adds a definition and, on an open table, its field (existing rows get null).
    TField* AddField(const QString& name, TFieldType type, int size = 0, bool required = false);
    // Removes every field definition, field and row; the table is closed.
    void ClearFields();
    // Replaces every field definition, field and row by those definitions; the table is closed.
    // A wide view defined once this way saves checking each name against all before it.
    void DefineFields(const TFieldDefs& defs);
    // Copies the structure (and with rows, every row) of another dataset, then opens.
    void CopyFrom(const TDataSet& source, bool rows = true);
    // Appends one row with its values in field order (missing values are null); no cursor change
    // beyond moving to the new row.
    void AppendRow(const QVariantList& values);
    // Appends rows whose values already have each field's stored form (row-major, FieldCount()
    // values a row), taken over without a conversion: the road of a large query result. Raises
    // EDatabaseError for a count that is not whole rows, and on a table with required or
    // auto-increment fields (which need AppendRow's checks).
    void AppendStoredRows(std::vector<QVariant>&& values);
    // Room for that many rows in all, so that a large copy does not move every value as it grows.
    void Reserve(int rows);
    // Rows still to come from where the table is copied from, taken as the cursor reaches them, so
    // that a reader moving forward never holds them all. Feed appends the next rows with
    // AppendStoredRows and answers false once it has none left; Pending is how many it will give.
    // RecordCount counts them; Last, SetRecNo, Locate, RowValue beyond the rows held,
    // Append, Insert and copies take them all first. The feed is dropped (and with it what it
    // holds) once it is done, and when the table closes.
    void SetFeed(std::function<bool(TMemData&)> feed, int pending);
};
