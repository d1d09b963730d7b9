/*
 * Supplies the tables of declared settings with their material. Scripts are written into
 * scriptFolder(), freshSession() points the stored paths there, and plugins() then makes an
 * instance of each listed plug-in to read its declarations. stepOf(), markerStep() and
 * writeSteps() turn a plug-in and its values into a template file, while pythonOver() carries the
 * same values to a script. The remaining functions judge the outcome: which message names which
 * value, what a step or a command line reads otherwise than the declaration, and which misspelt
 * key is ambiguous. Runnable sessions sit in two static maps that must be filled by addRunnable()
 * before a lookup.
 */
#include "declaredtables.h"

#include "datareductionscheme/datareductionscheme.h"
#include "editors/calculation.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "ptaction.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "settingcases.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace declared {

const char* const kPythonScheme = "Declared Scheme";
const char* const kPythonModule = "Declared Check";

namespace {

// A Python scheme that declares its settings at module level: the Sr88 count rate times "Factor",
// twice that with "Double", as the output channel "Label" names.
const char* const kSchemeScript = R"PY(#/ Type: DRS
#/ Name: Declared Scheme
#/ Description: a scheme of the tests that declares its settings
#/ Version: 1.0
drs.setDefaultSetting("Double", False)
drs.setDefaultSetting("Factor", 1.0)
drs.setDefaultSetting("Label", "Scaled")

def runDRS():
    drs.setIndexChannel(data.timeSeries("Ca43"))
    inputs = [data.timeSeries(n) for n in data.timeSeriesNames(data.Input)]
    drs.baselineSubtract(data.selectionGroup("Baseline"), inputs, None, 0, 80)
    s = drs.settings()
    factor = s["Factor"] * (2 if s["Double"] else 1)
    data.createTimeSeries(s["Label"], data.Output, None, data.timeSeries("Sr88_CPS").data() * factor)
    drs.finished()
)PY";

// A Python check that declares its settings at module level and reports them.
const char* const kCheckScript = R"PY(#/ Type: QAQC
#/ Name: Declared Check
#/ Description: a check of the tests that declares its settings
#/ Version: 1.0
qaqc.setDefaultSetting("Strict", False)
qaqc.setDefaultSetting("Limit", 5.0)
qaqc.setDefaultSetting("Label", "checked")

def report():
    s = qaqc.settings()
    qaqc.clearReport()
    qaqc.pushText("%s at %g, strict: %s" % (s["Label"], s["Limit"], s["Strict"]))

def run():
    report()
    qaqc.finished.emit(qaqc.SuccessWithWarnings if qaqc.settings()["Strict"] else qaqc.Success)

def update():
    report()
)PY";

// ASSERT_TRUE leaves this function alone; the caller goes on after a failed open, with the failure
// recorded.
void writeScript(const QString& folder, const QString& file, const char* script)
{
    QDir().mkpath(folder);
    QFile out(folder + QLatin1Char('/') + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(script);
}

} // namespace

void writePythonPlugins()
{
    // The subfolders must match the ones freshSession() stores as the scheme and module paths, or
    // the plug-in manager is pointed away from these scripts.
    writeScript(scriptFolder() + QStringLiteral("/schemes"), QStringLiteral("declaredscheme.py"), kSchemeScript);
    writeScript(scriptFolder() + QStringLiteral("/checks"), QStringLiteral("declaredcheck.py"), kCheckScript);
}

namespace {

QMap<QString, Runnable>& runnables(Kind kind)
{
    // Function-local statics are made at first use, so a registration from another source file
    // cannot come before the maps exist.
    static QMap<QString, Runnable> schemes, modules;
    return kind == Kind::Scheme ? schemes : modules;
}

// Every value a list or a set holds, and the value itself.
void collectValues(const QVariant& value, QStringList& into)
{
    // Keys of a map are not collected: a message that quotes just a key does not count as quoting
    // the value.
    into << settingcases::shown(value);
    if (value.userType() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList()) collectValues(v, into);
    if (value.userType() == QMetaType::QVariantMap)
        for (const QVariant& v : value.toMap()) collectValues(v, into);
}

} // namespace

