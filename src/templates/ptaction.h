#pragma once

#include "ptglobal.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QVariantMap>

#include <atomic>

class QPainter;
class QPalette;
class QWidget;

// One step of a processing template: a name, a kind, a run state with a message, a settings map
// and the settings editor that fills the map. Concrete kinds add execute() and their own checks.
// Every field is guarded by the step's own lock; signals are emitted after it is released.
class OSTREL_PT_EXPORT PTAction : public QObject
{
    Q_OBJECT
public:
    enum Type {
        ImportMS = 0,
        ImportLaserLog = 1,
        Export = 2,
        SyncInstruments = 3,
        AutoSelections = 4,
        CreateSelections = 5,
        MoveSelections = 6,
        LinkSelections = 7,
        AdjustSelections = 8,
        AddSelectionProperties = 9,
        LoadISValues = 10,
        RunDRS = 11,
        Pause = 12,
        Python = 13,
        JavaScript = 14,
        QAQC = 15,
        SaveLog = 16,
        SaveSession = 17,
        Calculator = 18,
        Database = 19,
        Undefined = 20
    };
    Q_ENUM(Type)

    enum Status { SettingsIncomplete = 0, Ready = 1, DoneWithWarnings = 3, Failed = 4, Done = 5 };

    explicit PTAction(const QString& name);
    ~PTAction() override;

    static QString typeAsString(int type);
    static int stringAsType(const QString& text);
    static QMap<Type, QString> typeDescriptions();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QPalette& palette) const;

    // The editor object (widget or headless); settingsWidget() is the widget form, null headless.
    QObject* editor() const;
    double progressValue() const;
    bool interruptionRequested() const;

    // The unchanged file object of a step whose kind could not be created (written back as read).
    QJsonObject originalJson() const;

    // The template file the step was read from (empty for a step made here); code it carries runs
    // in the application only once the user agreed to it.
    QString templateFile() const;
    void setTemplateFile(const QString& path);

    // Runs the step as a template or a script runs it: a step given a value that one of its fixed
    // lists does not offer (from its file, a script or a command line) fails, naming the value and
    // the choices, and does nothing else; otherwise execute().
    void runStep();
    // What such a value makes the step say when it runs; empty when every value it was given is one
    // of the choices. A yes/no setting given another word is refused the same way, and so is a number
    // setting given no number (SettingReader::number) or one outside its range, a value one level down
    // the kind refuses (ownRefusals) and a step whose file gives its settings under another key than
    // "Settings". A run fails at the first such step before any step runs.
    QString unknownChoiceMessage() const;
    // Why the value given for one key is refused (a choice none of its list's, no yes/no word, no
    // number, one out of range, a value of its settings one level down), in the words of
    // unknownChoiceMessage; empty when it is not.
    QString refusedValue(const QString& key) const;
    // The value a text gives one of the step's settings, as a command line gives it: a yes/no
    // setting reads the words yesNo knows, a number setting a number, a text setting the text (a
    // choice is checked once it is set: refusedValue). What no text can give (criteria, a set of
    // values) and a text of the wrong kind give an invalid value and the reason in *refusal. The key
    // "DRS settings/<key>" gives the whole "DRS settings" with that one key set to the text.
    QVariant valueFromText(const QString& key, const QString& text, QString* refusal) const;
    // The keys given to the step (by its file, a script or setSettings) that no step of its kind
    // reads, in order; they are kept and saved but not used. A run of the step ends with warnings
    // that name them (unknownSettingsMessage).
    QStringList unknownSettings() const;
    // "The setting "…" is unknown to a step of the kind … and is not used." (with the key it is
    // likely meant to be: one that differs from it only in case or blanks, or by a slip of a letter or
    // two), the keys one level down nothing reads among them, and the keys of the step's file object
    // no step reads; empty when there is none.
    QString unknownSettingsMessage() const;

protected:
    // Whether the step reads a text that is none of the key's items as one of them all the same (a
    // kind whose setting is tested by a word it contains); the base reads only the items.
    virtual bool understandsChoice(const QString& key, const QString& text) const;
    // The values a kind refuses beyond what its editor's fields check, by key, each as a clause
    // ("the setting "…" is "…", which is no number"): a setting read only with others (a value
    // compared as a number by some methods), or the settings of a scheme or module the step holds
    // ("DRS settings"). The base refuses none.
    virtual QMap<QString, QString> ownRefusals() const;
    // The keys given one level down (a scheme's, a module's, a calculation's) that nothing reads,
    // each quoted with where it lies and the key it is likely meant to be. The base has none.
    virtual QStringList ownUnknownSettings() const;
    // The keys besides "Name", "Type" and "Settings" that a step of the kind reads from its file
    // object ("Module settings"). The base reads none.
    virtual QStringList ownFileKeys() const;
    // Called after a value was given for key by anyone but the editor (a script, a command line, a
    // whole map): a kind whose other settings are read by what this one names (a scheme step's
    // "DRSString") follows it here, so that what comes next is judged by the new one. The base does
    // nothing.
    virtual void settingGiven(const QString& key);

