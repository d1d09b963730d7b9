/*
 * Gives tests a known set of reference materials on disk, with helpers to change and inspect it.
 * SetUp writes the JSON files first, then opens a session and points its manager at the folder, so
 * the files exist before that manager is told to read them. A test can then rewrite a file with
 * writeMaterial, wait with waitForReload and check the outcome through material or readJson. The
 * first two SetUp steps store settings that outlive the fixture object, so TearDown removes the
 * folder path again.
 */
#pragma once

// A fresh session whose reference-material folder is a temporary folder holding three materials:
// NIST610 and NIST612 (matrix "Glass") and BHVO-2 (matrix "Basalt", in the file "BHVO-2.old.json").

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "../uitesthelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

class RMFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), folder.path());
        QSettings().setValue(QStringLiteral("ostrelwarnings/changerefmatwarning"), 1);
        writeMaterial(QStringLiteral("NIST610.json"), QStringLiteral("NIST610"), QStringLiteral("Glass"),
                      {{"Si", 325800, 2300, Result::ppm}, {"Sr", 515.5, 0.5, Result::ppm}});
        writeMaterial(QStringLiteral("NIST612.json"), QStringLiteral("NIST612"), QStringLiteral("Glass"),
                      {{"Sr", 78.4, 0.2, Result::ppm}});
        writeMaterial(QStringLiteral("BHVO-2.old.json"), QStringLiteral("BHVO-2"), QStringLiteral("Basalt"),
                      {{"Ca", 8.15, 0.1, Result::wtpc}});
        ASSERT_TRUE(Session().newSession());
        // Fetched after newSession, so that it belongs to the session just opened.
        rms = Session().RMs();
        rms->changeRMFolder(folder.path());
        ostreltest::processEvents();
    }

    void TearDown() override
    {
        CUI().undoStack()->clear();
        QSettings().remove(QStringLiteral("Paths/ReferenceMaterialPath"));
        ostreltest::processEvents();
    }

    struct Value {
        const char* name;
        double value;
        double uncertainty;
        Result::Units units;
    };

    // Serialises through ReferenceMaterial::write, so the file has the layout that class itself
    // produces. The QFile closes on return, which flushes the JSON before the caller goes on.
    void writeMaterial(const QString& file, const QString& name, const QString& matrix, const QList<Value>& values)
    {
        ReferenceMaterial rm;
        rm.setProperty(QStringLiteral("Name"), name);
        rm.setProperty(QStringLiteral("Matrix"), matrix);
        rm.setProperty(QStringLiteral("Locked"), false);
        for (const Value& v : values) rm.addResult(QLatin1String(v.name), v.value, v.uncertainty, v.units, true);
        QJsonObject json;
        rm.write(json);
        QFile f(folder.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
    }

    // Waits for the manager's folder watch to reload after a file changed.
    void waitForReload()
    {
        // The lambda refers to this local flag, hence the disconnect before returning. A change
        // signalled before this call goes unnoticed.
        bool reloaded = false;
        auto c = QObject::connect(rms, &ReferenceMaterialManager::referenceMaterialsChanged, [&reloaded] { reloaded = true; });
        ostreltest::waitFor([&reloaded] { return reloaded; }, 3000);
        QObject::disconnect(c);
    }

    ReferenceMaterial* material(const QString& name) const
    {
        for (ReferenceMaterial* rm : rms->referenceMaterials())
            if (rm->name() == name) return rm;
        return nullptr;
    }

    // A file that cannot be opened, malformed JSON or a top-level array gives an empty object.
    static QJsonObject readJson(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QTemporaryDir folder;
    ReferenceMaterialManager* rms = nullptr;
};
