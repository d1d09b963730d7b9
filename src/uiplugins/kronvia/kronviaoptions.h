#pragma once

// The options of the Kronvia calculations, declared once: what each option of the options tree is
// (a switch, a number with its range and unit, a text of channel names), its default, and the one
// reader that turns the tree kept in the settings store into the values the script ":/kronvia.py"
// computes with. A calculation whose options the reader refuses does not run; its message names each
// refused option with its value and what it must be.

#include "helpers/settingdeclaration.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace KronviaOptions {

// One record per section of the tree ("204Pb", "207Pb", "208Pb", "Andersen", "Dose", "Global"), whose
// members are the section's options.
SettingDeclarations declarations();

// The tree with every option at its default.
QVariantMap defaults();

// The "Age" of a common-lead section is the names of the channels whose point-by-point mean is the age
// to correct at (a text, ";" between names), or a fixed age in Ma: a number, or a text that is one.
// The fixed age is read by this declaration.
SettingDeclaration fixedAge();

// The tree as the reader read it.
struct Reading
{
    // Section -> option -> value (a switch as a bool, a number as a double, a whole number as an int,
    // channel names as a text): every declared option, its default where the tree leaves it out or
    // holds a value that is refused.
    QVariantMap values;
    // Section -> why its options cannot be used, one clause per refused option, each with the value
    // and what the option must be.
    QMap<QString, QStringList> refusals;
    // "section/key" of the options the tree holds that no declaration has, each with the option it is
    // likely meant to be.
    QStringList unknown;
};
Reading read(const QVariantMap& tree);

// The sections the script function reads: its calculation's own and "Global" for a calculation,
// none for the option dialogs and the clear functions.
QStringList sectionsOf(const QString& function);

// Why the script function cannot run with the options as read, as one message naming the calculation
// ("The Andersen correction cannot run with its options: …"); empty when it can.
QString refusal(const Reading& reading, const QString& function);

} // namespace KronviaOptions
