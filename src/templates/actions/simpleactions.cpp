// The steps that change selections one by one (move, link, properties), the internal standards,
// and the pause and Python steps.
#include "ptactions.h"

#include "../ptprompts.h"
#include "commonui/codeconfirmation.h"
#include "commonui/frontdialogs.h"

#include "datamanager/datamanager.h"
#include "helpers/settingreader.h"
#include "log/log.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "system/unattended.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <limits>
#include <utility>

namespace {
// Looks the group up first and makes one only when the data manager throws std::runtime_error. Any
// other exception type passes through to the caller, which is why execute() of the move step wraps
// this call in its own try block.
QSharedPointer<SelectionGroup> findOrCreateGroup(const QString& name)
{
    DataManager* dm = Session().data();
    try {
        return dm->selectionGroup(name);
    } catch (const std::runtime_error&) {
    }
    OvLog().debug(QStringLiteral("Group %1 doesn't exist -- creating it now...").arg(name));
    // The type of a new group depends on its name: a name known to the reference material manager
    // gives a reference-material group, and any other name a sample group. The internal standards
    // step relies on the same link between names, because it looks up a material by the name of
    // its group.
    const bool rm = Session().RMs()->referenceMaterialNames().contains(name);
    auto g = QSharedPointer<SelectionGroup>::create(dm, name,
                                                    rm ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample);
    dm->addSelectionGroup(g);
    return g;
}
} // namespace

// --- Move ---------------------------------------------------------------------------------------

namespace {

// How a selection's property compares with "MoveValue" under an ordering or equality test: by the
// property's own kind. A number (or a text that is one) is compared as a number, a text as a text
// (equality only); anything else cannot be compared. `refusal` says why a comparison cannot be made.
bool propertyMatches(const QVariant& property, const QString& logic, const QVariant& moveValue, QString* refusal)
{
    // Stays false for a text that cannot be read as a number, and that alone decides below whether
    // the numeric or the text comparison applies. A property holding the text "12.5" is thus
    // compared as 12.5, not as characters.
    bool isNumber = false;
    const int t = property.userType();
    double v = 0;
    if (t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong ||
        t == QMetaType::Double || t == QMetaType::Float) {
        v = property.toDouble();
        isNumber = true;
    } else if (t == QMetaType::QString) {
        v = SettingReader::number(property, &isNumber);
        // NaN and infinity are numbers here: "is not NaN" tells them apart.
        if (!isNumber) {
            const QString word = property.toString().trimmed().toLower();
            if (word == QLatin1String("nan") || word == QLatin1String("inf") || word == QLatin1String("-inf")) {
                // Reached only for the words "nan", "inf" and "-inf" in any case, after the normal
                // number reading has turned them down. The conversion sets isNumber again, so such
                // a text goes on as a floating-point NaN or infinity.
                v = property.toString().trimmed().toDouble(&isNumber);
            }
        }
    } else {
        *refusal = QStringLiteral("is \"%1\", which is neither a number nor a text").arg(SettingReader::shown(property));
        return false;
    }
    // Answered before "MoveValue" is looked at, since this test needs no second operand. A text
    // such as "abc" gives false here without a refusal, so its selection is passed over and the
    // step goes on.
    if (logic.contains(QLatin1String("is not NaN"))) return isNumber && !std::isnan(v);
    // A numeric property needs a numeric "MoveValue"; without one the caller gets a refusal and
    // not just "no match". The caller must therefore look at the refusal before it uses the
    // returned value.
    if (isNumber) {
        bool ok = false;
        const double m = SettingReader::number(moveValue, &ok);
        if (!ok) {
            *refusal = QStringLiteral("is the number %1, which \"%2\" cannot compare with the \"MoveValue\" \"%3\"")
                           .arg(SettingReader::shown(v), logic, SettingReader::shown(moveValue));
            return false;
        }
        // These follow floating-point rules, with no tolerance for equality. A property that is
        // NaN fails "greater than", "less than" and "is equal to" whatever m is, but passes "is
        // not equal to", because NaN differs from every number.
        if (logic.contains(QLatin1String("greater than"))) return v > m;
        if (logic.contains(QLatin1String("less than"))) return v < m;
        if (logic.contains(QLatin1String("is not equal to"))) return v != m;
        if (logic.contains(QLatin1String("is equal to"))) return v == m;
        return false;
    }
    // Only texts that are not numbers get here. Equality is exact, including case and surrounding
    // spaces: "Zircon" does not equal "zircon". An ordering test has no meaning for them and ends
    // in the refusal below.
    const QString text = property.toString();
    if (logic.contains(QLatin1String("is not equal to"))) return text != moveValue.toString();
    if (logic.contains(QLatin1String("is equal to"))) return text == moveValue.toString();
    *refusal = QStringLiteral("is the text \"%1\", which \"%2\" cannot compare").arg(text, logic);
    return false;
}

} // namespace

PTMoveSelectionsAction::PTMoveSelectionsAction(const QString& name)
    : PTAction(name)
{
    setType(MoveSelections);
    attachEditor(QVariantMap());
}

