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
    virtual QVariantMap settings() const = 0;
    virtual void setSetting(const QString& key, const QVariant& value) = 0;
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

// Applies a ";"-separated override list. An item that does not parse, names no action, names a key
// the action does not hold, or gives a value that does not convert to the key's current type is
// skipped; each skip adds one line to `messages`. Returns the number of settings changed.
int applyTemplateOverrides(const QString& list, const QList<OverridableAction*>& actions, QStringList* messages);

// What main returns for every failure of a run, an unknown option included: the process's status 255.
constexpr int kFailureExitCode = -1;

// The exit status of a template run that went to its end while some step ended with warnings.
constexpr int kTemplateWarningsExitCode = 2;

// The template mode: reads and runs the template `target` with the overrides. 0 when the template
// ran to its end, kTemplateWarningsExitCode when it did so past steps with warnings, -1 when it
// cannot be read or a step failed.
int runTemplateMode(const QString& target, const QString& overrides);
