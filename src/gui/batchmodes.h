#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The two batch modes of the program: a file conversion and a processing-template run. Both run in
// the calling (main) thread, show no window and return the process's exit code.

// Imports `source` with the first importer that accepts it and writes its input channels to
// `output` as delimited text behind one JSON header line. 0 on success, -1 on every failure (each
// failure logged); the output file appears only when the whole text was written.
int runConversionMode(const QString& source, const QString& output);

// One action of a template as the command-line overrides see it.
class OverridableAction
{
public:
    virtual ~OverridableAction() = default;
    virtual QString name() const = 0;
    // The settings a step of its kind has, whether its file gives them or not.
    virtual QStringList settingKeys() const = 0;
    // The value the text gives the setting, or an invalid value and why it cannot (*refusal).
    virtual QVariant valueFromText(const QString& key, const QString& text, QString* refusal) const = 0;
    virtual void setSetting(const QString& key, const QVariant& value) = 0;
    // Once set: why the action refuses the value (a choice none of its list's); empty when it takes it.
    virtual QString refusedValue(const QString& key) const = 0;
};

// One item of an override list, "action/key=value": the action runs to the last "/" that still has
// an "=" after it, the key to the last "=", and the value is the rest.
struct OverrideItem
{
    bool matched = false;
    QString action;
    QString key;
    QString value;
};
OverrideItem parseOverrideItem(const QString& item);

// The first action, in run order, whose name equals `name` exactly; null when none does.
OverridableAction* findTemplateAction(const QList<OverridableAction*>& actions, const QString& name);

// Applies a ";"-separated override list (empty items are none). "<step>/DRS settings/<key>=<value>"
// sets one key of a scheme's settings (valueFromText of "DRS settings/<key>", set as "DRS
// settings"). An item that does not parse, names
// no action, names a setting the action's kind does not have, or gives a value its setting cannot
// take is not applied: each adds one sentence to `failures`, naming the item, the step and the key,
// and the run is not to start. Returns the number of settings changed.
int applyTemplateOverrides(const QString& list, const QList<OverridableAction*>& actions, QStringList* failures);

// What main returns for every failure of a run, an unknown option included: the process's status 255.
constexpr int kFailureExitCode = -1;

// The exit status of a template run that went to its end while some step ended with warnings.
constexpr int kTemplateWarningsExitCode = 2;

// The template mode: reads and runs the template `target` with the overrides. 0 when the template
// ran to its end, kTemplateWarningsExitCode when it did so past steps with warnings, -1 when it
// cannot be read or a step failed.
int runTemplateMode(const QString& target, const QString& overrides);
