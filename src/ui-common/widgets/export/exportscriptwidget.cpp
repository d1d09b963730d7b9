/*
 * Turns the choice between a script file and typed code into a configuration, and a configuration
 * back into the controls. The source box drives the page stack, and its entries carry their
 * untranslated words as item data, so what is stored does not depend on the language shown. Both
 * send slots take the same path: collect the controls, resolve the code that the configuration
 * would run, record it as confirmed, then emit the signal. Resolving and source matching are
 * static or free functions, so they work on a configuration without a tab.
 */
#include "widgets/export/exportscriptwidget.h"

#include "commonui/codeconfirmation.h"
#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "editors/scriptsourcepages.h"
#include "widgets/desktopservices.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kSource = QStringLiteral("Code Source");
const QString kFilePath = QStringLiteral("File Path");
const QString kCode = QStringLiteral("Code");
const char* const kSourceTexts[] = {QT_TRANSLATE_NOOP("ExportScriptWidget", "File"),
                                    QT_TRANSLATE_NOOP("ExportScriptWidget", "Code")};
// Script files larger than this are not read to be shown or remembered.
const qint64 kMaxScriptBytes = 16 * 1024 * 1024;

// Compares with the untranslated word and with its translation in the current language, and
// returns the position in the source box: "Code" gives 1. A word stored in some other language
// matches neither and gives -1.
int sourceIndex(const QString& text)
{
    for (int i = 0; i < 2; ++i) {
        if (text == QLatin1String(kSourceTexts[i]) ||
            text == QCoreApplication::translate("ExportScriptWidget", kSourceTexts[i]))
            return i;
    }
    return -1;
}

} // namespace

ExportScriptWidget::ExportScriptWidget(QWidget* parent) : QWidget(parent)
{
    // Registered by name so that signals carrying a configuration by value can also be delivered
    // through queued connections.
    qRegisterMetaType<ExportConfig>("ExportConfig");
    buildForm();
    m_favButton->setIcon(CUI().icon(0xF005));
    m_exportButton->setIcon(CUI().icon(0xF0C7));
    m_fileButton->setIcon(CUI().icon(0xF07B));
    m_editButton->setIcon(CUI().icon(0xF044));
    m_favButton->setToolTip(tr("Add to Export Favourites"));
    m_exportButton->setProperty("ostrel_type", QStringLiteral("BigButton"));
    new PythonSyntaxHighlighter(m_codeEdit->document());

    // The entries were added before this connection existed, so the box's first index change never
    // reached the stack; the constructor therefore selects page 0 itself at the end. Pages and
    // entries must keep the same order.
    connect(m_sourceBox, qOverload<int>(&QComboBox::currentIndexChanged), m_stack, &QStackedWidget::setCurrentIndex);
    connect(m_fileButton, &QToolButton::clicked, this, &ExportScriptWidget::browse);
    connect(m_editButton, &QToolButton::clicked, this,
            [this] { desktop::showUrl(QUrl::fromLocalFile(m_fileEdit->text()), this); });
    connect(m_exportButton, &QPushButton::clicked, this, &ExportScriptWidget::sendExportInfo);
    connect(m_favButton, &QPushButton::clicked, this, &ExportScriptWidget::sendFavouriteInfo);
    m_stack->setCurrentIndex(0);
}

ExportScriptWidget::~ExportScriptWidget() = default;

void ExportScriptWidget::buildForm()
{
    setObjectName(QStringLiteral("ExportScriptWidget"));
    resize(667, 664);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->setSpacing(4);
    buttons->addStretch();
    m_favButton = new QPushButton(this);
    m_favButton->setObjectName(QStringLiteral("favButton"));
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    buttons->addWidget(m_favButton);
    buttons->addWidget(m_exportButton);
    outer->addLayout(buttons);
    outer->addSpacing(10);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->setObjectName(QStringLiteral("horizontalLayout"));
    sourceRow->addStretch();
    m_sourceLabel = new QLabel(this);
    m_sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName(QStringLiteral("sourceComboBox"));
    // The entries start without a shown text and get it from retranslate(); the untranslated word
    // goes in as item data, which is what configForScript() stores.
    for (const char* t : kSourceTexts) m_sourceBox->addItem(QString(), QLatin1String(t));
    sourceRow->addWidget(m_sourceLabel);
    sourceRow->addWidget(m_sourceBox);
    sourceRow->addStretch();
    outer->addLayout(sourceRow);
    outer->addSpacing(10);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    // This helper goes out of scope with the method, so its pointers are copied into the members
    // that the rest of the class uses.
    const ScriptSourcePages pages(this);
    m_stack = pages.stack;
    m_fileLabel = pages.fileLabel;
    m_fileEdit = pages.fileEdit;
    m_fileButton = pages.fileButton;
    m_editButton = pages.editButton;
    m_codeEdit = pages.codeEdit;
    pages.fileForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    pages.fileForm->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_fileEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    outer->addWidget(m_stack);

    // Has to come last: it writes to labels, buttons and box entries that must all exist by now.
    retranslate();
}

