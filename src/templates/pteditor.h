#pragma once

#include "ptglobal.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// What one control of a step's settings editor holds and how it takes a value from a map.
struct PTEditorField
{
    enum Kind { Bool, Int, Double, Text, FixedList, EditableList, Criteria, Value };
    QString key;
    Kind kind = Text;
    QVariant initial;       // what the control shows before any filling
    double min = 0;         // number ranges (Int, Double)
    double max = 99.99;
    int decimals = 2;       // Double only
    QStringList items;      // FixedList: the only texts it can show
    bool keepWhenAbsent = false; // an absent key leaves the control as it is
    bool triggersOnFill = true;  // a change of this control while filling reports
};

// The editor of one step kind as a table: its controls in report order and when filling reports.
struct PTEditorLayout
{
    enum Fill { ReportsNothing, ReportsOnChange, ReportsAtEnd };
    QList<PTEditorField> fields;
    Fill fill = ReportsNothing;
    QStringList reportedKeys; // empty: every field; otherwise only these keys are reported
    bool autoSyncZeroesOffset = false;
};

// The settings editor without widgets: the controls' values, reported through settingChanged the
// way the widget editors report them, so a step filled headless holds what it would hold in the
// application.
class OSTREL_PT_EXPORT PTHeadlessEditor : public QObject
{
    Q_OBJECT
public:
    PTHeadlessEditor(const PTEditorLayout& layout, const QVariantMap& settings, QObject* parent = nullptr);

    QVariant value(const QString& key) const { return m_values.value(key); }
    QVariantMap values() const { return m_values; }
    const PTEditorLayout& layout() const { return m_layout; }

public slots:
    void updateFromSettings(QVariantMap settings);
    void emitSettings();
    // A user's edit of one control: shows the value and reports as the widget editor does.
    void edit(const QString& key, const QVariant& value);
    // The list refills of the editors that follow the session (they report every key).
    void updateGroups() { emitSettings(); }
    void updateChannels() { emitSettings(); }
    void setDRSSettingsWidget(QWidget*) {}
    void setModuleWidget(QWidget*) {}
    void setReportText(const QString& text) { m_reportText = text; }
    QString reportText() const { return m_reportText; }
    // The scheme and module names the lists offer (set by the step from the installed plug-ins).
    void setListItems(const QString& key, const QStringList& items);

signals:
    void settingChanged(QString key, QVariant value);
    void moduleChanged(QString name);

private:
    bool apply(const PTEditorField& f, const QVariantMap& settings);
    QVariant normalised(const PTEditorField& f, const QVariant& v) const;
    void enforceAutoSync();

    PTEditorLayout m_layout;
    QVariantMap m_values;
    QString m_reportText;
};

namespace PTEditors {
// The item of a fixed list that a stored text names: the item itself, or the one item whose words
// the stored words begin, word for word (template files may hold shortened words). A text that
// names no item, or more than one, is returned as it is.
OSTREL_PT_EXPORT QString canonicalItem(const QString& text, const QStringList& items);
// The editor table of a kind (PTAction::Type value).
OSTREL_PT_EXPORT PTEditorLayout layout(int type);
// Every settings key a step of the kind reads or keeps: its editor's keys and the few a step reads
// that no editor shows. Empty for a kind without class.
OSTREL_PT_EXPORT QStringList settingKeys(int type);
// The one reading of a yes/no setting, whatever road gave it (a template file, a command line, a
// script, an editor) and however deep it lies: SettingReader::yesNo.
OSTREL_PT_EXPORT bool yesNo(const QVariant& value, bool* ok = nullptr);
// The words yesNo reads, as a message lists them.
OSTREL_PT_EXPORT QString yesNoWords();
// Why a number field refuses a value, as a clause naming the key and the value: no number
// (SettingReader::number: a word, NaN, infinity) or one outside the field's range. Empty when the
// field takes it.
OSTREL_PT_EXPORT QString numberRefusal(const PTEditorField& field, const QVariant& value);
// A factory of widget editors (registered by the template page): it returns null for a kind it
// does not make. Without one, or off the GUI thread of a QApplication, editors are headless.
using Factory = std::function<QObject*(int type, const QVariantMap& settings)>;
OSTREL_PT_EXPORT void setWidgetFactory(Factory factory);
OSTREL_PT_EXPORT QObject* create(int type, const QVariantMap& settings);
} // namespace PTEditors
