/*
 * Feeds XML texts held in memory to XmlItemWalk and checks the fragments it hands back. The walk
 * helper serves the bytes through run's read callback, a bounded number per call, and collects
 * what the items callback receives. It takes its walker by value, so the callbacks it installs,
 * which refer to its locals, do not stay in the test's object.
 */
#include "io/xmlitemwalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Walks a document delivered `step` bytes at a time; the fragments handed over, in order.
std::vector<std::string> walk(const std::string& document, XmlItemWalk w, size_t step,
                              std::vector<std::string>* heads = nullptr)
{
    std::vector<std::string> fragments;
    // The bytes are copied at once, so nothing here depends on how long the walker keeps its
    // buffer.
    w.items = [&fragments](char* data, size_t size) {
        fragments.emplace_back(data, size);
        return true;
    };
    if (heads)
        w.headTag = [heads](const XmlItemWalk::Tag&, std::string_view text) { heads->emplace_back(text); };
    size_t at = 0;
    w.run(
        [&](char* buffer, qint64 max) {
            // The minimum keeps the copy inside both the buffer and the document. With a step of 5
            // and room for it, 11 bytes arrive as 5, 5 and 1, then 0 once nothing is left.
            const size_t n = std::min({size_t(max), step, document.size() - at});
            std::memcpy(buffer, document.data() + at, n);
            at += n;
            return qint64(n);
        },
        QStringLiteral("The test document"));
    return fragments;
}

std::string joined(const std::vector<std::string>& pieces)
{
    std::string s;
    for (const std::string& p : pieces)
        s += p;
    return s;
}

} // namespace

TEST(XmlItemWalk, ItemsArriveWholeHoweverTheDocumentIsCut)
{
    // A '>' inside a quoted value, "</x:row>" inside a comment and CDATA, prefixed names, an empty
    // item, an element between the items.
    const std::string rows = "<x:row r=\"1\" note=\"a > b\"><x:c><x:v>1</x:v></x:c></x:row>"
                             "<!-- </x:row> --><x:row r=\"2\"><x:c><x:v><![CDATA[</x:row>]]></x:v></x:c></x:row>"
                             "<x:other/><x:row r=\"3\"/>";
    const std::string document = "<?xml version=\"1.0\"?><x:sheet><x:dimension ref=\"A1:A3\"/><x:sheetData>" + rows +
                                 "</x:sheetData><x:tail/></x:sheet>";
    XmlItemWalk w;
    w.container = "sheetData";
    w.item = "row";
    for (const size_t chunk : {size_t(1), size_t(40), size_t(1) << 20}) {
        w.chunkBytes = chunk;
        for (const size_t step : {size_t(1), size_t(3), size_t(7), size_t(4096)}) {
            SCOPED_TRACE(std::to_string(chunk) + " / " + std::to_string(step));
            std::vector<std::string> heads;
            const std::vector<std::string> fragments = walk(document, w, step, &heads);
            EXPECT_EQ(joined(fragments), rows); // every byte between the container's tags, once
            // The length is tested first because compare throws when its start lies past the end,
            // as f.size() - 8 would after wrapping.
            for (const std::string& f : fragments) {
                // Each fragment ends with a whole item.
                EXPECT_TRUE(f.size() >= 8 && (f.compare(f.size() - 8, 8, "</x:row>") == 0 || f.compare(f.size() - 2, 2, "/>") == 0)) << f;
            }
            // Three rows give three fragments, so the text between the rows adds no fragment of
            // its own.
            if (chunk == 1) {
                EXPECT_EQ(fragments.size(), 3u);
            }
            // Head tags are those before the container, as written: the XML declaration, the
            // container itself and x:tail are not among them.
            EXPECT_EQ(heads, (std::vector<std::string>{"<x:sheet>", "<x:dimension ref=\"A1:A3\"/>"}));
        }
    }
}

TEST(XmlItemWalk, EveryContainerOrOnlyTheFirst)
{
    const std::string document = "<w><t><r>1</r></t><s/><t><r>2</r><r>3</r></t><t/></w>";
    XmlItemWalk w;
    w.container = "t";
    w.item = "r";
    // With everyContainer left alone, rows 2 and 3 in the second container are skipped; once it is
    // set, the empty last container adds nothing.
    EXPECT_EQ(joined(walk(document, w, 5)), "<r>1</r>");
    w.everyContainer = true;
    EXPECT_EQ(joined(walk(document, w, 5)), "<r>1</r><r>2</r><r>3</r>");
    // A document without the container hands over nothing.
    EXPECT_TRUE(walk("<w><s/></w>", w, 5).empty());
}

TEST(XmlItemWalk, BrokenAndHostileDocumentsThrow)
{
    XmlItemWalk w;
    w.container = "t";
    w.item = "r";
    w.maxItemBytes = 1000;
    w.chunkBytes = 100;
    const std::string endless = "<t><r>" + std::string(5000, 'x');
    const std::string hugeTag = "<w a=\"" + std::string(5000, 'x');
    // The UTF-16 case passes its length, 8, because a string built from the literal alone would
    // end at the first NUL.
    const std::string documents[] = {
        "<t><r>1</r>",                                              // ends inside the container
        "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><w><t><r>&a;</r></t></w>", // entities are not declared here
        std::string("\xff\xfe<\0w\0>\0", 8),                          // UTF-16
        "<t><r>1</r>< x/></t>",                                     // a tag without a name
    };
    for (const std::string& d : documents) {
        SCOPED_TRACE(d);
        EXPECT_THROW(walk(d, w, 3), std::runtime_error);
    }
    EXPECT_THROW(walk(endless, w, 64), std::runtime_error);
    EXPECT_THROW(walk(hugeTag, w, 64), std::runtime_error);
}
