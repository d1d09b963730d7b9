/*
 * Builds the settings panel and the processing-template panel of the trace-element schemes, as
 * widget trees wired with lambdas. Controls are first filled through SettingsAccess and only then
 * connected, so opening a panel stores nothing; later changes go through a store lambda that does
 * nothing once the scheme is gone. The settings panel's store also emits settingsChanged, the
 * template panel's does not. Buttons and menus of the settings panel edit its tables through the
 * source models, with rows mapped back from the filter proxies: the selected rows or, for several
 * of them, all shown rows when none is selected.
 */
#include "tracepanels.h"

#include "commonui/frontdialogs.h"
#include "extrefmatexceptionstablemodel.h"
#include "externalstandardstablemodel.h"
#include "quantificationmodelbase.h"
#include "quantificationtableview.h"
#include "traceschemecommon.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "delegates/itemdelegates.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "widgets/comborefill.h"
#include "widgets/overlaybutton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace TracePanels {

namespace {

// The translation contexts of the two panels. A lookup that finds no entry returns the source
// text, so a changed context shows up only as untranslated labels.
const char* const kSettingsContext = "Settings";
const char* const kTemplateContext = "PTsettings";

QString trSettings(const char* text)
{
    return QCoreApplication::translate(kSettingsContext, text);
}

QString trTemplate(const char* text)
{
    return QCoreApplication::translate(kTemplateContext, text);
}

// Asks the session anew on each call. The settings panel keeps the one list it got while being
// built; the template panel calls again when the data change.
QStringList inputChannelNames()
{
    return Session().data()->channelList(TimeSeriesData::tsInput, QString());
}

// The "Name" property of every reference material of the session, in the manager's order.
QStringList materialNames()
{
    QStringList names;
    // A session without a manager gives an empty list, so the panels can still be built.
    if (ReferenceMaterialManager* rms = Session().RMs())
        for (ReferenceMaterial* rm : rms->referenceMaterials()) names << rm->property("Name").toString();
    return names;
}

// Returns the pointer with its own type, so a widget can be made, named and passed on in one
// expression. Code that looks widgets up by object name depends on these texts.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLineEdit* filterEdit(QWidget* parent, const char* name)
{
    auto* edit = named(new QLineEdit(parent), name);
    // Equal minimum and maximum fix the width, which leaves the spare room of the button row to
    // the spacer before the edit.
    edit->setMinimumWidth(150);
    edit->setMaximumWidth(150);
    edit->setClearButtonEnabled(true);
    edit->setPlaceholderText(trSettings("Filter..."));
    return edit;
}

QToolButton* textButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = named(new QToolButton(parent), name);
    b->setText(text);
    return b;
}

// The end of the mask row: the cutoff edit, the trim box after its label, and the spacer after them.
void addCutoffAndTrim(QGroupBox* maskBox, QHBoxLayout* layout, const QString& trimLabel, QLineEdit** cutoff,
                      QDoubleSpinBox** trim)
{
    *cutoff = named(new QLineEdit(maskBox), "maskCutoff");
    (*cutoff)->setMaximumWidth(100);
    // The cutoff's label is already in the layout: the callers add it, because the two panels name
    // it differently and one of them hides it with the edit.
    layout->addWidget(*cutoff);
    layout->addWidget(named(new QLabel(trimLabel, maskBox), "label_3"));
    *trim = named(new QDoubleSpinBox(maskBox), "maskTrim");
    (*trim)->setRange(-100.0, 100.0);
    (*trim)->setSingleStep(0.1);
    // The wide range set above is only the outer bound; showMask narrows it to what the setting
    // declares.
    layout->addWidget(*trim);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// The source index of a row of the proxy's model at the column.
QModelIndex sourceIndex(QSortFilterProxyModel* proxy, int sourceRow, int column)
{
    return proxy->sourceModel()->index(sourceRow, column);
}

// Distinct source rows of the selected cells, in the order the selection lists them.
QList<int> selectedSourceRows(QTableView* view, QSortFilterProxyModel* proxy)
{
    QList<int> rows;
    QSet<int> seen;
    // The tables select whole rows, so one row comes up once for each of its columns: two selected
    // rows of five columns give ten indexes here and two entries in the result.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        const int row = proxy->mapToSource(index).row();
        if (row >= 0 && !seen.contains(row)) {
            seen.insert(row);
            rows << row;
        }
    }
    return rows;
}

// Writes the value into the column of every row an operation addresses (see targetRows).
void setTargetCells(QTableView* view, QSortFilterProxyModel* proxy, int column, const QVariant& value)
{
    // The list is complete before the first write and holds source rows, so a proxy that filters
    // again after a change cannot shift the rows still to come.
    for (int row : targetRows(view, proxy))
        proxy->sourceModel()->setData(sourceIndex(proxy, row, column), value, Qt::EditRole);
}

// Writes the value into the column of every selected row only.
void setSelectedCells(QTableView* view, QSortFilterProxyModel* proxy, int column, const QVariant& value)
{
    // With nothing selected this writes nothing, whereas setTargetCells would then address all the
    // rows shown. The element check boxes of the newer panel rely on that difference.
    for (int row : selectedSourceRows(view, proxy))
        proxy->sourceModel()->setData(sourceIndex(proxy, row, column), value, Qt::EditRole);
}

// A proxy over the source model that shows the rows whose column holds the filter's text.
QSortFilterProxyModel* filteredProxy(QWidget* parent, const char* name, QAbstractItemModel* source, int column,
                                     QLineEdit* filter)
{
    auto* proxy = named(new QSortFilterProxyModel(parent), name);
    proxy->setSourceModel(source);
    proxy->setFilterKeyColumn(column);
    // The text is matched literally, so a typed dot or asterisk stands for itself, and an empty
    // text shows all rows again.
    QObject::connect(filter, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);
    return proxy;
}

using Store = std::function<void(const QString&, const QVariant&)>;

