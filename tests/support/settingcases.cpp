/*
 * Derives test values for a setting from its declaration: values it has to refuse, values it has
 * to take, and values that change a given one, each with a short label for failure messages. The
 * first two lists follow from the declared kind, bounds, choices and flags and are not checked
 * against the reader, so a test can hold the reader to them. The list of changes does go through
 * the reader, which drops candidates that are refused or read the same as another. Lists, records
 * and dictionaries are handled by recursion into their entry or member declarations.
 */
#include "settingcases.h"

#include "helpers/settingreader.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace settingcases {

namespace {

// This variant is valid and holds a null pointer, unlike a default-built QVariant. The difference
// matters in readAs(), which replaces an invalid variant by the default but passes this one on to
// the reader.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

// A value the declaration takes, for building lists and sets around a refused entry.
QVariant goodValue(const SettingDeclaration& d)
{
    // taken() puts the default first, so the filler is the declared default.
    const QList<Case> ok = taken(d);
    return ok.isEmpty() ? d.defaultValue() : ok.first().value;
}

void add(QList<Case>& cases, const QString& what, const QVariant& value)
{
    cases << Case{what, value};
}

// One step beyond a bound, outside the range: far enough that rounding cannot take it back in.
double beyond(double bound, double direction)
{
    // The step grows with the bound, since adding 1 to a very large double can leave it unchanged.
    // A bound of 10 going up gives 20, and a bound of 0 going down gives -1.
    return bound + direction * std::max(1.0, std::abs(bound));
}

} // namespace

