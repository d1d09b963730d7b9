// The steps that make selections: from samples or channel criteria (create), from sample names
// (automatic), and the trimming of selections to channel criteria (adjust).
#include "ptactions.h"

#include "records/autoselectcriterion.h"
#include "records/autoselectscan.h"
#include "records/epochtime.h"

#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <armadillo>
#include <cmath>

namespace {

// Each enabled criterion adds a part that ends in "; ", the last one too. A caller that puts the
// text inside a sentence cuts the last two characters, while the closing message of the create
// step uses it as it is. An empty result means that no criterion is enabled, and execute() relies
// on that to word its reason.
QString criteriaSummary(const AutoselectCriteria& list)
{
    QString s;
    for (const AutoselectCriterion* c : list) {
        if (!c || !c->isEnabled()) continue;
        const int cmp = c->comparator();
        // Only the two range comparators use the second value, so only they show it; for the
        // others it may be NaN or left over from an earlier choice.
        if (cmp == AutoselectCriterion::InRange || cmp == AutoselectCriterion::NotInRange)
            s += QStringLiteral("%1 %2 %3 to %4; ")
                     .arg(c->channel(), AutoselectCriterion::comparatorKey(cmp))
                     .arg(c->firstValue())
                     .arg(c->secondValue());
        else
            s += QStringLiteral("%1 %2 %3; ").arg(c->channel(), AutoselectCriterion::comparatorKey(cmp)).arg(c->firstValue());
    }
    return s;
}

// Clears the mask where the criterion does not hold; finite-only tests also clear non-finite values.
void applyCriterion(const AutoselectCriterion& c, const arma::vec& v, arma::vec& mask, bool clearNonFinite)
{
    const double a = c.firstValue();
    const double b = c.secondValue();
    // Holds the indexes that fail, so each comparison is the opposite of its comparator.
    // GreaterThan 10 drops a reading of exactly 10. InRange 10 to 20 keeps both 10 and 20, and
    // NotInRange 10 to 20 keeps them as well, because it drops only what lies strictly between.
    arma::uvec drop;
    switch (c.comparator()) {
    case AutoselectCriterion::GreaterThan: drop = arma::find(v <= a); break;
    case AutoselectCriterion::LessThan: drop = arma::find(v >= a); break;
    case AutoselectCriterion::InRange: drop = arma::find(v < a || v > b); break;
    case AutoselectCriterion::NotInRange: drop = arma::find(v > a && v < b); break;
    case AutoselectCriterion::EqualTo: drop = arma::find(v != a); break;
    case AutoselectCriterion::NotEqualTo: drop = arma::find(v == a); break;
    // A comparator that is none of these leaves the mask as it was, so the criterion restricts
    // nothing.
    default: return;
    }
    // The mask is only ever cleared here, never set again. Calls for several criteria on one mask
    // therefore leave ones just where all of them hold, whatever their order: readings 5, 12, 20
    // under GreaterThan 10 and then LessThan 15 give 0, 1, 0.
    mask.elem(drop).zeros();
    // The <= comparison relies on the order in which the comparators are declared: those up to
    // NotInRange are the ones whose non-finite readings are cleared. A comparator added to the
    // enum before NotInRange would be taken in as well.
    if (clearNonFinite && c.comparator() <= AutoselectCriterion::NotInRange) mask.elem(arma::find_nonfinite(v)).zeros();
    // EqualTo drops NaN (v != a is true for NaN); the others keep it unless cleared above.
    if (c.comparator() == AutoselectCriterion::EqualTo) mask.elem(arma::find_nan(v)).zeros();
}

// The first enabled criterion that compares with a value it holds no number for (NaN: a new
// criterion of the editor has no second value until a range is typed), named as the template file
// names it; empty when every value a comparator uses is a number. A bound that is no number would
// decide nothing (NaN compares false), so such a criterion stops the step on every road alike.
QString criterionWithoutValue(const AutoselectCriteria& list)
{
    // Counts a disabled criterion too, as criteriaToJson() does, so that the number in the message
    // is the one in the template file. With the first criterion disabled and the second lacking a
    // value, the text names "Criteria 2".
    int k = 0;
    for (const AutoselectCriterion* c : list) {
        ++k;
        if (!c || !c->isEnabled()) continue;
        const int cmp = c->comparator();
        // A criterion with no comparator chosen uses no value, so a missing one does not matter.
        // The test takes the comparators that use values to be declared in one run from
        // GreaterThan to NotEqualTo.
        if (cmp < AutoselectCriterion::GreaterThan || cmp > AutoselectCriterion::NotEqualTo) continue;
        const bool range = cmp == AutoselectCriterion::InRange || cmp == AutoselectCriterion::NotInRange;
        // The first value is looked at before the second, so a range that lacks both is reported
        // for its first value. A missing second value counts only for the two range comparators.
        const char* missing = std::isnan(c->firstValue())                 ? "first value"
                              : range && std::isnan(c->secondValue())      ? "second value"
                                                                             : nullptr;
        if (!missing) continue;
        return QStringLiteral("\"Criteria %1\" (%2 %3) has no %4, which its comparator uses: a number is wanted")
            .arg(k)
            .arg(c->channel(), AutoselectCriterion::comparatorKey(cmp), QLatin1String(missing));
    }
    return QString();
}

// Takes out, in one pass, every entry the test picks; the rest keep their order.
template <typename T, typename Test>
void dropWhere(QList<T>& list, Test test)
{
    // The kept entries go into a new list that then takes the old one's place, which avoids
    // shifting the rest of the list at every removal. The test runs once per entry, in list order,
    // so a test may also log what it drops.
    QList<T> kept;
    kept.reserve(list.size());
    for (const T& item : qAsConst(list))
        if (!test(item)) kept.append(item);
    list.swap(kept);
}

// An instant as the notes of the selection steps name it.
QString shownTime(double seconds)
{
    return epochtime::toDateTimeKeepingMilliseconds(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

} // namespace

// Copies are found by the exact pair of start and end seconds, with no tolerance. An old selection
// from 100 to 130 gives way to a new one from 100 to 130, but one from 100 to 130.5 stays beside
// it. Names play no part in the comparison.
QStringList addInPlaceOfCopies(const QString& step, const QSharedPointer<SelectionGroup>& group,
                               const QList<QSharedPointer<Selection>>& selections)
{
    QSet<QPair<double, double>> times;
    for (const auto& s : selections) times.insert(qMakePair(s->startTimestamp(), s->endTimestamp()));
    QList<QSharedPointer<Selection>> copies;
    QStringList names;
    // The second test compares pointers: a selection that is itself among the new ones and already
    // in the group is no copy, and removing it would take out what the caller asked to add.
    for (const auto& old : group->selections())
        if (times.contains(qMakePair(old->startTimestamp(), old->endTimestamp())) && !selections.contains(old)) {
            copies << old;
            // A selection without a name is reported by its times, so that the note and the
            // returned list have an entry for each one that gave way.
            names << (old->name().isEmpty()
                          ? QStringLiteral("%1 to %2").arg(shownTime(old->startTimestamp()), shownTime(old->endTimestamp()))
                          : old->name());
        }
    if (!copies.isEmpty()) {
        // The copies are gathered first and removed together after the loop, so the group's list
        // is not changed while it is being walked.
        group->removeSelections(copies);
        OvLog().information(QStringLiteral("The step \"%1\": %2 selections of the group \"%3\" over the same times as new "
                                           "ones gave way to them: %4.")
                                .arg(step)
                                .arg(copies.size())
                                .arg(group->name(), names.join(QStringLiteral(", "))));
    }
    // The new selections go in after the copies have left, and they go in whether or not there
    // were copies. They are not compared with one another: two new ones over the same times both
    // stay.
    group->addSelections(selections, false);
    return names;
}

// --- Create -------------------------------------------------------------------------------------

PTCreateSelectionsAction::PTCreateSelectionsAction(const QString& name)
    : PTAction(name)
{
    setType(CreateSelections);
    attachEditor(QVariantMap());
}

// In the settings map "Criteria" is a list of criterion objects, while in the file it is a JSON
// object. This method converts one into the other on top of what readBase() took in, and
// writeWithCriteria() does the reverse. Faults do not stop the read; they are kept for
// failOnRefusedCriteria().
void PTCreateSelectionsAction::readWithCriteria(const QJsonObject& json)
{
    readBase(json);
    // A file without "Settings" or without "Criteria" yields an undefined value here, which
    // readCriteria() takes as no criteria and no fault.
    const CriteriaReading reading = readCriteria(json.value("Settings").toObject().value("Criteria"));
    QVariantMap s = settings();
    s.insert("Criteria", QVariant::fromValue(reading.criteria));
    // The map goes back into the step before the editor is updated from it, and the snapshot below
    // is taken last, so that it shows the criteria as the step holds them once the editor has had
    // its turn.
    replaceSettings(s);
    updateEditor(s, true);
    // The step opens (so the file can be mended) and a run fails naming what was refused, until
    // someone gives it criteria.
    {
        // The refusal text and the snapshot belong together and are replaced under one lock, so
        // that a run on another thread cannot pair the text of one read with the criteria of
        // another. A read without faults empties both, which also ends a refusal left by an
        // earlier read.
        QMutexLocker lock(&m_refusalLock);
        m_criteriaRefusal = reading.refusal();
        m_criteriaAsRead = reading.refused() ? criteriaToJson(criteriaFromVariant(setting("Criteria"))) : QJsonObject();
    }
    // Sent after the lock is released. The mutex is not recursive, so a directly connected slot
    // that came back to code taking m_refusalLock would otherwise block for good.
    emit changed();
}

// Called first in execute() of both the create and the adjust step, which return at once when it
// gives true, because it has then already finished the step. An empty refusal text is the mark
// that the last read found no fault.
bool PTCreateSelectionsAction::failOnRefusedCriteria()
{
    // A copy taken under the lock and used after it, so that logging and finishing the step run
    // with the lock free.
    QString refusal;
    {
        QMutexLocker lock(&m_refusalLock);
        if (m_criteriaRefusal.isEmpty()) return false;
        // Criteria given since (by the editor or a script) replace what the file gave.
        if (criteriaToJson(criteriaFromVariant(setting("Criteria"))) != m_criteriaAsRead) {
            // The refusal is forgotten for later runs as well, until the next read sets it again.
            // The comparison is made in the file's form because the setting itself holds pointers,
            // and it is the criteria's values that have to differ, not their addresses.
            m_criteriaRefusal.clear();
            return false;
        }
        refusal = m_criteriaRefusal;
    }
    OvLog().errorWithOrigin(
        QStringLiteral("The step \"%1\" was not run: its criteria are refused: %2").arg(name(), refusal),
        QString::fromLatin1(Q_FUNC_INFO));
    finish(Failed, QStringLiteral("Its criteria are refused: %1").arg(refusal));
    return true;
}

namespace {

// These are the keys criteriaToJson() writes. A key added there has to be added here too, or
// readCriteria() would refuse the files this program saves as having an unknown key.
const char* const kCriterionKeys[] = {"channel", "comparator", "first value", "second value", "enabled"};

// A value as the file writes it: "1e5", 5, true, null, [...].
QString shownValue(const QJsonValue& v)
{
    // The quotes let a reader tell the text "5" from the number 5, which is often the very fault
    // being reported.
    if (v.isString()) return QStringLiteral("\"%1\"").arg(v.toString());
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    QString text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    // Keeps a long list or object from swamping the message: 57 characters and three dots make 60,
    // so a text of 61 or more is cut and one of exactly 60 is shown whole. Plain texts are
    // returned above and are not cut.
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    return text;
}

// The wording fits both halves of the refusal sentences, so "a text" can stand in the brackets
// after a value and in the part that says what is wanted. Null and undefined both end in the
// default.
QString kindOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::Bool: return QStringLiteral("true or false");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    default: return QStringLiteral("no value");
    }
}

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items) quoted << QStringLiteral("\"%1\"").arg(item);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Type faults come before unknown values, whatever their order in the file. The text is empty
// exactly when refused() is false, and readWithCriteria() depends on that, since
// failOnRefusedCriteria() takes an empty text as no refusal.
QString PTCreateSelectionsAction::CriteriaReading::refusal() const
{
    return (wrongTypes + unknownValues).join(QStringLiteral("; "));
}

