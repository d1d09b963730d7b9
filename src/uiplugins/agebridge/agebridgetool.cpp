#include "agebridgetool.h"

#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "system/installlayout.h"
#include "commonui/commonui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString kGroup = QStringLiteral("Agebridge");
const QString kMirror = QStringLiteral("Agebridge/mirror");
const QString kUsePropErr = QStringLiteral("Agebridge/usePropErr");
const QString kTemplate = QStringLiteral("Agebridge/template");
const QString k68 = QStringLiteral("Final Pb206/U238");
const QString k75 = QStringLiteral("Final Pb207/U235");
const QString k76 = QStringLiteral("Final Pb207/Pb206");

// The correlation coefficient of two channels over the selection's points where both are finite;
// NaN with fewer than two such points or no spread.
double pointCorrelation(const QSharedPointer<Selection>& selection, const QSharedPointer<TimeSeriesData>& a,
                        const QSharedPointer<TimeSeriesData>& b)
{
    const OstrelArray x = *a->extractData(selection);
    const OstrelArray y = *b->extractData(selection);
    if (x.n_elem != y.n_elem) return std::numeric_limits<double>::quiet_NaN();
    const arma::uvec both = arma::intersect(arma::find_finite(x), arma::find_finite(y));
    if (both.n_elem < 2) return std::numeric_limits<double>::quiet_NaN();
    const OstrelArray dx = x.elem(both) - arma::mean(x.elem(both));
    const OstrelArray dy = y.elem(both) - arma::mean(y.elem(both));
    return arma::accu(dx % dy) / std::sqrt(arma::accu(dx % dx) * arma::accu(dy % dy));
}

QString& lastPage()
{
    static QString path;
    return path;
}

} // namespace

// The service operators publish the real server addresses; until they are filled in, these names lie
// in the reserved ".example" domain, which never resolves, so no data can reach a stranger's host.
QList<QPair<QString, QString>> AgebridgeTool::mirrors()
{
    return {{QStringLiteral("Santa Barbara"), QStringLiteral("https://santabarbara.agebridge.example")},
            {QStringLiteral("Austin"), QStringLiteral("https://austin.agebridge.example")},
            {QStringLiteral("London"), QStringLiteral("https://london.agebridge.example")},
            {QStringLiteral("Prague"), QStringLiteral("https://prague.agebridge.example")},
            {QStringLiteral("Beijing"), QStringLiteral("https://beijing.agebridge.example")},
            {QStringLiteral("Guangzhou"), QStringLiteral("https://guangzhou.agebridge.example")},
            {QStringLiteral("Salta"), QStringLiteral("https://salta.agebridge.example")},
            {QStringLiteral("Melbourne"), QStringLiteral("https://melbourne.agebridge.example")}};
}

QString AgebridgeTool::defaultMirror()
{
    return mirrors().at(2).second;
}

QString AgebridgeTool::lastPageFile()
{
    return lastPage();
}

QByteArray AgebridgeTool::pageForGroup(const QSharedPointer<SelectionGroup>& group, QString* error)
{
    DataManager* data = Session().data();
    ResultsManager* results = Session().results();
    QSettings settings;
    const QString mirror = settings.value(kMirror, defaultMirror()).toString();
    const bool useProp = settings.value(kUsePropErr, false).toBool();
    QString templatePath = settings.value(kTemplate, QStringLiteral("default")).toString();
    if (templatePath == QLatin1String("default")) templatePath = QStringLiteral(":/template.json");

    const QString address = agebridge::postAddress(mirror, error);
    if (address.isEmpty()) return {};

    QVector<agebridge::Row> rows;
    try {
        const auto c68 = data->timeSeries(k68);
        const auto c75 = data->timeSeries(k75);
        const auto c76 = data->timeSeries(k76);
        for (const QSharedPointer<Selection>& s : group->selections()) {
            const Result r68 = results->result(s, c68);
            const Result r75 = results->result(s, c75);
            const Result r76 = results->result(s, c76);
            auto u = [useProp](const Result& r) { return useProp ? r.propagatedUncertainty() : r.uncertaintyAs2SE(); };
            // rYZ goes with the columns Y = 206Pb/238U and Z = 207Pb/206Pb; the scheme's Tera-Wasserburg
            // correlation is that of 207Pb/206Pb against 238U/206Pb, of the opposite sign.
            rows.push_back({r75.value(), u(r75), r68.value(), u(r68), r76.value(), u(r76),
                            results->associatedResult(s, QStringLiteral("rho 206Pb/238U v 207Pb/235U")).value(),
                            pointCorrelation(s, c68, c76)});
        }
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return {};
    }

    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlugins) << "Failed to open template";
        if (error) *error = QStringLiteral("Could not open the template %1: %2").arg(templatePath, templateFile.errorString());
        return {};
    }
    QByteArray json;
    try {
        json = agebridge::fillTemplate(templateFile.readAll(), rows);
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("The template %1 could not be used: %2").arg(templatePath, QString::fromUtf8(e.what()));
        return {};
    }
    QFile pageFile(QStringLiteral(":/redirect.html"));
    if (!pageFile.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlugins) << "Failed to open redirect";
        if (error) *error = QStringLiteral("The Agebridge form page is missing from the plug-in.");
        return {};
    }
    return agebridge::buildPage(pageFile.readAll(), json, address);
}

