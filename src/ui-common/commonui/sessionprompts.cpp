#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "widgets/ostreldialog.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("CommonUI", text);
}

// Starts the save and waits for its end: the caller may only go on once the session is stored.
bool saveAndWait(const QString& fileName)
{
    SessionManager& session = Session();
    auto finished = std::make_shared<bool>(false);
    QEventLoop loop;
    const QMetaObject::Connection done = QObject::connect(&session, &SessionManager::finishedSessionExport, &loop,
                                                          [finished, &loop] {
                                                              *finished = true;
                                                              loop.quit();
                                                          });
    try {
        session.saveSession(fileName);
    } catch (const std::exception& e) {
        QObject::disconnect(done);
        OvLog().error(QCoreApplication::translate("CommonUI", "The session could not be saved: %1")
                          .arg(QString::fromUtf8(e.what())));
        return false;
    }
    // A save that runs on the pool ends later; one that could not start never ends.
    if (!*finished && session.ioInProgress()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(done);
    // The session clears its modified flag after announcing the end: let that finish first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return !session.sessionModified();
}

} // namespace

bool CommonUI::maybeSaveDialog()
{
    return maybeSaveDialogFor(nullptr);
}

bool CommonUI::maybeSaveDialogFor(QWidget* concerned)
{
    SessionManager& session = Session();
    if (session.ioInProgress()) {
        QMessageBox wait(QMessageBox::Information, QStringLiteral("ostrel"),
                         translated("Please wait for the current operation to finish."), QMessageBox::Ok);
        putInFront(&wait, concerned);
        wait.exec();
        return false;
    }
    if (!session.sessionModified()) return true;

    QMessageBox box;
    box.setObjectName(QStringLiteral("MaybeSaveBox"));
    // Over the window being closed or replaced, never behind a tool window that stays on top.
    putInFront(&box, concerned);
    box.setText(translated("This session has been modified."));
    box.setInformativeText(translated("Do you want to save your changes?"));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;

    if (!session.sessionFileName().isEmpty()) return saveAndWait(QString());
    const QString start = QSettings().value(QStringLiteral("paths/lastopensessionpath"),
                                            QDir::home().absolutePath()).toString();
    QString fileName = frontdialogs::getSaveFileName(nullptr, translated("Specify a save file"), start, QString());
    if (fileName.isEmpty()) return false;
    // The session file's own ending, as the main window's save gives it.
    if (!fileName.endsWith(QLatin1String(".ov4"), Qt::CaseInsensitive)) fileName += QStringLiteral(".ov4");
    return saveAndWait(fileName);
}

void CommonUI::createSelectionGroup()
{
    auto* layout = new QVBoxLayout;
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("GroupName"));
    name->setPlaceholderText(translated("New Group Name"));
    layout->addWidget(name);
    auto* baselineRow = new QHBoxLayout;
    baselineRow->addWidget(new QLabel(translated("Baseline group?")));
    auto* baseline = new QCheckBox;
    baseline->setObjectName(QStringLiteral("BaselineGroup"));
    baselineRow->addWidget(baseline);
    layout->addLayout(baselineRow);
    auto* buttonRow = new QHBoxLayout;
    auto* cancel = new QToolButton;
    cancel->setObjectName(QStringLiteral("CancelGroup"));
    cancel->setText(translated("Cancel"));
    cancel->setToolTip(translated("Cancel"));
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("AddGroup"));
    add->setText(translated("Add"));
    add->setToolTip(translated("Add new group"));
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(add);
    layout->addLayout(buttonRow);

    auto* popup = new OstrelDialog(layout);
    popup->setObjectName(QStringLiteral("NewGroupPopup"));
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        QObject::connect(new QShortcut(key, popup), &QShortcut::activated, add, &QToolButton::click);
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), popup), &QShortcut::activated, cancel,
                     &QToolButton::click);

    QObject::connect(cancel, &QToolButton::clicked, popup, [popup] {
        popup->close();
        popup->deleteLater();
    });
    QObject::connect(add, &QToolButton::clicked, popup, [popup, name, baseline] {
        const auto tip = [name](const char* text) {
            QToolTip::showText(name->mapToGlobal(QPoint(0, 0)), translated(text), name, name->rect(), 2000);
        };
        const QString groupName = name->text();
        if (groupName.isEmpty()) {
            tip("Group name must not be blank.");
            return;
        }
        DataManager* data = Session().data();
        try {
            if (data->selectionGroup(groupName)) {
                tip("Group name already taken...");
                return;
            }
        } catch (const std::runtime_error&) {
            // No group of that name: create it below.
        }
        SelectionGroup::SelectionGroupType type = SelectionGroup::sgSample;
        if (Session().RMs()->referenceMaterialNames().contains(groupName))
            type = SelectionGroup::sgReferenceMaterial;
        else if (baseline->isChecked())
            type = SelectionGroup::sgBaseline;
        auto group = QSharedPointer<SelectionGroup>::create(data, groupName, type);
        data->addSelectionGroup(group);
        data->setActiveSelectionGroup(group);
        popup->close();
        popup->deleteLater();
    });

    popup->resize(200, 60);
    // Centred under the widget under the pointer; without one, at the pointer.
    if (QWidget* under = QApplication::widgetAt(QCursor::pos()))
        popup->move(under->mapToGlobal(QPoint(under->width() / 2 - 100, under->height())));
    else
        popup->move(QCursor::pos());
    popup->show();
    name->setFocus(Qt::OtherFocusReason);
}

bool CommonUI::askAboutPython()
{
    return frontdialogs::question(
               nullptr, QStringLiteral("Python"),
               QStringLiteral("ostrel includes a built-in python interpreter that is used for some non-essential "
                              "functionality and to create sharable plugins. However, python is a general purpose "
                              "programming language and as such, scripts can contain malicious content capable of "
                              "harming your computer. Please only use python modules from trusted sources. Do you "
                              "want to enable python?"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
