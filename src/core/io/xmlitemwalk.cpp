/*
 * Scans a byte stream for tags and cuts out runs of whole items, without building a tree.
 * nextTag() finds one complete piece of markup in the buffer. run() calls it in a loop, reads
 * another block whenever it reports an incomplete tag, and moves between Head (outside a
 * container), Inside and Done. All walk state is local to run(), so nothing carries over from one
 * document to the next.
 */
#include "io/xmlitemwalk.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TagKind = XmlItemWalk::TagKind;
using Tag = XmlItemWalk::Tag;
// Stands for "not found" in searches and for "not set" in the offsets pending and lastEnd.
constexpr size_t npos = std::string_view::npos;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The markup that starts at the first '<' from pos; false when the buffer ends before it is complete.
// Attribute values may hold '>', text and attribute values never hold '<'.
bool nextTag(std::string_view buf, size_t pos, Tag& tag, const QString& part)
{
    const size_t lt = buf.find('<', pos);
    if (lt == npos)
        return false;
    const std::string_view rest = buf.substr(lt);
    // The search begins after the opener, so "<!-->" does not close itself. Without a closer the
    // tag counts as incomplete, and the next call scans again from the same '<'.
    const auto skipTo = [&](size_t from, std::string_view closer) {
        const size_t e = buf.find(closer, from);
        if (e == npos)
            return false;
        tag = {TagKind::Other, {}, lt, e + closer.size()};
        return true;
    };
    if (rest.size() < 2)
        return false;
    if (rest[1] == '?')
        return skipTo(lt + 2, "?>");
    if (rest[1] == '!') {
        // "<![CDATA[" has nine characters; with fewer bytes at hand the kind of markup may still
        // be open, so more are awaited.
        if (rest.size() < 9)
            return false;
        if (rest.substr(0, 4) == "<!--")
            return skipTo(lt + 4, "-->");
        if (rest.substr(0, 9) == "<![CDATA[")
            return skipTo(lt + 9, "]]>");
        // A document type could declare entities; workbooks have none.
        fail(QStringLiteral("%1 holds a document type declaration, which is not read.").arg(part));
    }
    const bool closing = rest[1] == '/';
    const size_t nameStart = lt + (closing ? 2 : 1);
    size_t i = nameStart;
    const auto endsName = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '/' || ch == '>';
    };
    while (i < buf.size() && !endsName(buf[i]))
        ++i;
    if (i >= buf.size())
        return false;
    if (i == nameStart)
        fail(QStringLiteral("%1 is no readable XML (a tag without a name).").arg(part));
    const std::string_view name = buf.substr(nameStart, i - nameStart);
    // The closing '>', past quoted attribute values.
    while (i < buf.size() && buf[i] != '>') {
        // Jumps to the matching quote, so a '>' inside a value such as a="x>y" does not end the
        // tag.
        if (buf[i] == '"' || buf[i] == '\'') {
            const size_t q = buf.find(buf[i], i + 1);
            if (q == npos)
                return false;
            i = q;
        } else if (buf[i] == '<') {
            fail(QStringLiteral("%1 is no readable XML (a tag left open).").arg(part));
        }
        ++i;
    }
    if (i >= buf.size())
        return false;
    tag.local = XmlItemWalk::localName(name);
    tag.begin = lt;
    tag.end = i + 1;
    // "<x:row/>" gives Empty with the local name "row", begin 0 and end 8. In <a b="x/"> the
    // character before '>' is the quote, so it is a Start.
    tag.kind = closing ? TagKind::End : (buf[i - 1] == '/' ? TagKind::Empty : TagKind::Start);
    return true;
}

} // namespace

