// The two ways the samples browser turns samples into selections: selections from the chosen
// samples, and automatic selections for every sample of a table.

#include "widgets/databrowser/samplesbrowser.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "models/abstractmetadatamodel.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "widgets/databrowser/browserparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointF>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The caller passes `__LINE__` in, because reading it here would report this function's own line.
// The method name in the text is fixed, so the result only describes calls made from
// `createSelections()`.
QString origin(int line)
{
    return QStringLiteral("%1:%2 %3").arg(QStringLiteral(__FILE__)).arg(line).arg(QStringLiteral("SamplesBrowser::createSelections"));
}

// Makes one of the spin boxes for seconds in the create-selections dialog. The parent owns the
// box, so callers keep only a plain pointer that is valid while the dialog lives.
QDoubleSpinBox* cropBox(const QString& name, double minimum, double maximum, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // The decimals have to be set before the range, because Qt rounds the limits to the decimals
    // in force. With three decimals the duration box's minimum of 0.0001 becomes 0.000, so that
    // box can hold 0, which `createSelections()` reads as "no duration given".
    box->setDecimals(3);
    box->setRange(minimum, maximum);
    box->setSingleStep(0.5);
    return box;
}

// The group of that name; a missing group is created (a reference-material group when the name is
// one of the reference materials), and with `replace` an existing one is removed and made anew.
QSharedPointer<SelectionGroup> resolveGroup(DataManager* data, const QString& name, bool replace,
                                            const QStringList& rmNames)
{
    QSharedPointer<SelectionGroup> group;
    try {
        // A lookup that throws is treated as "no such group": the pointer stays null and the code
        // falls through to the creation below.
        group = data->selectionGroup(name);
    } catch (const std::exception&) {
    }
    if (group && !replace) return group;
    // Removal comes before creation so that two groups of the same name never stand side by side.
    // Selections already built for the old group do not move over, so a caller working through
    // many samples may ask for replacement only the first time a name turns up.
    if (group) data->removeSelectionGroup(group);
    // An exception from the creation is not caught here. It reaches the loop in
    // `autoSetupSelections()`, which logs it and goes on with the next sample.
    return data->createSelectionGroup(name, rmNames.contains(name) ? SelectionGroup::sgReferenceMaterial
                                                                   : SelectionGroup::sgSample);
}

// Copies the laser settings straight from the log record, for the automatic selections.
// `createSelections()` writes the same property names but takes the spot and scan values from the
// table cells, so a renamed key has to be changed in both places.
void setLaserProperties(Selection& selection, const LaserLogSample& sample)
{
    selection.setProperty(QStringLiteral("Spot Shape"), sample.spotShape());
    selection.setProperty(QStringLiteral("Spot Height"), sample.spotHeight());
    selection.setProperty(QStringLiteral("Spot Width"), sample.spotWidth());
    selection.setProperty(QStringLiteral("Rep Rate"), sample.repRate());
    selection.setProperty(QStringLiteral("Scan Speed"), sample.scanSpeed());
    selection.setProperty(QStringLiteral("Spot Angle"), sample.angle());
    selection.setProperty(QStringLiteral("Sequence Number"), int(sample.sequenceNumber()));
    // The image property is set only when there is a file name, so a selection without an image
    // lacks the property instead of holding an empty one.
    if (!sample.imageFileName().isEmpty()) selection.setProperty(QStringLiteral("Image"), sample.imageFileName());
    selection.setProperty(QStringLiteral("LaserLogSampleName"), sample.sampleName());
    // The list holds exactly two points, the start of the laser track first and its end second.
    selection.setProperty(QStringLiteral("Coords"),
                          QVariant::fromValue(QList<QPointF>{QPointF(sample.startX(), sample.startY()),
                                                             QPointF(sample.endX(), sample.endY())}));
}

} // namespace

