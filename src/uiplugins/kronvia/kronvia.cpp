#include "kronvia.h"

#include "commonui/frontdialogs.h"
#include "kronviaoptions.h"
#include "kronviawidget.h"

#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "sessionmanager.h"
#include "system/unattended.h"
#include "uitools/uitoolframe.h"
#include "widgets/overlaymessage.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

#include <functional>

namespace {

const QString kOptionsKey = QStringLiteral("Kronvia/CalculationOptions");
const QString kIncludeKey = QStringLiteral("Kronvia/Include%1");
const QString kScript = QStringLiteral(":/kronvia.py");

// The script functions the menu runs; nothing else is ever called.
const QStringList kFunctions = {
    QStringLiteral("calculate_204Pb"),    QStringLiteral("options_204Pb"),    QStringLiteral("clear_204Pb"),
    QStringLiteral("calculate_207Pb"),    QStringLiteral("options_207Pb"),    QStringLiteral("clear_207Pb"),
    QStringLiteral("calculate_208Pb"),    QStringLiteral("options_208Pb"),    QStringLiteral("clear_208Pb"),
    QStringLiteral("calculate_andersen"), QStringLiteral("options_andersen"), QStringLiteral("clear_andersen"),
    QStringLiteral("calculate_dose"),     QStringLiteral("options_dose"),     QStringLiteral("clear_dose"),
    QStringLiteral("calculate_disc"),     QStringLiteral("options_disc"),     QStringLiteral("clear_disc"),
    QStringLiteral("clear_all")};

void citeKronvia()
{
    Session().appendCitation(SessionManager::references.value(SessionManager::Kronvia));
}

} // namespace

Kronvia::Kronvia()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Kronvia"), QStringLiteral("Kronvia for ostrel 4."),
                                           QStringLiteral("Kronvia: live concordia and common-lead corrections "
                                                          "for LA-ICP-MS U-Pb geochronology.")))
    , m_options(defaultOptions())
{
}

QObject* Kronvia::create()
{
    return OstrelPlugin::newInstance<Kronvia>();
}

QVariantMap Kronvia::defaultOptions()
{
    return KronviaOptions::defaults();
}

UIElements Kronvia::createUIElements()
{
    auto* menu = new QMenu(tr("Kronvia"));
    menu->addAction(tr("Live Concordia"), this, []() {
        auto* window = new KronviaWidget();
        // A concordia needs a plot of a few hundred pixels each way to be read.
        uitool::showToolWindow(window, QSize(720, 580));
        citeKronvia();
    });
    menu->addAction(tr("Calculate!"), this, [this]() { calculateIncluded(); });
    menu->addAction(tr("Clear all"), this, [this]() { runFromMenu({QStringLiteral("clear_all")}); });
    menu->addSeparator();

    struct Entry
    {
        QString calculate, options, clear;
    };
    const QMap<QString, Entry> entries = {
        {QStringLiteral("²⁰⁴Pb correction"), {"calculate_204Pb", "options_204Pb", "clear_204Pb"}},
        {QStringLiteral("²⁰⁷Pb correction"), {"calculate_207Pb", "options_207Pb", "clear_207Pb"}},
        {QStringLiteral("²⁰⁸Pb correction"), {"calculate_208Pb", "options_208Pb", "clear_208Pb"}},
        {QStringLiteral("Andersen correction"), {"calculate_andersen", "options_andersen", "clear_andersen"}},
        {QStringLiteral("Dose"), {"calculate_dose", "options_dose", "clear_dose"}},
        {QStringLiteral("Discordance"), {"calculate_disc", "options_disc", "clear_disc"}}};
    QSettings settings;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString title = it.key();
        const Entry entry = it.value();
        QMenu* sub = menu->addMenu(title);
        QAction* include = sub->addAction(tr("Include?"));
        include->setCheckable(true);
        const bool on = settings.value(kIncludeKey.arg(title), true).toBool();
        include->setChecked(on);
        setIncluded(title, on);
        connect(include, &QAction::toggled, this, [this, title](bool checked) { setIncluded(title, checked); });
        sub->addSeparator();
        sub->addAction(tr("Calculate"), this, [this, entry]() { runFromMenu({entry.calculate}); });
        sub->addAction(tr("Options"), this, [this, entry]() { runFromMenu({entry.options}); });
        sub->addAction(tr("Clear"), this, [this, entry]() { runFromMenu({entry.clear}); });
    }
    menu->addSeparator();
    menu->addAction(tr("Show source"), this, [this]() { showSource(); });

    auto* action = new QAction(tr("Kronvia"), nullptr);
    action->setMenu(menu);
    // The menu goes with the action.
    connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    appendObject(action);
    UIElements elements;
    elements.menuPath = QStringList{QStringLiteral("Visualization")};
    elements.action = action;
    return elements;
}

void Kronvia::setIncluded(const QString& title, bool checked)
{
    QSettings().setValue(kIncludeKey.arg(title), checked);
    const QList<QPair<QString, bool*>> switches = {{QStringLiteral("²⁰⁴"), &include204},
                                                   {QStringLiteral("²⁰⁷"), &include207},
                                                   {QStringLiteral("²⁰⁸"), &include208},
                                                   {QStringLiteral("And"), &includeAndersen},
                                                   {QStringLiteral("Dose"), &includeDose},
                                                   {QStringLiteral("Disc"), &includeDisc}};
    for (const auto& s : switches)
        if (title.contains(s.first)) {
            *s.second = checked;
            return;
        }
}

