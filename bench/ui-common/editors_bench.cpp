// Costs of the editors: colouring a long Python file and a long note (whole and per edited line,
// against the same text without a highlighter), a completion request on "numpy.", the channel
// calculator against the same expressions in plain numpy, and Replace All against a bare find loop.

#include "datamanager/datamanager.h"
#include "editors/calculation.h"
#include "editors/channelcalculation.h"
#include "editors/markdownhighlighter.h"
#include "editors/pythoncompleter.h"
#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "editors/qmarkdowntextedit.h"
#include "editors/qtexteditsearchwidget.h"
#include "python/ostrelpython.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSettings>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Feeds generated text and data to the editors and times either a whole load or a small edit. The
// source and note builders repeat a ten-line pattern; a kind number then picks the editor, with 0
// and 2 as the plain baselines of the highlighted 1 and 3. The calculator pair shares one session,
// filled once by prepareSession(), and the numpy side runs the same expression strings on arrays
// of the same length. The replace pair builds a new document for each pass, because a pass uses up
// its matches.
QString pythonSource(int lines)
{
    // The second and third entries open and close one triple-quoted string, so colouring the third
    // depends on the block before it. The loop takes i % 10, so the array has to keep exactly ten
    // entries.
    static const char* const pattern[] = {
        "def ratio(a, b=0x1F):", "    '''Divide two channels,", "    point by point.'''",
        "    if b == 0:  # nothing to divide by", "        return None", "    return a / b * 1.5e3",
        "class Fit(object):", "    def run(self, x):", "        return self.value + [1, 2, 3][x] ** 2",
        "values = {'a': 1, \"b\": 2}"};
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QString::fromLatin1(pattern[i % 10]);
    // Joined without a trailing newline, so 5,000 lines become 5,000 text blocks and not 5,001.
    return out.join('\n');
}

QString markdownNote(int lines)
{
    // The two fences sit in the same repeat, so each code block closes before the pattern starts
    // again; with an odd number of fences every second repeat would be coloured as code.
    static const char* const pattern[] = {"# Heading", "Some **bold** and *italic* words with [a link](http://x.org)",
                                          "- item one", "    - nested item", "```", "code = 1", "```",
                                          "| a | b |", "> quoted", "<!-- note -->"};
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QString::fromLatin1(pattern[i % 10]);
    return out.join('\n');
}

// The text put into the editor that shows it (a Python editor, or the notes editor), with and
// without the highlighter on its document.
void highlightDocument(benchmark::State& state, const QString& text, int kind)
{
    // Creating and deleting the editor happens inside the loop, so both are in the time of every
    // kind and cancel out when two kinds are compared.
    for (auto _ : state) {
        std::unique_ptr<QWidget> owner;
        QTextDocument* document = nullptr;
        QTextDocument notes;
        if (kind == 0 || kind == 1) {
            auto* edit = new PythonEdit;
            owner.reset(edit);
            // Attached while the document is still empty, so the colouring is set off by
            // setPlainText() below.
            if (kind == 1)
                new PythonSyntaxHighlighter(edit->document());
            edit->setPlainText(text);
            document = edit->document();
        } else {
            QTextEdit* edit = kind == 3 ? new QMarkdownTextEdit(&notes) : new QTextEdit;
            owner.reset(edit);
            edit->setPlainText(text);
            // Taken from the editor and not from notes, since the plain QTextEdit of kind 2 makes
            // a document of its own.
            document = edit->document();
        }
        // Work the highlighters leave for the event loop (heading margins) is part of the cost.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(document->blockCount());
    }
}

// The text is an argument, built once before the loop starts, so generating it is not timed.
void BM_SetPlainTextPython5000(benchmark::State& s) { highlightDocument(s, pythonSource(5000), 0); }
void BM_HighlightPython5000(benchmark::State& s) { highlightDocument(s, pythonSource(5000), 1); }
void BM_SetPlainTextNote10000(benchmark::State& s) { highlightDocument(s, markdownNote(10000), 2); }
void BM_HighlightNote10000(benchmark::State& s) { highlightDocument(s, markdownNote(10000), 3); }

