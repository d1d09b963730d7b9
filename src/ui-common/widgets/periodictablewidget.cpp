#include "widgets/periodictablewidget.h"

#include "elements/periodictabledb.h"

#include <QGridLayout>
#include <QMap>
#include <QToolButton>

PeriodicTableWidget::PeriodicTableWidget(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    const QMap<QString, QColor> blocks{{QStringLiteral("s"), QColor(140, 198, 64)},
                                       {QStringLiteral("p"), QColor(252, 176, 64)},
                                       {QStringLiteral("d"), QColor(174, 223, 229)},
                                       {QStringLiteral("f"), QColor(218, 150, 170)}};
    const QString style = QStringLiteral("QToolButton { background: %1; color: rgb(55, 55, 55); } "
                                         "QToolButton::checked { border: 2px solid rgb(175, 43, 59); }");
    for (const Element& e : PeriodicTable().elements) {
        auto* b = new QToolButton(this);
        b->setObjectName(e.symbol);
        b->setText(e.symbol);
        b->setCheckable(true);
        b->setStyleSheet(style.arg(blocks.value(e.block, QColor(0, 0, 0)).name()));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        int row = e.series > 8 ? int(e.series) : int(e.period);
        int column = int(e.group);
        if (column == 0 && e.block == QLatin1String("f")) {
            // The element table gives the lanthanides and actinides no group: without a place of
            // their own they would all fall into one cell. Lay them out as the two rows below
            // period 7, from column 3 on, in order of atomic number.
            const bool actinide = e.atomicNumber >= 89;
            row = actinide ? 10 : 9;
            column = 3 + int(e.atomicNumber) - (actinide ? 89 : 57);
        }
        grid->addWidget(b, row, column);
        const QString symbol = e.symbol;
        connect(b, &QToolButton::clicked, this, [this, symbol](bool checked) {
            m_checked.removeAll(symbol);
            if (checked) m_checked.append(symbol);
            emit changed();
        });
    }
}
