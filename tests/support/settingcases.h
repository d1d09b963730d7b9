#pragma once

#include "helpers/settingdeclaration.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

// Cases made from a declaration, for the tables that try every declared setting of every plug-in and
// step on every road: a new setting is covered as soon as it is declared.
namespace settingcases {

struct Case
{
    QString what;   // what the case tries, for the test's message
    QVariant value; // the value as a JSON file or a script gives it
};

// Values the declaration must refuse: values of every other kind (a number for a text, a word for a
// number, true for a choice, null, a list, an object), an empty text where none is allowed, numbers
// outside the range, a fraction for a whole number, each choice in another case and as a number, a
// list or a set with a refused entry or member.
QList<Case> refused(const SettingDeclaration& declaration);

// Values it must take: its default, each of its choices, the bounds of its range.
QList<Case> taken(const SettingDeclaration& declaration);

// The names a session holds, for the values a name setting takes in it.
struct Names
{
    QStringList channels;
    QStringList groups;
    QStringList materials;
};

// Values the declaration takes other than `from` (each read otherwise than `from` reads), for the
// tables that run a plug-in again with one setting changed: the other values of taken() (the other
// yes/no value, each other choice, the bounds of the range), for a number whose range gives none a
// value beside it inside the range; for a name, up to two other names of the session of its kind (a
// text: of its channels) and none where none is allowed; for a list, one of the session's names of
// its entries' kind; for a record, each member changed alone; for a dictionary, one entry of each of
// the first two names of its key kind with each of the first two values its entry takes.
QList<Case> changes(const SettingDeclaration& declaration, const QVariant& from, const Names& names);

// The key with one slip (a letter dropped, or two swapped for short keys), as a misspelt file has it.
QString misspelt(const QString& key);

// A value as the case table prints it.
QString shown(const QVariant& value);

} // namespace settingcases
