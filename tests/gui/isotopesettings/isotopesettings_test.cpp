// The settings of the U-Pb, common-Pb and hafnium schemes as the program itself refuses them, on each
// road a user gives them, before any step runs: a template whose scheme step's "DRS settings" give
// every setting of the scheme a value its declaration refuses (one run names them all), a command-line
// override, a script's setSettings, and a script through ostrel.pt. The template logs to a file first:
// a refusal that comes before any step leaves no log. The roads below the process, with every value
// of every setting, are tried in tests/templates/outcomes/isotopesettings_test.cpp.

#include "guitest.h"
#include "settingcases.h"

#include "datareductionscheme/datareductionscheme.h"
#include "helpers/settingreader.h"
#include "plugins/pluginmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What a user writes where the declarations refuse it, from the issue this was built for; every other
// setting takes the first value its declaration refuses that a file can hold as one value.
const QMap<QString, QVariantMap> kWords{
    {"U-Pb Geochronology", {{"UIsotopeMode", "235only"}, {"BeamSecondsMethod", "jump threshold"}}},
    {"Kronvia UComPbine", {{"UIsotopeMode", "235only"}, {"CommonPbMethod", "207Pb"}}},
    {"Hf Isotopes", {{"Yb63Optimization", "yes"}}}};

SettingDeclarations declared(const QString& scheme)
{
    Plugins().findPlugins();
    std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(scheme));
    EXPECT_TRUE(s) << scheme.toStdString();
    return s ? s->settingDeclarations() : SettingDeclarations();
}

// Every declared setting given a value it refuses.
QVariantMap everyRefused(const QString& scheme)
{
    QVariantMap given;
    for (const SettingDeclaration& d : declared(scheme).all())
        for (const settingcases::Case& c : settingcases::refused(d))
            if (c.value.userType() != QMetaType::QVariantList &&
                c.value.userType() != QMetaType::QVariantMap && !c.value.isNull() && !given.contains(d.key()))
                given.insert(d.key(), c.value);
    for (auto it = kWords.value(scheme).constBegin(); it != kWords.value(scheme).constEnd(); ++it)
        given.insert(it.key(), it.value());
    return given;
}

// A template that saves the log into the folder, then reduces with the scheme.
QString writeTemplate(const QString& folder, const QString& scheme, const QVariantMap& drsSettings)
{
    const QJsonObject log{{"Name", "Log"},
                          {"Type", "SaveLog"},
                          {"Settings", QJsonObject{{"SaveFilePath", folder + "/log"},
                                                   {"saveCSVFile", true},
                                                   {"saveExcelFile", false},
                                                   {"saveJSONFile", false}}}};
    const QJsonObject reduce{
        {"Name", "Reduce"},
        {"Type", "RunDRS"},
        {"Settings",
         QJsonObject{{"DRSString", scheme}, {"DRS settings", QJsonObject::fromVariantMap(drsSettings)}}}};
    const QString path = folder + "/isotopes.tpl";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{log, reduce}}}).toJson());
    return path;
}

QString quoted(const QString& text)
{
    return QStringLiteral("'") +
           QString(text).replace(QLatin1Char('\\'), "\\\\").replace(QLatin1Char('\''), "\\'") +
           QStringLiteral("'");
}

class IsotopeSettingsRuns : public ::testing::TestWithParam<QString>
{
protected:
    guitest::ProgramRun run(const QStringList& arguments)
    {
        return guitest::runProgram(arguments, guitest::privateEnvironment(m_home.path()), 120000);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_work;
};

} // namespace

TEST_P(IsotopeSettingsRuns, ATemplateThatGivesEverySettingARefusedValueFailsBeforeAnyStepNamingEach)
{
    const QString scheme = GetParam();
    const QVariantMap given = everyRefused(scheme);
    ASSERT_GE(given.size(), 15);
    const auto result = run({"--template", writeTemplate(m_work.path(), scheme, given)});
    ASSERT_TRUE(result.finished);
    const QString said = QString::fromUtf8(result.err);
    EXPECT_EQ(result.exitCode, 255) << said.toStdString();
    EXPECT_TRUE(said.contains("The step \"Reduce\" failed")) << said.toStdString();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        EXPECT_TRUE(said.contains(
            QStringLiteral("\"DRS settings/%1\" is \"%2\"").arg(it.key(), SettingReader::shown(it.value())),
            Qt::CaseInsensitive))
            << it.key().toStdString() << "\n"
            << said.toStdString();
    // No step ran: the log was not saved.
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath("log.csv")));
}

TEST_P(IsotopeSettingsRuns, AnOverrideAScriptAndOstrelPtRefuseAValueNamingItBeforeAnyStepRuns)
{
    const QString scheme = GetParam();
    const QVariantMap words = kWords.value(scheme);
    const QString key = words.firstKey();
    const QString value = words.first().toString();
    const QString path = writeTemplate(m_work.path(), scheme, {});
    const QString clause =
        QStringLiteral("\"DRS settings/%1\" is \"%2\", which is none of its choices").arg(key, value);

    const auto override =
        run({path, "--template", QStringLiteral("Reduce/DRS settings/%1=%2").arg(key, value)});
    EXPECT_EQ(override.exitCode, 255) << override.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(override.err).contains(clause)) << override.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath("log.csv")));

    const auto pt = run({"--python", QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                                    "t = PTPyInterface(%1)\n"
                                                    "t.action(1).setSetting('DRS settings', {%2: %3})\n"
                                                    "print(t.run())\n")
                                         .arg(quoted(path), quoted(key), quoted(value))});
    EXPECT_EQ(pt.exitCode, 255) << pt.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(pt.err).contains("StepFailed")) << pt.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(pt.err).contains(clause)) << pt.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath("log.csv")));

    const auto script = run({"--python", QStringLiteral("s = data.dataReductionScheme(%1)\n"
                                                        "s.setSettings({%2: %3})\n")
                                             .arg(quoted(scheme), quoted(key), quoted(value))});
    EXPECT_EQ(script.exitCode, 255) << script.err.toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(script.err)
            .contains(
                QStringLiteral("the setting \"%1\" is \"%2\", which is none of its choices").arg(key, value),
                Qt::CaseInsensitive))
        << script.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryIsotopeScheme, IsotopeSettingsRuns,
                         ::testing::Values(QStringLiteral("U-Pb Geochronology"),
                                           QStringLiteral("Kronvia UComPbine"),
                                           QStringLiteral("Hf Isotopes")),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             name.remove(QRegularExpression("[^A-Za-z]"));
                             return name.toStdString();
                         });
