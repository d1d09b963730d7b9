/*
 * Draws and edits the cells of the item views: colours, string and enum choices, export
 * favourites, bounded numbers and plug-in rows. The view calls paint and sizeHint to show a cell;
 * for editing it calls createEditor, then setEditorData, and setModelData on commit, while clicks
 * on painted colours and buttons arrive through editorEvent. Painting, hit testing and size hints
 * share geometry and fonts, so a change to one must be carried to the others. Helpers at the top
 * read variants and place combo boxes.
 */
#include "delegates/itemdelegates.h"

#include "commonui/commonui.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <memory>

namespace {

// Reads a value out of a variant: its own type, or whatever converts to it, else a default value.
template <typename T>
bool readValue(const QVariant& v, T* out)
{
    if (v.userType() == qMetaTypeId<T>()) {
        *out = v.value<T>();
        return true;
    }
    if (v.isValid() && v.canConvert<T>()) {
        *out = v.value<T>();
        return true;
    }
    *out = T();
    // The result tells a default value from one that was read. The favourite card's paint relies
    // on it to choose between the card and the hint text.
    return false;
}

QFont withWeight(QFont f, int weight, int pointSize = -1)
{
    // The font was passed by value, so the caller's font stays as it was. A point size of zero or
    // less keeps the present size.
    f.setWeight(weight);
    if (pointSize > 0)
        f.setPointSize(pointSize);
    return f;
}

// The icon font glyph as a pixmap-backed icon painted into a square.
void drawGlyph(QPainter* painter, const QRect& square, int code, const QVariantMap& options = QVariantMap())
{
    CUI().icon(code, options).paint(painter, square, Qt::AlignCenter);
}

// A combo-box editor over its cell: as wide as the cell, and never narrower than the box needs to show
// its longest entry whole (a narrow column would cut "greater than" to "greater tha").
void placeComboEditor(QWidget* editor, const QStyleOptionViewItem& option)
{
    QRect r = option.rect;
    // With a size hint of 110 pixels, a 60-pixel cell gets a 110-pixel editor and a 200-pixel cell
    // a 200-pixel one. Position and height remain those of the cell.
    r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    editor->setGeometry(r);
}

// A cell's colour: a variant that converts to a valid colour (a text such as "red" does; any other
// text converts to an invalid one and is not a colour).
bool cellColor(const QVariant& v, QColor* out)
{
    if (!v.isValid() || !v.canConvert<QColor>())
        return false;
    *out = v.value<QColor>();
    // On a false result here, out has already been overwritten with the invalid colour, so callers
    // must check the result before using it.
    return out->isValid();
}

} // namespace

QList<QColor> defaultColors()
{
    return {QColor(19, 127, 234), QColor(3, 206, 12),   QColor(250, 69, 51),  QColor(223, 213, 105),
            QColor(221, 84, 202), QColor(184, 51, 11),  QColor(125, 165, 192), QColor(157, 99, 243),
            QColor(88, 79, 116),  QColor(44, 172, 40)};
}

// ---- ColorButtonDelegate

ColorButtonDelegate::ColorButtonDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

void ColorButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QColor c;
    // A cell without a valid colour is left unpainted.
    if (!cellColor(index.data(Qt::DisplayRole), &c))
        return;
    const int cy = option.rect.center().y();
    // Both corner points belong to the rectangle, so the band is five pixels high: a centre at y =
    // 10 fills 8 to 12.
    painter->fillRect(QRect(QPoint(option.rect.left(), cy - 2), QPoint(option.rect.right(), cy + 2)), c);
}

QSize ColorButtonDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(16, 16);
}

bool ColorButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    QColor current;
    // The colour is read in the same test, so a release on a cell without a valid colour also goes
    // to the base class, and current is valid below this point.
    if (event->type() != QEvent::MouseButtonRelease || !cellColor(index.data(Qt::DisplayRole), &current))
        return QAbstractItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && (index.flags() & Qt::ItemIsEditable)) {
        // The dialog blocks until it is closed and returns an invalid colour when cancelled, in
        // which case the model is not touched.
        const QColor chosen = QColorDialog::getColor(current, nullptr, QStringLiteral("Colour"));
        if (chosen.isValid())
            model->setData(index, chosen, Qt::EditRole);
    }
    // The release counts as handled even when nothing was opened, as with a right click or a
    // read-only cell.
    return true;
}

// ---- ComboBoxDelegate

ComboBoxDelegate::ComboBoxDelegate(QStringList items, QObject* parent) : QItemDelegate(parent), m_items(std::move(items)) {}

void ComboBoxDelegate::updateListItems(QStringList items)
{
    // An editor that is already open keeps its old entries; setModelData deals with the
    // difference.
    m_items = std::move(items);
}

