// The about window: build identity, the copyright year and the licence browser over the compiled-in
// list and over small hand-written lists.
#include "aboutwindow.h"
#include "guitest.h"

#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <chrono>

namespace {

QMap<QString, OstrelAboutWindow::Dependency> parse(const QByteArray& text, QStringList* names)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return OstrelAboutWindow::parseLicences(&buffer, names);
}

void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->textActivated(text);
}

} // namespace

TEST(LicenceList, LinesAreSortedIntoHeadersWebsitesAndText)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        QStringList names;
        QString component;
        QString website;
        QString text;
    };
    const Case cases[] = {
        {"one block", "<!-- Alpha -->\nwebsite: https://a.example\nline one\n\n  line two  \n", {"Alpha"}, "Alpha",
         "https://a.example", "line one<br><br>line two<br>"},
        {"CR LF line ends", "<!-- Alpha -->\r\nwebsite: https://a.example\r\ntext\r\n", {"Alpha"}, "Alpha",
         "https://a.example", "text<br>"},
        {"header name trimmed", "<!--  Alpha  -->\nx\n", {"Alpha"}, "Alpha", "", "x<br>"},
        {"later website replaces", "<!-- A -->\nwebsite: one\nwebsite: two\n", {"A"}, "A", "two", ""},
        {"same header twice merges", "<!-- A -->\nfirst\n<!-- B -->\nb\n<!-- A -->\nsecond\n", {"A", "B", "A"}, "A",
         "", "first<br>second<br>"},
        {"lines before the first header", "loose\n<!-- A -->\n", {"A"}, "", "", "loose<br>"},
        {"unclosed header is text", "<!-- A\nrest\n", {}, "", "", "<!-- A<br>rest<br>"},
        {"last line without end", "<!-- A -->\nend", {"A"}, "A", "", "end<br>"},
    };
    for (const Case& c : cases) {
        QStringList names;
        const auto entries = parse(c.file, &names);
        EXPECT_EQ(names, c.names) << c.name;
        EXPECT_EQ(entries.value(c.component).website, c.website) << c.name;
        EXPECT_EQ(entries.value(c.component).text, c.text) << c.name;
    }
    QStringList names;
    const auto entries = parse("<!-- A -->\n<!-- B -->\nb\n", &names);
    EXPECT_FALSE(entries.contains(QStringLiteral("A"))) << "a header followed by a header makes no entry";
}

TEST(LicenceList, TenMegabytesInOneLineDoNotHang)
{
    QByteArray big("<!-- Big -->\n");
    big.append(QByteArray(10 * 1024 * 1024, 'x'));
    const auto start = std::chrono::steady_clock::now();
    QStringList names;
    const auto entries = parse(big, &names);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(entries.value(QStringLiteral("Big")).text.size(), 10 * 1024 * 1024 + 4);
}

TEST(AboutWindow, ShowsTheBuildAndBrowsesTheShippedLicences)
{
    OstrelAboutWindow window;
    EXPECT_EQ(window.size(), QSize(599, 512));
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About ostrel 4"));
    auto* version = window.findChild<QLabel*>(QStringLiteral("versionlabel"));
    auto* revision = window.findChild<QLabel*>(QStringLiteral("gitRevLabel"));
    auto* build = window.findChild<QLabel*>(QStringLiteral("buildLabel"));
    auto* copyright = window.findChild<QLabel*>(QStringLiteral("copyrightLabel"));
    auto* box = window.findChild<QComboBox*>(QStringLiteral("licenceComboBox"));
    auto* browser = window.findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
    auto* website = window.findChild<QLabel*>(QStringLiteral("websiteLabel"));
    ASSERT_TRUE(version && revision && build && copyright && box && browser && website);
    EXPECT_TRUE(version->text().startsWith(QStringLiteral("<b>Version:</b> v")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<b>Git revision:</b> [0-9a-f]{40}$")).match(revision->text()).hasMatch())
        << revision->text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<b>Build date:</b> [A-Z][a-z]{2} \\d{1,2} \\d{4}$"))
                    .match(build->text())
                    .hasMatch())
        << build->text().toStdString();
    // The year of the machine's date, not of the build.
    EXPECT_TRUE(copyright->text().contains(QDate::currentDate().toString(QStringLiteral("yyyy"))));

    ASSERT_GT(box->count(), 5);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Select a dependency..."));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Qt"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Select a dependency to view its licence...")));
    guitest::screenshot(&window, QStringLiteral("about_window"));

    choose(box, QStringLiteral("HDF5"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("HDF5"))) << "the Debian copyright text of HDF5";
    EXPECT_EQ(website->text(),
              QStringLiteral("<b>Website:</b> <a href=\"https://www.hdfgroup.org\">https://www.hdfgroup.org</a>"));
    // E-mail addresses of the copyright files survive as text, not as swallowed tags.
    choose(box, QStringLiteral("Qt"));
    EXPECT_TRUE(browser->toPlainText().contains(QLatin1Char('@')));
    guitest::screenshot(&window, QStringLiteral("about_window_licence"));

    choose(box, QStringLiteral("Select a dependency..."));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Select a dependency to view its licence...")));
    EXPECT_TRUE(website->text().isEmpty());
}

TEST(AboutWindow, TheRevisionIsTheCommitTheProgramWasBuiltFrom)
{
    // The commit is written at every build: one made after the project was configured must show too.
    QProcess git;
    git.setWorkingDirectory(QStringLiteral(OSTREL_TEST_SOURCE_DIR));
    git.start(QStringLiteral("git"), {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    if (!git.waitForFinished(10000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        GTEST_SKIP() << "the sources are not a git checkout";
    const QString head = QString::fromLatin1(git.readAllStandardOutput()).trimmed();
    OstrelAboutWindow window;
    auto* revision = window.findChild<QLabel*>(QStringLiteral("gitRevLabel"));
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->text(), QStringLiteral("<b>Git revision:</b> ") + head);
}
