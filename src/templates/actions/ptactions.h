#pragma once

#include "../ptaction.h"
#include "../ptglobal.h"

#include "helpers/settingreader.h"
#include "qaqc/qaqcmodule.h"
#include "records/autoselectcriterion.h"

#include <QMutex>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <mutex>

class DataManager;
class DataReductionScheme;
class Selection;
class SelectionGroup;

// The status text of a step whose Python code could not run because Python is switched off.
QString pythonOffMessage();

// Makes the folder that is to hold the file `path` (relative paths are taken from the working
// folder), with its missing parents, so that a step that writes runs from a fresh folder. Returns an
// empty text, or why the folder cannot be made (naming it).
QString makeFolderFor(const QString& path);

// What the user said, before a run in the application, about Python code a template file brought
// (a Python step, a script export). Steps made here, and runs started without asking (run(),
// scripts), need no agreement; a command-line run executes such code only when it was allowed there.
class PTCodeConsent
{
public:
    // Asks about the code (or the file's text, with fromFile) when the step came from a template file.
    void ask(const PTAction* step, bool fromFile, const QString& code, const QString& filePath);
    // Empty when the code of `step` may run; otherwise why it may not. Forgets the answer (one run only).
    QString refusal(const PTAction* step, bool fromFile, const QString& filePath);

private:
    enum State { NotAsked, Agreed, Declined, Unreadable };
    State m_state = NotAsked;
    QString m_origin;
    QString m_agreedHash;
};

// Whether the session has anything a database row or a session file could hold: a channel or a
// selection.
bool holdsData(DataManager* dm);

// Adds the selections to the group; a selection the group already holds over exactly the same times
// (one that an earlier run of the template made there) gives way to the new one, so that a template
// run again on the session it made leaves what its first run left, never two selections over one
// interval. Returns the names of those that gave way, and logs them as a note of the step `step`.
QStringList addInPlaceOfCopies(const QString& step, const QSharedPointer<SelectionGroup>& group,
                               const QList<QSharedPointer<Selection>>& selections);

// The step kinds of a processing template. Each constructor creates its editor (from its defaults
// or an empty map) and takes what the editor shows into its settings.

class OSTREL_PT_EXPORT PTImportAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTImportAction(const QString& name);
public slots:
    void execute() override;
    bool settingsValid() override;
    void promptUserForMissingData() override;
};

class OSTREL_PT_EXPORT PTImportLogAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTImportLogAction(const QString& name);
    static QVariantMap defaultSettings() { return {{"PathMethod", "Prompt user"}}; }
    // The log file of the import folder's first mass-spectrometer file (empty when none).
    QString logPathFromImportFolder(bool* severalMatches = nullptr) const;
public slots:
    void execute() override;
    void promptUserForMissingData() override;
};

class OSTREL_PT_EXPORT PTExportAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTExportAction(const QString& name);
    bool validFilePath() const;
public slots:
    void execute() override;
    // A favourite's configuration is written in its object form (name, dates, type, options).
    void write(QJsonObject& json) const override;
    bool settingsValid() override { return validFilePath(); }
    void promptUserForMissingData() override;

protected:
    // "method" is read by the word it holds, ignoring case: "favorite", "file" or "online".
    bool understandsChoice(const QString& key, const QString& text) const override;
    // The export options the exporter reads that the editor's fields do not judge (those of an export
    // to a file that the editor does not show, and the options of a favourite), read through the
    // options' one declaration (ExportOptions::declarations()): a value it refuses stops the run
    // before any step, and a key of the favourite's no export reads is named.
    QMap<QString, QString> ownRefusals() const override;
    QStringList ownUnknownSettings() const override;

private:
    PTCodeConsent m_consent;
};

class OSTREL_PT_EXPORT PTAutoSelectionsAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTAutoSelectionsAction(const QString& name);
    static QVariantMap defaultSettings();
public slots:
    void execute() override;
    bool settingsValid() override;
};

