#pragma once

#include "ostrelui_global.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The wizard of the very first start: thanks, the user folder, a word on Python scripts, the
// interface language and online resources. It writes no settings: the shell reads language() and
// path() after an accepted run.
class OSTREL_UI_COMMON_EXPORT FirstRunDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstRunDialog(QWidget* parent = nullptr);

    // The current entry of the language box; empty when none is current.
    QString language() const;
    QString path() const { return m_path; }

    QStackedWidget* pages() const { return m_pages; }

private:
    void stepForward();
    void updateButtons(int index);
    void chooseFolder();

    QStackedWidget* m_pages = nullptr;
    QToolButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QLabel* m_pathLabel = nullptr;
    QComboBox* m_languageBox = nullptr;
    QString m_path;
};
