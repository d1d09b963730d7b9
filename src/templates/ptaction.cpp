/*
 * Holds one step of a template: its name, kind, settings and outcome, and the checks that decide
 * whether it may run. Settings arrive from a file (read), from code (setSettings, setSetting) or
 * from the step's editor; values are stored as given, and what cannot be used is recorded beside
 * them. runStep refuses to start a step with such a record, otherwise calls execute() and then
 * reports the keys that were not used. One mutex guards the fields; it is released before signals,
 * hooks and editor calls, since these may come back through accessors that lock it. The kind has
 * to be set before an editor is attached or settings are judged, because both look it up.
 */
#include "ptaction.h"

#include "helpers/settingreader.h"
#include "records/autoselectcriterion.h"
#include "pteditor.h"

#include "commonui/commonui.h"
#include "log/log.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <cmath>

PTAction::PTAction(const QString& name)
    : m_name(name)
{
    registerAutoselectCriterionTypes();
    // A step reports progress by emitting the signal; this connection stores the value, which
    // paint() later reads through progressValue(). When the signal is emitted on another thread
    // than the step's own, the value arrives through that thread's event loop, so it may lag
    // behind the emit.
    connect(this, SIGNAL(progress(double)), this, SLOT(setProgress(double)));
}

PTAction::~PTAction()
{
    // The step owns its editor: it goes with the step, on the editor's own thread.
    if (m_editor) {
        // A widget may only be destroyed on the thread it lives on. From another thread,
        // deleteLater() hands the deletion to that thread's event loop.
        if (m_editor->thread() == QThread::currentThread())
            delete m_editor.data();
        else
            m_editor->deleteLater();
    }
}

