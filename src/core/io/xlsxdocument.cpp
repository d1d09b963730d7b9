/*
 * Reads cell values out of a zipped XML workbook. Opening follows the relationships from the
 * archive's root to the workbook part and gathers the sheet list, the date system and the styles
 * that show dates, but no cells. selectSheet() then streams one sheet into a sorted cell vector
 * with a row index, loads the shared strings its cells name, and keeps the result for the next
 * selection. The reading methods look cells up in the selected sheet and convert them on demand,
 * so they find nothing until a selection has succeeded. Failures inside are exceptions, which the
 * constructor and selectSheet() turn into m_error.
 */
#include "io/xlsxdocument.h"

#include "io/xmlitemwalk.h"

#include "zip/ziparchive.h"

#include <QDateTime>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

// One stored value, kept small because a sheet may hold very many. The kind decides which field
// counts: number for Number, DateNumber and Bool (1.0 or 0.0), text for the others. For
// SharedString text indexes m_sharedStrings, for Text and IsoDate it indexes the sheet's own
// texts, so the two must not be mixed up.
struct XlsxDocument::Cell
{
    enum Kind : int { Number, DateNumber, Bool, SharedString, Text, IsoDate };
    int row = 0;
    int column = 0;
    int kind = Number;
    int text = 0; // index of a shared string or of the sheet's own text
    double number = 0.0;
};

// The result of readSheet(). The cells must be sorted and free of duplicates, since rowStart and
// the binary search in cellAt() depend on it. The declared range is what the sheet's dimension
// element states, the extent is what its cell elements cover; dimension() weighs one against the
// other.
struct XlsxDocument::Sheet
{
    std::vector<Cell> cells; // by row, then column
    std::vector<QString> texts;
    std::vector<quint32> rowStart; // first cell of each row, rows from 0 to the last with a value + 1
    XlsxRange declared;
    XlsxRange extent;
};

