#include "browserfixture.h"

#include "widgets/databrowser/importoptionsdialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

void clearImportSettings()
{
    QSettings s;
    for (const char* key : {"agilentDateFormat", "xSeriesDateFormat", "importMachineName", "ImportLocale"})
        s.remove(QLatin1String(key));
}

struct Panel
{
    ImportOptionsDialog dialog;
    QComboBox* agilent = dialog.findChild<QComboBox*>(QStringLiteral("agilentFormatBox"));
    QComboBox* xSeries = dialog.findChild<QComboBox*>(QStringLiteral("xSeriesFormatBox"));
    QLineEdit* machine = dialog.findChild<QLineEdit*>(QStringLiteral("machineNameEdit"));
    QComboBox* locale = dialog.findChild<QComboBox*>(QStringLiteral("localeBox"));
    QToolButton* button(const char* name) { return dialog.findChild<QToolButton*>(QLatin1String(name)); }
};

} // namespace

TEST(ImportOptions, DefaultsWithNothingStored)
{
    clearImportSettings();
    Panel p;
    ASSERT_TRUE(p.agilent && p.xSeries && p.machine && p.locale);
    EXPECT_EQ(p.agilent->currentText(), QStringLiteral("dd MM yyyy hh mm ss"));
    EXPECT_EQ(p.xSeries->currentText(), QStringLiteral("dd MM yyyy hh mm ss"));
    EXPECT_EQ(p.agilent->count(), 8);
    EXPECT_EQ(p.agilent->itemText(7), QStringLiteral("MMM dd yyyy hh mm ss"));
    EXPECT_TRUE(p.agilent->isEditable());
    EXPECT_EQ(p.machine->text(), QStringLiteral("default"));
    EXPECT_EQ(p.locale->currentText(), QStringLiteral("English"));
    // The languages are sorted by character code: capitals first.
    const QStringList keys = ImportOptionsDialog::languageKeys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_TRUE(keys.contains(QStringLiteral("AnyLanguage")));
}

TEST(ImportOptions, MachineNamesShorterThanTwoCharactersAreStoredAsDefault)
{
    const QList<QPair<QString, QString>> cases{
        {"", "default"}, {"A", "default"}, {"AB", "AB"}, {"Agilent 8900", "Agilent 8900"}};
    for (const auto& c : cases) {
        clearImportSettings();
        Panel p;
        p.machine->setText(c.first);
        p.dialog.saveSettings();
        EXPECT_EQ(QSettings().value(QStringLiteral("importMachineName")).toString(), c.second) << c.first.toStdString();
    }
}

TEST(ImportOptions, TypedFormatsAndLanguagesReachTheNextPanel)
{
    clearImportSettings();
    {
        Panel p;
        QSignalSpy done(&p.dialog, &ImportOptionsDialog::done);
        p.agilent->setEditText(QStringLiteral("MMM dd yyyy hh mm ss"));
        p.xSeries->setEditText(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        p.locale->setCurrentText(QStringLiteral("German"));
        p.button("saveButton")->click();
        EXPECT_EQ(done.count(), 1);
    }
    QSettings s;
    EXPECT_EQ(s.value(QStringLiteral("agilentDateFormat")).toString(), QStringLiteral("MMM dd yyyy hh mm ss"));
    EXPECT_EQ(s.value(QStringLiteral("xSeriesDateFormat")).toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(s.value(QStringLiteral("ImportLocale")).toInt(), int(QLocale::German));
    Panel later;
    EXPECT_EQ(later.xSeries->currentText(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(later.locale->currentText(), QStringLiteral("German"));
}

TEST(ImportOptions, AnAliasStoresItsValueAndComesBackAsTheFirstKey)
{
    clearImportSettings();
    {
        Panel p;
        // "Bengali" is an alias of "Bangla" in Qt 5.15: both carry the same value.
        ASSERT_GE(p.locale->findText(QStringLiteral("Bengali")), 0);
        p.locale->setCurrentText(QStringLiteral("Bengali"));
        p.dialog.saveSettings();
    }
    EXPECT_EQ(QSettings().value(QStringLiteral("ImportLocale")).toInt(), int(QLocale::Bengali));
    Panel later;
    EXPECT_EQ(later.locale->currentText(),
              QString::fromLatin1(QMetaEnum::fromType<QLocale::Language>().valueToKey(QLocale::Bengali)));
}

TEST(ImportOptions, CancelStoresNothing)
{
    clearImportSettings();
    Panel p;
    QSignalSpy done(&p.dialog, &ImportOptionsDialog::done);
    p.machine->setText(QStringLiteral("Changed"));
    p.button("cancelButton")->click();
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("importMachineName")));
    // The unsaved edit stays in the panel for its next showing.
    EXPECT_EQ(p.machine->text(), QStringLiteral("Changed"));
}

TEST(ImportOptions, SaveAndImportStoresBeforeTheFileDialogOpens)
{
    clearImportSettings();
    Panel p;
    QSignalSpy done(&p.dialog, &ImportOptionsDialog::done);
    p.machine->setText(QStringLiteral("Laser Lab"));
    QString storedWhileAsking;
    bool dialogSeen = false;
    uitest::onNextModal([&](QWidget* w) {
        dialogSeen = qobject_cast<QFileDialog*>(w) != nullptr;
        storedWhileAsking = QSettings().value(QStringLiteral("importMachineName")).toString();
        QMetaObject::invokeMethod(w, "reject");
    });
    p.button("saveAndImportButton")->click();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(storedWhileAsking, QStringLiteral("Laser Lab"));
    EXPECT_EQ(done.count(), 1);
}