QString SamplesBrowser::withoutRunNumber(const QString& name)
{
    // A separator, then one or more digits or letters r, then an optional closing bracket, all at
    // the very end. "glass_3" and "glass-r2" both become "glass", while "glass_3b" stays whole.
    // Only the last suffix goes: "glass_1_2" becomes "glass_1".
    static const QRegularExpression runNumber(QStringLiteral("[_\\-(][r\\d]+[)]?$"));
    QString text = name;
    text.remove(runNumber);
    return text;
}

QList<SamplesBrowser::GroupProposal> SamplesBrowser::groupProposals(const QStringList& sampleNames,
                                                                    const QStringList& rmNames, double cutoff,
                                                                    bool removeRunNumber)
{
    QList<GroupProposal> rows;
    rows.reserve(sampleNames.size());
    // The candidates start as a copy, since the loop adds sample names to them. `rmNames` itself
    // must stay unchanged because it decides below whether a match is a reference material.
    QStringList candidates = rmNames;
    for (const QString& name : sampleNames) {
        GroupProposal row;
        row.text = removeRunNumber ? withoutRunNumber(name) : name;
        // The result depends on the order of the names, as each one sees only the candidates
        // collected so far. With run numbers removed, "X_1" and "X_2" both become "X": if the
        // first matches nothing it opens group "X", and the second is then compared with that "X"
        // as well.
        const QString match = OstrelHelpers::bestMatch(row.text, candidates, cutoff);
        if (!match.isEmpty()) {
            row.group = match;
            row.referenceMaterial = rmNames.contains(match);
        } else {
            row.group = row.text;
            candidates << row.text;
        }
        // Exactly one row is added per name, also for duplicates, so row i belongs to sample name
        // i. `autoSetupSelections()` relies on this when it reads the table back.
        rows << row;
    }
    return rows;
}

void SamplesBrowser::fillGroupTable(QTableWidget* table, const QList<GroupProposal>& proposals)
{
    const QIcon trophy = CUI().icon(0xF091);
    table->setUpdatesEnabled(false);
    // Dropping to zero rows first deletes the old items, including group names typed by the user
    // and trophies from the previous fill. The table owns the new items set below.
    table->setRowCount(0);
    table->setRowCount(proposals.size());
    for (int row = 0; row < proposals.size(); ++row) {
        const GroupProposal& p = proposals.at(row);
        table->setItem(row, 0, new QTableWidgetItem(p.text));
        auto* group = new QTableWidgetItem(p.group);
        if (p.referenceMaterial) group->setIcon(trophy);
        table->setItem(row, 1, group);
    }
    table->setUpdatesEnabled(true);
}