// Gives the enumerator's own name, the text that write() puts under "Type". A number without
// enumerator, such as the -1 of an unreadable kind, gives an empty text.
QString PTAction::typeAsString(int type)
{
    const char* key = QMetaEnum::fromType<Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

// The inverse of typeAsString. Failure is -1, because 0 is itself a valid kind; readBase stores
// that -1 and later tests for it. The match is on the exact, case-sensitive enumerator name.
int PTAction::stringAsType(const QString& text)
{
    bool ok = false;
    const QByteArray local = text.toLocal8Bit();
    if (local.isEmpty()) return -1;
    const int v = QMetaEnum::fromType<Type>().keyToValue(local.constData(), &ok);
    return ok ? v : -1;
}

// Texts for display, not for the file. The map is sorted by the enumerators' values, whatever the
// order written here, and a kind that is not listed has no entry.
QMap<PTAction::Type, QString> PTAction::typeDescriptions()
{
    static QMap<Type, QString> map;
    map = {{ImportMS, "Import instrument data"},
           {ImportLaserLog, "Import laser log data"},
           {Export, "Export data"},
           {AutoSelections, "Auto selections"},
           {CreateSelections, "Create selections"},
           {MoveSelections, "Move selections"},
           {LinkSelections, "Link selections"},
           {AdjustSelections, "Adjust selections"},
           {AddSelectionProperties, "Add/Edit Selection Properties"},
           {LoadISValues, "Load internal standard values"},
           {RunDRS, "Run data reduction scheme"},
           {Pause, "Pause template execution"},
           {Python, "Run Python code"},
           {QAQC, "Run QAQC module"},
           {SaveLog, "Save Log Messages"},
           {SaveSession, "Save Session"},
           {Calculator, "Run calculator"},
           {Database, "Export to database"}};
    return map;
}

// Needs the kind to be set already, as it selects the editor. The editor is created before the
// lock is taken because type() takes the same lock; the lock covers just the pointer, which other
// threads read through editor().
void PTAction::attachEditor(const QVariantMap& editorSettings)
{
    QObject* editor = PTEditors::create(type(), editorSettings);
    {
        QMutexLocker lock(&m_lock);
        m_editor = editor;
    }
    // Connected by name because the editor is known here only as a QObject. This connection also
    // lets setSetting recognise the editor as its sender, so it has to exist before emitSettings
    // is invoked below.
    connect(editor, SIGNAL(settingChanged(QString, QVariant)), this, SLOT(setSetting(QString, QVariant)));
    // The map starts with what the editor shows, so a step that was never edited runs with the
    // values its editor displays.
    if (editor->thread() == QThread::currentThread() || !QCoreApplication::instance())
        QMetaObject::invokeMethod(editor, "emitSettings", Qt::DirectConnection);
}

QObject* PTAction::editor() const
{
    QMutexLocker lock(&m_lock);
    return m_editor.data();
}

QWidget* PTAction::settingsWidget() const
{
    QMutexLocker lock(&m_lock);
    return qobject_cast<QWidget*>(m_editor.data());
}

PTAction::Type PTAction::type() const
{
    QMutexLocker lock(&m_lock);
    return static_cast<Type>(m_type);
}

// The variant that announces the change; setTypeRaw stores the number in silence and also takes
// values outside the enumeration.
void PTAction::setType(PTAction::Type type)
{
    setTypeRaw(type);
    emit changed();
}

void PTAction::setTypeRaw(int type)
{
    QMutexLocker lock(&m_lock);
    m_type = type;
}

QString PTAction::name() const
{
    QMutexLocker lock(&m_lock);
    return m_name;
}

void PTAction::setName(QString name)
{
    {
        QMutexLocker lock(&m_lock);
        m_name = name;
    }
    // Emitted after the lock is released: a slot connected directly may call name() at once, which
    // takes the lock again.
    emit changed();
}

PTAction::Status PTAction::status() const
{
    QMutexLocker lock(&m_lock);
    return m_status;
}

// An empty message leaves the earlier one standing, so a status can change without losing its
// explanation. For the same reason this method cannot erase a message; runStep clears the field
// itself. No signal is emitted.
void PTAction::setStatus(PTAction::Status status, QString statusMessage)
{
    {
        QMutexLocker lock(&m_lock);
        m_status = status;
        if (!statusMessage.isEmpty()) m_statusMessage = statusMessage;
    }
}

QString PTAction::statusMessage() const
{
    QMutexLocker lock(&m_lock);
    return m_statusMessage;
}

// Raises a flag and waits for nothing: a step under way ends early only where its own code asks
// interruptionRequested(). The flag stays up until clearInterruption(); runStep does not lower it.
void PTAction::requestInterruption()
{
    QMutexLocker lock(&m_lock);
    m_interrupt = true;
}

void PTAction::clearInterruption()
{
    QMutexLocker lock(&m_lock);
    m_interrupt = false;
}

bool PTAction::interruptionRequested() const
{
    QMutexLocker lock(&m_lock);
    return m_interrupt;
}

void PTAction::setProgress(double progress)
{
    QMutexLocker lock(&m_lock);
    m_progress = progress;
}

double PTAction::progressValue() const
{
    QMutexLocker lock(&m_lock);
    return m_progress;
}

// Stores one value, even one that is refused: the refusal is kept apart and stops the step in
// runStep. The controls of the editor are not updated from here, unlike in setSettings, and
// changed() is not emitted.
void PTAction::setSetting(QString settingName, QVariant settingValue)
{
    // The editor reports what its controls show; anyone else gives a value of their own.
    QObject* from = sender();
    // sender() is null when the method is called directly instead of by a signal, so such a call
    // counts as a value given from outside.
    const bool fromEditor = from && from == editor();
    if (fromEditor)
        noteEditorReport(settingName, settingValue);
    else
        noteGivenChoices({{settingName, settingValue}}, false);
    {
        QMutexLocker lock(&m_lock);
        m_settings.insert(settingName, settingValue);
    }
    // Called after the value is stored and without the lock, so an override can already read the
    // new value through setting(). Reports of the editor do not reach this hook.
    if (!fromEditor) settingGiven(settingName);
}

// Does nothing by default. setSetting and setSettings call it for a given key; reading a step from
// a file does not.
void PTAction::settingGiven(const QString&)
{
}

// Sorts given values into the records that later decide on the run: m_unknownChoices for yes/no
// values and fixed choices, m_refusedValues for numbers and texts, m_shortenedChoices for values
// read as something other than what was written, m_unknownKeys for keys the kind does not have.
// The stored settings are not touched. With wholeMap the given map replaces all settings, so the
// old records go first; otherwise the records of the other keys stay.
void PTAction::noteGivenChoices(const QVariantMap& given, bool wholeMap)
{
    const PTEditorLayout layout = PTEditors::layout(type());
    const QStringList known = PTEditors::settingKeys(type());
    // Collected before the lock is taken, since understandsChoice is a hook whose override may use
    // the locking accessors.
    QMap<QString, QString> understood;
    for (const PTEditorField& f : layout.fields)
        if (given.contains(f.key)) {
            const QVariant v = given.value(f.key);
            if (v.canConvert<QString>() && understandsChoice(f.key, v.toString())) understood.insert(f.key, v.toString());
        }
    QMutexLocker lock(&m_lock);
    if (wholeMap) {
        m_unknownChoices.clear();
        m_shortenedChoices.clear();
        m_unknownKeys.clear();
        m_refusedValues.clear();
    }
    // A kind without class (a step kept as the file has it) knows no keys: it names none as unknown.
    if (!known.isEmpty())
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            if (!known.contains(it.key()) && !m_unknownKeys.contains(it.key())) m_unknownKeys << it.key();
    for (const PTEditorField& f : layout.fields) {
        if (!given.contains(f.key)) continue;
        const QVariant v = given.value(f.key);
        // A list or a set has no plain text, so it is shown as compact JSON: a set with "a" = 1
        // becomes {"a":1}. This text serves the comparison with the choices and the message.
        const QString text = v.canConvert<QString>()
                                 ? v.toString()
                                 : QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
        if (f.kind == PTEditorField::Bool) {
            // Read the one way every road reads it: a word it does not know is refused, never true.
            bool ok = false;
            const bool read = PTEditors::yesNo(v, &ok);
            m_shortenedChoices.remove(f.key);
            m_unknownChoices.remove(f.key);
            // A value that could be read but is no bool is kept together with its meaning: if
            // yesNo reads the text "yes" as true, the settings still hold "yes" while setting()
            // returns true. An unreadable value is recorded as unknown, and the step will not run.
            if (!ok)
                m_unknownChoices.insert(f.key, v.userType() == QMetaType::Nullptr || !v.isValid() ? QStringLiteral("null") : text);
            else if (v.userType() != QMetaType::Bool)
                m_shortenedChoices.insert(f.key, {v.toString(), read});
            continue;
        }
        if (f.kind == PTEditorField::Double || f.kind == PTEditorField::Int) {
            // Read as a command line reads it, whatever road gave it: a word, NaN or a value out of
            // the range is refused, never read as 0 or the nearest end of the range.
            const QString refusal = PTEditors::numberRefusal(f, v);
            if (refusal.isEmpty())
                m_refusedValues.remove(f.key);
            else
                m_refusedValues.insert(f.key, refusal);
            continue;
        }
        if (f.kind == PTEditorField::Text || f.kind == PTEditorField::EditableList) {
            // A text setting takes a text (a number is read as the text it writes, as old files give
            // values compared as numbers); a yes/no value, null, a list or a set is none, never read as
            // an empty text that means "all" or "none".
            const int t = v.userType();
            const bool textual = t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::Int ||
                                 t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong ||
                                 t == QMetaType::Double || t == QMetaType::Float;
            if (textual)
                m_refusedValues.remove(f.key);
            else
                m_refusedValues.insert(f.key, QStringLiteral("the setting \"%1\" is \"%2\", which is no text")
                                                  .arg(f.key, SettingReader::shown(v)));
            continue;
        }
        // The lists of installed schemes and modules are the steps' own to check.
        if (f.kind != PTEditorField::FixedList || f.items.isEmpty()) continue;
        // When the given text stands for a longer or differently written item, both are
        // remembered: the step reads the item, while write() still saves the text that was given.
        // A text that already equals its item needs no entry.
        const QString item = PTEditors::canonicalItem(text, f.items);
        m_shortenedChoices.remove(f.key);
        if (item != text && f.items.contains(item)) m_shortenedChoices.insert(f.key, {text, item});
        // An empty text asks for nothing: the step takes what it takes for a missing key. Null is no
        // text: no choice, never the one a missing key takes.
        const bool null = v.userType() == QMetaType::Nullptr || !v.isValid();
        if (null)
            m_unknownChoices.insert(f.key, QStringLiteral("null"));
        else if (text.isEmpty() || f.items.contains(item) || understood.contains(f.key))
            m_unknownChoices.remove(f.key);
        else
            m_unknownChoices.insert(f.key, text);
    }
}

// By default no text outside the fixed items is understood. A step that accepts further texts
// overrides this, and noteGivenChoices then records no refusal for them.
bool PTAction::understandsChoice(const QString&, const QString&) const
{
    return false;
}

// Refusals a step finds by its own checks, as key and clause. They count like the others: one
// entry is enough to keep runStep from executing the step.
QMap<QString, QString> PTAction::ownRefusals() const
{
    return {};
}

// Names put unchanged into the sentence about unused settings, next to the unknown keys found
// here; they bring their own quotes if they are to have any.
QStringList PTAction::ownUnknownSettings() const
{
    return {};
}

// Keys a step reads from its file object besides "Name", "Type" and "Settings"; readBase does not
// report these as unknown.
QStringList PTAction::ownFileKeys() const
{
    return {};
}

// Lifts a refusal only when the user really changed the control. Say a file gives "maybe" for a
// yes/no field: the editor shows it unchecked and reports false while being filled, so the refusal
// stays although false is now the stored value. Ticking the box reports true, which differs from
// the last report, and the refusal goes. A repeated false changes nothing, and neither does the
// first report of a key, as there is nothing to compare it with.
void PTAction::noteEditorReport(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&m_lock);
    const auto last = m_editorReports.constFind(key);
    // What the editor reports while the step fills it is what it shows of the given values (a yes/no
    // word it does not know shows unchecked), no choice of the user's.
    if (!m_fillingEditor && last != m_editorReports.constEnd() && *last != value) {
        m_unknownChoices.remove(key);
        m_refusedValues.remove(key);
    }
    m_editorReports.insert(key, value);
}

