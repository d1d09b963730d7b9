#include "helpers/settingdeclaration.h"
#include "ostrelapplication.h"
#include "startup.h"
#include "testenv.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QString g_home;

// The program reads only the settings it declares: a test during which any plug-in or step read a key
// it does not declare fails, as under the shared test main.
class UndeclaredSettingReads : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { SettingDeclared::clearUndeclaredReads(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const QStringList reads = SettingDeclared::undeclaredReads();
        if (!reads.isEmpty())
            ADD_FAILURE() << "Settings read without a declaration: " << reads.join(QStringLiteral("; ")).toStdString();
        SettingDeclared::clearUndeclaredReads();
    }
};
} // namespace

QString ostreltest::homeDir()
{
    return g_home;
}

// The program's own application object, in a home, settings store and user folders of this run.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ostrel-guitest-XXXXXX"));
    g_home = home.path();
    const QByteArray h = g_home.toLocal8Bit();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    setenv("TZ", "UTC", 0);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);

    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel4-tests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_home + QStringLiteral("/.config"));

    OstrelApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UndeclaredSettingReads);
    const int result = RUN_ALL_TESTS();
    // Windows a test left open go while the application still exists, as the program's do: the
    // session's data go at exit, and the pages' views of them would otherwise lay themselves out after
    // the application.
    deleteWindowsLeftAtExit();
    return result;
}
