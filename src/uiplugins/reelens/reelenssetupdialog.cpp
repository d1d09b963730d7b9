#include "reelenssetupdialog.h"

#include "commonui/frontdialogs.h"
#include "reelenssets.h"

#include "commonui/commonui.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reelens;

namespace {

QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

double numberOrZero(const QString& text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? d : 0.0;
}

QString shortest(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

ReelensSetupDialog::ReelensSetupDialog(Kind kind, const QString& shownSet, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(kind == ElementLists ? QStringLiteral("ReelensElementsSetup") : QStringLiteral("ReelensNormSetup"));
    resize(kind == ElementLists ? 500 : 400, 600);
    setWindowTitle(kind == ElementLists ? tr("Reelens Elements Setup") : tr("Reelens Norm Setup"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, &ReelensSetupDialog::save);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_chooser = new QComboBox(this);
    m_chooser->setObjectName(QStringLiteral("setChooser"));
    row->addWidget(m_chooser);
    const auto button = [this, row](const char* name, int glyph, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        if (glyph)
            b->setIcon(CUI().icon(glyph, {}));
        else
            b->setText(text);
        row->addWidget(b);
        return b;
    };
    connect(button("newSetButton", 0xF067, {}), &QToolButton::clicked, this, &ReelensSetupDialog::newSet);
    connect(button("copySetButton", 0xF0C5, {}), &QToolButton::clicked, this, &ReelensSetupDialog::copySet);
    connect(button("deleteSetButton", 0xF068, {}), &QToolButton::clicked, this, &ReelensSetupDialog::deleteSet);
    connect(button("restoreDefaultsButton", 0, tr("Restore defaults")), &QToolButton::clicked, this,
            &ReelensSetupDialog::restoreDefaults);
    layout->addLayout(row);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("rowsTable"));
    const QStringList headers = kind == ElementLists
                                    ? QStringList{tr("Label"), tr("X"), tr("Element"), tr("Preferred mass")}
                                    : QStringList{tr("Element"), tr("Value")};
    m_table->setColumnCount(headers.size());
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        QMenu menu(this);
        connect(menu.addAction(tr("Add row")), &QAction::triggered, this, &ReelensSetupDialog::addRow);
        connect(menu.addAction(tr("Remove row")), &QAction::triggered, this, &ReelensSetupDialog::removeRow);
        menu.exec(m_table->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(m_table);
    layout->addWidget(buttons);

    m_working = stored();
    m_chooser->addItems(m_working.keys());
    m_chooser->setCurrentText(shownSet);
    showSet(shownSet);
    connect(m_chooser, &QComboBox::textActivated, this, [this](const QString& name) { showSet(name); });
}

QVariantMap ReelensSetupDialog::stored() const
{
    return m_kind == ElementLists ? storedElementLists() : storedNormSets();
}

void ReelensSetupDialog::store(const QVariantMap& collection) const
{
    QSettings().setValue(m_kind == ElementLists ? kElementsKey : kNormsKey, collection);
}

QVariantMap ReelensSetupDialog::defaults() const
{
    return m_kind == ElementLists ? defaultElementLists() : defaultNormSets();
}

QString ReelensSetupDialog::askName(const QString& label)
{
    return frontdialogs::getText(this, m_kind == ElementLists ? tr("Reelens Elements") : tr("Reelens Norm"), label);
}

void ReelensSetupDialog::showSet(const QString& name)
{
    m_table->setRowCount(0);
    const auto append = [this](const QStringList& texts) {
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(texts.at(c)));
    };
    if (m_kind == ElementLists) {
        for (const QVariant& v : m_working.value(name).toList()) {
            const QVariantMap entry = v.toMap();
            append({entry.value(QStringLiteral("Label")).toString(), shortest(entry.value(QStringLiteral("X"))),
                    entry.value(QStringLiteral("Element")).toString(), shortest(entry.value(QStringLiteral("PrefMass")))});
        }
    } else {
        const QVariantMap set = m_working.value(name).toMap();
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            append({it.key(), QString::number(it.value().toDouble(), 'g', 6)});
    }
}

void ReelensSetupDialog::newSet()
{
    const QString name = askName(tr("Name:"));
    m_working.insert(name, m_kind == ElementLists ? QVariant(QVariantList()) : QVariant(QVariantMap()));
    showSet(name);
    m_chooser->addItem(name);
    m_chooser->setCurrentIndex(m_chooser->count() - 1);
}

void ReelensSetupDialog::copySet()
{
    const QString name = askName(tr("New name:"));
    const QVariant copied = m_working.value(m_chooser->currentText());
    m_chooser->addItem(name);
    m_working.insert(name, copied);
    m_chooser->setCurrentIndex(m_chooser->count() - 1);
    showSet(name);
}

void ReelensSetupDialog::deleteSet()
{
    const int index = m_chooser->currentIndex();
    m_working.remove(m_chooser->currentText());
    store(m_working);
    if (index >= 0)
        m_chooser->removeItem(index);
    showSet(m_chooser->currentText());
}

void ReelensSetupDialog::restoreDefaults()
{
    m_working = defaults();
    store(m_working);
    m_chooser->clear();
    m_chooser->addItems(m_working.keys());
    m_chooser->setCurrentIndex(0);
    showSet(m_chooser->currentText());
}

void ReelensSetupDialog::addRow()
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    int first = -1;
    for (const auto& range : ranges)
        first = first < 0 ? range.topRow() : qMin(first, range.topRow());
    m_table->insertRow(first < 0 ? 0 : first + 1);
}

void ReelensSetupDialog::removeRow()
{
    if (m_table->rowCount() == 0)
        return;
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    int first = -1;
    for (const auto& range : ranges)
        first = first < 0 ? range.topRow() : qMin(first, range.topRow());
    m_table->removeRow(first < 0 ? 0 : first);
}

QVariant ReelensSetupDialog::setFromTable() const
{
    if (m_kind == ElementLists) {
        QVariantList list;
        for (int r = 0; r < m_table->rowCount(); ++r) {
            bool ok = false;
            const int mass = cellText(m_table, r, 3).toInt(&ok, 10);
            list.append(QVariantMap{{QStringLiteral("Label"), cellText(m_table, r, 0)},
                                    {QStringLiteral("X"), numberOrZero(cellText(m_table, r, 1))},
                                    {QStringLiteral("Element"), cellText(m_table, r, 2)},
                                    {QStringLiteral("PrefMass"), ok ? mass : 0}});
        }
        return list;
    }
    QVariantMap set;
    for (int r = 0; r < m_table->rowCount(); ++r)
        set.insert(cellText(m_table, r, 0), numberOrZero(cellText(m_table, r, 1)));
    return set;
}

void ReelensSetupDialog::save()
{
    QVariantMap collection = stored();
    collection.insert(m_chooser->currentText(), setFromTable());
    store(collection);
}