class OSTREL_PT_EXPORT PTCreateSelectionsAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTCreateSelectionsAction(const QString& name);
    // Reads name, type, settings and the "Criteria" object; shared with the adjust step.
    void readWithCriteria(const QJsonObject& json);
    static void writeWithCriteria(const PTAction* action, QJsonObject& json);
    // The criteria in the form the template file stores them: {"Criteria 1": {"channel", "comparator"
    // (its key text), "first value", "second value", "enabled"}, "Criteria 2": ...}.
    static QJsonObject criteriaToJson(const AutoselectCriteria& criteria);

    // What a value of that form holds, read the one way every road reads it (a template file, a
    // script): the criteria in the order of their numbers (new objects without a parent; a field
    // that is missing or wrong keeps its default), and the faults, one text each naming the
    // criterion, the key, the value and the kind wanted.
    struct CriteriaReading
    {
        AutoselectCriteria criteria;
        // Values of another type: a text where a number is wanted, a criterion that is no object.
        QStringList wrongTypes;
        // Values that are none of their kind: an unknown key, an unknown comparator.
        QStringList unknownValues;

        bool refused() const { return !wrongTypes.isEmpty() || !unknownValues.isEmpty(); }
        // Every fault, in one sentence.
        QString refusal() const;
    };
    // An absent value holds no criteria.
    static CriteriaReading readCriteria(const QJsonValue& criteria);

public slots:
    void execute() override;
    void read(const QJsonObject& json) override { readWithCriteria(json); }
    void write(QJsonObject& json) const override { writeWithCriteria(this, json); }

protected:
    // When the criteria the file gave were refused and the step still holds what was made of them
    // (nobody gave it criteria since), fails the step naming the faults and returns true.
    bool failOnRefusedCriteria();

private:
    mutable QMutex m_refusalLock;
    QString m_criteriaRefusal;
    // The criteria as the step held them after the refused read, in the file's form.
    QJsonObject m_criteriaAsRead;
};

class OSTREL_PT_EXPORT PTMoveSelectionsAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTMoveSelectionsAction(const QString& name);
public slots:
    void execute() override;

protected:
    // "MoveValue" where the method compares with it as a number: no number is refused.
    QMap<QString, QString> ownRefusals() const override;
};

class OSTREL_PT_EXPORT PTLinkSelectionsAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTLinkSelectionsAction(const QString& name);
    static QVariantMap defaultSettings() { return {{"Group", QString()}, {"MaxGap", 10}}; }
public slots:
    void execute() override;
};

class OSTREL_PT_EXPORT PTAdjustSelectionsAction : public PTCreateSelectionsAction
{
    Q_OBJECT
public:
    explicit PTAdjustSelectionsAction(const QString& name);
public slots:
    void execute() override;
};

class OSTREL_PT_EXPORT PTAddSelectionPropertiesAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTAddSelectionPropertiesAction(const QString& name);
    static QVariantMap defaultSettings();
public slots:
    void execute() override;
    bool settingsValid() override;
};

class OSTREL_PT_EXPORT PTISAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTISAction(const QString& name);
    static QVariantMap defaultSettings();
public slots:
    void execute() override;
    void promptUserForMissingData() override;

protected:
    // "Value" where one value is given to selections: no number is refused.
    QMap<QString, QString> ownRefusals() const override;
};

class OSTREL_PT_EXPORT PTDRSAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTDRSAction(const QString& name);
    ~PTDRSAction() override;
    DataReductionScheme* drs() const { return m_drs; }
    void setDRS(const QString& name);
public slots:
    void execute() override;
    void write(QJsonObject& json) const override;
    void read(const QJsonObject& json) override;
    // The editor's report: takes up the scheme "DRSString" names with the stored "DRS settings".
    void setDRS();
    // Also asks the scheme that runs to stop (from any thread).
    void requestInterruption() override;

protected:
    // "DRS settings" read through the declarations of the scheme the step runs: every value used as
    // meant or refused naming it, keys the scheme does not declare named.
    QMap<QString, QString> ownRefusals() const override;
    QStringList ownUnknownSettings() const override;
    // A "DRSString" given makes its scheme at once, so that "DRS settings" given after it (a command
    // line's next change) are judged by that scheme's declarations; "DRS settings" given reach the
    // scheme at once, so that a save writes them.
    void settingGiven(const QString& key) override;

