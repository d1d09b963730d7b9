#pragma once

#include <QStringList>

class QAction;
class QDockWidget;
class QWidget;

// The user-interface pieces a UI plug-in hands to a main window. The window uses the first that is
// there: a dock (added, its action placed in the menu), else a widget (a page), else the action alone.
// The record owns none of them; the plug-in registers them with UIPlugin::appendObject.
struct UIElements
{
    QStringList menuPath;
    QAction* action = nullptr;
    QWidget* widget = nullptr;
    QDockWidget* dock = nullptr;

    bool hasAction() const { return action != nullptr; }
    bool hasWidget() const { return widget != nullptr; }
    bool hasDock() const { return dock != nullptr; }
};
