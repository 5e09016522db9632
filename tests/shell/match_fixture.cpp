/*
 * Extends the in-memory plugins for ID matching. On load, a row's NAME of the form
 * "<ID>|<description>" is split into the item's ID and its text. On update, the ID sent is
 * recorded, then written back into the row, kept, or put in a new row, as the KeepsIDs and
 * AddsRecords switches choose. Two fake plugins carry the MYOB and Vardun class names and allow
 * every operation. MatchTest builds a fresh world for each test, opens the dialog step by step as
 * a user would, and reads the dialog's tables back as strings.
 */
#include "match_fixture.h"
#include "Conduit_Card.h"
#include "Conduit_Code.h"
#include "Conduit_Employee.h"
#include <QComboBox>
#include <QTableView>

template <class Base>
bool TMatchPlugin<Base>::LoadItem(TDataSet* dataSet, TConduitItem* item)
{
    const QString name = dataSet->FieldByName(QStringLiteral("NAME"))->AsString();
    // The ID is the text before the first '|', and the description is everything after it. So
    // "C001|Acme|x" gives C001 and "Acme|x", and a NAME without '|' gives the whole NAME as the ID
    // and an empty description.
    const QString id = name.section(QLatin1Char('|'), 0, 0);
    const QString text = name.section(QLatin1Char('|'), 1);
    // The first type that fits is filled. Items of any other kind get only the base load.
    if (auto* employee = dynamic_cast<TEmployee*>(item)) {
        employee->EmployeeID = id;
        employee->Name.SetFull(text);
    } else if (auto* card = dynamic_cast<TCard*>(item)) {
        card->CardID = id;
        card->OrgName = text;
    } else if (auto* code = dynamic_cast<TCustomCode*>(item)) {
        code->CodeID = id;
        code->Description = text;
    }
    return Base::LoadItem(dataSet, item);
}

template <class Base>
bool TMatchPlugin<Base>::UpdateItem(TConduitItem* source, const QString& keyData, QString& version)
{
    // When the base update fails, nothing is recorded and the row is left as it was.
    if (!Base::UpdateItem(source, keyData, version))
        return false;
    QString id;
    if (auto* employee = dynamic_cast<TEmployee*>(source))
        id = employee->EmployeeID;
    else if (auto* card = dynamic_cast<TCard*>(source))
        id = card->CardID;
    else if (auto* code = dynamic_cast<TCustomCode*>(source))
        id = code->CodeID;
    // The ID is recorded before either switch is checked, so Written shows what was sent even when
    // the system keeps its old ID.
    Written << keyData + QLatin1Char('=') + id;
    // The system holds the ID in the row's NAME, as LoadItem reads it.
    TMemRow* row = this->FindRow(keyData, source->ItemClass());
    const QString description = row->Name.section(QLatin1Char('|'), 1);
    // Say the key is K1, the new ID C9 and the NAME "C1|Acme". AddsRecords adds row "K1+" named
    // "C9|Acme" and leaves K1 unchanged. Otherwise, unless KeepsIDs is set, K1 becomes "C9|Acme".
    if (AddsRecords)
        this->AddRow(keyData + QStringLiteral("+"), QStringLiteral("1"), id + QLatin1Char('|') + description, 0,
                     source->ItemClass());
    else if (!KeepsIDs)
        row->Name = id + QLatin1Char('|') + description;
    return true;
}

// The member templates are defined in this file, so the three bases used are instantiated here.
template class TMatchPlugin<TMemSource>;
template class TMatchPlugin<TMemTarget>;
template class TMatchPlugin<TMemAccount>;

const TAccountClassInfo* TFakeMyob::Class()
{
    // Built once. The factory makes no plugin, and every item class is allowed to read, add,
    // update and delete.
    static const TAccountClassInfo info(
        "TAcctMYOB", TAccount::StaticClass(), [](TAcctData*) -> std::unique_ptr<TAccount> { return nullptr; },
        QStringLiteral("MYOB"), [](TConduitItemClass) { return opRead | opNew | opUpdate | opDelete; });
    return &info;
}

TFakeMyob::TFakeMyob(TAcctData* owner) : TMatchPlugin<TMemAccount>(owner, Class())
{
}

