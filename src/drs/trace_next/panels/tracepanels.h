#pragma once

// The settings panels of the two trace-element schemes, built from one description with the few
// differences of the classic scheme, and the internal-standard operations behind their buttons.

#include "helpers/settingdeclaration.h"

#include <QMetaEnum>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class ComboBoxDelegate;
class DataReductionScheme;
class ExtRefMatExceptionsTableModel;
class QAbstractItemModel;
class QObject;
class QSortFilterProxyModel;
class QTableView;
class QWidget;
class QuantificationModelBase;

namespace TracePanels {

enum class Flavour { Next, Classic };

// How a panel reaches its scheme's settings: what the scheme declares (the words a choice offers,
// the range of a number), a key read as the scheme reads it, and a value stored into the scheme.
struct SettingsAccess
{
    SettingDeclarations declarations;
    std::function<QVariant(const QString&)> read;
    std::function<void(const QString&, const QVariant&)> store;
};

// The access of a scheme: each key read through its declaration (a held value the declaration refuses
// shows as the declared default, as the panel cannot show it), each value stored by store.
SettingsAccess declaredAccess(DataReductionScheme* scheme,
                              const std::function<void(const QString&, const QVariant&)>& store);

// The scheme-page panel. makeModel makes the scheme's internal-standards model with the given
// parent; units is the scheme's own units enumeration.
QWidget* buildSettingsPanel(DataReductionScheme* scheme, Flavour flavour, const SettingsAccess& access,
                            const QMetaEnum& units,
                            const std::function<QuantificationModelBase*(QObject* parent)>& makeModel);

// The template panel. The exceptions model and its delegate are kept by the scheme (in the two
// pointers), replacing those kept before.
QWidget* buildTemplatePanel(DataReductionScheme* scheme, Flavour flavour, const SettingsAccess& access,
                            QVariantMap* exceptions, QPointer<ExtRefMatExceptionsTableModel>* keptModel,
                            QPointer<ComboBoxDelegate>* keptDelegate);

// The source rows an operation addresses: the selected rows of the view, or every row the proxy
// shows when none is selected.
QList<int> targetRows(QTableView* view, QSortFilterProxyModel* proxy);

// The value pop-up under the button: true with the number typed when it was accepted and reads as one.
bool askValue(QWidget* button, double* value);

// "Import IS values": asks for the file, imports it into the sample groups, reports what it did and
// derives the values of the rows shown whose element was imported.
void importInternalStandardValues(QWidget* parent, QSortFilterProxyModel* proxy, QuantificationModelBase* model);

} // namespace TracePanels
