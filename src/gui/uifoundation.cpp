#include "uifoundation.h"

#include "commonui/commonui.h"
#include "sessionmanager.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <memory>

bool maybeSaveDialog(QWidget* concerned)
{
    // The library's question waits for a chosen save to finish and answers true only when the
    // session is no longer modified.
    return CommonUI::maybeSaveDialogFor(concerned);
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
                                       // The session clears its mark only after announcing the end:
                                       // read it once that announcement is over.
                                       QTimer::singleShot(0, &Session(), [onSuccess]() {
                                           if (!Session().sessionModified() && onSuccess)
                                               onSuccess();
                                       });
                                   });
    Session().saveSession(fileName);
    // No export started (no exporter, no name): nothing will finish.
    if (!Session().ioInProgress())
        QObject::disconnect(*connection);
}
