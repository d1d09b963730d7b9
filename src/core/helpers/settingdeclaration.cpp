/*
 * Describes settings by kind, default and limits, and turns loosely typed values into checked ones
 * of the declared kind. The recursive SettingDeclared::read() does the checking and collects its
 * complaints in a SettingReading instead of stopping at the first. A SettingDeclarations set
 * applies it to a whole map, or to one setting through value(), which throws SettingRefused. The
 * typed getters first compare the declared kind and then go through value(); those for channels
 * and groups also look the name up in the session. Reads that contradict the declarations are
 * logged and kept in a process-wide list behind a mutex.
 */
#include "helpers/settingdeclaration.h"

#include "datamanager/datamanager.h"
#include "helpers/settingreader.h"
#include "log/log.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace {

// Byte arrays count as text too, so both pass the text branches of read() and are turned into a
// QString there.
bool isTextValue(const QVariant& value)
{
    return value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray;
}

bool isMapValue(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantMap || value.userType() == QMetaType::QVariantHash;
}

// A QStringList is accepted beside a QVariantList because toList() converts it to one.
bool isListValue(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

QString bound(double x)
{
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items) quoted << QStringLiteral("\"%1\"").arg(item);
    return quoted.join(QStringLiteral(", "));
}

// The reason continues the words "which ...", so callers pass a phrase that starts with a verb,
// such as "is no number". The three texts are put in by one arg() call, so a "%3" inside the shown
// value is not replaced in turn.
QString clause(const QString& key, const QVariant& value, const QString& why)
{
    return QStringLiteral("the setting \"%1\" is \"%2\", which %3").arg(key, SettingReader::shown(value), why);
}

QString withUnit(const QString& text, const QString& unit)
{
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

// "from 0 to 100 wt %", "of at least 0 s", "above 0", "of at most 5000 Ma"
QString rangeText(const SettingDeclaration& d)
{
    // An infinite limit stands for an open end and is not mentioned.
    const bool low = std::isfinite(d.minimum());
    const bool high = std::isfinite(d.maximum());
    if (low && high && !d.minimumExcluded() && !d.maximumExcluded())
        return withUnit(QStringLiteral("from %1 to %2").arg(bound(d.minimum()), bound(d.maximum())), d.unit());
    // Here an end is open or excluded, so each finite one is worded by itself: a minimum of 0
    // excluded and a maximum of 10 included give "above 0 and at most 10".
    QStringList parts;
    if (low)
        parts << (d.minimumExcluded() ? QStringLiteral("above %1") : QStringLiteral("at least %1")).arg(bound(d.minimum()));
    if (high)
        parts << (d.maximumExcluded() ? QStringLiteral("below %1") : QStringLiteral("at most %1")).arg(bound(d.maximum()));
    return withUnit(parts.join(QStringLiteral(" and ")), d.unit());
}

// Whether a value read is the declaration's default read the same way.
bool sameAsDefault(const SettingDeclaration& d, const QVariant& value)
{
    // Complaints about the default itself are of no interest to the caller and end here. Both
    // sides are compared after reading, so a default stored as int 5 for a Number is compared as
    // the double that read() returns. A refused value is invalid and does not count as the
    // default.
    SettingReading ignored;
    return value.isValid() && SettingDeclared::read(d, d.defaultValue(), QString(), ignored) == value;
}

// The comparisons are negated rather than reversed so that NaN, for which they are all false, is
// out of range even when both limits are infinite.
bool inRange(const SettingDeclaration& d, double x)
{
    if (d.minimumExcluded() ? !(x > d.minimum()) : !(x >= d.minimum())) return false;
    if (d.maximumExcluded() ? !(x < d.maximum()) : !(x <= d.maximum())) return false;
    return true;
}

// A key no declaration has, quoted with where it lies and the key it is likely meant to be: the slip
// is judged on the key alone, wherever it lies.
QString unknownKey(const QString& path, const QString& key, const QStringList& declared)
{
    // The suggestion repeats the path of the unknown key, so the reader sees the full name to
    // write. An empty answer means that no declared key is close enough.
    const QString meant = SettingReader::keyMeant(key, declared);
    return meant.isEmpty() ? QStringLiteral("\"%1%2\"").arg(path, key)
                           : QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)").arg(path, key, meant);
}

// Words for the sentences built by wanted() and read(). They differ from kindName(), which calls a
// Group "group" and not "selection group".
QString nameOfKind(SettingDeclaration::Kind kind)
{
    switch (kind) {
    case SettingDeclaration::Channel: return QStringLiteral("channel");
    case SettingDeclaration::Group: return QStringLiteral("selection group");
    case SettingDeclaration::Material: return QStringLiteral("reference material");
    default: return QStringLiteral("text");
    }
}

} // namespace

