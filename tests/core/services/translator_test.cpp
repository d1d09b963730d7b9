#include "translator/translator.h"

#include <QSettings>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(Translator, OffersExactlyTheShippedLanguages)
{
    Translator t;
    EXPECT_EQ(t.translationsMap().keys(), (QStringList{"Chinese", "Spanish"}));
    EXPECT_EQ(t.currentTranslationName(), "English");
    EXPECT_EQ(t.currentTranslator(), nullptr);
}

TEST(Translator, SwitchingLanguagesChangesOnlyTheCurrentTranslator)
{
    Translator t;
    t.setTranslator("Spanish");
    ASSERT_NE(t.currentTranslator(), nullptr);
    EXPECT_EQ(t.currentTranslator(), t.translationsMap().value("Spanish"));
    EXPECT_EQ(t.currentTranslator()->translate("SessionManager", "Unsaved"), "Sin guardar");
    t.setTranslator("English");
    EXPECT_EQ(t.currentTranslator(), nullptr);
    EXPECT_EQ(t.translationsMap().size(), 2);
}

TEST(Translator, StoredLanguageIsReadAtConstruction)
{
    QSettings().setValue("Language", "Chinese");
    Translator chinese;
    EXPECT_EQ(chinese.currentTranslator(), chinese.translationsMap().value("Chinese"));
    QSettings().setValue("Language", "Klingon");
    Translator unknown;
    EXPECT_EQ(unknown.currentTranslationName(), "Klingon");
    EXPECT_EQ(unknown.currentTranslator(), nullptr);
    QSettings().remove("Language");
}