void ExportScriptWidget::retranslate()
{
    m_exportButton->setText(tr("Export"));
    m_sourceLabel->setText(tr("Code source: "));
    for (int i = 0; i < m_sourceBox->count(); ++i) m_sourceBox->setItemText(i, tr(kSourceTexts[i]));
    m_fileLabel->setText(tr("Source file:"));
    m_fileButton->setText(tr("..."));
    m_fileButton->setToolTip(tr("Open existing python script"));
    m_editButton->setText(tr("..."));
    m_editButton->setToolTip(tr("Edit existing python script"));
}

void ExportScriptWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        m_favButton->setToolTip(tr("Add this export configuration to Favourites"));
    }
    QWidget::changeEvent(event);
}

void ExportScriptWidget::browse()
{
    const QString path =
        frontdialogs::getOpenFileName(nullptr, tr("Python Action"), QDir::homePath(), QStringLiteral("*.py"));
    // A cancelled dialog gives an empty path, and the field then keeps what it had.
    if (!path.isEmpty()) m_fileEdit->setText(path);
}

// Path and typed code are both stored whichever source is chosen, so a favourite that runs a file
// still brings back the typed code when it is edited.
ExportConfig ExportScriptWidget::configForScript()
{
    ExportConfig config;
    config.name = QStringLiteral("MyConfig");
    config.type = 2;
    config.lastUsed = QDateTime::currentDateTime();
    config.created = config.lastUsed;
    // The untranslated entry: a favourite made in one language runs the same source in another.
    config.config.insert(kSource, m_sourceBox->currentData().toString());
    config.config.insert(kFilePath, m_fileEdit->text());
    config.config.insert(kCode, m_codeEdit->toPlainText());
    return config;
}

void ExportScriptWidget::setupFromConfig(ExportConfig config)
{
    const int index = sourceIndex(config.config.value(kSource).toString());
    // An unknown source leaves the box as it was, while path and code are replaced in any case, by
    // empty text where the configuration has none.
    if (index >= 0) m_sourceBox->setCurrentIndex(index);
    m_fileEdit->setText(config.config.value(kFilePath).toString());
    m_codeEdit->setPlainText(config.config.value(kCode).toString());
}

bool ExportScriptWidget::runsFile(const ExportConfig& config)
{
    // A missing or unknown source gives -1, not 0, so such a configuration counts as typed code.
    return sourceIndex(config.config.value(kSource).toString()) == 0;
}

bool ExportScriptWidget::scriptOf(const ExportConfig& config, QString* origin, QString* code)
{
    // Typed scripts share one fixed origin and are told apart by their code alone. This branch
    // succeeds even when the code is empty.
    if (!runsFile(config)) {
        *origin = QStringLiteral("export script");
        *code = config.config.value(kCode).toString();
        return true;
    }
    const QString path = config.config.value(kFilePath).toString();
    QFile file(path);
    // The size is tested before reading, so a huge file is never loaded: 16777216 bytes pass, one
    // more does not. A missing file reports size 0 and fails at open(). On failure neither output
    // is written.
    if (path.isEmpty() || file.size() > kMaxScriptBytes || !file.open(QIODevice::ReadOnly)) return false;
    *origin = QFileInfo(path).absoluteFilePath();
    *code = QString::fromUtf8(file.readAll());
    return true;
}

void ExportScriptWidget::rememberAsConfirmed(const ExportConfig& config)
{
    QString origin, code;
    // An unreadable script file is simply not recorded; the calling slot emits its signal all the
    // same.
    if (scriptOf(config, &origin, &code)) CodeConfirmation::markConfirmed(origin, code);
}

void ExportScriptWidget::sendExportInfo()
{
    const ExportConfig config = configForScript();
    // Recorded before the signal, because with a direct connection the receiver asks for
    // confirmation while the emit is still running.
    rememberAsConfirmed(config);
    emit exportClicked(config);
}

void ExportScriptWidget::sendFavouriteInfo()
{
    const ExportConfig config = configForScript();
    // A favourite runs later from its stored configuration, so the code it holds, or the file's
    // content at this moment, is recorded now.
    rememberAsConfirmed(config);
    emit makeFavourite(config);
}
