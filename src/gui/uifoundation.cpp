#include "uifoundation.h"

#include "sessionmanager.h"

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

bool maybeSaveDialog()
{
    if (Session().ioInProgress()) {
        QMessageBox::information(nullptr, QString(), QObject::tr("Please wait for the current operation to finish."));
        return false;
    }
    if (!Session().sessionModified())
        return true;
    const auto answer = QMessageBox::question(nullptr, QString(), QObject::tr("The session has been modified."),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                              QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    QString name = Session().sessionFileName();
    if (name.isEmpty())
        name = QFileDialog::getSaveFileName(nullptr, QObject::tr("Save session"), QString(),
                                            QObject::tr("Session files (*.ov4)"));
    if (name.isEmpty())
        return false;
    Session().saveSession(name);
    return true;
}

void saveSessionThen(const QString& fileName, std::function<void()> onSuccess)
{
    // Marked as changed first: the session manager clears the mark only when the exporter succeeded,
    // which tells a written file from a failed one once the export has finished.
    Session().setSessionModified(true);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&Session(), &SessionManager::finishedSessionExport, &Session(),
                                   [connection, onSuccess]() {
                                       QObject::disconnect(*connection);
                                       if (!Session().sessionModified() && onSuccess)
                                           onSuccess();
                                   });
    Session().saveSession(fileName);
    // No export started (no exporter, no name): nothing will finish.
    if (!Session().ioInProgress())
        QObject::disconnect(*connection);
}