QWidget* ComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    combo->addItems(m_items);
    return combo;
}

void ComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The combo box is not editable, so a text that matches no entry leaves the selection as it
    // was.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentText(index.data(Qt::EditRole).toString());
}

void ComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    // With no strings the combo box has nothing to select, so a fixed text is written whatever the
    // cell held.
    if (m_items.isEmpty()) {
        model->setData(index, QStringLiteral("TotalBeam"), Qt::EditRole);
        return;
    }
    // The index is checked against the present list. If that was cut to two strings while the
    // editor was open, index 2 is out of range and the combo box's own text is written.
    const int i = combo->currentIndex();
    // The editor keeps the strings it was made with; the list may have been replaced since.
    const QString text = (i >= 0 && i < m_items.size()) ? m_items.at(i) : combo->currentText();
    model->setData(index, text, Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    placeComboEditor(editor, option);
}

// ---- EnumDelegate

EnumDelegate::EnumDelegate(const QMetaEnum& metaEnum, QObject* parent) : QItemDelegate(parent), m_metaEnum(metaEnum)
{
    // The keys are collected once, in the order of the meta-enum, and fill each editor made later.
    for (int i = 0; i < metaEnum.keyCount(); ++i)
        m_keys << QString::fromLatin1(metaEnum.key(i));
}

QWidget* EnumDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    combo->addItems(m_keys);
    // Commits as soon as the user picks an entry instead of waiting for the editor to close. The
    // cast is needed because createEditor is const and the signal is not. The connection ends with
    // its sender, so the lambda does not outlive the combo box it captured.
    connect(combo, &QComboBox::textActivated, this,
            [this, combo](const QString&) { emit const_cast<EnumDelegate*>(this)->commitData(combo); });
    return combo;
}

void EnumDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The display role must give the key itself, as the entries are keys. A model that shows other
    // words needs an override, as ComparatorDelegate has.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentText(index.data(Qt::DisplayRole).toString());
}

void EnumDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
}

void EnumDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    placeComboEditor(editor, option);
}

QSize EnumDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    // A column fitted to its contents leaves room for the editor: the width of an editor as the view
    // makes one, in the view's font.
    const QFont font = option.widget ? option.widget->font() : option.font;
    // Building a widget for each size hint would be costly, so the width is kept until the font
    // changes; -1 means not measured yet. It does not follow later changes to the entries.
    if (m_editorWidth < 0 || font != m_editorFont) {
        // createEditor is virtual, so a derived delegate is measured with the entries it really
        // shows. The widget has no parent, so the unique pointer must delete it.
        std::unique_ptr<QWidget> editor(createEditor(nullptr, option, index));
        // The font has to be set before the size hint is taken, since the hint depends on it.
        editor->setFont(font);
        m_editorWidth = editor->sizeHint().width();
        m_editorFont = font;
    }
    // A cell whose text needs 70 pixels and whose editor needs 120 reports 120.
    size.setWidth(std::max(size.width(), m_editorWidth));
    return size;
}

// ---- ExportFavoriteDelegate

ExportFavoriteDelegate::ExportFavoriteDelegate(QObject* parent, bool showButtons)
    : QStyledItemDelegate(parent), m_showButtons(showButtons)
{
}

QRect ExportFavoriteDelegate::deleteSquare(const QRect& r)
{
    const int cy = r.center().y();
    // The three squares are 21 pixels a side, as both corners are included, and start 30 pixels
    // apart. With the right edge at x = 400, delete covers 370 to 390, edit 340 to 360 and rename
    // 310 to 330. paint and editorEvent both use these functions, which keeps the clickable area
    // on the glyph.
    return QRect(QPoint(r.right() - 30, cy - 10), QPoint(r.right() - 10, cy + 10));
}

QRect ExportFavoriteDelegate::editSquare(const QRect& r)
{
    const int cy = r.center().y();
    return QRect(QPoint(r.right() - 60, cy - 10), QPoint(r.right() - 40, cy + 10));
}

QRect ExportFavoriteDelegate::renameSquare(const QRect& r)
{
    const int cy = r.center().y();
    return QRect(QPoint(r.right() - 90, cy - 10), QPoint(r.right() - 70, cy + 10));
}

QString ExportFavoriteDelegate::shownName(const QString& name, const QRect& r, const QFont& f)
{
    // Setting bold 16 and then normal weight gives the same font that paint draws the name with,
    // so the measured width fits the drawn text.
    const QFontMetrics n16(withWeight(withWeight(f, QFont::Bold, 16), QFont::Normal));
    // Keeps the name clear of the buttons. In a row from x = 0 to 499 the name has 389 pixels;
    // drawn from x = 5 it ends before the rename square, which starts at 409.
    const int room = r.right() - 110;
    if (n16.horizontalAdvance(name) > room)
        return n16.elidedText(name, Qt::ElideRight, room);
    return name;
}

void ExportFavoriteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFont f = painter->font();
    const QFont b16 = withWeight(f, QFont::Bold, 16);
    const QFont n16 = withWeight(b16, QFont::Normal);
    const QRect& r = option.rect;

    ExportConfig config;
    // A row whose data cannot be read as an ExportConfig shows a hint in place of a card.
    if (!readValue(index.data(Qt::DisplayRole), &config)) {
        painter->save();
        painter->setFont(b16);
        painter->drawText(r, Qt::AlignCenter, QStringLiteral("Add some favourites from the other export tabs..."));
        painter->restore();
        return;
    }

    painter->save();
    // Disabled takes precedence over the window state; an enabled row then uses the active or
    // inactive colours, so the highlight follows the window's focus.
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
        ? ((option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive)
        : QPalette::Disabled;
    QColor text = option.palette.color(group, QPalette::Text);
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(r, option.palette.brush(group, QPalette::Highlight));
        text = option.palette.color(group, QPalette::HighlightedText);
    }

    QRect nameRect = QFontMetrics(b16).boundingRect(config.name);
    nameRect.moveTopLeft(QPoint(r.left() + 5, r.top() + 3));
    painter->setFont(n16);
    painter->setPen(text);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignTop, shownName(config.name, r, f));

    const QString format = QStringLiteral("dd/MM/yyyy hh:mm");
    // The dates start one bold title line below the name. With a title spacing of 25 and a normal
    // spacing of 16, in a row at y = 0, the first date is at 28 and the second at 44.
    QRect dates(QPoint(r.left() + 5, r.top() + QFontMetrics(b16).lineSpacing() + 3), QPoint(r.left() + r.width() / 2, r.bottom()));
    painter->setFont(f);
    painter->drawText(dates, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Created: %1").arg(config.created.toString(format)));
    dates.translate(0, QFontMetrics(f).lineSpacing());
    painter->drawText(dates, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Last used: %1").arg(config.lastUsed.toString(format)));

    // The separator replaces the text pen, so it has to come after the texts are drawn.
    painter->setPen(QPen(Qt::gray, 1, Qt::SolidLine));
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    // The buttons are painted glyphs, not widgets; editorEvent recognises clicks on them.
    if (m_showButtons) {
        drawGlyph(painter, deleteSquare(r), 0xf00d);
        drawGlyph(painter, editSquare(r), 0xf044);
        drawGlyph(painter, renameSquare(r), 0xf246);
    }
    painter->restore();
}

QSize ExportFavoriteDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // "Jp" reaches both above and below the baseline, so its height stands for a full line. Two
    // date lines of 14, a title of 22 and 6 spare pixels make a row 56 high.
    const int jp = QFontMetrics(option.font).boundingRect(QStringLiteral("Jp")).height();
    const int jp16 = QFontMetrics(withWeight(option.font, QFont::Bold, 16)).boundingRect(QStringLiteral("Jp")).height();
    return QSize(base.width(), 2 * jp + jp16 + 6);
}

QWidget* ExportFavoriteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new QLineEdit(parent);
}

void ExportFavoriteDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    ExportConfig config;
    readValue(index.data(Qt::DisplayRole), &config);
    edit->setText(config.name);
    // With the whole name selected, typing replaces it at once.
    edit->selectAll();
}

void ExportFavoriteDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The model receives the plain new name, although its display role holds a whole ExportConfig,
    // so its setData must accept a string here.
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

bool ExportFavoriteDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !m_showButtons)
        return false;
    // The position and option.rect are both in the view's viewport coordinates, so they can be
    // compared directly.
    const QPoint p = static_cast<QMouseEvent*>(event)->pos();
    ExportConfig config;
    readValue(index.data(Qt::DisplayRole), &config);
    if (deleteSquare(option.rect).contains(p))
        emit deleteClicked(config);
    else if (editSquare(option.rect).contains(p))
        emit editClicked(config);
    else if (renameSquare(option.rect).contains(p))
        emit renameClicked(config, index);
    // The event is reported as unhandled even after a signal, which leaves the view free to go on
    // with its own processing.
    return false;
}

// ---- Number editors

ISValueDelegate::ISValueDelegate(QObject* parent) : QItemDelegate(parent) {}

QWidget* ISValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Creating the editor is enough: the base class moves the number between model and spin box
    // through the box's user property, its value.
    auto* spin = new QDoubleSpinBox(parent);
    // The spin box rounds to its decimals, so 0.12345678 is loaded as 0.123457 and would be
    // written back that way.
    spin->setDecimals(6);
    // Values outside the range are clamped when loaded: -5 becomes 0.
    spin->setRange(0.0, 10000000.0);
    return spin;
}