// A row under the panel's main part, with no margin above it.
QHBoxLayout* bottomRow(QVBoxLayout* outer, const char* name)
{
    // Made without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto* bottom = named(new QHBoxLayout, name);
    bottom->setContentsMargins(bottom->contentsMargins().left(), 0, bottom->contentsMargins().right(),
                               bottom->contentsMargins().bottom());
    outer->addLayout(bottom);
    return bottom;
}

// The row layout of a group box, with the panels' spacing and margins.
QHBoxLayout* boxRow(QGroupBox* box, const char* name)
{
    auto* layout = named(new QHBoxLayout(box), name);
    layout->setSpacing(6);
    layout->setContentsMargins(6, 6, 6, 6);
    return layout;
}

// The checkable mask box, unchecked until its setting is read.
QGroupBox* maskGroup(QWidget* parent, const QString& title)
{
    auto* box = named(new QGroupBox(title, parent), "maskGroupBox");
    box->setCheckable(true);
    // A group box that is made checkable starts out checked, so it has to be unchecked explicitly.
    box->setChecked(false);
    return box;
}

// A number box offers no more than the declared range of its setting.
void offerRange(QDoubleSpinBox* box, const SettingsAccess& access, const QString& key)
{
    const SettingDeclaration* d = access.declarations.find(key);
    if (!d) return;
    // The two ranges are intersected: a box of -100 to 100 with a declared 0 to 50 offers 0 to 50,
    // while a declared -1000 to 1000 leaves it at -100 to 100.
    box->setRange(std::max(box->minimum(), d->minimum()), std::min(box->maximum(), d->maximum()));
}

// A choice box offers the declared words of its setting (each shown as the panel's text for it) and
// shows the stored one; it stores the word, not the text shown.
void offerChoices(QComboBox* box, const SettingsAccess& access, const QString& key,
                  const std::function<QString(const QString&)>& shown)
{
    // An undeclared setting leaves the box empty instead of failing.
    const SettingDeclaration* d = access.declarations.find(key);
    for (const QString& choice : d ? d->choices() : QStringList())
        box->addItem(shown(choice), choice);
    // findData gives -1 for a stored word that is not among the choices; the first choice is then
    // shown, and the stored word stays until the user picks another.
    box->setCurrentIndex(std::max(0, box->findData(access.read(key).toString())));
}

// The mask's stored state shown in its controls, before any of them is connected.
void showMask(const SettingsAccess& access, QGroupBox* maskBox, QLineEdit* cutoff, QDoubleSpinBox* trim)
{
    // The range has to come before the value, since setValue clamps to whatever range the box has
    // at that moment.
    offerRange(trim, access, QStringLiteral("MaskTrim"));
    maskBox->setChecked(access.read(QStringLiteral("MaskResults")).toBool());
    cutoff->setText(access.read(QStringLiteral("MaskCutoff")).toString());
    // The box keeps its default of two decimals, so a stored value with more is shown rounded. The
    // stored one is unaffected, because nothing is connected yet.
    trim->setValue(access.read(QStringLiteral("MaskTrim")).toDouble());
}

// The mask box enables its controls while checked and stores "MaskResults". The classic panel follows
// only the user's click; the newer one any change of the box.
void bindMaskBox(QWidget* w, QGroupBox* maskBox, const QList<QWidget*>& controls, bool classic, const Store& store)
{
    // The signals connected below report changes only, so the state the box already has must be
    // applied by hand.
    if (!maskBox->isChecked())
        for (QWidget* c : controls) c->setEnabled(false);
    // Captured by value, because the lambda outlives this call and the caller's list.
    const auto onMask = [controls, store](bool checked) {
        for (QWidget* c : controls) c->setEnabled(checked);
        store(QStringLiteral("MaskResults"), checked);
    };
    // A setChecked call from code emits toggled but not clicked, so in the classic panel it would
    // neither switch the controls nor store anything.
    if (classic)
        QObject::connect(maskBox, &QGroupBox::clicked, w, onMask);
    else
        QObject::connect(maskBox, &QGroupBox::toggled, w, onMask);
}

// A channel box filled with the channels, showing the stored channel and storing every change.
void bindChannelBox(QWidget* w, QComboBox* box, const QStringList& channels, const QString& key,
                    const SettingsAccess& access, const Store& store)
{
    // Adding the first item to an empty box already changes its current text. The connection
    // therefore comes last; made earlier, it would overwrite the stored channel with the first one
    // of the list.
    box->addItems(channels);
    // If the stored channel is not in the list, a box that cannot be edited stays on its first
    // item, while an editable one shows the stored name. Neither case changes the setting.
    box->setCurrentText(access.read(key).toString());
    QObject::connect(box, &QComboBox::currentTextChanged, w, [store, key](const QString& text) { store(key, text); });
}

// The mask's cutoff and trim store every change.
void bindMaskValues(QWidget* w, QLineEdit* cutoff, QDoubleSpinBox* trim, const Store& store)
{
    // Runs on each keystroke: typing 12 stores 1 and then 12. An empty text, or one that is no
    // number, is stored as 0.
    QObject::connect(cutoff, &QLineEdit::textChanged, w,
                     [store](const QString& text) { store(QStringLiteral("MaskCutoff"), text.toDouble()); });
    QObject::connect(trim, QOverload<double>::of(&QDoubleSpinBox::valueChanged), w,
                     [store](double value) { store(QStringLiteral("MaskTrim"), value); });
}

} // namespace

// Wraps a scheme's settings for the panels. The scheme must not be null here, since its
// declarations are fetched at once; the guard covers only the time after that. The declarations
// are copied, so defaults can still be read when the scheme no longer exists. The store function
// is passed on as given, and the panel builders add their own check for a live scheme.
SettingsAccess declaredAccess(DataReductionScheme* scheme,
                              const std::function<void(const QString&, const QVariant&)>& store)
{
    const QPointer<DataReductionScheme> guard(scheme);
    const SettingDeclarations declarations = scheme->settingDeclarations();
    const auto read = [guard, declarations](const QString& key) -> QVariant {
        try {
            if (guard) return guard->declaredSetting(key);
        } catch (const SettingRefused&) {
            // A value the run would refuse: the panel shows what the scheme does without one.
        }
        // Reached when the scheme is gone or has refused the value. A key without a declaration
        // then gives an invalid variant, which the callers' conversions turn into false, 0 or an
        // empty text.
        const SettingDeclaration* d = declarations.find(key);
        return d ? d->defaultValue() : QVariant();
    };
    return SettingsAccess{declarations, read, store};
}

