#include "plotting/colorgradientcombobox.h"

#include "commonui/uimetatypes.h"
#include "models/colormap.h"
#include "plotting/qcpadditions.h"

#include <QPainter>
#include <QSettings>
#include <QVariantMap>

namespace {

QCPColorGradient entryGradient(const QVariant& data, const QVariant& preset)
{
    bool isPreset = false;
    const int value = preset.toInt(&isPreset);
    if (preset.isValid() && isPreset) return gradientpresets::gradient(value);
    return data.value<QCPColorGradient>();
}

} // namespace

void GradientDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QCPColorGradient gradient = entryGradient(index.data(Qt::UserRole), index.data(Qt::UserRole + 1));
    painter->drawImage(option.rect, ColorGradientComboBox::gradientImage(gradient, option.rect.height()));
    if (option.state & QStyle::State_Selected) painter->drawText(option.rect, index.data(Qt::DisplayRole).toString());
}

ColorGradientComboBox::ColorGradientComboBox(QWidget* parent)
    : QComboBox(parent)
{
    for (int preset = 0; preset < gradientpresets::count; ++preset)
        addItem(gradientpresets::key(preset).mid(2), QVariant::fromValue(gradientpresets::gradient(preset)));
    for (int i = 0; i < count(); ++i)
        setItemData(i, i, Qt::UserRole + 1);

    const QVariantMap custom = QSettings().value(QStringLiteral("Imaging/CustomGradientPresets")).toMap();
    for (auto it = custom.begin(); it != custom.end(); ++it) {
        const QVariantList colours = it.value().toList();
        QCPColorGradient gradient; // the library's default: RGB interpolation
        QMap<double, QColor> stops;
        const int n = colours.size();
        for (int k = 0; k < n; ++k) {
            // One colour alone is a single stop at 0.
            const double position = n > 1 ? double(k) / (n - 1) : 0.0;
            stops.insert(position, colours.at(k).value<QColor>());
        }
        gradient.setColorStops(stops);
        addItem(it.key(), QVariant::fromValue(gradient));
    }

    // The user's colour maps, each sampled at 256 evenly spaced positions (the last exactly 1).
    const ColorMapsList maps = QSettings().value(QStringLiteral("Imaging/CustomColorMapsList")).value<ColorMapsList>();
    if (!maps.isEmpty()) {
        arma::Col<double> positions(256);
        for (arma::uword i = 0; i < 255; ++i)
            positions[i] = double(i) / 255.0;
        positions[255] = 1.0;
        for (const ColorMap& map : maps) {
            const QVector<QColor> colours = map.colors(positions);
            QMap<double, QColor> stops;
            for (int i = 0; i < colours.size(); ++i)
                stops.insert(positions[arma::uword(i)], colours.at(i));
            QCPColorGradient gradient;
            gradient.setColorStops(stops);
            gradient.setColorInterpolation(map.ci);
            addItem(map.name, QVariant::fromValue(gradient));
        }
    }

    setItemDelegate(new GradientDelegate(this));
    if (count() > 0) takeEntryGradient(0);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &ColorGradientComboBox::takeEntryGradient);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ColorGradientComboBox::takeEntryGradient);
}

void ColorGradientComboBox::takeEntryGradient(int index)
{
    if (index < 0 || index >= count()) return;
    m_current = entryGradient(itemData(index, Qt::UserRole), itemData(index, Qt::UserRole + 1));
    update();
}

void ColorGradientComboBox::setCurrentGradient(QCPColorGradient gradient)
{
    const QMap<double, QColor> stops = gradient.colorStops();
    for (int i = 0; i < count(); ++i) {
        if (entryGradient(itemData(i, Qt::UserRole), itemData(i, Qt::UserRole + 1)).colorStops() == stops) {
            setCurrentIndex(i);
            break;
        }
    }
    m_current = gradient;
    update();
}

QImage ColorGradientComboBox::gradientImage(QCPColorGradient gradient, int height)
{
    const int levels = std::max(1, gradient.levelCount());
    height = std::max(1, height);
    QImage image(levels, height, QImage::Format_ARGB32_Premultiplied);
    QVector<double> positions(levels);
    for (int i = 0; i < levels; ++i)
        positions[i] = i;
    auto* first = reinterpret_cast<QRgb*>(image.scanLine(0));
    gradient.colorize(positions.constData(), QCPRange(0, levels - 1), first, levels);
    for (int y = 1; y < height; ++y)
        std::copy(first, first + levels, reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

void ColorGradientComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (m_current.colorStops().isEmpty()) return;
    QPainter painter(this);
    const QRect r = rect();
    painter.drawImage(QRect(r.left() + 4, r.bottom() - 4, width() - 8, 2), gradientImage(m_current, 2));
}