// An instance lives for one pass of the loop, long enough to copy out its declarations and its own
// name. A plug-in that cannot be made fails the test and is left out, while the rest are still
// listed.
QList<Plugin> plugins()
{
    QList<Plugin> list;
    for (const QString& name : Plugins().drsMetaData().keys()) {
        std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(name));
        EXPECT_TRUE(s) << "no instance of the scheme " << name.toStdString();
        if (s) list << Plugin{Kind::Scheme, name, s->settingDeclarations(), s->drsName()};
    }
    for (const QString& name : Plugins().qaqcMetaData().keys()) {
        std::unique_ptr<QAQCModule> m(Plugins().createQAQCModule(name));
        EXPECT_TRUE(m) << "no instance of the QA/QC module " << name.toStdString();
        if (m) list << Plugin{Kind::Module, name, m->settingDeclarations(), m->name()};
    }
    return list;
}

// stepOf() spells the same two keys as literals, so a change here needs the same change there.
QString where(Kind kind)
{
    return kind == Kind::Scheme ? QStringLiteral("DRS settings") : QStringLiteral("Module settings");
}

QString stepName(Kind kind)
{
    return kind == Kind::Scheme ? QStringLiteral("Reduce") : QStringLiteral("Check");
}

QJsonObject stepOf(const Plugin& plugin, const QVariant& settings, const QString& report)
{
    // Converted without checking its type, so that a text or a number can stand where a set
    // belongs.
    const QJsonValue given = QJsonValue::fromVariant(settings);
    if (plugin.kind == Kind::Scheme)
        return QJsonObject{{"Name", stepName(plugin.kind)},
                           {"Type", "RunDRS"},
                           {"Settings", QJsonObject{{"DRSString", plugin.name}, {"DRS settings", given}}}};
    // A check's settings lie beside "Settings", whereas a scheme's lie inside it. The report path
    // is used in this branch alone.
    return QJsonObject{{"Name", stepName(plugin.kind)},
                       {"Type", "QAQC"},
                       {"Settings", QJsonObject{{"ModuleString", plugin.name}, {"SaveToFile", true}, {"ExportPath", report}}},
                       {"Module settings", given}};
}

QJsonObject markerStep(const QString& base)
{
    // Just the CSV format is switched on, so one file tells whether the step ran.
    return QJsonObject{{"Name", "Log"},
                       {"Type", "SaveLog"},
                       {"Settings", QJsonObject{{"SaveFilePath", base},
                                                {"saveCSVFile", true},
                                                {"saveExcelFile", false},
                                                {"saveJSONFile", false}}}};
}

QString writeSteps(const QString& path, const QJsonArray& steps)
{
    // The file is closed when the function returns, so the caller can read the whole template from
    // the returned path. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    return path;
}

bool names(const QString& message, const QString& path, const QVariant& value)
{
    // The path is matched with its opening quote but no closing one, which lets the path of a
    // nested entry match too.
    if (!message.contains(QStringLiteral("\"%1").arg(path))) return false;
    // The value as a file holds it (a number written and read back as JSON).
    QStringList values;
    // The value travels inside a one-entry list because a JSON document holds an array or an
    // object at its top, not a bare value. Both spellings are collected, before and after the
    // round trip, since a number can change its type on the way.
    collectValues(QJsonDocument::fromVariant(QVariantList{value}).array().first().toVariant(), values);
    collectValues(value, values);
    // The step's own number fields name a number outside their range unquoted.
    for (const QString& v : values)
        if (message.contains(QStringLiteral(" is \"%1\"").arg(v)) || message.contains(QStringLiteral(" is %1, outside").arg(v)))
            return true;
    return false;
}

QString scriptFolder()
{
    // The static object removes the folder when the process ends. Qt replaces the X's with random
    // characters, so runs side by side do not share it.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ostrel-declared-XXXXXX"));
    return folder.path();
}

