/*
 * Declares free functions that put one modal question each to the user and hand the answer back as
 * the return value, so a caller needs no dialog object and keeps no state between calls. A
 * cancelled file or folder choice comes back empty, a message box returns the button pressed, and
 * the text prompts report acceptance through `ok`. The import actions call these with a null
 * `concerned` and stop when the returned list is empty.
 */
#pragma once

#include "ostrelui_global.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The program's file, message and choice questions: each a dialog of the main window of `concerned`
// (or of the main window whose menu runs, else the active one, when it is null), opened centred on it
// in front of the tool windows (CommonUI::putInFront). They take the arguments of the toolkit's own
// functions of the same names and answer as they do.
namespace frontdialogs {

// A non-null `selectedFilter` works both ways: its value on entry preselects a filter, and the
// filter in use is written back.
OSTREL_UI_COMMON_EXPORT QString getOpenFileName(QWidget* concerned, const QString& caption = QString(),
                                                const QString& dir = QString(), const QString& filter = QString(),
                                                QString* selectedFilter = nullptr,
                                                QFileDialog::Options options = QFileDialog::Options());
// Filters are separated by ";;": importFile's "Raw data (...);;ostrel 3 experiment (*.pxp);;All
// files (*)" offers three.
OSTREL_UI_COMMON_EXPORT QStringList getOpenFileNames(QWidget* concerned, const QString& caption = QString(),
                                                     const QString& dir = QString(), const QString& filter = QString(),
                                                     QString* selectedFilter = nullptr,
                                                     QFileDialog::Options options = QFileDialog::Options());
OSTREL_UI_COMMON_EXPORT QString getSaveFileName(QWidget* concerned, const QString& caption = QString(),
                                                const QString& dir = QString(), const QString& filter = QString(),
                                                QString* selectedFilter = nullptr,
                                                QFileDialog::Options options = QFileDialog::Options());
// Options passed here replace the default rather than add to it, so a caller setting another flag
// must repeat ShowDirsOnly to keep it.
OSTREL_UI_COMMON_EXPORT QString getExistingDirectory(QWidget* concerned, const QString& caption = QString(),
                                                     const QString& dir = QString(),
                                                     QFileDialog::Options options = QFileDialog::ShowDirsOnly);

OSTREL_UI_COMMON_EXPORT QMessageBox::StandardButton
information(QWidget* concerned, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
OSTREL_UI_COMMON_EXPORT QMessageBox::StandardButton
warning(QWidget* concerned, const QString& title, const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
OSTREL_UI_COMMON_EXPORT QMessageBox::StandardButton
critical(QWidget* concerned, const QString& title, const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// With the default Yes and No, Escape counts as No, so put the harmless outcome on No.
OSTREL_UI_COMMON_EXPORT QMessageBox::StandardButton
question(QWidget* concerned, const QString& title, const QString& text,
         QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No),
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// `current` is an index into `items`; with `editable` left true the answer may be text that is not
// in the list.
OSTREL_UI_COMMON_EXPORT QString getItem(QWidget* concerned, const QString& title, const QString& label,
                                        const QStringList& items, int current = 0, bool editable = true,
                                        bool* ok = nullptr);
// An accepted empty line and a cancel both give an empty string; only `ok` tells them apart.
OSTREL_UI_COMMON_EXPORT QString getText(QWidget* concerned, const QString& title, const QString& label,
                                        QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& text = QString(),
                                        bool* ok = nullptr);

} // namespace frontdialogs
