/*
 * Builds a frameless, application-modal wizard of five stacked pages and keeps the two answers the
 * caller reads afterwards: the user folder in m_path and the language in the combo box. The
 * constructor lays out the pages in index order, then fills in the defaults and connects the
 * signals last. Next goes through stepForward, which checks the folder on the paths page, and the
 * resulting page change drives updateButtons. Start accepts the dialog and the close button
 * rejects it, so the caller tells the two apart by the dialog's result.
 */
#include "widgets/firstrundialog.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "translator/translator.h"
#include "widgets/desktopservices.h"
#include "widgets/overlaybutton.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both the proposed path and the starting point of the folder chooser come from here, so the two
// agree.
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QLabel* iconLabel(int codePoint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(CUI().icon(codePoint).pixmap(56, 56));
    return label;
}

// Word wrap lets the long paragraphs break to the width of the dialog; without it a paragraph
// would ask for its full length on one line.
QLabel* textLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The visible text and the link target are separate because they differ for the mail address,
// whose target starts with "mailto:".
QLabel* linkLabel(const QString& url, const QString& shown, QWidget* parent)
{
    // Both values go in with a single arg() call; a chained second call would also replace a "%2"
    // that happened to stand inside the url.
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, shown), parent);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label does not open links itself, so linkActivated fires and the click goes through
    // desktop::showUrl. With the label as context object the connection ends when the label is
    // destroyed.
    QObject::connect(label, &QLabel::linkActivated, label, [label](const QString& link) { desktop::showUrl(QUrl(link), label); });
    return label;
}

// A page: its picture on the left, its texts on the right.
QWidget* page(const QString& objectName, QWidget* picture, const QList<QWidget*>& contents, QWidget* parent)
{
    // This widget ends up owning the picture and the contents, which is why callers may create
    // them without a parent.
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    auto* row = new QHBoxLayout(w);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->addWidget(picture, 0, Qt::AlignTop | Qt::AlignHCenter);
    pictureColumn->addStretch();
    // The row already belongs to w, so adding the column gives the picture its parent.
    row->addLayout(pictureColumn);
    auto* column = new QVBoxLayout;
    for (QWidget* c : contents) {
        // A null entry stands for a text that does not apply; the language page passes one when
        // there is no support address.
        if (!c) continue;
        c->setParent(w);
        column->addWidget(c);
    }
    column->addStretch();
    // The stretch factor gives spare width to the texts, while the picture column keeps the width
    // of its picture.
    row->addLayout(column, 1);
    return w;
}

} // namespace

