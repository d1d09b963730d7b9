/*
 * Extends the colour dialog with a width box and a style list placed above the picker. Both
 * controls write their changes into members, and the selected pen is put together from those
 * members and the dialog's current colour.
 */
#include "plotting/pendialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QMetaEnum>
#include <QSpinBox>

PenDialog::PenDialog(const QPen& pen, QWidget* parent)
    : QColorDialog(pen.color(), parent)
    , m_width(pen.width())
    , m_style(pen.style())
{
    // The extra controls need the widget-based dialog.
    setOption(QColorDialog::DontUseNativeDialog, true);
    setCurrentColor(pen.color());

    auto* panel = new QWidget(this);
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);

    m_widthBox = new QSpinBox(panel);
    m_widthBox->setObjectName(QStringLiteral("LineWidth"));
    m_widthBox->setRange(0, 50);
    m_widthBox->setValue(pen.width());
    connect(m_widthBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int w) { m_width = w; });
    form->addRow(tr("Line width"), m_widthBox);

    m_styleBox = new QComboBox(panel);
    m_styleBox->setObjectName(QStringLiteral("LineStyle"));
    // Every pen style but the first (no pen) and the last (custom dashes).
    const QMetaEnum styles = QMetaEnum::fromType<Qt::PenStyle>();
    for (int i = 1; i < styles.keyCount() - 1; ++i)
        m_styleBox->addItem(QString::fromLatin1(styles.key(i)), styles.value(i));
    // A pen with no line or with custom dashes is missing from the list, so findData gives -1 and
    // nothing is selected; m_style keeps the pen's own style until an entry is picked.
    m_styleBox->setCurrentIndex(m_styleBox->findData(int(pen.style())));
    connect(m_styleBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0) m_style = Qt::PenStyle(m_styleBox->itemData(index).toInt());
    });
    form->addRow(tr("Line style"), m_styleBox);

    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, panel);
}

QPen PenDialog::selectedPen() const
{
    // Built from scratch, so cap and join styles of the pen passed in are not carried over.
    QPen pen(currentColor());
    pen.setWidth(m_width);
    pen.setStyle(m_style);
    return pen;
}