// --- SettingDeclaration ------------------------------------------------------------------------------

SettingDeclaration SettingDeclaration::yesNo(const QString& key, bool byDefault)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = YesNo;
    d.m_default = byDefault;
    return d;
}

// Both limits are part of the range until excludingMinimum() or excludingMaximum() is called on
// the result. The default is stored as given and is first checked when it is read.
SettingDeclaration SettingDeclaration::number(const QString& key, double byDefault, double minimum, double maximum,
                                              const QString& unit)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = Number;
    d.m_default = byDefault;
    d.m_minimum = minimum;
    d.m_maximum = maximum;
    d.m_unit = unit;
    return d;
}

SettingDeclaration SettingDeclaration::wholeNumber(const QString& key, int byDefault, int minimum, int maximum,
                                                   const QString& unit)
{
    SettingDeclaration d = number(key, byDefault, minimum, maximum, unit);
    d.m_kind = WholeNumber;
    // number() has stored the default as a double; it is set again so that the variant holds an
    // int, as read() returns for this kind.
    d.m_default = byDefault;
    return d;
}

// Codes, earlier words and case folding are added by the chained setters. The default is not
// compared with the choices here; value() refuses a default that fits none of them.
SettingDeclaration SettingDeclaration::choice(const QString& key, const QStringList& choices, const QString& byDefault)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = Choice;
    d.m_choices = choices;
    d.m_default = byDefault;
    return d;
}


// A channel is stored like a text; the kind changes the wording of refusals and which getters
// accept it. Whether the session holds the channel is not checked on reading but in
// SettingDeclarations::channel().
SettingDeclaration SettingDeclaration::channel(const QString& key, const QString& byDefault)
{
    SettingDeclaration d = text(key, byDefault);
    d.m_kind = Channel;
    return d;
}

// Reading checks the name only as text; SettingDeclarations::group() is what looks it up in the
// session.
SettingDeclaration SettingDeclaration::group(const QString& key, const QString& byDefault)
{
    SettingDeclaration d = text(key, byDefault);
    d.m_kind = Group;
    return d;
}

// read() treats this as a name that must not be blank, and the name is fetched through
// SettingDeclarations::text().
SettingDeclaration SettingDeclaration::material(const QString& key, const QString& byDefault)
{
    SettingDeclaration d = text(key, byDefault);
    d.m_kind = Material;
    return d;
}

SettingDeclaration SettingDeclaration::text(const QString& key, const QString& byDefault)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = Text;
    d.m_default = byDefault;
    return d;
}

SettingDeclaration SettingDeclaration::list(const QString& key, const SettingDeclaration& entry,
                                            const QVariantList& byDefault)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = List;
    // The entry is copied into a shared constant object. Copies of this declaration, such as those
    // renamed() makes, point to the same entry, which is why it must not change afterwards.
    d.m_entry = QSharedPointer<const SettingDeclaration>::create(entry);
    d.m_default = byDefault;
    return d;
}

SettingDeclaration SettingDeclaration::record(const QString& key, const QList<SettingDeclaration>& members)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = Record;
    d.m_members = members;
    QVariantMap defaults;
    // The default of a record is put together from its members, nested records included, so it
    // needs no argument of its own and cannot differ from theirs.
    for (const SettingDeclaration& m : members) defaults.insert(m.key(), m.defaultValue());
    d.m_default = defaults;
    return d;
}

// Unlike a record, a dictionary takes names that are not known beforehand, and all its values
// follow the one entry declaration. Of a name itself, read() asks only that it is not blank.
SettingDeclaration SettingDeclaration::dictionary(const QString& key, Kind keyKind, const SettingDeclaration& entry,
                                                  const QVariantMap& byDefault)
{
    SettingDeclaration d;
    d.m_key = key;
    d.m_kind = Dictionary;
    d.m_keyKind = keyKind;
    d.m_entry = QSharedPointer<const SettingDeclaration>::create(entry);
    d.m_default = byDefault;
    return d;
}