// Page indexes follow the order of the addWidget calls, from 0 for the welcome to 4 for the
// resources. stepForward and updateButtons work from the page count, so a further page needs no
// change there.
FirstRunDialog::FirstRunDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("First run"));
    setWindowModality(Qt::ApplicationModal);
    resize(634, 457);
    // Set before the first show, since changing the window flags of a visible widget hides it.
    // Without a title bar the dialog needs the close button made further down.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout(this);
    // The top margin of 30 leaves a strip for the close button: offset by 5 and 20 high, it ends
    // at 25.
    outer->setContentsMargins(12, 30, 12, 12);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    // 0: welcome
    auto* welcome = new QWidget(m_pages);
    welcome->setObjectName(QStringLiteral("welcomePage"));
    {
        auto* column = new QVBoxLayout(welcome);
        auto* logo = new QLabel(welcome);
        logo->setObjectName(QStringLiteral("logoLabel"));
        logo->setAlignment(Qt::AlignCenter);
        // The picture is fitted into 200 by 100 with its proportions kept: one of 400 by 100 would
        // come out as 200 by 50.
        logo->setPixmap(QPixmap(QStringLiteral(":/images/Ostrel_logo_red_noBkg2.png"))
                            .scaled(200, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        column->addStretch();
        column->addWidget(logo);
        auto* thanks = new QLabel(tr("<h1>Thank you for installing ostrel 4!</h1>"), welcome);
        thanks->setAlignment(Qt::AlignCenter);
        column->addWidget(thanks);
        auto* more = new QLabel(tr("Just a few more things to go over..."), welcome);
        more->setAlignment(Qt::AlignCenter);
        column->addWidget(more);
        column->addStretch();
    }
    m_pages->addWidget(welcome);

    // 1: paths
    auto* chooseButton = new QPushButton(tr("Choose a folder"));
    chooseButton->setObjectName(QStringLiteral("chooseFolderButton"));
    m_pathLabel = new QLabel;
    m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
    m_pathLabel->setWordWrap(true);
    // stepForward recognises this page by the object name "pathsPage", not by its index; under
    // another name the folder check would no longer run.
    m_pages->addWidget(page(QStringLiteral("pathsPage"), iconLabel(0xF0E8, nullptr),
                            {new QLabel(tr("<h1>Paths</h1>")),
                             textLabel(tr("<html><head/><body><p>ostrel 4 ships with a number of reference material, template, "
                                          "and example files. By default, these files are located within the installation "
                                          "folder or embedded in ostrel iteself, and will be overwritten when updating ostrel. "
                                          "If you intend to modify reference materials and/or use python-based plugins, you "
                                          "should specify a folder outside the installation path to store these files. "
                                          "</p></body></html>"),
                                       nullptr),
                             chooseButton, m_pathLabel,
                             textLabel(tr("<i>* If you previously set up custom paths, those paths will be reconfigured and "
                                          "their contents copied to the above destination.</i>"),
                                       nullptr)},
                            m_pages));

    // 2: python
    auto* pythonPicture = new QLabel;
    pythonPicture->setPixmap(
        QPixmap(QStringLiteral(":/images/python.png")).scaledToHeight(64, Qt::SmoothTransformation));
    m_pages->addWidget(page(QStringLiteral("pythonPage"), pythonPicture,
                            {new QLabel(tr("<h1>Python</h1>")),
                             textLabel(tr("<html><head/><body><p>ostrel includes a built-in python interpreter that is used for "
                                          "some non-essential functionality (e.g. concordia ages) and to create sharable, "
                                          "editable plugins. However, python is a general purpose programming language and as "
                                          "such, scripts can contain malicious content capable of harming your computer or "
                                          "accessing private data. Please only use python modules from trusted sources."
                                          "</p></body></html>"),
                                       nullptr)},
                            m_pages));

    // 3: language
    m_languageBox = new QComboBox;
    m_languageBox->setObjectName(QStringLiteral("languageComboBox"));
    m_pages->addWidget(page(QStringLiteral("languagePage"), iconLabel(0xF1AB, nullptr),
                            {new QLabel(tr("<h1>Language</h1>")),
                             textLabel(tr("<html><head/><body><p><span style=\" font-weight:600;\">Some</span> parts of the "
                                          "ostrel interface have been translated into other languages. If you wish to use "
                                          "these translations please select the desired language below. This can be changed "
                                          "at any time in ostrel's preferences.</p></body></html>"),
                                       nullptr),
                             m_languageBox,
                             // Without a support address there is nobody to write to.
                             projectlinks::hasAddress(projectlinks::kSupportEmail)
                                 ? textLabel(tr("<i>If you would like to help translate ostrel into another language, "
                                                "please write to %1.</i>")
                                                 .arg(QLatin1String(projectlinks::kSupportEmail)),
                                             nullptr)
                                 : nullptr},
                            m_pages));

    // 4: resources. A resource without an address gets neither heading nor link.
    auto* resources = new QWidget;
    // A resource takes two rows, the heading and the link beneath it: the ones at row 3 have their
    // links in row 4, and rows 2 and 5 stay empty between the groups.
    auto* grid = new QGridLayout(resources);
    struct Resource
    {
        QString heading;
        const char* address;
        QString url;
        int row;
        int column;
    };
    const QString mail = QStringLiteral("mailto:%1").arg(QLatin1String(projectlinks::kSupportEmail));
    const Resource links[] = {
        {tr("<h3>Documentation</h3>"), projectlinks::kDocumentation, QLatin1String(projectlinks::kDocumentation), 0, 0},
        {tr("<h3>API</h3>"), projectlinks::kScriptingReference, QLatin1String(projectlinks::kScriptingReference), 0, 1},
        {tr("<h3>Notes</h3>"), projectlinks::kNotes, QLatin1String(projectlinks::kNotes), 3, 0},
        {tr("<h3>Forum</h3>"), projectlinks::kForum, QLatin1String(projectlinks::kForum), 3, 1},
        {tr("<h3>Support email</h3>"), projectlinks::kSupportEmail, mail, 6, 0},
    };
    bool anyLink = false;
    for (const Resource& r : links) {
        // A skipped resource leaves its cells empty; the others keep their places.
        if (!projectlinks::hasAddress(r.address)) continue;
        anyLink = true;
        grid->addWidget(new QLabel(r.heading, resources), r.row, r.column);
        grid->addWidget(linkLabel(r.url, QLatin1String(r.address), resources), r.row + 1, r.column);
    }
    // Cell 0, 0 is free in this case, as no heading was placed.
    if (!anyLink)
        grid->addWidget(textLabel(tr("The manual and the release notes are in the Help menu of the main window."), resources),
                        0, 0);
    m_pages->addWidget(page(QStringLiteral("resourcesPage"), iconLabel(0xF1CD, nullptr),
                            {new QLabel(tr("<html><head/><body><h1>Resources to be aware of...</h1></body></html>")), resources},
                            m_pages));

    // The button row.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_previousButton = new QToolButton(this);
    m_previousButton->setObjectName(QStringLiteral("previousButton"));
    m_previousButton->setText(tr("Previous"));
    m_previousButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_previousButton->setIcon(CUI().icon(0xF060));
    m_nextButton = new QPushButton(CUI().icon(0xF061), tr("Next"), this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_startButton = new QPushButton(CUI().icon(0xF135), tr("Start"), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    buttons->addWidget(m_previousButton);
    buttons->addWidget(m_nextButton);
    buttons->addWidget(m_startButton);
    outer->addLayout(buttons);

    // currentChanged is not connected yet, so updateButtons has not run. Hiding these two gives by
    // hand what updateButtons(0) would: Next alone.
    m_pages->setCurrentIndex(0);
    m_startButton->hide();
    m_previousButton->hide();

    auto* close = new OverlayButton(this, OverlayButton::TopLeft, 5, 5);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(CUI().icon(0xF00D));
    close->setFixedSize(20, 20);
    // Escape ends in reject() as well, so the caller sees the same result for both.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // This is a proposal until Next is pressed on the paths page, where stepForward creates the
    // folder.
    m_path = documentsFolder() + QStringLiteral("/ostrel");
    m_pathLabel->setText(m_path);

    const QString saved = QSettings().value(QStringLiteral("Language"), QStringLiteral("English")).toString();
    // English is the language of the program's own texts; the others are the translations that loaded.
    m_languageBox->addItem(QStringLiteral("English"));
    m_languageBox->addItems(OvTranslator().translationsMap().keys());
    // findText gives -1 for a saved language whose translation did not load, and max(0, -1) then
    // selects entry 0, English.
    m_languageBox->setCurrentIndex(
        std::max(0, m_languageBox->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive)));

    connect(m_startButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_nextButton, &QPushButton::clicked, this, &FirstRunDialog::stepForward);
    // Going back runs no folder check; the lower bound keeps the index from falling below 0.
    connect(m_previousButton, &QToolButton::clicked, this,
            [this] { m_pages->setCurrentIndex(std::max(0, m_pages->currentIndex() - 1)); });
    // The buttons follow the page shown rather than the clicks, so a page set from outside through
    // pages() updates them too.
    connect(m_pages, &QStackedWidget::currentChanged, this, &FirstRunDialog::updateButtons);
    connect(chooseButton, &QPushButton::clicked, this, &FirstRunDialog::chooseFolder);
}

// Without a current entry the answer is "English", the same default the constructor uses for a
// missing setting.
QString FirstRunDialog::language() const
{
    return m_languageBox->currentIndex() < 0 ? QStringLiteral("English") : m_languageBox->currentText();
}

// Runs for Next on whichever page is shown. The folder is checked on leaving the paths page
// forwards, and again if the user comes back and presses Next once more.
void FirstRunDialog::stepForward()
{
    if (m_pages->currentWidget()->objectName() == QLatin1String("pathsPage")) {
        // The folder has to be created before the test, or a new path would be reported although
        // it could be made. The result of mkpath is not needed: if it failed, the path is no
        // directory and the test below catches it, as it does a plain file of that name.
        QDir().mkpath(m_path);
        const QFileInfo info(m_path);
        if (!info.isDir() || !info.isWritable()) {
            const auto answer = frontdialogs::warning(
                this, tr("ostrel paths"),
                tr("The folder <i>%1</i> does not appear to be writtable.\n\nAre you sure you want to use this path?")
                    .arg(m_path),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            // Anything but Yes keeps the page. After Yes the path stays as it is, so path() may
            // name a folder that is missing or cannot be written to.
            if (answer != QMessageBox::Yes) return;
        }
    }
    // The index stops at the last page: with five pages, min(4, 4 + 1) is 4.
    m_pages->setCurrentIndex(std::min(m_pages->count() - 1, m_pages->currentIndex() + 1));
}

// With five pages, index 0 shows Next alone, 1 to 3 show Previous and Next, and 4 shows Previous
// and Start. Next and Start thus trade places and are not visible together.
void FirstRunDialog::updateButtons(int index)
{
    const int n = m_pages->count();
    m_startButton->setVisible(index == n - 1);
    m_nextButton->setVisible(index < n - 1);
    m_previousButton->setVisible(index > 0);
}

// The chosen folder is taken as it is, with no "/ostrel" added as in the default; stepForward
// tests it later.
void FirstRunDialog::chooseFolder()
{
    const QString folder = frontdialogs::getExistingDirectory(this, tr("ostrel path"), documentsFolder(),
                                                             QFileDialog::ShowDirsOnly);
    // Cancelling gives an empty string, and the former path and its label stay.
    if (folder.isEmpty()) return;
    m_path = folder;
    m_pathLabel->setText(m_path);
}