// One typed character in the middle of the text: the edited block (and any whose state changes) is
// coloured again.
void editedBlock(benchmark::State& state, const QString& text, int kind)
{
    // Unlike highlightDocument(), the editor is built once, outside the loop, and only the edits
    // are timed.
    std::unique_ptr<QWidget> owner;
    QTextDocument notes;
    QTextDocument* document = nullptr;
    if (kind == 0 || kind == 1) {
        auto* edit = new PythonEdit;
        owner.reset(edit);
        if (kind == 1)
            new PythonSyntaxHighlighter(edit->document());
        edit->setPlainText(text);
        document = edit->document();
    } else {
        QTextEdit* edit = kind == 3 ? new QMarkdownTextEdit(&notes) : new QTextEdit;
        owner.reset(edit);
        edit->setPlainText(text);
        document = edit->document();
    }
    // Shown, as an editor is: its text is laid out.
    owner->resize(600, 800);
    owner->show();
    QCoreApplication::processEvents();
    // For 5,000 Python lines this is block 2501, and 2501 % 10 = 1 is the line that opens the
    // docstring. For 10,000 note lines it is block 5001, the line with bold, italic and a link.
    QTextCursor cursor(document->findBlockByNumber(document->blockCount() / 2 + 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        // The character goes in at the end of the block and comes out again, so each pass starts
        // from the same text. One reported time therefore covers two edits and the events that
        // follow them.
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
        QCoreApplication::processEvents();
    }
}

// The same edit with a highlighter that gives every block one format: what any colouring costs.
class OneFormat : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    // Called by the base class for each block to be coloured. It sets no block state, so an edit
    // never spreads to the next block, and the cost stays that of a single format over a single
    // line.
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat f;
        f.setForeground(Qt::red);
        setFormat(0, text.length(), f);
    }
};

void BM_EditedBlockNoteOneFormat(benchmark::State& state)
{
    QTextEdit edit;
    // The document becomes the parent of the highlighter and deletes it, so no pointer is kept.
    new OneFormat(edit.document());
    edit.setPlainText(markdownNote(10000));
    edit.resize(600, 800);
    edit.show();
    QCoreApplication::processEvents();
    // The same block that editedBlock() picks in a note of this length (10000 / 2 + 1), so the two
    // results can be compared.
    QTextCursor cursor(edit.document()->findBlockByNumber(5001));
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditedBlockNoteOneFormat)->Unit(benchmark::kMicrosecond);

void BM_EditedBlockPythonPlain(benchmark::State& s) { editedBlock(s, pythonSource(5000), 0); }
void BM_EditedBlockPython(benchmark::State& s) { editedBlock(s, pythonSource(5000), 1); }
void BM_EditedBlockNotePlain(benchmark::State& s) { editedBlock(s, markdownNote(10000), 2); }
void BM_EditedBlockNote(benchmark::State& s) { editedBlock(s, markdownNote(10000), 3); }

void BM_CompletionNumpyDot(benchmark::State& state)
{
    QSettings().setValue("PythonEnabled", true);
    // The module has numpy imported before the loop, so the completer has a loaded name to look
    // into and the import is not timed.
    OstrelPyObject context = OvPy().createUniqueModule();
    context.evalScript(QStringLiteral("import numpy\nfrom numpy import *\n"));
    PythonEdit edit;
    auto* completer = new PythonCompleter(&edit, context);
    edit.setCompleter(completer);
    edit.setPlainText(QStringLiteral("numpy."));
    // The request is made at the cursor, so the cursor has to stand right after the dot.
    edit.moveCursor(QTextCursor::End);
    for (auto _ : state)
        emit edit.autocompletionRequested();
    // Shows that the request found something: a time with 0 entries would say nothing about
    // completion. The completer's model has to be a QStringListModel for this.
    state.counters["entries"] = qobject_cast<QStringListModel*>(completer->model())->rowCount();
}

// Ten rows over sixty channels of 300,000 points.
const int kChannels = 60;
const int kPoints = 300000;
// Row 8 adds the results of rows 0 and 1, so the rows have to run in order. The expressions read
// C0 to C13; the other 46 channels are there only as the load of a large session.
const char* const kExpressions[] = {"C0 + C1", "C2 * 2.5", "sqrt(abs(C3))", "C4 / (C5 + 1)", "log1p(abs(C6))",
                                    "where(C7 > C8, C7, C8)", "mean(C9) + C10", "C11 ** 2 - C12", "R0 + R1",
                                    "exp(-abs(C13) / 1e6)"};

void prepareSession()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // number of passes; the flag keeps the session and its 60 channels from being built again each
    // time.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QSettings().setValue("PythonEnabled", true);
    Session().newSession();
    // Runs from 0 to 299,999, which is kPoints values, the same length as each channel's data.
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, kPoints - 1));
    Session().data()->setIndexTime(time);
    for (int c = 0; c < kChannels; ++c) {
        auto values = QSharedPointer<OstrelArray>::create(kPoints);
        values->randu();
        auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("C%1").arg(c), TimeSeriesData::tsInput,
                                                              time, values);
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    }
    // Loading numpy and the evaluation module is start-up, not the cost of a calculation.
    QList<Calculation> warmUp{Calculation()};
    warmUp[0].name = QStringLiteral("W");
    warmUp[0].expression = QStringLiteral("C0");
    runChannelCalculations(Session().data(), warmUp);
}

