#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

#include <QString>
#include <QVariantMap>

// The Kronvia tool: the "Kronvia" menu of the "Visualization" menu opens live concordia windows, runs
// the calculations of the script ":/kronvia.py" (common-lead corrections, Andersen, alpha dose,
// discordance) with their option dialogs and clear functions, and shows the script's source.
class Kronvia : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Kronvia();

    // The built-in options tree: sections "204Pb", "207Pb", "208Pb", "Andersen", "Dose", "Global", each
    // option at its declared default (kronviaoptions.h).
    static QVariantMap defaultOptions();
    QVariantMap options() const { return m_options; }
    bool included(const QString& title) const;

public slots:
    UIElements createUIElements() override;
    QObject* create() override;
    // Runs the script function with the options tree in a fresh module, and the tree as its
    // declarations read it; the tree is read back and stored afterwards, also when the function
    // failed. A calculation whose options are refused does not run: false, and lastMessage() names
    // each refused option with its value and what it must be. False when Python reported an error.
    bool call(QString funcName);
    void setIncluded(const QString& title, bool checked);
    void showSource();
    // "Calculate!": the included calculations in their fixed order; a failure does not stop the rest.
    void calculateIncluded();
    // What the last call refused to do and why (a calculation without the channels it needs); empty
    // when it ran.
    Q_INVOKABLE QString lastMessage() const { return m_lastMessage; }

private:
    // Runs the functions one after another, then shows what they refused in one message box.
    void runFromMenu(const QStringList& functions);

    QVariantMap m_options;
    QString m_lastMessage;
    // The last call was refused because the session holds no results of a U-Pb scheme.
    bool m_lastNeedsUPbRun = false;
    bool include204 = true;
    bool include207 = true;
    bool include208 = true;
    bool includeAndersen = true;
    bool includeDose = true;
    bool includeDisc = true;
};