private:
    SettingReading schemeReading() const;
    // Hands the scheme the "DRS settings" as read (yes/no words as true or false).
    void applySchemeSettings();
    DataReductionScheme* m_drs = nullptr;
    QString m_drsName;
    // The scheme's settings as it was made, before any given: the kind of each of its settings.
    // The scheme while execute() runs it. The lock is held while the scheme is published and
    // withdrawn and while a stop from another thread reaches it, so a stop asked as the scheme
    // starts reaches it all the same, and one asked as it ends reaches it while it still runs.
    std::mutex m_runningLock;
    DataReductionScheme* m_running = nullptr;
};

class OSTREL_PT_EXPORT PTPauseAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTPauseAction(const QString& name);
    static QVariantMap defaultSettings() { return {{"ShowMessage", false}, {"Message", QString()}}; }
public slots:
    void execute() override;
};

class OSTREL_PT_EXPORT PTPythonAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTPythonAction(const QString& name);
public slots:
    void execute() override;
    // Code a template file brought is shown to the user, who agrees or declines, once per text.
    void promptUserForMissingData() override;

private:
    PTCodeConsent m_consent;
};

class OSTREL_PT_EXPORT PTQAQCAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTQAQCAction(const QString& name);
    ~PTQAQCAction() override;
    QAQCModule* module() const { return m_module; }
    void setModule(const QString& name);
public slots:
    void execute() override;
    void write(QJsonObject& json) const override;
    void read(const QJsonObject& json) override;
    // The editor's module choice: stored and a fresh module of that name taken up.
    void setNewModule(QString newModuleName);

signals:
    void reportChanged(QString reportText);

protected:
    // The "Module settings" of the file, read as the module's own settings are read.
    QMap<QString, QString> ownRefusals() const override;
    QStringList ownUnknownSettings() const override;
    QStringList ownFileKeys() const override { return {QStringLiteral("Module settings")}; }

private:
    // Hands the module's template settings panel to a widget editor.
    void hostModulePanel();
    QPointer<QAQCModule> m_module;
    QString m_moduleName;
    QJsonObject m_pendingModuleSettings;
    // The module's settings as it was made (the kind of each), and the reading of the file's
    // "Module settings" against them when the step was read.
    SettingReading m_moduleReading;
};

class OSTREL_PT_EXPORT PTSaveLogAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTSaveLogAction(const QString& name);
public slots:
    void execute() override;
};

class OSTREL_PT_EXPORT PTSaveSessionAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTSaveSessionAction(const QString& name);
    // The session file the settings name (empty when none can be worked out).
    QString sessionPath(QString* error) const;
public slots:
    void execute() override;
};

class OSTREL_PT_EXPORT PTCalculatorAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTCalculatorAction(const QString& name);
public slots:
    void execute() override;

protected:
    // A "Config" that is no map, or whose calculations are no list of maps, is refused; keys of the
    // map or of a calculation that nothing reads are named.
    QMap<QString, QString> ownRefusals() const override;
    QStringList ownUnknownSettings() const override;
};

class OSTREL_PT_EXPORT PTDatabaseExportAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTDatabaseExportAction(const QString& name);
public slots:
    void execute() override;
    void promptUserForMissingData() override;
};

// A step of a kind this program cannot make: a kind of an older version (a "JavaScript" step), or a
// step of a plug-in that is not installed. It keeps the file's object as read, so that a template
// holding one opens, can be mended, and is saved back with that step unchanged. Its editor says
// "unknown step kind …"; a run fails at it, naming the kind: it is never skipped and never run as
// another kind.
class OSTREL_PT_EXPORT PTUnknownAction : public PTAction
{
    Q_OBJECT
public:
    explicit PTUnknownAction(const QString& name);
    // The kind as the file names it: the "Type" text in quotes, or what stands there when it is none.
    QString kindText() const;
    // "unknown step kind \"…\"": the editor's heading and the reason a run fails here.
    QString unknownKindMessage() const;
public slots:
    void execute() override;
    bool settingsValid() override { return false; }
    void read(const QJsonObject& json) override;
    // The object as read; a name or settings changed since (a rename, a script) replace theirs.
    void write(QJsonObject& json) const override;

private:
    QString m_readName;
    QVariantMap m_readSettings;
};
