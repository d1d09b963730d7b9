#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <limits>
#include <stdexcept>

class DataManager;
class SelectionGroup;
class TimeSeriesData;

// One setting that a plug-in or a template step reads, declared once where it is made: its key, its
// kind, its default and, as the kind needs, its choices, its range and unit, or what its entries and
// members hold. Every road that hands settings over (a template file, a command-line change, a
// script, an editor) reads them through the declarations, and the plug-in reads its own map through
// them as well: a value is used as meant or refused naming the key and the value, and a key left out
// takes its default. A kind is never guessed from a value.
class OSTREL_CORE_EXPORT SettingDeclaration
{
public:
    enum Kind {
        YesNo,       // true or false (SettingReader::yesNo's words)
        Number,      // a finite number within the range, in the unit
        WholeNumber, // a whole number within the range
        Choice,      // one of the choices, exactly as written
        Channel,     // the name of a channel of the session
        Group,       // the name of a selection group of the session
        Material,    // the name of a reference material
        Text,        // any text
        List,        // a list, each entry read by the entry's declaration
        Record,      // a set of settings of its own, each member declared
        Dictionary,  // a set of named entries: each key a name of the key kind, each value read by the entry's declaration
    };

    SettingDeclaration() = default;

    static SettingDeclaration yesNo(const QString& key, bool byDefault);
    // A number within [minimum, maximum] (either bound may be infinite), in the unit ("s", "%", "Ma").
    static SettingDeclaration number(const QString& key, double byDefault, double minimum, double maximum,
                                     const QString& unit = QString());
    static SettingDeclaration wholeNumber(const QString& key, int byDefault, int minimum, int maximum,
                                          const QString& unit = QString());
    static SettingDeclaration choice(const QString& key, const QStringList& choices, const QString& byDefault);
    static SettingDeclaration channel(const QString& key, const QString& byDefault = QString());
    static SettingDeclaration group(const QString& key, const QString& byDefault = QString());
    static SettingDeclaration material(const QString& key, const QString& byDefault = QString());
    static SettingDeclaration text(const QString& key, const QString& byDefault = QString());
    // A list whose entries the entry declaration reads (its key is only a name for messages).
    static SettingDeclaration list(const QString& key, const SettingDeclaration& entry,
                                   const QVariantList& byDefault = QVariantList());
    // A set of settings of its own; a member left out takes its default, a key no member has is named.
    static SettingDeclaration record(const QString& key, const QList<SettingDeclaration>& members);
    // A set whose keys are names of keyKind (Channel, Group, Material or Text) and whose values the
    // entry declaration reads.
    static SettingDeclaration dictionary(const QString& key, Kind keyKind, const SettingDeclaration& entry,
                                         const QVariantMap& byDefault = QVariantMap());

    // The declaration a script makes by giving a setting its default (a Python scheme's or module's
    // setDefaultSetting): of the default's kind. true or false: yes/no; a number: a number; a text: a
    // text, empty allowed; a list: a list of entries of its first entry's kind (texts when empty); a
    // dict: a record of its members.
    static SettingDeclaration ofDefault(const QString& key, const QVariant& byDefault);

    // Modifiers, for building a declaration in one expression.
    // A text, name or choice setting that may be empty (an empty text names nothing and means none,
    // or the default choice); a number that may be left unset (null, an empty text or NaN read as NaN:
    // none given).
    SettingDeclaration& orEmpty();
    // A setting kept and saved but read by nothing: a value given for it other than its default (which
    // the program writes itself) is named as unused.
    SettingDeclaration& heldOnly();
    // A list that may also be given as its one entry alone (read as a list of that one).
    SettingDeclaration& orSingle();
    // A list of at least / at most so many entries.
    SettingDeclaration& withEntries(int minimum, int maximum = std::numeric_limits<int>::max());
    // A number that may not equal its bound (a factor above 0, say).
    SettingDeclaration& excludingMinimum();
    SettingDeclaration& excludingMaximum();
    // A Choice that may also be given by the code of a choice (as files write it: 1, 2, 4), one code per
    // choice in order; the value read is the choice's word.
    SettingDeclaration& withCodes(const QList<int>& codes);
    // A Choice whose text is compared without regard to letter case (as a stored word has always
    // been); the value read is the declared choice.
    SettingDeclaration& ignoringCase();
    // A Choice that also reads a word an earlier version stored for one of its choices, as that choice
    // (the editors offer only the choices; a stored file keeps working).
    SettingDeclaration& alsoReading(const QString& word, const QString& choice);