// Works through the whole value and collects faults instead of stopping at the first, so that one
// message can name them all. What can be used is still returned, and the caller decides what a
// refused reading means.
PTCreateSelectionsAction::CriteriaReading PTCreateSelectionsAction::readCriteria(const QJsonValue& value)
{
    CriteriaReading reading;
    // Absent and null differ here. An absent value is simply no criteria, while an explicit null
    // goes on to the next test and is refused as "null (no value)".
    if (value.isUndefined()) return reading;
    if (!value.isObject()) {
        reading.wrongTypes << QStringLiteral("the criteria are %1 (%2) where an object of numbered criteria "
                                             "({\"Criteria 1\": {...}, ...}) is wanted")
                                  .arg(shownValue(value), kindOf(value));
        return reading;
    }
    const QJsonObject crit = value.toObject();
    // Members are numbered "Criteria 1", "Criteria 2", ...: read in number order, not in the JSON
    // object's text order (which puts "Criteria 10" before "Criteria 2").
    QStringList keys = crit.keys();
    // Takes what follows the last space as the number: "Criteria 10" gives 10. A key that does not
    // end in a number gets the largest int and so goes behind the numbered ones.
    const auto number = [](const QString& key) {
        bool ok = false;
        const int n = key.section(QLatin1Char(' '), -1).toInt(&ok);
        return ok ? n : std::numeric_limits<int>::max();
    };
    // Stable, so keys with the same number, and those without one, stay in the text order that
    // keys() gives. "Criteria 1", "Criteria 10", "Criteria 2" becomes 1, 2, 10.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
    QStringList comparators;
    const QMetaEnum comparatorEnum = QMetaEnum::fromType<AutoselectCriterion::Comparator>();
    // The names come from the enum itself, so the list in the refusal message follows the enum
    // when a comparator is added.
    for (int i = 0; i < comparatorEnum.keyCount(); ++i) comparators << QString::fromLatin1(comparatorEnum.key(i));
    QStringList known;
    for (const char* k : kCriterionKeys) known << QString::fromLatin1(k);

    for (const QString& key : keys) {
        const QJsonValue member = crit.value(key);
        auto* c = new AutoselectCriterion();
        // The criterion joins the list before its member is examined. A member that is no object
        // still leaves one with its default values, which keeps the later criteria in their places
        // and lets the user mend it in the editor.
        reading.criteria << c;
        if (!member.isObject()) {
            reading.wrongTypes << QStringLiteral("\"%1\" is %2 (%3) where a criterion (an object with %4) is wanted")
                                      .arg(key, shownValue(member), kindOf(member), quotedList(known));
            continue;
        }
        const QJsonObject o = member.toObject();
        // An unknown key is only reported; the known keys beside it are still read below.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            if (!known.contains(it.key()))
                reading.unknownValues << QStringLiteral("\"%1\" has the unknown key \"%2\" (a criterion's keys are %3)")
                                             .arg(key, it.key(), quotedList(known));
        // A field that is absent keeps the default; one of another type is refused.
        const auto field = [&](const char* name, QJsonValue::Type type, const QString& wanted) {
            const QJsonValue v = o.value(QLatin1String(name));
            // An undefined value passes through without a fault. The callers set a field only when
            // the result has the wanted type, so the criterion's default stays.
            if (v.isUndefined() || v.type() == type) return v;
            reading.wrongTypes << QStringLiteral("\"%1\" has \"%2\": %3 (%4) where %5 is wanted")
                                      .arg(key, QLatin1String(name), shownValue(v), kindOf(v), wanted);
            // Once the fault is noted, the wrong value is handed on as if it were absent, so that
            // no caller converts it: "first value": "12" is refused and does not become 12 or 0.
            return QJsonValue(QJsonValue::Undefined);
        };
        const QJsonValue channel = field("channel", QJsonValue::String, QStringLiteral("a text (the channel's name)"));
        if (channel.isString()) c->setChannel(channel.toString());
        const QJsonValue comparator =
            field("comparator", QJsonValue::String, QStringLiteral("a text (the comparator's name)"));
        // An empty text is what a criterion without a comparator is written as: it keeps the default.
        if (comparator.isString() && !comparator.toString().isEmpty()) {
            // A text that names no comparator gives a negative number. It is filed under unknown
            // values and not under wrong types, because its type is right, and the criterion keeps
            // its default comparator.
            const int cmp = AutoselectCriterion::comparatorFromKey(comparator.toString());
            if (cmp >= 0)
                c->setComparator(static_cast<AutoselectCriterion::Comparator>(cmp));
            else
                reading.unknownValues
                    << QStringLiteral("\"%1\" has \"comparator\": %2, which is none of the comparators (%3)")
                           .arg(key, shownValue(comparator), quotedList(comparators));
        }
        // The editor holds no number for a bound it was not given (a new criterion's second value, a
        // value typed without a number): NaN, which the file holds as null. Null reads back as that;
        // a comparator that uses such a value stops the step when it runs, on every road alike.
        const auto number = [&](const char* name, void (AutoselectCriterion::*set)(const double&)) {
            // Null has to be caught before field(), which would refuse it as no number. That makes
            // three cases: an absent bound keeps the default, null sets NaN, and a number is taken
            // as it is. An absent value is undefined and not null, so it does not enter here.
            if (o.value(QLatin1String(name)).isNull()) {
                (c->*set)(std::numeric_limits<double>::quiet_NaN());
                return;
            }
            const QJsonValue v = field(name, QJsonValue::Double, QStringLiteral("a number"));
            if (v.isDouble()) (c->*set)(v.toDouble());
        };
        number("first value", &AutoselectCriterion::setFirstValue);
        number("second value", &AutoselectCriterion::setSecondValue);
        // A criterion takes part unless it says it does not.
        const QJsonValue enabled = field("enabled", QJsonValue::Bool, QStringLiteral("true or false"));
        // Only a real true or false is taken. A text such as "false" is refused above and leaves
        // the default.
        if (enabled.isBool()) c->setEnabled(enabled.toBool());
    }
    return reading;
}

