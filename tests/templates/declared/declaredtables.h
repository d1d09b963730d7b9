#pragma once

// What the tables of declared settings share: every scheme and QA/QC module the plug-in manager
// lists with what it declares, the template steps that run them, whether a message names a setting
// and its value, a fresh session, Python code run over a list of cases at once, and the sessions the
// plug-ins run on here (sessions_*.cpp, each beside the fixtures of the plug-ins' own tests).

#include "helpers/settingdeclaration.h"
#include "pteditor.h"
#include "settingcases.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace declared {

enum class Kind { Scheme, Module };

struct Plugin
{
    Kind kind = Kind::Scheme;
    QString name;
    SettingDeclarations declared;
    // What the plug-in calls itself in its messages (a Python check is "PythonQAQC" until its script
    // names it).
    QString named;
};

// Every scheme and QA/QC module the plug-in manager lists (the shipped ones and the Python ones the
// tests write), each with the settings it declares as made.
QList<Plugin> plugins();

// Where a template holds the plug-in's settings: "DRS settings" or "Module settings".
QString where(Kind kind);
// The name of the step that runs it in the tables' templates: "Reduce" or "Check".
QString stepName(Kind kind);

// The step that runs the plug-in with these settings ("DRS settings" of a scheme step, "Module
// settings" of a QA/QC step, which saves its report to `report`). `settings` is written as given: a
// map, or any other value where the settings must be a set.
QJsonObject stepOf(const Plugin& plugin, const QVariant& settings, const QString& report);
// A step that leaves a trace when it runs: the session log saved as "<base>.csv".
QJsonObject markerStep(const QString& base);
// Writes a template of these steps to path; returns the path.
QString writeSteps(const QString& path, const QJsonArray& steps);

// Whether the message names the setting at `path` ("DRS settings/MaskMethod"; a refusal of an entry
// further down, "DRS settings/RefMat/1", names it too) and the value given: the value itself, or for a
// list or a set any value in it, as SettingReader::shown writes it.
bool names(const QString& message, const QString& path, const QVariant& value);

// A new session in a home of the test's: Python on, scripts run on the calling thread, the tests'
// Python plug-ins found, only the reference materials the fixtures make.
void freshSession();
// The folders of the tests' Python schemes and modules and of their (absent) reference materials,
// made once for the run.
QString scriptFolder();

// Runs the Python code with `cases` bound to the list (handed over as JSON through a file in
// `folder`) and returns what the code leaves in `result`, read back as JSON. A Python error fails the
// test and gives an invalid value.
QVariant pythonOver(const QVariantList& cases, const QString& code, const QString& folder);

// How a plug-in runs here: the session to build (a fresh one each time) and the settings it needs on
// it. The sessions come from the fixtures of the plug-ins' own tests.
struct Runnable
{
    std::function<void()> build;
    QVariantMap settings;
};
// The runnable session of the named plug-in; false when the tests know none (a new plug-in needs one
// in sessions_*.cpp).
bool runnable(Kind kind, const QString& name, Runnable* runnable);
// The same for a test that must run the plug-in: a plug-in without a session fails the test, named.
bool runnableOrFail(Kind kind, const QString& name, Runnable* runnable);
// Registered by the sessions_*.cpp files.
void addRunnable(Kind kind, const QString& name, const Runnable& runnable);
void registerTraceSessions();
void registerHfSessions();
void registerUPbSessions();
void registerKronviaSessions();
void registerCheckSessions();
// All of them, once.
void registerSessions();

// The names of the tests' own Python plug-ins, and their scripts written into scriptFolder(): a scheme
// and a check that declare their settings with setDefaultSetting at module level.
extern const char* const kPythonScheme;
extern const char* const kPythonModule;
void writePythonPlugins();

// One setting of a template step kind, read as a declaration of its kind.
struct StepSetting
{
    int type;
    SettingDeclaration declared;
};
// The declaration a field of a step's editor is read by, as the step reads it (a yes/no field as a
// yes/no setting, a number field with its range, a fixed list with its items or the installed schemes
// or modules, a text field as a text, the calculator's "Config" by calculations::declaration); false
// for a field no value is given for by these tables (criteria, a favourite's index and configuration,
// which their own tests try).
bool stepDeclaration(int type, const PTEditorField& field, SettingDeclaration* declared);
// Every setting of every step kind, as the editors lay them out.
QList<StepSetting> stepSettings();
// What a step reads otherwise than its field's declaration, by rule: a text field takes a number as
// the text it writes (old files give numbers where a text is compared as a number); the export step's
// "method" is read by the word it holds, in any case ("favorite", "file", "online").
bool stepTakes(const StepSetting& setting, const settingcases::Case& c);
// Whether a slip of a key is as near to another of the keys (a letter dropped, added or changed, or two
// neighbours swapped, ignoring case and blanks): then no key is the one likely meant.
bool slipNearAnother(const QString& slip, const QString& key, const QStringList& keys);
// Whether a command line's text can give the refused value: a text, or a number or truth value where
// the setting reads no name or text (as a name, the text "5" is a name like any other; a list that
// may be given as its one entry reads the text as that entry).
bool textCanGive(const SettingDeclaration& declared, const QVariant& value);

} // namespace declared