// Returns the settings that would stop the step, keyed by setting name with a clause that explains
// each; an empty map means there is no objection. The early returns must stay in line with the
// tests execute() makes, or a usable step would be refused, or a bad value let through.
QMap<QString, QString> PTMoveSelectionsAction::ownRefusals() const
{
    // As execute() reads them: a property that "contains" a text, and "is not NaN", compare with no
    // number; every other test compares the value with "MoveValue".
    const QString method = setting("Method").toString();
    // The test sits in a different setting for each method: "Logic" for channel methods,
    // "PropertyLogic" for the property and duration methods. execute() makes the same split.
    const QString logic = method.contains("Channel") ? setting("Logic").toString() : setting("PropertyLogic").toString();
    if (method.contains("Property") && logic.contains("contain")) return {};
    if (logic.contains("is not NaN")) return {};
    // A property is compared by its own kind: a text property is compared with the text given, so
    // whether "MoveValue" must be a number is known only when the step runs.
    if (method.contains("Property") && logic.contains("equal")) return {};
    // Left out, it reads as 0, as a number setting left out does.
    const QVariant value = setting("MoveValue");
    if (!value.isValid()) return {};
    // What is left here are the channel and duration tests, and the property tests for greater or
    // less than. All of them need a number, so a "MoveValue" of "abc" is refused before the run
    // starts.
    bool ok = false;
    SettingReader::number(value, &ok);
    if (ok) return {};
    return {{QStringLiteral("MoveValue"), SettingReader::noNumberClause(QStringLiteral("MoveValue"), value)}};
}