namespace {

constexpr size_t npos = std::string_view::npos;
// Text kept of one workbook (strings and inline texts), in characters.
constexpr qint64 kMaxTextCharacters = 256LL * 1024 * 1024;

// Ends the current read from any depth, callbacks of the walk included. The message travels as
// UTF-8 in the exception and is decoded with fromUtf8() where it is caught.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Uses the walker's own rule, so that the elements found by the walk and those found in the parsed
// pieces are matched alike.
std::string_view localName(std::string_view name)
{
    return XmlItemWalk::localName(name);
}

using TagKind = XmlItemWalk::TagKind;
using Tag = XmlItemWalk::Tag;

// A large part inflated and walked piece by piece.
void walkItems(ZipArchive::Stream& in, const XmlItemWalk& walk, const QString& part)
{
    walk.run([&in](char* buffer, qint64 max) { return in.read(buffer, max); }, QStringLiteral("The workbook part ") + part);
}

// The type is tested as well as the name, so text and other nodes between elements never match.
bool isNamed(const pugi::xml_node& node, std::string_view local)
{
    return node.type() == pugi::node_element && localName(node.name()) == local;
}

// An attribute by its local name, whatever prefix the writer gave it.
pugi::xml_attribute attributeNamed(const pugi::xml_node& node, std::string_view local)
{
    for (const pugi::xml_attribute& a : node.attributes()) {
        if (localName(a.name()) == local)
            return a;
    }
    // An empty handle instead of an error: its value() is an empty string and its as_int() the
    // given default, so callers read optional attributes without a check.
    return pugi::xml_attribute();
}

// Gives the first match. A missing child is an empty node, whose children and attributes are empty
// too, so lookups can be chained: a workbook without workbookPr simply yields an empty date1904.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view local)
{
    for (const pugi::xml_node& c : node.children()) {
        if (isNamed(c, local))
            return c;
    }
    return pugi::xml_node();
}

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// The character content of an element (its text and CDATA children).
std::string content(const pugi::xml_node& node)
{
    std::string s;
    for (const pugi::xml_node& c : node.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
    }
    return s;
}

// The same without a copy when the element holds one piece of text (as <v> does); scratch holds the
// text of any other.
std::string_view contentView(const pugi::xml_node& node, std::string& scratch)
{
    // A view is possible only when one node holds all the text. It points into the parsed
    // document, or into scratch, and so lasts no longer than that document or the next call with
    // the same scratch.
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return first.value();
    scratch = content(node);
    return scratch;
}

// A cell reference ("B12") as row and column; false when it is none or lies outside the sheet.
bool parseReference(const char* s, int* row, int* column)
{
    while (*s == ' ')
        ++s;
    int col = 0;
    int letters = 0;
    for (; (*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'); ++s, ++letters) {
        // Letters are digits of a base 26 without a zero: for "AB12", A gives 1 and B gives 1 * 26
        // + 1 + 1 = 28. Clearing bit 0x20 makes a small letter a capital.
        col = col * 26 + ((*s & ~0x20) - 'A') + 1;
        // Tested after each letter, so a long run of letters is refused before col can overflow;
        // the row's digits are handled the same way below.
        if (col > XlsxDocument::kMaxColumns)
            return false;
    }
    if (letters == 0 || !(*s >= '0' && *s <= '9'))
        return false;
    long long r = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        r = r * 10 + (*s - '0');
        if (r > XlsxDocument::kMaxRows)
            return false;
    }
    while (*s == ' ')
        ++s;
    // Anything left over refuses the whole name, as does row 0. The outputs are written only after
    // this test, so on failure the caller's values stay as they were.
    if (*s != '\0' || r < 1)
        return false;
    *row = int(r);
    *column = col;
    return true;
}

// The text of a shared or inline string: its own <t>, or the <t> of each rich-text run; phonetic
// runs are no part of it.
std::string richText(const pugi::xml_node& node)
{
    std::string s;
    for (const pugi::xml_node& c : node.children()) {
        if (isNamed(c, "t")) {
            s += content(c);
        } else if (isNamed(c, "r")) {
            // Only direct t children of a run count. Runs are joined without a separator, so "Net"
            // and " sum" become "Net sum".
            for (const pugi::xml_node& t : c.children()) {
                if (isNamed(t, "t"))
                    s += content(t);
            }
        }
    }
    return s;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Accepts a number only if it fills the whole text apart from outer white space. The conversion
// does not depend on the locale: "1.5E3" is 1500 everywhere, and "1,5" is refused.
bool toDouble(std::string_view s, double* v)
{
    s = trimmed(s);
    // from_chars takes a leading minus but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    // For "12abc" the result is false although *v already holds 12, so *v counts only after true.
    // "inf" and "nan" do parse; serialToLocal() turns them away when they stand in a date cell.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v, std::chars_format::general);
    return ec == std::errc() && end == s.data() + s.size();
}

// Whole numbers only: "7" passes, "7.0" and an empty text do not, and a value too large for long
// long fails through ec.
bool toInt(std::string_view s, long long* v)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    return ec == std::errc() && end == s.data() + s.size();
}

void parse(pugi::xml_document& doc, char* data, size_t size, const QString& part)
{
    // A piece holds several items side by side without a common root, which only parse_fragment
    // allows. The white space option keeps a text of blanks when it is an element's only content;
    // otherwise a string of a single space would read as empty.
    const unsigned options = pugi::parse_default | pugi::parse_fragment | pugi::parse_ws_pcdata_single;
    // Parsing works inside the caller's buffer and changes it. Names and values point into that
    // buffer, so whatever must survive the piece has to be copied out before the callback returns.
    const pugi::xml_parse_result result = doc.load_buffer_inplace(data, size, options, pugi::encoding_utf8);
    if (!result)
        fail(QStringLiteral("The workbook part %1 is no readable XML (%2).").arg(part, text(result.description())));
}

// --- Small parts -------------------------------------------------------------------------------------

std::string readSmallPart(const ZipArchive& zip, const QString& part)
{
    // The size is looked up in the archive's entry before anything is inflated, so an oversized
    // part costs no memory for its contents.
    if (zip.entry(part).size > quint64(XlsxDocument::kMaxSmallPartBytes))
        fail(QStringLiteral("The workbook part %1 is larger than %2 MiB; it is not read.")
                 .arg(part)
                 .arg(XlsxDocument::kMaxSmallPartBytes >> 20));
    const QByteArray bytes = zip.read(part);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A whole small part as a document; it must have been read into bytes that outlive the document.
void loadPart(pugi::xml_document& doc, std::string& bytes, const QString& part)
{
    // Unlike the walked pieces, which are taken as UTF-8, a small part is whole from its first
    // byte, so its encoding can be detected.
    const pugi::xml_parse_result result = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                                                  pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                                  pugi::encoding_auto);
    if (!result)
        fail(QStringLiteral("The workbook part %1 is no readable XML (%2).").arg(part, text(result.description())));
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_doctype)
            fail(QStringLiteral("The workbook part %1 holds a document type declaration, which workbooks do not have.").arg(part));
    }
}

pugi::xml_node rootElement(const pugi::xml_document& doc)
{
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_element)
            return n;
    }
    return pugi::xml_node();
}