// Each case is meant to be wrong in one respect only, so that a refusal can be put down to its
// label. Lists and dictionaries must have an entry(), which is dereferenced unchecked.
QList<Case> refused(const SettingDeclaration& d)
{
    QList<Case> cases;
    const QVariantMap object{{QStringLiteral("a"), 1}};
    switch (d.kind()) {
    case SettingDeclaration::YesNo:
        add(cases, "a word", "maybe");
        add(cases, "a number other than 0 and 1", 2);
        add(cases, "an empty text", "");
        add(cases, "null", null());
        add(cases, "a list", QVariantList{true});
        add(cases, "an object", object);
        add(cases, "nan", "nan");
        break;
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber:
        add(cases, "a word", "abc");
        add(cases, "a number with a unit", "2 s");
        add(cases, "a decimal comma", "1,5");
        // A number that may be left unset takes these as none.
        if (!d.emptyAllowed() || d.kind() == SettingDeclaration::WholeNumber) {
            // A whole number refuses these even when emptyAllowed() is set. taken() offers them as
            // none for a Number only, so both conditions have to change together.
            add(cases, "an empty text", "");
            add(cases, "null", null());
        }
        add(cases, "true", true);
        add(cases, "a list", QVariantList{1});
        add(cases, "an object", object);
        add(cases, "nan", "nan");
        add(cases, "infinity", "inf");
        // An infinite bound is no bound and has no outside. An excluded bound is itself the
        // nearest refused value: an excluded minimum of 0 gives 0, an included one gives -1.
        if (std::isfinite(d.minimum()))
            add(cases, "below the range", d.minimumExcluded() ? d.minimum() : beyond(d.minimum(), -1));
        if (std::isfinite(d.maximum()))
            add(cases, "above the range", d.maximumExcluded() ? d.maximum() : beyond(d.maximum(), +1));
        if (d.kind() == SettingDeclaration::WholeNumber) {
            const double inside = std::isfinite(d.minimum()) ? d.minimum() + 0.5 : 0.5;
            // The fraction has to lie inside the range, or it would be refused for its size
            // instead. A minimum of 3 gives 3.5, which is left out when the maximum is 3.
            if (inside < d.maximum()) add(cases, "a fraction", inside);
        }
        break;
    case SettingDeclaration::Choice:
        add(cases, "a word that is no choice", "Nope99");
        if (!d.emptyAllowed()) add(cases, "an empty text", "");
        add(cases, "null", null());
        add(cases, "a number", 5);
        // A choice may be given by its code but not by its position in the list, so 0 is a wrong
        // value only while no choice has that code.
        if (!d.codes().contains(0)) add(cases, "the place of the first choice", 0);
        add(cases, "true", true);
        add(cases, "a list", QVariantList{d.choices().value(0)});
        add(cases, "an object", object);
        if (!d.choiceIgnoresCase())
            for (const QString& c : d.choices()) {
                // A choice already in that case is skipped, as it would be the valid word itself:
                // "RGB" yields only "rgb".
                if (c.toUpper() != c) add(cases, QStringLiteral("\"%1\" upper case").arg(c), c.toUpper());
                if (c.toLower() != c) add(cases, QStringLiteral("\"%1\" lower case").arg(c), c.toLower());
            }
        break;
    case SettingDeclaration::Channel:
    case SettingDeclaration::Group:
    case SettingDeclaration::Material:
    case SettingDeclaration::Text:
        add(cases, "a number", 5);
        add(cases, "true", true);
        add(cases, "null", null());
        add(cases, "a list", QVariantList{QStringLiteral("x")});
        add(cases, "an object", object);
        if (!d.emptyAllowed()) add(cases, "an empty text", "");
        break;
    case SettingDeclaration::List: {
        if (d.singleAllowed()) {
            // One entry alone is a list of it: what its entry refuses, it refuses.
            // (An entry refused for being a list is a list of one here.)
            for (const Case& c : refused(*d.entry()))
                if (c.value.userType() != QMetaType::QVariantList)
                    add(cases, QStringLiteral("one entry that is %1").arg(c.what), c.value);
        } else {
            add(cases, "a text", "x");
            add(cases, "a number", 5);
            add(cases, "null", null());
            add(cases, "an object", object);
        }
        const QList<Case> wrongEntries = refused(*d.entry());
        for (const Case& c : wrongEntries) {
            // The wrong entry comes last, after just enough good ones to reach the least length,
            // so the list is not refused for being short. A minimum of 3 gives two good entries
            // and the wrong one; a minimum of 0 gives the wrong one alone.
            QVariantList entries;
            for (int i = 0; i < std::max(1, d.minimumEntries()) - 1; ++i) entries << goodValue(*d.entry());
            entries << c.value;
            if (entries.size() <= d.maximumEntries()) add(cases, QStringLiteral("a list with %1").arg(c.what), entries);
        }
        if (d.minimumEntries() > 0) add(cases, "too few entries", QVariantList());
        // The loop makes one entry more than allowed, five for a maximum of 4. Maximums of 1000
        // and up are skipped, which keeps the list from growing huge.
        if (d.maximumEntries() < 1000) {
            QVariantList many;
            for (int i = 0; i <= d.maximumEntries(); ++i) many << goodValue(*d.entry());
            add(cases, "too many entries", many);
        }
        break;
    }
    case SettingDeclaration::Record:
        add(cases, "a text", "x");
        add(cases, "a number", 5);
        add(cases, "null", null());
        add(cases, "a list", QVariantList{1});
        for (const SettingDeclaration& m : d.members())
            for (const Case& c : refused(m)) {
                // The other members keep their defaults, so only the replaced one gives a reason
                // to refuse the record.
                QVariantMap record = d.defaultValue().toMap();
                record.insert(m.key(), c.value);
                add(cases, QStringLiteral("\"%1\" %2").arg(m.key(), c.what), record);
            }
        break;
    case SettingDeclaration::Dictionary:
        add(cases, "a text", "x");
        add(cases, "a number", 5);
        add(cases, "null", null());
        add(cases, "a list", QVariantList{1});
        for (const Case& c : refused(*d.entry()))
            add(cases, QStringLiteral("an entry that is %1").arg(c.what), QVariantMap{{QStringLiteral("Entry"), c.value}});
        break;
    }
    return cases;
}