// Turns the view's state into the source rows a command applies to. A selection wins; without one,
// the rows that pass the filter are taken, so a filter that leaves 4 of 20 rows limits the command
// to those 4.
QList<int> targetRows(QTableView* view, QSortFilterProxyModel* proxy)
{
    QList<int> rows = selectedSourceRows(view, proxy);
    if (!rows.isEmpty()) return rows;
    for (int r = 0; r < proxy->rowCount(); ++r) rows << proxy->mapToSource(proxy->index(r, 0)).row();
    return rows;
}

// Asks for one number in a small popup and blocks until it closes. Returns false, with the output
// untouched, when the popup is dismissed or the text is not a number, so callers need only check
// the result.
bool askValue(QWidget* button, double* value)
{
    QDialog dialog(nullptr, Qt::Popup);
    dialog.setObjectName(QStringLiteral("valuePopup"));
    auto* layout = new QHBoxLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    auto* edit = named(new QLineEdit(&dialog), "valueEdit");
    auto* accept = named(new QToolButton(&dialog), "acceptButton");
    accept->setIcon(CUI().icon(0xF00C));
    auto* reject = named(new QToolButton(&dialog), "rejectButton");
    reject->setIcon(CUI().icon(0xF00D));
    layout->addWidget(edit);
    layout->addWidget(accept);
    layout->addWidget(reject);
    QObject::connect(accept, &QToolButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(reject, &QToolButton::clicked, &dialog, &QDialog::reject);
    // Return and the keypad's Enter are different keys to Qt, so each gets a shortcut. Both go
    // through the accept button, which keeps a single path to acceptance.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        QObject::connect(new QShortcut(key, &dialog, nullptr, nullptr, Qt::WindowShortcut), &QShortcut::activated,
                         accept, &QToolButton::click);
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), &dialog, nullptr, nullptr, Qt::WindowShortcut),
                     &QShortcut::activated, reject, &QToolButton::click);
    // Places the popup's top left corner at the button's lower left one, in screen coordinates
    // because the dialog has no parent. Without a button the position is left to Qt.
    if (button) dialog.move(button->mapToGlobal(QPoint(0, button->height())));
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    bool ok = false;
    // Parsed with a decimal point whatever the locale. Whether the number fits the units is not
    // asked here: the model decides that for each row it is written to.
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok) return false;
    *value = v;
    return true;
}

// Reads element values from a file into the session's selections, reports the outcome, and then
// has the model derive the affected rows again. The order matters: rederive works from what the
// selections hold, so it must follow the import. The proxy has to be one over this very model, as
// its rows are mapped and then used on the model directly.
void importInternalStandardValues(QWidget* parent, QSortFilterProxyModel* proxy, QuantificationModelBase* model)
{
    const QString title = QCoreApplication::translate("TraceElements", "Internal standards");
    // The dialog starts in the last raw-data folder, or in the home folder when none has been
    // remembered.
    const QString start = QSettings().value(QStringLiteral("paths/lastrawdatapath"), QDir::home().absolutePath()).toString();
    const QString path = frontdialogs::getOpenFileName(nullptr, QCoreApplication::translate("TraceElements", "Open IS file"),
                                                      start, QCoreApplication::translate("TraceElements", "IS file (*.txt *.csv)"));
    const QVariantMap summary = Session().data()->importOstrel3ISFile(path, false);
    if (summary.isEmpty()) {
        frontdialogs::warning(parent, title,
                             QCoreApplication::translate("TraceElements",
                                                         "Ostrel was unable to import any IS data from the specified file."));
        return;
    }
    // Selections matched by name and those of groups matched as a whole both received values.
    const int matched = summary.value(QStringLiteral("selsChanged")).toInt() +
                        summary.value(QStringLiteral("groupSelectionsChanged")).toInt();
    const QStringList elements = summary.value(QStringLiteral("elements")).toStringList();
    const QStringList missed = summary.value(QStringLiteral("missedNames")).toStringList();
    // Without a matched selection or an imported element there is nothing to derive, so the table
    // is left as it was.
    if (matched < 1 || elements.isEmpty()) {
        frontdialogs::warning(parent, title,
                             QCoreApplication::translate("TraceElements",
                                                         "Ostrel was unable to match any selections using the specified file."));
        return;
    }
    frontdialogs::information(
        parent, title,
        QCoreApplication::translate("TraceElements", "Internal standard data were imported for %1 selections and %2 "
                                                     "elements.\n\nCould not match IS values for %3 selections.")
            .arg(matched)
            .arg(elements.size())
            .arg(missed.size()));

    // Cutting at the first run of digits gives the symbol to compare with the imported ones:
    // "Ca43" splits into "Ca" and an empty rest. An empty text still gives one empty part, so
    // first() has something to return.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // Deriving changes columns 2 to 4, while the settings panel's proxy filters on column 1, so
    // the shown rows do not move under this loop.
    for (int r = 0; r < proxy->rowCount(); ++r) {
        const int row = proxy->mapToSource(proxy->index(r, 0)).row();
        const QString symbol = model->index(row, 2).data(Qt::DisplayRole).toString().split(digits).first();
        // Writing the same elements through setData would be refused as no change, hence the
        // separate call.
        if (elements.contains(symbol)) model->rederive(row);
    }
}