// A relationship's target as an archive entry name: absolute from the archive's root, else relative
// to the folder of the part that names it.
QString resolveTarget(const QString& sourceFolder, const QString& target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // From the folder "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", while
    // "/xl/styles.xml" ignores the folder and gives "xl/styles.xml".
    QStringList parts = t.startsWith(QLatin1Char('/')) ? QStringList() : sourceFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." at the root is dropped, so the result never climbs above the archive:
            // "../../a.xml" from "xl" is "a.xml".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

struct Relationship {
    QString type;
    QString target; // resolved
};

// The relationships of a part (its "_rels/<name>.rels" beside it), by identifier; none when it has
// no such part.
QHash<QString, Relationship> relationships(const ZipArchive& zip, const QString& part)
{
    // "xl/workbook.xml" leads to "xl/_rels/workbook.xml.rels". The empty name stands for the
    // archive itself and leads to "_rels/.rels", which is where open() starts.
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             part.mid(slash + 1) + QStringLiteral(".rels");
    QHash<QString, Relationship> rels;
    if (!zip.contains(relsPart))
        return rels;
    std::string bytes = readSmallPart(zip, relsPart);
    pugi::xml_document doc;
    loadPart(doc, bytes, relsPart);
    for (const pugi::xml_node& r : rootElement(doc).children()) {
        if (!isNamed(r, "Relationship"))
            continue;
        // External targets lie outside the archive and cannot be entry names, so they are left
        // out; looking up their identifier finds nothing.
        if (QLatin1String(attributeNamed(r, "TargetMode").value()) == QLatin1String("External"))
            continue;
        rels.insert(text(attributeNamed(r, "Id").value()),
                    {text(attributeNamed(r, "Type").value()), resolveTarget(folder, text(attributeNamed(r, "Target").value()))});
    }
    return rels;
}

// Compares only the end of the type, so differing prefixes of the type's address do not matter.
// The slash in typeEnd makes it a whole last segment: "/styles" does not match a type ending in
// "/tableStyles". With several matches the hash order decides which is taken.
QString targetOfType(const QHash<QString, Relationship>& rels, const char* typeEnd, const QString& fallback)
{
    for (const Relationship& r : rels) {
        if (r.type.endsWith(QLatin1String(typeEnd)))
            return r.target;
    }
    return fallback;
}

XlsxRange parseRange(const QString& ref)
{
    XlsxRange r;
    const QStringList ends = ref.trimmed().split(QLatin1Char(':'));
    if (ends.isEmpty() || ends.size() > 2)
        return XlsxRange();
    if (!XlsxDocument::parseCellName(ends.first(), &r.firstRow, &r.firstColumn))
        return XlsxRange();
    // A single name such as "B2" is a range of one cell. More than two ends, or an end that is no
    // cell name, gives the default range.
    if (ends.size() == 1) {
        r.lastRow = r.firstRow;
        r.lastColumn = r.firstColumn;
    } else if (!XlsxDocument::parseCellName(ends.last(), &r.lastRow, &r.lastColumn)) {
        return XlsxRange();
    }
    return r.isValid() ? r : XlsxRange();
}

void extend(XlsxRange& r, int row, int column)
{
    // An invalid range stands for "nothing yet" and becomes the single cell. After that the range
    // only grows: B2 extended by D1 covers rows 1 to 2 and columns 2 to 4.
    if (!r.isValid()) {
        r = {row, column, row, column};
        return;
    }
    r.firstRow = std::min(r.firstRow, row);
    r.firstColumn = std::min(r.firstColumn, column);
    r.lastRow = std::max(r.lastRow, row);
    r.lastColumn = std::max(r.lastColumn, column);
}

// The local date and time of a serial day number; false when it lies outside what a workbook holds.
bool serialToLocal(double serial, bool date1904, QDate* date, QTime* time)
{
    // 2958465 is the 31st of December 9999 in the 1900 system.
    if (!std::isfinite(serial) || serial < 0.0 || serial >= 2958466.0)
        return false;
    double days = std::floor(serial);
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    // Rounding a fraction just below 1 can give the full 86400000, which is no time of day; it
    // becomes midnight of the next day. For 0.9999999999 the product rounds up to exactly that.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1.0;
    }
    // In the 1904 system serial 0 is the first day itself. In the other system 1.5 is 1899-12-30
    // plus 1 + 1 days, so noon on 1 January 1900, and 61 is 1 March 1900 without the extra day.
    if (date1904) {
        *date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // Day 1 is the 1st of January 1900; the programs count a 29th of February 1900 that never was
        // (serial 60), so from day 61 on the count starts a day earlier.
        *date = QDate(1899, 12, 30).addDays(qint64(days) + (serial < 60.0 ? 1 : 0));
    }
    *time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

} // namespace