namespace {

// Why a value given for one field is refused, as a clause: "the setting "…" is "…", which …".
QString refusalClause(const PTEditorField& f, const QString& given)
{
    if (f.kind == PTEditorField::Bool)
        return QStringLiteral("the setting \"%1\" is \"%2\", which is no yes/no value (%3)")
            .arg(f.key, given, PTEditors::yesNoWords());
    QStringList choices;
    for (const QString& item : f.items) choices << QStringLiteral("\"%1\"").arg(item);
    return QStringLiteral("the setting \"%1\" is \"%2\", which is none of its choices (%3)")
        .arg(f.key, given, choices.join(QStringLiteral(", ")));
}

// Turns a clause into a sentence. An empty text stays empty without a full stop, which callers
// rely on: empty means that nothing was refused.
QString sentence(QString text)
{
    if (text.isEmpty()) return text;
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

} // namespace

// Joins every reason against running the step into one sentence; an empty result means it may run.
// The records are copied under the lock, and the hook and type() are called after it is released.
QString PTAction::unknownChoiceMessage() const
{
    QMap<QString, QString> unknown;
    QMap<QString, QString> refused;
    QString fileRefusal;
    {
        QMutexLocker lock(&m_lock);
        unknown = m_unknownChoices;
        refused = m_refusedValues;
        fileRefusal = m_fileRefusal;
    }
    const QMap<QString, QString> own = ownRefusals();
    if (unknown.isEmpty() && refused.isEmpty() && own.isEmpty() && fileRefusal.isEmpty()) return QString();
    QStringList parts;
    if (!fileRefusal.isEmpty()) parts << fileRefusal;
    // In the order of the editor's fields, then the settings no field shows.
    for (const PTEditorField& f : PTEditors::layout(type()).fields) {
        if (unknown.contains(f.key)) parts << refusalClause(f, unknown.value(f.key));
        // take() removes the clause from the local copy, so the line after the loop adds only the
        // refusals whose keys no field of the editor has, and none appears twice.
        if (refused.contains(f.key)) parts << refused.take(f.key);
    }
    parts << refused.values() << own.values();
    return sentence(parts.join(QStringLiteral("; ")));
}

// The answer for a single key, empty when its value is accepted. A recorded refusal comes first,
// then an unknown choice, then the step's own checks. Callers use it after setting a value, which
// is when ranges and choices are judged.
QString PTAction::refusedValue(const QString& key) const
{
    QString given;
    bool unknownChoice = false;
    {
        QMutexLocker lock(&m_lock);
        const auto refused = m_refusedValues.constFind(key);
        if (refused != m_refusedValues.constEnd()) return sentence(*refused);
        const auto it = m_unknownChoices.constFind(key);
        unknownChoice = it != m_unknownChoices.constEnd();
        if (unknownChoice) given = *it;
    }
    if (!unknownChoice) return sentence(ownRefusals().value(key));
    for (const PTEditorField& f : PTEditors::layout(type()).fields)
        if (f.key == key) return sentence(refusalClause(f, given));
    return QString();
}

// Converts typed text into the type a setting needs, without storing it. An invalid QVariant means
// refusal, with the reason in `refusal` if the caller passed one; the caller has to set an
// accepted value itself.
QVariant PTAction::valueFromText(const QString& key, const QString& text, QString* refusal) const
{
    const auto refuse = [&](const QString& why) {
        if (refusal) *refusal = why;
        return QVariant();
    };
    if (refusal) refusal->clear();
    // A key without a field keeps the kind Value and is converted by the type of its present value
    // further down.
    PTEditorField field;
    field.key = key;
    field.kind = PTEditorField::Value;
    for (const PTEditorField& f : PTEditors::layout(type()).fields)
        if (f.key == key) field = f;
    // One key of a scheme's settings ("DRS settings/Full-Quant"): the whole set with that key given the
    // text, which the scheme's settings reader reads as a file's text.
    const QString drsSettings = QStringLiteral("DRS settings");
    // The length test demands a name after the slash. "DRS settings" has 12 characters, so for
    // "DRS settings/Full-Quant" mid(13) gives "Full-Quant". The result is a changed copy of the
    // whole set, to be stored under "DRS settings", not under the longer key.
    if (key.startsWith(drsSettings + QLatin1Char('/')) && key.size() > drsSettings.size() + 1 &&
        PTEditors::settingKeys(type()).contains(drsSettings)) {
        QVariantMap set = setting(drsSettings).toMap();
        set.insert(key.mid(drsSettings.size() + 1), text);
        return set;
    }
    const QVariant current = setting(key);
    switch (field.kind) {
    case PTEditorField::Bool: {
        bool ok = false;
        const bool value = PTEditors::yesNo(text, &ok);
        if (!ok) return refuse(sentence(refusalClause(field, text)));
        return value;
    }
    case PTEditorField::Int:
    case PTEditorField::Double: {
        // The number reader of every road; the range is checked once the value is set (refusedValue).
        bool ok = false;
        const double value = SettingReader::number(text, &ok);
        if (!ok) return refuse(sentence(SettingReader::noNumberClause(key, text)));
        // Rounds to the nearest whole number, halves away from zero: "2.6" and "2.5" both give 3.
        if (field.kind == PTEditorField::Int) return int(std::lround(value));
        return value;
    }
    case PTEditorField::Text:
    case PTEditorField::EditableList:
    case PTEditorField::FixedList:
        // Returned unchecked, even for a fixed list: noteGivenChoices compares it with the items
        // once it is set.
        return text;
    case PTEditorField::Criteria:
        return refuse(QStringLiteral("The setting \"%1\" holds criteria, which a text cannot give: change them in the "
                                     "template file or from a script.")
                          .arg(key));
    case PTEditorField::Value:
        break;
    }
    // A setting no editor shows, or one it holds as a whole value: a set of values cannot come from a
    // text; a single value takes the type it has.
    if (current.userType() == QMetaType::QVariantMap || current.userType() == QMetaType::QVariantList ||
        key == QLatin1String("DRS settings") || key == QLatin1String("favoriteConfig") || key == QLatin1String("Config"))
        return refuse(QStringLiteral("The setting \"%1\" holds a set of values, which a text cannot give: change it in "
                                     "the template file or from a script.")
                          .arg(key));
    // The present value decides the type. With the whole number 5 stored, "12" becomes the number
    // 12 and "twelve" is refused as not a whole number. A missing setting has no type to follow,
    // so the text is returned as it is.
    if (current.isValid() && current.userType() != QMetaType::QString) {
        QVariant value(text);
        if (!value.convert(current.userType())) {
            // The kind of value in the user's words, not the name of a C++ type.
            QString kind;
            switch (current.userType()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                kind = QStringLiteral("a whole number");
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                kind = QStringLiteral("a number");
                break;
            case QMetaType::QDateTime:
            case QMetaType::QDate:
            case QMetaType::QTime:
                kind = QStringLiteral("a date or time");
                break;
            default:
                kind = QStringLiteral("a value of its type (%1)").arg(QString::fromLatin1(current.typeName()));
            }
            return refuse(QStringLiteral("The setting \"%1\" is \"%2\", which is not %3.").arg(key, text, kind));
        }
        return value;
    }
    return text;
}

QStringList PTAction::unknownSettings() const
{
    QMutexLocker lock(&m_lock);
    return m_unknownKeys;
}

// Builds the warning for what the step was given but does not use: settings first, then keys of
// the file object. A single unknown setting "Foo" in an Export step gives: The setting "Foo" is
// unknown to a step of the kind Export and is not used. A hint from likelyMeant may follow the
// name.
QString PTAction::unknownSettingsMessage() const
{
    QStringList named;
    const QStringList known = PTEditors::settingKeys(type());
    for (const QString& key : unknownSettings())
        named << QStringLiteral("\"%1\"%2").arg(key, SettingReader::likelyMeant(key, known));
    named << ownUnknownSettings();
    QStringList fileKeys;
    {
        QMutexLocker lock(&m_lock);
        fileKeys = m_unknownFileKeys;
    }
    // "a", "a and b", "a, b and c"
    const auto listed = [](QStringList items) {
        // Needs at least one item, as takeLast() on an empty list is an error; both uses test for
        // that first. The list is passed by value, so the caller's own stays whole.
        const QString last = items.takeLast();
        return items.isEmpty() ? last : items.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    };
    QStringList sentences;
    if (!named.isEmpty())
        sentences << QStringLiteral("The %1 %2 %3 unknown to a step of the kind %4 and %3 not used.")
                         .arg(named.size() == 1 ? QStringLiteral("setting") : QStringLiteral("settings"), listed(named),
                              named.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), typeAsString(type()));
    if (!fileKeys.isEmpty())
        sentences << QStringLiteral("The %1 %2 beside the step's \"Name\", \"Type\" and \"Settings\" %3 unknown and %3 not used.")
                         .arg(fileKeys.size() == 1 ? QStringLiteral("key") : QStringLiteral("keys"), listed(fileKeys),
                              fileKeys.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return sentences.join(QLatin1Char(' '));
}

// The order matters: clear the old message, refuse unusable settings, execute, then add warnings.
// The status is read right after execute() returns, so the step has to have set its outcome by
// then.
void PTAction::runStep()
{
    // Each run reports its own outcome: the message of an earlier run (a failure since mended) goes.
    {
        QMutexLocker lock(&m_lock);
        m_statusMessage.clear();
    }
    const QString unknown = unknownChoiceMessage();
    if (!unknown.isEmpty()) {
        QString reason = unknown;
        // Lowered because the reason follows a colon in the log line; the step's own message below
        // keeps its capital.
        reason[0] = reason[0].toLower();
        OvLog().errorWithOrigin(QStringLiteral("The step \"%1\" was not run: %2").arg(name(), reason),
                                QString::fromLatin1(Q_FUNC_INFO));
        // Ends through finish() although nothing was executed, so whoever waits for finished()
        // hears of the refusal too.
        finish(Failed, unknown);
        return;
    }
    execute();
    // Settings the step did not read leave it with warnings, so that a misspelt key does not pass in
    // silence.
    const QString unused = unknownSettingsMessage();
    if (unused.isEmpty()) return;
    // Only a step that succeeded gets the remark; a failed one keeps its own message undiluted.
    // setStatus is used instead of finish(), so finished() is not emitted a second time.
    if (status() == Done) {
        setStatus(DoneWithWarnings, unused);
    } else if (status() == DoneWithWarnings) {
        const QString own = statusMessage();
        if (own.isEmpty())
            OvLog().warning(QStringLiteral("The step \"%1\": %2").arg(name(), unused));
        else
            setStatus(DoneWithWarnings, own + QLatin1Char(' ') + unused);
    }
}

// Reads m_shortenedChoices without locking: the caller must hold m_lock. The remembered meaning
// applies only while the stored text is still the one it was made for; if the editor has since
// stored another value, that value is returned.
QVariant PTAction::choiceRead(const QString& key, const QVariant& stored) const
{
    const auto shortened = m_shortenedChoices.constFind(key);
    if (shortened == m_shortenedChoices.constEnd() || stored.toString() != shortened->given) return stored;
    return shortened->item;
}

// A copy with shortened choices replaced by their full items, as a step should read them.
// m_settings itself keeps the given text for write().
QVariantMap PTAction::settings() const
{
    QMutexLocker lock(&m_lock);
    QVariantMap read = m_settings;
    for (auto it = m_shortenedChoices.constBegin(); it != m_shortenedChoices.constEnd(); ++it)
        if (read.contains(it.key())) read.insert(it.key(), choiceRead(it.key(), read.value(it.key())));
    return read;
}

QVariant PTAction::setting(const QString& key) const
{
    QMutexLocker lock(&m_lock);
    return choiceRead(key, m_settings.value(key));
}

// Swaps the map and nothing else: no checks, no editor, no hook. A caller that brings in new
// values has to record their problems separately, as setSettings does.
void PTAction::replaceSettings(const QVariantMap& settings)
{
    QMutexLocker lock(&m_lock);
    m_settings = settings;
}

void PTAction::setSettings(QVariantMap settings)
{
    // Judged before the editor is filled, since filling makes the editor report back through
    // setSetting. Those reports may overwrite stored values with what the controls show, but the
    // refusals recorded here survive them.
    noteGivenChoices(settings, true);
    replaceSettings(settings);
    updateEditor(settings, false);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) settingGiven(it.key());
}

