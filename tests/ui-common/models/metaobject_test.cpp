// The meta-object interface of the item models: each class's own signals, slots and invokable
// methods, in declaration order, with their argument types, as pages, connections and scripts reach
// them by name.

#include "models/abstractmetadatamodel.h"
#include "models/ascriteriamodel.h"
#include "models/channellistmodel.h"
#include "models/channelpropertiestablemodel.h"
#include "models/channeltreemodel.h"
#include "models/colormapsmodel.h"
#include "models/exportfavoritesmodel.h"
#include "models/filestablemodel.h"
#include "models/invertablesortfilterproxymodel.h"
#include "models/laserlogsamplesmodel.h"
#include "models/logtablemodel.h"
#include "models/ostrelarraytablemodel.h"
#include "models/pluginlistmodel.h"
#include "models/qaqcmodulemodel.h"
#include "models/referencematerialmodels.h"
#include "models/referencematerialtreemodel.h"
#include "models/resultsfilterstablemodel.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "models/samplemetadatamodel.h"
#include "models/selectiongrouppropertiesmodel.h"
#include "models/selectiongroupstatsmodels.h"
#include "models/selectiongrouptablemodel.h"
#include "models/selectionlistmodel.h"
#include "models/selectionpropertiesmodel.h"
#include "models/selectiontreemodel.h"
#include "proxies/filterproxymodels.h"
#include "records/autoselectcriterion.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

// One row of expectations for a class: the meta object to inspect and what it has to report. The
// base is the direct superclass only, so a class slipped in between a model and its Qt base makes
// the row fail.
struct Interface
{
    // The address of a static meta object, which exists without an instance. The table can
    // therefore name classes whose construction would need a session or data.
    const QMetaObject* meta;
    const char* className;
    const char* base;
    // An empty list is an expectation too: the class may add no signal, slot or invokable method
    // of its own.
    QStringList methods; // "signal:" or "slot:" or "method:" followed by the signature
};

// Returns the methods a class adds itself, in index order. methodOffset() counts the inherited
// ones and methodCount() includes them, so an offset of 30 and a count of 32 would yield the
// methods 30 and 31.
QStringList ownMethods(const QMetaObject* meta)
{
    QStringList list;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Whatever is neither signal nor slot is labelled "method:", which is how invokable
        // functions such as get(int) come out. Signals are numbered before slots and slots before
        // invokable methods, so the expected lists keep that grouping.
        const char* kind = m.methodType() == QMetaMethod::Signal ? "signal:" : m.methodType() == QMetaMethod::Slot ? "slot:" : "method:";
        // The signature is the normalized one: no spaces, and a const reference argument is
        // reduced to its plain type, so `const QString&` reads QString. Type names stay as the
        // declaration spells them, so another spelling of the same type changes the text.
        list << QString::fromLatin1(kind) + QString::fromLatin1(m.methodSignature());
    }
    return list;
}