// --- Document -----------------------------------------------------------------------------------------

XlsxDocument::XlsxDocument(const QString& fileName, int rowLimit)
    : m_rowLimit(std::max(0, rowLimit))
{
    // No exception leaves the constructor; callers learn of a failure from the document's state.
    // The half-filled sheet list and the archive are dropped, so a failed document offers no
    // sheets.
    try {
        open(fileName);
        m_loaded = true;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        m_sheetEntries.clear();
        m_zip.reset();
    }
}

XlsxDocument::~XlsxDocument() = default;

void XlsxDocument::open(const QString& fileName)
{
    m_zip = std::make_unique<ZipArchive>(fileName);
    const ZipArchive& zip = *m_zip;
    // The empty part name asks for the archive's own relationships. If they name no workbook, the
    // usual place is tried, and only a missing entry there is an error.
    const QString workbookPart =
        targetOfType(relationships(zip, QString()), "/officeDocument", QStringLiteral("xl/workbook.xml"));
    if (!zip.contains(workbookPart))
        fail(QStringLiteral("The file %1 is no workbook: it has no workbook part.").arg(QFileInfo(fileName).fileName()));

    std::string bytes = readSmallPart(zip, workbookPart);
    pugi::xml_document doc;
    loadPart(doc, bytes, workbookPart);
    const pugi::xml_node workbook = rootElement(doc);
    if (!isNamed(workbook, "workbook"))
        fail(QStringLiteral("The file %1 is no workbook: its workbook part holds no workbook.").arg(QFileInfo(fileName).fileName()));
    const QString date1904 = text(attributeNamed(childNamed(workbook, "workbookPr"), "date1904").value()).trimmed();
    m_date1904 = date1904 == QLatin1String("1") || date1904.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    const QHash<QString, Relationship> rels = relationships(zip, workbookPart);
    for (const pugi::xml_node& s : childNamed(workbook, "sheets").children()) {
        if (!isNamed(s, "sheet"))
            continue;
        // The local name "id" finds the prefixed relationship attribute and does not match
        // sheetId. An unknown identifier gives an empty target, so the sheet is still listed and
        // fails only when it is selected.
        const Relationship r = rels.value(text(attributeNamed(s, "id").value()));
        m_sheetEntries.push_back({text(attributeNamed(s, "name").value()), r.target});
    }

    // This folder keeps its closing slash, because the fallback names are simply appended: "xl/"
    // gives "xl/sharedStrings.xml".
    const int slash = workbookPart.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : workbookPart.left(slash + 1);
    m_sharedStringsPart = targetOfType(rels, "/sharedStrings", folder + QStringLiteral("sharedStrings.xml"));

    // Which cell styles show dates: their number format, built in or declared here.
    const QString stylesPart = targetOfType(rels, "/styles", folder + QStringLiteral("styles.xml"));
    // Styles are optional. Without them m_dateStyles stays empty, and dates stored as serial
    // numbers come out as plain numbers.
    if (zip.contains(stylesPart)) {
        std::string styleBytes = readSmallPart(zip, stylesPart);
        pugi::xml_document styles;
        loadPart(styles, styleBytes, stylesPart);
        const pugi::xml_node sheet = rootElement(styles);
        QHash<int, QString> codes;
        for (const pugi::xml_node& f : childNamed(sheet, "numFmts").children()) {
            if (isNamed(f, "numFmt"))
                codes.insert(attributeNamed(f, "numFmtId").as_int(-1), text(attributeNamed(f, "formatCode").value()));
        }
        for (const pugi::xml_node& xf : childNamed(sheet, "cellXfs").children()) {
            if (!isNamed(xf, "xf"))
                continue;
            // A cell names its style by position among the xf elements, so each xf must add
            // exactly one entry, in order. The code is empty for a format that the workbook does
            // not declare, and isDateFormat() then judges by the identifier.
            const int id = attributeNamed(xf, "numFmtId").as_int(0);
            m_dateStyles.push_back(isDateFormat(id, codes.value(id)));
        }
    }
}

QStringList XlsxDocument::sheetNames() const
{
    QStringList names;
    for (const SheetEntry& e : m_sheetEntries)
        names << e.name;
    return names;
}

