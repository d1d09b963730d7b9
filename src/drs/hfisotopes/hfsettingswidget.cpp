// The settings panel of the Hf isotope scheme: every control writes its setting straight into the
// scheme's map; the panel also shows the 176Yb/173Yb offset the last run reported.

#include "hfisotopes.h"

#include "datamanager/datamanager.h"
#include "helpers/settingreader.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "widgets/comborefill.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QSpacerItem>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks the text up under one fixed context, since these are free functions without a tr() of
// their own; a text with no translation comes back unchanged. The context string has to match the
// one in the translation files, and the log message in buildSettingsWidget() spells out the same
// one.
QString trForm(const char* text)
{
    return QCoreApplication::translate("HfIsotopesSettingsWidget", text);
}

// A row: the group box of fixed width 400 and a spacer after it.
QHBoxLayout* row(const char* name, QGroupBox* box, int topMargin)
{
    auto* layout = new QHBoxLayout;
    layout->setObjectName(QLatin1String(name));
    // Only the top margin is replaced; the other three stay as the style gives them, so rows can
    // differ in vertical spacing yet line up at the left.
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(m.left(), topMargin, m.right(), m.bottom());
    box->setMinimumWidth(400);
    box->setMaximumWidth(400);
    layout->addWidget(box);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return layout;
}