void freshSession()
{
    // Clearing comes first, so nothing an earlier test stored survives, and the paths are stored
    // before the new session is made. This does not look for plug-ins: a test suite calls
    // findPlugins() itself after the first call.
    QSettings().clear();
    QSettings().setValue("PythonEnabled", true);
    QSettings().setValue("Paths/DataReductionSchemesPath", scriptFolder() + QStringLiteral("/schemes"));
    QSettings().setValue("Paths/QAQCModulesPath", scriptFolder() + QStringLiteral("/checks"));
    // Only the materials a fixture makes: the shipped ones would match group names by accident.
    QDir().mkpath(scriptFolder() + QStringLiteral("/materials"));
    QSettings().setValue("Paths/ReferenceMaterialPath", scriptFolder() + QStringLiteral("/materials"));
    OvPy().setThreaded(false);
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    // Cleared last, after the queued events are delivered, so messages from setting up the session
    // are not taken for the test's own.
    OvLog().clear();
}

QVariant pythonOver(const QVariantList& cases, const QString& code, const QString& folder)
{
    const QString path = folder + QStringLiteral("/cases.json");
    {
        // The inner block closes the file, and so flushes it, before Python opens it.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument::fromVariant(cases).toJson(QJsonDocument::Compact));
    }
    // The path becomes a Python literal by way of JSON, which takes care of quotes and
    // backslashes: /tmp/cases.json is inserted as ["/tmp/cases.json"][0]. Setting result to None
    // keeps a value left in the module by an earlier call from passing for this one's.
    const QString prologue = QStringLiteral("import json\n"
                                            "with open(%1, encoding='utf-8') as cases_file:\n"
                                            "    cases = json.load(cases_file)\n"
                                            "result = None\n")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)) +
                                      QStringLiteral("[0]"));
    OvPy().clearError();
    // The code is joined in unindented between the other lines, so it must start at the left
    // margin, and what it leaves in result must be something json.dumps accepts.
    if (!OvPy().evalStringInline(prologue + code + QStringLiteral("\nresult_json = json.dumps(result)\n"),
                                 OvPy().mainModule(), 257)) {
        ADD_FAILURE() << OvPy().getError(OvPy().mainModule()).toStdString();
        return QVariant();
    }
    const QString json = OvPy().mainModule().evalScript(QStringLiteral("result_json"), 258).toString();
    // The brackets make a bare value a document that can be parsed: 5 is read as [5] and its first
    // entry taken.
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8()).array().first().toVariant();
}

bool runnable(Kind kind, const QString& name, Runnable* r)
{
    // On false, *r is left as it was.
    const auto it = runnables(kind).constFind(name);
    if (it == runnables(kind).constEnd()) return false;
    *r = *it;
    return true;
}

bool runnableOrFail(Kind kind, const QString& name, Runnable* r)
{
    if (runnable(kind, name, r)) return true;
    // The failure does not stop the test, so the caller has to skip the plug-in when this returns
    // false.
    ADD_FAILURE() << "the tests know no session to run " << name.toStdString() << " on (sessions_*.cpp)";
    return false;
}

void addRunnable(Kind kind, const QString& name, const Runnable& r)
{
    // A second registration under the same kind and name replaces the first.
    runnables(kind).insert(name, r);
}


} // namespace declared