void XmlItemWalk::run(const std::function<qint64(char*, qint64)>& read, const QString& part) const
{
    const XmlItemWalk& walk = *this;
    std::string buf;
    std::vector<char> block(size_t(1) << 20);
    size_t pos = 0;
    enum { Head, Inside, Done } state = Head;
    int depth = 0;
    size_t pending = npos;  // first byte not yet handed over, inside the container
    size_t lastEnd = npos;  // end of the last whole item
    bool eof = false;
    bool first = true;
    // Hands over the bytes from pending to the end of the last whole item and makes that end the
    // new pending. With no finished item waiting, as in an empty container, items is not called.
    // The result is false only when items asks to stop.
    const auto flush = [&]() {
        if (lastEnd == npos || lastEnd <= pending)
            return true;
        const bool more = walk.items(buf.data() + pending, lastEnd - pending);
        pending = lastEnd;
        lastEnd = npos;
        return more;
    };
    while (state != Done) {
        Tag tag;
        if (!nextTag(buf, pos, tag, part)) {
            if (eof) {
                if (state == Head)
                    return; // no container: nothing to hand over
                fail(QStringLiteral("%1 ends inside its data.").arg(part));
            }
            // Inside a container the bytes from pending on must stay, since they are not handed
            // over yet; elsewhere everything scanned can go. With pending 100, lastEnd 400 and pos
            // 450, 100 bytes are dropped and the offsets become 0, 300 and 350.
            const size_t keep = std::min(state == Inside ? pending : pos, pos);
            buf.erase(0, keep);
            // Inside, finished items short of a full chunk may share the buffer with the
            // incomplete one, hence the extra chunkBytes.
            if (buf.size() > walk.maxItemBytes + (state == Inside ? walk.chunkBytes : 0))
                fail(QStringLiteral("%1 holds an element larger than %2 bytes; it is not read.").arg(part).arg(walk.maxItemBytes));
            pos -= keep;
            if (state == Inside) {
                pending -= keep;
                if (lastEnd != npos)
                    lastEnd -= keep;
            }
            const qint64 n = read(block.data(), qint64(block.size()));
            if (n == 0)
                eof = true;
            else
                buf.append(block.data(), size_t(n));
            // Waits for two bytes, as read may deliver just one. Nothing has been dropped by then,
            // so these are the document's first bytes.
            if (first && buf.size() >= 2) {
                first = false;
                const auto b0 = uchar(buf[0]), b1 = uchar(buf[1]);
                if ((b0 == 0xff && b1 == 0xfe) || (b0 == 0xfe && b1 == 0xff))
                    fail(QStringLiteral("%1 is not written in UTF-8.").arg(part));
            }
            continue;
        }
        pos = tag.end;
        if (tag.kind == TagKind::Other)
            continue;
        if (state == Head) {
            if (tag.local == walk.container && tag.kind != TagKind::End) {
                if (tag.kind == TagKind::Empty) {
                    if (!walk.everyContainer)
                        return;
                    continue;
                }
                state = Inside;
                depth = 0;
                pending = tag.end;
                lastEnd = npos;
            } else if (tag.kind != TagKind::End && walk.headTag) {
                // Both views point into buf, which changes at the next read; headTag must copy
                // what it wants to keep.
                walk.headTag(tag, std::string_view(buf).substr(tag.begin, tag.end - tag.begin));
            }
            continue;
        }
        bool itemEnded = false;
        if (tag.kind == TagKind::Start) {
            ++depth;
        } else if (tag.kind == TagKind::End) {
            // At depth 0 the closing tag belongs to the container itself. Items still short of a
            // chunk go out here, while text after the last item is left out.
            if (depth == 0) {
                if (!flush())
                    return;
                state = walk.everyContainer ? Head : Done;
                pending = npos;
                lastEnd = npos;
                continue;
            }
            --depth;
            // Only direct children of the container count as items. In <row><c/></row> the depth
            // goes to 1 at <row>, <c/> leaves it there, and </row> brings it back to 0 and ends
            // the item.
            itemEnded = depth == 0 && tag.local == walk.item;
        } else {
            itemEnded = depth == 0 && tag.local == walk.item;
        }
        if (itemEnded) {
            lastEnd = tag.end;
            // The scan is already past these bytes, so items may change them in place without
            // disturbing the walk.
            if (lastEnd - pending >= walk.chunkBytes && !flush())
                return;
        }
    }
}

std::string_view XmlItemWalk::localName(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == npos ? name : name.substr(colon + 1);
}
