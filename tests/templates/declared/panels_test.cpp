// The panels of every scheme and QA/QC module offer what the plug-in declares: in its settings panel and
// in its template panel (settingsWidget, PTsettingsWidget), every combo box named by a declared choice
// setting offers exactly the declared choices (the words it stores, whatever it shows), and every spin
// box named by a declared number setting offers its declared range. Each panel is made on the session
// its plug-in runs on here. A declared choice or number that no widget of either panel is named by is
// listed in the test's output (the panels name their fields by key).

#include "declaredtables.h"

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/pluginmanager.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

using namespace declared;

namespace {

// The words a combo box stores for its items: an item's text data where it has one (a translated
// text shown for a stored word), else its text.
QStringList storedWords(const QComboBox* box)
{
    QStringList words;
    for (int i = 0; i < box->count(); ++i) {
        const QVariant data = box->itemData(i);
        words << (data.userType() == QMetaType::QString ? data.toString() : box->itemText(i));
    }
    return words;
}

// The least and greatest value a spin box offers, and the smallest step it can tell.
struct Offered
{
    double minimum = 0;
    double maximum = 0;
    double resolution = 1;
};

bool offered(const QWidget* w, Offered* o)
{
    if (const auto* d = qobject_cast<const QDoubleSpinBox*>(w)) {
        *o = {d->minimum(), d->maximum(), std::pow(10.0, -d->decimals())};
        return true;
    }
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) {
        *o = {double(s->minimum()), double(s->maximum()), 1.0};
        return true;
    }
    return false;
}

// A spin box's end against a declared bound: the bound itself, or the nearest value the box can tell
// inside an excluded bound; an infinite bound as far as the box reaches beyond the default.
void expectBound(double offeredEnd, double declared, bool excluded, double resolution, double byDefault, int direction,
                 const char* which)
{
    if (!std::isfinite(declared)) {
        EXPECT_GE(direction * (offeredEnd - byDefault), 0) << which << " end " << offeredEnd << " excludes the default " << byDefault;
        return;
    }
    if (!excluded) {
        EXPECT_DOUBLE_EQ(offeredEnd, declared) << which << " end";
        return;
    }
    EXPECT_GT(direction * (declared - offeredEnd), 0) << which << " end " << offeredEnd << " is the excluded bound " << declared;
    EXPECT_LE(std::abs(offeredEnd - declared), resolution * (1 + 1e-9)) << which << " end " << offeredEnd << " beside "
                                                                         << declared;
}

class DeclaredPanels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        writePythonPlugins();
        freshSession();
        Plugins().findPlugins();
        registerSessions();
    }
};

} // namespace

TEST_F(DeclaredPanels, EveryComboAndSpinBoxNamedByADeclaredSettingOffersItsDeclaredChoicesOrRange)
{
    QStringList notNamed;
    int checked = 0;
    for (const Plugin& p : plugins()) {
        SCOPED_TRACE(p.name.toStdString());
        Runnable r;
        if (runnable(p.kind, p.name, &r))
            r.build();
        else
            freshSession();
        std::unique_ptr<QWidget> panel(new QWidget);
        std::unique_ptr<DataReductionScheme> scheme;
        std::unique_ptr<QAQCModule> module;
        if (p.kind == Kind::Scheme) {
            scheme.reset(Plugins().createDRS(p.name));
            ASSERT_TRUE(scheme);
            for (const auto& [key, value] : r.settings.toStdMap()) scheme->setSetting(key, value);
            for (QWidget* w : {scheme->settingsWidget(), scheme->PTsettingsWidget()})
                if (w) w->setParent(panel.get());
        } else {
            module.reset(Plugins().createQAQCModule(p.name));
            ASSERT_TRUE(module);
            module->setSettings(r.settings);
            for (QWidget* w : {module->settingsWidget(), module->PTsettingsWidget()})
                if (w) w->setParent(panel.get());
        }
        ostreltest::processEvents();
        for (const SettingDeclaration& d : p.declared.all()) {
            const bool choice = d.kind() == SettingDeclaration::Choice;
            const bool number = d.kind() == SettingDeclaration::Number || d.kind() == SettingDeclaration::WholeNumber;
            if (!choice && !number) continue;
            SCOPED_TRACE(d.key().toStdString());
            bool found = false;
            for (QWidget* w : panel->findChildren<QWidget*>(d.key())) {
                if (choice) {
                    if (const auto* box = qobject_cast<QComboBox*>(w)) {
                        found = true;
                        ++checked;
                        EXPECT_EQ(storedWords(box).join(" | ").toStdString(), d.choices().join(" | ").toStdString());
                    }
                    continue;
                }
                Offered o;
                if (!offered(w, &o)) continue;
                found = true;
                ++checked;
                const double byDefault = d.defaultValue().toDouble();
                expectBound(o.minimum, d.minimum(), d.minimumExcluded(), o.resolution, byDefault, -1, "the least");
                expectBound(o.maximum, d.maximum(), d.maximumExcluded(), o.resolution, byDefault, +1, "the greatest");
            }
            if (!found) notNamed << QStringLiteral("%1: \"%2\"").arg(p.name, d.key());
        }
        // The plug-in goes before the session its panels show.
        panel.reset();
        scheme.reset();
        module.reset();
        ostreltest::processEvents();
    }
    std::cout << "Declared choices and numbers no panel widget is named by (" << notNamed.size() << "):\n  "
              << notNamed.join("\n  ").toStdString() << std::endl;
    EXPECT_GT(checked, 0);
}