// Fills the editor from a map, with m_fillingEditor raised so that its reports are not taken for
// the user's choices. The lock is not held during the call, because those reports need it.
void PTAction::updateEditor(const QVariantMap& settings, bool direct)
{
    QObject* e = editor();
    if (!e) return;
    const bool sameThread = e->thread() == QThread::currentThread();
    {
        QMutexLocker lock(&m_lock);
        m_fillingEditor = true;
    }
    // A blocking call across threads keeps the flag raised until the editor is filled, and needs
    // that thread to be processing events. On the editor's own thread it would wait for itself
    // forever, hence the direct call there; `direct` forces that call from any thread.
    QMetaObject::invokeMethod(e, "updateFromSettings",
                              direct || sameThread ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
                              Q_ARG(QVariantMap, settings));
    QMutexLocker lock(&m_lock);
    m_fillingEditor = false;
}

QJsonObject PTAction::originalJson() const
{
    QMutexLocker lock(&m_lock);
    return m_original;
}

// Kept beside the live settings: neither read() nor write() in this class touches it, so later
// edits do not change what originalJson() returns.
void PTAction::setOriginalJson(const QJsonObject& json)
{
    QMutexLocker lock(&m_lock);
    m_original = json;
}

QString PTAction::templateFile() const
{
    QMutexLocker lock(&m_lock);
    return m_templateFile;
}

