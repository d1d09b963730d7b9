/*
 * Turns selections into JSON text and back. Export gathers whole groups and single selections by
 * group name, builds nested objects from them and writes the result to a file. Import runs in two
 * passes: the first reads the document and asks about groups that exist, the second creates
 * missing groups and collects the selections to add and remove. Nothing is added to or removed
 * from a group until the undo command is pushed, which carries out the whole collection as one
 * step. Times are seconds in the session and milliseconds in the file, so both directions must
 * keep the factor of 1000.
 */
#include "widgets/databrowser/selectionmarkers.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "undo/deleteselectioncommand.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QSet>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUuid>

#include <cmath>

namespace selectionmarkers {

namespace {

// Free functions have no class context for translation, so the texts are looked up under the fixed
// context SelectionBrowser.
QString tr(const char* text)
{
    return QCoreApplication::translate("SelectionBrowser", text);
}

// File text, deliberately untranslated: importDocument compares against the same English words. A
// value outside the three cases gives an empty string, and groupProperties then leaves the member
// out.
QString groupTypeText(SelectionGroup::SelectionGroupType type)
{
    switch (type) {
    case SelectionGroup::sgBaseline: return QStringLiteral("Baseline");
    case SelectionGroup::sgReferenceMaterial: return QStringLiteral("Reference Material");
    case SelectionGroup::sgSample: return QStringLiteral("Sample");
    }
    return {};
}

QJsonObject groupProperties(const QSharedPointer<SelectionGroup>& group)
{
    QJsonObject properties;
    properties.insert(QStringLiteral("Name"), group->name());
    const QString type = groupTypeText(group->type());
    if (!type.isEmpty()) properties.insert(QStringLiteral("Group Type"), type);
    // The qualified call reaches QObject's property by name even if SelectionGroup declares a
    // property function of its own. An unknown property gives an invalid QVariant.
    const QVariant spline = group->QObject::property("SplineType");
    QJsonValue splineValue = QJsonValue::Null;
    if (spline.isValid() && !spline.isNull()) {
        const QMetaEnum meta = QMetaEnum::fromType<Interpolator::InterpolatorType>();
        // valueToKey gives null for a number without an enumerator; the member then stays JSON
        // null instead of holding an empty name.
        if (const char* key = meta.valueToKey(spline.toInt())) splineValue = QString::fromLatin1(key);
    }
    properties.insert(QStringLiteral("Spline Type"), splineValue);
    return properties;
}

// Adds the file's selections to their groups, and takes out the ones they replace, one group at a
// time: one sort and one change signal per group however many selections it receives.
class ImportSelectionsCommand : public QUndoCommand
{
public:
    // The work for one group. The shared pointers keep removed selections alive while the command
    // is on the stack, so undo can put the same objects back.
    struct Entry {
        QSharedPointer<SelectionGroup> group;
        QList<QSharedPointer<Selection>> removed;
        QList<QSharedPointer<Selection>> added;
    };

    explicit ImportSelectionsCommand(QList<Entry> entries)
        : QUndoCommand(QStringLiteral("Import selections")), m_entries(std::move(entries))
    {
    }

    void redo() override
    {
        // Linked selections among the replaced ones go through their own deletion commands.
        QUndoCommand::redo();
        for (const Entry& e : qAsConst(m_entries)) {
            // Removal comes before adding, because a replacing selection may carry the same UUID
            // as the one it replaces, and the group should not hold both.
            for (const auto& s : e.removed) e.group->removeSelection(s, true);
            e.group->addSelections(e.added, true);
            e.group->emitChanged();
        }
    }

    void undo() override
    {
        // The exact reverse of redo: groups from last to first, added selections out before the
        // removed ones return, and the child deletions undone at the end because redo ran them
        // first.
        for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
            for (const auto& s : it->added) it->group->removeSelection(s, true);
            it->group->addSelections(it->removed, true);
            it->group->emitChanged();
        }
        QUndoCommand::undo();
    }

private:
    QList<Entry> m_entries;
};

// Reads a time in milliseconds and gives seconds: 1500 becomes 1.5, and so does the string "1500",
// since the conversion goes through QVariant. On failure the output argument is left as it was.
bool readTime(const QJsonObject& object, const char* key, double& seconds)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return false;
    bool ok = false;
    const double ms = value.toVariant().toDouble(&ok);
    // Beyond some 30,000 years from 1970 a time has no date-time; such a value is no time at all.
    if (!ok || !std::isfinite(ms) || std::abs(ms) > 1e15) return false;
    seconds = ms / 1000.0;
    return true;
}

} // namespace