// Numbers the criteria afresh from 1 in list order, and a null entry uses up no number. A file
// holding "Criteria 1" and "Criteria 5" is therefore saved with 1 and 2. Besides saving, this form
// is used to tell whether the criteria changed after a refused read.
QJsonObject PTCreateSelectionsAction::criteriaToJson(const AutoselectCriteria& criteria)
{
    QJsonObject crit;
    int k = 0;
    for (const AutoselectCriterion* c : criteria) {
        if (!c) continue;
        crit.insert(QStringLiteral("Criteria %1").arg(++k),
                    QJsonObject{{"channel", c->channel()},
                                {"comparator", AutoselectCriterion::comparatorKey(c->comparator())},
                                {"first value", c->firstValue()},
                                {"second value", c->secondValue()},
                                {"enabled", c->isEnabled()}});
    }
    return crit;
}

void PTCreateSelectionsAction::writeWithCriteria(const PTAction* action, QJsonObject& json)
{
    const QVariantMap s = action->settings();
    json.insert("Name", action->name());
    json.insert("Type", typeAsString(action->type()));
    // The criteria are taken out before the conversion because their variant holds object
    // pointers, which have no JSON form. They are put back below through criteriaToJson().
    QVariantMap plain = s;
    plain.remove("Criteria");
    QJsonObject settingsObject = QJsonObject::fromVariantMap(plain);
    settingsObject.insert("Criteria", criteriaToJson(criteriaFromVariant(s.value("Criteria"))));
    json.insert("Settings", settingsObject);
}