// The default has to stay first, because goodValue() takes the first case as its filler.
QList<Case> taken(const SettingDeclaration& d)
{
    QList<Case> cases;
    add(cases, "its default", d.defaultValue());
    switch (d.kind()) {
    case SettingDeclaration::YesNo:
        add(cases, "true", true);
        add(cases, "false", false);
        add(cases, "\"yes\"", "yes");
        add(cases, "\"off\"", "off");
        break;
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber:
        if (std::isfinite(d.minimum()) && !d.minimumExcluded()) add(cases, "its least value", d.minimum());
        if (std::isfinite(d.maximum()) && !d.maximumExcluded()) add(cases, "its greatest value", d.maximum());
        // (None has no text of its own but the empty one.)
        if (!std::isnan(d.defaultValue().toDouble()))
            add(cases, "its default as a text", SettingReader::shown(d.defaultValue()));
        if (d.kind() == SettingDeclaration::Number && d.emptyAllowed()) {
            add(cases, "none (null)", null());
            add(cases, "none (an empty text)", "");
        }
        break;
    case SettingDeclaration::Choice: {
        for (const QString& c : d.choices()) add(cases, QStringLiteral("the choice \"%1\"").arg(c), c);
        for (int c : d.codes()) add(cases, QStringLiteral("the code %1").arg(c), c);
        // The local copy lets both iterators of the loop below belong to the same map. Only the
        // old words are offered; the words they map to are not looked at.
        const QMap<QString, QString> earlier = d.earlierWords();
        for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it)
            add(cases, QStringLiteral("the earlier word \"%1\"").arg(it.key()), it.key());
        break;
    }
    // Names, texts, lists, records and dictionaries have no further value that follows from the
    // declaration, so their default stands alone.
    default:
        break;
    }
    // A default that is no value of its own kind is the declaration's mistake: the table shows it.
    return cases;
}

namespace {

// The value as the declaration reads it; invalid where it refuses it.
QVariant readAs(const SettingDeclaration& d, const QVariant& value)
{
    const QString key = d.key().isEmpty() ? QStringLiteral("value") : d.key();
    const SettingDeclarations one{d.renamed(key)};
    // An invalid value means "start from the default". changes() relies on this for dictionary
    // entries and for record members that are absent.
    const SettingReading reading = one.read({{key, value.isValid() ? value : d.defaultValue()}});
    return reading.refused() ? QVariant() : reading.values.value(key);
}

// Returns a reference into `names` or to a static empty list, so the result must not outlive the
// caller's `names`. Free texts borrow the channel names.
const QStringList& namesOf(SettingDeclaration::Kind kind, const Names& names)
{
    static const QStringList none;
    switch (kind) {
    case SettingDeclaration::Channel:
    case SettingDeclaration::Text:
        return names.channels;
    case SettingDeclaration::Group:
        return names.groups;
    case SettingDeclaration::Material:
        return names.materials;
    default:
        return none;
    }
}

// A number beside `from` inside the range: twice it, or one more, or the middle of the range.
QVariant besides(const SettingDeclaration& d, double from)
{
    const bool whole = d.kind() == SettingDeclaration::WholeNumber;
    const auto inside = [&d](double x) {
        return std::isfinite(x) && (x > d.minimum() || (x == d.minimum() && !d.minimumExcluded())) &&
               (x < d.maximum() || (x == d.maximum() && !d.maximumExcluded()));
    };
    // The first candidate that differs and fits wins. In a range of 0 to 10, 4 gives 8, while 8
    // gives 9 because 16 is outside. With an infinite bound the middle is not finite and inside()
    // rejects it. When nothing fits, the result is an invalid variant.
    for (double x : {from * 2, from + 1, from - 1, (d.minimum() + d.maximum()) / 2})
        if (x != from && inside(x)) return whole ? QVariant(int(std::lround(x))) : QVariant(x);
    return QVariant();
}

} // namespace