void SamplesBrowser::createSelections()
{
    // If both tables have a selection, the data-file table wins, and one call handles the samples
    // of one table only.
    QTableView* view = nullptr;
    if (m_dataSamplesView->selectionModel()->hasSelection())
        view = m_dataSamplesView;
    else if (m_logSamplesView->selectionModel()->hasSelection())
        view = m_logSamplesView;
    // `hasSelection()` is also true for single cells, but `selectedRows()` lists only rows that
    // are selected in full, so this second check is needed. It also guarantees that there is a
    // first row to take the suggested group name from.
    if (!view || view->selectionModel()->selectedRows(0).isEmpty()) {
        OvLog().debugWithOrigin(QStringLiteral("Nothing selected?"), origin(__LINE__));
        return;
    }
    const bool laserLog = view == m_logSamplesView;
    QItemSelectionModel* chosen = view->selectionModel();
    // The two lists are paired by position: entry i of each belongs to the same row, with the name
    // in column 0 and the start time and record in column 1.
    const QModelIndexList names = chosen->selectedRows(0);
    const QModelIndexList records = chosen->selectedRows(1);
    // The rows are read now: the dialog below runs an event loop in which the tables may be rebuilt,
    // which leaves their indexes dangling.
    struct ChosenRow
    {
        QString name;
        QString shownStart;
        QSharedPointer<SampleMetaData> record;
        // Nine entries let the table's column number serve directly as the index. Only 4 to 8 are
        // filled, and only for laser logs.
        QVariant cells[9];
        QSharedPointer<LaserLogSample> logSample;
    };
    QList<ChosenRow> rows;
    for (int i = 0; i < names.size() && i < records.size(); ++i) {
        ChosenRow row;
        row.name = names.at(i).data().toString();
        row.shownStart = records.at(i).data().toString();
        // The shared pointer keeps the record alive while the dialog is open, even if the model
        // lets go of it. A row without a record gives null and is skipped when the selections are
        // made.
        row.record = records.at(i).data(Qt::UserRole).value<QSharedPointer<SampleMetaData>>();
        if (laserLog) {
            const QModelIndex index = names.at(i);
            for (int column = 4; column <= 8; ++column) row.cells[column] = index.sibling(index.row(), column).data();
            // The cast yields null if the record is not a laser-log sample. The properties that
            // need the log record are then left out, while those from the cells are still set.
            row.logSample = index.sibling(index.row(), 4)
                                .data(Qt::UserRole)
                                .value<QSharedPointer<SampleMetaData>>()
                                .objectCast<LaserLogSample>();
        }
        rows << row;
    }
    DataManager* data = m_dataManager;
    if (!data) return;

    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("createSelectionsDialog"));
    dialog.setWindowTitle(tr("Create Selections"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* groupBox = new QComboBox(&dialog);
    groupBox->setObjectName(QStringLiteral("groupComboBox"));
    groupBox->setEditable(true);
    QStringList items;
    for (const auto& group : data->selectionGroups())
        if (group) items << group->name();
    const QList<ReferenceMaterial*> materials =
        m_refMatManager ? m_refMatManager->referenceMaterials() : QList<ReferenceMaterial*>();
    // `rmNames` collects every reference material's name, whereas `items` receives only those not
    // yet listed, so a group already named after a material appears once in the combo box.
    // `rmNames` later decides the type of a newly created group.
    QStringList rmNames;
    for (ReferenceMaterial* material : materials) {
        if (!material) continue;
        const QString name = material->property(QStringLiteral("Name")).toString();
        rmNames << name;
        if (!items.contains(name)) items << name;
    }
    std::sort(items.begin(), items.end());
    groupBox->addItems(items);

    QSettings settings;
    auto* startCrop = cropBox(QStringLiteral("startCropSpinBox"), -10000, 10000, &dialog);
    startCrop->setValue(settings.value(QStringLiteral("SamplesBrowser/StartCrop"), 0.0).toDouble());
    // The default of 0 is accepted because the minimum is rounded to 0.000. Zero means that the
    // end comes from the record and the end crop.
    auto* duration = cropBox(QStringLiteral("durationSpinBox"), 0.0001, 1000000000, &dialog);
    duration->setToolTip(QStringLiteral("Note: you cannot use duration and end crop simultaneously."));
    duration->setValue(settings.value(QStringLiteral("SamplesBrowser/Duration"), 0.0).toDouble());
    auto* endCrop = cropBox(QStringLiteral("endCropSpinBox"), -10000, 10000, &dialog);
    endCrop->setToolTip(QStringLiteral(
        "Note: if duration is any non-zero value, the end crop value will be ignored in favour of the duration."));
    endCrop->setValue(settings.value(QStringLiteral("SamplesBrowser/EndCrop"), 0.0).toDouble());
    auto* baseline = new QCheckBox(&dialog);
    baseline->setObjectName(QStringLiteral("baselineCheckBox"));
    auto* replace = new QCheckBox(&dialog);
    replace->setObjectName(QStringLiteral("replaceCheckBox"));
    form->addRow(tr("Selection group:"), groupBox);
    form->addRow(tr("Start crop (s):"), startCrop);
    form->addRow(tr("Duration (s):"), duration);
    form->addRow(tr("End crop (s):"), endCrop);
    form->addRow(tr("Baseline group?"), baseline);
    form->addRow(tr("Replace existing?"), replace);

    // Connected after the stored values were set, so restoring them does not make the boxes clear
    // each other. The blocker is needed for the same reason: with a duration of 5, entering an end
    // crop of 2 sets the duration to 0, and without the blocker that change would reset the end
    // crop to 0 at once.
    connect(endCrop, qOverload<double>(&QDoubleSpinBox::valueChanged), &dialog, [duration] {
        const QSignalBlocker block(duration);
        duration->setValue(0);
    });
    connect(duration, qOverload<double>(&QDoubleSpinBox::valueChanged), &dialog, [endCrop] {
        const QSignalBlocker block(endCrop);
        endCrop->setValue(0);
    });

    const QString first = rows.first().name;
    // Only the part of the name before the first semicolon is compared with the existing groups
    // and reference materials.
    QString suggestion = OstrelHelpers::bestMatch(first.section(QLatin1Char(';'), 0, 0), items, 0.5);
    // With no good match, a new name is suggested from the whole sample name without its run
    // suffix, so "glass_r12" gives "glass". It is only a default that the user can overwrite.
    if (suggestion.isEmpty()) {
        static const QRegularExpression runSuffix(QStringLiteral("[_-][r?\\d]+$"));
        suggestion = first;
        suggestion.remove(runSuffix);
    }
    groupBox->setEditText(suggestion);
    groupBox->lineEdit()->selectAll();

    browserparts::addGroupDialogButtons(&dialog, layout, groupBox);
    // Cancelling leaves here, before a group is created or changed and before any setting is
    // stored.
    if (dialog.exec() != QDialog::Accepted) return;

    const QString groupName = groupBox->currentText();
    QSharedPointer<SelectionGroup> group;
    try {
        group = data->selectionGroup(groupName);
    } catch (const std::exception&) {
        OvLog().information(tr("Selection group %1 does not exist. Creating it now...").arg(groupName));
        group = QSharedPointer<SelectionGroup>(new SelectionGroup(
            data, groupName,
            rmNames.contains(groupName) ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample));
        data->addSelectionGroup(group);
    }
    // Replacing empties the group but keeps the group object and its type. The automatic
    // selections instead remove the group and create a new one.
    if (replace->isChecked()) group->clearSelections();
    if (baseline->isChecked()) {
        group->setType(SelectionGroup::sgBaseline);
        group->setSplineType(Interpolator::Spline_AutoSmooth);
    }

    const double globalStart = data->globalStartTimeInSec();
    const double globalEnd = data->globalEndTimeInSec();
    const double startCropValue = startCrop->value();
    const double durationValue = duration->value();
    const double endCropValue = endCrop->value();
    QList<QSharedPointer<Selection>> made;
    for (const ChosenRow& row : rows) {
        const auto& record = row.record;
        if (!record) continue;
        const QString& name = row.name;
        const QString& shownStart = row.shownStart;
        // A positive start crop moves the start later, a negative one earlier. The duration counts
        // from the cropped start. For a record from 100 to 130 s with a start crop of 2 and an end
        // crop of 3 the selection is 102 to 127 s; with a duration of 10 it is 102 to 112 s.
        const double start = record->startTimestamp() + startCropValue;
        const double end = durationValue != 0.0 ? start + durationValue : record->endTimestamp() - endCropValue;
        // This also catches crops that overlap: 10 to 12 s with crops of 1.5 and 1 gives 11.5 to
        // 11 s, a negative length. Such a row is logged and skipped, and the others go on.
        if (end - start < 0.001) {
            OvLog().warning(tr("Could not add selection starting at %1 with name '%2' as it had a duration of less "
                               "than 1 ms")
                                .arg(shownStart, name));
            continue;
        }
        // Only selections that lie wholly outside the measured time are dropped, here and in the
        // next check. One that overlaps it in part keeps its full times.
        if (end < globalStart) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it ends before "
                                           "the first mass-spectrometer datapoint")
                                .arg(shownStart, name));
            continue;
        }
        if (start > globalEnd) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it starts after "
                                           "the last mass-spectrometer datapoint")
                                .arg(shownStart, name));
            continue;
        }
        QSharedPointer<Selection> selection(new Selection(group, start, end, false));
        selection->setName(name);
        // These hold the times after cropping, not the times of the record.
        selection->setProperty(QStringLiteral("Initial StartTime"), start);
        selection->setProperty(QStringLiteral("Initial EndTime"), end);
        if (laserLog) {
            auto cell = [&row](int column) { return row.cells[column]; };
            selection->setProperty(QStringLiteral("Spot Shape"), cell(4).toString());
            // The width is in column 5 and the height in column 6, the reverse of the order in
            // which they are written here.
            selection->setProperty(QStringLiteral("Spot Height"), cell(6).toDouble());
            selection->setProperty(QStringLiteral("Spot Width"), cell(5).toDouble());
            selection->setProperty(QStringLiteral("Rep Rate"), cell(7).toDouble());
            selection->setProperty(QStringLiteral("Scan Speed"), cell(8).toDouble());
            const auto& logSample = row.logSample;
            if (logSample) {
                selection->setProperty(QStringLiteral("LaserLogSampleName"), logSample->sampleName());
                if (!logSample->imageFileName().isEmpty())
                    selection->setProperty(QStringLiteral("Image"), logSample->imageFileName());
                selection->setProperty(
                    QStringLiteral("Coords"),
                    QVariant::fromValue(QList<QPointF>{QPointF(logSample->startX(), logSample->startY()),
                                                       QPointF(logSample->endX(), logSample->endY())}));
                selection->setProperty(QStringLiteral("Spot Angle"), logSample->angle());
                selection->setProperty(QStringLiteral("Sequence Number"), int(logSample->sequenceNumber()));
                const auto metadata = logSample->metadata();
                // The log's own metadata is written after the fixed properties, each entry under
                // its own key.
                for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
                    selection->setProperty(it.key(), it.value());
            }
        }
        made << selection;
    }
    // The selections are collected first and handed to the group in a single call, so the count in
    // the message below includes them all.
    group->addSelections(made, false);
    OvLog().information(tr("Added %1 samples to selection group %2 using start and end crop values of %3 and %4 s, "
                           "respectively. This group now has %5 selections.")
                            .arg(made.size())
                            .arg(group->name())
                            .arg(QString::number(startCropValue), QString::number(endCropValue))
                            .arg(group->count()));
    // The values are kept only after an accepted dialog. At most one of duration and end crop is
    // normally non-zero, as the boxes clear each other, so the next dialog opens in the same mode.
    settings.setValue(QStringLiteral("SamplesBrowser/StartCrop"), startCropValue);
    settings.setValue(QStringLiteral("SamplesBrowser/Duration"), durationValue);
    settings.setValue(QStringLiteral("SamplesBrowser/EndCrop"), endCropValue);
}