// Works in two phases. The loop only collects copies to add and originals to remove, and both
// lists are applied after it. A failure in the middle of the loop therefore leaves the source
// group's list of selections as it was.
void PTMoveSelectionsAction::execute()
{
    const QString method = setting("Method").toString();
    const QString from = setting("FromGroup").toString();
    const QString to = setting("ToGroup").toString();
    const QString channelName = setting("Channel").toString();
    const QString logic = setting("Logic").toString();
    const QString propertyLogic = setting("PropertyLogic").toString();
    const QString property = setting("Property").toString();
    // The numeric form serves the channel and duration tests. Property comparisons pass the raw
    // setting to propertyMatches() instead, because there it may rightly be a text.
    const double moveValue = setting("MoveValue").toDouble();
    const bool preserve = setting("Preserve").toBool();
    const QString propertyValue = setting("PropertyValue").toString();
    // Logs the error and finishes the step as failed. It does not leave execute() by itself, so
    // each use has to be "return fail(...)"; otherwise the code would run on and finish the step a
    // second time.
    auto fail = [this](const QString& error) {
        OvLog().warning(QStringLiteral("While executing the \"%1\" move selections action, received the following "
                                       "error message: %2")
                            .arg(name(), error));
        finish(Failed, error);
    };
    DataManager* dm = Session().data();
    QSharedPointer<SelectionGroup> source;
    try {
        // The source is looked up before the destination, so a mistyped source name fails the step
        // without leaving a newly created destination group behind.
        source = dm->selectionGroup(from);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    if (to.isEmpty()) return fail(QStringLiteral("the destination group has no name"));
    QSharedPointer<SelectionGroup> dest;
    try {
        dest = findOrCreateGroup(to);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    QSharedPointer<TimeSeriesData> channel;
    // Only channel methods fetch a channel; for the others the pointer stays null. The loop uses
    // it under the same condition, so the two tests have to change together.
    if (method.contains("Channel")) {
        try {
            channel = dm->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::exception& e) {
            return fail(QString::fromUtf8(e.what()));
        }
    }
    QList<QSharedPointer<Selection>> toAdd, toRemove;
    for (const auto& s : source->selections()) {
        // A selection that lacks the property is passed over under every property test, "does not
        // contain" included. Absence of the property never counts as a match.
        if (method.contains("Property") && !s->properties().contains(property)) continue;
        double v = 0.0;
        QString l = logic;
        // A property compared by its own kind has matched already.
        bool compared = false;
        if (method.contains("Channel")) {
            const Result r = Session().results()->result(s, channel);
            // The method name picks the quantity to test. The relative forms are percentages of
            // the value: a value of 50 with a 2SE of 2 gives 2 * 100 / 50 = 4. With a value of 0
            // the division gives infinity or NaN, and "is not NaN" drops the latter.
            if (method.contains("Value")) v = r.value();
            else if (method.contains("2SE")) v = r.uncertaintyAs2SE();
            else if (method.contains("2SD")) v = r.uncertainty();
            else if (method.contains("2RSE")) v = r.uncertaintyAs2SE() * 100 / r.value();
            else if (method.contains("2RSD")) v = r.uncertainty() * 100 / r.value();
        } else if (method.contains("Property") && !propertyLogic.contains("contain")) {
            QString refusal;
            // One property that cannot be compared fails the whole step rather than just skipping
            // its selection, so a wrongly chosen test does not end as a partial move.
            const bool matches = propertyMatches(s->property(property), propertyLogic, setting("MoveValue"), &refusal);
            if (!refusal.isEmpty())
                return fail(QStringLiteral("the property \"%1\" of the selection \"%2\" %3").arg(property, s->name(), refusal));
            if (!matches) continue;
            // Clearing l switches off the numeric tests further down. v is still 0 for this
            // method, so without this they would compare 0 with "MoveValue" and overwrite the
            // match already found.
            l = QString();
            compared = true;
        } else if (method.contains("Property")) {
            // The "contains" tests need no number, so l is cleared here too. match then starts as
            // false and is decided by the text test after the numeric ones.
            l = QString();
        } else if (method.contains("Duration")) {
            // Duration borrows its test from "PropertyLogic", not "Logic". With "greater than" and
            // a "MoveValue" of 20, a selection lasting 25 matches and one lasting exactly 20 does
            // not.
            v = s->duration();
            l = propertyLogic;
        }
        // Starts as true only for a property that propertyMatches() has accepted. For the other
        // methods a test that none of the branches below recognises leaves it false, so an unknown
        // test moves nothing.
        bool match = compared;
        if (l.contains("greater than")) match = v > moveValue;
        else if (l.contains("less than")) match = v < moveValue;
        else if (l.contains("is equal to")) match = v == moveValue;
        else if (l.contains("is not equal to")) match = v != moveValue;
        // "is not NaN" keeps the values that are numbers.
        else if (l.contains("is not NaN")) match = !std::isnan(v);
        if (method.contains("Property")) {
            // Works on the text form of the property, whatever its type, and with regard to case.
            // A number 125 contains "12", for example. Only the two exact test names are accepted
            // here, unlike the looser substring checks above.
            const QString text = s->property(property).toString();
            if (propertyLogic == "contains" && text.contains(propertyValue)) match = true;
            if (propertyLogic == "does not contain" && !text.contains(propertyValue)) match = true;
        }
        if (!match) continue;
        // The selection is not handed over itself; a new one with the same start and end is built
        // for the destination and then given the original's properties.
        auto copy = QSharedPointer<Selection>::create(dest, s->startTimestamp(), s->endTimestamp(), false);
        // Taken as a separate map so that the UUID can be replaced without touching the original.
        // For a true move the map goes over unchanged, with any UUID it holds, so the copy takes
        // the original's place.
        QVariantMap props = s->properties();
        // A copy that sits beside its original is a selection of its own.
        if (preserve) props.insert("UUID", copy->property("UUID"));
        copy->setProperties(props);
        toAdd << copy;
        // With "Preserve" on, toRemove stays empty and the step is a copy: the originals stay
        // where they are.
        if (!preserve) toRemove << s;
    }
    // The originals leave first, so that a move within one group finds no copy of its own.
    if (!toRemove.isEmpty()) source->removeSelections(toRemove);
    if (!toAdd.isEmpty()) addInPlaceOfCopies(name(), dest, toAdd);
    const bool channelMethod = method.contains("Channel");
    const QString criteria = QStringLiteral("%1 %2 %3").arg(channelMethod ? channelName : property,
                                                             channelMethod ? logic : propertyLogic,
                                                             channelMethod ? QString::number(moveValue) : propertyValue);
    OvLog().information(QStringLiteral("Moved %1 selections from %2 to %3, based on the following criteria: %4. "
                                       "%5 now has %6 selections and %7 now has %8 selections.")
                            .arg(toAdd.size())
                            .arg(from, to, criteria, dest->name())
                            .arg(dest->count())
                            .arg(source->name())
                            .arg(source->count()));
    if (toAdd.isEmpty()) {
        // When nothing was collected nothing was removed either, so the source count still equals
        // the number of selections tested. An empty group and criteria that nobody meets are told
        // apart, because the user has to correct different things.
        const QString why = source->count() == 0
                                ? QStringLiteral("the group \"%1\" has no selections").arg(from)
                                : QStringLiteral("none of the %1 selections of \"%2\" meets the criteria %3")
                                      .arg(source->count())
                                      .arg(from, criteria);
        OvLog().warning(QStringLiteral("The move selections step \"%1\" moved nothing: %2.").arg(name(), why));
        // Moving nothing counts as a warning and not a failure. Failed is kept for a group or
        // channel that cannot be found, a destination without a name, or a property that cannot be
        // compared.
        return finish(DoneWithWarnings, QStringLiteral("Nothing moved: %1.").arg(why));
    }
    finish(Done);
}

// --- Link ---------------------------------------------------------------------------------------

PTLinkSelectionsAction::PTLinkSelectionsAction(const QString& name)
    : PTAction(name)
{
    setType(LinkSelections);
    attachEditor(defaultSettings());
}

// Links neighbours in time within one group. The selections are put in order of start time, and
// each is linked to the next when the pause between them is no longer than "MaxGap".
void PTLinkSelectionsAction::execute()
{
    const QString groupName = setting("Group").toString();
    const double maxGap = setting("MaxGap").toDouble();
    QSharedPointer<SelectionGroup> g;
    try {
        g = Session().data()->selectionGroup(groupName);
    } catch (const std::exception& e) {
        OvLog().warning(QStringLiteral("While executing \"%1\", could not find the selection group \"%2\"").arg(name(), groupName));
        OvLog().debugWithOrigin(QStringLiteral("Error in %1: %2").arg(name(), QString::fromUtf8(e.what())),
                                QString::fromLatin1(Q_FUNC_INFO));
        return finish(Failed);
    }
    // This is a copy of the list, so the sort does not change the order within the group itself.
    // The sort is needed because the loop compares only adjacent entries; in any other order the
    // gaps would not be those between neighbours.
    auto list = g->selections();
    std::sort(list.begin(), list.end(), Selection::lessThanForSortByStart);
    int links = 0;
    // Writing k + 1 < size, not k < size - 1, keeps the loop free of any subtraction; with no
    // selection or just one it does not run at all.
    for (int k = 0; k + 1 < list.size(); ++k) {
        // Measured from the end of one selection to the start of the next. For selections at 0-10,
        // 12-20 and 30-40 the gaps are 2 and 10, so a "MaxGap" of 5 links only the first pair.
        // Overlapping selections give a negative gap, which passes for any "MaxGap" of 0 or more.
        const double gap = list[k + 1]->startTimestamp() - list[k]->endTimestamp();
        if (maxGap >= gap) {
            list[k]->link(list[k + 1], false);
            ++links;
        }
    }
    OvLog().information(QStringLiteral("Linked %1 in selection group %2 with max gap of %3")
                            .arg(links)
                            .arg(groupName)
                            .arg(QString::number(maxGap)));
    // No link is a warning, and the two texts separate a group too small to have a pair from one
    // whose pauses are all longer than allowed.
    if (links == 0) {
        const QString why = list.size() < 2 ? QStringLiteral("the group \"%1\" has %2 selections, too few to link")
                                                  .arg(groupName)
                                                  .arg(list.size())
                                            : QStringLiteral("no two neighbours of the %1 selections of \"%2\" lie within "
                                                             "%3 s (\"MaxGap\") of each other")
                                                  .arg(list.size())
                                                  .arg(groupName, QString::number(maxGap));
        OvLog().warning(QStringLiteral("The link selections step \"%1\" linked nothing: %2.").arg(name(), why));
        return finish(DoneWithWarnings, QStringLiteral("Nothing linked: %1.").arg(why));
    }
    finish(Done);
}

// --- Selection properties -----------------------------------------------------------------------

PTAddSelectionPropertiesAction::PTAddSelectionPropertiesAction(const QString& name)
    : PTAction(name)
{
    setType(AddSelectionProperties);
    attachEditor(defaultSettings());
}

QVariantMap PTAddSelectionPropertiesAction::defaultSettings()
{
    // The default method contains the word "group", which is what execute() looks for to take its
    // group branch. A changed wording here would send the step to the search by selection name
    // instead.
    return {{"Method", "Set property for entire group"},
            {"GroupName", "My Group Name"},
            {"GroupRegex", false},
            {"PropertyName", "Property Name"},
            {"PropertyValue", "Property Value"}};
}

// Reports through the step's status as well as the return value, so a call changes what the step
// shows. The name is checked first, and only the first missing setting is reported. The group and
// match settings are not checked here; execute() finds out whether they lead anywhere.
bool PTAddSelectionPropertiesAction::settingsValid()
{
    if (setting("PropertyName").toString().isEmpty()) {
        setStatus(SettingsIncomplete, "Please set a property name");
        return false;
    }
    if (setting("PropertyValue").toString().isEmpty()) {
        setStatus(SettingsIncomplete, "Please set the property value");
        return false;
    }
    setStatus(Ready);
    return true;
}

// Takes one of two roads. A method that mentions "group" writes the property to every selection of
// one named group, or of the groups whose names match a pattern. Any other method goes through the
// selections one by one and picks them by their own names. An existing property of the same name
// gets the new value.
void PTAddSelectionPropertiesAction::execute()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString method = setting("Method").toString();
    const QString propertyName = setting("PropertyName").toString();
    const QString propertyValue = setting("PropertyValue").toString();
    // A property without a name is none a scheme, a move or an export could ever read.
    if (propertyName.isEmpty()) {
        const QString why = QStringLiteral("the setting \"PropertyName\" is empty, and a property needs a name");
        OvLog().error(QStringLiteral("The selection properties step \"%1\" set nothing: %2.").arg(name(), why));
        return finish(Failed, QStringLiteral("No property set: %1.").arg(why));
    }
    DataManager* dm = Session().data();
    // Adds to the counter and does not reset it, so each caller starts its own at 0. A count still
    // at 0 afterwards is how the callers recognise an empty group.
    auto setOn = [&](const QSharedPointer<SelectionGroup>& g, int* count) {
        for (const auto& s : g->selections()) {
            s->setProperty(propertyName, propertyValue);
            ++*count;
        }
    };
    auto updated = [&](int n, const QString& group) {
        OvLog().information(QStringLiteral("Updated %1 selections in group \"%2\" with property \"%3\" with a value of \"%4\"")
                                .arg(n)
                                .arg(group, propertyName, propertyValue));
    };
    if (method.contains("group")) {
        const QString groupName = setting("GroupName").toString();
        if (!setting("GroupRegex").toBool()) {
            QSharedPointer<SelectionGroup> g;
            try {
                g = dm->selectionGroup(groupName);
            } catch (const std::exception& e) {
                OvLog().warning(QStringLiteral("While executing \"%1\", could not find the selection group \"%2\"").arg(name(), groupName));
                OvLog().debugWithOrigin(QStringLiteral("Error in %1: %2").arg(name(), QString::fromUtf8(e.what())), origin);
                // A group that does not exist fails the step, while an existing but empty group
                // further down only ends it with warnings.
                return finish(Failed);
            }
            int n = 0;
            setOn(g, &n);
            if (n == 0) {
                OvLog().warning(QStringLiteral("While executing \"%1\", there were no selections in the group \"%2\" that "
                                               "were modified. The group may be empty.")
                                    .arg(name(), g->name()));
                return finish(DoneWithWarnings);
            }
            updated(n, g->name());
            return finish(Done);
        }
        // The pattern is not anchored, so "Glass" also finds "Glass2" and "My Glass"; "^Glass$"
        // finds just the one. An invalid pattern matches no name and so ends as a failure with the
        // "no selection groups matched" message.
        const QRegularExpression re(groupName);
        QStringList names;
        for (const QString& n : dm->selectionGroupNames())
            if (re.isValid() && re.match(n).hasMatch()) names << n;
        if (names.isEmpty()) {
            OvLog().warning(QStringLiteral("While executing \"%1\", there were no selection groups that matched the Regex \"%2\"")
                                .arg(name(), groupName));
            OvLog().debugWithOrigin(QStringLiteral("Error in %1: No matches to Regex").arg(name()), origin);
            return finish(Failed);
        }
        // One empty group among the matches is enough to end the step with warnings, even though
        // the other groups were updated. The loop goes on past it, so the order of the groups does
        // not matter.
        bool warn = false;
        for (const QString& n : names) {
            const auto g = dm->selectionGroup(n);
            int count = 0;
            setOn(g, &count);
            if (count == 0) {
                warn = true;
                OvLog().warning(QStringLiteral("While executing \"%1\", there were no selections in the group \"%2\" that "
                                               "were modified. The group may be empty.")
                                    .arg(name(), n));
            } else {
                updated(count, n);
            }
        }
        return finish(warn ? DoneWithWarnings : Done);
    }
    // The text is compared with selection names here, not group names. An exact match counts even
    // with the regular expression switched on, so a name with special characters such as "Spot
    // (1)" can still be found literally.
    const QString matchText = setting("SelMatchText").toString();
    const bool useRegex = setting("SelRegex").toBool();
    const QRegularExpression re(matchText);
    QList<QSharedPointer<SelectionGroup>> groups;
    // Baselines are left out by asking only for sample and reference-material groups, so a group
    // of any other type is left out with them.
    if (setting("ExludeBaselines").toBool())
        groups = dm->selectionGroups(SelectionGroup::sgSample) + dm->selectionGroups(SelectionGroup::sgReferenceMaterial);
    else
        groups = dm->selectionGroups();
    int total = 0;
    for (const auto& g : groups) {
        int n = 0;
        for (const auto& s : g->selections()) {
            const QString selName = s->name();
            if (selName == matchText || (useRegex && re.isValid() && re.match(selName).hasMatch())) {
                s->setProperty(propertyName, propertyValue);
                ++n;
            }
        }
        if (n > 0) updated(n, g->name());
        total += n;
    }
    // Finding no selection by name is a failure, in contrast to the warning an empty group gets,
    // since the text given led nowhere.
    if (total == 0) {
        OvLog().warningWithOrigin(QStringLiteral("While executing \"%1\", there were no selections that matched the "
                                                 "provided text \"%2\"")
                                      .arg(name(), matchText),
                                  origin);
        return finish(Failed);
    }
    finish(Done);
}

// --- Internal standards -------------------------------------------------------------------------

PTISAction::PTISAction(const QString& name)
    : PTAction(name)
{
    setType(LoadISValues);
    replaceSettings(defaultSettings());
    attachEditor(defaultSettings());
}

QVariantMap PTISAction::defaultSettings()
{
    // "_all_unknowns_" is not a group name but a marker: with the file method execute() reads it
    // as all sample groups. "From file" contains the word "file", by which the prompt, the
    // refusals and execute() each recognise that method.
    return {{"Method", "From file"}, {"File", QString()},     {"Group", "_all_unknowns_"},     {"Channel", QString()},
            {"Value", 1},            {"Units", "wt %"},       {"RMs", true}, {"UseImportedRMValues", false}};
}

// Asks for a file only when the file method is chosen and none is set. If the dialog is cancelled
// the setting stays empty, and execute() then fails because an empty name is not a file.
void PTISAction::promptUserForMissingData()
{
    if (!setting("Method").toString().contains("file") || !setting("File").toString().isEmpty()) return;
    PTFileRequest r;
    r.kind = PTFileRequest::OpenFile;
    // Opens the dialog in the folder that holds the last raw data path, since absolutePath() drops
    // the last part: "/data/run1/a.csv" gives "/data/run1". With no path stored, the same is done
    // to the home folder.
    r.folder = QFileInfo(QSettings().value("paths/lastrawdatapath", QDir::homePath()).toString()).absolutePath();
    r.filter = QStringLiteral("IS file (*.txt *.csv)");
    r.detailView = true;
    const QStringList chosen = PTPrompts::ask(r);
    // Straight into the map: the editor is not told.
    if (!chosen.isEmpty()) setSetting("File", chosen.first());
}

// Covers only the methods that use one typed-in value. It checks first that the value is a number
// and then that it is a possible concentration, so the user gets the more basic reason first.
QMap<QString, QString> PTISAction::ownRefusals() const
{
    // A file gives its own values; one value for a group or the session must be a number.
    if (setting("Method").toString().contains("file")) return {};
    // Left out, it reads as 0, which the run names.
    const QVariant value = setting("Value");
    if (!value.isValid()) return {};
    bool ok = false;
    const double x = SettingReader::number(value, &ok);
    if (!ok) return {{QStringLiteral("Value"), SettingReader::noNumberClause(QStringLiteral("Value"), value)}};
    // A concentration no sample can hold (above 100 wt % or 10^6 ppm, 0 or below) by the one rule every
    // road of an internal-standard value follows.
    const Result::Units units = setting("Units").toString() == QLatin1String("ppm") ? Result::ppm : Result::wtpc;
    // The same number can pass in one unit and fail in the other: 120 is refused as "wt %" but is
    // an ordinary value in "ppm". Any unit text other than "ppm" is judged as weight percent.
    const QString problem = Result::concentrationProblem(x, units);
    if (problem.isEmpty()) return {};
    return {{QStringLiteral("Value"),
             QStringLiteral("the setting \"Value\" is \"%1\", which %2").arg(SettingReader::shown(value), problem)}};
}

// Writes three properties to each selection it serves: "Internal element", "Internal value" and
// "Internal units". The method decides where the value comes from and which selections get it, and
// reference materials may then get their accepted values on top. The count in "given" decides
// whether the step ends as done or with warnings.
void PTISAction::execute()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString method = setting("Method").toString();
    const QString channel = setting("Channel").toString();
    const QString groupName = setting("Group").toString();
    const QVariant value = setting("Value");
    const QString units = setting("Units").toString();
    const bool useImported = setting("UseImportedRMValues").toBool();
    const bool rms = setting("RMs").toBool();
    // Takes the first run of letters, two at most, as the element symbol: "Ca43" and "43Ca" both
    // give "Ca". A channel without letters gives an empty symbol, for which the messages below
    // have their own wording.
    const QString symbol = QRegularExpression("([a-zA-Z]{1,2})").match(channel).captured(1);
    DataManager* dm = Session().data();
    // Gives every selection of the reference-material groups the accepted value of its material;
    // returns how many selections there were and how many got one.
    auto setRMValues = [&]() {
        int selections = 0;
        int set = 0;
        for (const auto& g : dm->selectionGroups(SelectionGroup::sgReferenceMaterial))
            for (const auto& s : g->selections()) {
                // Counted before the lookup that may throw, so the difference between the two
                // returned numbers is the number of selections whose material gave no value.
                ++selections;
                try {
                    // The group's name must be the name of a reference material. Both lookups come
                    // before the first write, so if either throws, the selection keeps the
                    // internal standard it had, and the loop carries on with the next one.
                    ReferenceMaterial* rm = Session().RMs()->referenceMaterial(g->name());
                    Result* r = rm->result(symbol);
                    s->setProperty("Internal element", channel);
                    s->setProperty("Internal value", r->value());
                    s->setProperty("Internal units", r->unitsAsString());
                    ++set;
                } catch (const std::exception&) {
                    OvLog().informationWithOrigin(
                        QStringLiteral("While executing action \"%1\", there was an issue setting the internal "
                                       "element value or units for group \"%2\".")
                            .arg(name(), g->name()),
                        origin);
                }
            }
        return std::make_pair(selections, set);
    };
    // Translates the setting into the spelling stored with the selections: "wt %" becomes "wtpc"
    // and anything else "ppm". The file method does its own translation, which passes other units
    // through unchanged.
    const QString singleUnits = units == "wt %" ? QStringLiteral("wtpc") : QStringLiteral("ppm");
    // How many selections got an internal standard, and why none did.
    int given = 0;
    // Filled in by the branch that runs and read by end() only if "given" is still 0. It is
    // completed to a sentence there, so it has to be a clause without a final full stop.
    QString nothing;
    const auto groupText = [](const QString& group) {
        return group == QLatin1String("_all_unknowns_") ? QStringLiteral("the session's sample groups")
                                                        : QStringLiteral("the group \"%1\"").arg(group);
    };
    // A step that gave no selection an internal standard did nothing a scheme could use.
    const auto end = [&] {
        // Both variables are captured by reference, so what counts is their state when end() is
        // called, not when it was defined. It must be the last thing execute() does, since it
        // finishes the step.
        if (given > 0) return finish(Done);
        OvLog().warning(QStringLiteral("The internal standards step \"%1\" gave no selection an internal standard: %2.")
                            .arg(name(), nothing));
        finish(DoneWithWarnings, QStringLiteral("No internal standard set: %1.").arg(nothing));
    };
    // The methods are recognised by a word in their names and tested in this order, so a name that
    // contained "file" along with one of the later phrases would be handled as a file import.
    if (method.contains("file")) {
        const QString file = setting("File").toString();
        // An empty name, a missing file and a folder all end here. The check comes before anything
        // is imported, so no selection has changed when the step fails.
        if (!QFileInfo(file).isFile()) {
            OvLog().information(QStringLiteral("In PT action \"%1\", while setting IS values ostrel could not find the "
                                               "specified file \"%2\".")
                                    .arg(name(), file));
            return finish(Failed);
        }
        QList<QSharedPointer<Selection>> chosen;
        if (groupName == "_all_unknowns_") {
            // Gathers the selections of all sample groups. Reference-material groups join them
            // only if their values are to come from the file as well; otherwise they are left to
            // setRMValues().
            for (const auto& g : dm->selectionGroups(SelectionGroup::sgSample)) chosen << g->selections();
            if (useImported)
                for (const auto& g : dm->selectionGroups(SelectionGroup::sgReferenceMaterial)) chosen << g->selections();
        } else {
            try {
                chosen = dm->selectionGroup(groupName)->selections();
            } catch (const std::exception&) {
                OvLog().information(QStringLiteral("In PT action \"%1\", while setting IS values ostrel could not find "
                                                   "the group \"%2\".")
                                        .arg(name(), groupName));
                return finish(Failed);
            }
        }
        // Selections the file does not name keep their values: snapshot, import, then restore.
        QHash<Selection*, QVariantMap> before;
        for (const auto& s : chosen) before.insert(s.data(), s->properties());
        dm->importOstrel3ISFile(file, useImported);
        const QString fileUnits = units == "wt %" ? QStringLiteral("wtpc") : units;
        for (const auto& s : chosen) {
            // After the import the value is looked for under the element's symbol: for the channel
            // "Ca43" the property "Ca" becomes the "Internal value". A selection without such a
            // property is skipped and does not count as served.
            const QVariant v = s->property(symbol);
            if (!v.isValid()) continue;
            s->setProperty("Internal element", channel);
            s->setProperty("Internal value", v);
            s->setProperty("Internal units", fileUnits);
            ++given;
        }
        if (given == 0)
            nothing = chosen.isEmpty() ? QStringLiteral("%1 has no selections").arg(groupText(groupName))
                                       : QStringLiteral("the file %1 gives %2 to none of the %3 selections of %4")
                                             .arg(file, symbol.isEmpty() ? channel : symbol)
                                             .arg(chosen.size())
                                             .arg(groupText(groupName));
        OvLog().information(QStringLiteral("PT action \"%1\" set IS values for \"%2\" to %3, with a default value of %4 %5.%6")
                                .arg(name(), groupName, channel, value.toString(), units,
                                     useImported ? QStringLiteral(" Reference materials' IS values were set using the "
                                                                  "imported values.")
                                                 : QString()));
    } else if (method.contains("entire session")) {
        for (const auto& g : dm->selectionGroups()) {
            // Baselines get no internal standard. Reference materials are skipped because
            // setRMValues() gives them their accepted values right after this loop, and the single
            // value typed in is not meant for them.
            if (g->type() == SelectionGroup::sgBaseline || g->type() == SelectionGroup::sgReferenceMaterial) continue;
            for (const auto& s : g->selections()) {
                s->setProperty("Internal element", channel);
                s->setProperty("Internal value", value);
                s->setProperty("Internal units", singleUnits);
                ++given;
            }
        }
        // The whole session: reference materials take their accepted values whatever "RMs" says.
        const auto [rmSelections, rmSet] = setRMValues();
        given += rmSet;
        // This text is used only when "given" is 0, which means no sample selection was found and
        // no reference material gave a value. Two cases are therefore enough: no selections of
        // either kind, or reference materials that all lack the element.
        nothing = rmSelections == 0 ? QStringLiteral("the session has no sample or reference-material selections")
                                    : QStringLiteral("the reference materials of its %1 reference-material selections have "
                                                     "no accepted value of %2, and it has no sample selections")
                                          .arg(rmSelections)
                                          .arg(symbol.isEmpty() ? QStringLiteral("the internal standard") : symbol);
        const QString rmText =
            rmSet == rmSelections
                ? QStringLiteral("Reference materials' IS values were set using the accepted values.")
                : QStringLiteral("Reference materials' IS values were set using the accepted values for %1 of their %2 "
                                 "selections; the others' reference materials have no accepted value of %3.")
                      .arg(rmSet)
                      .arg(rmSelections)
                      .arg(symbol.isEmpty() ? QStringLiteral("the internal standard") : symbol);
        OvLog().information(QStringLiteral("PT action \"%1\" set IS values for all groups to %2 %3. %4")
                                .arg(name(), value.toString(), units, rmText));
        // Returns here and does not fall through to the shared ending, which would otherwise run
        // setRMValues() a second time when "RMs" is on.
        return end();
    } else if (method.contains("selection group")) {
        QSharedPointer<SelectionGroup> g;
        try {
            g = dm->selectionGroup(groupName);
        } catch (const std::exception&) {
            OvLog().information(QStringLiteral("In PT action \"%1\", while setting IS values ostrel could not find the "
                                               "group \"%2\".")
                                    .arg(name(), groupName));
            return finish(Failed);
        }
        // The group may be of any type here. If it holds a reference material and "RMs" is on
        // without imported values, setRMValues() afterwards replaces this value with the accepted
        // one wherever the material has it.
        for (const auto& s : g->selections()) {
            s->setProperty("Internal element", channel);
            s->setProperty("Internal value", value);
            s->setProperty("Internal units", singleUnits);
            ++given;
        }
        if (given == 0) nothing = QStringLiteral("%1 has no selections").arg(groupText(groupName));
        OvLog().information(QStringLiteral("PT action \"%1\" set IS values for \"%2\" to %3 %4.")
                                .arg(name(), groupName, value.toString(), units));
    } else {
        OvLog().error(QStringLiteral("While setting IS values, the action \"%1\" had an unrecognised method: \"%2\"")
                          .arg(name(), method));
        return finish(Failed);
    }
    // Reference materials get their accepted values only when asked to.
    if (rms && !useImported) given += setRMValues().second;
    // By now "given" may count a selection twice, once from its group and once as a reference
    // material. That does no harm, because end() only asks whether it is above 0.
    end();
}