// On failure the sheet selected before stays current, since m_current changes only after a
// complete read. Of two sheets with the same name the first is taken, and the name is also the key
// under which the read sheet is kept.
bool XlsxDocument::selectSheet(const QString& name)
{
    if (!m_loaded)
        return false; // the opening's error stays
    const auto it = std::find_if(m_sheetEntries.begin(), m_sheetEntries.end(),
                                 [&name](const SheetEntry& e) { return e.name == name; });
    if (it == m_sheetEntries.end()) {
        m_error = QStringLiteral("The workbook has no sheet named \"%1\".").arg(name);
        return false;
    }
    std::shared_ptr<Sheet> sheet = m_sheets.value(name);
    if (!sheet) {
        try {
            // bad_alloc must be caught before std::exception, its base class, or its own message
            // would never be used.
            sheet = std::shared_ptr<Sheet>(readSheet(*it));
        } catch (const std::bad_alloc&) {
            m_error = QStringLiteral("Not enough memory to read the sheet \"%1\".").arg(name);
            return false;
        } catch (const std::exception& e) {
            m_error = QStringLiteral("The sheet \"%1\" could not be read: %2").arg(name, QString::fromUtf8(e.what()));
            return false;
        }
        m_sheets.insert(name, sheet);
    }
    m_current = sheet;
    m_currentName = name;
    return true;
}

