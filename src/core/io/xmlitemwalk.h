#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <functional>
#include <string_view>

// Reads a large XML document piece by piece, without holding all of it: the item elements inside
// each container element (rows inside a sheet's data) are handed over in groups of whole elements
// of about chunkBytes, with whatever lies between them, as a fragment an XML parser reads as a
// sequence of elements. Tags outside the containers go to headTag.
//
// Only the markup is scanned here (comments, CDATA, processing instructions and quoted attribute
// values are stepped over; elements are told by their local names, whatever their prefix); parsing
// the fragments, entities included, is the caller's. A document type declaration, a document in
// UTF-16, or one that ends inside a container throws std::runtime_error.
class OSTREL_CORE_EXPORT XmlItemWalk
{
public:
    enum class TagKind { Start, End, Empty, Other };
    struct Tag {
        TagKind kind = TagKind::Other;
        std::string_view local; // the element's name without its prefix
        size_t begin = 0;
        size_t end = 0; // one past '>'
    };

    std::string_view container;
    std::string_view item;
    size_t chunkBytes = size_t(1) << 20;
    // The largest single element (or tag) held while it is incomplete; a larger one throws, so that a
    // document without the end of an element cannot make the walk hold all of it.
    size_t maxItemBytes = size_t(256) << 20;
    // Go on to later containers after the first has ended (else the walk stops there).
    bool everyContainer = false;
    // A start or empty tag outside the containers, with its text.
    std::function<void(const Tag&, std::string_view)> headTag;
    // Whole item elements, modifiable in place; false stops the walk.
    std::function<bool(char*, size_t)> items;

    // Walks the document that read delivers (bytes into the buffer, at most max, 0 at its end); what
    // names the document in errors ("The workbook part xl/worksheets/sheet1.xml").
    void run(const std::function<qint64(char*, qint64)>& read, const QString& what) const;

    static std::string_view localName(std::string_view name);
};