// --- Pause --------------------------------------------------------------------------------------

PTPauseAction::PTPauseAction(const QString& name)
    : PTAction(name)
{
    setType(Pause);
    attachEditor(defaultSettings());
}

// Holds the run until the user closes the message box. Without "ShowMessage", or where no box can
// be shown, it ends at once, so a pause cannot block an unattended run.
void PTPauseAction::execute()
{
    if (setting("ShowMessage").toBool()) {
        QString text = setting("Message").toString();
        if (text.isEmpty()) text = QStringLiteral("Please check your results and selections now.");
        // The cast gives null when the program runs on a plain QCoreApplication, where no widget
        // may be created. It is therefore tested first in the condition below.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || unattended::isUnattended() || QGuiApplication::platformName() == QLatin1String("offscreen")) {
            // Headless nobody can close a box: the text goes to the log.
            OvLog().information(QStringLiteral("Pause: %1").arg(text));
        } else {
            QWidget* parent = settingsWidget();
            // Captures the parent and the text by value, so the box does not depend on this
            // function's local variables.
            auto show = [parent, text] { frontdialogs::information(parent, QStringLiteral("Pause"), text, QMessageBox::Ok); };
            // Widgets may be used only on the application's thread. From a worker thread the box
            // is queued there, and the blocking connection makes this step wait for it to close.
            // On the application's own thread that connection would wait for itself forever, hence
            // the direct call.
            if (QThread::currentThread() == app->thread())
                show();
            else
                QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
        }
    }
    emit progress(100);
    emit finished();
}