// Builds the settings panel for either flavour and returns it without a parent, so the caller has
// to take ownership. The widget is the context of most connections and the parent of the external
// model, delegates and menus, which therefore end with it. The session's data manager must exist,
// as its channel lists are read while building. The model for internal standards comes from
// makeModel, which is how the flavours bring their different rows and derivations.
QWidget* buildSettingsPanel(DataReductionScheme* scheme, Flavour flavour, const SettingsAccess& access,
                            const QMetaEnum& units,
                            const std::function<QuantificationModelBase*(QObject* parent)>& makeModel)
{
    const bool classic = flavour == Flavour::Classic;
    DataManager* data = Session().data();
    const QPointer<DataReductionScheme> guard(scheme);
    // Every write stores the value and tells the page, which keeps the session's copy.
    const auto store = [access, guard](const QString& key, const QVariant& value) {
        // After the scheme is gone an edit in a panel still open has no effect. Otherwise the
        // value is stored before the signal, so that a listener reading the setting finds the new
        // one.
        if (!guard) return;
        access.store(key, value);
        emit guard->settingsChanged();
    };

    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("Settings"));
    w->setWindowTitle(trSettings("Form"));
    if (classic)
        w->resize(795, 643);
    else
        w->resize(1065, 759);

    auto* outer = named(new QVBoxLayout(w), "verticalLayout_2");
    outer->setSpacing(3);
    outer->setContentsMargins(3, 3, 3, 3);
    auto* splitter = named(new QSplitter(Qt::Horizontal, w), "splitter");
    splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(splitter);

    auto* external = named(new QGroupBox(trSettings("External standards"), splitter), "groupBox_4");
    // The stretch factors of 1 and 2, set here and on the splitter below, give the internal
    // standards two thirds of the spare width.
    QSizePolicy externalPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    externalPolicy.setHorizontalStretch(1);
    external->setSizePolicy(externalPolicy);
    auto* externalLayout = named(new QVBoxLayout(external), "verticalLayout_3");
    externalLayout->setSpacing(3);
    externalLayout->setContentsMargins(6, 6, 6, 6);
    auto* externalButtons = named(new QHBoxLayout, "horizontalLayout_4");
    externalButtons->setSpacing(3);
    auto* setExternal = textButton(external, "setExternalButton", trSettings("Set Ref Mat... "));
    externalButtons->addWidget(setExternal);
    externalButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* filterES = filterEdit(external, "filterES");
    externalButtons->addWidget(filterES);
    externalLayout->addLayout(externalButtons);
    auto* externalTable = named(new QTableView(external), "externalTable");
    externalLayout->addWidget(externalTable);

    auto* isBox = named(new QGroupBox(trSettings("Use Internal Standards"), splitter), "ISGroupBox");
    // Makes the box checked for the moment; the stored mode is applied further down, before its
    // signal is connected.
    isBox->setCheckable(true);
    QSizePolicy isPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    isPolicy.setHorizontalStretch(2);
    isBox->setSizePolicy(isPolicy);
    auto* isLayout = named(new QVBoxLayout(isBox), "verticalLayout");
    isLayout->setSpacing(3);
    isLayout->setContentsMargins(6, 6, 6, 6);
    auto* isButtons = named(new QHBoxLayout, "horizontalLayout_2");
    isButtons->setSpacing(3);
    auto* elementButton =
        textButton(isBox, "internalElementButton", classic ? trSettings("Element ") : trSettings("Elements "));
    auto* valueButton = textButton(isBox, "internalValueButton", trSettings("Value"));
    auto* unitsButton = textButton(isBox, "internalUnitsButton", trSettings("Units "));
    auto* importButton = textButton(isBox, "importValuesButton", trSettings("Import IS values"));
    for (QToolButton* b : {elementButton, valueButton, unitsButton, importButton}) isButtons->addWidget(b);
    isButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* filterIS = filterEdit(isBox, "filterIS");
    isButtons->addWidget(filterIS);
    isLayout->addLayout(isButtons);
    auto* internalTable = named(new QuantificationTableView(isBox), "internalTable");
    isLayout->addWidget(internalTable);
    // Widgets created with the splitter as parent join it in order of creation, so index 0 is the
    // external box and index 1 the internal one. Creating them the other way round would swap the
    // factors.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    auto* bottom = bottomRow(outer, "horizontalLayout_6");
    auto* options = named(new QGroupBox(classic ? trSettings("Index") : trSettings("Options"), w), "groupBox_5");
    auto* optionsLayout = boxRow(options, "horizontalLayout_5");
    optionsLayout->addWidget(
        named(new QLabel(classic ? trSettings("Channel") : trSettings("Index channel"), options), "label_5"));
    auto* indexChannel = named(new QComboBox(options), "indexChannel");
    optionsLayout->addWidget(indexChannel);
    // These stay null in the classic flavour, so each later use has to stand under the same
    // condition that creates them.
    QCheckBox* useRatios = nullptr;
    QCheckBox* preserve = nullptr;
    if (!classic) {
        useRatios = named(new QCheckBox(trSettings("Use ratios"), options), "useRatiosCheckBox");
        useRatios->setToolTip(trSettings(
            "<html><head/><body><p>Using ratios for intermediates may be more accurate, but requires more memory and "
            "time. Spot analyses benefit from using ratios more so than line scans. Should be used if mixing external "
            "reference materials.</p></body></html>"));
        preserve = named(new QCheckBox(trSettings("Preserve ratio channels"), options), "preserveCheckBox");
        preserve->setToolTip(trSettings(
            "<html><head/><body><p>Preserving ratio channels allows you to inspect the ratio channels and their "
            "splines, but consumes more memory. </p><p>The number of ratio channels created is the square of the "
            "number of elements used for the internal standard(s).</p></body></html>"));
        optionsLayout->addWidget(useRatios);
        optionsLayout->addWidget(preserve);
    }
    bottom->addWidget(options);

    auto* maskBox = maskGroup(w, trSettings("Mask"));
    auto* maskLayout = boxRow(maskBox, "horizontalLayout");
    maskLayout->addWidget(named(new QLabel(trSettings("Method"), maskBox), "label_4"));
    auto* maskMethod = named(new QComboBox(maskBox), "maskMethodComboBox");
    maskLayout->addWidget(maskMethod);
    auto* maskChannelLabel = named(new QLabel(trSettings("Channel"), maskBox), "maskChannelLabel");
    maskLayout->addWidget(maskChannelLabel);
    auto* maskChannel = named(new QComboBox(maskBox), "maskChannel");
    maskLayout->addWidget(maskChannel);
    auto* maskCutoffLabel = named(new QLabel(trSettings("Cutoff"), maskBox), "maskCutoffLabel");
    maskLayout->addWidget(maskCutoffLabel);
    QLineEdit* maskCutoff = nullptr;
    QDoubleSpinBox* maskTrim = nullptr;
    addCutoffAndTrim(maskBox, maskLayout, trSettings("Trim"), &maskCutoff, &maskTrim);
    bottom->addWidget(maskBox);

    // Every initial value is set before the control's own connection, so building writes nothing.
    offerChoices(maskMethod, access, QStringLiteral("MaskMethod"),
                 [](const QString& c) { return trSettings(c.toUtf8().constData()); });
    showMask(access, maskBox, maskCutoff, maskTrim);
    // Must precede the toggled connection made with the overlay, or reading the stored mode would
    // write it back and emit settingsChanged.
    isBox->setChecked(access.read(QStringLiteral("Full-Quant")).toBool());

    // Needs the box in its stored state, since it disables the controls at once if the mask is
    // off. The method box is among them here; the template panel has none.
    bindMaskBox(w, maskBox, {maskChannel, maskCutoff, maskTrim, maskMethod}, classic, store);

    // Internal standards.
    QuantificationModelBase* isModel = makeModel(w);
    // Filters on column 1, the selection's name. The external table's proxy filters on its column
    // 0.
    auto* isProxy = filteredProxy(w, "internalProxy", isModel, 1, filterIS);
    isProxy->setFilterCaseSensitivity(Qt::CaseSensitive);
    internalTable->setModel(isProxy);
    // The editor in the cell lists channels of all time-series types, a wider choice than the
    // Elements menu, which offers input channels.
    internalTable->setItemDelegateForColumn(
        2, new ComboBoxDelegate(data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()), w));
    internalTable->setItemDelegateForColumn(3, new ISValueDelegate(w));
    internalTable->setItemDelegateForColumn(4, new EnumDelegate(units, w));
    // Selecting whole rows is what lets the buttons address rows rather than cells, and it makes a
    // copied line carry all five columns.
    internalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    internalTable->horizontalHeader()->setStretchLastSection(true);
    // Only the classic model is tied to these signals here. Both are needed, as its rows can
    // change with the selections as well as with their groups.
    if (classic) {
        QObject::connect(data, &DataManager::selectionsChanged, isModel, &QuantificationModelBase::reset);
        QObject::connect(data, &DataManager::selectionGroupsChanged, isModel, &QuantificationModelBase::reset);
    }

    // External standards.
    auto* esModel = new ExternalStandardsTableModel(data, w);
    QObject::connect(data, &DataManager::dataChanged, esModel, &ExternalStandardsTableModel::reset);
    auto* esProxy = filteredProxy(w, "externalProxy", esModel, 0, filterES);
    externalTable->setModel(esProxy);
    externalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    externalTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    externalTable->horizontalHeader()->setStretchLastSection(true);

    // One sorted snapshot serves both the cell editor and the menu. The comparison goes by
    // character codes, so capitals come before small letters, and materials added later do not
    // appear in this panel.
    QStringList sortedMaterials = materialNames();
    std::sort(sortedMaterials.begin(), sortedMaterials.end());
    externalTable->setItemDelegateForColumn(1, new ComboBoxDelegate(sortedMaterials, w));
    auto* materialsMenu = new QMenu(w);
    materialsMenu->setObjectName(QStringLiteral("referenceMaterialsMenu"));
    for (const QString& name : qAsConst(sortedMaterials)) {
        QAction* a = materialsMenu->addAction(name);
        // The name is captured by value, since the loop variable is gone when the action fires.
        // The material goes to the selected rows, or to all shown rows when none is selected.
        QObject::connect(a, &QAction::triggered, w,
                         [externalTable, esProxy, name] { setTargetCells(externalTable, esProxy, 1, name); });
    }
    setExternal->setMenu(materialsMenu);
    // A click opens the menu directly, so the button needs no clicked handler of its own.
    setExternal->setPopupMode(QToolButton::InstantPopup);

    // The overlay stands over the table while semi-quantification is chosen.
    auto* overlay = new OverlayButton(internalTable, OverlayButton::Centre, 0, 0);
    overlay->setObjectName(QStringLiteral("semiQuantOverlay"));
    overlay->setText(trSettings("Semi-quantitative"));
    overlay->setStyleSheet(QStringLiteral("font: 48px;"));
    internalTable->installEventFilter(overlay);
    // The handler below is not connected yet and would report only changes, so the first
    // visibility is set by hand.
    overlay->setVisible(!isBox->isChecked());
    // The box is checked for full quantification, so the overlay shows in the opposite state. It
    // is raised each time it appears, to stand above sibling widgets that may have come in front
    // of it meanwhile.
    QObject::connect(isBox, &QGroupBox::toggled, w, [overlay, store](bool checked) {
        overlay->setVisible(!checked);
        if (!checked) overlay->raise();
        store(QStringLiteral("Full-Quant"), checked);
    });

    QObject::connect(valueButton, &QToolButton::clicked, w, [valueButton, internalTable, isProxy] {
        double value = 0.0;
        if (!askValue(valueButton, &value)) return;
        qDebug() << "Should set all to" << value;
        // Each row judges the number against its own units: 150 is taken by a row in ppm and
        // refused, with a logged warning, by one in wt%.
        setTargetCells(internalTable, isProxy, 3, value);
    });

    // Elements.
    auto* elementsMenu = new QMenu(w);
    elementsMenu->setObjectName(QStringLiteral("elementsMenu"));
    // This one list feeds the elements menu, the index channel and the mask channel, so the three
    // offer the same names.
    const QStringList inputs = inputChannelNames();
    if (classic) {
        // One element per row: a plain list of the input channels, the total beam among them.
        for (const QString& name : inputs) {
            QAction* a = elementsMenu->addAction(name);
            a->setShortcut(QKeySequence());
            // The chosen channel replaces the row's elements altogether. Since the write goes
            // through the model's setData, the value is derived again as well.
            QObject::connect(a, &QAction::triggered, w,
                             [internalTable, isProxy, name] { setTargetCells(internalTable, isProxy, 2, name); });
        }
    } else {
        QStringList channels = inputs;
        // The total beam stands for no single element; taken as an item, it would be read by
        // elementOfItem as "Tot".
        channels.removeAll(QStringLiteral("TotalBeam"));
        auto* all = named(new QToolButton(elementsMenu), "selectAllButton");
        all->setText(trSettings("Select all"));
        auto* none = named(new QToolButton(elementsMenu), "selectNoneButton");
        none->setText(trSettings("Select none"));
        for (QToolButton* b : {all, none}) {
            // Widget actions keep the menu open when the widget inside is clicked, so several
            // elements can be ticked in one visit. Each action takes ownership of its default
            // widget.
            auto* action = new QWidgetAction(elementsMenu);
            action->setDefaultWidget(b);
            elementsMenu->addAction(action);
        }
        QList<QCheckBox*> boxes;
        for (const QString& name : qAsConst(channels)) {
            // The box's text doubles as the channel name when the menu compares boxes with a row's
            // items, so the two must stay equal.
            auto* box = new QCheckBox(name, elementsMenu);
            box->setObjectName(QStringLiteral("elementCheckBox_") + name);
            box->setStyleSheet(QStringLiteral("QCheckBox { padding-left: 5px; margin: 3px; min-width:75px; }"));
            auto* action = new QWidgetAction(elementsMenu);
            action->setDefaultWidget(box);
            elementsMenu->addAction(action);
            boxes << box;
            // Bound to clicked rather than toggled, because opening the menu and the two select
            // buttons set the boxes from code. With toggled, merely opening the menu could rewrite
            // the selected rows.
            QObject::connect(box, &QCheckBox::clicked, w, [internalTable, isProxy, name](bool checked) {
                QAbstractItemModel* source = isProxy->sourceModel();
                for (int row : selectedSourceRows(internalTable, isProxy)) {
                    const QModelIndex cell = sourceIndex(isProxy, row, 2);
                    // Each row's own list is edited. From "Ca43,Si29", unticking Ca43 leaves
                    // "Si29" and ticking Ti49 then gives "Si29,Ti49". An empty cell splits into
                    // one empty item, which has to be removed to avoid a leading comma.
                    QStringList items = cell.data(Qt::DisplayRole).toString().split(QLatin1Char(','));
                    items.removeOne(name);
                    items.removeOne(QString());
                    // The name was removed above in either case, so ticking a box for a row that
                    // already has the element moves it to the end instead of doubling it.
                    if (checked) items << name;
                    source->setData(cell, items.join(QLatin1Char(',')), Qt::EditRole);
                }
            });
        }
        QObject::connect(elementsMenu, &QMenu::aboutToShow, w, [internalTable, isProxy, boxes] {
            const QModelIndexList cells = internalTable->selectionModel()->selectedIndexes();
            if (cells.isEmpty()) return;
            // The boxes can show one row only, and the last selected cell supplies it. With
            // several rows selected, a click still adds or removes just the one name in each of
            // them.
            const QModelIndex last = isProxy->mapToSource(cells.last());
            const QStringList items =
                isProxy->sourceModel()->index(last.row(), 2).data(Qt::DisplayRole).toString().split(QLatin1Char(','));
            for (QCheckBox* box : boxes) box->setChecked(items.contains(box->text()));
        });
        // Writes the complete list in one go, replacing what the rows had, and then sets the boxes
        // to match. setChecked does not emit clicked, so no second write follows.
        QObject::connect(all, &QToolButton::clicked, w, [internalTable, isProxy, boxes, channels] {
            setSelectedCells(internalTable, isProxy, 2, channels.join(QLatin1Char(',')));
            for (QCheckBox* box : boxes) box->setChecked(true);
        });
        // An empty text clears the elements of the selected rows and reaches no others, since the
        // model does not pass empty elements on to reference-material rows.
        QObject::connect(none, &QToolButton::clicked, w, [internalTable, isProxy, boxes] {
            setSelectedCells(internalTable, isProxy, 2, QString());
            for (QCheckBox* box : boxes) box->setChecked(false);
        });
    }
    elementButton->setMenu(elementsMenu);
    elementButton->setPopupMode(QToolButton::InstantPopup);

    // Units: the key text, whatever the enumeration's numbers are.
    auto* unitsMenu = new QMenu(w);
    unitsMenu->setObjectName(QStringLiteral("unitsMenu"));
    // The menu shows the name but writes the key: the entry "wt%" writes "wtpc". Keys are copied
    // into the actions, so the enumeration is not consulted again when one fires.
    for (int i = 0; i < units.keyCount(); ++i) {
        const QString key = QString::fromLatin1(units.key(i));
        QAction* a = unitsMenu->addAction(QuantificationModelBase::unitsName(key));
        a->setData(key);
        // Choosing units converts the number in each addressed row that already has known units;
        // in the others only the units text changes.
        QObject::connect(a, &QAction::triggered, w,
                         [internalTable, isProxy, key] { setTargetCells(internalTable, isProxy, 4, key); });
    }
    unitsButton->setMenu(unitsMenu);
    unitsButton->setPopupMode(QToolButton::InstantPopup);

    QObject::connect(importButton, &QToolButton::clicked, w,
                     [w, isProxy, isModel] { importInternalStandardValues(w, isProxy, isModel); });

    bindChannelBox(w, indexChannel, inputs, QStringLiteral("IndexChannel"), access, store);

    // Both boxes exist in the newer flavour alone. Each is set before it is connected, as the
    // toggled signal would otherwise store the value just read.
    if (!classic) {
        preserve->setChecked(access.read(QStringLiteral("Preserve")).toBool());
        QObject::connect(preserve, &QCheckBox::toggled, w, [store](bool on) { store(QStringLiteral("Preserve"), on); });
        useRatios->setChecked(access.read(QStringLiteral("UseRatios")).toBool());
        QObject::connect(useRatios, &QCheckBox::toggled, w, [store](bool on) { store(QStringLiteral("UseRatios"), on); });
    }

    // The channel and cutoff belong to the cutoff mask only.
    const auto methodVisibility = [maskChannel, maskCutoff, maskChannelLabel,
                                   maskCutoffLabel](const QString& method) {
        // Any word other than "Laser log" counts as the cutoff method, an empty one included. The
        // trim stays visible for both, so it is not in the list below.
        const bool cutoff = method != QLatin1String("Laser log");
        for (QWidget* c : QList<QWidget*>{maskChannel, maskCutoff, maskChannelLabel, maskCutoffLabel})
            c->setVisible(cutoff);
    };
    // Uses the stored word behind the entry, not its translated text, and runs once by hand
    // because the box was filled before the connection below.
    methodVisibility(maskMethod->currentData().toString());
    QObject::connect(maskMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), w,
                     [maskMethod, methodVisibility, store](int index) {
                         // Index -1, for a box with no entry chosen, gives an empty word here.
                         const QString method = maskMethod->itemData(index).toString();
                         methodVisibility(method);
                         store(QStringLiteral("MaskMethod"), method);
                     });

    // The channel boxes are bound late but follow the same order inside the helper: fill, show the
    // stored name, connect.
    bindChannelBox(w, maskChannel, inputs, QStringLiteral("MaskChannel"), access, store);
    bindMaskValues(w, maskCutoff, maskTrim, store);

    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}