void PTAction::setTemplateFile(const QString& path)
{
    QMutexLocker lock(&m_lock);
    m_templateFile = path;
}

// Takes the step's fields from its file object without ever failing: a name that is no text
// becomes "Unnamed", and a kind that is not recognised becomes -1. Problems are recorded for
// unknownChoiceMessage and unknownSettingsMessage, to be told when the step runs.
void PTAction::readBase(const QJsonObject& json)
{
    const QJsonValue given = json.value("Settings");
    const QVariantMap settings = given.isObject() ? given.toObject().toVariantMap() : QVariantMap();
    const QJsonValue nameValue = json.value("Name");
    const QJsonValue typeValue = json.value("Type");
    {
        // The kind is stored before noteGivenChoices is called, which looks up the fields and
        // known keys by it.
        QMutexLocker lock(&m_lock);
        m_settings = settings;
        m_name = nameValue.isString() ? nameValue.toString() : QStringLiteral("Unnamed");
        m_type = stringAsType(typeValue.isString() ? typeValue.toString() : QStringLiteral("Unknown"));
    }
    noteGivenChoices(settings, true);
    // The file object's own keys: one no step reads is named; "Settings" given under another key
    // leaves the step without the settings it was written with, and it cannot run as written.
    const QStringList fileKeys = QStringList{"Name", "Type", "Settings"} + ownFileKeys();
    QStringList unknown;
    QString refusal;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        if (fileKeys.contains(it.key())) continue;
        // Take a file with "Setings" and no "Settings": if likelyMeant suggests "Settings" for it,
        // the step is refused, as it would otherwise run on default values. With a proper
        // "Settings" beside it, the same key is merely named in a warning.
        const QString meant = SettingReader::likelyMeant(it.key(), fileKeys);
        unknown << QStringLiteral("\"%1\"%2").arg(it.key(), meant);
        if (!json.contains(QLatin1String("Settings")) && meant.contains(QLatin1String("\"Settings\"")))
            refusal = QStringLiteral("the step has no \"Settings\": its settings are under \"%1\", which no step reads").arg(it.key());
    }
    // "Settings" of another shape (null, a list, a text) give the step none of its settings: it cannot
    // run as written.
    if (json.contains(QLatin1String("Settings")) && !given.isObject())
        refusal = QStringLiteral("the step's \"Settings\" is \"%1\", which is no set of settings")
                      .arg(SettingReader::shown(given.toVariant()));
    // Only a kind this program makes knows its keys; a step kept as its file has it names none.
    if (type() < 0 || type() >= Undefined) {
        unknown.clear();
        refusal.clear();
    }
    QMutexLocker lock(&m_lock);
    m_unknownFileKeys = unknown;
    m_fileRefusal = refusal;
}