// --- Python -------------------------------------------------------------------------------------

QString pythonOffMessage()
{
    return QObject::tr("Python is switched off (setting \"PythonEnabled\"), so the code did not run.");
}

// Makes sure the folder for an output file exists. An empty return means success and anything else
// is the reason for the failure, so callers test for emptiness. For "/out/run1/a.csv" it creates
// "/out/run1" with any missing parents, but not the file itself.
QString makeFolderFor(const QString& path)
{
    if (path.trimmed().isEmpty()) return QObject::tr("no file was named");
    const QString folder = QFileInfo(path).absolutePath();
    const QFileInfo info(folder);
    // Tested before exists(), so that a path which is there but is not a folder can be reported as
    // such; mkpath() would fail on it with a less helpful reason.
    if (info.isDir()) return QString();
    if (info.exists()) return QObject::tr("%1 is a file, not a folder").arg(folder);
    if (!QDir().mkpath(folder)) return QObject::tr("the folder %1 could not be created").arg(folder);
    return QString();
}

PTPythonAction::PTPythonAction(const QString& name)
    : PTAction(name)
{
    setType(Python);
    attachEditor(QVariantMap());
}

void PTPythonAction::promptUserForMissingData()
{
    // Consent is asked for at this point, before the run, and the answer is kept in m_consent
    // until execute() fetches it through refusal(). The source of the code must be worked out the
    // same way in both places, or the answer would apply to other code than what runs.
    const bool fromFile = setting("Code Source").toString().contains("File");
    m_consent.ask(this, fromFile, setting("Code").toString(), setting("File Path").toString());
}

