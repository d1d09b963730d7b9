// The first start of the program in a fresh home: the first-run dialog with its defaults, the shipped
// reference materials copied into the user's folder and loaded by the session, and the hash list that
// lets a later version tell them from the user's edits.
#include "guitest.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resourceupdate.h"
#include "sessionmanager.h"
#include "startup.h"
#include "testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The names of the shipped material files, read from the source tree (not from the program).
QStringList shippedMaterialFiles()
{
    return QDir(ostreltest::sourceDir() + QStringLiteral("/src/resources/ReferenceMaterials"))
        .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

} // namespace

TEST(FirstRun, DefaultsDeployTheShippedMaterialsAndTheSessionLoadsThem)
{
    QSettings().clear();
    const QStringList shipped = shippedMaterialFiles();
    ASSERT_GE(shipped.size(), 17);

    // Walk the dialog as a new user does: Next on every page, Start on the last; English is offered
    // and chosen by default.
    QStringList languages;
    QString chosenLanguage;
    int pages = 0;
    guitest::onNextModal([&](QWidget* modal) {
        auto* stack = modal->findChild<QStackedWidget*>();
        auto* next = modal->findChild<QPushButton*>(QStringLiteral("nextButton"));
        auto* start = modal->findChild<QPushButton*>(QStringLiteral("startButton"));
        auto* language = modal->findChild<QComboBox*>(QStringLiteral("languageComboBox"));
        ASSERT_TRUE(stack && next && start && language);
        for (int i = 0; i < language->count(); ++i)
            languages << language->itemText(i);
        chosenLanguage = language->currentText();
        modal->resize(640, 460);
        while (next->isVisible()) {
            guitest::screenshot(modal, QStringLiteral("first_run_page_%1").arg(stack->currentIndex()));
            ++pages;
            next->click();
        }
        guitest::screenshot(modal, QStringLiteral("first_run_page_%1").arg(stack->currentIndex()));
        ++pages;
        start->click();
    });
    ASSERT_TRUE(firstRun());
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(languages.value(0), QStringLiteral("English"));
    EXPECT_EQ(chosenLanguage, QStringLiteral("English"));
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Language")).toString(), QStringLiteral("English"));
    EXPECT_FALSE(settings.value(QStringLiteral("FirstRun"), true).toBool());

    // The default folder is <Documents>/ostrel; its "Reference materials" holds every shipped file,
    // byte for byte.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/ostrel/Reference materials");
    EXPECT_EQ(QDir(settings.value(QStringLiteral("Paths/ReferenceMaterialPath")).toString()).absolutePath(),
              QDir(folder).absolutePath());
    const QStringList deployed = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    EXPECT_EQ(deployed, shipped);
    for (const QString& name : shipped) {
        QFile a(ostreltest::sourceDir() + QStringLiteral("/src/resources/ReferenceMaterials/") + name);
        QFile b(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }

    // The session lists them at once: the NIST glasses can be assigned.
    const QStringList names = Session().RMs()->referenceMaterialNames();
    for (const char* rm : {"NIST610", "NIST612", "NIST614", "BCR-2G"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(rm))) << names.join(',').toStdString();

    // Every shipped material is in the hash list, so an update replaces copies the user never edited.
    QFile hashes(QStringLiteral(":/file_hashes.dat"));
    ASSERT_TRUE(hashes.open(QIODevice::ReadOnly));
    const QList<resourceupdate::HashEntry> entries = resourceupdate::parseHashList(QString::fromUtf8(hashes.readAll()));
    QStringList listed;
    for (const auto& e : entries)
        if (e.path.startsWith(QStringLiteral("src/resources/reference_materials/")))
            listed << e.path.section(QLatin1Char('/'), -1);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, shipped);
}

TEST(FirstRun, ADeploymentKeepsTheUsersEditedCopy)
{
    const QString base = ostreltest::homeDir() + QStringLiteral("/again");
    const QString edited = base + QStringLiteral("/Reference materials/NIST612.json");
    QDir().mkpath(QFileInfo(edited).absolutePath());
    {
        QFile f(edited);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"edited\": true}");
    }
    QSettings().remove(QStringLiteral("Paths/ReferenceMaterialPath"));
    deployShippedResources(base);
    QFile f(edited);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"edited\": true}"));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/Reference materials/NIST610.json")));
}
