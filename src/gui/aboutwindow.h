#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QTextBrowser;

// The Help menu's About window: which build runs (version, source revision, build date), the
// copyright notice and a browser for the licences of the components the program uses, read from
// ":/third_party_licences.txt" when the window is built.
class OstrelAboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OstrelAboutWindow(QWidget* parent = nullptr);
    ~OstrelAboutWindow() override;

    struct Dependency
    {
        QString website;
        QString text;
    };

    // Reads a licence list: "<!-- name -->" starts a component (its name joins `names`, in file
    // order, repeats included), "website: address" sets its address, any other line, trimmed and
    // ended by "<br>", adds to its text. Lines before the first header belong to the empty name.
    static QMap<QString, Dependency> parseLicences(QIODevice* device, QStringList* names);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showDependency(const QString& name);

    QLabel* m_versionLabel = nullptr;
    QLabel* m_gitRevLabel = nullptr;
    QLabel* m_buildLabel = nullptr;
    QLabel* m_copyrightLabel = nullptr;
    QComboBox* m_licenceComboBox = nullptr;
    QTextBrowser* m_textBrowser = nullptr;
    QLabel* m_websiteLabel = nullptr;
    QMap<QString, Dependency> m_dependencies;
};