void BM_Calculator10Rows(benchmark::State& state)
{
    prepareSession();
    QList<Calculation> rows;
    for (int i = 0; i < 10; ++i) {
        Calculation c;
        c.name = QStringLiteral("R%1").arg(i);
        c.expression = QString::fromLatin1(kExpressions[i]);
        rows << c;
    }
    for (auto _ : state) {
        // Run on a copy, because the calculation writes its state and message into the rows it is
        // given.
        QList<Calculation> run = rows;
        runChannelCalculations(Session().data(), run);
        // Only the last row, R9, is looked at; a state other than 1 ends the benchmark with that
        // row's message.
        if (run.last().state != 1)
            state.SkipWithError(run.last().message.toStdString().c_str());
    }
}

void BM_SameExpressionsInNumpy(benchmark::State& state)
{
    // Called here for its side effects: Python is switched on and numpy is loaded. The channels of
    // the session are not used, as the module gets its own arrays.
    prepareSession();
    OstrelPyObject module = OvPy().createUniqueModule();
    // A fixed seed, so each run computes on the same numbers.
    QString setup = QStringLiteral("from numpy import *\nimport numpy\nrng = numpy.random.default_rng(1)\n");
    for (int c = 0; c < kChannels; ++c)
        setup += QStringLiteral("C%1 = rng.random(%2)\n").arg(c).arg(kPoints);
    module.evalScript(setup);
    // The first line becomes "R0 = asarray(C0 + C1, dtype=float64) + zeros(300000)". Adding the
    // zeros gives every result the full length in doubles, even where an expression yields a
    // single number.
    QString body;
    for (int i = 0; i < 10; ++i)
        body += QStringLiteral("R%1 = asarray(%2, dtype=float64) + zeros(%3)\n").arg(i).arg(kExpressions[i]).arg(kPoints);
    for (auto _ : state)
        module.evalScript(body);
}

// 10,000 matches in about 1 MB.
QString replaceText()
{
    // 82 characters with the newline. Each repeat adds the first 20 once more with "quartz" in
    // place of "zircon", so it has 102 characters and exactly one match.
    QString line = QStringLiteral("The zircon grain was ablated in a line of about one hundred characters or so.....\n");
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += line + line.left(20).replace(QStringLiteral("zircon"), QStringLiteral("quartz"));
    // 10,000 repeats make 1,020,000 characters, below the limit of 1,048,576, so nothing is cut
    // and all matches stay. A longer line could lose some of them here.
    return text.left(1 << 20);
}

void BM_ReplaceAll10000(benchmark::State& state)
{
    const QString text = replaceText();
    for (auto _ : state) {
        // Filling the editor and building the search bar is left out of the time; deleting them at
        // the end of the pass is not.
        state.PauseTiming();
        QTextEdit editor;
        editor.setPlainText(text);
        auto* layout = new QVBoxLayout(&editor);
        auto* bar = new QTextEditSearchWidget(&editor);
        layout->addWidget(bar);
        // With its signals blocked, the field takes the search word without telling the bar, so no
        // search runs before the timed call.
        bar->form().searchLineEdit->blockSignals(true);
        bar->form().searchLineEdit->setText(QStringLiteral("zircon"));
        bar->form().replaceLineEdit->setText(QStringLiteral("baddeleyite"));
        state.ResumeTiming();
        bar->doReplaceAll();
    }
}

void BM_BareFindLoop10000(benchmark::State& state)
{
    const QString text = replaceText();
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument document;
        document.setPlainText(text);
        state.ResumeTiming();
        QTextCursor cursor(&document);
        int n = 0;
        // find() returns the match as a selection, insertText() replaces it and leaves the cursor
        // behind the new word, and the next search goes on from there. The loop ends on a null
        // cursor; it does end, because the new word does not contain the old one.
        while (!(cursor = document.find(QStringLiteral("zircon"), cursor)).isNull()) {
            cursor.insertText(QStringLiteral("baddeleyite"));
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_SetPlainTextPython5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightPython5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPlainTextNote10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightNote10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditedBlockPythonPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditedBlockPython)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditedBlockNotePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditedBlockNote)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompletionNumpyDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calculator10Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameExpressionsInNumpy)->Unit(benchmark::kMillisecond);
// One pass each: the untimed set-up would otherwise be repeated for as many passes as the library
// asks for.
BENCHMARK(BM_ReplaceAll10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareFindLoop10000)->Unit(benchmark::kMillisecond)->Iterations(1);
