#include "declaredtables.h"

#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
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

QMap<QString, Runnable>& runnables(Kind kind)
{
    static QMap<QString, Runnable> schemes, modules;
    return kind == Kind::Scheme ? schemes : modules;
}

// Every value a list or a set holds, and the value itself.
void collectValues(const QVariant& value, QStringList& into)
{
    into << settingcases::shown(value);
    if (value.userType() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList()) collectValues(v, into);
    if (value.userType() == QMetaType::QVariantMap)
        for (const QVariant& v : value.toMap()) collectValues(v, into);
}

} // namespace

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
    const QJsonValue given = QJsonValue::fromVariant(settings);
    if (plugin.kind == Kind::Scheme)
        return QJsonObject{{"Name", stepName(plugin.kind)},
                           {"Type", "RunDRS"},
                           {"Settings", QJsonObject{{"DRSString", plugin.name}, {"DRS settings", given}}}};
    return QJsonObject{{"Name", stepName(plugin.kind)},
                       {"Type", "QAQC"},
                       {"Settings", QJsonObject{{"ModuleString", plugin.name}, {"SaveToFile", true}, {"ExportPath", report}}},
                       {"Module settings", given}};
}

QJsonObject markerStep(const QString& base)
{
    return QJsonObject{{"Name", "Log"},
                       {"Type", "SaveLog"},
                       {"Settings", QJsonObject{{"SaveFilePath", base},
                                                {"saveCSVFile", true},
                                                {"saveExcelFile", false},
                                                {"saveJSONFile", false}}}};
}

QString writeSteps(const QString& path, const QJsonArray& steps)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    return path;
}

bool names(const QString& message, const QString& path, const QVariant& value)
{
    if (!message.contains(QStringLiteral("\"%1").arg(path))) return false;
    // The value as a file holds it (a number written and read back as JSON).
    QStringList values;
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
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ostrel-declared-XXXXXX"));
    return folder.path();
}

void freshSession()
{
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
    OvLog().clear();
}

QVariant pythonOver(const QVariantList& cases, const QString& code, const QString& folder)
{
    const QString path = folder + QStringLiteral("/cases.json");
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument::fromVariant(cases).toJson(QJsonDocument::Compact));
    }
    const QString prologue = QStringLiteral("import json\n"
                                            "with open(%1, encoding='utf-8') as cases_file:\n"
                                            "    cases = json.load(cases_file)\n"
                                            "result = None\n")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact)) +
                                      QStringLiteral("[0]"));
    OvPy().clearError();
    if (!OvPy().evalStringInline(prologue + code + QStringLiteral("\nresult_json = json.dumps(result)\n"),
                                 OvPy().mainModule(), 257)) {
        ADD_FAILURE() << OvPy().getError(OvPy().mainModule()).toStdString();
        return QVariant();
    }
    const QString json = OvPy().mainModule().evalScript(QStringLiteral("result_json"), 258).toString();
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8()).array().first().toVariant();
}

bool runnable(Kind kind, const QString& name, Runnable* r)
{
    const auto it = runnables(kind).constFind(name);
    if (it == runnables(kind).constEnd()) return false;
    *r = *it;
    return true;
}

void addRunnable(Kind kind, const QString& name, const Runnable& r)
{
    runnables(kind).insert(name, r);
}

void registerSessions()
{
    static bool done = false;
    if (done) return;
    done = true;
    registerTraceSessions();
    registerHfSessions();
    registerUPbSessions();
    registerKronviaSessions();
    registerCheckSessions();
}

} // namespace declared