// Decides first whether the code may run and only then runs it. Each outcome is recorded as a
// status, and the signals at the end are sent in every case, so whoever waits for the step is also
// told about refused and failed ones.
void PTPythonAction::execute()
{
    OstrelPyObject module = OvPy().createNamedModule("PythonAction");
    // Lives on the stack and is handed to the module by address. The variable "data" must
    // therefore be taken out of the module before this function returns, or Python would be left
    // holding a pointer to a destroyed object.
    OstrelPythonInterface data;
    module.addObject("data", &data);
    module.addObject("OvLog", &OvLog());
    // Success is assumed at the start, and each branch below that goes otherwise overwrites it.
    // Moved to the end, this line would wipe out their failures.
    setStatus(Done);
    const bool fromFile = setting("Code Source").toString().contains("File");
    const QString code = setting("Code").toString();
    // Clears what an earlier script may have left, so that the error text read after a failed run
    // belongs to this step.
    OvPy().clearError();
    // Called before the branches, whichever of them is then taken, because the call also uses up
    // the stored answer. An empty result means there is no objection.
    const QString refused = m_consent.refusal(this, fromFile, setting("File Path").toString());
    // With Python switched off the bridge skips the code without a word; a step whose code did not
    // run must not report success. No code is nothing to ask about, nor to run.
    if (!fromFile && code.trimmed().isEmpty()) {
        OvLog().warning(QStringLiteral("The Python step \"%1\" has no code to run: nothing ran.").arg(name()));
        setStatus(DoneWithWarnings, QStringLiteral("Nothing ran: the step's \"Code\" is empty."));
    } else if (!refused.isEmpty()) {
        OvLog().warning(QStringLiteral("The step \"%1\": %2").arg(name(), refused));
        setStatus(Failed, refused);
    } else if (!OvPy().isEnabled() && (fromFile || !code.isEmpty())) {
        setStatus(Failed, pythonOffMessage());
    } else {
        // Inline on this thread whatever the bridge's threaded switch says: the outcome is read at once.
        const bool ok = fromFile ? OvPy().evalFileInline(setting("File Path").toString(), module)
                                 : OvPy().evalStringInline(code, module, 257);
        // The error is fetched while the module still exists and before any other code runs, so
        // the status carries this script's own message.
        if (!ok) setStatus(Failed, OvPy().getError(module));
    }
    module.removeVariable("data");
    emit progress(100);
    emit finished();
}

