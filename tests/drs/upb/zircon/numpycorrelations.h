#pragma once

// The U-Pb schemes' error correlations computed apart from the program: numpy over the points of the
// final ratio channels in every selection (correlations.py beside this file).

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

namespace upbtest {

// Both error correlations of every selection of the session but the baselines, computed by numpy
// from the selection's points (correlations.py beside this file): name -> {"wetherill", "tw"}.
inline QJsonObject numpyCorrelations(const QString& folder)
{
    QJsonObject points;
    for (const QSharedPointer<SelectionGroup>& g : Session().data()->selectionGroups()) {
        if (g->type() == SelectionGroup::sgBaseline) continue;
        for (const QSharedPointer<Selection>& s : g->selections()) {
            QJsonObject channels;
            for (const char* name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"}) {
                QJsonArray values;
                const QSharedPointer<OstrelArray> extracted = Session().data()->timeSeries(name)->extractData(s);
                for (const double v : *extracted) values.append(std::isfinite(v) ? QJsonValue(v) : QJsonValue());
                channels.insert(QString::fromLatin1(name), values);
            }
            points.insert(s->name(), channels);
        }
    }
    QFile file(folder + QStringLiteral("/points.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(points).toJson(QJsonDocument::Compact));
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {ostreltest::sourceDir() + QStringLiteral("/tests/drs/upb/zircon/correlations.py"), file.fileName()});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace upbtest