// Derives a declaration from nothing but a default value, going down into lists and maps. Such a
// declaration is lenient: numbers have no limits, and texts may be empty.
SettingDeclaration SettingDeclaration::ofDefault(const QString& key, const QVariant& byDefault)
{
    switch (byDefault.userType()) {
    case QMetaType::Bool: return yesNo(key, byDefault.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double inf = std::numeric_limits<double>::infinity();
        SettingDeclaration d = number(key, byDefault.toDouble(), -inf, inf);
        // number() was given a double; this puts back the default in its own type. An integer
        // default still declares a Number and not a WholeNumber, so a default of 1 does not rule
        // out 2.5.
        d.m_default = byDefault;
        return d;
    }
    default: break;
    }
    if (isListValue(byDefault)) {
        const QVariantList entries = byDefault.toList();
        // The first entry alone decides the kind of all entries: the list (1, 2.5) declares
        // numbers. An empty list tells nothing about its entries, so they are taken as texts that
        // may be empty.
        SettingDeclaration entry = entries.isEmpty() ? text(QString()).orEmpty() : ofDefault(QString(), entries.first());
        return list(key, entry, entries);
    }
    if (isMapValue(byDefault)) {
        QList<SettingDeclaration> members;
        const QVariantMap map = byDefault.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) members << ofDefault(it.key(), it.value());
        return record(key, members);
    }
    // Types not handled above, an invalid variant among them, are declared as text with whatever
    // toString() makes of them.
    return text(key, byDefault.toString()).orEmpty();
}

// What empty means depends on the kind: a Number may be unset and is then read as NaN, while a
// Choice or a text kind passes the empty text through. Like the other setters this returns the
// object it was called on, so a chain on a temporary has to be copied within the same expression.
SettingDeclaration& SettingDeclaration::orEmpty()
{
    m_emptyAllowed = true;
    return *this;
}

// This does not change how the value is read. It makes the readers list the setting in heldOnly
// when its value is refused or differs from the default.
SettingDeclaration& SettingDeclaration::heldOnly()
{
    m_heldOnly = true;
    return *this;
}

// A value that is no list is then read as a list of one, so 5 gives (5).
SettingDeclaration& SettingDeclaration::orSingle()
{
    m_single = true;
    return *this;
}

// Both counts are allowed themselves: with 2 and 4, a list of 1 or 5 entries is refused. They
// apply to values given as lists; a lone value let in by orSingle() is returned before the counts
// are compared.
SettingDeclaration& SettingDeclaration::withEntries(int minimum, int maximum)
{
    m_minimumEntries = minimum;
    m_maximumEntries = maximum;
    return *this;
}

// Turns "at least" into "above", in the check as well as in the messages: with a minimum of 0, the
// value 0 is then refused.
SettingDeclaration& SettingDeclaration::excludingMinimum()
{
    m_minimumExcluded = true;
    return *this;
}

SettingDeclaration& SettingDeclaration::excludingMaximum()
{
    m_maximumExcluded = true;
    return *this;
}

// Codes are matched to choices by place, so their order must follow that of the choices. With the
// codes 10 and 20 the number 20 is read as the second choice.
SettingDeclaration& SettingDeclaration::withCodes(const QList<int>& codes)
{
    m_codes = codes;
    return *this;
}

// Applies to the choices and to the earlier words. The value read is the declared spelling and not
// the one given, so later comparisons can stay exact.
SettingDeclaration& SettingDeclaration::ignoringCase()
{
    m_ignoreCase = true;
    return *this;
}

// The choice is returned as it stands when the word is met, without a look at the list of choices,
// so it has to be spelled like one of them. Adding a word a second time replaces its choice.
SettingDeclaration& SettingDeclaration::alsoReading(const QString& word, const QString& choice)
{
    m_earlierWords.insert(word, choice);
    return *this;
}

// The pointer leads into this declaration's own list and is good only as long as the declaration
// lives unchanged. It is null for a key that no member has.
const SettingDeclaration* SettingDeclaration::member(const QString& key) const
{
    for (const SettingDeclaration& m : m_members)
        if (m.key() == key) return &m;
    return nullptr;
}

// Lets read() give a list or dictionary entry its place or name as key, so that a refusal can say
// where the value lies. The shared entry declaration itself stays as it is.
SettingDeclaration SettingDeclaration::renamed(const QString& key) const
{
    SettingDeclaration d = *this;
    d.m_key = key;
    return d;
}

// These are the kinds that read() returns as a QString, and the same five that
// SettingDeclarations::text() accepts.
bool SettingDeclaration::isTextKind(Kind kind)
{
    return kind == Choice || kind == Channel || kind == Group || kind == Material || kind == Text;
}

