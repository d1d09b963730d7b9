/*
 * Describes the settings fields of the step kinds and keeps a step's values in an editor object
 * that needs no widgets. build() turns a kind into a layout of fields, ranges, list items and a
 * fill mode; layout(), settingKeys() and the headless editor all draw on it, so they agree on the
 * keys. PTEditors::create() tries the registered widget factory first and falls back to
 * PTHeadlessEditor. That editor brings a given value into the form its field can hold, stores it
 * and reports by settingChanged or moduleChanged. A whole map comes in through updateFromSettings,
 * which reports as the fill mode says, while a single change comes in through edit, which reports
 * in any mode.
 */
#include "pteditor.h"

#include "exporter/exportoptions.h"
#include "helpers/settingreader.h"
#include "records/autoselectcriterion.h"
#include "ptaction.h"

#include <QApplication>
#include <QHash>
#include <QThread>

#include <cmath>
#include <mutex>

namespace {

using F = PTEditorField;

F boolean(const char* key, bool initial = false)
{
    F f;
    f.key = QString::fromLatin1(key);
    f.kind = F::Bool;
    f.initial = initial;
    return f;
}

F number(const char* key, double min, double max, int decimals, double initial = 0)
{
    F f;
    f.key = QString::fromLatin1(key);
    f.kind = F::Double;
    f.min = min;
    f.max = max;
    f.decimals = decimals;
    // An initial value outside the range moves to the nearer bound: a field with minimum 0.001 and
    // no initial given would start at 0.001, not 0.
    f.initial = std::max(min, std::min(max, initial));
    return f;
}

F text(const char* key, const QString& initial = QString())
{
    F f;
    f.key = QString::fromLatin1(key);
    f.kind = F::Text;
    f.initial = initial;
    return f;
}

// Differs from a fixed list in that any text is accepted; normalised() treats it like a plain text
// field.
F editable(const char* key, const QString& initial = QString())
{
    F f = text(key, initial);
    f.kind = F::EditableList;
    return f;
}

F fixed(const char* key, const QStringList& items)
{
    F f;
    f.key = QString::fromLatin1(key);
    f.kind = F::FixedList;
    f.items = items;
    // The first item is the starting choice, so the order of the items matters. value(0) gives an
    // empty string for an empty list, where at(0) would be out of range.
    f.initial = items.value(0);
    return f;
}

F criteria()
{
    F f;
    f.key = QStringLiteral("Criteria");
    f.kind = F::Criteria;
    return f;
}

// For values with no form of their own to check: normalised() stores them exactly as given.
F value(const char* key, const QVariant& initial = QVariant())
{
    F f;
    f.key = QString::fromLatin1(key);
    f.kind = F::Value;
    f.initial = initial;
    return f;
}

QStringList splineKeys()
{
    // Interpolator::InterpolatorType keys in value order.
    QStringList keys{"NoData",      "MeanMean",    "MeanMedian",   "LinearFit", "WeightedLinearFit", "StepLinear",
                     "StepForward", "StepBackward", "StepAverage", "Nearest",   "Akima",             "Spline_NoSmoothing"};
    // Adds Spline_Smooth1 to Spline_Smooth10 at positions 12 to 21, after the twelve names above;
    // Spline_AutoSmooth follows at 22. A name put in between would shift the later ones off their
    // enum values.
    for (int i = 1; i <= 10; ++i) keys << QStringLiteral("Spline_Smooth%1").arg(i);
    keys << QStringLiteral("Spline_AutoSmooth");
    return keys;
}

const QStringList kAlreadyLoaded{"Ignore", "Warn", "Fail"};

// The order of the fields is the order in which a map is filled in and reported. The fill mode
// governs only reports made while filling: ReportsNothing makes none, ReportsOnChange makes one
// after a changed field, and ReportsAtEnd does the same and adds a last one.
PTEditorLayout build(int type)
{
    PTEditorLayout s;
    switch (type) {
    case PTAction::ImportMS:
        s.fields = {fixed("Import Type", {"File", "Folder"}), text("Path"), text("Machine"),
                    fixed("AlreadyLoaded", kAlreadyLoaded), text("LIBSPreset"), boolean("LIBS")};
        s.fill = PTEditorLayout::ReportsNothing;
        break;
    case PTAction::ImportLaserLog:
        s.fields = {fixed("PathMethod", {"Prompt user", "Use specified file", "Look in import folder"}), text("Path"),
                    fixed("SyncMethod", {"Specified offset", "Auto sync"}), number("Offset", -1e7, 1e7, 3),
                    fixed("AlreadyLoaded", kAlreadyLoaded)};
        s.fill = PTEditorLayout::ReportsOnChange;
        // With "Auto sync" chosen the editor holds Offset at 0, whatever offset the map or an edit
        // gives.
        s.autoSyncZeroesOffset = true;
        break;
    case PTAction::Export: {
        F method = fixed("method", {"Favorite", "File", "Script", "Ostrel Online™"});
        // A changed method makes no report of its own during a fill. It still reaches the step
        // with the report of a later changed field, since a report carries the values of all
        // fields.
        method.triggersOnFill = false;
        s.fields = {method, value("favorite", 0), value("favoriteConfig"), text("exportpath"), boolean("stats", true),
                    boolean("timeseries"), boolean("excel", true), boolean("csv"), text("groups"), text("channels")};
        for (const char* k : {"mean", "median", "points", "outliers", "sd", "se", "basic2SE", "prop2SE", "rmInc2SE",
                              "longerich", "howell", "pettke", "maskLODs"})
            s.fields << boolean(k);
        s.fields << text("maskLODString");
        for (const char* k : {"groupstats", "rmvalues", "reportRMVals", "qaqc", "log", "startTime", "endTime",
                              "duration", "comment", "spotxy"})
            s.fields << boolean(k);
        s.fields << fixed("sorting", {"by time", "by group then time", "by label then time",
                                      "by group then label then time"})
                 << fixed("pythonSource", {"File", "Code"}) << text("pythonFile") << text("pythonCode");
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    }
    case PTAction::AutoSelections: {
        F dup = boolean("RemoveDupNum");
        // A map without this key leaves the present value alone instead of reading the absence as
        // a value.
        dup.keepWhenAbsent = true;
        dup.triggersOnFill = false;
        F source = fixed("Source", {"Mass Spectrometer Samples", "Laser Log Samples"});
        source.triggersOnFill = false;
        F replace = boolean("Replace");
        replace.triggersOnFill = false;
        F autoBaseline = boolean("AutoBaseline");
        autoBaseline.triggersOnFill = false;
        F name = text("BaselineName");
        name.triggersOnFill = false;
        s.fields = {source, replace, dup, number("MatchCutoff", 0, 1, 2, 0.5), number("StartTrim", 0, 10000, 2),
                    number("EndTrim", 0, 10000, 2), autoBaseline, name, number("BaselineRevTrim", -500, 500, 2),
                    number("BaselineDuration", 0, 500, 2, 10), boolean("IgnoreEarlyLateSamples")};
        s.fill = PTEditorLayout::ReportsAtEnd;
        break;
    }
    case PTAction::CreateSelections:
        s.fields = {fixed("Method", {"From Mass Spectrometer Sample", "From Laser Log Sample", "From Channel Data"}),
                    editable("Group"), boolean("BaselineGroup"), number("Start crop", -1000, 1000, 2),
                    number("Duration", 0, 10000, 2), number("End crop", -1000, 1000, 2),
                    fixed("Spline type", splineKeys()), fixed("Existing", {"Append", "Replace"}), text("Match"),
                    boolean("Use Regex"), boolean("Match paths"), number("Min duration", 0.001, 10000, 3, 1),
                    number("Max duration", 0.001, 10000, 3, 100), criteria(),
                    fixed("NoMatches", {"Error", "Warning", "Success"}), boolean("IgnoreBeforeAfterMassSpec")};
        s.fill = PTEditorLayout::ReportsAtEnd;
        break;
    case PTAction::MoveSelections: {
        // Compared as a number by most methods: a new step, and one whose map leaves it out, has 0.
        F moveValue = text("MoveValue", QStringLiteral("0"));
        moveValue.keepWhenAbsent = true;
        s.fields = {fixed("Method", {"Channel Value", "Channel 2SD", "Channel 2RSD", "Channel 2SE", "Channel 2RSE",
                                     "Property Value", "Duration"}),
                    editable("ToGroup"), editable("FromGroup"), editable("Channel"),
                    fixed("Logic", {"is greater than", "is less than", "is equal to", "is not equal to", "is not NaN"}),
                    fixed("PropertyLogic", {"is greater than", "is less than", "is equal to", "is not equal to",
                                            "is not NaN", "contains", "does not contain"}),
                    text("Property"), moveValue, boolean("Preserve")};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    }
    case PTAction::LinkSelections:
        s.fields = {editable("Group"), number("MaxGap", 0, 10000, 2)};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    case PTAction::AdjustSelections:
        s.fields = {text("Group"), boolean("Link"), number("MinDuration", 0.001, 10000, 3, 1), criteria()};
        s.fill = PTEditorLayout::ReportsAtEnd;
        break;
    case PTAction::AddSelectionProperties:
        s.fields = {fixed("Method", {"Set property for entire group", "Set property for selections"}),
                    text("GroupName"), boolean("GroupRegex"), text("SelMatchText"), boolean("SelRegex"),
                    boolean("ExludeBaselines"), text("PropertyName"), text("PropertyValue")};
        s.fill = PTEditorLayout::ReportsAtEnd;
        break;
    case PTAction::LoadISValues:
        s.fields = {fixed("Method", {"From file", "Single value, entire session", "Single value, selection group"}),
                    text("File"), editable("Group", "_all_unknowns_"), editable("Channel"), text("Value"),
                    fixed("Units", {"wt %", "ppm"}), boolean("RMs"), boolean("UseImportedRMValues")};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    case PTAction::RunDRS: {
        // The items are not known here. Until setListItems supplies them no text matches, and the
        // field keeps its empty string.
        F drs = fixed("DRSString", {});
        drs.initial = QString();
        s.fields = {drs};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    }
    case PTAction::Pause:
        s.fields = {boolean("ShowMessage"), text("Message")};
        s.fill = PTEditorLayout::ReportsNothing;
        break;
    case PTAction::Python:
        s.fields = {fixed("Code Source", {"File", "Code"}), text("File Path"), text("Code")};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    case PTAction::QAQC: {
        F module = fixed("ModuleString", {});
        module.initial = QString();
        module.triggersOnFill = false;
        s.fields = {module, boolean("TreatWarningAsError"), boolean("SaveToFile"), text("ExportPath")};
        s.fill = PTEditorLayout::ReportsOnChange;
        // ModuleString is left out, so settingChanged does not carry it; edit() announces a new
        // module by moduleChanged instead.
        s.reportedKeys = QStringList{"TreatWarningAsError", "SaveToFile", "ExportPath"};
        break;
    }
    case PTAction::SaveLog:
        s.fields = {text("SaveFilePath"), boolean("saveExcelFile"), boolean("saveCSVFile"), boolean("saveJSONFile")};
        s.fill = PTEditorLayout::ReportsOnChange;
        break;
    case PTAction::SaveSession:
        s.fields = {fixed("Mode", {"Specific", "Previously saved", "From imported files", "From imported logs"}),
                    text("Path")};
        s.fill = PTEditorLayout::ReportsNothing;
        break;
    case PTAction::Calculator:
        s.fields = {value("Config", QVariantMap{{"calculations", QVariantList()}})};
        s.fill = PTEditorLayout::ReportsNothing;
        break;
    case PTAction::Database:
        s.fields = {text("dbpath")};
        s.fill = PTEditorLayout::ReportsNothing;
        break;
    // SyncInstruments, JavaScript, Undefined and any number outside the enum end here with a
    // layout that has no fields.
    default:
        break;
    }
    return s;
}

// Guards g_factory, which setWidgetFactory may replace while another thread is creating an editor.
std::mutex g_factoryLock;
PTEditors::Factory g_factory;

} // namespace