namespace declared {

bool stepDeclaration(int type, const PTEditorField& f, SettingDeclaration* d)
{
    // *d is written only where true is returned. A field's bounds are cast to int for a whole
    // number and passed on as they are for a number.
    switch (f.kind) {
    case PTEditorField::Bool: *d = SettingDeclaration::yesNo(f.key, f.initial.toBool()); return true;
    case PTEditorField::Int: *d = SettingDeclaration::wholeNumber(f.key, f.initial.toInt(), int(f.min), int(f.max)); return true;
    case PTEditorField::Double: *d = SettingDeclaration::number(f.key, f.initial.toDouble(), f.min, f.max); return true;
    case PTEditorField::FixedList: {
        // The schemes and modules a step runs are the installed ones. An empty text asks for nothing:
        // the step takes what it takes when the key is left out.
        QStringList items = f.items;
        // The installed names replace the field's own items for these two step types. The default
        // is the first item, or an empty text when the list is empty; the field's initial value is
        // not used.
        if (type == PTAction::RunDRS) items = Plugins().drsMetaData().keys();
        if (type == PTAction::QAQC) items = Plugins().qaqcMetaData().keys();
        *d = SettingDeclaration::choice(f.key, items, items.value(0)).orEmpty();
        return true;
    }
    case PTEditorField::Text:
    case PTEditorField::EditableList: *d = SettingDeclaration::text(f.key, f.initial.toString()).orEmpty(); return true;
    case PTEditorField::Value:
        if (type == PTAction::Calculator && f.key == QLatin1String("Config")) {
            *d = calculations::declaration(f.key);
            return true;
        }
        return false;
    case PTEditorField::Criteria: return false;
    }
    return false;
}

QList<StepSetting> stepSettings()
{
    QList<StepSetting> list;
    // Step types are taken as the numbers from 0 up to, but not including, PTAction::Undefined, so
    // a type numbered above it would not be tried.
    for (int type = 0; type < PTAction::Undefined; ++type)
        for (const PTEditorField& f : PTEditors::layout(type).fields) {
            SettingDeclaration d;
            if (stepDeclaration(type, f, &d)) list << StepSetting{type, d};
        }
    return list;
}

bool stepTakes(const StepSetting& s, const settingcases::Case& c)
{
    const int t = c.value.userType();
    // A truth value is not counted as a number here, so true given for a text must still be
    // refused.
    const bool number = t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::LongLong;
    if (s.declared.kind() == SettingDeclaration::Text && number) return true;
    // The case is recognised by the word " case" in its description, so rewording those
    // descriptions in the case tables changes what this lets through.
    if (s.type == PTAction::Export && s.declared.key() == QLatin1String("method") && c.what.contains(QLatin1String(" case")))
        return true;
    return false;
}

bool textCanGive(const SettingDeclaration& d, const QVariant& value)
{
    const int t = value.userType();
    // A list, a set, null and an invalid value have no form as a single text, whatever the kind of
    // setting.
    if (t == QMetaType::QVariantList || t == QMetaType::QVariantMap || t == QMetaType::Nullptr || !value.isValid()) return false;
    // From here on the value is a number or a truth value, and the answer depends on how the
    // setting would read its text.
    if (t == QMetaType::QString) return true;
    switch (d.kind()) {
    case SettingDeclaration::YesNo:
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber:
    case SettingDeclaration::Choice:
    case SettingDeclaration::Record:
    case SettingDeclaration::Dictionary: return true;
    // With a single entry allowed, the entry's kind decides: 5 for a list of names gives false,
    // because "5" would be read as a name, while 5 for a list of yes/no entries gives true.
    // Without it, a lone value is wrong for the list anyway, so the answer is true.
    case SettingDeclaration::List: return d.singleAllowed() ? textCanGive(*d.entry(), value) : true;
    default: return false;
    }
}

} // namespace declared

namespace declared {

namespace {

// One letter dropped, added or changed, or two neighbours swapped.
bool oneSlipApart(const QString& a, const QString& b)
{
    // Equal texts are no slip; slipNearAnother() tests for equality separately.
    if (a == b) return false;
    if (a.size() == b.size()) {
        QList<int> differ;
        for (int i = 0; i < a.size(); ++i)
            if (a.at(i) != b.at(i)) differ << i;
        if (differ.size() == 1) return true;
        // Two differences count only when they are neighbours that changed places: "Factor" and
        // "Fcator" differ at 1 and 2, and each holds the other's letter there.
        return differ.size() == 2 && differ.at(1) == differ.at(0) + 1 && a.at(differ.at(0)) == b.at(differ.at(1)) &&
               a.at(differ.at(1)) == b.at(differ.at(0));
    }
    const QString& longer = a.size() > b.size() ? a : b;
    const QString& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + 1) return false;
    // Tries the longer text with each letter left out in turn, which covers a dropped and an added
    // letter alike: "Label" without its letter at 3 is "Labl".
    for (int i = 0; i < longer.size(); ++i)
        if (QString(longer).remove(i, 1) == shorter) return true;
    return false;
}

} // namespace

bool slipNearAnother(const QString& slip, const QString& key, const QStringList& keys)
{
    const auto plain = [](const QString& k) { return QString(k).remove(QLatin1Char(' ')).toLower(); };
    // The key itself is skipped by its exact spelling, so another key that differs from it just in
    // case or blanks still counts. For the slip "Limt" of "Limit", a second key "Lime" gives true,
    // since "limt" and "lime" differ in one letter.
    for (const QString& other : keys)
        if (other != key && (plain(other) == plain(slip) || oneSlipApart(plain(other), plain(slip)))) return true;
    return false;
}

} // namespace declared