QString SettingDeclaration::kindName(Kind kind)
{
    // Without a default label a compiler can warn when a new kind is added and has no name here.
    // The empty return below is left for values outside the enumeration.
    switch (kind) {
    case YesNo: return QStringLiteral("yes/no");
    case Number: return QStringLiteral("number");
    case WholeNumber: return QStringLiteral("whole number");
    case Choice: return QStringLiteral("choice");
    case Channel: return QStringLiteral("channel");
    case Group: return QStringLiteral("group");
    case Material: return QStringLiteral("reference material");
    case Text: return QStringLiteral("text");
    case List: return QStringLiteral("list");
    case Record: return QStringLiteral("set of settings");
    case Dictionary: return QStringLiteral("set of named entries");
    }
    return QString();
}

// Words a valid value as a phrase that fits into a longer sentence. A list asks its entry in turn:
// entries from 0 to 1 without a unit give "a list of a number from 0 to 1".
QString SettingDeclaration::wanted() const
{
    switch (m_kind) {
    case YesNo: return QStringLiteral("a yes/no value (%1)").arg(SettingReader::yesNoWords());
    case Number: {
        const QString range = rangeText(*this);
        const QString number =
            range.isEmpty() ? withUnit(QStringLiteral("a number"), m_unit) : QStringLiteral("a number ") + range;
        return m_emptyAllowed ? number + QStringLiteral(", or none") : number;
    }
    case WholeNumber: {
        const QString range = rangeText(*this);
        return range.isEmpty() ? QStringLiteral("a whole number") : QStringLiteral("a whole number ") + range;
    }
    case Choice: {
        QString codes;
        // The codes are named only if there are some, in the order of the choices they stand for.
        for (int c : m_codes) codes += (codes.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(c);
        return m_codes.isEmpty() ? QStringLiteral("one of %1").arg(quotedList(m_choices))
                                 : QStringLiteral("one of %1 or its code (%2)").arg(quotedList(m_choices), codes);
    }
    case Channel:
    case Group:
    case Material: return QStringLiteral("the name of a %1").arg(nameOfKind(m_kind));
    case Text: return QStringLiteral("a text");
    case List: return QStringLiteral("a list of %1").arg(m_entry ? m_entry->wanted() : QString());
    case Record:
    case Dictionary: return QStringLiteral("a set of settings");
    }
    return QString();
}

// --- Reading ----------------------------------------------------------------------------------------

QVariant SettingDeclared::read(const SettingDeclaration& d, const QVariant& value, const QString& path,
                               SettingReading& into)
{
    // The path carries its own closing slash, so "limits/" and "low" make "limits/low", and an
    // empty path leaves the bare key.
    const QString key = path + d.key();
    // A refusal is recorded and an invalid variant returned. Callers that need to know whether
    // reading failed compare the number of refusals before and after, which also covers failures
    // deeper down.
    const auto refuse = [&](const QString& why) {
        into.refusals << clause(key, value, why);
        return QVariant();
    };
    switch (d.kind()) {
    case SettingDeclaration::YesNo: {
        bool ok = false;
        const bool read = SettingReader::yesNo(value, &ok);
        if (!ok) return refuse(QStringLiteral("is no yes/no value (%1)").arg(SettingReader::yesNoWords()));
        return read;
    }
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber: {
        // A number that may be left unset: nothing given, an empty text or NaN is none.
        if (d.kind() == SettingDeclaration::Number && d.emptyAllowed() &&
            (!value.isValid() || value.isNull() || (isTextValue(value) && value.toString().trimmed().isEmpty()) ||
             (value.userType() == QMetaType::Double && std::isnan(value.toDouble()))))
            return std::numeric_limits<double>::quiet_NaN();
        bool ok = false;
        const double x = SettingReader::number(value, &ok);
        const bool whole = d.kind() == SettingDeclaration::WholeNumber;
        if (!ok) return refuse(whole ? QStringLiteral("is no whole number") : QStringLiteral("is no number"));
        // NaN differs from its own floor and is refused here. Infinity equals its floor and is
        // caught by the second test. That test also keeps the later cast to int within what an int
        // holds; it allows −2147483647 but not −2147483648.
        if (whole && (x != std::floor(x) || std::abs(x) > double(std::numeric_limits<int>::max())))
            return refuse(QStringLiteral("is no whole number"));
        // The range is compared on the double, before a whole number is converted.
        if (!inRange(d, x)) return refuse(QStringLiteral("is outside its range (%1)").arg(rangeText(d)));
        if (whole) return int(x);
        return x;
    }
    case SettingDeclaration::Choice: {
        // Yes/no values are kept away from the codes so that true is not taken for code 1.
        if (!d.codes().isEmpty() && value.userType() != QMetaType::Bool) {
            bool ok = false;
            const double x = SettingReader::number(value, &ok);
            // Only real numbers are matched with codes; a text such as "2" goes on to the words
            // below. The loop ends with the shorter list, so a code without a choice is passed
            // over.
            if (ok && !isTextValue(value))
                for (int i = 0; i < d.codes().size() && i < d.choices().size(); ++i)
                    if (x == d.codes().at(i)) return d.choices().at(i);
        }
        // A number that matched no code ends here as well.
        if (!isTextValue(value))
            return refuse(QStringLiteral("is none of its choices (%1)").arg(quotedList(d.choices())));
        const QString text = value.toString();
        if (text.isEmpty() && d.emptyAllowed()) return text;
        // The choices are tried in their declared order and come before the earlier words, so a
        // word that is in both keeps its present meaning.
        for (const QString& c : d.choices())
            if (c == text || (d.choiceIgnoresCase() && c.compare(text, Qt::CaseInsensitive) == 0)) return c;
        const QMap<QString, QString> earlier = d.earlierWords();
        for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it)
            if (it.key() == text || (d.choiceIgnoresCase() && it.key().compare(text, Qt::CaseInsensitive) == 0))
                return it.value();
        return refuse(QStringLiteral("is none of its choices (%1)").arg(quotedList(d.choices())));
    }
    case SettingDeclaration::Channel:
    case SettingDeclaration::Group:
    case SettingDeclaration::Material:
    case SettingDeclaration::Text: {
        const bool isName = d.kind() != SettingDeclaration::Text;
        if (!isTextValue(value))
            return refuse(isName ? QStringLiteral("is no name of a %1").arg(nameOfKind(d.kind())) : QStringLiteral("is no text"));
        const QString text = value.toString();
        // Blanks are trimmed for this test only. The text is returned with them, since a name has
        // to match exactly later on.
        if (text.trimmed().isEmpty() && !d.emptyAllowed())
            return refuse(isName ? QStringLiteral("names no %1").arg(nameOfKind(d.kind())) : QStringLiteral("is empty"));
        return text;
    }
    case SettingDeclaration::List: {
        if (!isListValue(value) && !d.singleAllowed()) return refuse(QStringLiteral("is no list"));
        // One entry alone is read under the setting's own key.
        if (!isListValue(value)) {
            const int before = into.refusals.size();
            // The entry takes over the key and path of the list, so a refusal names the setting
            // itself and not an entry "1" that the user never wrote.
            const QVariant one = SettingDeclared::read(d.entry()->renamed(d.key()), value, path, into);
            if (into.refusals.size() != before) return QVariant();
            return QVariantList{one};
        }
        // A wrong number of entries is reported alone, before the entries are read.
        const QVariantList entries = value.toList();
        const QString count = entries.size() == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries.size());
        if (entries.size() < d.minimumEntries())
            return refuse(QStringLiteral("has %1, fewer than %2").arg(count).arg(d.minimumEntries()));
        if (entries.size() > d.maximumEntries())
            return refuse(QStringLiteral("has %1, more than %2").arg(count).arg(d.maximumEntries()));
        const int before = into.refusals.size();
        QVariantList read;
        // An entry is named by its place, counted from 1.
        for (int i = 0; i < entries.size(); ++i)
            read << SettingDeclared::read(d.entry()->renamed(QString::number(i + 1)), entries.at(i), key + QLatin1Char('/'), into);
        // The loop goes on after a bad entry so that one pass reports them all. The list is then
        // dropped as a whole, as a shorter one would shift the places.
        if (into.refusals.size() != before) return QVariant();
        return read;
    }
    case SettingDeclaration::Record: {
        if (!isMapValue(value)) return refuse(QStringLiteral("is no set of settings"));
        const QVariantMap given = value.toMap();
        QStringList known;
        for (const SettingDeclaration& m : d.members()) known << m.key();
        const int before = into.refusals.size();
        QVariantMap read;
        for (const SettingDeclaration& m : d.members()) {
            const auto it = given.constFind(m.key());
            if (it == given.constEnd()) {
                // A missing member gets its default as declared, without being read, so a partly
                // given record comes out complete.
                read.insert(m.key(), m.defaultValue());
                continue;
            }
            const QVariant one = SettingDeclared::read(m, it.value(), key + QLatin1Char('/'), into);
            read.insert(m.key(), one);
            // A refused member is an invalid variant and therefore counts as different from the
            // default, so it is named here as well as among the refusals.
            if (m.isHeldOnly() && !sameAsDefault(m, one)) into.heldOnly << QStringLiteral("\"%1/%2\"").arg(key, m.key());
        }
        // Unknown keys are reported but do not make the record fail; they are simply absent from
        // the result.
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            if (!d.member(it.key())) into.unknown << unknownKey(key + QLatin1Char('/'), it.key(), known);
        if (into.refusals.size() != before) return QVariant();
        return read;
    }
    case SettingDeclaration::Dictionary: {
        if (!isMapValue(value)) return refuse(QStringLiteral("is no set of settings"));
        const QVariantMap given = value.toMap();
        const int before = into.refusals.size();
        QVariantMap read;
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            // A blank name could not be told apart in a message, so the dictionary is named
            // instead and the remaining entries are still read.
            if (it.key().trimmed().isEmpty()) {
                into.refusals << QStringLiteral("the setting \"%1\" has an entry without a name").arg(key);
                continue;
            }
            read.insert(it.key(), SettingDeclared::read(d.entry()->renamed(it.key()), it.value(), key + QLatin1Char('/'), into));
        }
        if (into.refusals.size() != before) return QVariant();
        return read;
    }
    }
    return QVariant();
}

