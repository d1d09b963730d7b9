#include "commonui/commonui.h"

#include "commonui/uimetatypes.h"
#include "plotsettings/plotsettingsdialog.h"
#include "python/uipythonpackage.h"
#include "undo/deleteselectioncommand.h"
#include "uitools/uitoolframe.h"

#include "sessionmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QUndoStack>
#include <QWidget>

CommonUI& CUI()
{
    static CommonUI facade;
    return facade;
}

CommonUI::CommonUI() : QObject(nullptr)
{
    m_undoStack = new QUndoStack(this);
    m_iconFont.initFontAwesome();
    registerUserInterfaceMetaTypes();
    registerUserInterfaceWithPython();
    OstrelPlotSettingsDialog::installAsPlotSettingsDialog();

    // A reset or a load replaces the session's records: edits recorded against the old ones must
    // not be undone into the new session.
    SessionManager* session = &Session();
    connect(session, &SessionManager::beginSessionReset, this, [this] { forgetEdits(); });
    connect(session, &SessionManager::beginSessionImport, this, [this] { forgetEdits(); });
    // Follow-up offers once a session file has been read.
    connect(session, &SessionManager::differentRMDataImported, this, &CommonUI::offerToImportRMData);
    connect(session, &SessionManager::finishedSessionImport, this, &CommonUI::offerToUpdateSnapTrailPaths);
}

CommonUI::~CommonUI()
{
    delete m_undoStack;
    m_undoStack = nullptr;
}

void CommonUI::appendWindow(QWidget* window)
{
    if (!window) return;
    m_windows.append(window);
    // Every entry goes, whoever deletes the window; the facade as context ends the link with it.
    connect(window, &QObject::destroyed, this, [this, window] { m_windows.removeAll(window); });
}

QList<QPointer<QWidget>> CommonUI::windowSnapshot() const
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : m_windows)
        windows.append(window);
    return windows;
}

void CommonUI::closeAllWindows()
{
    // Closing one window may delete another (a window deleted on close, or its children).
    for (const QPointer<QWidget>& window : windowSnapshot())
        if (window) window->close();
    m_windows.clear();
}

void CommonUI::hideAllWindows()
{
    for (const QPointer<QWidget>& window : windowSnapshot())
        if (window) window->hide();
}

void CommonUI::removeAllWindows()
{
    const QList<QPointer<QWidget>> windows = windowSnapshot();
    m_windows.clear();
    for (const QPointer<QWidget>& window : windows)
        if (window) window->deleteLater();
}

QWidget* CommonUI::activeMainWindow() const
{
    if (QWidget* active = QApplication::activeWindow())
        for (QWidget* window : m_windows)
            if (window == active->window()) return window;
    return m_windows.isEmpty() ? nullptr : m_windows.first();
}

namespace {

// Puts its window, when it is first shown, centred over the window it belongs to and inside that
// window's screen (with room for a title bar). A window that sets its size once it is shown (a file
// dialog restoring its last size) is centred again at that size, while it stands where it was put.
class CentreOnOwner : public QObject
{
public:
    explicit CentreOnOwner(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow()) return false;
        if (event->type() == QEvent::Show && !m_shown.isValid()) {
            m_shown.start();
            centre(window);
        } else if (event->type() == QEvent::Resize && m_shown.isValid()) {
            if (m_shown.elapsed() > kSettlingMs || window->pos() != m_placed) {
                finish(window);
            } else {
                centre(window);
            }
        } else if (event->type() == QEvent::Hide && m_shown.isValid()) {
            finish(window);
        }
        return false;
    }

private:
    static constexpr qint64 kSettlingMs = 1000;

    void centre(QWidget* window)
    {
        QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        if (!owner) return;
        const QMargins frame(8, 32, 8, 8);
        QRect target(QPoint(0, 0), window->size());
        target.moveCenter(owner->frameGeometry().center());
        if (QScreen* screen = owner->screen()) {
            const QRect room = screen->availableGeometry().marginsRemoved(frame);
            if (target.right() > room.right()) target.moveRight(room.right());
            if (target.bottom() > room.bottom()) target.moveBottom(room.bottom());
            if (target.left() < room.left()) target.moveLeft(room.left());
            if (target.top() < room.top()) target.moveTop(room.top());
        }
        window->move(target.topLeft());
        m_placed = window->pos();
    }

    void finish(QWidget* window)
    {
        window->removeEventFilter(this);
        deleteLater();
    }

    QElapsedTimer m_shown;
    QPoint m_placed;
};

} // namespace

void CommonUI::putInFront(QWidget* dialog, QWidget* concerned)
{
    if (!dialog) return;
    QWidget* parent = concerned ? concerned->window() : uitool::launchingWindow();
    // A dialog window of its parent (opened over it) that the window system keeps above other windows.
    Qt::WindowFlags flags = dialog->windowFlags() | Qt::WindowStaysOnTopHint;
    if (parent && parent != dialog) {
        if ((flags & Qt::WindowType_Mask) != Qt::Dialog) flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
        dialog->setParent(parent, flags);
        // Centred on its window, not where the window system or the toolkit would put it.
        new CentreOnOwner(dialog);
    } else {
        dialog->setWindowFlags(flags);
    }
}

QWidget* CommonUI::window(int index) const
{
    return index >= 0 && index < m_windows.size() ? m_windows.at(index) : nullptr;
}

QIcon CommonUI::icon(const QString& name, QVariantMap options)
{
    return m_iconFont.icon(name, options);
}

QIcon CommonUI::icon(const QString& name)
{
    return icon(name, QVariantMap());
}

QIcon CommonUI::icon(int codePoint, QVariantMap options)
{
    return m_iconFont.icon(codePoint, options);
}

void CommonUI::forgetEdits()
{
    m_undoStack->clear();
    DeleteSelectionCommand::deleteDeletedSelections();
}