// Passing the box to the constructor installs the layout on it, so the caller only adds rows. With
// grow false the growth policy and alignment stay those of the platform style.
QFormLayout* form(QGroupBox* box, const char* name, bool grow)
{
    auto* f = new QFormLayout(box);
    f->setObjectName(QLatin1String(name));
    if (grow) {
        f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        f->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    return f;
}

QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(trForm(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Hands the same pointer back with its own type, so a control can be made and named in one
// expression. The object names matter beyond styling: PTsettingsWidget() finds three of the
// controls by them. A minimumWidth of 0 leaves the width to Qt.
template <typename W>
W* named(W* w, const char* name, int minimumWidth = 0)
{
    w->setObjectName(QLatin1String(name));
    if (minimumWidth > 0)
        w->setMinimumWidth(minimumWidth);
    return w;
}


// The session's input channels, which the channel lists offer.
QStringList inputChannels(DataManager* data)
{
    return data->channelList(TimeSeriesData::tsInput, QString());
}
} // namespace

// Builds the controls first, then goes through them setting by setting: show the stored value,
// then connect. The widget has no parent, so whoever receives it owns it. Both public panel
// functions start from here, so a change made here reaches both.
QWidget* HfIsotopes::buildSettingsWidget()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("HfIsotopesSettingsWidget"));
    w->setWindowTitle(trForm("Form"));
    w->resize(928, 787);
    if (QCoreApplication::instance() && w->thread() != QCoreApplication::instance()->thread())
        w->moveToThread(QCoreApplication::instance()->thread());

    auto* outer = new QVBoxLayout(w);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* rows = new QVBoxLayout;
    rows->setObjectName(QStringLiteral("verticalLayout"));
    outer->addLayout(rows);
    // The expanding spacer takes up spare height, which keeps the group boxes together at the top
    // when the panel is stretched.
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* basics = named(new QGroupBox(trForm("Basics"), w), "groupBox_3");
    rows->addLayout(row("horizontalLayout_5", basics, 0));
    QFormLayout* basicsForm = form(basics, "formLayout_7", true);
    auto* indexChannel = named(new QComboBox(basics), "indexChannelComboBox", 150);
    auto* referenceMaterial = named(new QComboBox(basics), "referenceMaterialComboBox");
    basicsForm->addRow(label(basics, "indexChannelLabel", "Index channel"), indexChannel);
    basicsForm->addRow(label(basics, "referenceMaterialLabel", "Reference material"), referenceMaterial);

    auto* maskBox = named(new QGroupBox(trForm("Mask"), w), "maskGroupBox");
    // The check mark of the box is itself the MaskResults setting; while it is off, Qt disables
    // the mask controls inside, but their settings keep their values.
    maskBox->setCheckable(true);
    rows->addLayout(row("horizontalLayout_7", maskBox, 10));
    QFormLayout* maskForm = form(maskBox, "formLayout_4", true);
    auto* method = named(new QComboBox(maskBox), "maskMethodComboBox", 150);
    method->addItems(maskMethods());
    auto* maskChannel = named(new QComboBox(maskBox), "maskChannelComboBox", 150);
    auto* threshold = named(new QDoubleSpinBox(maskBox), "maskThresholdDoubleSpinBox", 150);
    // The spin box rounds what it is given to its decimals and clamps it to its range, so both are
    // set before the value is loaded further down. The trim box keeps Qt's default of two
    // decimals.
    threshold->setDecimals(4);
    threshold->setRange(-10000000.0, 100000000.0);
    auto* trim = named(new QDoubleSpinBox(maskBox), "maskTrimDoubleSpinBox", 150);
    trim->setRange(-100000.0, 100000.0);
    maskForm->addRow(label(maskBox, "label_4", "Mask method"), method);
    maskForm->addRow(label(maskBox, "maskChannelLabel", "Mask channel"), maskChannel);
    maskForm->addRow(label(maskBox, "maskThresholdLabel", "Mask threshold"), threshold);
    maskForm->addRow(label(maskBox, "maskTrimLabel", "Mask trim (s)"), trim);

    auto* hf = named(new QGroupBox(trForm("Hf isotopes"), w), "groupBox");
    rows->addLayout(row("horizontalLayout", hf, 10));
    QFormLayout* hfForm = form(hf, "formLayout", false);
    auto* hfTrue = named(new QLineEdit(hf), "hfLineEdit");
    auto* yb31 = named(new QLineEdit(hf), "Yb31LineEdit");
    auto* yb32 = named(new QLineEdit(hf), "Yb32LineEdit");
    auto* yb63 = named(new QLineEdit(hf), "Yb63LineEdit");
    auto* age = named(new QLineEdit(hf), "ageLineEdit");
    auto* propagate = named(new QCheckBox(hf), "propagateErrorCheckBox");
    auto* mode = named(new QComboBox(hf), "optModeComboBox");
    mode->addItems(optimizationModes());
    auto* iterations = named(new QSpinBox(hf), "maxIterationsSpinBox");
    const SettingDeclarations declarations = settingDeclarations();
    if (const SettingDeclaration* d = declarations.find(QStringLiteral("MaxIterations")))
        iterations->setRange(int(d->minimum()), int(d->maximum()));
    // Only a starting value: the MaxIterations setting replaces it below, before the box is
    // connected, so the 20 is never written to the settings.
    iterations->setValue(20);
    auto* groups = named(new QListWidget(hf), "optimizeGroupsList");
    groups->setMaximumHeight(100);
    // In this mode a click toggles one row and leaves the others alone, so several groups can be
    // chosen without a modifier key.
    groups->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* splineType = named(new QComboBox(hf), "splineTypeComboBox");
    // The longest type names would be cut at the field's default width.
    splineType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* offset = named(new QLineEdit(hf), "optimziationOffsetLineEdit");
    // Shows a result, not a setting: it is filled only by optimizationResult and nothing is stored
    // from it.
    offset->setReadOnly(true);
    hfForm->addRow(label(hf, "label", "Hf true"), hfTrue);
    hfForm->addRow(label(hf, "YbLabel", "173Yb/171Yb"), yb31);
    hfForm->addRow(label(hf, "Yb32Label", "173Yb/172Yb"), yb32);
    hfForm->addRow(label(hf, "YbLabel2", "176Yb/173Yb"), yb63);
    hfForm->addRow(label(hf, "ageLabel", "Age"), age);
    hfForm->addRow(label(hf, "propagateErrorLabel", "Propagate error"), propagate);
    hfForm->addRow(label(hf, "optimize63Label", "Optimise 176/173"), mode);
    hfForm->addRow(label(hf, "maxIterationsLabel", "Max iterations"), iterations);
    hfForm->addRow(label(hf, "label_2", "Groups for optimzation"), groups);
    hfForm->addRow(label(hf, "splineTypeLabel", "Spline type"), splineType);
    hfForm->addRow(label(hf, "optimziationOffsetLabel", "Optimziation offset"), offset);

    // Every control shows its setting, as its declaration reads it, before it is connected, so building
    // the panel writes nothing but the default of a held value the declaration refuses (which no run
    // takes: it is named in the log); every change then goes straight into the settings.
    const QPointer<HfIsotopes> self(this);
    // Shared by the controls' connections. The value is written before settingsChanged goes out,
    // so a listener that reads the settings on that signal finds the new one. The guarded pointer
    // turns the call into a no-op when the scheme is destroyed before the panel. With announce
    // false the value is stored without the signal being emitted here.
    const auto store = [self](const QString& key, const QVariant& value, bool announce = true) {
        if (!self)
            return;
        self->setSetting(key, value);
        if (announce)
            emit self->settingsChanged();
    };
    DataManager* data = m_data;
    // Used only while the panel is being built, hence the plain this. A refused value is caught
    // here, so one bad setting cannot stop the panel from opening; the default takes its place
    // both on screen and in the settings, without settingsChanged being emitted here.
    const auto read = [this, declarations](const char* key) -> QVariant {
        const QString name = QString::fromLatin1(key);
        try {
            return declaredSetting(name);
        } catch (const SettingRefused& e) {
            const SettingDeclaration* d = declarations.find(name);
            const QVariant byDefault = d ? d->defaultValue() : QVariant();
            OvLog().warning(QCoreApplication::translate(
                                "HfIsotopesSettingsWidget",
                                "%1 The settings panel shows its default, \"%2\", and the scheme keeps it.")
                                .arg(QString::fromUtf8(e.what()), SettingReader::shown(byDefault)));
            setSetting(name, byDefault);
            return byDefault;
        }
    };

    // The list is filled before the text is set, because a combo box that is not editable can only
    // take a text it already holds. Its connection to dataChanged has the box as context, so it
    // ends with the box.
    const auto bindChannelBox = [&](QComboBox* box, const char* key) {
        refillKeepingText(box, inputChannels(data));
        box->setCurrentText(read(key).toString());
        QObject::connect(data, &DataManager::dataChanged,
                         box, [box, data] { refillKeepingText(box, inputChannels(data)); });
        const QString name = QString::fromLatin1(key);
        // Follows every change of the text and not just a pick from the list; the template panel
        // depends on this, as it makes these boxes editable and names typed there must reach the
        // settings.
        QObject::connect(box, &QComboBox::currentTextChanged, w, [store, name](const QString& text) { store(name, text); });
    };
    bindChannelBox(indexChannel, "IndexChannel");
    bindChannelBox(maskChannel, "MaskChannel");

    maskBox->setChecked(read("MaskResults").toBool());
    QObject::connect(maskBox, &QGroupBox::toggled, w,
                     [store](bool on) { store(QStringLiteral("MaskResults"), on, false); });
    method->setCurrentText(read("MaskMethod").toString());
    QObject::connect(method, &QComboBox::currentTextChanged, w,
                     [store](const QString& text) { store(QStringLiteral("MaskMethod"), text); });
    threshold->setValue(read("MaskCutoff").toDouble());
    QObject::connect(threshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged), w,
                     [store](double v) { store(QStringLiteral("MaskCutoff"), v); });
    // No trim below the declared least (0 s).
    if (const SettingDeclaration* d = declarations.find(QStringLiteral("MaskTrim")))
        trim->setMinimum(std::max(trim->minimum(), d->minimum()));
    // Loaded after the minimum is raised and before the connection is made, so any adjustment by
    // the spin box is not written back.
    trim->setValue(read("MaskTrim").toDouble());
    QObject::connect(trim, QOverload<double>::of(&QDoubleSpinBox::valueChanged), w,
                     [store](double v) { store(QStringLiteral("MaskTrim"), v); });

    referenceMaterial->addItems(Session().RMs()->referenceMaterialNames());
    referenceMaterial->setCurrentText(read("ReferenceMaterial").toString());
    // textActivated comes only from a choice by the user, not from setCurrentText(), so changing
    // this box from code does not alter the setting.
    QObject::connect(referenceMaterial, &QComboBox::textActivated, w,
                     [store](const QString& text) { store(QStringLiteral("ReferenceMaterial"), text); });

    propagate->setChecked(read("PropErrors").toBool());
    // clicked, unlike toggled, is not emitted by setChecked(), so only the user's own click is
    // stored.
    QObject::connect(propagate, &QCheckBox::clicked, w, [store](bool on) { store(QStringLiteral("PropErrors"), on); });

    // A number field reads its text as a template file's would be read: a text its declaration refuses
    // is kept as typed (the run names it), and the field says why.
    const auto bindNumber = [&](QLineEdit* edit, const char* key) {
        edit->setText(SettingReader::shown(read(key)));
        const QString name = QString::fromLatin1(key);
        const SettingDeclaration* found = declarations.find(name);
        // A copy, because found points into the local declarations, which are gone once this
        // function returns, while the connected lambda goes on using the declaration. A key
        // without a declaration gets a default-constructed one.
        const SettingDeclaration declaration = found ? *found : SettingDeclaration();
        QObject::connect(
            edit, &QLineEdit::textChanged, w, [store, name, declaration, edit](const QString& text) {
                // Runs at every keystroke, so half-typed text is judged too. An accepted text
                // leaves refusal empty, which clears the tooltip and the red colour of an earlier
                // refusal.
                QString refusal;
                const QVariant value = SettingDeclared::fromText(declaration, text, &refusal);
                edit->setToolTip(refusal);
                edit->setStyleSheet(refusal.isEmpty() ? QString() : QStringLiteral("color: #b00020;"));
                store(name, value.isValid() ? value : QVariant(text));
            });
    };
    bindNumber(age, "Age");
    bindNumber(hfTrue, "HfTrue");
    bindNumber(yb31, "Yb31");
    bindNumber(yb32, "Yb32");
    bindNumber(yb63, "Yb63");

    QStringList chosenGroups;
    for (const QVariant& name : read("OptimizationGroups").toList())
        chosenGroups << name.toString();
    for (const QSharedPointer<SelectionGroup>& g :
         data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        // Giving the list to the constructor inserts the item at once; setSelected() has no effect
        // on an item that is not yet in a list.
        auto* item = new QListWidgetItem(g->name(), groups);
        item->setSelected(chosenGroups.contains(g->name()));
    }
    // Connected after the stored groups are selected, so loading them stores nothing. Each change
    // rewrites the whole list from the selected rows, in the order selectedIndexes() returns them;
    // that order matters, as the objective is the first group's mean less the second's.
    QObject::connect(groups->selectionModel(), &QItemSelectionModel::selectionChanged, w, [store, groups] {
        QStringList names;
        for (const QModelIndex& index : groups->selectionModel()->selectedIndexes())
            names << index.data().toString();
        store(QStringLiteral("OptimizationGroups"), names);
    });

    mode->setCurrentText(read("Yb63Optimization").toString());
    QObject::connect(mode, &QComboBox::textActivated, w,
                     [store](const QString& text) { store(QStringLiteral("Yb63Optimization"), text); });

    // The interpolators of the declared range, by name.
    const QMetaEnum types = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    const SettingDeclaration* splines = declarations.find(QStringLiteral("YbSpline"));
    // Each row carries the enum value as its data, because leaving out types beyond the declared
    // range makes row numbers and values differ: if the first type offered had the value 2, it
    // would sit in row 0.
    for (int i = 0; i < types.keyCount(); ++i)
        if (!splines || (types.value(i) >= splines->minimum() && types.value(i) <= splines->maximum()))
            splineType->addItem(QString::fromLatin1(types.key(i)), types.value(i));
    // Looked up by value, not by row; a value that is not among the rows gives -1, which leaves
    // the box without a current item.
    splineType->setCurrentIndex(splineType->findData(read("YbSpline").toInt()));
    // The signal's argument is the row, so it is ignored and the enum value is taken from the
    // row's data.
    QObject::connect(splineType, QOverload<int>::of(&QComboBox::activated), w, [store, splineType](int) {
        store(QStringLiteral("YbSpline"), splineType->currentData().toInt());
    });

    iterations->setValue(read("MaxIterations").toInt());
    QObject::connect(iterations, QOverload<int>::of(&QSpinBox::valueChanged), w,
                     [store](int v) { store(QStringLiteral("MaxIterations"), v); });

    // Six significant digits: 0.0012345678 appears as 0.00123457. The field is the context, so the
    // connection ends with it, and a signal emitted in another thread is delivered in the field's
    // own. Results from before the panel was built do not appear.
    QObject::connect(this, &HfIsotopes::optimizationResult, offset,
                     [offset](double value) { offset->setText(QString::number(value, 'g', 6)); });
    return w;
}