// Reads a value typed as text with the same rules as one from a map. The refusal pointer may be
// null; if given, it is emptied first, so a text in it afterwards means failure.
QVariant SettingDeclared::fromText(const SettingDeclaration& d, const QString& text, QString* refusal)
{
    if (refusal) refusal->clear();
    // The kinds that hold several values are turned away before reading, with an explanation of
    // where they can be changed.
    if (d.kind() == SettingDeclaration::List || d.kind() == SettingDeclaration::Record ||
        d.kind() == SettingDeclaration::Dictionary) {
        if (refusal)
            *refusal = QStringLiteral("The setting \"%1\" holds a set of values, which a text cannot give: change it in "
                                      "the template file or from a script.")
                           .arg(d.key());
        return QVariant();
    }
    SettingReading reading;
    const QVariant value = read(d, text, QString(), reading);
    if (reading.refused()) {
        if (refusal) *refusal = SettingReader::sentence(reading.refusals);
        return QVariant();
    }
    return value;
}

// --- SettingDeclarations ----------------------------------------------------------------------------

SettingDeclarations::SettingDeclarations(std::initializer_list<SettingDeclaration> declarations)
{
    // Going through declare() keeps keys unique: of two declarations with the same key the later
    // one stays.
    for (const SettingDeclaration& d : declarations) declare(d);
}

