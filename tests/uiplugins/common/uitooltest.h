#pragma once

// Small hand-made sessions for the UI tool plug-ins: one point per second from kT0, selections of a
// group over chosen points, and output channels whose values are constant over each selection, so
// that every result is a number the test writes down itself.

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace uitooltest {

constexpr double kT0 = 1.7e9;

// A new, empty session (the previous managers go at the next event-loop turn).
inline void freshSession()
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
}

// Index time kT0 + 0 … points - 1 seconds.
inline OstrelArray indexTime(int points)
{
    return kT0 + arma::regspace<OstrelArray>(0, points - 1);
}

inline QSharedPointer<TimeSeriesData> addChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                                 const OstrelArray& values, const QVariantMap& properties = {})
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type,
                                                          QSharedPointer<OstrelArray>::create(indexTime(int(values.n_elem))),
                                                          QSharedPointer<OstrelArray>::create(values));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        channel->setProperty(it.key().toUtf8().constData(), it.value());
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

// A selection over the points first … last (inclusive), however its ends are rounded.
inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup>& group, int first, int last,
                                              const QString& name = QString())
{
    auto s = QSharedPointer<Selection>::create(group, kT0 + first - 0.25, kT0 + last + 0.25);
    if (!name.isEmpty())
        s->setName(name);
    group->addSelection(s);
    return s;
}

// Saves the widget's picture as <name>.png in the run's screenshot folder (ostreltest::screenshotDir).
inline QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Runs `action` on the next modal widget of the class that opens (polled every 20 ms, for up to 5 s).
template <class T>
void onNextModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action]() {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Answers the next text prompt with the text.
inline void answerNextPrompt(const QString& text)
{
    onNextModal<QInputDialog>([text](QInputDialog* d) {
        d->setTextValue(text);
        d->accept();
    });
}

// Takes the text of the next message box and closes it.
inline void readNextMessage(QString* text)
{
    onNextModal<QMessageBox>([text](QMessageBox* box) {
        *text = box->text();
        box->accept();
    });
}

// Runs /usr/bin/python3 with the script text and arguments; the standard output, or "" on failure.
QString runPython(const QString& script, const QStringList& arguments = {});

} // namespace uitooltest

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
