#pragma once

#include "ostrelui_global.h"

#include <QDialog>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class AbstractImporter;
class OstrelImportedFile;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QToolButton;

// Where the channels a time-of-flight file offers come from, and where the user's choice of them
// is kept: the settings group of the kind ("icpTOF" or "Vitesse"), read by its importer.
class OSTREL_UI_COMMON_EXPORT TOFChannelsIO
{
public:
    TOFChannelsIO(const TOFChannelsIO&) = default;
    TOFChannelsIO& operator=(const TOFChannelsIO&) = default;
    virtual ~TOFChannelsIO();

    // The channel names the file offers; with an empty path the user picks the file.
    virtual QStringList getOptions(const QString& path) = 0;
    // Stores the channels to import; an empty list means all of them.
    virtual void setOptions(const QStringList& channels);
    QString settingsPath() const { return m_settingsPath; }

protected:
    explicit TOFChannelsIO(QString settingsPath);

private:
    QString m_settingsPath;
};

class OSTREL_UI_COMMON_EXPORT ICPTOFIO : public TOFChannelsIO
{
public:
    ICPTOFIO();
    QStringList getOptions(const QString& path) override;
};

class OSTREL_UI_COMMON_EXPORT VitesseIO : public TOFChannelsIO
{
public:
    VitesseIO();
    QStringList getOptions(const QString& path) override;
};

// A window listing a file's channels with tick boxes; Save stores the ticked ones as the choice of
// the kind. Owns its channel source.
class OSTREL_UI_COMMON_EXPORT TOFChannelsWidget : public QWidget
{
    Q_OBJECT
public:
    TOFChannelsWidget(TOFChannelsIO* io, QWidget* parent = nullptr);
    ~TOFChannelsWidget() override;

    QListWidget* listWidget() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* fromFileButton() const { return m_fromFile; }
    QToolButton* toolButton() const { return m_tools; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

    // Adds the channels of the file (a file dialog when the path is empty) after those listed.
    void loadOptions(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recount();
    void setAll(bool ticked);
    void toggleSelected();
    void toggleMostAbundant();
    void toggleIrregular();
    void save();
    void retranslate();

    std::unique_ptr<TOFChannelsIO> m_io;
    QToolButton* m_fromFile = nullptr;
    QToolButton* m_tools = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

// Offers the channels of a loaded time-of-flight file that are not loaded yet and imports the
// ticked ones into the session.
class OSTREL_UI_COMMON_EXPORT TOFImportMoreDialog : public QDialog
{
    Q_OBJECT
public:
    TOFImportMoreDialog(QSharedPointer<OstrelImportedFile> file, QWidget* parent = nullptr);
    ~TOFImportMoreDialog() override;

    QListWidget* listWidget() const { return m_list; }
    QString kind() const { return m_kind; }
    QSet<QString> tickedChannels() const { return m_ticked; }
    bool hasImporter() const { return m_importer != nullptr; }

    // Imports the ticked channels: the kind's choice is set to them for the import and given back
    // its earlier value afterwards. Nothing ticked, or no importer: nothing happens. True when the
    // import ran without an error.
    bool doImport();

private:
    QString m_path;
    QString m_kind;
    QSet<QString> m_ticked;
    std::unique_ptr<AbstractImporter> m_importer;
    QListWidget* m_list = nullptr;
};
