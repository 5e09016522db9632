/*
 * Turns engine query results into TMemData datasets and passes other statements straight to the
 * engine. CopyResultToMemData first defines one field per result column from its type letter,
 * opens the target, and then appends every row, converting each value to match the field type it
 * chose. Select clears the target, queries the engine and copies the result, and Open opens the
 * engine on a folder and then adds any index tags it lacks.
 */
#include "VardunProvider.h"
#include "VardunSchema.h"

namespace vardun {

void CopyResultToMemData(const TVardunResult& result, TMemData& target)
{
    target.ClearFields();
    std::vector<TFieldType> types;
    for (size_t k = 0; k < result.Columns.size(); ++k) {
        const TVfpColumn& c = result.Columns[k];
        // Type letters not handled below keep ftString with a size of 0.
        TFieldType t = ftString;
        int size = 0;
        switch (c.Type.unicode()) {
        case 'C':
            t = ftString;
            // The field's size counts UTF-16 units: room for every character of the width.
            size = c.Width;
            // The size grows past the declared width when a stored value is longer, and values are
            // measured before trimming: width 10 with a 12-unit value gives 12.
            for (const QVariantList& row : result.Rows)
                size = std::max(size, int(row[int(k)].toString().size()));
            break;
        case 'M': t = ftMemo; break;
        // N(10,2) becomes ftFloat, N(10,0) becomes ftLargeint because its width is over 9, and
        // N(4,0) stays ftInteger.
        case 'N': t = c.Decimals > 0 ? ftFloat : (c.Width > 9 ? ftLargeint : ftInteger); break;
        case 'I': t = ftInteger; break;
        case 'B': t = ftFloat; break;
        case 'L': t = ftBoolean; break;
        case 'D': t = ftDate; break;
        case 'T': t = ftDateTime; break;
        }
        target.FieldDefs().Add(c.Name, t, size);
        types.push_back(t);
    }
    target.Open();
    for (const QVariantList& row : result.Rows) {
        QVariantList values;
        values.reserve(row.size());
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& v = row[i];
            const TVfpColumn& c = result.Columns[size_t(i)];
            // An invalid value is stored as null whatever the column's type.
            if (!v.isValid()) {
                values << QVariant();
                continue;
            }
            switch (c.Type.unicode()) {
            case 'C': values << VfpRTrim(v.toString()); break;
            case 'M': values << v.toString(); break;
            case 'L': values << (v.toLongLong() != 0); break;
            case 'D':
            // A date or datetime stored as 0 reads as null, so an empty date and a real null look
            // the same.
            case 'T': values << (v.toDouble() == 0 ? QVariant() : QVariant(v.toDouble())); break;
            case 'N':
            case 'I':
                // The field type chosen above decides the conversion, so each value matches its
                // field.
                if (types[size_t(i)] == ftFloat)
                    values << v.toDouble();
                else
                    values << qint64(v.toLongLong());
                break;
            // B and unknown letters arrive here as doubles.
            default: values << v.toDouble();
            }
        }
        target.AppendRow(values);
    }
    target.First();
}

void TVardunProvider::Open(const QString& dataFolder)
{
    m_engine.Open(dataFolder);
    // AddMissingTags returns false instead of throwing when the folder cannot be written, so the
    // open still succeeds and the result is ignored here.
    AddMissingTags(m_engine);
}

void TVardunProvider::Select(const QString& statement, TMemData& target)
{
    // Clearing before the query means a throwing Query leaves no fields from an earlier result
    // behind.
    target.ClearFields();
    const TVardunResult r = m_engine.Query(statement);
    CopyResultToMemData(r, target);
}

std::unique_ptr<TMemData> TVardunProvider::Select(const QString& statement)
{
    auto data = std::make_unique<TMemData>();
    Select(statement, *data);
    return data;
}

qint64 TVardunProvider::Execute(const QString& statement)
{
    return m_engine.Execute(statement);
}

} // namespace vardun