void PTAction::read(const QJsonObject& json)
{
    readBase(json);
    static const QList<int> known{0, 1, 2, 4, 6, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19};
    if (known.contains(type())) {
        // Passes settings() rather than the raw map, so the editor receives the full item for a
        // shortened choice and a real bool for a yes/no word.
        updateEditor(settings(), true);
    } else {
        OvLog().error(QStringLiteral("While loading the action \"%1\", %2 could not determine what the action type "
                                     "was. No settings loaded.")
                          .arg(name(), QString::fromLatin1(Q_FUNC_INFO)));
    }
    emit changed();
}

// Writes m_settings itself, not settings(), so a shortened choice goes back as it was given. The
// three keys are replaced in the object passed in; its other keys stay.
void PTAction::write(QJsonObject& json) const
{
    QVariantMap given;
    {
        QMutexLocker lock(&m_lock);
        given = m_settings;
    }
    json.insert("Settings", QJsonObject::fromVariantMap(given));
    json.insert("Name", name());
    json.insert("Type", typeAsString(type()));
}

// The status is set before the signals, so a slot called by finished() finds the final outcome.
// The progress of 100 also makes paint() drop the progress bar.
void PTAction::finish(Status status, const QString& message)
{
    setStatus(status, message);
    emit progress(100);
    emit finished();
}