// Streams the part into cells, restores their order where needed, builds the row index, and last
// loads the shared strings, once the highest index in use is known. The new sheet belongs to this
// call until it is returned, so an exception discards it whole.
std::unique_ptr<XlsxDocument::Sheet> XlsxDocument::readSheet(const SheetEntry& entry)
{
    if (entry.part.isEmpty() || !m_zip->contains(entry.part))
        fail(QStringLiteral("its part is missing from the workbook."));
    auto sheet = std::make_unique<Sheet>();
    qint64 characters = 0;
    bool sorted = true;
    int previousRow = 0;
    int maxShared = -1;
    const QString part = entry.part;

    // Adds to the limit before storing and counts UTF-8 bytes, so a letter of two bytes counts
    // twice. Returns the index that goes into Cell::text; entries are never removed, so it stays
    // valid when cells are sorted.
    const auto addText = [&](std::string&& s) {
        characters += qint64(s.size());
        if (characters > kMaxTextCharacters)
            fail(QStringLiteral("it holds more text than can be read."));
        sheet->texts.push_back(QString::fromUtf8(s.data(), int(s.size())));
        return int(sheet->texts.size() - 1);
    };

    std::string scratch;
    XmlItemWalk walk;
    walk.container = "sheetData";
    walk.item = "row";
    // A row limit of 0 means no limit. A limited read usually stops early, so it works in pieces
    // of 16 KiB instead of 1 MiB.
    walk.chunkBytes = m_rowLimit > 0 ? 16 * 1024 : 1 << 20;
    walk.headTag = [&](const Tag& tag, std::string_view tagText) {
        if (tag.local != "dimension")
            return;
        std::string t(tagText);
        // A start tag alone is not well formed, so a slash goes in before its closing bracket to
        // make it an empty element. If the tag still does not parse, the sheet just has no
        // declared range.
        if (tag.kind == TagKind::Start)
            t.insert(t.size() - 1, "/");
        pugi::xml_document doc;
        if (doc.load_buffer_inplace(t.data(), t.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8))
            sheet->declared = parseRange(text(attributeNamed(rootElement(doc), "ref").value()));
    };
    walk.items = [&](char* data, size_t size) {
        pugi::xml_document doc;
        parse(doc, data, size, part);
        for (const pugi::xml_node& rowNode : doc.children()) {
            if (!isNamed(rowNode, "row"))
                continue;
            // A row without a number follows the one before it: after row 5 comes 6. This needs
            // previousRow to live outside the callback, because the next row may arrive in another
            // piece.
            int row = previousRow + 1;
            if (const pugi::xml_attribute r = attributeNamed(rowNode, "r")) {
                long long v = 0;
                if (!toInt(r.value(), &v) || v < 1 || v > kMaxRows)
                    fail(QStringLiteral("it holds a row numbered \"%1\", outside the sheet's rows.").arg(text(r.value())));
                row = int(v);
            }
            // Reached only by counting on from the last permitted row, since explicit numbers were
            // checked above.
            if (row > kMaxRows)
                fail(QStringLiteral("it holds more than %1 rows.").arg(kMaxRows));
            // Returning false ends the walk; the cells collected so far are kept. The first row
            // past the limit stops the reading, so a lower row written after it is not seen.
            if (m_rowLimit > 0 && row > m_rowLimit)
                return false;
            previousRow = row;
            int column = 0;
            for (const pugi::xml_node& c : rowNode.children()) {
                if (!isNamed(c, "c"))
                    continue;
                Cell cell;
                cell.row = row;
                // The column after the previous cell applies unless a reference overrides it: B1,
                // then a cell without a reference, then E1 land in columns 2, 3 and 5.
                cell.column = column + 1;
                // The attributes in one pass: reference, type and style.
                const char* ref = nullptr;
                std::string_view type;
                const char* style = nullptr;
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                    const std::string_view n = localName(a.name());
                    if (n == "r")
                        ref = a.value();
                    else if (n == "t")
                        type = a.value();
                    else if (n == "s")
                        style = a.value();
                }
                if (ref && !parseReference(ref, &cell.row, &cell.column))
                    fail(QStringLiteral("it holds a cell named \"%1\", outside the sheet.").arg(text(ref)));
                if (cell.column > kMaxColumns)
                    fail(QStringLiteral("it holds more than %1 columns.").arg(kMaxColumns));
                column = cell.column;
                // Done before the value is examined, so cells that carry only a style widen the
                // extent although they are not stored.
                extend(sheet->extent, cell.row, cell.column);

                const pugi::xml_node v = childNamed(c, "v");
                const std::string_view value = v ? contentView(v, scratch) : std::string_view();
                // The text is normally in the is element, but a v element is accepted in its
                // place. With neither there is no value, and the cell is skipped.
                if (type == "inlineStr") {
                    const pugi::xml_node is = childNamed(c, "is");
                    if (!is && !v)
                        continue;
                    cell.kind = Cell::Text;
                    cell.text = addText(is ? richText(is) : std::string(value));
                } else if (!v) {
                    continue; // a cell of style alone holds no value
                } else if (type == "s") {
                    long long index = 0;
                    if (!toInt(value, &index) || index < 0 || index > kMaxCells)
                        fail(QStringLiteral("its cell %1 names no shared string.").arg(cellName(cell.row, cell.column)));
                    cell.kind = Cell::SharedString;
                    cell.text = int(index);
                    // Strings are not loaded yet, so only the highest index is noted here; whether
                    // it exists is checked after the walk.
                    maxShared = std::max(maxShared, cell.text);
                } else if (type == "str" || type == "e") {
                    // Formula results that are text, and error values such as "#N/A", are stored
                    // with the sheet and not among the shared strings.
                    cell.kind = Cell::Text;
                    cell.text = addText(std::string(value));
                } else if (type == "b") {
                    cell.kind = Cell::Bool;
                    const std::string_view b = trimmed(value);
                    cell.number = (b == "1" || b == "true" || b == "TRUE") ? 1.0 : 0.0;
                } else if (type == "d") {
                    cell.kind = Cell::IsoDate;
                    cell.text = addText(std::string(value));
                } else if (toDouble(value, &cell.number)) {
                    // A missing or unreadable style counts as style 0. An index beyond the known
                    // styles makes the cell an ordinary number.
                    long long st = 0;
                    if (style && !toInt(style, &st))
                        st = 0;
                    cell.kind = st >= 0 && size_t(st) < m_dateStyles.size() && m_dateStyles[size_t(st)]
                                    ? Cell::DateNumber
                                    : Cell::Number;
                } else {
                    cell.kind = Cell::Text; // a number cell that holds no number: its text
                    cell.text = addText(std::string(value));
                }
                // Counts cells as they arrive, before duplicates are removed.
                if (qint64(sheet->cells.size()) >= kMaxCells)
                    fail(QStringLiteral("it holds more than %1 cells.").arg(kMaxCells));
                if (!sheet->cells.empty()) {
                    const Cell& last = sheet->cells.back();
                    // Comparing neighbours is enough to notice any disorder: A1, C1, B1 fails at
                    // B1. An equal column fails too, so that duplicates reach the clean-up below.
                    if (cell.row < last.row || (cell.row == last.row && cell.column <= last.column))
                        sorted = false;
                }
                sheet->cells.push_back(cell);
            }
        }
        return true;
    };
    ZipArchive::Stream in(*m_zip, part);
    walkItems(in, walk, part);

    // Cells out of order, or named twice: by row and column, the later of two alike.
    std::vector<Cell>& cells = sheet->cells;
    if (!sorted) {
        // The sort must be stable: equal references keep their order in the file, and the loop
        // below keeps the last of them. With B2 = 5 followed later by B2 = 7, the 7 remains.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        std::vector<Cell> unique;
        unique.reserve(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].column == cells[i].column)
                continue;
            unique.push_back(cells[i]);
        }
        cells.swap(unique);
    }
    cells.shrink_to_fit();
    const int lastRow = cells.empty() ? 0 : cells.back().row;
    // The extra entry after the last row closes it, so that row r always spans rowStart[r] to
    // rowStart[r + 1]. Two cells in row 1 and one in row 3 give 0, 0, 2, 2, 3; row 2 spans 2 to 2
    // and is empty.
    sheet->rowStart.assign(size_t(lastRow) + 2, 0);
    size_t k = 0;
    for (int r = 0; r <= lastRow + 1; ++r) {
        // k only moves forward, so the index takes one pass over the cells however many rows are
        // empty.
        while (k < cells.size() && cells[k].row < r)
            ++k;
        sheet->rowStart[size_t(r)] = quint32(k);
    }

    if (maxShared >= 0) {
        // Indexes start at 0, so a highest index of 41 needs 42 strings. Without a row limit the
        // whole table is read, and an index past its end is an error; a limited read lets it pass,
        // and value() returns nothing for it.
        loadSharedStrings(m_rowLimit > 0 ? qint64(maxShared) + 1 : -1);
        if (m_rowLimit == 0 && qint64(m_sharedStrings.size()) <= maxShared)
            fail(QStringLiteral("a cell names shared string %1, but the workbook holds %2.")
                     .arg(maxShared)
                     .arg(m_sharedStrings.size()));
    }
    return sheet;
}

