#pragma once

#include <QSizePolicy>
#include <QString>

#include <initializer_list>

class DataManager;
class QComboBox;
class QDialog;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLightBoxWidget;
class QLineEdit;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;

// Building blocks of the data page's tabs, so that their tables, trees, searches and
// details panes look and behave alike.
namespace browserparts {

// The article the regular-expression buttons point to in their tool tips.
QString regexArticle();

// The row of tools over the two tables of the files and samples tabs: it starts with the two
// toggles that show and hide the tables, drawn as one segmented button, and a little room.
struct ToolRow
{
    QVBoxLayout* layout = nullptr; // the browser's own
    QFrame* frame = nullptr;
    QHBoxLayout* row = nullptr;
    QToolButton* first = nullptr;
    QToolButton* second = nullptr;
};
ToolRow addToolRow(QWidget* browser, const QString& firstName, const QString& secondName);
// The tool row's search field, and the toggle beside it that reads the search as a regular expression.
QLineEdit* searchField(QWidget* parent, const QString& name);
QToolButton* regexToggle(QWidget* parent);

// A group box with a bold title holding one table, whose rows keep the application's plain font.
QGroupBox* tableGroup(const QString& name, QTableView*& view, const QString& viewName, QWidget* parent);

// The groups one above the other in a vertical splitter, which never folds one away.
QSplitter* tableSplitter(QWidget* parent, std::initializer_list<QGroupBox*> groups);

// Gives the splitter the sizes stored under the setting and stores them there whenever the user
// moves it.
void keepSplitterState(QSplitter* splitter, const QString& key);

// The search text for every proxy: a regular expression or a plain text.
void applySearch(std::initializer_list<QSortFilterProxyModel*> proxies, const QString& text, bool useRegex);

// Asks the data manager to show the span of the table's chosen rows: from the earliest start
// (column 1) to the latest end (column 2), both read in the given date format. Nothing is asked
// when no row is chosen.
void zoomToChosenRows(DataManager* data, QTableView* view, const QString& dateFormat);

// The left side of the tree browsers: a row with the search field (room for the browser's own
// buttons after it) over the tree.
struct TreePane
{
    QSplitter* splitter = nullptr;
    QFrame* frame = nullptr;
    QHBoxLayout* row = nullptr;
    QLineEdit* filter = nullptr;
    QTreeView* tree = nullptr;
};
// Fills the browser with a horizontal splitter and puts the tree pane on its left.
TreePane addTreePane(QWidget* browser);
// Puts the details pane right of the tree; it takes three parts of the width to the tree's one.
void addDetailsPane(QSplitter* splitter, QWidget* pane, const QString& name, QSizePolicy::Policy policy);

// The head of a details pane: its buttons on the right of one row, a rule and a little room under
// them. Returns the pane's layout, for what follows.
QVBoxLayout* detailsHead(QWidget* pane, std::initializer_list<QToolButton*> buttons);
// Covers the pane with a light box that asks in large letters for something to be chosen.
QLightBoxWidget* promptLightBox(QWidget* pane, const QString& prompt);

// OK and Cancel at the foot of a dialog that names a selection group. OK with a blank name shows a
// tip at the name instead of closing the dialog: the data manager takes no group without a name.
void addGroupDialogButtons(QDialog* dialog, QVBoxLayout* layout, QComboBox* groupBox);

} // namespace browserparts
