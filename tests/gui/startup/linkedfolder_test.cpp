// A day folder whose data/ holds symbolic links to the five Agilent exports, imported by the batch
// roads of ostrel4 in a private home: the template's Import step and data.importData of --python read
// every linked file, as the Data page does (tests/ui-common/importactions).
#include "guitest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProgramFolders, AFolderOfLinksToTheExportsImportsAllFiveFromATemplateAndFromPython)
{
    const QString exports = guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
    const QStringList names = QDir(exports).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (names.size() != 5) GTEST_SKIP() << "no instrument exports at " << exports.toStdString();
    QTemporaryDir day;
    const QString data = day.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    for (const QString& name : names)
        ASSERT_TRUE(QFile::link(exports + QLatin1Char('/') + name, data + QLatin1Char('/') + name));

    // The step after the import fails the run unless the five files are in the session.
    const QString check = QStringLiteral("n = len(data.importedFiles())\\nif n != 5:\\n    raise RuntimeError('imported %d files' % n)");
    const QString templateFile = day.filePath(QStringLiteral("day.tpl"));
    {
        QFile file(templateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"Actions": [
            {"Name": "Import", "Type": "ImportMS", "Settings": {"Import Type": "Folder", "Path": "%1"}},
            {"Name": "Count", "Type": "Python", "Settings": {"Code Source": "Code", "Code": "%2"}}]})")
                       .arg(data, check)
                       .toUtf8());
    }
    const QString settings = QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true");
    const struct
    {
        const char* road;
        QStringList arguments;
        QByteArray out;
    } cases[] = {
        {"template",
         {QStringLiteral("--template"), templateFile, QStringLiteral("--allow-template-code"), QStringLiteral("--settings"),
          settings},
         QByteArray()},
        {"python",
         {QStringLiteral("--python"),
          QStringLiteral("print(data.importData(r'%1'), len(data.importedFiles()))").arg(data), QStringLiteral("--settings"),
          settings},
         "True 5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        QTemporaryDir home;
        const guitest::ProgramRun run = guitest::runProgram(c.arguments, guitest::privateEnvironment(home.path()), 120000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("holds no file")) << run.err.toStdString();
        if (!c.out.isNull()) {
            EXPECT_EQ(run.out, c.out) << run.err.toStdString();
        }
    }
}
