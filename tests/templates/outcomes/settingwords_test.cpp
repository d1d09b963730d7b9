// The settings one level down read as a step's own: every yes/no and number setting every installed
// scheme and QA/QC module declares, given in a template file ("DRS settings", "Module settings"), by
// ostrel.pt (a scheme step's setSetting) and by the plug-in's own setSettings from Python, reads the
// words of yes and no alike, a number written with blanks or an exponent as that number, and refuses
// any other value, or a number outside the declared range, naming the key and the value; a key the
// plug-in does not declare is named, with the key it is likely meant to be. (The tables of every
// declared setting of every kind are in tests/templates/declared.)

#include "roads.h"

#include "qaqctestsupport.h"

#include "helpers/settingreader.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "python/pyinterfaces/drspyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "qaqc/qaqcmodule.h"

#include <cmath>
#include <stdexcept>

namespace {

enum class Plugin { Scheme, Module };

struct Given
{
    QVariant value;
    // What the setting reads (invalid: refused).
    QVariant reads;
};

// The words of a yes/no setting and the values of a number setting, each with what it reads as.
const Given kYesNo[] = {{"no", false}, {"OFF", false}, {"false", false}, {0, false}, {"yes", true}, {" on ", true},
                        {true, true}, {"maybe", QVariant()}, {"", QVariant()}, {2, QVariant()}};
const Given kNumbers[] = {{5, 5.0}, {"5", 5.0}, {" 2.5e1 ", 25.0}, {"2 s", QVariant()}, {"1,5", QVariant()},
                          {"nan", QVariant()}, {"inf", QVariant()}, {true, QVariant()}, {"", QVariant()}};

// Whether a number lies in the declared range.
bool inRange(const SettingDeclaration& d, double x)
{
    const bool above = d.minimumExcluded() ? x > d.minimum() : x >= d.minimum();
    const bool below = d.maximumExcluded() ? x < d.maximum() : x <= d.maximum();
    return above && below;
}

class NestedSettingWords : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }

    // The step of the plug-in as the file holds it, read as a run reads it.
    QSharedPointer<PTAction> fromFile(Plugin kind, const QString& name, const QVariantMap& settings)
    {
        const QJsonObject step = kind == Plugin::Scheme ? roads::schemeStep(name, settings)
                                                        : roads::checkStep(name, settings, m_dir.filePath("report.html"));
        m_template = std::make_unique<ProcessingTemplate>(Session().data());
        m_template->read(roads::writeTemplate(m_dir.filePath("nested.tpl"), step));
        return m_template->action(0);
    }

    static QString where(Plugin kind) { return kind == Plugin::Scheme ? "DRS settings" : "Module settings"; }

    QTemporaryDir m_dir;
    std::unique_ptr<ProcessingTemplate> m_template;
};

// The plug-ins' declarations, by kind and name.
QList<std::tuple<Plugin, QString, SettingDeclarations>> plugins()
{
    QList<std::tuple<Plugin, QString, SettingDeclarations>> list;
    for (const QString& name : Plugins().drsMetaData().keys()) {
        std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(name));
        if (s) list.append({Plugin::Scheme, name, s->settingDeclarations()});
    }
    for (const QString& name : Plugins().qaqcMetaData().keys()) {
        std::unique_ptr<QAQCModule> m(Plugins().createQAQCModule(name));
        if (m) list.append({Plugin::Module, name, m->settingDeclarations()});
    }
    return list;
}

} // namespace