// Values are compared as the declaration reads them, not as they are written: once false is kept,
// another spelling that reads as false is dropped. The case holds the value as offered, not its
// reading. An invalid `from` stands for the default.
QList<Case> changes(const SettingDeclaration& d, const QVariant& from, const Names& names)
{
    const QVariant was = readAs(d, from);
    QList<Case> cases;
    QList<QVariant> read;
    const auto offer = [&](const QString& what, const QVariant& value) {
        const QVariant as = readAs(d, value);
        if (!as.isValid() || as == was || read.contains(as)) return;
        read << as;
        add(cases, what, value);
    };
    switch (d.kind()) {
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber:
        for (const Case& c : taken(d)) offer(c.what, c.value);
        // Reached when every taken value reads like the present one or is refused. An invalid
        // result from besides() is then harmless: it reads as the default, which offer() has just
        // turned down.
        if (cases.isEmpty() && std::isfinite(was.toDouble())) offer("a value beside it", besides(d, was.toDouble()));
        break;
    case SettingDeclaration::Channel:
    case SettingDeclaration::Group:
    case SettingDeclaration::Material:
    case SettingDeclaration::Text:
        for (const QString& name : namesOf(d.kind(), names)) {
            // Counts the cases kept, not the names tried, so the present name does not use up a
            // place: from A, the names A, B and C give B and C.
            if (cases.size() == 2) break;
            offer(QStringLiteral("\"%1\"").arg(name), name);
        }
        if (d.emptyAllowed()) offer("none (an empty text)", "");
        break;
    case SettingDeclaration::List: {
        const SettingDeclaration& entry = *d.entry();
        QVariantList entries;
        // Aims at two names, fewer if the maximum is lower and more if the minimum is higher:
        // limits of 0 to 5 give two, a minimum of 3 gives three. Good values fill up to the
        // minimum when the names run out.
        for (const QString& name : namesOf(entry.kind(), names))
            if (entries.size() < std::max(d.minimumEntries(), std::min(2, d.maximumEntries()))) entries << name;
        while (entries.size() < d.minimumEntries()) entries << goodValue(entry);
        // Without names and without a minimum the list would still be empty, so one good entry is
        // added where the maximum permits any.
        if (entries.isEmpty() && d.maximumEntries() > 0) entries << goodValue(entry);
        offer(QStringLiteral("the list %1").arg(shown(entries)), entries);
        break;
    }
    case SettingDeclaration::Record: {
        // Each case alters one member and keeps the others as they were read. The whole record is
        // then read again by offer(), so a change that the record refuses is dropped.
        const QVariantMap record = was.toMap();
        for (const SettingDeclaration& m : d.members())
            for (const Case& c : changes(m, record.value(m.key()), names)) {
                QVariantMap changed = record;
                changed.insert(m.key(), c.value);
                offer(QStringLiteral("\"%1\" %2").arg(m.key(), c.what), changed);
            }
        break;
    }
    case SettingDeclaration::Dictionary: {
        const QStringList& keys = namesOf(d.keyKind(), names);
        // Entries that differ from the entry's default are preferred; the taken values serve when
        // there are none. At most two keys and two values are combined, giving up to four
        // dictionaries of one entry, and none when the key kind has no names.
        const QList<Case> values = changes(*d.entry(), QVariant(), names);
        const QList<Case> entries = values.isEmpty() ? taken(*d.entry()) : values;
        for (int i = 0; i < std::min<int>(2, keys.size()); ++i)
            for (int j = 0; j < std::min<int>(2, entries.size()); ++j)
                offer(QStringLiteral("{\"%1\": %2}").arg(keys.at(i), shown(entries.at(j).value)),
                      QVariantMap{{keys.at(i), entries.at(j).value}});
        break;
    }
    default:
        for (const Case& c : taken(d)) offer(c.what, c.value);
        break;
    }
    return cases;
}

// Long keys lose their middle character ("width" becomes "with"), keys of two to four characters
// have the last two swapped ("gain" becomes "gani"), and a single character is doubled.
QString misspelt(const QString& key)
{
    if (key.size() >= 5) return key.left(key.size() / 2) + key.mid(key.size() / 2 + 1);
    if (key.size() >= 2) return key.left(key.size() - 2) + key.at(key.size() - 1) + key.at(key.size() - 2);
    return key + key;
}

QString shown(const QVariant& value)
{
    return SettingReader::shown(value);
}

} // namespace settingcases