RefMatValueDelegate::RefMatValueDelegate(QObject* parent) : QItemDelegate(parent) {}

QWidget* RefMatValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setDecimals(10);
    // Negative values are kept here, unlike in ISValueDelegate.
    spin->setRange(-10000000.0, 10000000.0);
    return spin;
}

// ---- PluginDelegate

PluginDelegate::PluginDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void PluginDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::UserRole);
    // The type must match exactly, without conversion; any other data gets the standard painting
    // and a debug message.
    if (v.userType() != qMetaTypeId<OstrelPlugin::PluginMetaData>()) {
        QStyledItemDelegate::paint(painter, option, index);
        qDebug() << Q_FUNC_INFO << "Couldn't cast to PluginMetaData";
        return;
    }
    const auto meta = v.value<OstrelPlugin::PluginMetaData>();
    const QRect& r = option.rect;
    const int h = r.height();
    // The glyph is a square eight pixels smaller than the row height: a row 24 high gives one of
    // 16.
    const QRect glyph(r.right() - 4 - h, r.top() + 4, h - 8, h - 8);
    const QRect textRect(r.left() + 4, r.top() + 4, r.width() - 8 - glyph.width(), h - 8);
    painter->save();
    // A plug-in without a script path gets no glyph, but the text width is reduced by the glyph's
    // size all the same, so names are shortened alike in both kinds of row.
    if (!meta.scriptPath.isEmpty())
        drawGlyph(painter, glyph, 0xf120, {{QStringLiteral("color"), option.palette.color(QPalette::Text)}});
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(meta.name, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// ---- PluginManagerDelegate

PluginManagerDelegate::PluginManagerDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QString PluginManagerDelegate::statusText(const OstrelPlugin::PluginMetaData& meta)
{
    if (!meta.valid)
        return QStringLiteral("Installed but not working");
    if (meta.disabled)
        return QStringLiteral("Disabled");
    return QStringLiteral("Installed and working");
}

QColor PluginManagerDelegate::statusColor(const OstrelPlugin::PluginMetaData& meta)
{
    // The tests must keep the order used in statusText, or the dot would contradict the line
    // beside it.
    if (!meta.valid)
        return QColor(Qt::red);
    return meta.disabled ? QColor(Qt::gray) : QColor(Qt::green);
}

void PluginManagerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::UserRole);
    if (v.userType() != qMetaTypeId<OstrelPlugin::PluginMetaData>()) {
        QStyledItemDelegate::paint(painter, option, index);
        qDebug() << Q_FUNC_INFO << "Couldn't cast to PluginMetaData";
        return;
    }
    const auto meta = v.value<OstrelPlugin::PluginMetaData>();
    const QRect& r = option.rect;
    const int w = r.width();
    const int h = r.height();
    const QPalette palette = CUI().palette();

    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, palette.color(QPalette::Active, QPalette::Highlight));

    // The dot's square keeps 12 pixels above and below, so a row 48 high gives a dot of 24.
    const QRect s(r.left() + 4, r.top() + 12, h - 24, h - 24);
    drawGlyph(painter, s, 0xf111, {{QStringLiteral("color"), statusColor(meta)}});

    const QFont title = withWeight(option.font, QFont::Bold, 14);
    const QFontMetrics titleMetrics(title);
    // For a row 300 wide and 48 high at x = 0, the dot covers 4 to 27 and the title runs from 35
    // to 298, 264 pixels in all.
    const QRect titleRect(s.right() + 8, r.top() + 4, w - 12 - s.width(), titleMetrics.lineSpacing());
    painter->setFont(title);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(meta.name, Qt::ElideRight, titleRect.width()));

    const QFont status = withWeight(title, QFont::Normal, 10);
    const int line = QFontMetrics(status).lineSpacing();
    painter->setFont(status);
    painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
    // The status line is placed from the bottom edge and the title from the top, so extra row
    // height opens a gap between them.
    painter->drawText(QRect(s.right() + 8, r.bottom() - 4 - line, w - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                      statusText(meta));
    painter->restore();
}

QSize PluginManagerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The sizes 14 and 10 must match those in paint. The factor of 1.2 adds room around the lines:
    // spacings of 22 and 15 give 44.4, cut to 44.
    const int title = QFontMetrics(withWeight(option.font, QFont::Bold, 14)).lineSpacing();
    const int status = QFontMetrics(withWeight(option.font, QFont::Normal, 10)).lineSpacing();
    return QSize(base.width(), static_cast<int>((title + status) * 1.2));
}