TEST(ModelMetaObjects, EachClassDeclaresItsOwnInterfaceInOrder)
{
    // A slot with a default argument is recorded once per way to call it, hence both
    // setCheckable(bool) and setCheckable(). A slot that a subclass declares again counts as its
    // own as well, which is why selectSample(int) is listed for AbstractMetadataModel and again
    // for the two models based on it.
    const QList<Interface> table{
        {&AbstractMetadataModel::staticMetaObject, "AbstractMetadataModel", "QAbstractTableModel",
         {"slot:resetModel()", "slot:refreshData()", "slot:deselectSample(int)", "slot:selectSample(int)", "slot:setCheckable(bool)",
          "slot:setCheckable()", "slot:checkable()"}},
        {&LaserLogSamplesModel::staticMetaObject, "LaserLogSamplesModel", "AbstractMetadataModel",
         {"slot:deselectSample(int)", "slot:selectSample(int)", "slot:showFullPath(bool)"}},
        {&SampleMetadataModel::staticMetaObject, "SampleMetadataModel", "AbstractMetadataModel",
         {"slot:showFullPath(bool)", "slot:deselectSample(int)", "slot:selectSample(int)"}},
        {&ASCriteriaModel::staticMetaObject, "ASCriteriaModel", "QAbstractTableModel", {"slot:resetModel()", "slot:criteriaAsVariantList()"}},
        {&AutoselectCriterion::staticMetaObject, "AutoselectCriterion", "QObject", {}},
        {&ASMatchesModel::staticMetaObject, "ASMatchesModel", "QAbstractTableModel",
         {"slot:resetModel()", "slot:selectAll()", "slot:selectNone()"}},
        {&ChannelListModel::staticMetaObject, "ChannelListModel", "QAbstractListModel",
         {"slot:resetModel()", "slot:refreshData()", "method:get(int)"}},
        {&ChannelPropertiesTableModel::staticMetaObject, "ChannelPropertiesTableModel", "QAbstractTableModel", {"slot:updateProperties()"}},
        {&ChannelTreeModel::staticMetaObject, "ChannelTreeModel", "QAbstractItemModel",
         {"slot:refresh()", "slot:refreshChannel(QString)", "slot:deleteChannel(QString)", "slot:createChannel(QString)",
          "slot:setFilter(QString)"}},
        {&ColorMapsModel::staticMetaObject, "ColorMapsModel", "QAbstractListModel", {}},
        {&ExportFavoritesModel::staticMetaObject, "ExportFavoritesModel", "QAbstractListModel",
         {"slot:updateFavorites()", "slot:appendConfig(ExportConfig)", "slot:deleteConfig(ExportConfig)", "slot:updateConfig(ExportConfig)"}},
        {&FilesTableModel::staticMetaObject, "FilesTableModel", "QAbstractTableModel",
         {"slot:refreshData()", "slot:resetModel()", "slot:addFile(QSharedPointer<OstrelImportedFile>,int)",
          "slot:removeFile(QSharedPointer<OstrelImportedFile>,int)"}},
        {&InvertableSortFilterProxyModel::staticMetaObject, "InvertableSortFilterProxyModel", "QSortFilterProxyModel", {}},
        {&OstrelArrayTableModel::staticMetaObject, "OstrelArrayTableModel", "QAbstractTableModel", {}},
        {&LogTableModel::staticMetaObject, "LogTableModel", "QAbstractTableModel",
         {"slot:refresh()", "slot:updateEntry(QSharedPointer<LogEntry>)"}},
        {&LogTableProxyModel::staticMetaObject, "LogTableProxyModel", "QSortFilterProxyModel", {}},
        {&PluginListModel::staticMetaObject, "PluginListModel", "QAbstractListModel", {}},
        {&QAQCModuleModel::staticMetaObject, "QAQCModuleModel", "QAbstractListModel", {"slot:resetModel()"}},
        {&ReferenceMaterialTableModel::staticMetaObject, "ReferenceMaterialTableModel", "QAbstractTableModel", {}},
        {&ReferenceMaterialTreeModel::staticMetaObject, "ReferenceMaterialTreeModel", "QAbstractItemModel",
         {"slot:refresh()", "slot:setFilter(QString)"}},
        {&RefMatMetaTableModel::staticMetaObject, "RefMatMetaTableModel", "QAbstractTableModel", {}},
        {&ResultsFiltersTableModel::staticMetaObject, "ResultsFiltersTableModel", "QAbstractTableModel", {"slot:resetModel()"}},
        {&ResultsProxyModel::staticMetaObject, "ResultsProxyModel", "QSortFilterProxyModel", {}},
        {&ResultsTableModel::staticMetaObject, "ResultsTableModel", "QAbstractTableModel", {"slot:resetModel()"}},
        {&SelectionGroupStatsTableModel::staticMetaObject, "SelectionGroupStatsTableModel", "QAbstractTableModel",
         {"signal:selectedGroupsChanged()", "signal:timeSeriesChanged()", "signal:statsChanged()",
          "slot:setTimeSeries(QSharedPointer<TimeSeriesData>)", "slot:setTimeSeries(QString)", "slot:randomizeColors()", "slot:refresh()"}},
        {&SelectionGroupXYTableModel::staticMetaObject, "SelectionGroupXYTableModel", "QAbstractTableModel",
         {"signal:selectedGroupsChanged()",
          "signal:timeSeriesChanged(QSharedPointer<TimeSeriesData>,QSharedPointer<TimeSeriesData>)", "signal:statsChanged()",
          "slot:setXTimeSeries(QString)", "slot:setYTimeSeries(QString)", "slot:randomizeColors()", "slot:refresh()"}},
        {&SelectionGroupListModel::staticMetaObject, "SelectionGroupListModel", "QAbstractListModel", {"slot:refresh()", "method:get(int)"}},
        {&SelectionGroupPropertiesModel::staticMetaObject, "SelectionGroupPropertiesModel", "QAbstractTableModel", {}},
        {&SelectionGroupTableModel::staticMetaObject, "SelectionGroupTableModel", "QAbstractTableModel", {"slot:updateSortedGroups()"}},
        {&SelectionListModel::staticMetaObject, "SelectionListModel", "QAbstractListModel", {"slot:setGroup(QSharedPointer<SelectionGroup>)"}},
        {&SelectionListProxyModel::staticMetaObject, "SelectionListProxyModel", "QSortFilterProxyModel", {}},
        {&SelectionPropertiesModel::staticMetaObject, "SelectionPropertiesModel", "QAbstractTableModel", {}},
        {&SelectionTreeModel::staticMetaObject, "SelectionTreeModel", "QAbstractItemModel", {"slot:refresh()", "slot:reset()"}},
    };
    for (const Interface& c : table) {
        EXPECT_STREQ(c.meta->className(), c.className);
        // Fatal, unlike the other checks, because the next line dereferences the superclass.
        ASSERT_NE(c.meta->superClass(), nullptr);
        EXPECT_STREQ(c.meta->superClass()->className(), c.base) << c.className;
        // The lists are compared element by element, so a missing, added or reordered method
        // fails, and the class name in the message tells which row it was.
        EXPECT_EQ(ownMethods(c.meta), c.methods) << c.className;
    }

    // The criterion's properties and its enumeration.
    const QMetaObject& criterion = AutoselectCriterion::staticMetaObject;
    // Starting at propertyOffset() leaves out what QObject contributes, such as objectName. The
    // order is part of the expectation.
    QStringList properties;
    for (int i = criterion.propertyOffset(); i < criterion.propertyCount(); ++i) properties << criterion.property(i).name();
    EXPECT_EQ(properties, (QStringList{"channelName", "comparator", "firstValue", "secondValue", "enabled"}));
    // An unknown name gives index -1 and with it an invalid enumeration without keys. The
    // comparison below then fails on an empty list instead of crashing.
    const QMetaEnum comparator = criterion.enumerator(criterion.indexOfEnumerator("Comparator"));
    QStringList keys;
    // Each key is joined with its number, for example "InRange=2", so inserting or reordering
    // enumerators is noticed even when all the names survive.
    for (int i = 0; i < comparator.keyCount(); ++i) keys << QString("%1=%2").arg(comparator.key(i)).arg(comparator.value(i));
    EXPECT_EQ(keys, (QStringList{"GreaterThan=0", "LessThan=1", "InRange=2", "NotInRange=3", "EqualTo=4", "NotEqualTo=5"}));

    // The results page's filter types travel in variants under their registered name.
    QList<ResultsWidget::Filter*> none;
    // QMetaType::type() finds a name only after it has been registered, and the model is built
    // before the lookup. The filter list is declared ahead of the model that holds its address, so
    // it is destroyed after it.
    ResultsFiltersTableModel filters(&none);
    EXPECT_NE(QMetaType::type("ResultsWidget::FilterType"), int(QMetaType::UnknownType));
    const QMetaObject& page = ResultsWidget::staticMetaObject;
    // indexOfEnumerator() gives -1 for a name the meta object doesn't know; 0 or more means the
    // enumeration can be looked up by name.
    EXPECT_GE(page.indexOfEnumerator("FilterType"), 0);
}

} // namespace