public:

public slots:
    virtual void execute() = 0;
    virtual bool settingsValid() { return true; }
    virtual void promptUserForMissingData() {}
    virtual void read(const QJsonObject& json);
    virtual void write(QJsonObject& json) const;

    PTAction::Type type() const;
    void setType(PTAction::Type type);
    QString name() const;
    void setName(QString name);
    PTAction::Status status() const;
    // The outcome of a check or a run: no part of the template file, so it does not count as a change
    // of the template (changed() is not emitted).
    void setStatus(PTAction::Status status, QString statusMessage = QString());
    QString statusMessage() const;
    // Asks the step to stop: a run stops before its next step; a step that can end early (a
    // scheme) also stops where it is. Thread-safe.
    virtual void requestInterruption();
    // A new run of the template begins: a stop asked of an earlier one no longer applies.
    void clearInterruption();
    void setProgress(double progress);
    QWidget* settingsWidget() const;
    void setSetting(QString settingName, QVariant settingValue);
    // The settings as the step runs with them: a fixed list's value given in shortened words (as old
    // files hold them) reads as the item it names. The file keeps what it was given (write()).
    QVariantMap settings() const;
    void setSettings(QVariantMap settings);

signals:
    // The step as the template file holds it changed: its name or kind, or all of it when read.
    void changed();
    void finished();
    void progress(double);

protected:
    // Creates the editor for the kind from the map and connects its reports to setSetting; then
    // takes what the editor shows into the map, so a new step runs with the values it shows.
    void attachEditor(const QVariantMap& editorSettings);
    // One lookup in the settings map under the lock (an absent key reads as an invalid variant), a
    // shortened choice read as its item, as settings() gives it.
    QVariant setting(const QString& key) const;
    // Replaces the map under the lock without calling the editor.
    void replaceSettings(const QVariantMap& settings);
    // Hands the map to the editor's updateFromSettings (direct call on its thread, queued otherwise).
    void updateEditor(const QVariantMap& settings, bool direct);
    // The base reading of name, type and settings, no editor call and no signal.
    void readBase(const QJsonObject& json);
    // The usual ending of execute: status, progress 100, finished().
    void finish(Status status, const QString& message = QString());
    void setTypeRaw(int type);
    void setOriginalJson(const QJsonObject& json);

private:
    mutable QMutex m_lock;
    int m_type = Undefined;
    QString m_name;
    Status m_status = Ready;
    QString m_statusMessage;
    QPointer<QObject> m_editor;
    QVariantMap m_settings;
    double m_progress = 0;
    bool m_interrupt = false;
    QJsonObject m_original;
    QString m_templateFile;
    // The values given for keys of fixed lists that the lists do not offer, by key. The editor shows
    // one of its items instead and reports that one into the map; the step still knows what it was
    // asked. A value given later, or the user picking another item in the editor, replaces it.
    QMap<QString, QString> m_unknownChoices;
    // The values given in shortened words of one of their list's items, by key: the text given and
    // the item it names, which the step reads while the map still holds that text. A yes/no word
    // ("no", "on") is kept the same way, with the true or false it reads as.
    struct ShortenedChoice
    {
        QString given;
        QVariant item;
    };
    QMap<QString, ShortenedChoice> m_shortenedChoices;
    // The keys given that the kind does not have (see unknownSettings).
    QStringList m_unknownKeys;
    // The values given that the kind's fields cannot take (a word for a number, one out of its
    // range), by key, each as a clause naming the key and the value; kept like m_unknownChoices.
    QMap<QString, QString> m_refusedValues;
    // The keys of the step's file object that no step reads, quoted with the key likely meant; and
    // why the step cannot run as written when its "Settings" are missing under another key.
    QStringList m_unknownFileKeys;
    QString m_fileRefusal;
    // What the editor last reported for each key: a report of the same item again (a refill, an
    // edit of another control) is no choice of the user's.
    QVariantMap m_editorReports;
    // While updateEditor fills the editor.
    bool m_fillingEditor = false;

    void noteGivenChoices(const QVariantMap& given, bool wholeMap);
    // The stored value of a key as the step reads it (called with the lock held).
    QVariant choiceRead(const QString& key, const QVariant& stored) const;
    void noteEditorReport(const QString& key, const QVariant& value);
};

Q_DECLARE_METATYPE(PTAction*)