QJsonObject selectionObject(const QSharedPointer<Selection>& selection)
{
    QJsonObject object;
    // Seconds to milliseconds, the inverse of readTime: 1.5 is written as 1500.
    object.insert(QStringLiteral("start"), selection->startTimestamp() * 1000.0);
    object.insert(QStringLiteral("end"), selection->endTimestamp() * 1000.0);
    object.insert(QStringLiteral("name"), selection->name());
    object.insert(QStringLiteral("comment"), selection->comment());
    object.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(selection->properties()));
    return object;
}

QJsonObject groupObject(const QSharedPointer<SelectionGroup>& group, const QList<QSharedPointer<Selection>>& selections)
{
    QJsonArray array;
    for (const auto& s : selections) array.append(selectionObject(s));
    QJsonObject object;
    object.insert(QStringLiteral("properties"), groupProperties(group));
    object.insert(QStringLiteral("selections"), array);
    return object;
}

QJsonObject markersObject(const QList<QSharedPointer<SelectionGroup>>& groups,
                          const QList<QSharedPointer<Selection>>& selections)
{
    // Whole groups first, then the single selections of other groups, each selection once.
    QMap<QString, QPair<QSharedPointer<SelectionGroup>, QList<QSharedPointer<Selection>>>> members;
    QSet<Selection*> listed;
    for (const auto& g : groups) {
        // When two entries have the same name, the first one is taken; the name becomes the JSON
        // key and can occur once.
        if (!g || members.contains(g->name())) continue;
        const auto all = g->selections();
        members.insert(g->name(), {g, all});
        for (const auto& s : all) listed.insert(s.data());
    }
    for (const auto& s : selections) {
        const auto g = s ? s->group() : QSharedPointer<SelectionGroup>();
        // With group A holding a1 and a2, and the single selections a2, b1, b1, the result is A
        // with a1 and a2, and B with b1: a2 came with its group, and the second b1 is listed
        // already. Null selections and those without a group are left out.
        if (!g || listed.contains(s.data())) continue;
        listed.insert(s.data());
        // The index operator creates an empty pair for a group seen for the first time, which the
        // next line completes.
        auto& member = members[g->name()];
        member.first = g;
        member.second.append(s);
    }
    QJsonObject top;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        top.insert(it.key(), groupObject(it->first, it->second));
    return top;
}

bool writeFile(const QString& path, const QList<QSharedPointer<SelectionGroup>>& groups,
               const QList<QSharedPointer<Selection>>& selections)
{
    const QByteArray text = QJsonDocument(markersObject(groups, selections)).toJson(QJsonDocument::Indented);
    SafeSaveFile file(path);
    // The export counts as done when opening, writing the full length and the final commit have
    // all succeeded; a failed step skips those after it.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        OvLog().error(tr("Could not export selections to file %1").arg(path));
        return false;
    }
    return true;
}

bool importFile(const QString& path, DataManager* data, const AskReplace& ask)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        OvLog().error(tr("Could not import selections from file %1").arg(path));
        return false;
    }
    const QByteArray text = file.readAll();
    file.close();
    // The path serves as the source name in the messages from here on.
    return importDocument(text, data, ask, path);
}

