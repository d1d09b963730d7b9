#pragma once

#include "ostrelui_global.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

// The results page of the main window. It also scopes the filter record that its data table, its
// filter pop-up and its options pop-up share: the proxy over the results table reads the records,
// the filter list model edits them.
class OSTREL_UI_COMMON_EXPORT ResultsWidget : public QWidget
{
    Q_OBJECT
public:
    enum FilterType { GroupFilter = 0, SelectionFilter = 1, ChannelFilter = 2, ResultFilter = 3, MetadataFilter = 4 };
    Q_ENUM(FilterType)

    // One filter of the results table: what it tests, the text it tests with, and whether it takes part.
    struct Filter
    {
        FilterType type = GroupFilter;
        QString expression;
        bool enabled = true;
    };

    explicit ResultsWidget(QWidget* parent = nullptr);
};