SettingDeclarations::SettingDeclarations(const QList<SettingDeclaration>& declarations)
{
    for (const SettingDeclaration& d : declarations) declare(d);
}

// A declaration with a known key replaces the old one in its place. Declaring A, B and then a new
// A leaves the order A, B, with the new A.
void SettingDeclarations::declare(const SettingDeclaration& declaration)
{
    for (SettingDeclaration& d : m_declarations)
        if (d.key() == declaration.key()) {
            d = declaration;
            return;
        }
    m_declarations << declaration;
}

// Where both sets have a key, the declaration of the set passed in wins.
void SettingDeclarations::declare(const SettingDeclarations& declarations)
{
    for (const SettingDeclaration& d : declarations.m_declarations) declare(d);
}

// Keys are compared exactly, case included. The pointer leads into the list, so it must not be
// kept across a later declare().
const SettingDeclaration* SettingDeclarations::find(const QString& key) const
{
    for (const SettingDeclaration& d : m_declarations)
        if (d.key() == key) return &d;
    return nullptr;
}

QStringList SettingDeclarations::keys() const
{
    QStringList keys;
    for (const SettingDeclaration& d : m_declarations) keys << d.key();
    return keys;
}

// The defaults are returned as declared, not as read() would return them, so a Number derived by
// ofDefault() may still hold an int here.
QVariantMap SettingDeclarations::defaults() const
{
    QVariantMap map;
    for (const SettingDeclaration& d : m_declarations) map.insert(d.key(), d.defaultValue());
    return map;
}

// Keys without a declaration are kept. A key that is present with an invalid value is left alone
// too; value() replaces that by the default when it is read.
QVariantMap SettingDeclarations::withDefaults(const QVariantMap& settings) const
{
    QVariantMap map = settings;
    for (const SettingDeclaration& d : m_declarations)
        if (!map.contains(d.key())) map.insert(d.key(), d.defaultValue());
    return map;
}

