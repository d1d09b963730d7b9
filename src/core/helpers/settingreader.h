#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The words a setting given from outside (a template file, a command line, a script) is read in: the
// words of yes and no, numbers written as text, how a value is shown in a message, the key a slip
// likely meant. The declarations (settingdeclaration.h) read every setting through these.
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

// Clauses as one sentence: joined by "; ", the first letter upper case, a full stop at the end.
OSTREL_CORE_EXPORT QString sentence(const QStringList& clauses);

} // namespace SettingReader
