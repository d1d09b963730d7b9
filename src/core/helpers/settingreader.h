#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The one reading of settings given from outside (a template file, a command line, a script) for
// every setting at every depth: a template step's own, a scheme's, a QA/QC module's.
namespace SettingReader {

// A yes/no value: true or false, the numbers 1 and 0, and the words "true"/"false", "yes"/"no",
// "on"/"off", "1"/"0" (any case, blanks around them ignored). Anything else is no yes/no value: *ok
// is false and it reads as false, as a missing key does.
OSTREL_CORE_EXPORT bool yesNo(const QVariant& value, bool* ok = nullptr);
// The words yesNo reads, as a message lists them.
OSTREL_CORE_EXPORT QString yesNoWords();

// A number: a number value, or a text that is one as a command line writes it ("2", " 1.5e3 ").
// Anything else is no number: *ok is false and it reads as 0. A yes/no value, null, an empty text,
// a number with a word after it ("2 s"), a decimal comma ("1,5"), NaN and infinity are no numbers.
OSTREL_CORE_EXPORT double number(const QVariant& value, bool* ok = nullptr);

// The value as a message quotes it: a text as it is, a number as written, null for an absent one.
OSTREL_CORE_EXPORT QString shown(const QVariant& value);

// The one of keys that key is likely meant to be: one that differs from it only in case or blanks, or
// by a slip of a letter or two (of one in a key shorter than five letters); empty when there is none,
// or when key is one of them.
OSTREL_CORE_EXPORT QString keyMeant(const QString& key, const QStringList& keys);
// " (did you mean "…"?)" for that key; empty when there is none.
OSTREL_CORE_EXPORT QString likelyMeant(const QString& key, const QStringList& keys);

// Why a value is refused, as a clause: "the setting "…" is "…", which is no yes/no value (…)" or
// "…, which is no number".
OSTREL_CORE_EXPORT QString noYesNoClause(const QString& key, const QVariant& value);
OSTREL_CORE_EXPORT QString noNumberClause(const QString& key, const QVariant& value);

// Settings given to a plug-in read against its own settings as it holds them: the value a key has
// there gives its kind (true or false: yes/no; a number: a number; anything else as given).
struct OSTREL_CORE_EXPORT Reading
{
    // The given settings, yes/no values read as true or false and numbers as numbers; a refused
    // value is left out.
    QVariantMap values;
    // Why values were refused, one clause per key (noYesNoClause, noNumberClause), in key order.
    QStringList refusals;
    // The given keys that are neither among the plug-in's own nor among the others it reads, each
    // quoted with the key it is likely meant to be ("\"Refmat\" (did you mean \"RefMat\"?)").
    QStringList unknown;
};
// A plug-in that holds no settings of its own (one whose settings a script makes) takes every key.
// The messages name each key after prefix (where the settings lie: "DRS settings/").
OSTREL_CORE_EXPORT Reading read(const QVariantMap& given, const QVariantMap& own,
                                const QStringList& otherKeys = QStringList(), const QString& prefix = QString());

// Clauses as one sentence: joined by "; ", the first letter upper case, a full stop at the end.
OSTREL_CORE_EXPORT QString sentence(const QStringList& clauses);

} // namespace SettingReader