// Runs in two halves. The first gathers candidates, either existing samples or records made for
// the stretches where the criteria hold, and notes in noneLeft why none remains. The second is
// shared: it finds or makes the group and turns candidates into selections. Candidates carry
// uncropped times throughout, because the crops are taken off once, at the end.
void PTCreateSelectionsAction::execute()
{
    if (failOnRefusedCriteria()) return;
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString method = setting("Method").toString();
    const QString match = setting("Match").toString();
    const bool useRegex = setting("Use Regex").toBool();
    const bool matchPaths = setting("Match paths").toBool();
    const QString groupName = setting("Group").toString();
    const double startCrop = setting("Start crop").toDouble();
    const double duration = setting("Duration").toDouble();
    const double endCrop = setting("End crop").toDouble();
    const QString splineText = setting("Spline type").toString();
    const bool replace = setting("Existing").toString().contains("Replace");
    const double minDuration = setting("Min duration").toDouble();
    const double maxDuration = setting("Max duration").toDouble();
    const QString noMatches = setting("NoMatches").toString();
    const bool ignoreOutside = setting("IgnoreBeforeAfterMassSpec").toBool();
    DataManager* dm = Session().data();

    // "From Mass …" in every spelling a template file may hold.
    const bool massSpectrometer = method.contains("Mass");
    // Each flag excludes those after it, so exactly one is set for a method that is understood,
    // and "Mass" wins when a text holds several of the words. The words are matched with their
    // case.
    const bool laserLog = !massSpectrometer && method.contains("Laser Log");
    const bool channelMethod = !massSpectrometer && !laserLog && method.contains("Channel");
    if (!massSpectrometer && !laserLog && !channelMethod) {
        OvLog().errorWithOrigin(QStringLiteral("Did not understand the method while creating automatic selectings in a "
                                               "Processing Template: ")
                                    + method,
                                origin);
        return finish(Failed);
    }
    // A group needs a name: nothing is made without one.
    if (groupName.trimmed().isEmpty()) {
        OvLog().error(QStringLiteral("The action \"%1\" has no selection group name.").arg(name()));
        return finish(Failed);
    }

    // Base-class pointers, so that mass-spectrometer samples, laser-log samples and the records
    // made for channel criteria can share the second half of the method.
    QList<QSharedPointer<SampleMetaData>> candidates;
    AutoselectCriteria criteria;
    // Why no candidate is left, when none is: said with the step's outcome.
    QString noneLeft;
    const QString limitsText = QStringLiteral("%1 to %2 s (\"Min duration\" to \"Max duration\")")
                                   .arg(minDuration)
                                   .arg(maxDuration);
    if (!channelMethod) {
        QList<QSharedPointer<SampleMetaData>> source;
        if (massSpectrometer)
            for (const auto& s : dm->samplesMetaDataList()) source << s;
        else
            for (const auto& s : dm->laserLogSamples()) source << s;
        // A session without samples fails the step outright. "NoMatches" governs only the case
        // where samples exist and none of them gets through the tests.
        if (source.isEmpty()) {
            OvLog().information(QStringLiteral("Could not complete Create Selections Action \"%1\" because there were no "
                                               "samples.")
                                    .arg(name()));
            return finish(Failed);
        }
        // The full source list is kept beside the candidates because a match of "*" goes back to
        // it and the message on an empty result gives its size.
        candidates = source;
        QList<QSharedPointer<SampleMetaData>> pathMatched;
        if (matchPaths) {
            // Path matching starts from an empty list and looks through both kinds of sample,
            // whichever kind the method names. That is why the message for no match counts the two
            // lists together.
            candidates.clear();
            const bool negate = useRegex && match.startsWith('!');
            const QRegularExpression msRe(negate ? match.mid(1) : match);
            const QRegularExpression logRe(match);
            for (const auto& s : dm->samplesMetaDataList()) {
                const QString path = s->sourceFilePath().path();
                const bool ok = useRegex ? (msRe.match(path).hasMatch() != negate) : path.contains(match);
                if (ok) candidates << s;
            }
            for (const auto& s : dm->laserLogSamples()) {
                const QString path = s->sourceFileDir().path();
                const bool ok = useRegex ? logRe.match(path).hasMatch() : path.contains(match);
                if (ok) candidates << s;
            }
        } else {
            // A leading "!" turns a regular expression round: "!^Std" keeps the names that do not
            // begin with Std. Without "Use Regex" the mark is an ordinary character to be found in
            // the name. An empty plain text is contained in every name and so keeps all samples.
            const bool negate = useRegex && match.startsWith('!');
            const QRegularExpression re(negate ? match.mid(1) : match);
            dropWhere(candidates, [&](const QSharedPointer<SampleMetaData>& s) {
                const QString n = s->sampleName();
                if (useRegex)
                    return negate ? re.match(n).hasMatch() : !re.match(n).hasMatch();
                return !n.contains(match);
            });
        }
        // A lone "*" means all samples of the chosen method. It is applied after the tests, which
        // would look for a literal star or take it as a pattern.
        if (match == "*") candidates = source;
        if (candidates.isEmpty())
            noneLeft = QStringLiteral("none of the %1 %2 %3 \"%4\"")
                           .arg(matchPaths ? dm->samplesMetaDataList().size() + dm->laserLogSamples().size() : source.size())
                           .arg(matchPaths ? QStringLiteral("samples' file paths") : QStringLiteral("sample names"),
                                useRegex ? QStringLiteral("has a match of") : QStringLiteral("contains"), match);
        // Taken before the duration test empties the list, because the message says how many
        // samples had matched. noneLeft is filled only while still empty, so it names the first
        // stage that left nothing.
        const int matched = candidates.size();
        // Every candidate passes the crop and duration tests, path-matched ones too.
        dropWhere(candidates, [&](const QSharedPointer<SampleMetaData>& s) {
            const double t0 = s->startTimestamp();
            const double t1 = s->endTimestamp();
            bool fails;
            double d;
            // A fixed duration makes the end crop irrelevant. For a sample from 100 to 130 s with
            // a start crop of 5, a duration of 20 ends at 125 and fits, while one of 30 would end
            // at 135 and fails. With no duration and an end crop of 3, the span is 105 to 127, so
            // d is 22.
            if (duration > 0) {
                fails = t0 + startCrop + duration > t1;
                d = duration;
            } else {
                fails = t0 + startCrop > t1 - endCrop;
                d = (t1 - endCrop) - (t0 + startCrop);
            }
            // Both limits are inclusive: a span that lasts exactly "Min duration" or "Max
            // duration" is kept.
            return fails || d < minDuration || d > maxDuration;
        });
        if (noneLeft.isEmpty() && candidates.isEmpty())
            noneLeft = QStringLiteral("none of the %1 samples it matched lasts %2 after the crops").arg(matched).arg(limitsText);
        const int lasting = candidates.size();
        if (ignoreOutside) {
            qDebug().noquote() << "Dropping sels before/after mass-spectrometer data..." << name();
            const QDateTime first = dm->globalStartTime();
            const QDateTime last = dm->globalEndTime();
            dropWhere(candidates, [&](const QSharedPointer<SampleMetaData>& s) {
                // Compares the sample's uncropped times, so a sample that starts just before the
                // data is dropped even when its start crop would bring the selection inside. Times
                // equal to the first or last instant are kept.
                if (!(s->startDateTime() < first || s->endDateTime() > last)) return false;
                qDebug().noquote() << QStringLiteral("Action \"%1\": Removing this sample due to being before/after "
                                                     "mass-spectrometer data %2")
                                          .arg(name(), s->sampleName());
                return true;
            });
            if (noneLeft.isEmpty() && candidates.isEmpty())
                noneLeft = QStringLiteral("the %1 samples left start before or end after the mass-spectrometer data "
                                          "(\"IgnoreBeforeAfterMassSpec\")")
                               .arg(lasting);
        }
    } else {
        criteria = criteriaFromVariant(setting("Criteria"));
        // Only a list without entries fails here. A list whose criteria are all disabled goes on,
        // and the whole index time then counts as one stretch.
        if (criteria.isEmpty()) {
            OvLog().information(QStringLiteral("Could not complete Create Selections Action \"%1\" because there were no "
                                               "criteria.")
                                    .arg(name()));
            return finish(Failed);
        }
        const QString noValue = criterionWithoutValue(criteria);
        if (!noValue.isEmpty()) {
            OvLog().error(QStringLiteral("The step \"%1\" was not run: its criteria are refused: %2.").arg(name(), noValue));
            return finish(Failed, QStringLiteral("Its criteria are refused: %1.").arg(noValue));
        }
        const auto indexTime = dm->indexTime();
        const auto totalBeam = dm->totalBeam();
        if (!indexTime || indexTime->n_elem == 0) {
            OvLog().error(QStringLiteral("PT Action \"%1\" could not complete because Index Time was empty. Have you "
                                         "imported data yet?")
                              .arg(name()));
            return finish(Failed);
        }
        if (!totalBeam || totalBeam->n_elem < 1) {
            OvLog().error(QStringLiteral("PT Action \"%1\" could not complete because TotalBeam had < 1 point. Have you "
                                         "imported data yet?")
                              .arg(name()));
            return finish(Failed);
        }
        const arma::vec& t = *indexTime;
        const arma::uword n = totalBeam->n_elem;
        // Mask, index time and channel data are all addressed by the same index, so their lengths
        // have to agree before a point of one can speak for a point of another.
        if (t.n_elem != n) {
            OvLog().error(QStringLiteral("PT Action \"%1\" could not complete because the index time and the total beam "
                                         "differ in length.")
                              .arg(name()));
            return finish(Failed);
        }
        arma::vec mask(n, arma::fill::ones);
        for (const AutoselectCriterion* c : criteria) {
            if (!c || !c->isEnabled()) continue;
            QSharedPointer<TimeSeriesData> ch;
            try {
                ch = dm->timeSeries(c->channel(), TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::runtime_error&) {
                OvLog().informationWithOrigin(QStringLiteral("Could not find the channel \"%1\"").arg(c->channel()), origin);
                // A missing channel fails the whole step. Leaving its criterion out would loosen
                // the test and select more than was asked for.
                return finish(Failed);
            }
            const auto v = ch->data();
            // A channel off the index time cannot be compared point by point.
            if (!v || v->n_elem != n) {
                OvLog().error(QStringLiteral("PT Action \"%1\" could not use the channel \"%2\": it has %3 points, the "
                                             "index time %4.")
                                  .arg(name(), c->channel())
                                  .arg(v ? v->n_elem : 0)
                                  .arg(n));
                return finish(Failed);
            }
            autoselect::applyCriterion(*c, *v, mask);
        }
        const autoselect::RunLimits limits{startCrop, endCrop, minDuration, maxDuration};
        // The stretches where the criteria hold, whatever they last, tell why none was taken.
        arma::vec scanned = mask;
        // This scan has no duration limits, so stretches that are too short or too long are found
        // as well and can be named in the message. It works on a copy, which leaves the mask
        // untouched for the scan with the real limits further down.
        const std::vector<autoselect::Run> stretches = autoselect::findRuns(
            scanned, t, {startCrop, endCrop, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
            autoselect::RunTimes::Cropped);
        // The calls to left() below cut the closing "; " off this text. An empty summary means
        // that no criterion is enabled, which needs other wording.
        const QString summary = criteriaSummary(criteria);
        // Without an enabled criterion the mask holds everywhere: the whole index time is the stretch.
        const QString held = summary.isEmpty()
                                 ? QStringLiteral("no criterion is enabled, so the criteria hold")
                                 : QStringLiteral("its criteria %1 hold").arg(summary.left(summary.size() - 2));
        if (stretches.empty()) {
            noneLeft = summary.isEmpty()
                           ? QStringLiteral("the index time has too few points (%1) to hold a stretch").arg(n)
                           : QStringLiteral("no stretch of the index time meets its criteria %1")
                                 .arg(summary.left(summary.size() - 2));
        } else {
            // The reason is put together before it is known whether it will be needed, and it is
            // used only when no candidate comes out. A single stretch of 3 s with limits of 5 and
            // 60 reads "lasts 3 s after the crops, not 5 to 60 s".
            double shortest = std::numeric_limits<double>::infinity();
            double longest = -shortest;
            for (const autoselect::Run& r : stretches) {
                shortest = std::min(shortest, r.end - r.start);
                longest = std::max(longest, r.end - r.start);
            }
            noneLeft = stretches.size() == 1
                           ? QStringLiteral("%1 on one stretch of the index time, which lasts %2 s after the crops, not "
                                            "%3")
                                 .arg(held)
                                 .arg(shortest)
                                 .arg(limitsText)
                           : QStringLiteral("%1 on %2 stretches of the index time, which last %3 to %4 s after the "
                                            "crops, none %5")
                                 .arg(held)
                                 .arg(stretches.size())
                                 .arg(shortest)
                                 .arg(longest)
                                 .arg(limitsText);
        }
        // The crops are given for judging the durations, but the times are asked for uncropped,
        // because the loop that makes the selections takes the crops off. Cropped times here would
        // be cropped twice.
        for (const autoselect::Run& run : autoselect::findRuns(mask, t, limits, autoselect::RunTimes::Uncropped)) {
            auto rec = QSharedPointer<SampleMetaData>::create();
            rec->setStartTimestamp(run.start);
            rec->setEndTimestamp(run.end);
            candidates << rec;
        }
    }

    // Returns before the group is looked up, so a run that finds nothing neither makes an empty
    // group nor, with "Replace", clears the selections an existing one holds.
    if (candidates.isEmpty()) {
        OvLog().information(QStringLiteral("The action \"%1\" did not produce any selections.").arg(name()));
        QString why = QStringLiteral("It made no selections: %1.").arg(noneLeft);
        // "Error" is looked for before "Warning", and any other text lets the step end as done.
        // The reason is given in all three cases.
        return finish(noMatches.contains("Error") ? Failed : noMatches.contains("Warning") ? DoneWithWarnings : Done, why);
    }
    const QStringList rmNames = Session().RMs()->referenceMaterialNames();
    QSharedPointer<SelectionGroup> group;
    try {
        // A missing group is reported by an exception and is then made here. Its type is chosen
        // only at that point, from whether its name is exactly that of a known reference material;
        // an existing group keeps its type unless "BaselineGroup" is set.
        group = dm->selectionGroup(groupName);
    } catch (const std::runtime_error&) {
        group = QSharedPointer<SelectionGroup>::create(dm, groupName,
                                                       rmNames.contains(groupName) ? SelectionGroup::sgReferenceMaterial
                                                                                   : SelectionGroup::sgSample);
        try {
            dm->addSelectionGroup(group);
        } catch (const std::exception& e) {
            OvLog().error(QStringLiteral("The action \"%1\" could not create the group \"%2\": %3")
                              .arg(name(), groupName, QString::fromUtf8(e.what())));
            return finish(Failed);
        }
        OvLog().debug(QStringLiteral("Group %1 doesn't exist -- creating it now...").arg(group->name()));
    }
    // Empties the group but keeps the group itself with its settings, unlike the automatic step,
    // which removes the group and makes a new one.
    if (replace) group->clearSelections();
    bool known = false;
    // The setting has to spell the enum's name exactly. An unknown name gives a warning in the log
    // and leaves the spline type alone, and the step still goes on to make its selections.
    const int spline = QMetaEnum::fromType<Interpolator::InterpolatorType>().keyToValue(splineText.toLatin1().constData(), &known);
    if (known)
        group->setSplineType(static_cast<Interpolator::InterpolatorType>(spline));
    else
        OvLog().warning(QStringLiteral("The action \"%1\" does not know the spline type \"%2\"; the group \"%3\" keeps its "
                                       "own.")
                            .arg(name(), splineText, group->name()));
    if (setting("BaselineGroup").toBool()) group->setType(SelectionGroup::sgBaseline);
    QList<QSharedPointer<Selection>> made;
    int k = 0;
    for (const auto& c : candidates) {
        ++k;
        // For a candidate from 100 to 130 s with a start crop of 2 and an end crop of 3, the
        // selection runs from 102 to 127. With a duration of 10 it runs from 102 to 112 and the
        // end crop is not used.
        const double start = c->startTimestamp() + startCrop;
        const double end = duration > 0 ? start + duration : c->endTimestamp() - endCrop;
        auto sel = QSharedPointer<Selection>::create(group, start, end, false);
        // Records made from channel criteria have no sample name, so these selections are numbered
        // from 1 within this run: a group named Rim gives Rim_1, Rim_2 and so on.
        if (channelMethod)
            sel->setName(QStringLiteral("%1_%2").arg(groupName).arg(k));
        else
            sel->setName(c->sampleName());
        if (laserLog)
            if (auto* l = dynamic_cast<LaserLogSample*>(c.data())) {
                // The cast gives null for a candidate that is not a laser-log sample, which path
                // matching can bring in, and such a selection simply gets no laser properties.
                sel->setProperty("Spot Width", l->spotWidth());
                sel->setProperty("Spot Height", l->spotHeight());
                sel->setProperty("Spot Shape", l->spotShape());
                sel->setProperty("Scan Speed", l->scanSpeed());
                sel->setProperty("Rep Rate", l->repRate());
            }
        made << sel;
    }
    // All selections go in together, so the comparison with older ones covers the whole run. The
    // group's count is read after this, for the message.
    addInPlaceOfCopies(name(), group, made);
    if (channelMethod)
        OvLog().information(QStringLiteral("PT action \"%1\" added %2 selections to selection group %3 using start and end "
                                           "crop values of %4 and %5 s, respectively, and a duration range of %6 - %7 s, "
                                           "with the following criteria: %8This group now has %9 selections.")
                                .arg(name())
                                .arg(candidates.size())
                                .arg(group->name(), setting("Start crop").toString(), setting("End crop").toString(),
                                     setting("Min duration").toString(), setting("Max duration").toString(),
                                     criteriaSummary(criteria))
                                .arg(group->count()));
    else
        OvLog().information(QStringLiteral("PT action \"%1\" added %2 selections to selection group %3 using start and end "
                                           "crop values of %4 and %5 s, respectively. This group now has %6 selections.")
                                .arg(name())
                                .arg(candidates.size())
                                .arg(group->name())
                                .arg(startCrop)
                                .arg(endCrop)
                                .arg(group->count()));
    finish(Done);
}

// --- Automatic ----------------------------------------------------------------------------------

PTAutoSelectionsAction::PTAutoSelectionsAction(const QString& name)
    : PTAction(name)
{
    setType(AutoSelections);
    attachEditor(defaultSettings());
}

QVariantMap PTAutoSelectionsAction::defaultSettings()
{
    // By default a baseline starts 10 s before its sample and lasts 8 s. For a sample that starts
    // at 100 s it covers 90 to 98 s and leaves 2 s free before the sample begins.
    return {{"Source", "Laser Log Samples"}, {"Replace", true},          {"MatchCutoff", 0.5},
            {"StartTrim", 0},                {"EndTrim", 0},             {"AutoBaseline", false},
            {"BaselineName", "Baseline"},    {"BaselineRevTrim", 10},    {"BaselineDuration", 8}};
}

bool PTAutoSelectionsAction::settingsValid()
{
    // The name matters only while automatic baselines are on, so an empty one is accepted when
    // they are off.
    return !(setting("AutoBaseline").toBool() && setting("BaselineName").toString().isEmpty());
}

// Works in three passes: the baselines, if asked for; then a group name for each sample; then the
// selections, which are collected by group and added at the end. Samples and baselines that get
// nothing are gathered by name, so that one bad sample does not stop the others and the outcome
// can list them.
void PTAutoSelectionsAction::execute()
{
    DataManager* dm = Session().data();
    const bool replace = setting("Replace").toBool();
    QList<QSharedPointer<SampleMetaData>> samples;
    if (setting("Source").toString().contains("Log"))
        for (const auto& s : dm->laserLogSamples()) samples << s;
    else
        for (const auto& s : dm->samplesMetaDataList()) samples << s;

    // No samples, no selections: the step says which samples it found none of.
    if (samples.isEmpty()) {
        const bool log = setting("Source").toString().contains("Log");
        const QString why = log ? QStringLiteral("the session has no laser-log samples (no laser log is imported)")
                                : QStringLiteral("the session has no mass-spectrometer samples (no data is imported)");
        OvLog().warning(QStringLiteral("The automatic selections step \"%1\" made no selections: %2.").arg(name(), why));
        return finish(DoneWithWarnings, QStringLiteral("No selections made: %1.").arg(why));
    }
    // The baselines that got no selection, each named; the step ends with warnings.
    QStringList baselinesLeftOut;
    if (setting("AutoBaseline").toBool()) {
        const QString baselineName = setting("BaselineName").toString();
        if (baselineName.trimmed().isEmpty()) {
            OvLog().error(QStringLiteral("The action \"%1\" has no baseline group name.").arg(name()));
            return finish(Failed);
        }
        QSharedPointer<SelectionGroup> bg;
        try {
            bg = dm->selectionGroup(baselineName);
            // With "Replace" the whole group is removed and made again as a baseline group.
            // Without it an existing group is used as it stands, with the type it has.
            if (replace) {
                dm->removeSelectionGroup(bg);
                bg = dm->createSelectionGroup(baselineName, SelectionGroup::sgBaseline);
            }
        } catch (const std::runtime_error&) {
            bg = dm->createSelectionGroup(baselineName, SelectionGroup::sgBaseline);
        }
        // The instants that have data, those whose total beam is a number: a baseline holds the part of
        // its span between the first and last of them inside it (the files of a day leave gaps).
        OstrelArray dataTimes;
        try {
            const auto beam = dm->timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);
            const OstrelArray& t = *beam->time();
            const OstrelArray& v = *beam->data();
            // Keeps only the instants with a finite total beam. When the two arrays differ in
            // length, values cannot be paired with times, and all the times are taken as having
            // data.
            dataTimes = t.n_elem == v.n_elem ? OstrelArray(t.elem(arma::find_finite(v))) : t;
        } catch (const std::runtime_error&) {
            // No data at all: no baseline has any.
        }
        QList<QSharedPointer<Selection>> list;
        for (const auto& s : samples) {
            double start = s->startTimestamp() - setting("BaselineRevTrim").toDouble();
            double end = start + setting("BaselineDuration").toDouble();
            // A baseline outside the data is passed over here because the setting asks for it, so
            // it is not listed as left out and causes no warning.
            if (setting("IgnoreEarlyLateSamples").toBool()
                && (start < dm->globalStartTimeInSec() || end > dm->globalEndTimeInSec()))
                continue;
            const QString before = QStringLiteral("the baseline before '%1'").arg(s->sampleName());
            if (!(start < end)) {
                baselinesLeftOut << QStringLiteral("%1 (it lasts no time: \"BaselineDuration\" is %2)")
                                        .arg(before, setting("BaselineDuration").toString());
                continue;
            }
            // Binary search, which needs the times in ascending order. first is the index of the
            // first instant at or after the start, and past is one beyond the last instant at or
            // before the end. With data at 0, 1, 2, 3 and 4 s, a span of 1.5 to 3.2 gives first 2
            // and past 4, so the data run from 2 to 3.
            const auto first = arma::uword(std::lower_bound(dataTimes.begin(), dataTimes.end(), start) - dataTimes.begin());
            const auto past = arma::uword(std::upper_bound(dataTimes.begin(), dataTimes.end(), end) - dataTimes.begin());
            // The index test has to come first: when no instant lies in the span, or there are no
            // data at all, past - 1 would not be a usable index.
            if (past <= first || dataTimes[past - 1] - dataTimes[first] < 0.001) {
                OvLog().warning(QStringLiteral("The action \"%1\" made no baseline before the sample '%2': its span, %3 to "
                                               "%4, holds no data (less than 1 ms of it).")
                                    .arg(name(), s->sampleName(), shownTime(start), shownTime(end)));
                baselinesLeftOut << QStringLiteral("%1 (no data from %2 to %3)").arg(before, shownTime(start), shownTime(end));
                continue;
            }
            const double firstData = dataTimes[first];
            const double lastData = dataTimes[past - 1];
            if (firstData > start || lastData < end) {
                OvLog().information(QStringLiteral("The baseline before the sample '%1' holds the data inside its span: %2 "
                                                   "to %3 of %4 to %5.")
                                        .arg(s->sampleName(), shownTime(firstData), shownTime(lastData), shownTime(start), shownTime(end)));
                // Only narrows the span, to the first and last instants with data inside it. In
                // the example of 1.5 to 3.2 s the baseline becomes 2 to 3 s. Gaps between those
                // two instants stay inside.
                start = std::max(start, firstData);
                end = std::min(end, lastData);
            }
            list << QSharedPointer<Selection>::create(bg, start, end, false);
        }
        addInPlaceOfCopies(name(), bg, list);
    }

    // Starts with the reference materials and grows by each sample name that matches nothing, so
    // later samples with a similar name can join the group of an earlier one. The grouping
    // therefore depends on the order of the samples.
    QStringList candidates = Session().RMs()->referenceMaterialNames();
    QHash<QString, QString> groupOf;
    QHash<QString, bool> handled;
    const bool removeDup = setting("RemoveDupNum").toBool();
    const double cutoff = setting("MatchCutoff").toDouble();
    // Matches an underscore followed by digits or the letter r, up to the end of the name.
    // "Zircon_12" and "Zircon_r2" both become "Zircon", while "Zircon-2" stays whole.
    static const QRegularExpression dup("_[r\\d]+$");
    for (const auto& s : samples) {
        QString n = s->sampleName();
        if (removeDup) {
            const auto m = dup.match(n);
            if (m.hasMatch()) n.remove(m.capturedStart(), m.capturedLength());
        }
        QString best = OstrelHelpers::bestMatch(n, candidates, cutoff);
        if (best.isEmpty()) {
            best = n;
            candidates << n;
        }
        // Stored under the full sample name, not the shortened one, because the next pass looks it
        // up by that name. Samples that share a name share a group.
        groupOf.insert(s->sampleName(), best);
        handled.insert(best, false);
    }
    QHash<QString, QList<QSharedPointer<Selection>>> collected;
    QHash<QString, QSharedPointer<SelectionGroup>> groups;
    // The data's first and last instants: a sample's selection holds the part of it that lies between.
    const double first = dm->globalStartTime().toMSecsSinceEpoch() / 1000.0;
    // Turned from milliseconds into seconds, the unit of the samples' start and end timestamps
    // compared with it below.
    const double last = dm->globalEndTime().toMSecsSinceEpoch() / 1000.0;
    // The samples that got no selection, each named in the log: the step ends with warnings.
    QStringList leftOut;
    for (const auto& s : samples) {
        const QString g = groupOf.value(s->sampleName());
        if (g.trimmed().isEmpty()) {
            OvLog().warning(QStringLiteral("The action \"%1\" skipped a sample without a name.").arg(name()));
            leftOut << QStringLiteral("a sample without a name");
            continue;
        }
        // Each group is looked up once and then kept in this map. With "Replace" the old group is
        // removed at the first sample that belongs to it, and later samples find the new group
        // here and do not remove it again.
        QSharedPointer<SelectionGroup> group = groups.value(g);
        if (!group) {
            const bool rm = Session().RMs()->referenceMaterialNames().contains(g);
            const auto type = rm ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample;
            try {
                group = dm->selectionGroup(g);
                if (replace && !handled.value(g)) {
                    dm->removeSelectionGroup(group);
                    group = dm->createSelectionGroup(g, type);
                }
            } catch (const std::runtime_error&) {
                group = dm->createSelectionGroup(g, type);
            }
            groups.insert(g, group);
        }
        handled.insert(g, true);
        double start = s->startTimestamp() + setting("StartTrim").toDouble();
        double end = s->endTimestamp() - setting("EndTrim").toDouble();
        // Tests the length after trimming, before the data limits come in. It also catches trims
        // that overlap, where the end falls before the start and the difference is negative.
        if (end - start < 0.001) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it had a duration of "
                                           "less than 1 ms")
                                .arg(start)
                                .arg(s->sampleName()));
            leftOut << s->sampleName();
            continue;
        }
        // A sample that only touches the first data point, ending exactly there, is left out too,
        // as is one that starts exactly at the last point.
        if (end <= first) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it ends before the "
                                           "first mass-spectrometer datapoint")
                                .arg(start)
                                .arg(s->sampleName()));
            leftOut << s->sampleName();
            continue;
        }
        if (start >= last) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it starts after the "
                                           "last mass-spectrometer datapoint")
                                .arg(start)
                                .arg(s->sampleName()));
            leftOut << s->sampleName();
            continue;
        }
        // A sample whose record starts a little before the first data point (a file's time stamp
        // before its first reading) keeps the part that has data.
        if (start < first) {
            OvLog().information(QStringLiteral("The selection '%1' starts at the first mass-spectrometer datapoint, %2 s "
                                               "after the sample's start.")
                                    .arg(s->sampleName())
                                    .arg(first - start));
            // With data from 1000 s, a sample from 998.5 to 1030 s becomes 1000 to 1030 s, and the
            // note above says 1.5 s. The note has to come before this line, since it works out the
            // shift from the old start.
            start = first;
        }
        if (end > last) {
            OvLog().information(QStringLiteral("The selection '%1' ends at the last mass-spectrometer datapoint, %2 s "
                                               "before the sample's end.")
                                    .arg(s->sampleName())
                                    .arg(end - last));
            end = last;
        }
        // A second length test is needed because the two clips may have left next to nothing of a
        // sample that was long enough before them.
        if (end - start < 0.001) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as its part inside the "
                                           "data lasts less than 1 ms")
                                .arg(start)
                                .arg(s->sampleName()));
            leftOut << s->sampleName();
            continue;
        }
        auto sel = QSharedPointer<Selection>::create(group, start, end, false);
        sel->setName(s->sampleName());
        if (auto* l = dynamic_cast<LaserLogSample*>(s.data())) {
            sel->setProperty("Spot Shape", l->spotShape());
            sel->setProperty("Spot Height", l->spotHeight());
            sel->setProperty("Spot Width", l->spotWidth());
            sel->setProperty("Rep Rate", l->repRate());
            sel->setProperty("Scan Speed", l->scanSpeed());
            sel->setProperty("Image", l->imageFileName());
        }
        // Held back until all samples are through and then added group by group. Added one at a
        // time, two samples over the same times would look like an old selection and its copy, and
        // the second would push out the first.
        collected[g] << sel;
    }
    for (auto it = collected.begin(); it != collected.end(); ++it) addInPlaceOfCopies(name(), groups.value(it.key()), it.value());
    QStringList warnings;
    if (!leftOut.isEmpty())
        warnings << QStringLiteral("%1 of %2 samples got no selection (they lie outside the data or last less than 1 ms): "
                                   "%3.")
                        .arg(leftOut.size())
                        .arg(samples.size())
                        .arg(leftOut.join(QStringLiteral(", ")));
    if (!baselinesLeftOut.isEmpty())
        warnings << QStringLiteral("%1 of %2 baselines were not made: %3.")
                        .arg(baselinesLeftOut.size())
                        .arg(samples.size())
                        .arg(baselinesLeftOut.join(QStringLiteral(", ")));
    // One sample or baseline left out is enough to end with warnings. A selection that was only
    // shortened to the data is noted in the log and does not change the outcome.
    if (!warnings.isEmpty()) return finish(DoneWithWarnings, warnings.join(QLatin1Char(' ')));
    finish(Done);
}