// Makes at least count strings available, or all of them when count is negative. A longer table is
// read again from the beginning, not continued, and the indexes held by sheets read earlier stay
// valid because the order is the same.
void XlsxDocument::loadSharedStrings(qint64 count)
{
    if (m_sharedStringsComplete || (count >= 0 && qint64(m_sharedStrings.size()) >= count))
        return;
    if (!m_zip->contains(m_sharedStringsPart)) {
        // A workbook without this part has no shared strings, and that is a complete answer, so
        // the archive is not asked again.
        m_sharedStringsComplete = true;
        return;
    }
    std::vector<QString> strings;
    qint64 characters = 0;
    bool complete = true;
    XmlItemWalk walk;
    walk.container = "sst";
    walk.item = "si";
    walk.chunkBytes = count >= 0 ? 16 * 1024 : 1 << 20;
    walk.items = [&](char* data, size_t size) {
        pugi::xml_document doc;
        parse(doc, data, size, m_sharedStringsPart);
        for (const pugi::xml_node& si : doc.children()) {
            if (!isNamed(si, "si"))
                continue;
            const std::string s = richText(si);
            characters += qint64(s.size());
            if (characters > kMaxTextCharacters)
                fail(QStringLiteral("the workbook holds more shared text than can be read."));
            strings.push_back(QString::fromUtf8(s.data(), int(s.size())));
        }
        // Tested once per piece, so more strings than asked for may be kept. The table then counts
        // as incomplete, even if the piece happened to be the last one.
        if (count >= 0 && qint64(strings.size()) >= count) {
            complete = false;
            return false;
        }
        return true;
    };
    ZipArchive::Stream in(*m_zip, m_sharedStringsPart);
    walkItems(in, walk, m_sharedStringsPart);
    // Swapped in only after the walk has succeeded; an exception before this leaves the earlier
    // strings in place.
    m_sharedStrings.swap(strings);
    m_sharedStringsComplete = complete;
}

XlsxRange XlsxDocument::dimension() const
{
    if (!m_current)
        return XlsxRange();
    const Sheet& s = *m_current;
    if (!s.declared.isValid())
        return s.extent;
    if (!s.extent.isValid())
        return s.declared;
    // The declared start is kept, but the end is pulled back to the last cell present: A1:Z1000
    // with cells up to C20 becomes A1:C20. The outer max keeps the end from falling before the
    // start when the cells lie outside the declared range.
    XlsxRange r = s.declared;
    r.lastRow = std::max(r.firstRow, std::min(r.lastRow, s.extent.lastRow));
    r.lastColumn = std::max(r.firstColumn, std::min(r.lastColumn, s.extent.lastColumn));
    return r;
}

const XlsxDocument::Cell* XlsxDocument::cellAt(int row, int column) const
{
    if (!m_current || row < 1 || column < 1)
        return nullptr;
    const Sheet& s = *m_current;
    // Entry row + 1 is read below, so it must exist. With a last row of 3 there are five entries,
    // and row 4 is refused.
    if (size_t(row) + 1 >= s.rowStart.size())
        return nullptr;
    const auto first = s.cells.begin() + s.rowStart[size_t(row)];
    const auto last = s.cells.begin() + s.rowStart[size_t(row) + 1];
    // Finds the first cell of the row whose column is not smaller. In a gap or an empty row that
    // is another column or the end, and the result is null. The pointer refers into the selected
    // sheet.
    const auto it = std::lower_bound(first, last, column, [](const Cell& c, int col) { return c.column < col; });
    return it == last || it->column != column ? nullptr : &*it;
}