bool importDocument(const QByteArray& text, DataManager* data, const AskReplace& ask, const QString& source)
{
    if (!data) return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        OvLog().error(tr("Could not import selections from file %1: it holds no JSON object of selection groups")
                          .arg(source));
        return false;
    }
    const QJsonObject top = document.object();

    // Every question first: Cancel must leave the session as it was.
    struct Planned {
        // What the first pass decided about one group of the document; the second pass works from
        // this list and asks nothing more.
        QString name;
        QJsonObject group;
        bool exists = false;
        bool replace = false;
    };
    QList<Planned> plan;
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QString name = it.key();
        if (name.trimmed().isEmpty()) {
            OvLog().warning(tr("Skipped a selection group without a name in %1").arg(source));
            continue;
        }
        Planned p;
        p.name = name;
        // A member that is not an object becomes an empty one: the group is still planned, but
        // brings no selections.
        p.group = it.value().toObject();
        p.exists = data->isSelectionGroup(name);
        if (p.exists) {
            // Without a callback, the first group that already exists ends the import.
            const Answer answer = ask ? ask(name) : Abandon;
            if (answer == Abandon) return false;
            // Keep does not skip the group: the file's selections are added beside those it
            // already has.
            p.replace = answer == Replace;
        }
        plan.append(p);
    }

    QList<ImportSelectionsCommand::Entry> entries;
    QList<QPair<QSharedPointer<SelectionGroup>, QSharedPointer<Selection>>> linkedRemovals;
    for (const Planned& p : qAsConst(plan)) {
        QSharedPointer<SelectionGroup> group;
        if (p.exists) {
            group = data->selectionGroup(p.name);
        } else {
            group = data->createSelectionGroup(p.name, SelectionGroup::sgSample);
            // The type is read for new groups alone; an existing group keeps its own. A missing or
            // unknown type leaves the group a sample.
            const QString type = p.group.value(QStringLiteral("properties")).toObject().value(QStringLiteral("Group Type")).toString();
            if (type == QLatin1String("Baseline"))
                group->setType(SelectionGroup::sgBaseline);
            else if (type == QLatin1String("Reference Material"))
                group->setType(SelectionGroup::sgReferenceMaterial);
        }
        if (!group) continue;

        ImportSelectionsCommand::Entry entry;
        entry.group = group;
        // UUIDs that are taken in this group. It starts empty for a replaced group, so the file's
        // identifiers can return; otherwise it holds those of the present selections, so importing
        // the same file twice gives the second set new ones.
        QSet<QString> ids;
        if (p.replace) {
            for (const auto& s : group->selections()) {
                // Linked selections are kept out of the entry, as their deletion commands remove
                // them; listing them in both places would remove them twice.
                if (s->hasLinks() || s->isLinked())
                    linkedRemovals.append({group, s});
                else
                    entry.removed.append(s);
            }
        } else {
            for (const auto& s : group->selections()) ids.insert(s->property(QStringLiteral("UUID")).toString());
        }

        const QJsonArray selections = p.group.value(QStringLiteral("selections")).toArray();
        int index = 0;
        for (const QJsonValue& value : selections) {
            // Counted before the checks, so the messages give the position in the file: if the
            // second of three entries is bad, the warning says 2 and the next entry is 3.
            ++index;
            const QJsonObject object = value.toObject();
            double start = 0;
            double end = 0;
            // An end equal to the start is rejected too. An array element that is no object has
            // neither time and is skipped here as well.
            if (!readTime(object, "start", start) || !readTime(object, "end", end) || end <= start) {
                OvLog().warning(tr("Skipped selection %1 of group %2 in %3: it has no valid start and end")
                                    .arg(index)
                                    .arg(p.name, source));
                continue;
            }
            auto selection = QSharedPointer<Selection>::create(group, false);
            selection->setStartTimestamp(start);
            selection->setEndTimestamp(end);
            const QJsonValue properties = object.value(QStringLiteral("properties"));
            if (properties.isObject()) {
                selection->setProperties(properties.toObject().toVariantMap());
            } else if (!properties.isUndefined()) {
                OvLog().warning(tr("Ignored the properties of selection %1 of group %2 in %3: they are no object")
                                    .arg(index)
                                    .arg(p.name, source));
            }
            // Name and comment after the properties, which replace every property of the selection.
            if (object.contains(QStringLiteral("name"))) selection->setName(object.value(QStringLiteral("name")).toVariant().toString());
            if (object.contains(QStringLiteral("comment")))
                selection->setComment(object.value(QStringLiteral("comment")).toVariant().toString());
            QString id = selection->property(QStringLiteral("UUID")).toString();
            // An empty or malformed identifier gives a null QUuid. Because accepted identifiers
            // are added to the set below, two entries of one file with the same UUID are told
            // apart: the first keeps it, the second gets a new one.
            if (QUuid(id).isNull() || ids.contains(id)) {
                id = QUuid::createUuid().toString();
                selection->setProperty(QStringLiteral("UUID"), id);
            }
            ids.insert(id);
            entry.added.append(selection);
        }
        entries.append(entry);
    }

    auto* command = new ImportSelectionsCommand(entries);
    // Passing the command as parent makes each deletion its child, so it is owned by the command
    // and runs in its redo and undo.
    for (const auto& removal : linkedRemovals) new DeleteSelectionCommand(removal.first, removal.second, command);
    // Pushing takes ownership and calls redo at once; this is the moment when the selections enter
    // and leave their groups.
    CUI().undoStack()->push(command);
    return true;
}

} // namespace selectionmarkers
