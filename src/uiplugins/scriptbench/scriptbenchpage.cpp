#include "scriptbenchpage.h"

#include "pythonobjectmodel.h"
#include "workspaceedit.h"

#include "editors/editorfonts.h"
#include "editors/pythoncompleter.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "python/pythonheaders.h"

#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QWidget* titled(const QString& title, QWidget* content, const char* layoutName)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title));
    layout->addWidget(content);
    return box;
}

QFont paneFont()
{
    const QVariant stored = QSettings().value(QStringLiteral("PythonEditor/Font"));
    if (!stored.isValid())
        return editorfonts::fixedPitchFont();
    if (stored.userType() == QMetaType::QFont)
        return stored.value<QFont>();
    QFont font;
    if (stored.canConvert<QString>() && font.fromString(stored.toString()))
        return font;
    return QFont();
}

// Fixed documentation texts of the program's own Python types.
QString fixedDocumentation(const QString& typeName)
{
    static const QMap<QString, QString> texts{
        {QStringLiteral("OstrelPythonInterface"), QStringLiteral("This is the documentation for OstrelPythonInterface.")},
        {QStringLiteral("Log"), QStringLiteral("This is the documentation for Log.")},
        {QStringLiteral("SelectionGroupPyInterface"), QStringLiteral("This is the documentation for SelectionGroup.")},
        {QStringLiteral("SelectionPyInterface"), QStringLiteral("This is the documentation for Selection.")},
        {QStringLiteral("TimeSeriesDataPyInterface"), QStringLiteral("This is the documentation for TimeSeriesData.")},
        {QStringLiteral("Result"), QStringLiteral("This is the documentation for Result.")},
    };
    return texts.value(typeName);
}

QString pyText(PyObject* object)
{
    if (!object || object == Py_None)
        return QString();
    PyObject* s = PyObject_Str(object);
    if (!s) {
        PyErr_Clear();
        return QString();
    }
    const char* utf8 = PyUnicode_AsUTF8(s);
    QString text = utf8 ? QString::fromUtf8(utf8) : QString();
    if (!utf8)
        PyErr_Clear();
    Py_DECREF(s);
    return text;
}

} // namespace

ScriptbenchPage::ScriptbenchPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ScriptbenchPage"));
    resize(788, 657);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_4"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    auto* codeSplitter = new QSplitter(Qt::Vertical);
    codeSplitter->setObjectName(QStringLiteral("codeSplitter"));
    m_codeEdit = new WorkspaceEdit;
    m_codeEdit->setObjectName(QStringLiteral("codeEdit"));
    m_codeEdit->setTabStopDistance(20);
    m_outputEdit = new QTextEdit;
    m_outputEdit->setObjectName(QStringLiteral("outputEdit"));
    m_outputEdit->setReadOnly(true);
    m_outputEdit->setUndoRedoEnabled(false);
    m_outputEdit->setTabStopDistance(20);
    m_outputEdit->setDocumentTitle(tr("Output"));
    codeSplitter->addWidget(m_codeEdit);
    codeSplitter->addWidget(titled(tr("Output"), m_outputEdit, "verticalLayout"));

    auto* infoSplitter = new QSplitter(Qt::Vertical);
    infoSplitter->setObjectName(QStringLiteral("infoSplitter"));
    m_objectTree = new QTreeView;
    m_objectTree->setObjectName(QStringLiteral("objectTree"));
    infoSplitter->addWidget(titled(tr("Object tree"), m_objectTree, "verticalLayout_3"));
    m_tabWidget = new QTabWidget;
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_helpTextEdit = new QTextEdit;
    m_helpTextEdit->setObjectName(QStringLiteral("helpTextEdit"));
    m_helpTextEdit->setReadOnly(true);
    m_dataTextEdit = new QTextEdit;
    m_dataTextEdit->setObjectName(QStringLiteral("dataTextEdit"));
    m_dataTextEdit->setReadOnly(true);
    for (auto [edit, name, title] : {std::make_tuple(m_helpTextEdit, "docTab", tr("Documentation")),
                                     std::make_tuple(m_dataTextEdit, "valueTab", tr("Data"))}) {
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromLatin1(name));
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(3, 3, 3, 3);
        tabLayout->addWidget(edit);
        m_tabWidget->addTab(tab, title);
    }
    m_tabWidget->setCurrentIndex(0);
    infoSplitter->addWidget(m_tabWidget);
    mainSplitter->addWidget(codeSplitter);
    mainSplitter->addWidget(infoSplitter);
    layout->addWidget(mainSplitter);

    makeModule();
    m_highlighter = new PythonSyntaxHighlighter(m_codeEdit->document());
    attachCompleter();
    mainSplitter->setSizes({1000, 200});
    codeSplitter->setSizes({1000, 200});

    m_model = new PythonObjectModel(m_module, this);
    m_objectTree->setModel(m_model);
    connect(m_objectTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ScriptbenchPage::showObjectDetails);
    m_objectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_objectTree, &QWidget::customContextMenuRequested, this, &ScriptbenchPage::displayObjectTreeContextMenu);
}

ScriptbenchPage::~ScriptbenchPage()
{
    // The tree's items hold references into the module: they go first.
    delete m_model;
    m_model = nullptr;
}

