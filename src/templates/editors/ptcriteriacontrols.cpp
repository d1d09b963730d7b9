#include "ptcriteriacontrols.h"

#include "commonui/commonui.h"
#include "delegates/comparatordelegate.h"
#include "models/ascriteriamodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

PTCriteriaControls PTCriteriaControls::build(QWidget* owner, AutoselectCriteria* list, const char* outerName,
                                             const char* buttonColumnName, const std::function<void()>& changed)
{
    registerAutoselectCriterionTypes();
    PTCriteriaControls c;
    c.layout = new QHBoxLayout;
    c.layout->setObjectName(QString::fromLatin1(outerName));
    c.layout->setSpacing(1);
    c.table = new QTableView(owner);
    c.table->setObjectName(QStringLiteral("criteriaTable"));
    c.table->setMinimumWidth(300);
    auto* column = new QVBoxLayout;
    column->setObjectName(QString::fromLatin1(buttonColumnName));
    column->setSpacing(1);
    c.addButton = new QToolButton(owner);
    c.addButton->setObjectName(QStringLiteral("addCriteriaButton"));
    c.addButton->setText(QStringLiteral("..."));
    c.removeButton = new QToolButton(owner);
    c.removeButton->setObjectName(QStringLiteral("removeCriteriaButton"));
    c.removeButton->setText(QStringLiteral("..."));
    column->addWidget(c.addButton);
    column->addWidget(c.removeButton);
    column->addStretch();
    c.layout->addWidget(c.table);
    c.layout->addLayout(column);

    c.model = new ASCriteriaModel(list, owner);
    c.table->setModel(c.model);
    c.addButton->setIcon(CUI().icon(0xF067, QVariantMap()));
    c.removeButton->setIcon(CUI().icon(0xF068, QVariantMap()));
    auto* delegate = new ComparatorDelegate(owner);
    c.table->setItemDelegateForColumn(1, delegate);
    c.table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    c.table->horizontalHeader()->setStretchLastSection(true);
    c.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.table->setAlternatingRowColors(true);

    ASCriteriaModel* model = c.model;
    QTableView* table = c.table;
    QObject::connect(c.addButton, &QToolButton::clicked, owner, [model, changed] {
        model->insertRows(model->rowCount(), 1);
        changed();
    });
    QObject::connect(c.removeButton, &QToolButton::clicked, owner, [model, table, changed] {
        const QModelIndex current = table->currentIndex();
        if (!current.isValid()) return;
        model->removeRows(current.row(), 1);
        changed();
    });
    QObject::connect(c.model, &QAbstractItemModel::dataChanged, owner, [changed] { changed(); });
    return c;
}

void PTCriteriaControls::load(QWidget* owner, AutoselectCriteria* list, const QVariant& value) const
{
    AutoselectCriteria loaded = criteriaFromVariant(value);
    loaded.removeAll(nullptr);
    for (AutoselectCriterion* c : loaded)
        if (!c->parent()) c->setParent(owner);
    *list = loaded;
    model->setCriteriaList(list);
    model->resetModel();
}
