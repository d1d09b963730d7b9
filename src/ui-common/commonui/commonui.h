#pragma once

#include "icons/iconfont.h"
#include "ostrelui_global.h"
#include "plugins/pluginmetadata.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QSharedPointer>

#include <functional>

class ImportedLaserLogFile;
class QUndoStack;
class QWidget;

// The one object of the user-interface library, reached through CUI(): the undo stack on which
// every data edit is pushed, the list of the application's top-level windows, the theme state and
// the icon font. Built on the GUI thread after the application object exists; never re-created, so a
// session reset keeps the same stack and window list.
class OSTREL_UI_COMMON_EXPORT CommonUI : public QObject
{
    Q_OBJECT
public:
    CommonUI();
    ~CommonUI() override;

    // Owned by the facade for the life of the process. Emptied when a session is reset or a session
    // file is opened: its commands hold records of the session they were made in.
    QUndoStack* undoStack() const { return m_undoStack; }

    // Windows are not owned; one that is destroyed leaves the list by itself (every entry of it).
    void appendWindow(QWidget* window);
    // Closes each listed window (whether or not it accepts), then empties the list.
    void closeAllWindows();
    void hideAllWindows();
    // Deletes each listed window later, then empties the list.
    void removeAllWindows();
    // Null for an index outside the list.
    QWidget* window(int index) const;
    int windowCount() const { return int(m_windows.size()); }
    // The listed window that holds the focus, else the first listed one; null when none is listed.
    QWidget* activeMainWindow() const;


    // Theme. parseStyle reads a theme file (a resource or a file path) into the state below without
    // touching the screen; applyStyleToApp puts style, palette and style sheet on the application.
    // Problems go to the debug output; nothing throws. The flag does not change the parse.
    void parseStyle(const QString& path, bool flag = false);
    void applyStyleToApp();
    bool styleIsGlobal() const { return m_styleApplied; }
    QString styleSheet() const { return m_styleSheet; }
    QString styleName() const { return m_styleName; }
    // The palette last applied; a default palette before the first apply.
    QPalette palette() const { return m_palette; }
    QMap<QString, QColor> namedColors() const { return m_namedColors; }
    QMap<QString, QColor> paletteColors() const { return m_paletteColors; }
    QMap<QString, QColor> markdownColors() const { return m_markdownColors; }
    QVariantMap iconOptions() const { return m_iconOptions; }
    // The background of plots and tab-like panels for that palette under the theme's style.
    QColor tabBackgroundColor(const QPalette& palette) const;

    // The operations callable by name (menus, scripts, queued calls). Their order fixes their
    // indices in the meta-object and must not change.

    // Import actions: ask for files or a folder, choose one importer plug-in per path, report the
    // paths no importer reads, and run the chosen importers one after another. At the end of the
    // chain the import is summarised in the log and the bounds and total beam are rebuilt.
    Q_INVOKABLE static void importFile();
    Q_INVOKABLE static void importFolder();
    // Entries are files, or a folder as first entry. Refused (information entry) while the
    // importers of an earlier call still run.
    Q_INVOKABLE static void processImportFileList(QStringList fileList);
    // Laser logs (CSV, or logs chosen from a KLB archive), each opened in the synchronisation window.
    Q_INVOKABLE static void importLaserLog();
    // Previous-generation experiments through the importer named "Ostrel 3 Importer".
    Q_INVOKABLE static void importExperiment();

    // Before a modified session is thrown away: true when the caller may go on (not modified,
    // discarded, or saved), false when it must stop (cancelled, no file name, the save failed, or
    // an input/output operation is running).
    Q_INVOKABLE static bool maybeSaveDialog();
    // The pop-up in which a new selection group is named; returns at once.
    Q_INVOKABLE static void createSelectionGroup();

    // Recent files: maps of path to time of last use in the settings "recentSessions" and
    // "recentTemplates". An update drops the single oldest entry once there are more than 15, then
    // records the path with the current time. Paths are kept as given; nothing checks the files.
    Q_INVOKABLE static void updateRecentSession(const QString& fileName);
    Q_INVOKABLE static void updateRecentTemplates(const QString& fileName);
    // Session paths, newest first (gone files included).
    Q_INVOKABLE static QStringList recentSessions();

    // Opens the synchronisation window for every imported laser log of exactly that file name.
    Q_INVOKABLE void syncLogFile(const QString& fileName);
    // After a session load: offers the session's reference materials that the user's folder lacks.
    Q_INVOKABLE void offerToImportRMData(const QVariantMap& m, const QStringList& names);
    // After a session load: offers to relocate selection images whose folders or archives are gone.
    Q_INVOKABLE void offerToUpdateSnapTrailPaths();

    // Glyphs of the icon font: the options given here win over the font's defaults. An unknown
    // name or code point gives a null icon.
    Q_INVOKABLE QIcon icon(const QString& name, QVariantMap options);
    Q_INVOKABLE QIcon icon(const QString& name);
    QIcon icon(int codePoint, QVariantMap options = QVariantMap());

    // The paths of a recent-file map, newest first.
    static QStringList newestFirst(const QVariantMap& recent);

    // maybeSaveDialog as a question about the window `concerned` (the active main window when null).
    static bool maybeSaveDialogFor(QWidget* concerned);
    // Makes `dialog` (any dialog or window, not yet shown) a window of `concerned`'s main window, else of
    // the one whose menu runs (else the active one): opened centred on it, kept in front of the tool
    // windows that stay on top. Every dialog goes through it (questions: commonui/frontdialogs.h).
    static void putInFront(QWidget* dialog, QWidget* concerned = nullptr);

    // Asks whether the embedded Python interpreter may be used; true for Yes.
    static bool askAboutPython();

    // Python plug-ins. createPlugin writes a new plug-in of the kind (asked for when the kind is not
    // fixed) from its template into the user's plug-in folder of that kind and registers it;
    // importPlugin registers a chosen plug-in file for this run, or also copies it into the folder
    // of its kind. Problems are log entries; cancelled dialogs end the action silently.
    void createPlugin(OstrelPlugin::Type type) { createPlugin(true, type); }
    void createPlugin(bool fixedType, OstrelPlugin::Type type);
    void importPlugin(OstrelPlugin::Type type) { importPlugin(true, type); }
    void importPlugin(bool fixedType, OstrelPlugin::Type type);

    // The laser-log synchronisation window belongs to the time-series view, which registers how
    // to make one here: parent, the laser-log record, and whether the log was loaded before. The
    // window shows itself and is deleted when closed. Without a factory no window opens.
    using LaserSyncWindowFactory =
        std::function<QWidget*(QWidget* parent, QSharedPointer<ImportedLaserLogFile> log, bool alreadyLoaded)>;
    static void setLaserSyncWindowFactory(LaserSyncWindowFactory factory);
    static QWidget* openLaserSyncWindow(QSharedPointer<ImportedLaserLogFile> log, bool alreadyLoaded);

private:
    // Forgets every undoable edit and the selections kept alive for them.
    void forgetEdits();
    QList<QPointer<QWidget>> windowSnapshot() const;

    QUndoStack* m_undoStack = nullptr;
    QList<QWidget*> m_windows;
    QVariantMap m_iconOptions;
    QString m_styleName;
    QString m_styleSheet;
    QMap<QString, QColor> m_namedColors;
    QMap<QString, QColor> m_paletteColors;
    QMap<QString, QColor> m_markdownColors;
    bool m_styleApplied = false;
    QPalette m_palette;
    IconFont m_iconFont;
};

OSTREL_UI_COMMON_EXPORT CommonUI& CUI();
