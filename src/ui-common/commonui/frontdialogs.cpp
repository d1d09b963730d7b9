/*
 * Modal file, message and input dialogs that are passed through CommonUI::putInFront before they
 * open. The file functions share askFiles and differ in file and accept mode; the message
 * functions share ask and differ in the icon; getItem and getText each set up an input dialog.
 * Each call blocks in the dialog's own event loop until the user answers, so other events are
 * handled meanwhile and callers must expect state to change under them.
 */
#include "commonui/frontdialogs.h"

#include "commonui/commonui.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QLineEdit>

namespace frontdialogs {

namespace {

QStringList askFiles(QWidget* concerned, const QString& caption, const QString& dir, const QString& filter,
                     QString* selectedFilter, QFileDialog::Options options, QFileDialog::FileMode mode,
                     QFileDialog::AcceptMode accept)
{
    // Set up in the order of the toolkit's own functions: the kind of choice first, then the start.
    QFileDialog dialog(nullptr, caption, QString(), filter);
    // Must come before exec, as it changes the dialog's parent and window flags.
    CommonUI::putInFront(&dialog, concerned);
    dialog.setFileMode(mode);
    dialog.setOptions(options);
    dialog.setAcceptMode(accept);
    if (!dir.isEmpty()) {
        // A start that names a file opens its folder with the file proposed.
        const QFileInfo start(dir);
        // "/data/run1.csv" opens "/data" with "run1.csv" proposed. A path that does not exist
        // takes the same branch, which suits a file about to be saved; a bare file name is
        // resolved against the current directory.
        if (start.isDir()) {
            dialog.setDirectory(dir);
        } else {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
    }
    // The filter string works both ways: a non-empty one picks the starting filter, and the user's
    // choice is written back on acceptance. Cancelling leaves the caller's string as it was.
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    // A proposed file is named in the file-name field, not selected in the folder's view: a selected
    // row would win over a path typed into the field while the field lacks the focus.
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        if (view->selectionModel() && view->model() && view->model()->inherits("QFileSystemModel"))
            view->selectionModel()->clearSelection();
    // The name belongs to the field inside Qt's own dialog; where the lookup finds none, this step
    // falls away.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setFocus();
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

QMessageBox::StandardButton ask(QWidget* concerned, QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons);
    CommonUI::putInFront(&box, concerned);
    // Set once the buttons exist, since the default is looked up among them; NoButton leaves the
    // choice to the toolkit.
    box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // A box closed without a button (Escape with no escape button) answers as the toolkit's does.
    return box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::StandardButton(answer);
}

} // namespace

// Cancelling gives an empty list from askFiles, and value(0) turns that into an empty string
// instead of reading past the end.
QString getOpenFileName(QWidget* concerned, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    return askFiles(concerned, caption, dir, filter, selectedFilter, options, QFileDialog::ExistingFile,
                    QFileDialog::AcceptOpen)
        .value(0);
}

// Several files may be chosen; an empty list means cancelled.
QStringList getOpenFileNames(QWidget* concerned, const QString& caption, const QString& dir, const QString& filter,
                             QString* selectedFilter, QFileDialog::Options options)
{
    return askFiles(concerned, caption, dir, filter, selectedFilter, options, QFileDialog::ExistingFiles,
                    QFileDialog::AcceptOpen);
}

// AnyFile admits a name that does not exist yet. With AcceptSave the dialog itself asks before an
// existing file is replaced, unless the options hold DontConfirmOverwrite.
QString getSaveFileName(QWidget* concerned, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter, QFileDialog::Options options)
{
    return askFiles(concerned, caption, dir, filter, selectedFilter, options, QFileDialog::AnyFile,
                    QFileDialog::AcceptSave)
        .value(0);
}

// Folders only, whatever options the caller passes: ShowDirsOnly is added to them and takes effect
// in Directory mode. Empty when cancelled.
QString getExistingDirectory(QWidget* concerned, const QString& caption, const QString& dir, QFileDialog::Options options)
{
    return askFiles(concerned, caption, dir, QString(), nullptr, options | QFileDialog::ShowDirsOnly,
                    QFileDialog::Directory, QFileDialog::AcceptOpen)
        .value(0);
}

// Returns the button that ended the box, so callers compare with the buttons they passed in.
QMessageBox::StandardButton information(QWidget* concerned, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(concerned, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* concerned, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(concerned, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* concerned, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(concerned, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget* concerned, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ask(concerned, QMessageBox::Question, title, text, buttons, defaultButton);
}

// Cancelling gives back the starting item, not an empty string: with items "a", "b", "c" and
// current 1 it returns "b" and sets ok to false; with current 5 it returns an empty string. Only
// ok tells a cancel from a confirmed choice.
QString getItem(QWidget* concerned, const QString& title, const QString& label, const QStringList& items, int current,
                bool editable, bool* ok)
{
    QInputDialog dialog;
    CommonUI::putInFront(&dialog, concerned);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(editable);
    // The start value goes in after the items, as it selects among them; an index outside the list
    // leaves the dialog's own start.
    if (current >= 0 && current < items.size()) dialog.setTextValue(items.at(current));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    return accepted ? dialog.textValue() : (current >= 0 && current < items.size() ? items.at(current) : QString());
}

// Unlike getItem, a cancel gives an empty string and not the starting text. An accepted empty
// field looks the same, so callers that care must pass ok.
QString getText(QWidget* concerned, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                const QString& text, bool* ok)
{
    QInputDialog dialog;
    CommonUI::putInFront(&dialog, concerned);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(text);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok) *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

} // namespace frontdialogs
