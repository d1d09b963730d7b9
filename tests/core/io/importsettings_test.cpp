#include "io/importsettings.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

const QString key = QStringLiteral("importSettingsTest/format");

struct CleanKey {
    CleanKey() { QSettings().remove(key); }
    ~CleanKey() { QSettings().remove(key); }
};

} // namespace

// Inside and outside a scope, a read gives what was last written in this process, through whatever
// settings object wrote it: an importer must see the step's machine name and the user's date format
// even when they were set after the scope opened.
TEST(ImportSettings, ReadsSeeEveryWriteOfTheProcess)
{
    const CleanKey clean;
    struct Case {
        const char* name;
        int scopes;        // scopes open around the reads
        bool writeInside;  // the second value is written after the scopes opened
    };
    const Case cases[] = {
        {"no scope", 0, true},
        {"one scope, written before", 1, false},
        {"one scope, written inside", 1, true},
        {"nested scopes, written inside", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue(key, QStringLiteral("dd MM yyyy hh mm ss"));
        if (!c.writeInside)
            QSettings().setValue(key, QStringLiteral("MMM dd yyyy hh mm ss"));
        {
            std::optional<ImportSettings::Scope> outer, inner;
            if (c.scopes > 0) outer.emplace();
            if (c.scopes > 1) inner.emplace();
            if (c.writeInside) {
                EXPECT_EQ(ImportSettings::value(key).toString(), QStringLiteral("dd MM yyyy hh mm ss"));
                QSettings().setValue(key, QStringLiteral("MMM dd yyyy hh mm ss"));
            }
            EXPECT_EQ(ImportSettings::value(key).toString(), QStringLiteral("MMM dd yyyy hh mm ss"));
            inner.reset();
            // Closing an inner scope leaves the outer one's reads working.
            EXPECT_EQ(ImportSettings::value(key).toString(), QStringLiteral("MMM dd yyyy hh mm ss"));
            QSettings().remove(key);
            EXPECT_EQ(ImportSettings::value(key, QStringLiteral("none")).toString(), QStringLiteral("none"));
        }
        EXPECT_EQ(ImportSettings::value(key, QStringLiteral("none")).toString(), QStringLiteral("none"));
    }
}

// A scope serves its own thread: another thread's reads open the settings themselves and give the
// same values, also while the scope is open.
TEST(ImportSettings, AnotherThreadReadsOnItsOwn)
{
    const CleanKey clean;
    QSettings().setValue(key, QStringLiteral("yyyy MM dd hh mm ss"));
    const ImportSettings::Scope scope;
    QString seen;
    std::thread other([&] {
        const ImportSettings::Scope ownScope;
        seen = ImportSettings::value(key).toString();
    });
    other.join();
    EXPECT_EQ(seen, QStringLiteral("yyyy MM dd hh mm ss"));
    EXPECT_EQ(ImportSettings::value(key).toString(), QStringLiteral("yyyy MM dd hh mm ss"));
}