// --- Agreement to code from template files -------------------------------------------------------

namespace {
// The text that is shown and agreed to: the code, or the file's name and content.
QString consentText(bool fromFile, const QString& code, const QString& filePath, bool* readable)
{
    *readable = true;
    // ask() hashes this text and refusal() builds it again to compare, so any change to its form
    // must reach both through this one function. Inline code is returned as it is and is always
    // readable.
    if (!fromFile) return code;
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) {
        *readable = false;
        return QString();
    }
    // The path is part of the text, so the agreement covers which file was meant and not just its
    // content. The same script under another name gives a different text.
    return QStringLiteral("# %1\n").arg(filePath) + QString::fromUtf8(f.readAll());
}
} // namespace

// Settles before the run whether the user agrees to code that came with a template file. The
// result is a state, plus a hash of what was shown if the user agreed; refusal() turns both into a
// decision when the step runs.
void PTCodeConsent::ask(const PTAction* step, bool fromFile, const QString& code, const QString& filePath)
{
    // Reset before any of the early returns, so that an answer to an earlier question cannot be
    // taken for an answer to this one.
    m_state = NotAsked;
    m_origin = step->templateFile();
    // A step from this program asks nobody; one that names no code file has no code to agree to (its
    // run fails as the interpreter finds no file).
    if (m_origin.isEmpty() || (fromFile && filePath.isEmpty())) return;
    bool readable = true;
    const QString text = consentText(fromFile, code, filePath, &readable);
    // A code file that cannot be read now must not run unseen if it appears before the run.
    if (!readable) {
        m_state = Unreadable;
        return;
    }
    // No box is shown for inline code that is empty; execute() deals with a step without code in
    // its own branch.
    if (!fromFile && text.isEmpty()) return; // nothing to run
    if (CodeConfirmation::confirm(m_origin, text)) {
        m_state = Agreed;
        // The hash is kept rather than the text. It covers the template file's name together with
        // the text shown, and refusal() has to pass the same two parts for the values to agree.
        m_agreedHash = CodeConfirmation::codeHash(m_origin, text);
    } else {
        m_state = Declined;
    }
}