void ScriptbenchPage::makeModule()
{
    m_module = OvPy().createUniqueModule();
    m_data = std::make_unique<OstrelPythonInterface>();
    if (m_module) {
        m_module.addObject(QStringLiteral("data"), m_data.get());
        m_module.addObject(QStringLiteral("OvLog"), &OvLog());
    }
    OvPy().addSysPath(QStringLiteral(":/lib"));
}

void ScriptbenchPage::attachCompleter()
{
    PythonCompleter* previous = m_completer;
    m_completer = new PythonCompleter(m_codeEdit, m_module);
    m_codeEdit->setCompleter(m_completer);
    delete previous;
}

QString ScriptbenchPage::code() const
{
    return m_codeEdit->toPlainText();
}

void ScriptbenchPage::setCode(const QString& code)
{
    m_codeEdit->setPlainText(code);
    // Text put in from outside the editor is not on disk either.
    m_codeEdit->document()->setModified(true);
}

bool ScriptbenchPage::isModified() const
{
    return m_codeEdit->document()->isModified();
}

void ScriptbenchPage::setModified(bool modified)
{
    m_codeEdit->document()->setModified(modified);
}

void ScriptbenchPage::clearOutput()
{
    m_outputEdit->clear();
}

void ScriptbenchPage::resetWorkspace()
{
    std::unique_ptr<OstrelPythonInterface> previousData = std::move(m_data);
    makeModule();
    m_model->setModule(m_module);
    m_model->refresh();
    // Completion follows the new namespace.
    attachCompleter();
    m_helpTextEdit->clear();
    m_dataTextEdit->clear();
}

void ScriptbenchPage::highlightError(QString, QString errorValue, QString errorTraceback)
{
    static const QRegularExpression lineOf(QStringLiteral("line (\\d+),"));
    // A syntax error comes without a traceback; its value names the line: "... (<string>, line 3)".
    static const QRegularExpression syntaxLine(QStringLiteral("line (\\d+)\\)"));
    QRegularExpressionMatch match = lineOf.match(errorTraceback);
    if (!match.hasMatch() && errorTraceback.trimmed().isEmpty())
        match = syntaxLine.match(errorValue);
    if (!match.hasMatch())
        return;
    const int line = match.captured(1).toInt();
    qDebug() << "The error was at line #" << line;
    m_codeEdit->setErrorLine(line - 1);
    m_codeEdit->highlightErrorLine();
}

void ScriptbenchPage::showObjectDetails(const QItemSelection& selected, const QItemSelection&)
{
    if (selected.isEmpty()) {
        m_helpTextEdit->setPlainText(tr("Select an item in the object tree to display its Python doc string."));
        m_dataTextEdit->setPlainText(tr("Select an item in the object tree to display its value."));
        return;
    }
    PythonObjectItem* item = m_model->item(selected.first().indexes().value(0));
    if (!item)
        return;
    QString documentation;
    QString value;
    if (!item->object) {
        documentation = tr("The object %1 could not be read.").arg(item->name);
    } else {
        OstrelPyGil gil;
        PyObject* object = item->object.object();
        // Matched on the type's own name, without its module.
        PyObject* typeNameObject = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__name__");
        if (!typeNameObject)
            PyErr_Clear();
        const QString type = pyText(typeNameObject);
        Py_XDECREF(typeNameObject);
        documentation = fixedDocumentation(type);
        if (documentation.isEmpty()) {
            PyObject* doc = PyObject_GetAttrString(object, "__doc__");
            if (!doc)
                PyErr_Clear();
            documentation = pyText(doc);
            Py_XDECREF(doc);
        }
        if (documentation.isEmpty() && Py_TYPE(object)->tp_doc)
            documentation = QString::fromUtf8(Py_TYPE(object)->tp_doc);
        if (documentation.isEmpty())
            documentation = tr("The selected object has no documentation.");
        PyObject* repr = PyObject_Repr(object);
        if (!repr)
            PyErr_Clear();
        value = pyText(repr);
        Py_XDECREF(repr);
    }
    m_helpTextEdit->setPlainText(documentation);
    m_dataTextEdit->setPlainText(value);
    const QFont font = paneFont();
    m_helpTextEdit->setFont(font);
    m_dataTextEdit->setFont(font);
}

void ScriptbenchPage::displayObjectTreeContextMenu(const QPoint& pos)
{
    qDebug() << Q_FUNC_INFO;
    QMenu menu;
    QAction* insert = menu.addAction(tr("Insert into code"));
    if (menu.exec(m_objectTree->mapToGlobal(pos)) == insert)
        insertIntoCode(pos);
}

void ScriptbenchPage::insertIntoCode(const QPoint& pos)
{
    PythonObjectItem* item = m_model->item(m_objectTree->indexAt(pos));
    if (!item)
        return;
    qDebug() << "Insert triggered for" << item->name;
    if (item->kind == PythonObjectItem::Function) {
        // A function goes in as its name followed by an opening parenthesis, ready for arguments.
        qDebug() << "Inserting function signature";
        m_codeEdit->textCursor().insertText(item->name + QLatin1Char('('));
        return;
    }
    qDebug() << "Inserting name";
    m_codeEdit->textCursor().insertText(item->name);
}
