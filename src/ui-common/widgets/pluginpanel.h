#pragma once

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLightBoxWidget;
class QSplitter;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The plug-in panel that the scheme and QA/QC pages share: on the left of a splitter, a title, a row
// of New, Import and Edit, the table of plug-ins and the chosen plug-in's description.
namespace pluginpanel {

// The object names of a panel's parts, by which the pages' tests and style sheets find them.
struct Names
{
    QString title;
    QString buttonFrame;
    QString newButton;
    QString importButton;
    QString editButton;
    QString table;
};

struct Panel
{
    QSplitter* splitter = nullptr;
    QWidget* column = nullptr;
    QVBoxLayout* layout = nullptr; // the column's: the page adds what follows the description
    QLabel* title = nullptr;
    QHBoxLayout* buttons = nullptr; // room after Edit for the page's own buttons
    QToolButton* newButton = nullptr;
    QToolButton* importButton = nullptr;
    QToolButton* editButton = nullptr;
    QTableView* table = nullptr; // one row chosen at a time
    QFrame* metadataFrame = nullptr;
    QLabel* metadataLabel = nullptr;
};

// Fills the page with the splitter and the panel's column, the first of the splitter's sides.
Panel addPanel(QWidget* page, const Names& names);

// Covers a widget with a light box showing one line of text (the label) until the page hides it.
struct LightBox
{
    QLightBoxWidget* box = nullptr;
    QLabel* label = nullptr;
};
LightBox addLightBox(QWidget* covered);

// Opens the script of the table's first chosen plug-in in the desktop's editor; a compiled plug-in
// has none, and nothing happens.
void openChosenScript(QTableView* table);

} // namespace pluginpanel