    QString key() const { return m_key; }
    Kind kind() const { return m_kind; }
    QVariant defaultValue() const { return m_default; }
    QString unit() const { return m_unit; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool minimumExcluded() const { return m_minimumExcluded; }
    bool maximumExcluded() const { return m_maximumExcluded; }
    QStringList choices() const { return m_choices; }
    bool emptyAllowed() const { return m_emptyAllowed; }
    bool isHeldOnly() const { return m_heldOnly; }
    bool choiceIgnoresCase() const { return m_ignoreCase; }
    bool singleAllowed() const { return m_single; }
    QList<int> codes() const { return m_codes; }
    // The earlier words a Choice reads, each with the choice it stands for.
    QMap<QString, QString> earlierWords() const { return m_earlierWords; }
    int minimumEntries() const { return m_minimumEntries; }
    int maximumEntries() const { return m_maximumEntries; }
    Kind keyKind() const { return m_keyKind; }
    // The declaration of a list's or dictionary's entries; null for other kinds.
    QSharedPointer<const SettingDeclaration> entry() const { return m_entry; }
    QList<SettingDeclaration> members() const { return m_members; }
    const SettingDeclaration* member(const QString& key) const;
    // The same declaration under another key (a list's or a dictionary's entry, named by its place).
    SettingDeclaration renamed(const QString& key) const;

    // What a value of the declaration must be, as a message says it: "a yes/no value (true or false, …)",
    // "a number from 0 to 100 wt %", "one of "Cutoff" or "Laser log"", "the name of a channel".
    QString wanted() const;
    // Whether a kind holds a name or a text (read as a QString).
    static bool isTextKind(Kind kind);
    static QString kindName(Kind kind);

private:
    QString m_key;
    Kind m_kind = Text;
    QVariant m_default;
    QString m_unit;
    double m_minimum = -std::numeric_limits<double>::infinity();
    double m_maximum = std::numeric_limits<double>::infinity();
    bool m_minimumExcluded = false;
    bool m_maximumExcluded = false;
    QStringList m_choices;
    bool m_emptyAllowed = false;
    bool m_heldOnly = false;
    bool m_ignoreCase = false;
    bool m_single = false;
    QList<int> m_codes;
    QMap<QString, QString> m_earlierWords;
    int m_minimumEntries = 0;
    int m_maximumEntries = std::numeric_limits<int>::max();
    Kind m_keyKind = Text;
    QSharedPointer<const SettingDeclaration> m_entry;
    QList<SettingDeclaration> m_members;
};

// What reading given settings through declarations gave.
struct OSTREL_CORE_EXPORT SettingReading
{
    // Every value given that its declaration reads, as the plug-in uses it (a yes/no value as a bool,
    // a number as a double, a whole number as an int, a choice, name or text as a QString, a list,
    // record or dictionary with its entries read); a refused value is left out.
    QVariantMap values;
    // Why values were refused, one clause each ("the setting "…" is "…", which is none of its choices
    // (…)"), in key order, each key with the path of where it lies.
    QStringList refusals;
    // Given keys that no declaration has, each quoted with its path and the key it is likely meant to
    // be ("\"DRS settings/Refmat\" (did you mean \"DRS settings/RefMat\"?)").
    QStringList unknown;
    // The given values of those keys, as given: a road keeps them (a file saves them back) but the
    // plug-in reads none of them.
    QVariantMap unknownValues;
    // Given keys that are declared as held only and given another value than their default: kept, but
    // read by nothing.
    QStringList heldOnly;

    bool refused() const { return !refusals.isEmpty(); }
};

// The declarations of one plug-in or step, in the order they were declared.
class OSTREL_CORE_EXPORT SettingDeclarations
{
public:
    SettingDeclarations() = default;
    SettingDeclarations(std::initializer_list<SettingDeclaration> declarations);
    explicit SettingDeclarations(const QList<SettingDeclaration>& declarations);

