#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QModelIndex>
#include <QVariant>
#include <QWidget>

class QAQCModule;
class QAQCModuleModel;
class QFrame;
class QLabel;
class QLightBoxWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QToolButton;

// The QA/QC page: the modules the plug-in manager offers, the chosen one's description, and one
// tab per module inside the page (a run of a module that has one runs it there again). The session's module list and QA/QC state follow
// the open windows, and a loaded session's state brings its modules back and runs them again.
class OSTREL_UI_COMMON_EXPORT QAQCWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QAQCWidget(QWidget* parent = nullptr);
    ~QAQCWidget() override;

    QMdiArea* mdiArea() const { return m_mdiArea; }
    QLightBoxWidget* lightBox() const { return m_lightBox; }
    QTableView* moduleTable() const { return m_table; }

public slots:
    void selectModule(const QModelIndex& index);
    void runSelectedModule();
    void newPythonModule();
    void importPythonModule();
    void editPythonModule();
    void reset();
    void restoreState(const QList<QVariant>& state);
    QList<QVariant> state();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void openModuleWindow(QAQCModule* module, const QString& title);
    // The window of the module opened under that plug-in name; null when none is open.
    QMdiSubWindow* windowOf(const QString& name) const;
    void forgetWindows();

    QAQCModuleModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_newButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QTableView* m_table = nullptr;
    QFrame* m_metadataFrame = nullptr;
    QLabel* m_metadataLabel = nullptr;
    QFrame* m_runFrame = nullptr;
    QPushButton* m_runButton = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QLightBoxWidget* m_lightBox = nullptr;
    QLabel* m_lightBoxLabel = nullptr;
};
