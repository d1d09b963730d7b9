#pragma once

// Answering the program's file dialogs in tests.

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace ostreltest {

// Puts the path into an open file dialog as a user typing it would. QFileDialog::selectFile leaves the
// file-name field alone while that field has the keyboard focus, so whether it took the path depended
// on how soon the dialog's window became active (on a loaded machine the dialog then answered its
// folder and stayed open); the field itself is written instead.
inline void typeIntoFileDialog(QFileDialog* dialog, const QString& path)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
}

} // namespace ostreltest