// --- Adjust -------------------------------------------------------------------------------------

PTAdjustSelectionsAction::PTAdjustSelectionsAction(const QString& name)
    : PTCreateSelectionsAction(name)
{
    // Replaces the type that the create step's constructor has already set, before this step's own
    // editor is attached.
    setType(AdjustSelections);
    // The create step's constructor made a create editor and filled the map from it: this kind has
    // its own editor and keys.
    if (QObject* e = editor()) delete e;
    // Without this the keys of the create editor would stay in the map, and writeWithCriteria(),
    // which writes all settings, would save them with the adjust step.
    replaceSettings(QVariantMap());
    attachEditor(QVariantMap());
}

// Shrinks each selection of the group to its longest stretch of points that meet the criteria. A
// selection where no point does, or whose best stretch is too short, is removed from the group
// after the loop. Reading, writing and refusing criteria are inherited from the create step.
void PTAdjustSelectionsAction::execute()
{
    if (failOnRefusedCriteria()) return;
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString groupName = setting("Group").toString();
    DataManager* dm = Session().data();
    QSharedPointer<SelectionGroup> g;
    try {
        g = dm->selectionGroup(groupName);
    } catch (const std::exception& e) {
        OvLog().warning(QStringLiteral("While executing \"%1\", could not find the selection group \"%2\"").arg(name(), groupName));
        OvLog().debugWithOrigin(QStringLiteral("Error in %1: %2").arg(name(), QString::fromUtf8(e.what())), origin);
        return finish(Failed);
    }
    const AutoselectCriteria criteria = criteriaFromVariant(setting("Criteria"));
    // Checked before any selection is touched, so that a criterion without a number leaves the
    // group as it was.
    const QString noValue = criterionWithoutValue(criteria);
    if (!noValue.isEmpty()) {
        OvLog().error(QStringLiteral("The step \"%1\" was not run: its criteria are refused: %2.").arg(name(), noValue));
        return finish(Failed, QStringLiteral("Its criteria are refused: %1.").arg(noValue));
    }
    const auto selections = g->selections();
    const auto inputs = dm->timeSeriesList(TimeSeriesData::tsInput);
    if (selections.isEmpty() || inputs.isEmpty()) {
        const QString why = selections.isEmpty() ? QStringLiteral("the group \"%1\" has no selections").arg(groupName)
                                                 : QStringLiteral("the session has no data to compare with the criteria");
        OvLog().warning(QStringLiteral("The adjust selections step \"%1\" adjusted nothing: %2.").arg(name(), why));
        return finish(DoneWithWarnings, QStringLiteral("Nothing adjusted: %1.").arg(why));
    }
    QList<QSharedPointer<Selection>> removals;
    int adjusted = 0;
    bool warned = false;
    for (const auto& s : selections) {
        if (inputs.isEmpty()) break;
        // The time points come from the first input channel and stand for those of all channels.
        // That is why a criterion's channel has to give the same number of points for the
        // selection, or the step fails.
        const auto timePtr = inputs.first()->extractTime(s);
        const arma::vec t = timePtr ? *timePtr : arma::vec();
        const arma::uword n = t.n_elem;
        if (n == 0) {
            // Nothing to compare: the selection stays as it is.
            OvLog().warning(QStringLiteral("The action \"%1\" left the selection \"%2\" as it is: it holds no data point.")
                                .arg(name(), s->name()));
            warned = true;
            continue;
        }
        arma::vec mask(n, arma::fill::ones);
        for (const AutoselectCriterion* c : criteria) {
            if (!c || !c->isEnabled()) continue;
            QSharedPointer<TimeSeriesData> ch;
            try {
                ch = dm->timeSeries(c->channel(), TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::runtime_error&) {
                OvLog().informationWithOrigin(QStringLiteral("Could not find the channel \"%1\"").arg(c->channel()), origin);
                return finish(Failed);
            }
            const auto v = ch->extractData(s);
            if (!v || v->n_elem != n) {
                OvLog().error(QStringLiteral("The action \"%1\" could not use the channel \"%2\": it is not on the index "
                                             "time.")
                                  .arg(name(), c->channel()));
                return finish(Failed);
            }
            // Non-finite readings are not cleared separately here. A NaN fails only EqualTo, so
            // under the other comparators a missing reading does not split a stretch in two.
            applyCriterion(*c, *v, mask, false);
        }
        if (arma::all(mask == 0)) {
            removals << s;
            continue;
        }
        // A selection that meets the criteria throughout is left as it is and is not tested
        // against "MinDuration", which applies only to what a trim would leave. The same holds
        // when no criterion is enabled.
        if (arma::all(mask == 1)) continue;
        arma::uword bestS = 0, bestE = 0, bestReach = 0;
        for (arma::uword i = 0; i < n;) {
            if (mask[i] != 1) {
                ++i;
                continue;
            }
            arma::uword j = i;
            while (j + 1 < n && mask[j + 1] == 1) ++j;
            // A stretch is taken from the point before its first good one, unless it begins at the
            // first point. For the mask 0 1 1 0 1 1 1 0 the stretches become 0 to 2 and 3 to 6,
            // with reaches of 2 and 3, so the second is chosen.
            const arma::uword st = i > 0 ? i - 1 : 0;
            const arma::uword reach = j - st;
            // The reach counts steps between points, not seconds. Of two equal stretches the
            // earlier stays, because only a larger reach replaces it. A lone good point at index 0
            // has a reach of 0 and is not taken, so both best indexes stay 0.
            if (reach > bestReach) {
                bestReach = reach;
                bestS = st;
                bestE = j;
            }
            i = j + 1;
        }
        // The stretch has to last longer than "MinDuration": with a setting of 5, one of exactly 5
        // s is removed. A stretch without length is removed even when the setting is 0.
        if (t[bestE] - t[bestS] <= setting("MinDuration").toDouble()) {
            removals << s;
            continue;
        }
        // The existing selection is changed in place, so its name and other properties stay. Both
        // new times are data points from inside the old span, so a selection can only shrink.
        s->setStartTimestamp(t[bestS]);
        s->setEndTimestamp(t[bestE]);
        ++adjusted;
    }
    OvLog().information(QStringLiteral("Of %1 selections, %2 were adjusted and %3 were removed.")
                            .arg(selections.size())
                            .arg(adjusted)
                            .arg(removals.size()));
    // Removed together after the loop, so that the group does not change while its selections are
    // being walked.
    if (!removals.isEmpty()) g->removeSelections(removals);
    // Warnings come only from selections without a data point. Trimming or removing selections is
    // the normal work of the step and ends as done.
    finish(warned ? DoneWithWarnings : Done);
}
