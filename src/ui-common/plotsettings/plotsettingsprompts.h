#pragma once

#include "ostrelui_global.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every question the plot settings dialog and its data picker put to the user goes through these
// replaceable functions: file names, a line of text, a font, a colour, a pen, running a modal dialog
// and an error message. The defaults open the toolkit's dialogs; tests answer them instead.
struct OSTREL_UI_COMMON_EXPORT PlotSettingsPrompts
{
    // An empty result means the user cancelled.
    using FileName = std::function<QString(QWidget* parent)>;
    using Text = std::function<QString(QWidget* parent, const QString& title, const QString& label)>;
    // The result holds whether the user confirmed.
    using Font = std::function<bool(QWidget* parent, const QFont& initial, QFont* chosen)>;
    using Colour = std::function<bool(QWidget* parent, const QColor& initial, bool withAlpha, QColor* chosen)>;
    using PenChoice = std::function<bool(QWidget* parent, const QPen& initial, QPen* chosen)>;
    // Runs a modal dialog (a data picker); true when it was accepted.
    using Run = std::function<bool(QDialog* dialog)>;
    using Message = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

    static FileName& saveFileName();
    static FileName& openFileName();
    static Text& text();
    static Font& font();
    static Colour& colour();
    static PenChoice& pen();
    static Run& run();
    static Message& error();

    // Puts the toolkit's dialogs back.
    static void restoreDefaults();
};
