/*
 * Builds the About window and shows the licence text of the component picked in its combo box. The
 * constructor creates the widgets, fills in the build's details and has parseLicences turn the
 * bundled list into a map, whose names go into the box. From then on showDependency looks a picked
 * name up in that map and fills the text browser and the website link, or puts the placeholder
 * back. Closing the window also deletes it.
 */
#include "aboutwindow.h"

#include "appinfo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// This is the box's first entry, and showDependency compares the picked name with it, so both uses
// must share the constant.
const char* const kPlaceholderItem = "Select a dependency...";
const char* const kPlaceholderText = "Select a dependency to view its licence...";

QLabel* centredLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The compiler's date ("Mmm dd yyyy", the day padded with a blank) with single blanks between parts.
QString buildDate()
{
    // The date is that of this source file's last compilation; a build that does not recompile it
    // keeps the earlier date.
    return QString::fromLatin1(__DATE__).simplified();
}

} // namespace

// Child widgets get this window as parent and are deleted with it.
OstrelAboutWindow::OstrelAboutWindow(QWidget* parent)
    : QWidget(parent)
{
    // Has to come before the licence list is opened below: a ":/" path can be opened only once its
    // resource is registered.
    appinfo::registerGeneratedResources();
    setObjectName(QStringLiteral("OstrelAboutWindow"));
    resize(599, 512);
    setWindowTitle(tr("About ostrel 4"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    m_versionLabel = centredLabel("versionlabel", this);
    m_gitRevLabel = centredLabel("gitRevLabel", this);
    m_buildLabel = centredLabel("buildLabel", this);
    m_copyrightLabel = centredLabel("copyrightLabel", this);
    m_copyrightLabel->setStyleSheet(QStringLiteral("margin: 15px;"));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(2);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* textEditLabel = new QLabel(tr("ostrel makes use of the following libraries and packages:"), this);
    textEditLabel->setObjectName(QStringLiteral("textEditLabel"));
    m_licenceComboBox = new QComboBox(this);
    m_licenceComboBox->setObjectName(QStringLiteral("licenceComboBox"));
    row->addWidget(textEditLabel);
    row->addWidget(m_licenceComboBox);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_textBrowser = new QTextBrowser(this);
    m_textBrowser->setObjectName(QStringLiteral("textBrowser"));
    m_websiteLabel = new QLabel(this);
    m_websiteLabel->setObjectName(QStringLiteral("websiteLabel"));
    // The casts give the list one element type, without which the loop could not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(m_versionLabel), static_cast<QWidget*>(m_gitRevLabel),
                       static_cast<QWidget*>(m_buildLabel), static_cast<QWidget*>(m_copyrightLabel),
                       static_cast<QWidget*>(line)})
        layout->addWidget(w);
    layout->addLayout(row);
    layout->addWidget(m_textBrowser);
    layout->addWidget(m_websiteLabel);

    m_versionLabel->setText(tr("<b>Version:</b> ") + appinfo::versionText());
    m_gitRevLabel->setText(tr("<b>Git revision:</b> ") + appinfo::revision());
    m_buildLabel->setText(tr("<b>Build date:</b> %1").arg(buildDate()));
    // The year is the one in which the window is opened, not that of the build.
    m_copyrightLabel->setText(QStringLiteral("\u00a9 ") + QDate::currentDate().toString(QStringLiteral("yyyy")) +
                              QStringLiteral(" The ostrel developers<br>") +
                              tr("Written by the ostrel authors and contributors."));

    m_textBrowser->setHtml(QString::fromLatin1(kPlaceholderText));
    m_websiteLabel->setOpenExternalLinks(true);
    m_licenceComboBox->addItem(QString::fromLatin1(kPlaceholderItem));
    // textActivated is sent when the user picks an entry, not when the code adds items, so filling
    // the box below triggers nothing.
    connect(m_licenceComboBox, &QComboBox::textActivated, this,
            &OstrelAboutWindow::showDependency);

    QFile file(QStringLiteral(":/third_party_licences.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        // The names are kept apart from the map because the map sorts by key, while the box shows
        // them in file order. If the list cannot be opened, the box offers the placeholder alone.
        QStringList names;
        m_dependencies = parseLicences(&file, &names);
        m_licenceComboBox->addItems(names);
    }
}

OstrelAboutWindow::~OstrelAboutWindow() = default;

QMap<QString, OstrelAboutWindow::Dependency> OstrelAboutWindow::parseLicences(QIODevice* device, QStringList* names)
{
    // Neither pattern is anchored, so a match anywhere in a line counts, and the header is tried
    // first.
    static const QRegularExpression header(QStringLiteral("<!-- (.+) -->"));
    static const QRegularExpression website(QStringLiteral("website: (.*)"));
    QMap<QString, Dependency> entries;
    QString current;
    while (!device->atEnd()) {
        // One line as bytes, its end (LF or CR LF) dropped.
        QString line = QString::fromUtf8(device->readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QRegularExpressionMatch h = header.match(line);
        if (h.hasMatch()) {
            current = h.captured(1).trimmed();
            // The name is listed at once, but its map entry is made only by a following line. A
            // header with nothing after it can thus be picked and shows the placeholder; a
            // repeated header adds to the entry it already has.
            names->append(current);
            continue;
        }
        const QRegularExpressionMatch w = website.match(line);
        if (w.hasMatch()) {
            entries[current].website = w.captured(1);
            continue;
        }
        // A blank line becomes a bare "<br>", which keeps paragraphs apart. The text is later
        // shown as HTML, so markup in the list takes effect.
        entries[current].text += line.trimmed() + QStringLiteral("<br>");
    }
    return entries;
}

void OstrelAboutWindow::showDependency(const QString& name)
{
    const auto it = m_dependencies.constFind(name);
    if (it != m_dependencies.constEnd() && name != QLatin1String(kPlaceholderItem)) {
        m_textBrowser->setHtml(it->text);
        m_websiteLabel->setText(QStringLiteral("<b>Website:</b> <a href=\"%1\">%1</a>").arg(it->website));
    } else {
        m_textBrowser->setHtml(QString::fromLatin1(kPlaceholderText));
        // Without this the link of the component shown before would stay below the placeholder.
        m_websiteLabel->clear();
    }
}

void OstrelAboutWindow::closeEvent(QCloseEvent* event)
{
    // The window must be created with new, and pointers to it end with closing. Deletion waits for
    // the event loop, so the base class call below still has a live object.
    deleteLater();
    QWidget::closeEvent(event);
}