    // Adds a declaration; one of the same key is replaced in its place (a scheme's own default for a
    // setting its base declares).
    void declare(const SettingDeclaration& declaration);
    void declare(const SettingDeclarations& declarations);
    const SettingDeclaration* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QStringList keys() const;
    QList<SettingDeclaration> all() const { return m_declarations; }
    bool isEmpty() const { return m_declarations.isEmpty(); }
    int size() const { return m_declarations.size(); }

    // Every declared key with its default.
    QVariantMap defaults() const;
    // The map with every declared key it lacks given its default.
    QVariantMap withDefaults(const QVariantMap& settings) const;

    // Reads given settings: every value through its declaration, every key no declaration has named.
    // path is where the settings lie, for the messages ("DRS settings/"); with unknownAllowed a key
    // without a declaration is kept as given and not named.
    SettingReading read(const QVariantMap& given, const QString& path = QString(), bool unknownAllowed = false) const;

    // The given settings with each single value (a yes/no word, a number written as a text, a choice's
    // code or earlier word) replaced by the value its declaration reads; lists, sets, refused values and
    // keys without a declaration are kept as given, so what is stored keeps its shape.
    QVariantMap normalised(const QVariantMap& given) const;

    // One value read through the declaration of key: as SettingReading::values holds it; an absent
    // (invalid) value gives the default. A value the declaration refuses, or a key without one, throws
    // SettingRefused naming the key and the value.
    QVariant value(const QVariantMap& settings, const QString& key, const QString& owner) const;
    // value() of a key of the kind the caller reads; a key declared of another kind is refused as an
    // undeclared read is (the code's own mistake).
    bool yesNo(const QVariantMap& settings, const QString& key, const QString& owner) const;
    double number(const QVariantMap& settings, const QString& key, const QString& owner) const;
    int wholeNumber(const QVariantMap& settings, const QString& key, const QString& owner) const;
    // A choice, a name or a text.
    QString text(const QVariantMap& settings, const QString& key, const QString& owner) const;
    QVariantList list(const QVariantMap& settings, const QString& key, const QString& owner) const;
    // A record or a dictionary.
    QVariantMap record(const QVariantMap& settings, const QString& key, const QString& owner) const;
    // The channel or selection group of the session that a name setting names; throws SettingRefused
    // naming the owner, the setting and the name when the session holds none of that name.
    QSharedPointer<TimeSeriesData> channel(const QVariantMap& settings, const QString& key, const QString& owner,
                                           const DataManager* data) const;
    QSharedPointer<SelectionGroup> group(const QVariantMap& settings, const QString& key, const QString& owner,
                                         const DataManager* data) const;
    // Why the values held cannot be used, one clause per refused value (absent keys read as their
    // defaults, which are usable); empty when all can.
    QStringList refusals(const QVariantMap& settings) const;

private:
    QList<SettingDeclaration> m_declarations;
};

// A setting that could not be read as declared: its message names the owner, the key and the value.
class OSTREL_CORE_EXPORT SettingRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace SettingDeclared {

// Reads one value through a declaration, as SettingDeclarations::read does; path is prepended to the
// key in messages. Refusals and unknown keys (one level down) are added to into.
OSTREL_CORE_EXPORT QVariant read(const SettingDeclaration& declaration, const QVariant& value, const QString& path,
                                 SettingReading& into);

// A value as its declaration gives it to a text field (a command line's "<key>=<value>"): a yes/no
// word, a number or a text read as a file's text would be; a list, record or dictionary cannot come
// from a text (empty, with the reason in *refusal).
OSTREL_CORE_EXPORT QVariant fromText(const SettingDeclaration& declaration, const QString& text, QString* refusal);

// Reads of keys that their owner does not declare: the program's code reads only what it declares,
// and the test main fails a test during which any was made. Each entry is "<owner>: <key>".
OSTREL_CORE_EXPORT void noteUndeclaredRead(const QString& owner, const QString& key);
OSTREL_CORE_EXPORT QStringList undeclaredReads();
OSTREL_CORE_EXPORT void clearUndeclaredReads();

} // namespace SettingDeclared