void SamplesBrowser::autoSetupSelections()
{
    DataManager* data = m_dataManager;
    if (!data) return;
    QList<QSharedPointer<SampleMetaData>> samples;
    // The keyboard focus chooses the table, not its selection, and all samples of that kind are
    // taken from the data manager. With neither table focused the list stays empty.
    if (m_dataSamplesView->hasFocus()) {
        for (const auto& s : data->samplesMetaDataList()) samples << s;
    } else if (m_logSamplesView->hasFocus()) {
        for (const auto& s : data->laserLogSamples()) samples << s;
    }
    // Null entries have to go before the sort, since its comparison and the loops after it
    // dereference every pointer.
    samples.removeAll(QSharedPointer<SampleMetaData>());
    // Time order matters because the proposals depend on the order of the names. The stable sort
    // keeps samples with equal start times in their given order, and this list must not be
    // reordered afterwards: table row i stands for sample i.
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
        return a->startTimestamp() < b->startTimestamp();
    });
    QStringList sampleNames;
    for (const auto& s : samples) sampleNames << s->sampleName();

    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("autoSelectionsDialog"));
    dialog.setWindowTitle(tr("Auto Selections"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(&dialog);
    table->setObjectName(QStringLiteral("groupTable"));
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({QStringLiteral("Sample name"), QStringLiteral("Group name")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* removeNumber = new QCheckBox(&dialog);
    removeNumber->setObjectName(QStringLiteral("removeRunNumberCheckBox"));
    removeNumber->setToolTip(QStringLiteral("Remove everything after last underscore, including the underscore"));
    auto* replace = new QCheckBox(&dialog);
    replace->setObjectName(QStringLiteral("replaceExistingCheckBox"));
    // Replacement is on each time the dialog opens. Unlike the other options it is neither read
    // from the settings nor stored.
    replace->setChecked(true);
    auto* baselines = new QCheckBox(&dialog);
    baselines->setObjectName(QStringLiteral("baselinesCheckBox"));
    auto* baselineName = new QLineEdit(&dialog);
    baselineName->setObjectName(QStringLiteral("baselineGroupNameEdit"));
    // These boxes keep Qt's default range of 0 to 99.99 with two decimals. The trims and the
    // baseline duration therefore cannot be negative, and stored values outside the range are
    // clamped.
    auto spin = [&dialog](const QString& name) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(name);
        return box;
    };
    auto* reverseTrim = spin(QStringLiteral("baselineReverseTrimSpinBox"));
    auto* baselineDuration = spin(QStringLiteral("baselineDurationSpinBox"));
    auto* cutoff = spin(QStringLiteral("matchCutoffSpinBox"));
    cutoff->setSingleStep(0.1);
    auto* startTrim = spin(QStringLiteral("startTrimSpinBox"));
    auto* endTrim = spin(QStringLiteral("endTrimSpinBox"));
    auto* nameLabel = new QLabel(QStringLiteral("Baseline group name"), &dialog);
    auto* trimLabel = new QLabel(QStringLiteral("Baseline reverse trim"), &dialog);
    auto* durationLabel = new QLabel(QStringLiteral("Baseline duration (s)"), &dialog);
    form->addRow(QStringLiteral("Remove duplicate number"), removeNumber);
    form->addRow(QStringLiteral("Replace existing"), replace);
    form->addRow(QStringLiteral("Baselines"), baselines);
    form->addRow(nameLabel, baselineName);
    form->addRow(trimLabel, reverseTrim);
    form->addRow(durationLabel, baselineDuration);
    form->addRow(QStringLiteral("Match cutoff (0-1)"), cutoff);
    form->addRow(QStringLiteral("Start trim (s)"), startTrim);
    form->addRow(QStringLiteral("End trim (s)"), endTrim);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    QSettings settings;
    settings.beginGroup(QStringLiteral("AutoSelections"));
    removeNumber->setChecked(settings.value(QStringLiteral("RemoveRunNumber"), true).toBool());
    baselines->setChecked(settings.value(QStringLiteral("DoBaseline"), true).toBool());
    baselineName->setText(settings.value(QStringLiteral("BLGroupName"), QStringLiteral("Baseline")).toString());
    reverseTrim->setValue(settings.value(QStringLiteral("BLReverseTrim"), 20.0).toDouble());
    baselineDuration->setValue(settings.value(QStringLiteral("BLDuration"), 15.0).toDouble());
    cutoff->setValue(settings.value(QStringLiteral("MatchRatio"), 0.5).toDouble());
    startTrim->setValue(settings.value(QStringLiteral("StartTrim"), 1.0).toDouble());
    endTrim->setValue(settings.value(QStringLiteral("EndTrim"), 1.0).toDouble());
    settings.endGroup();

    const QList<QWidget*> baselineWidgets{nameLabel, baselineName, trimLabel, reverseTrim, durationLabel,
                                          baselineDuration};
    // The list of widget pointers is captured by value, so the copy held by the connection stays
    // usable after this scope's variables are gone; the dialog owns the widgets.
    auto showBaselineRows = [baselineWidgets](bool shown) {
        for (QWidget* w : baselineWidgets) w->setVisible(shown);
    };
    // The check box got its stored state before the connection existed, so the first visibility
    // has to be set by hand.
    showBaselineRows(baselines->isChecked());
    connect(baselines, &QCheckBox::toggled, &dialog, showBaselineRows);

    ReferenceMaterialManager* rms = Session().RMs();
    // The lambda reads the cut-off, the check box and the reference materials anew on every call,
    // whereas the sample names are a fixed copy. Without a manager the samples are matched only
    // among themselves.
    auto fill = [=] {
        const QStringList rmNames = rms ? rms->referenceMaterialNames() : QStringList();
        fillGroupTable(table, groupProposals(sampleNames, rmNames, cutoff->value(), removeNumber->isChecked()));
    };
    fill();
    // Either change rebuilds the whole table from fresh proposals, which replaces group names
    // edited by hand.
    connect(cutoff, qOverload<double>(&QDoubleSpinBox::valueChanged), &dialog, fill);
    connect(removeNumber, &QCheckBox::toggled, &dialog, fill);
    dialog.resize(520, 560);

    if (dialog.exec() != QDialog::Accepted) return;

    const bool replaceExisting = replace->isChecked();
    const QStringList rmNames = rms ? rms->referenceMaterialNames() : QStringList();

    if (baselines->isChecked()) {
        const QString name = baselineName->text();
        if (name.trimmed().isEmpty()) {
            OvLog().warning(QStringLiteral("No baseline selections were made as the baseline group name is empty"));
        } else {
            QSharedPointer<SelectionGroup> group;
            try {
                group = data->selectionGroup(name);
            } catch (const std::exception&) {
            }
            if (group && replaceExisting) {
                data->removeSelectionGroup(group);
                // The pointer must be cleared after the removal. Otherwise the next line would
                // find it set, create nothing, and the baselines would go into the removed group.
                group.clear();
            }
            if (!group) group = data->createSelectionGroup(name, SelectionGroup::sgBaseline);
            QList<QSharedPointer<Selection>> made;
            for (const auto& sample : samples) {
                // The baseline lies before the sample: with a reverse trim of 20 and a duration of
                // 15, a sample starting at 100 s gets 80 to 95 s, which leaves 5 s before it.
                const double start = sample->startTimestamp() - reverseTrim->value();
                const double end = start + baselineDuration->value();
                // A duration of 0 makes no baseline selection.
                if (end > start) made << QSharedPointer<Selection>(new Selection(group, start, end, false));
            }
            group->addSelections(made, false);
        }
    }

    QMap<QString, QString> groupOf;
    for (int row = 0; row < table->rowCount() && row < samples.size(); ++row) {
        // The key must be the full sample name, because the loop below looks groups up by it. With
        // run numbers removed the cell shows only "X" for "X_1", so the name is taken from the
        // sample.
        const QString key = removeNumber->isChecked() ? samples.at(row)->sampleName()
                                                      : (table->item(row, 0) ? table->item(row, 0)->text() : QString());
        // Samples with the same name share one entry, and the group of the last such row applies
        // to all of them.
        groupOf.insert(key, table->item(row, 1) ? table->item(row, 1)->text() : QString());
    }

    const double globalStart = data->globalStartTimeInSec();
    const double globalEnd = data->globalEndTimeInSec();
    // Remembers which groups were already dealt with, so each is replaced at most once. If "X_1"
    // and "X_2" both go to "X", the first call makes the group anew and the second gets that same
    // group back; replacing it again would strand the selection of "X_1" in a removed group.
    QHash<QString, bool> handled;
    // Keeps the order in which groups are first used, which the hash below does not. Its shared
    // pointers also keep the groups alive, so the raw pointers used as hash keys stay valid.
    QList<QSharedPointer<SelectionGroup>> groupOrder;
    QHash<SelectionGroup*, QList<QSharedPointer<Selection>>> newSelections;
    for (const auto& sample : samples) {
        const QString groupName = groupOf.value(sample->sampleName());
        // A blank group name would make a group no one can address; the sample is left out.
        if (groupName.trimmed().isEmpty()) {
            OvLog().warning(QStringLiteral("Could not add selection with name '%1' as its group name is empty")
                                .arg(sample->sampleName()));
            continue;
        }
        QSharedPointer<SelectionGroup> group;
        try {
            group = resolveGroup(data, groupName, replaceExisting && !handled.value(groupName), rmNames);
        } catch (const std::exception& e) {
            // The name is not marked as handled after a failure, so the next sample of the same
            // group tries again, replacement included.
            OvLog().warning(QString::fromUtf8(e.what()));
            continue;
        }
        // Marked before the time checks, so a group counts as replaced even when this sample is
        // then skipped.
        handled.insert(groupName, true);
        const double start = sample->startTimestamp() + startTrim->value();
        // Both trims shorten the sample from its ends: 50 to 80 s with trims of 1 and 1 becomes 51
        // to 79 s.
        const double end = sample->endTimestamp() - endTrim->value();
        if (end - start < 0.001) {
            OvLog().warning(tr("Could not add selection starting at %1 with name '%2' as it had a duration of less "
                               "than 1 ms")
                                .arg(start)
                                .arg(sample->sampleName()),
                            QDateTime::currentDateTime());
            continue;
        }
        if (globalStart > end) {
            OvLog().warning(QStringLiteral("Could not add selection starting at %1 with name '%2' as it ends before "
                                           "the first mass-spectrometer datapoint")
                                .arg(start)
                                .arg(sample->sampleName()),
                            QDateTime::currentDateTime());
            continue;
        }
        if (start > globalEnd) {
            OvLog().warning(QStringLiteral("Could not add selection ending at %1 with name '%2' as it starts after "
                                           "the last mass-spectrometer datapoint")
                                .arg(end)
                                .arg(sample->sampleName()),
                            QDateTime::currentDateTime());
            continue;
        }
        QSharedPointer<Selection> selection(new Selection(group, start, end, false));
        selection->setName(sample->sampleName());
        selection->setProperty(QStringLiteral("Initial StartTime"), start);
        selection->setProperty(QStringLiteral("Initial EndTime"), end);
        // The cast is null for samples from data files, which therefore get no laser properties.
        if (const auto logSample = sample.objectCast<LaserLogSample>()) setLaserProperties(*selection, *logSample);
        // This test has to come before the next line, whose `operator[]` inserts the group's entry
        // and would make it look known already.
        if (!newSelections.contains(group.data())) groupOrder << group;
        newSelections[group.data()] << selection;
    }
    // Each group receives all its selections in one call, in time order.
    for (const auto& group : groupOrder) group->addSelections(newSelections.value(group.data()), false);

    // Reached only after an accepted dialog, so cancelling keeps the earlier settings. The group
    // was closed after reading and has to be opened again for the keys to match.
    settings.beginGroup(QStringLiteral("AutoSelections"));
    settings.setValue(QStringLiteral("RemoveRunNumber"), removeNumber->isChecked());
    settings.setValue(QStringLiteral("MatchRatio"), cutoff->value());
    settings.setValue(QStringLiteral("DoBaseline"), baselines->isChecked());
    settings.setValue(QStringLiteral("BLReverseTrim"), reverseTrim->value());
    settings.setValue(QStringLiteral("BLDuration"), baselineDuration->value());
    settings.setValue(QStringLiteral("BLGroupName"), baselineName->text());
    settings.setValue(QStringLiteral("StartTrim"), startTrim->value());
    settings.setValue(QStringLiteral("EndTrim"), endTrim->value());
    settings.endGroup();
}