SettingReading SettingDeclarations::read(const QVariantMap& given, const QString& path, bool unknownAllowed) const
{
    SettingReading reading;
    const QStringList known = keys();
    // The loop follows the given settings and not the declarations, so a declared setting that is
    // missing is neither filled in nor reported. Callers who need a full map add the defaults
    // themselves.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        const SettingDeclaration* d = find(it.key());
        if (!d) {
            // Allowed unknown settings pass through unread. Otherwise they are kept apart with
            // their values, so that they do not mix with the checked ones.
            if (!unknownAllowed) {
                reading.unknown << unknownKey(path, it.key(), known);
                reading.unknownValues.insert(it.key(), it.value());
            } else {
                reading.values.insert(it.key(), it.value());
            }
            continue;
        }
        const int before = reading.refusals.size();
        const QVariant value = SettingDeclared::read(*d, it.value(), path, reading);
        // Success is judged by the number of refusals, and a refused setting is left out of the
        // values altogether.
        if (reading.refusals.size() == before) reading.values.insert(it.key(), value);
        // A held setting at its default is what the program writes itself: only another value, which
        // nothing will use, is named.
        if (d->isHeldOnly() && (reading.refusals.size() != before || !sameAsDefault(*d, value)))
            reading.heldOnly << QStringLiteral("\"%1\"").arg(path + it.key());
    }
    return reading;
}

// Replaces single values by the form read() gives them, for instance an earlier word by the choice
// it now stands for. It starts from a copy, so refused and undeclared settings stay as they were
// given and no error is raised.
QVariantMap SettingDeclarations::normalised(const QVariantMap& given) const
{
    QVariantMap map = given;
    const SettingReading reading = read(given, QString(), true);
    for (auto it = reading.values.constBegin(); it != reading.values.constEnd(); ++it) {
        const SettingDeclaration* d = find(it.key());
        // Settings made of several values are left exactly as given; among other things, reading a
        // record would have added its missing members.
        if (!d || d->kind() == SettingDeclaration::List || d->kind() == SettingDeclaration::Record ||
            d->kind() == SettingDeclaration::Dictionary)
            continue;
        map.insert(it.key(), it.value());
    }
    return map;
}

QVariant SettingDeclarations::value(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    const SettingDeclaration* d = find(key);
    if (!d) {
        // The read is noted before throwing, so it stays on record even if the exception is caught
        // on the way.
        SettingDeclared::noteUndeclaredRead(owner, key);
        throw SettingRefused(QStringLiteral("%1 reads the setting \"%2\", which it does not declare.")
                                 .arg(owner, key)
                                 .toStdString());
    }
    const auto it = settings.constFind(key);
    // A missing or invalid value falls back to the default, which is then read like a given one.
    // So a channel with an empty default and no orEmpty() is refused when nothing was set.
    const QVariant given = it == settings.constEnd() || !it->isValid() ? d->defaultValue() : *it;
    SettingReading reading;
    const QVariant value = SettingDeclared::read(*d, given, QString(), reading);
    if (reading.refused()) {
        QString first = reading.refusals.join(QStringLiteral("; "));
        throw SettingRefused(QStringLiteral("%1 cannot use its settings: %2.").arg(owner, first).toStdString());
    }
    return value;
}

namespace {

// Run by the typed getters ahead of value(), so that asking for the wrong type is reported instead
// of being hidden by a QVariant conversion. A missing declaration is left to value(), which keeps
// it from being noted twice.
void requireKind(const SettingDeclarations& declarations, const QString& key, const QString& owner,
                 std::initializer_list<SettingDeclaration::Kind> kinds)
{
    const SettingDeclaration* d = declarations.find(key);
    if (!d) return; // value() refuses it
    for (SettingDeclaration::Kind k : kinds)
        if (d->kind() == k) return;
    SettingDeclared::noteUndeclaredRead(owner, QStringLiteral("%1 (read as another kind than its declared %2)")
                                                   .arg(key, SettingDeclaration::kindName(d->kind())));
    throw SettingRefused(QStringLiteral("%1 reads the setting \"%2\" as another kind than the %3 it declares.")
                             .arg(owner, key, SettingDeclaration::kindName(d->kind()))
                             .toStdString());
}

} // namespace

bool SettingDeclarations::yesNo(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner, {SettingDeclaration::YesNo});
    return value(settings, key, owner).toBool();
}

// Whole numbers are accepted because an int converts to a double without loss. For a Number that
// may be empty the result can be NaN, which the caller has to test for.
double SettingDeclarations::number(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner, {SettingDeclaration::Number, SettingDeclaration::WholeNumber});
    return value(settings, key, owner).toDouble();
}

