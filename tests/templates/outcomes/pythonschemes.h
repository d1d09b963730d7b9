#pragma once

// The set-up the scheme tables share: the hand-made session of the trace-element tests, Python on the
// calling thread, and Python schemes written into a folder of the test's own and found there.

#include "tracefixture.h"

#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class PythonSchemeTest : public tracetest::SchemeTest
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }

    void SetUp() override
    {
        SchemeTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QSettings().setValue("PythonEnabled", true);
        OvPy().setThreaded(false);
        // A session made anew keeps finding the schemes this test wrote.
        if (QDir(schemeFolder()).exists()) QSettings().setValue("Paths/DataReductionSchemesPath", schemeFolder());
    }

    QString schemeFolder() const { return m_dir.filePath("schemes"); }

    // Writes a Python scheme into the scheme folder and finds it.
    void addPythonScheme(const QString& name, const QString& body)
    {
        QDir().mkpath(schemeFolder());
        QFile file(schemeFolder() + QLatin1Char('/') + name + QStringLiteral(".py"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#/ Type: DRS\n#/ Name: %1\n#/ Description: a scheme of the tests\n#/ Version: 1.0\n")
                       .arg(name)
                       .toUtf8() +
                   body.toUtf8());
        file.close();
        QSettings().setValue("Paths/DataReductionSchemesPath", schemeFolder());
        Plugins().findPlugins();
        ASSERT_TRUE(Plugins().drsMetaData().contains(name));
    }

    QTemporaryDir m_dir;
};
