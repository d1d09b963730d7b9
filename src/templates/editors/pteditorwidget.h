#pragma once

#include "../ptglobal.h"

#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// The frame every step's settings editor shares: the step binds settingChanged, emitSettings and
// updateFromSettings by name. The controls are the editor's only state; the step's map is the store.
class OSTREL_PT_EXPORT PTEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PTEditorWidget(QWidget* parent = nullptr);

    // The keys emitSettings reports, in its order.
    virtual QStringList reportedKeys() const = 0;

    // Adds fixed items that keep their untranslated text (item data) whatever the shown text is.
    static void addStoredItems(QComboBox* box, const QStringList& texts, const char* context);
    // The untranslated text of the current item (the shown text for an editable box).
    static QString storedText(const QComboBox* box);
    // Selects the item whose untranslated text equals text; false (and no change) when none does.
    static bool selectStored(QComboBox* box, const QString& text);
    // The item texts of a fixed list as the step kind's editor table holds them.
    static QStringList layoutItems(int type, const QString& key);
    static QDoubleSpinBox* secondsBox(QWidget* parent, const char* name, double min, double max, int decimals,
                                      double value);
    // A label of that object name (none when name is null) showing text translated in context.
    static QLabel* namedLabel(QWidget* parent, const char* name, const char* text, const char* context);
    // The same in a bold font: the label of the choice that heads an editor.
    static QLabel* boldLabel(QWidget* parent, const char* name, const char* text, const char* context);
    // A box of that object name holding fixed items that keep their untranslated text.
    static QComboBox* storedItemsBox(QWidget* parent, const char* name, const QStringList& items,
                                     const char* context);
    // The sunken horizontal line under an editor's heading; no object name when name is null.
    static QFrame* headingRule(QWidget* parent, const char* name);
    // The "..." button of that object name beside a path field, which asks for the path.
    static QToolButton* browseButton(QWidget* parent, const char* name);
    // Shows code in the editor unless it shows that code already: setting the same text again would
    // still signal a change, and a filling that changes nothing reports nothing.
    static void showCode(QPlainTextEdit* edit, const QString& code);

signals:
    void settingChanged(QString key, QVariant value);

public slots:
    virtual void emitSettings() = 0;
    virtual void updateFromSettings(QVariantMap settings) = 0;
};

// The longest span a duration, trim or gap box of the selection editors holds, in seconds: the
// range of the duration limits, so values that files hold are shown and saved unchanged.
constexpr double kPTMaxSeconds = 10000.0;