void AgebridgeTool::sendData()
{
    DataManager* data = Session().data();
    const QStringList outputs = data->channelList(TimeSeriesData::tsOutput, QString());
    const QStringList required = {k68, k75, k76};
    for (const QString& name : required)
        if (!outputs.contains(name)) {
            frontdialogs::critical(nullptr, tr("Missing required channels"),
                                  tr("This plugin requires the following channels to be present: ") +
                                      required.join(QStringLiteral(", ")),
                                  QMessageBox::Ok);
            return;
        }
    QStringList groups;
    for (const auto& g : data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        groups << g->name();
    if (groups.isEmpty()) {
        frontdialogs::critical(nullptr, tr("No groups available"), tr("There are no groups available to send to Agebridge."),
                              QMessageBox::Ok);
        return;
    }
    bool ok = false;
    const QString name = frontdialogs::getItem(nullptr, tr("Agebridge"),
                                               tr("Which selection group would you like to send to Agebridge?"), groups, 0,
                                               false, &ok);
    if (!ok || name.isEmpty()) return;
    QSharedPointer<SelectionGroup> group;
    try {
        group = data->selectionGroup(name);
    } catch (const std::exception&) {
    }
    if (!group) return;

    QString error;
    const QByteArray page = pageForGroup(group, &error);
    if (page.isEmpty()) {
        OvLog().warning(tr("Agebridge: %1").arg(error));
        frontdialogs::warning(nullptr, tr("Agebridge"), error);
        return;
    }
    const QString path = agebridge::writePrivatePage(page, &error);
    if (path.isEmpty()) {
        qCDebug(lcPlugins) << "Failed to open redirect file for writing";
        frontdialogs::warning(nullptr, tr("Agebridge"), tr("Could not write the Agebridge page %1").arg(error));
        return;
    }
    // The page of the previous send has been posted by now; only the newest is kept.
    if (!lastPage().isEmpty() && lastPage() != path) QFile::remove(lastPage());
    lastPage() = path;
    if (!agebridge::openUrl(QUrl::fromLocalFile(path))) {
        OvLog().warning(tr("Agebridge: the browser could not open %1").arg(path));
        frontdialogs::warning(nullptr, tr("Agebridge"), tr("The browser could not open the Agebridge page %1").arg(path));
    }
}

void AgebridgeTool::showSettings()
{
    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("AgebridgeSettings"));
    dialog.setWindowTitle(tr("Agebridge settings"));
    dialog.setMinimumWidth(350);
    auto* form = new QFormLayout(&dialog);
    auto* mirrorBox = new QComboBox(&dialog);
    mirrorBox->setObjectName(QStringLiteral("mirror"));
    for (const auto& m : mirrors())
        mirrorBox->addItem(m.first, m.second);
    mirrorBox->addItem(tr("Custom"));
    form->addRow(tr("Mirror"), mirrorBox);
    auto* urlEdit = new QLineEdit(&dialog);
    urlEdit->setObjectName(QStringLiteral("url"));
    form->addRow(tr("URL"), urlEdit);

    QSettings settings;
    const QString mirror = settings.value(kMirror, defaultMirror()).toString();
    const int known = mirrorBox->findData(mirror, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    mirrorBox->setCurrentIndex(known >= 0 ? known : mirrorBox->count() - 1);
    urlEdit->setText(mirror);
    urlEdit->setEnabled(known < 0);
    connect(mirrorBox, QOverload<int>::of(&QComboBox::activated), &dialog, [mirrorBox, urlEdit](int index) {
        const QVariant address = mirrorBox->itemData(index);
        urlEdit->setEnabled(!address.isValid());
        if (address.isValid()) urlEdit->setText(address.toString());
    });

    auto* templateEdit = new QLineEdit(settings.value(kTemplate, QStringLiteral("default")).toString(), &dialog);
    templateEdit->setObjectName(QStringLiteral("template"));
    auto* browse = new QToolButton(&dialog);
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, &dialog, [&dialog, templateEdit]() {
        const QString file = frontdialogs::getOpenFileName(&dialog, tr("Select template"),
                                                          installlayout::dataFolder(),
                                                          tr("JSON files (*.json)"));
        if (!file.isEmpty()) templateEdit->setText(file);
    });
    auto* templateRow = new QHBoxLayout();
    templateRow->addWidget(templateEdit);
    templateRow->addWidget(browse);
    form->addRow(tr("Template"), templateRow);
    auto* prop = new QCheckBox(tr("Use propagated error"), &dialog);
    prop->setObjectName(QStringLiteral("usePropErr"));
    prop->setChecked(settings.value(kUsePropErr, false).toBool());
    form->addRow(prop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    settings.setValue(kMirror, urlEdit->text());
    settings.setValue(kUsePropErr, prop->isChecked());
    settings.setValue(kTemplate, templateEdit->text());
}