QWidget* HfIsotopes::settingsWidget()
{
    return buildSettingsWidget();
}

// The same panel adapted to templates, which may name groups and channels the session does not
// hold. The changes are made by looking controls up by object name; if a name in
// buildSettingsWidget() changes, the lookup gives null and that adaptation silently drops out.
QWidget* HfIsotopes::PTsettingsWidget()
{
    QWidget* w = buildSettingsWidget();
    if (auto* groups = w->findChild<QListWidget*>(QStringLiteral("optimizeGroupsList"))) {
        // A template may name groups that do not exist yet.
        groups->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(groups, &QWidget::customContextMenuRequested, groups, [w, groups](const QPoint& at) {
            QMenu menu;
            QAction* add = menu.addAction(trForm("Add item"));
            QObject::connect(add, &QAction::triggered, groups, [w, groups] {
                const QString name = QInputDialog::getText(w, trForm("Add item to list"), trForm("Item name"),
                                                           QLineEdit::Normal, QString());
                // Cancelling the dialog also returns an empty string, so it adds nothing. A new
                // item starts unselected and enters OptimizationGroups only once the user selects
                // it.
                if (!name.isEmpty())
                    groups->addItem(name);
            });
            // exec() blocks until the menu closes, so the menu can live on the stack.
            menu.exec(groups->mapToGlobal(at));
        });
    }
    for (const char* name : {"indexChannelComboBox", "maskChannelComboBox"}) {
        if (auto* box = w->findChild<QComboBox*>(QLatin1String(name))) {
            // Becoming editable shows the current item in a line edit: no change of the setting.
            const QSignalBlocker block(box);
            // Taken before the switch to editable and put back after it, so the field shows the
            // same channel. The blocker lasts to the end of this block; from then on typed text is
            // stored through the connection made in bindChannelBox.
            const QString text = box->currentText();
            box->setEditable(true);
            box->setEditText(text);
        }
    }
    return w;
}
