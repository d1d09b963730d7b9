#pragma once

// What the tests of the schemes' settings panels share: the hand-made session, a panel built by a
// scheme and owned by the test, its children by name, answers to the pop-ups the panels open.

#include "testenv.h"
#include "tracefixture.h"
#include "filedialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace paneltest {

// Saves a picture of the widget as <name>.png in the run's screenshot folder (ostreltest::screenshotDir).
inline void screenshot(QWidget* w, const QString& name)
{
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Runs the action on the next visible top-level widget of type T (a dialog, a message box, a pop-up)
// that the test has not answered yet, polling the event loop; gives up after the time. Waiting for
// the type, not for any modal widget, keeps a dialog that is still closing from taking the answer
// meant for the next one.
template <typename T>
void onNext(std::function<void(T*)> action, int timeoutMs = 60000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        *elapsed += 10;
        T* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w))
                if (t->isVisible() && !t->property("ostreltest_answered").toBool()) found = t;
        if (found || *elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (found) {
                found->setProperty("ostreltest_answered", true);
                action(found);
            }
        }
    });
    timer->start(10);
}

// The message box that follows: its text (and title) are kept, and it is closed with OK.
inline void answerNextMessage(std::shared_ptr<QString> text, std::shared_ptr<QString> title = nullptr)
{
    onNext<QMessageBox>([text, title](QMessageBox* box) {
        *text = box->text();
        if (title) *title = box->windowTitle();
        box->accept();
    });
}

// The file dialog that follows chooses the path (or is cancelled for an empty one); then, when
// given, the message box after it is answered.
inline void answerNextFileDialog(const QString& path, std::shared_ptr<QString> message = nullptr,
                                 std::shared_ptr<QString> title = nullptr)
{
    onNext<QFileDialog>([path, message, title](QFileDialog* dialog) {
        if (message) answerNextMessage(message, title);
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        ostreltest::typeIntoFileDialog(dialog, path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

class PanelTest : public tracetest::SchemeTest
{
protected:
    void TearDown() override
    {
        panel.reset();
        tracetest::SchemeTest::TearDown();
    }

    template <typename T>
    T* child(const char* name) const
    {
        T* w = panel->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    QTableView* table(const char* name) const { return child<QTableView>(name); }
    QSortFilterProxyModel* proxyOf(const char* name) const
    {
        return qobject_cast<QSortFilterProxyModel*>(table(name)->model());
    }
    QAbstractItemModel* sourceOf(const char* name) const { return proxyOf(name)->sourceModel(); }

    // Selects whole rows of a table (view rows).
    void selectRows(const char* name, const QList<int>& rows) const
    {
        QTableView* view = table(name);
        view->selectionModel()->clearSelection();
        for (int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The action of a child menu with that text.
    QAction* menuAction(const char* menu, const QString& text) const
    {
        auto* m = child<QMenu>(menu);
        for (QAction* a : m->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    std::unique_ptr<QWidget> panel;
};

} // namespace paneltest