// Gives the list item a text stands for, or the text unchanged when it names none or several. With
// "File" and "Folder", "Fi" gives "File", but "F" fits both and stays "F". Callers therefore have
// to check the result against the items. The comparison is case-sensitive.
QString PTEditors::canonicalItem(const QString& text, const QStringList& items)
{
    if (items.contains(text)) return text;
    // Word by word, each stored word the start of the item's word: shortened words name the item.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return text;
    QString found;
    for (const QString& item : items) {
        const QStringList full = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Words may be shortened but not dropped: "Mass Spec Samples" names "Mass Spectrometer
        // Samples", while "Auto" does not name "Auto sync".
        if (full.size() != words.size()) continue;
        bool matches = true;
        for (int i = 0; i < words.size() && matches; ++i)
            matches = full.at(i).startsWith(words.at(i));
        if (!matches) continue;
        if (!found.isEmpty()) return text; // more than one item: it names none of them
        found = item;
    }
    return found.isEmpty() ? text : found;
}

// Built anew on each call, so a caller may change its copy freely. The item lists of DRSString and
// ModuleString are empty in it.
PTEditorLayout PTEditors::layout(int type)
{
    return build(type);
}

QStringList PTEditors::settingKeys(int type)
{
    QStringList keys;
    for (const PTEditorField& f : build(type).fields) keys << f.key;
    // Read by the steps, shown by no editor: the text "contains" looks for, and a scheme's own settings.
    if (type == PTAction::MoveSelections) keys << QStringLiteral("PropertyValue");
    if (type == PTAction::RunDRS) keys << QStringLiteral("DRS settings");
    // An export to a file hands the step's settings to the exporter, which reads every export option.
    if (type == PTAction::Export)
        for (const QString& option : ExportOptions::declarations().keys())
            if (!keys.contains(option)) keys << option;
    return keys;
}