void PTAction::paint(QPainter* painter, const QStyleOptionViewItem& option, const QPalette& palette) const
{
    static const QMap<int, int> codes{{ImportMS, 0xF019},   {ImportLaserLog, 0xF0CE}, {Export, 0xF093},
                                      {AutoSelections, 0xF0D0}, {CreateSelections, 0xF07E}, {MoveSelections, 0xF066},
                                      {LinkSelections, 0xF0C1}, {AdjustSelections, 0xF042},
                                      {AddSelectionProperties, 0xF08D}, {LoadISValues, 0xF15B}, {RunDRS, 0xF013},
                                      {Pause, 0xF04C},      {Python, 0xF120},         {QAQC, 0xF128},
                                      {SaveLog, 0xF022},    {SaveSession, 0xF1C6},    {Calculator, 0xF1EC},
                                      {Database, 0xF1C0}};
    // Filled at the first paint and shared by all steps, so the icons are not made again for each
    // row.
    static QMap<int, QIcon> icons;
    if (icons.isEmpty())
        for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) icons.insert(it.key(), CUI().icon(it.value()));

    // The painter belongs to the view, which goes on using it for other rows; restore() at the end
    // gives back its font and pen.
    painter->save();
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(rect, QGuiApplication::palette().color(QPalette::Highlight));

    const double p = progressValue();
    // Drawn only while under way, as a strip 2 pixels high near the lower edge: at 25 percent in a
    // row 200 wide it is 50 wide.
    if (p > 0 && p < 100)
        painter->fillRect(QRect(rect.left(), rect.bottom() - 3, int(rect.width() * p / 100), 2),
                          QBrush(QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText)));

    const QRect typeRect(rect.left() + 4, rect.top() + 4, rect.height() - 8, rect.height() - 8);
    const int t = type();
    if (icons.contains(t))
        icons.value(t).paint(painter, typeRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    else
        qDebug() << "Could not find icon for PT Action " << static_cast<Type>(t);

    // A status without a case leaves the icon null and statusRect empty. Its width is then 0, so
    // the name gets that room as well.
    QIcon statusIcon;
    switch (status()) {
    case Failed: statusIcon = CUI().icon(0xF071); break;
    case DoneWithWarnings: statusIcon = CUI().icon(0xF071, {{"color", QColor(Qt::yellow)}}); break;
    case SettingsIncomplete: statusIcon = CUI().icon(0xF128); break;
    case Done: statusIcon = CUI().icon(0xF00C); break;
    default: break;
    }
    QRect statusRect;
    if (!statusIcon.isNull()) {
        statusRect = QRect(rect.right() - rect.height(), rect.top() + 8, rect.height() - 16, rect.height() - 16);
        statusIcon.paint(painter, statusRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    // In a row 300 wide and 40 high the kind's icon is 32 wide and the status icon 24, leaving 300
    // - 32 - 32 - 24 = 212 for the name, or 236 without a status icon.
    const QRect textRect(typeRect.right() + 8, rect.top() + 8, rect.width() - 32 - typeRect.width() - statusRect.width(),
                         rect.height() - 16);
    QFont font = painter->font();
    font.setWeight(75);
    painter->setFont(font);
    // Measured with the heavier font just set; with the painter's earlier font the width would be
    // wrong and the name cut at the wrong place.
    const QString elided = QFontMetrics(font).elidedText(name(), Qt::ElideRight, textRect.width());
    painter->setPen(palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::WindowText));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    QPen pen(Qt::black, 0.5, Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    painter->restore();
}