const TAccountClassInfo* TFakeVardun::Class()
{
    static const TAccountClassInfo info(
        "TAcctVardun", TAccount::StaticClass(), [](TAcctData*) -> std::unique_ptr<TAccount> { return nullptr; },
        QStringLiteral("Vardun"), [](TConduitItemClass) { return opRead | opNew | opUpdate | opDelete; });
    return &info;
}

TFakeVardun::TFakeVardun(TAcctData* owner) : TMatchPlugin<TMemAccount>(owner, Class())
{
}

void MatchTest::SetUp()
{
    // Settings are reset before and after each test, so one test's settings never reach the next.
    // The old conduit is dropped before the plugins it points at are replaced.
    TMemSource::Settings().Reset();
    TMemTarget::Settings().Reset();
    m_world.Conduit.reset();
    m_world.Source = std::make_unique<TMatchSource>(m_world.Data.get());
    m_world.Target = std::make_unique<TMatchTarget>(m_world.Data.get());
    m_world.Conduit = std::make_unique<TMemConduit>(m_world.Source.get(), m_world.Target.get());
    m_world.Wire();
}

void MatchTest::TearDown()
{
    // The dialog goes first, since it points at the world's plugins.
    m_dialog.reset();
    TMemSource::Settings().Reset();
    TMemTarget::Settings().Reset();
}

void MatchTest::AddRows(TMemAccount* plugin, TConduitItemClass itemClass, const QStringList& rows)
{
    // Each entry is "<key>=<NAME>", split at the first '=' only, so "K1=C1|Acme" adds key K1 with
    // NAME "C1|Acme".
    for (const QString& row : rows)
        plugin->AddRow(row.section(QLatin1Char('='), 0, 0), QStringLiteral("1"), row.section(QLatin1Char('='), 1), 0,
                       itemClass);
}

TFormMatchID* MatchTest::Open(const QString& conduit, int direction, TAccount* source, TAccount* target)
{
    // A null argument falls back to the world's in-memory source or target.
    m_dialog = std::make_unique<TFormMatchID>(source ? source : m_world.Source.get(),
                                              target ? target : m_world.Target.get());
    m_dialog->FormShow();
    const int index = m_dialog->Classes()->findText(conduit);
    // A conduit that is not found is reported but does not stop the test, and the dialog goes on
    // with index -1.
    EXPECT_GE(index, 0) << conduit.toStdString();
    m_dialog->Classes()->setCurrentIndex(index);
    m_dialog->cbClassesChange();
    // The direction is chosen by its position in the list, not by its text.
    m_dialog->Directions()->setCurrentIndex(direction);
    m_dialog->cbActionChange();
    m_dialog->BitBtn1Click();
    return m_dialog.get();
}

QStringList MatchTest::Rows(const TMatchTable* table)
{
    QStringList rows;
    for (const TMatchRow& row : table->Rows())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(row.Description, row.ID, row.Matched ? QStringLiteral("M") : QStringLiteral("-"));
    return rows;
}

QStringList MatchTest::Shown(const QTableView* grid)
{
    QStringList rows;
    const QAbstractItemModel* model = grid->model();
    // Only the first two columns of each model row are read, in the order the model gives them.
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + QLatin1Char('|') + model->index(row, 1).data().toString();
    return rows;
}

QStringList MatchTest::Colours(const TMatchTable* table)
{
    QStringList colours;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Only column 0's background is read. Pure green and pure red get their names, no colour
        // gives "none", and any other colour gives its "#rrggbb" name.
        const QVariant colour = table->index(row, 0).data(Qt::BackgroundRole);
        if (!colour.isValid())
            colours << QStringLiteral("none");
        else if (colour.value<QColor>() == QColor(0, 255, 0))
            colours << QStringLiteral("lime");
        else if (colour.value<QColor>() == QColor(255, 0, 0))
            colours << QStringLiteral("red");
        else
            colours << colour.value<QColor>().name();
    }
    return colours;
}

int MatchTest::RowOf(const TMatchTable* table, const QString& description)
{
    // Returns the first row with that description, or -1 if there is none.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->Row(row).Description == description)
            return row;
    return -1;
}