bool Kronvia::included(const QString& title) const
{
    const QList<QPair<QString, bool>> switches = {{QStringLiteral("²⁰⁴"), include204},
                                                  {QStringLiteral("²⁰⁷"), include207},
                                                  {QStringLiteral("²⁰⁸"), include208},
                                                  {QStringLiteral("And"), includeAndersen},
                                                  {QStringLiteral("Dose"), includeDose},
                                                  {QStringLiteral("Disc"), includeDisc}};
    for (const auto& s : switches)
        if (title.contains(s.first)) return s.second;
    return false;
}

void Kronvia::calculateIncluded()
{
    QStringList functions;
    if (include204) functions << QStringLiteral("calculate_204Pb");
    if (include207) functions << QStringLiteral("calculate_207Pb");
    if (include208) functions << QStringLiteral("calculate_208Pb");
    if (includeAndersen) functions << QStringLiteral("calculate_andersen");
    if (includeDose) functions << QStringLiteral("calculate_dose");
    if (includeDisc) functions << QStringLiteral("calculate_disc");
    runFromMenu(functions);
}

void Kronvia::runFromMenu(const QStringList& functions)
{
    QStringList messages;
    bool allNeedUPbRun = true;
    for (const QString& function : functions) {
        call(function);
        if (!m_lastMessage.isEmpty()) {
            messages << m_lastMessage;
            allNeedUPbRun = allNeedUPbRun && m_lastNeedsUPbRun;
        }
    }
    // Several calculations refused for want of any U-Pb result say so once.
    if (messages.size() > 1 && allNeedUPbRun)
        messages = QStringList{tr("Kronvia's calculations need the results of a U-Pb scheme, which this session "
                                  "does not have: run a U-Pb scheme first.")};
    // What the calculations refused, together in one message; a batch run has the log only.
    if (!messages.isEmpty() && !unattended::isUnattended())
        frontdialogs::warning(nullptr, tr("Kronvia"), messages.join(QStringLiteral("\n")));
}

bool Kronvia::call(QString funcName)
{
    if (!kFunctions.contains(funcName)) {
        qCDebug(lcPlugins) << "Kronvia: no calculation named" << funcName;
        return false;
    }
    citeKronvia();
    if (!OvPy().isEnabled()) {
        OvLog().warning(tr("Kronvia could not run %1: Python is switched off.").arg(funcName));
        return false;
    }
    OstrelPythonInterface scripting;
    OstrelPyObject module = OvPy().createUniqueModule();
    module.addObject(QStringLiteral("data"), &scripting);
    module.addObject(QStringLiteral("log"), &OvLog());

    const QVariantMap stored = QSettings().value(kOptionsKey, m_options).toMap();
    for (auto it = m_options.begin(); it != m_options.end(); ++it) {
        const QVariantMap section = stored.value(it.key()).toMap();
        if (!section.isEmpty()) {
            qCDebug(lcPlugins) << it.key() << section;
            it.value() = section;
        }
    }
    module.addVariable(QStringLiteral("options"), m_options);
    // The calculations compute with the options as their declarations read them; one whose options
    // are refused does not run and says why.
    const KronviaOptions::Reading reading = KronviaOptions::read(m_options);
    module.addVariable(QStringLiteral("option_values"), reading.values);

    m_lastMessage.clear();
    m_lastNeedsUPbRun = false;
    const QString refused = KronviaOptions::refusal(reading, funcName);
    if (!refused.isEmpty()) {
        m_lastMessage = refused;
        OvLog().warning(refused);
        QSettings().setValue(kOptionsKey, m_options);
        return false;
    }
    if (!KronviaOptions::sectionsOf(funcName).isEmpty() && !reading.unknown.isEmpty())
        OvLog().warning(tr("Kronvia reads no option %1: kept, but not used.")
                            .arg(reading.unknown.join(QStringLiteral(", "))));
    bool ok = OvPy().evalFileInline(kScript, module);
    // The function name is one of the fixed list above, never text from outside. A calculation that
    // lacks channels says which in "user_message" instead of raising.
    if (ok) ok = OvPy().evalStringInline(QStringLiteral("_menuCall(%1)").arg(funcName), module);
    if (!ok)
        OvLog().warning(tr("Kronvia: %1 ended with an error: %2").arg(funcName, OvPy().getError(module)));
    if (ok) {
        m_lastMessage = module.getVariable(QStringLiteral("user_message")).toString();
        m_lastNeedsUPbRun = module.getVariable(QStringLiteral("needs_upb_run")).toBool();
        if (!m_lastMessage.isEmpty()) {
            OvLog().warning(m_lastMessage);
            ok = false;
        }
    }

    const QVariantMap back = module.getVariable(QStringLiteral("options")).toMap();
    if (!back.isEmpty()) m_options = back;
    QSettings().setValue(kOptionsKey, m_options);
    return ok;
}

void Kronvia::showSource()
{
    auto* editor = new PythonEdit(nullptr);
    editor->setObjectName(QStringLiteral("KronviaSource"));
    new PythonSyntaxHighlighter(editor->document());
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowTitle(tr("Kronvia Calculations"));
    QFile file(kScript);
    if (file.open(QIODevice::ReadOnly))
        editor->setPlainText(QString::fromUtf8(file.readAll()));
    else
        qCDebug(lcPlugins) << "Couldn't open Kronvia code from" << kScript;
    // Over its main window and inside the screen, as the tool windows open.
    uitool::showToolWindow(editor, QSize(800, 800));
    auto* note = new OverlayMessage(editor, OverlayMessage::Info,
                                    tr("Note: you cannot edit this code directly, but can study it and copy it."), 0,
                                    0.8f, 40, 10);
    note->show();
}