// Returns the reason why the code must not run, or an empty string if there is none. The rule for
// unattended runs is tested first, so there the command-line option decides before any stored
// answer is considered.
QString PTCodeConsent::refusal(const PTAction* step, bool fromFile, const QString& filePath)
{
    // Copied before the member is reset, since the tests below still need it. The answer is
    // thereby used up by this call, and ask() has to set it anew for the next run.
    const State state = m_state;
    m_state = NotAsked;
    // A batch run asks nobody: the code a template file carries runs only when the command line
    // allowed it.
    if (unattended::isUnattended() && !step->templateFile().isEmpty() && !unattended::templateCodeAllowed())
        return QObject::tr("the Python code of this step came with the template file %1; a command-line run "
                           "executes it only with --allow-template-code, so it did not run.")
            .arg(step->templateFile());
    if (state == Unreadable)
        return QObject::tr("the code file %1 could not be read when the run started, so it did not run.").arg(filePath);
    if (state == Declined)
        return QObject::tr("the Python code of this step came with the template file %1 and was not agreed to, so it "
                           "did not run.")
            .arg(m_origin);
    // Only a file can change between the question and the run without this object noticing, so
    // only a file is read again here. It is compared by hash with what was agreed to.
    if (state == Agreed && fromFile) {
        bool readable = true;
        const QString text = consentText(true, QString(), filePath, &readable);
        // A file edited, deleted or made unreadable in the meantime is refused. So is a different
        // path in the setting, since the path is part of the hashed text: agreeing to "a.py" does
        // not cover "b.py" with the same content.
        if (!readable || CodeConfirmation::codeHash(m_origin, text) != m_agreedHash)
            return QObject::tr("the code file %1 changed after it was agreed to, so it did not run.").arg(filePath);
    }
    return QString();
}
