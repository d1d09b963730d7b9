#pragma once

#include "ostrelui_global.h"

#include "exporter/exportconfig.h"
#include "plugins/pluginmetadata.h"

#include <QColor>
#include <QFont>
#include <QItemDelegate>
#include <QList>
#include <QMetaEnum>
#include <QStringList>
#include <QStyledItemDelegate>

Q_DECLARE_METATYPE(ExportConfig)

// The ten channel colours, in the order screens hand them out; callers keep their own copy and take
// colours from its front.
OSTREL_UI_COMMON_EXPORT QList<QColor> defaultColors();

// A colour cell: a band of the colour across the cell; a left click on an editable cell opens the
// colour dialog and writes the chosen colour.
class OSTREL_UI_COMMON_EXPORT ColorButtonDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit ColorButtonDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A combo box of fixed strings; with no strings it still writes "TotalBeam".
class OSTREL_UI_COMMON_EXPORT ComboBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    ComboBoxDelegate(QStringList items, QObject* parent);
    void updateListItems(QStringList items);
    QStringList items() const { return m_items; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QStringList m_items;
};

// A combo box of an enumeration's key names; writes the key text, never its number. A cell is as wide
// as its editor needs.
class OSTREL_UI_COMMON_EXPORT EnumDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    EnumDelegate(const QMetaEnum& metaEnum, QObject* parent);
    QStringList keys() const { return m_keys; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QMetaEnum m_metaEnum;
    QStringList m_keys;
    // The editor's width in the font it was measured in.
    mutable int m_editorWidth = -1;
    mutable QFont m_editorFont;
};

// An export favourite drawn as a card: name, dates and, on the export page, delete, edit and rename
// buttons; renaming happens in place.
class OSTREL_UI_COMMON_EXPORT ExportFavoriteDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ExportFavoriteDelegate(QObject* parent, bool showButtons);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The delete, edit and rename squares of a card in the rectangle r.
    static QRect deleteSquare(const QRect& r);
    static QRect editSquare(const QRect& r);
    static QRect renameSquare(const QRect& r);
    // The name as the card shows it in a row of rectangle r, drawn with font f.
    static QString shownName(const QString& name, const QRect& r, const QFont& f);

signals:
    void editClicked(ExportConfig config);
    void renameClicked(ExportConfig config, QModelIndex index);
    void deleteClicked(ExportConfig config);

private:
    bool m_showButtons;
};

// Internal-standard values: 0 to 10,000,000, six decimals.
class OSTREL_UI_COMMON_EXPORT ISValueDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ISValueDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Reference-material values: -10,000,000 to 10,000,000, ten decimals.
class OSTREL_UI_COMMON_EXPORT RefMatValueDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit RefMatValueDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A plug-in row of the scheme and QA/QC pages: the name, and a terminal glyph for Python plug-ins.
class OSTREL_UI_COMMON_EXPORT PluginDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PluginDelegate(QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A plug-in row of the plug-in manager: a status dot, the name and a status line.
class OSTREL_UI_COMMON_EXPORT PluginManagerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PluginManagerDelegate(QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The status line and the dot colour for a plug-in's flags; not working wins over disabled.
    static QString statusText(const OstrelPlugin::PluginMetaData& meta);
    static QColor statusColor(const OstrelPlugin::PluginMetaData& meta);
};
