// The interpreter's start with settings of its own: this program starts it once, in its one test.

#include "log/log.h"
#include "python/ostrelpython.h"
#include "python/pythoninstallation.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

int entriesWith(const QString& text)
{
    int n = 0;
    for (const auto& e : OvLog().entries())
        if (e->message().contains(text))
            ++n;
    return n;
}

} // namespace

TEST(PythonStartup, PathSettingsAreDataNotCodeAndABadPathIsReset)
{
    const QString marker = ostreltest::homeDir() + QStringLiteral("/injected");
    // Texts that would end the quoted string of generated start-up code and run their own.
    const QString hostile = QStringLiteral("x\"); open(r\"%1\", \"w\").close(); (\"").arg(marker);
    QSettings().setValue(QStringLiteral("Paths/PythonPath"), hostile);
    QSettings().setValue(QStringLiteral("Paths/PythonHelpersPath"), hostile);
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);

    OstrelPython& python = OvPy();

    EXPECT_FALSE(QFile::exists(marker));
    // The unusable module path was replaced by the interpreter's own before use.
    EXPECT_EQ(QSettings().value(QStringLiteral("Paths/PythonPath")).toString(), defaultPythonPath());
    EXPECT_EQ(entriesWith(QStringLiteral("The python path was invalid and was therefore reset to the default.")), 1);
    const QStringList path = python.mainModule().evalScript(QStringLiteral("sys.path"), 258).toStringList();
    EXPECT_TRUE(path.contains(hostile)); // the helpers entry, verbatim
    EXPECT_TRUE(python.mainModule().evalScript(QStringLiteral("'/usr/lib/python3.11' in sys.path"), 258).toBool());

    // Compiled modules of the user's folders go to the program's cache folder; the installation's
    // are its own (no cache prefix for every module).
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/python");
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_FALSE(qEnvironmentVariableIsSet("PYTHONPYCACHEPREFIX"));
    EXPECT_TRUE(python.mainModule().evalScript(QStringLiteral("sys.pycache_prefix is None"), 258).toBool());
    EXPECT_EQ(entriesWith(QStringLiteral("Python cache path: ") + cache), 1);
    // The process's executable search path is left alone.
    EXPECT_EQ(python.mainModule().evalScript(QStringLiteral("os.environ['PATH']"), 258).toString(),
              qEnvironmentVariable("PATH"));
}
