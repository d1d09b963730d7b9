#pragma once

// Sessions for the data page's tests: the five Agilent exports of the outside test data, a
// hand-written laser log over the first of them, and small reference-material folders.

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <QWidget>

#include <memory>

namespace browsertest {

inline QString agilentFolder()
{
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside/agilent/csv-2015"));
}

// The five exports in the order of their acquisition.
inline QStringList agilentFiles()
{
    QStringList files;
    for (const char* name : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"})
        files << agilentFolder() + QLatin1Char('/') + QString::fromLatin1(name);
    return files;
}

// The local instant an export's "Acquired" line names (all on 29 October 2015).
inline double acquired(int hour, int minute, int second)
{
    return double(QDateTime(QDate(2015, 10, 29), QTime(hour, minute, second), Qt::LocalTime).toSecsSinceEpoch());
}

// A new session holding the given exports, imported one after another through the Agilent importer.
inline bool importAgilent(const QStringList& files = agilentFiles())
{
    static bool scanned = false;
    if (!scanned) Plugins().findPlugins();
    scanned = true;
    if (!Session().newSession()) return false;
    ostreltest::processEvents();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    for (const QString& file : files) {
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        if (!importer) return false;
        importer->setFileName(file);
        int finished = 0;
        QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
        importer->importDataAsync();
        if (!ostreltest::waitFor([&finished] { return finished > 0; }, 20000) || importer->failed()) return false;
        ostreltest::processEvents();
    }
    Session().data()->calculateTotalBeam();
    ostreltest::processEvents();
    return true;
}

struct LogSpot
{
    const char* name;
    double start; // seconds after the log's base time
    double length;
};

// A laser log in the 19-column form: one spot per entry, laser on from start to start + length.
inline QString writeLaserLog(const QString& path, double base, const QList<LogSpot>& spots)
{
    QStringList lines{QStringLiteral(
        "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
        "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um), "
        "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)")};
    auto stamp = [base](double t) {
        return QDateTime::fromMSecsSinceEpoch(qint64((base + t) * 1000.0), Qt::LocalTime)
            .toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"));
    };
    int sequence = 1;
    for (const LogSpot& spot : spots) {
        const QString name = QString::fromUtf8(spot.name);
        const int x = 1000 + 100 * sequence;
        lines << QStringLiteral("%1,%2,0,1,%3,%4,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5")
                     .arg(stamp(spot.start - 1)).arg(sequence).arg(name).arg(x);
        lines << QStringLiteral("%1,%2,0,1,,%3,2000,0,0,10,On,10,Spot,35,0,0.8,0.1,101.3,5")
                     .arg(stamp(spot.start)).arg(sequence).arg(x);
        lines << QStringLiteral("%1,%2,0,2,,%3,2000,0,0,,On,10,Spot,35,0,0.8,0.1,101.3,5")
                     .arg(stamp(spot.start + spot.length)).arg(sequence).arg(x + 50);
        lines << QStringLiteral("%1,%2,0,2,,%3,2000,0,0,10,Off,10,Spot,35,0,0.8,0.1,101.3,5")
                     .arg(stamp(spot.start + spot.length + 0.5)).arg(sequence).arg(x + 50);
        ++sequence;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return path;
}

// A reference-material file of the kind the manager loads: a name, a matrix and one value.
inline void writeReferenceMaterial(const QString& folder, const QString& name, const QString& matrix)
{
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(QStringLiteral("{\"Properties\": {\"Name\": \"%1\", \"Matrix\": \"%2\"}, \"Results\": "
                              "[{\"Name\": \"Ca\", \"Value\": 82191, \"Uncertainty\": 1000, \"Units\": \"ppm\"}]}")
                   .arg(name, matrix)
                   .toUtf8());
}

// Makes the session read its reference materials from a folder holding only those names.
inline void useReferenceMaterials(QTemporaryDir& folder, const QStringList& names)
{
    for (const QString& name : names) writeReferenceMaterial(folder.path(), name, QStringLiteral("Glass"));
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), folder.path());
    Session().RMs()->loadReferenceMaterials();
}

// Gives the widget's window the keyboard focus and the child the focus inside it.
inline bool focus(QWidget* child)
{
    QWidget* window = child->window();
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    child->setFocus(Qt::OtherFocusReason);
    return ostreltest::waitFor([child] { return child->hasFocus(); }, 2000);
}

} // namespace browsertest