QVariant XlsxDocument::read(int row, int column) const
{
    const Cell* cell = cellAt(row, column);
    return cell ? value(*cell, *m_current) : QVariant();
}

// The fast way for date columns: no QVariant or QDateTime is passed out, and offsets are reused
// through m_localTimes. Only date-styled numbers qualify; for ISO date texts, other kinds and
// serials out of range it returns false and leaves *msecs alone.
bool XlsxDocument::readEpochMSecs(int row, int column, qint64* msecs) const
{
    const Cell* cell = cellAt(row, column);
    if (!cell || cell->kind != Cell::DateNumber)
        return false;
    QDate date;
    QTime time;
    if (!serialToLocal(cell->number, m_date1904, &date, &time))
        return false;
    *msecs = m_localTimes.toMSecsSinceEpoch(date, time);
    return true;
}

// The sheet passed in must be the one that holds the cell, since Text and IsoDate look into its
// texts. An invalid QVariant means there is no value to give.
QVariant XlsxDocument::value(const Cell& cell, const Sheet& sheet) const
{
    switch (cell.kind) {
    case Cell::Number:
        return cell.number;
    case Cell::DateNumber: {
        const QDateTime dt = serialToDateTime(cell.number, m_date1904);
        // A serial that is no valid date, such as -1, is still a number the user entered, so it is
        // returned as that.
        return dt.isValid() ? QVariant(dt) : QVariant(cell.number);
    }
    case Cell::Bool:
        return cell.number != 0.0;
    case Cell::SharedString:
        return size_t(cell.text) < m_sharedStrings.size() ? QVariant(m_sharedStrings[size_t(cell.text)]) : QVariant();
    case Cell::Text:
        return sheet.texts[size_t(cell.text)];
    case Cell::IsoDate: {
        const QString t = sheet.texts[size_t(cell.text)].trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // Text that does not read as a date with time is tried as a date alone, at midnight. If
        // that fails as well, the trimmed text itself is the value.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant(t);
    }
    }
    return QVariant();
}

QString XlsxDocument::cellName(int row, int column)
{
    QString letters;
    // Taking 1 off before dividing matches the missing zero digit: 28 gives B, then (28 - 1) / 26
    // = 1 gives A, so "AB". This is the inverse of parseReference().
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char('A' + (c - 1) % 26)));
    return letters + QString::number(row);
}

bool XlsxDocument::parseCellName(const QString& name, int* row, int* column)
{
    // Checked before the conversion to Latin-1, which could not represent every character; a cell
    // name needs only ASCII.
    for (const QChar ch : name) {
        if (ch.unicode() > 127)
            return false;
    }
    return parseReference(name.toLatin1().constData(), row, column);
}

// Decides from the identifier where that is enough, otherwise from the letters left in the format
// code once everything that is literal text has been removed.
bool XlsxDocument::isDateFormat(int numFmtId, const QString& formatCode)
{
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 45 && numFmtId <= 47))
        return true;
    // Without a declared code, a lower identifier outside the two ranges above is no date.
    if (numFmtId < 164 && formatCode.isEmpty())
        return false;
    // The first section only, without quoted texts, escaped characters, and bracketed colours,
    // conditions and locales (elapsed times such as [h] stay).
    QString code = formatCode.section(QLatin1Char(';'), 0, 0);
    QString kept;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == QLatin1Char('"')) {
            const int close = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote swallows the rest of the code. Otherwise i lands on the closing
            // quote and the loop steps past it, so 0" days" leaves just 0.
            i = close < 0 ? code.size() : close;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            // Each of these three signs takes the next character with it, so the d in "0\d" is not
            // mistaken for a day.
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            static const QStringList elapsed{"h", "hh", "m", "mm", "s", "ss"};
            // "[h]:mm" keeps "h:mm" and is a date, whereas "[Red]0.00" keeps "0.00" and is not,
            // although Red contains a d.
            if (elapsed.contains(inside))
                kept += inside;
            i = close < 0 ? code.size() : close;
        } else {
            kept += ch;
        }
    }
    // One date or time letter in either case is enough. "General" and "0.00E+00" contain none of
    // them.
    for (const QChar ch : kept) {
        switch (ch.toLower().unicode()) {
        case 'd':
        case 'm':
        case 'h':
        case 'y':
        case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Gives an invalid QDateTime for a serial out of range, which value() takes as the sign to return
// the plain number.
QDateTime XlsxDocument::serialToDateTime(double serial, bool date1904)
{
    QDate date;
    QTime time;
    return serialToLocal(serial, date1904, &date, &time) ? QDateTime(date, time) : QDateTime();
}