TEST_F(NestedSettingWords, EveryYesNoAndNumberSettingOfEverySchemeAndModuleIsReadAsTheStepsOwnOnEveryRoad)
{
    QStringList checked;
    for (const auto& [kind, name, declared] : plugins()) {
        for (const SettingDeclaration& d : declared.all()) {
            const bool yesNo = d.kind() == SettingDeclaration::YesNo;
            const bool number = d.kind() == SettingDeclaration::Number || d.kind() == SettingDeclaration::WholeNumber;
            if (!yesNo && !number) continue;
            const QString key = d.key();
            checked << name + QLatin1Char('/') + key;
            const Given* first = yesNo ? std::begin(kYesNo) : std::begin(kNumbers);
            const Given* last = yesNo ? std::end(kYesNo) : std::end(kNumbers);
            for (const Given* g = first; g != last; ++g) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\" = %3").arg(name, key, SettingReader::shown(g->value)).toStdString());
                // A number the words give is taken where the declared range holds it.
                const bool wordTaken = g->reads.isValid();
                const bool taken = wordTaken && (yesNo || (inRange(d, g->reads.toDouble()) &&
                                                           (d.kind() != SettingDeclaration::WholeNumber ||
                                                            g->reads.toDouble() == std::floor(g->reads.toDouble()))));
                const QString named = QStringLiteral("the setting \"%1/%2\" is \"%3\", which ")
                                          .arg(where(kind), key, SettingReader::shown(g->value));
                const QString clause = wordTaken ? named + QStringLiteral("is outside its range")
                                                 : named + (yesNo ? QStringLiteral("is no yes/no value")
                                                                  : d.kind() == SettingDeclaration::WholeNumber
                                                                        ? QStringLiteral("is no whole number")
                                                                        : QStringLiteral("is no number"));
                // The file.
                const QSharedPointer<PTAction> step = fromFile(kind, name, {{key, g->value}});
                if (taken) {
                    EXPECT_EQ(step->unknownChoiceMessage(), QString());
                } else {
                    EXPECT_TRUE(step->refusedValue(where(kind)).contains(clause, Qt::CaseInsensitive))
                        << step->refusedValue(where(kind)).toStdString();
                }
                // A setting held and read by nothing is named when given another value than its default.
                if (!d.isHeldOnly()) {
                    EXPECT_EQ(step->unknownSettingsMessage(), QString());
                }
                // ostrel.pt: a scheme step's "DRS settings" set from a script.
                if (kind == Plugin::Scheme) {
                    const QSharedPointer<PTAction> scripted = fromFile(kind, name, {});
                    scripted->setSetting("DRS settings", QVariantMap{{key, g->value}});
                    EXPECT_EQ(scripted->refusedValue(where(kind)), step->refusedValue(where(kind)));
                }
                // The plug-in's own setSettings from Python: what it reads, or ValueError naming the key.
                // The wrappers own the plug-ins they are given, as a script's do.
                std::unique_ptr<DRSPyInterface> drs(kind == Plugin::Scheme ? new DRSPyInterface(Plugins().createDRS(name)) : nullptr);
                std::unique_ptr<QAQCPyInterface> check(kind == Plugin::Module ? new QAQCPyInterface(Plugins().createQAQCModule(name))
                                                                              : nullptr);
                try {
                    if (drs) drs->setSettings({{key, g->value}});
                    if (check) check->setSettings({{key, g->value}});
                    EXPECT_TRUE(taken) << "taken";
                    const QVariant read = drs ? drs->settings().value(key) : check->settings().value(key);
                    if (yesNo) {
                        EXPECT_EQ(read.userType(), int(QMetaType::Bool));
                        EXPECT_EQ(read.toBool(), g->reads.toBool());
                    } else {
                        EXPECT_EQ(read.toDouble(), g->reads.toDouble());
                    }
                } catch (const std::invalid_argument& e) {
                    EXPECT_FALSE(taken) << e.what();
                    const QString own = QStringLiteral("the setting \"%1\" is \"%2\"").arg(key, SettingReader::shown(g->value));
                    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(own, Qt::CaseInsensitive)) << e.what();
                }
            }
        }
    }
    // The settings the trace schemes, the secondary check and the Concordia check are known by.
    for (const char* known : {"Trace Elements/Full-Quant", "Trace Elements Next/Full-Quant", "Secondary Check/MaskBelowLOD",
                              "Secondary Check/Default Accuracy Alarm Value"})
        EXPECT_TRUE(checked.contains(QString::fromLatin1(known))) << known << "\n" << checked.join('\n').toStdString();
    EXPECT_TRUE(std::any_of(checked.cbegin(), checked.cend(), [](const QString& k) { return k.endsWith("/TW"); }))
        << checked.join('\n').toStdString();
}

TEST_F(NestedSettingWords, KeysNoPartOfASchemeOrModuleReadsAreNamedWithTheKeyMeant)
{
    for (const auto& [kind, name, declared] : plugins()) {
        if (declared.isEmpty()) continue; // a Python plug-in that declares nothing
        SCOPED_TRACE(name.toStdString());
        const QVariantMap own = declared.defaults();
        // Each own key with its first letter's case turned, and one letter dropped from a long one.
        QString longKey;
        for (const QString& k : own.keys())
            if (k.size() > longKey.size()) longKey = k;
        // The first key that begins with a letter ("238U/235U" has no case to turn).
        QString first;
        for (const QString& k : own.keys())
            if (first.isEmpty() && k.at(0).isLetter()) first = k;
        QString turned = first;
        turned[0] = turned[0].isUpper() ? turned[0].toLower() : turned[0].toUpper();
        const QString dropped = longKey.left(longKey.size() - 2) + longKey.right(1);
        const QVariantMap given{{turned, own.value(first)}, {dropped, own.value(longKey)}, {"Comment", "x"}};
        const QSharedPointer<PTAction> step = fromFile(kind, name, given);
        const QString message = step->unknownSettingsMessage();
        const QString at = where(kind) + QLatin1Char('/');
        for (const QString& part : {QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)").arg(at, turned, first),
                                    QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)").arg(at, dropped, longKey),
                                    QStringLiteral("\"%1Comment\"").arg(at), QStringLiteral("not used")})
            EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\n  lacks: " << part.toStdString();
        // The keys the plug-in declares, at their defaults, are none of them.
        const QSharedPointer<PTAction> ownKeys = fromFile(kind, name, own);
        EXPECT_EQ(ownKeys->unknownSettingsMessage(), QString());
        EXPECT_EQ(ownKeys->unknownChoiceMessage(), QString());
    }
}

TEST_F(NestedSettingWords, AMaterialTheSecondaryCheckCannotFindIsNamedWithItsKey)
{
    // "Refmat" for "RefMat": named when read; the run fails naming the key that names no material.
    ASSERT_TRUE(Session().newSession());
    // An output channel for the check to look at.
    qaqctest::addOutput("Sr88_ppm", "Sr", {100, 101}, 2);
    const QSharedPointer<PTAction> step = fromFile(Plugin::Module, "Secondary Check", {{"Refmat", "NIST612"}});
    EXPECT_TRUE(step->unknownSettingsMessage().contains("\"Module settings/Refmat\" (did you mean \"Module settings/RefMat\"?)"))
        << step->unknownSettingsMessage().toStdString();
    m_template->run();
    EXPECT_EQ(step->status(), PTAction::Failed);
    EXPECT_EQ(step->statusMessage(), "No reference material was chosen: the setting \"RefMat\" names none.");
}