// A plain Number is refused even if its present value is whole, since toInt() would not keep a
// fraction.
int SettingDeclarations::wholeNumber(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner, {SettingDeclaration::WholeNumber});
    return value(settings, key, owner).toInt();
}

// For a channel, group or material this gives the bare name, without asking whether it exists.
QString SettingDeclarations::text(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner,
                {SettingDeclaration::Choice, SettingDeclaration::Channel, SettingDeclaration::Group,
                 SettingDeclaration::Material, SettingDeclaration::Text});
    return value(settings, key, owner).toString();
}

QVariantList SettingDeclarations::list(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner, {SettingDeclaration::List});
    return value(settings, key, owner).toList();
}

// Records and dictionaries are both read into a map. Missing members are filled in for a record,
// while a dictionary holds just the entries given.
QVariantMap SettingDeclarations::record(const QVariantMap& settings, const QString& key, const QString& owner) const
{
    requireKind(*this, key, owner, {SettingDeclaration::Record, SettingDeclaration::Dictionary});
    return value(settings, key, owner).toMap();
}

QSharedPointer<TimeSeriesData> SettingDeclarations::channel(const QVariantMap& settings, const QString& key,
                                                            const QString& owner, const DataManager* data) const
{
    requireKind(*this, key, owner, {SettingDeclaration::Channel});
    const QString name = value(settings, key, owner).toString();
    // A missing data manager, an empty name and an unknown channel all lead to the same exception.
    // An empty name can get this far when the declaration allows it.
    if (data && !name.isEmpty() && data->timeSeriesExists(name))
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    throw SettingRefused(QStringLiteral("%1 cannot run with its settings: the setting \"%2\" names the channel \"%3\", "
                                        "which the session does not hold.")
                             .arg(owner, key, name)
                             .toStdString());
}

QSharedPointer<SelectionGroup> SettingDeclarations::group(const QVariantMap& settings, const QString& key,
                                                          const QString& owner, const DataManager* data) const
{
    requireKind(*this, key, owner, {SettingDeclaration::Group});
    const QString name = value(settings, key, owner).toString();
    // Groups are searched in the order the session lists them; null pointers are passed over, and
    // the first group with exactly this name is returned.
    if (data && !name.isEmpty())
        for (const QSharedPointer<SelectionGroup>& g : data->selectionGroups())
            if (g && g->name() == name) return g;
    throw SettingRefused(QStringLiteral("%1 cannot run with its settings: the setting \"%2\" names the selection group "
                                        "\"%3\", which the session does not hold.")
                             .arg(owner, key, name)
                             .toStdString());
}

QStringList SettingDeclarations::refusals(const QVariantMap& settings) const
{
    QVariantMap held;
    for (const SettingDeclaration& d : m_declarations) {
        const auto it = settings.constFind(d.key());
        // Invalid values are left out because value() would use the default for them, and
        // undeclared keys are not looked at. What remains are the given values that a later read
        // would refuse.
        if (it != settings.constEnd() && it->isValid()) held.insert(d.key(), *it);
    }
    return read(held, QString(), true).refusals;
}

// --- Undeclared reads -------------------------------------------------------------------------------

namespace {

// Being static inside a function, the mutex is created on first use and so is ready even if a read
// is noted during static initialisation.
QMutex& undeclaredLock()
{
    static QMutex lock;
    return lock;
}

// Hands out the list itself, so callers must hold undeclaredLock() for as long as they use the
// reference.
QStringList& undeclared()
{
    static QStringList reads;
    return reads;
}

} // namespace

void SettingDeclared::noteUndeclaredRead(const QString& owner, const QString& key)
{
    {
        // The inner block releases the mutex before the error is logged. Logging then does not
        // hold up other threads, and a log call that led back here would not lock itself out.
        QMutexLocker lock(&undeclaredLock());
        undeclared() << QStringLiteral("%1: %2").arg(owner, key);
    }
    // A mistake of the program's own code, which a run must not pass over.
    OvLog().error(QStringLiteral("%1 read the setting \"%2\", which it does not declare.").arg(owner, key));
}

// The return value is copied while the mutex is held, so the caller's list is not affected by
// reads noted later.
QStringList SettingDeclared::undeclaredReads()
{
    QMutexLocker lock(&undeclaredLock());
    return undeclared();
}

void SettingDeclared::clearUndeclaredReads()
{
    QMutexLocker lock(&undeclaredLock());
    undeclared().clear();
}