// Builds the template panel and returns it without a parent for the caller to own. The exceptions
// map and the two kept pointers are used through raw pointers, also by the Add button later on, so
// they must live at least as long as the scheme. The widget can be built again for the same
// scheme: the exceptions model is then replaced, while the map with its contents stays.
QWidget* buildTemplatePanel(DataReductionScheme* scheme, Flavour flavour, const SettingsAccess& access,
                            QVariantMap* exceptions, QPointer<ExtRefMatExceptionsTableModel>* keptModel,
                            QPointer<ComboBoxDelegate>* keptDelegate)
{
    qDebug() << Q_FUNC_INFO;
    const bool classic = flavour == Flavour::Classic;
    DataManager* data = Session().data();
    const QPointer<DataReductionScheme> guard(scheme);
    // Template settings go into the scheme's map only: the session's copy and the page are not told.
    const auto store = [access, guard](const QString& key, const QVariant& value) {
        // A panel that outlives its scheme goes on working but stores nothing.
        if (guard) access.store(key, value);
    };

    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("PTsettings"));
    w->setWindowTitle(trTemplate("Form"));
    w->resize(795, 643);
    auto* outer = named(new QVBoxLayout(w), "verticalLayout_2");
    outer->setSpacing(3);
    outer->setContentsMargins(3, 3, 3, 3);
    auto* top = named(new QHBoxLayout, "modeAndRefMatsLayout");
    top->setSpacing(10);
    outer->addLayout(top);

    const QSizePolicy boxPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* modeBox = named(new QGroupBox(trTemplate("Mode"), w), "modeGroupBox");
    modeBox->setSizePolicy(boxPolicy);
    auto* modeLayout = named(new QVBoxLayout(modeBox), "verticalLayout");
    modeLayout->setSpacing(20);
    auto* isRadio = named(new QRadioButton(trTemplate("Use Internal Standards"), modeBox), "ISradioButton");
    auto* semiRadio = named(new QRadioButton(trTemplate("Semi-quant mode"), modeBox), "semiQuantRadioButton");
    auto* note = named(new QTextEdit(modeBox), "ISnote");
    QFont noteFont = note->font();
    noteFont.setStyle(QFont::StyleNormal);
    note->setFont(noteFont);
    note->setFrameShape(QFrame::NoFrame);
    note->setFrameShadow(QFrame::Plain);
    note->setLineWidth(0);
    note->setUndoRedoEnabled(false);
    note->setReadOnly(true);
    // Concerns only what a user might enter; the setHtml call below still shows its bold word.
    note->setAcceptRichText(false);
    // Without text interaction, frame or background the edit behaves like a label, with nothing to
    // select or type into.
    note->setTextInteractionFlags(Qt::NoTextInteraction);
    // The text is painted on the viewport, so its background has to be switched off as well as
    // that of the edit.
    note->viewport()->setAutoFillBackground(false);
    note->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // The same sentence is looked up in the context of the scheme's flavour, so each flavour can
    // have its own translation.
    note->setHtml(QCoreApplication::translate(
        classic ? "TraceElements" : "TraceElementsNext",
        "NOTE: Load or set Internal Standard values using a \"Load Internal Standard Values\" action <b>before</b> "
        "running this DRS action in your processing template if you want to use Internal Standards."));
    modeLayout->addWidget(isRadio);
    modeLayout->addWidget(semiRadio);
    modeLayout->addWidget(note);
    top->addWidget(modeBox);

    auto* rmBox = named(new QGroupBox(trTemplate("Reference Materials"), w), "refMatsGroupBox");
    rmBox->setSizePolicy(boxPolicy);
    auto* rmLayout = named(new QVBoxLayout(rmBox), "verticalLayout_3");
    auto* defaultRow = named(new QHBoxLayout, "horizontalLayout_4");
    defaultRow->addWidget(named(new QLabel(trTemplate("Default Reference Material:"), rmBox), "defaultRMLabel"));
    auto* defaultRM = named(new QComboBox(rmBox), "defaultRMComboBox");
    // Editable, like the channel boxes below, so a template can name a material the present
    // session does not contain.
    defaultRM->setEditable(true);
    defaultRow->addWidget(defaultRM);
    rmLayout->addLayout(defaultRow);
    rmLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto* addRow = named(new QHBoxLayout, "AddChannelsLayout");
    addRow->addWidget(named(new QLabel(trTemplate("Custom channels:"), rmBox), "label_7"));
    auto* addButton = textButton(rmBox, "addRMExceptionButton", trTemplate("Add"));
    addRow->addWidget(addButton);
    rmLayout->addLayout(addRow);
    auto* exceptionsView = named(new QTableView(rmBox), "rmExceptionsTableView");
    rmLayout->addWidget(exceptionsView);
    top->addWidget(rmBox);

    auto* bottom = bottomRow(outer, "indexAndLODLayout");
    auto* indexBox = named(new QGroupBox(trTemplate("Index"), w), "indexChannelGroupBox");
    auto* indexLayout = boxRow(indexBox, "horizontalLayout_5");
    indexLayout->addWidget(named(new QLabel(trTemplate("Channel"), indexBox), "label_5"));
    auto* indexChannel = named(new QComboBox(indexBox), "indexChannelComboBox");
    indexChannel->setEditable(true);
    indexLayout->addWidget(indexChannel);
    bottom->addWidget(indexBox);
    auto* maskBox = maskGroup(w, trTemplate("Mask"));
    auto* maskLayout = boxRow(maskBox, "horizontalLayout");
    maskLayout->addWidget(named(new QLabel(trTemplate("Channel"), maskBox), "label"));
    auto* maskChannel = named(new QComboBox(maskBox), "maskChannel");
    maskChannel->setEditable(true);
    maskLayout->addWidget(maskChannel);
    maskLayout->addWidget(named(new QLabel(trTemplate("Cutoff"), maskBox), "label_2"));
    QLineEdit* maskCutoff = nullptr;
    QDoubleSpinBox* maskTrim = nullptr;
    addCutoffAndTrim(maskBox, maskLayout, trTemplate("Trim"), &maskCutoff, &maskTrim);
    bottom->addWidget(maskBox);

    // Done before bindMaskBox, which decides from the box's state whether the controls start
    // disabled.
    showMask(access, maskBox, maskCutoff, maskTrim);

    // Both radio buttons share a parent and exclude each other, so checking one is enough. Neither
    // is connected yet, so the mode read here is not stored again.
    if (access.read(QStringLiteral("Full-Quant")).toBool())
        isRadio->setChecked(true);
    else
        semiRadio->setChecked(true);
    // A switch of mode fires both handlers, and they agree: when internal standards are chosen,
    // this one stores true and the other stores the negation of its own false. The setChecked
    // calls then find the state already reached and emit nothing, which ends the exchange.
    QObject::connect(isRadio, &QRadioButton::toggled, w, [store, semiRadio](bool checked) {
        store(QStringLiteral("Full-Quant"), checked);
        semiRadio->setChecked(!checked);
    });
    QObject::connect(semiRadio, &QRadioButton::toggled, w, [store, isRadio](bool checked) {
        store(QStringLiteral("Full-Quant"), !checked);
        isRadio->setChecked(!checked);
    });

    // Filled first and set to the stored name second, both before the connection, so the first
    // material of the list cannot replace the stored default.
    defaultRM->addItems(materialNames());
    defaultRM->setCurrentText(access.read(QStringLiteral("DefaultRefMat")).toString());
    QObject::connect(defaultRM, &QComboBox::currentTextChanged, w, [store](const QString& text) {
        // As the box is editable, this runs for typed characters as well as for a choice, and the
        // input channels are given the text each time.
        store(QStringLiteral("DefaultRefMat"), text);
        // The channels take the default as a run gives it: they follow the default a later run has.
        for (const QSharedPointer<TimeSeriesData>& channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
            TraceSchemeCommon::giveStandardFromSettings(channel, text);
    });

    // The exceptions model and its delegate belong to the scheme; a new panel replaces them.
    auto* model = new ExtRefMatExceptionsTableModel(nullptr);
    // The model gets the address of the map, not a copy, so the map must outlive it.
    model->setExceptions(exceptions);
    // Deleted from the event loop rather than at once, as the view of an earlier panel, or a
    // signal still being delivered, may be using the old model.
    if (*keptModel) (*keptModel)->deleteLater();
    *keptModel = model;
    // Parented to the scheme rather than to the panel, so it survives the panel. Without a manager
    // the cell editor simply offers no names.
    auto* delegate = new ComboBoxDelegate(Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList(), scheme);
    *keptDelegate = delegate;
    exceptionsView->setModel(model);
    exceptionsView->setItemDelegateForColumn(1, delegate);
    exceptionsView->horizontalHeader()->setStretchLastSection(false);
    // The first two columns share the spare width and the third stays as narrow as its contents,
    // which is why stretching the last section is turned off above.
    exceptionsView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    exceptionsView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    exceptionsView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Looks the model up through the kept pointer at the time of the click. The scheme is checked
    // first, because the pointers captured here are good only while it lives.
    QObject::connect(addButton, &QToolButton::clicked, w, [guard, keptModel, exceptions] {
        if (!guard || !*keptModel) return;
        (*keptModel)->insertRow(exceptions->size());
    });
    QObject::connect(exceptionsView, &QTableView::clicked, w, [exceptionsView](const QModelIndex& index) {
        // Column 2 serves as the remove button of its row; clicks in the other columns change
        // nothing here.
        if (index.column() == 2 && exceptionsView->model()) exceptionsView->model()->removeRows(index.row(), 1);
    });

    bindChannelBox(w, indexChannel, inputChannelNames(), QStringLiteral("IndexChannel"), access, store);
    // The box itself is the connection's context, so the refill stops when the box is destroyed,
    // and a later change of the data cannot reach a dead pointer.
    QObject::connect(data, &DataManager::dataChanged,
                     indexChannel, [indexChannel] { refillKeepingText(indexChannel, inputChannelNames()); });

    // Three controls follow the mask box here, as this panel offers no choice of method. The
    // classic flag keeps its meaning: only a user's click stores the state in that flavour.
    bindMaskBox(w, maskBox, {maskChannel, maskCutoff, maskTrim}, classic, store);
    bindChannelBox(w, maskChannel, inputChannelNames(), QStringLiteral("MaskChannel"), access, store);
    QObject::connect(data, &DataManager::dataChanged,
                     maskChannel, [maskChannel] { refillKeepingText(maskChannel, inputChannelNames()); });
    // Connected after showMask has set both values, so the rounding or clamping that the trim box
    // may do on filling is not written to the settings.
    bindMaskValues(w, maskCutoff, maskTrim, store);

    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}

} // namespace TracePanels
