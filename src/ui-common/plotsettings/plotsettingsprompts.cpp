/*
 * Keeps one shared set of prompt functions for the whole process and hands out references to its
 * members. Assigning through such a reference changes what later callers get until the defaults
 * are restored. The set is built on first use, and restoring assigns new defaults into the same
 * object, so references taken earlier stay valid and see the restored functions.
 */
#include "plotsettings/plotsettingsprompts.h"
#include "commonui/frontdialogs.h"
#include "plotting/pendialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

struct Defaults
{
    PlotSettingsPrompts::FileName saveFileName = [](QWidget*) { return frontdialogs::getSaveFileName(nullptr); };
    PlotSettingsPrompts::FileName openFileName = [](QWidget*) { return frontdialogs::getOpenFileName(nullptr); };
    PlotSettingsPrompts::Text text = [](QWidget* parent, const QString& title, const QString& label) {
        return frontdialogs::getText(parent, title, label, QLineEdit::Normal, QString());
    };
    PlotSettingsPrompts::Font font = [](QWidget* parent, const QFont& initial, QFont* chosen) {
        bool ok = false;
        // On cancel getFont returns the initial font, so the result alone can't tell a cancel from
        // an unchanged choice; ok decides, and chosen is left untouched on cancel.
        const QFont f = QFontDialog::getFont(&ok, initial, parent);
        if (ok && chosen) *chosen = f;
        return ok;
    };
    PlotSettingsPrompts::Colour colour = [](QWidget* parent, const QColor& initial, bool withAlpha, QColor* chosen) {
        // getColor has no ok flag: a cancelled dialog returns an invalid colour, which serves as
        // the cancel test below.
        const QColor c = QColorDialog::getColor(initial, parent, QString(),
                                                withAlpha ? QColorDialog::ShowAlphaChannel
                                                          : QColorDialog::ColorDialogOptions());
        if (c.isValid() && chosen) *chosen = c;
        return c.isValid();
    };
    PlotSettingsPrompts::PenChoice pen = [](QWidget* parent, const QPen& initial, QPen* chosen) {
        PenDialog dialog(initial, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        // The pen is read while the dialog still exists; it is destroyed when this function
        // returns.
        if (chosen) *chosen = dialog.selectedPen();
        return true;
    };
    PlotSettingsPrompts::Run run = [](QDialog* dialog) { return dialog->exec() == QDialog::Accepted; };
    PlotSettingsPrompts::Message error = [](QWidget* parent, const QString& title, const QString& text) {
        frontdialogs::warning(parent, title, text);
    };
};

Defaults& current()
{
    // Constructed at the first call, so prompts work even when used during another file's static
    // initialisation.
    static Defaults d;
    return d;
}

} // namespace

PlotSettingsPrompts::FileName& PlotSettingsPrompts::saveFileName() { return current().saveFileName; }
PlotSettingsPrompts::FileName& PlotSettingsPrompts::openFileName() { return current().openFileName; }
PlotSettingsPrompts::Text& PlotSettingsPrompts::text() { return current().text; }
PlotSettingsPrompts::Font& PlotSettingsPrompts::font() { return current().font; }
PlotSettingsPrompts::Colour& PlotSettingsPrompts::colour() { return current().colour; }
PlotSettingsPrompts::PenChoice& PlotSettingsPrompts::pen() { return current().pen; }
PlotSettingsPrompts::Run& PlotSettingsPrompts::run() { return current().run; }
PlotSettingsPrompts::Message& PlotSettingsPrompts::error() { return current().error; }

void PlotSettingsPrompts::restoreDefaults() { current() = Defaults(); }