bool PTEditors::yesNo(const QVariant& value, bool* ok)
{
    return SettingReader::yesNo(value, ok);
}

QString PTEditors::yesNoWords()
{
    return SettingReader::yesNoWords();
}

// Judges the value as given, whereas normalised() would quietly bring it into range: 1.5 for
// MatchCutoff (0 to 1) is refused here but stored as 1 there. The result is a clause for a longer
// message, and an empty string means the value is accepted. The bounds themselves pass, and
// surplus decimals are not refused.
QString PTEditors::numberRefusal(const PTEditorField& field, const QVariant& value)
{
    bool ok = false;
    const double x = SettingReader::number(value, &ok);
    if (!ok) return SettingReader::noNumberClause(field.key, value);
    if (x < field.min || x > field.max)
        return QStringLiteral("the setting \"%1\" is %2, outside its range %3 to %4")
            .arg(field.key, SettingReader::shown(value), SettingReader::shown(field.min), SettingReader::shown(field.max));
    return QString();
}

// Affects only editors created afterwards. With an empty factory, create() makes headless editors.
void PTEditors::setWidgetFactory(Factory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

QObject* PTEditors::create(int type, const QVariantMap& settings)
{
    // The factory is copied under the lock and called after its release. The mutex is not
    // recursive, so a factory that itself came back to setWidgetFactory or create would otherwise
    // block for good.
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    // Widgets may be made only on the thread of a QApplication. The cast gives null when there is
    // no application or only a console one, and the && then keeps instance()->thread() from being
    // called on null.
    const bool guiThread = qobject_cast<QApplication*>(QCoreApplication::instance())
                           && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (factory && guiThread)
        if (QObject* widget = factory(type, settings)) return widget;
    // Made without a parent: Qt does not move an object that has one to another thread. The caller
    // thus has to see to its deletion.
    auto* editor = new PTHeadlessEditor(build(type), settings);
    // A step made on a pool thread keeps its editor on the application's thread, where the reports
    // of a refill land.
    if (QCoreApplication::instance() && editor->thread() != QCoreApplication::instance()->thread())
        editor->moveToThread(QCoreApplication::instance()->thread());
    return editor;
}

PTHeadlessEditor::PTHeadlessEditor(const PTEditorLayout& layout, const QVariantMap& settings, QObject* parent)
    : QObject(parent)
    , m_layout(layout)
{
    registerAutoselectCriterionTypes();
    for (const PTEditorField& f : m_layout.fields) {
        // Criteria fields carry no initial value in the layout, so an empty list is put in for
        // apply() to compare with.
        if (f.kind == PTEditorField::Criteria)
            m_values.insert(f.key, QVariant::fromValue(AutoselectCriteria()));
        else
            m_values.insert(f.key, f.initial);
    }
    // Built from the given map without reporting: the step connects afterwards.
    const QSignalBlocker block(this);
    // The initial values must be in place by now: a fixed list falls back on its own when the
    // given text names no item, and a keepWhenAbsent field keeps its own when the map lacks the
    // key.
    updateFromSettings(settings);
}

// Replaces only the items; the stored value is not looked at again and nothing is reported. A text
// that was no item when it was given is not remembered, so the items have to be set before the map
// that uses them.
void PTHeadlessEditor::setListItems(const QString& key, const QStringList& items)
{
    for (PTEditorField& f : m_layout.fields)
        if (f.key == key) f.items = items;
}

// Gives the value as the field would hold it, without storing it.
QVariant PTHeadlessEditor::normalised(const PTEditorField& f, const QVariant& v) const
{
    switch (f.kind) {
    case PTEditorField::Bool:
        return PTEditors::yesNo(v);
    case PTEditorField::Int:
    case PTEditorField::Double: {
        double x = v.toDouble();
        // A NaN has to be caught before the clamp: it compares false with everything, so the min
        // and max below would turn it into the upper bound. It becomes 0, and an infinity becomes
        // the bound on its side.
        if (!std::isfinite(x)) x = std::isnan(x) ? 0 : (x > 0 ? f.max : f.min);
        x = std::max(f.min, std::min(f.max, x));
        const double scale = std::pow(10.0, f.kind == PTEditorField::Int ? 0 : f.decimals);
        // Rounds to the field's decimals: with two, 1.236 becomes 123.6, then 124, then 1.24. This
        // comes after the clamp, so a bound must itself fit the decimals; 0.001 needs three, as
        // two would round it to 0, below the minimum.
        x = std::round(x * scale) / scale;
        if (f.kind == PTEditorField::Int) return static_cast<int>(x);
        return x;
    }
    case PTEditorField::Text:
    case PTEditorField::EditableList:
        return v.toString();
    case PTEditorField::FixedList: {
        const QString t = PTEditors::canonicalItem(v.toString(), f.items);
        if (f.items.contains(t)) return t;
        // A text that names no item leaves the present choice standing.
        return m_values.value(f.key);
    }
    case PTEditorField::Criteria: {
        AutoselectCriteria list = criteriaFromVariant(v);
        // The editor takes over criteria that have no parent, which are then deleted with it;
        // those with a parent stay with their owner. The cast is needed because the method is
        // const while setParent wants a changeable object.
        for (AutoselectCriterion* c : list)
            if (c && !c->parent()) c->setParent(const_cast<PTHeadlessEditor*>(this));
        return QVariant::fromValue(list);
    }
    case PTEditorField::Value:
        return v;
    }
    return v;
}

// Stores the field's value from the map and tells whether it changed. Unless keepWhenAbsent is
// set, a missing key is read as an invalid variant: a text becomes empty and a number becomes 0
// moved into its range, while a fixed list keeps its item.
bool PTHeadlessEditor::apply(const PTEditorField& f, const QVariantMap& settings)
{
    if (!settings.contains(f.key) && f.keepWhenAbsent) return false;
    const QVariant next = normalised(f, settings.value(f.key));
    const QVariant before = m_values.value(f.key);
    m_values.insert(f.key, next);
    // How variants holding a custom type compare depends on Qt and on what is registered for the
    // type, so the lists are taken out and compared directly.
    if (f.kind == PTEditorField::Criteria)
        return criteriaFromVariant(before) != criteriaFromVariant(next);
    return before != next;
}

void PTHeadlessEditor::enforceAutoSync()
{
    if (m_layout.autoSyncZeroesOffset && m_values.value("SyncMethod").toString().contains("Auto sync"))
        m_values.insert("Offset", 0.0);
}

// The map is taken by value, so a slot that changes the sender's map during a report does not
// disturb the fill. A report made midway holds the new values of the fields done so far and the
// old values of those still to come.
void PTHeadlessEditor::updateFromSettings(QVariantMap settings)
{
    for (const PTEditorField& f : m_layout.fields) {
        const bool changed = apply(f, settings);
        // Has to come before the report: given "Auto sync" with an Offset of 5, the report below
        // would otherwise send 5 to the step.
        if (f.key == QLatin1String("SyncMethod") || f.key == QLatin1String("Offset")) enforceAutoSync();
        if (changed && f.triggersOnFill && m_layout.fill != PTEditorLayout::ReportsNothing) emitSettings();
    }
    enforceAutoSync();
    // Sent even when nothing changed, and it brings along changes of fields whose triggersOnFill
    // is off.
    if (m_layout.fill == PTEditorLayout::ReportsAtEnd) emitSettings();
}

// Reports the stored value of each field, not just the changed one, so a listener must expect
// repeats.
void PTHeadlessEditor::emitSettings()
{
    for (const PTEditorField& f : m_layout.fields) {
        // An empty reportedKeys means no restriction.
        if (!m_layout.reportedKeys.isEmpty() && !m_layout.reportedKeys.contains(f.key)) continue;
        emit settingChanged(f.key, m_values.value(f.key));
    }
}

// Takes one change as a user would make it. An unknown key is ignored; a known one is reported
// even if the stored value stays the same, as when a text names no item of a fixed list.
void PTHeadlessEditor::edit(const QString& key, const QVariant& v)
{
    for (const PTEditorField& f : m_layout.fields) {
        if (f.key != key) continue;
        m_values.insert(key, normalised(f, v));
        enforceAutoSync();
        // A new module is announced alone, without a round of settingChanged for the other fields.
        if (key == QLatin1String("ModuleString")) {
            emit moduleChanged(m_values.value(key).toString());
            return;
        }
        emitSettings();
        return;
    }
}
