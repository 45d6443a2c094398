// PdfEngine: the reader of an existing PDF file held in memory (the tokeniser
// `analyzer`): header, cross-reference tables and streams with their /Prev chains,
// every object in use at a byte offset, stream lengths, and the page tree.
//
// Everything taken from the file is bounded by the bytes actually there: entry
// counts, object numbers (at most MAX_OBJECT_NUMBER), stream lengths, nesting
// (MAX_READ_DEPTH), /Prev chains (each section is read once).
#include "Engine/PdfEngine.h"

#include "Engine/PdfPageSet.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <set>

namespace {

using TT = PdfCharContentAnalyzer;

// Elements are freed through PdfElem::release (a value may have several holders).
struct ReleaseElem {
    void operator()(PdfElem* e) const { PdfElem::release(e); }
};
template <class T>
using Owned = std::unique_ptr<T, ReleaseElem>;

// Counts the nesting of readPRObject while it runs (also when it throws).
class DepthGuard {
public:
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

// Names of the filter parameters (ISO 32000-1, table 8) that only the reader uses.
const PdfIdentifier& PREDICTOR()
{
    static const PdfIdentifier n("Predictor", false);
    return n;
}
const PdfIdentifier& COLORS()
{
    static const PdfIdentifier n("Colors", false);
    return n;
}

bool isKeyword(const PdfCharContentAnalyzer& a, const char* word)
{
    return a.GetTokenType() == TT::TK_OTHER && a.GetStringValue() == word;
}

// The value of a direct number, truncated toward zero and saturated at 32 bits.
bool directInt(const PdfElem* e, long long* out)
{
    if (e == nullptr || !e->isNumber()) return false;
    *out = static_cast<const PdfNumber*>(e)->IntValue();
    return true;
}

bool isName(const PdfElem* e, const PdfIdentifier& name)
{
    return e != nullptr && e->isName() && e->getContent() == name.getContent();
}

// The /Prev of a trailer or cross-reference stream: false when absent or null;
// throws when it is not a number.
bool prevOffset(PdfFrame* dict, long long* at)
{
    PdfElem* p = dict->Find(PdfIdentifier::PREV);
    if (p == nullptr || p->isNull()) return false;
    if (!directInt(p, at)) throw "PdfEngine::readXref ::: /Prev is not a number";
    return true;
}

// Drops the strings of an element that is about to be freed from readStrings: they
// were appended after mark.
void forgetStrings(std::vector<PdfStr*>& strings, size_t mark)
{
    if (strings.size() > mark) strings.resize(mark);
}

// Forgets, when it goes out of scope, the strings read after its construction
// unless keep() was called: for elements that are freed again (older trailers,
// cross-reference streams, objects whose reading failed).
class StringsMark {
public:
    explicit StringsMark(std::vector<PdfStr*>& s) : strings(s), mark(s.size()) {}
    ~StringsMark()
    {
        if (!kept) forgetStrings(strings, mark);
    }
    StringsMark(const StringsMark&) = delete;
    StringsMark& operator=(const StringsMark&) = delete;
    void keep() { kept = true; }

private:
    std::vector<PdfStr*>& strings;
    size_t mark;
    bool kept = false;
};

// Inflates compressed (RFC 1950) into at most limit bytes. False on a data error;
// a stream cut short keeps what it decoded.
bool inflateBounded(const std::string& compressed, size_t limit, std::string& out)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    unsigned char buf[16384];
    bool ok = true;
    while (out.size() < limit) {
        zs.next_out = buf;
        size_t room = std::min(sizeof buf, limit - out.size());
        zs.avail_out = static_cast<uInt>(room);
        int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(buf), room - zs.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break; // input cut short
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        if (rc == Z_BUF_ERROR && zs.avail_out != 0) break; // no progress possible
    }
    inflateEnd(&zs);
    return ok;
}

// Undoes the PNG predictors (ISO 32000-1, 7.4.4.4; PNG filter types 0 to 4) of rows
// of rowBytes bytes, each led by its filter-type byte. False on an unknown type.
bool undoPngPredictor(const std::string& in, size_t rowBytes, size_t bpp, std::string& out)
{
    out.clear();
    if (in.size() < rowBytes + 1) return true; // not one whole row
    std::vector<unsigned char> prev(rowBytes, 0), cur(rowBytes, 0);
    const size_t stride = rowBytes + 1;
    for (size_t at = 0; at + stride <= in.size(); at += stride) {
        const int type = static_cast<unsigned char>(in[at]);
        const unsigned char* src = reinterpret_cast<const unsigned char*>(in.data()) + at + 1;
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = prev[i];
            const int c = i >= bpp ? prev[i - bpp] : 0;
            int v = src[i];
            switch (type) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: return false;
            }
            cur[i] = static_cast<unsigned char>(v);
        }
        out.append(reinterpret_cast<const char*>(cur.data()), rowBytes);
        prev.swap(cur);
    }
    return true;
}

} // namespace

// ---- the whole read ----

int PdfEngine::ReadPDF()
{
    try {
        scanBudget = 4LL * analyzer.length() + (1LL << 20);
        version = analyzer.checkPDFHeader();
        if (version == static_cast<char>(0xFF)) return -1;
        analyzer.Seek(analyzer.getStartxref());
        readXref();
        readDocObj();
        if (readPages() != 0) return -1;
        return 0;
    } catch (...) {
        return -1;
    }
}

// ---- cross-reference data ----

void PdfEngine::chargeScan(long long bytes)
{
    scanBudget -= std::max(0LL, bytes);
    if (scanBudget < 0) throw "PdfEngine::ReadPDF ::: parts of the file are read over and over";
}

void PdfEngine::growXrefSlots(int64_t count)
{
    if (count < 0 || count > static_cast<int64_t>(MAX_OBJECT_NUMBER) + 1)
        throw "PdfEngine::readXref ::: object number out of range";
    const size_t want = static_cast<size_t>(2 * count);
    if (xrefSlots.size() < want) xrefSlots.resize(want, 0);
}

int PdfEngine::readXref()
{
    xrefSectionsRead.clear();
    if (!analyzer.nextToken() || !isKeyword(analyzer, "startxref")) return -1;
    if (!analyzer.nextToken() || analyzer.GetTokenType() != TT::TK_NUMBER) return -1;
    int offset = analyzer.IntValue();
    if (analyzer.Seek(offset) < 0) return -1;
    xrefSlots.resize(1024, 0);
    xrefSectionsRead.insert(offset);
    trailer = readXrefSection();

    // The /Prev chain, newest to oldest; a section met again ends it. Older
    // trailers are only read for their /Prev.
    long long at = 0;
    bool more = prevOffset(trailer, &at);
    while (more) {
        if (at < 0 || at > INT32_MAX) throw "PdfEngine::readXref ::: /Prev outside the file";
        if (!xrefSectionsRead.insert(static_cast<int>(at)).second) break;
        if (analyzer.Seek(static_cast<int>(at)) < 0) throw "PdfEngine::readXref ::: /Prev outside the file";
        StringsMark strings(readStrings);
        Owned<PdfFrame> older(readXrefSection());
        more = prevOffset(older.get(), &at);
    }

    long long size = 0;
    nextObjectNumber
        = directInt(trailer->Find(PdfIdentifier::SIZE), &size) && size > 0 && size <= MAX_OBJECT_NUMBER + 1
        ? static_cast<int32_t>(size)
        : 0;
    return 0;
}

PdfFrame* PdfEngine::readXrefSection()
{
    const int start = analyzer.GetFilePointer();
    analyzer.nextValidToken();
    if (!isKeyword(analyzer, "xref")) throw "PdfEngine::readXrefSection ::: xref subsection is expected";
    for (;;) {
        analyzer.nextValidToken();
        if (isKeyword(analyzer, "trailer")) break;
        if (analyzer.GetTokenType() != TT::TK_NUMBER)
            throw "PdfEngine::readXrefSection ::: object number of the first object in this xref subsection "
                  "is not found";
        long long s = analyzer.IntValue();
        analyzer.nextValidToken();
        if (analyzer.GetTokenType() != TT::TK_NUMBER)
            throw "PdfEngine::readXrefSection ::: number of entries in this xref subsection is not found";
        long long c = analyzer.IntValue();
        // Each entry is at least three tokens ("0 0 n") and a separator: a count the
        // rest of the file cannot hold is refused before anything is allocated.
        const long long rest = analyzer.length() - analyzer.GetFilePointer();
        if (s < 0 || c < 0 || c > rest / 5 + 1 || s + c > static_cast<long long>(MAX_OBJECT_NUMBER) + 1)
            throw "PdfEngine::readXrefSection ::: xref subsection out of range";
        if (s == 1 && c > 0) {
            // A table that numbers the head of the free list (0000000000 65535 f) as
            // object 1 really starts at object 0.
            const int here = analyzer.GetFilePointer();
            analyzer.nextValidToken();
            const bool zeroOffset = analyzer.GetTokenType() == TT::TK_NUMBER && analyzer.IntValue() == 0;
            analyzer.nextValidToken();
            const bool freeHead = analyzer.GetTokenType() == TT::TK_NUMBER && analyzer.IntValue() == 65535;
            analyzer.Seek(here);
            if (zeroOffset && freeHead) s = 0;
        }
        const long long e = s + c;
        growXrefSlots(e);
        for (long long n = s; n < e; ++n) {
            analyzer.nextValidToken();
            const int offset = analyzer.IntValue();
            analyzer.nextValidToken(); // generation, not used
            analyzer.nextValidToken();
            int32_t& slot = xrefSlots[static_cast<size_t>(2 * n)];
            const bool unseen = slot == 0 && xrefSlots[static_cast<size_t>(2 * n + 1)] == 0;
            if (isKeyword(analyzer, "n")) {
                if (unseen) slot = offset;
            } else if (isKeyword(analyzer, "f")) {
                if (unseen) slot = -1;
            } else {
                throw "PdfEngine::readXrefSection :: wrong cross-reference entry at this xref subsection";
            }
        }
    }

    StringsMark strings(readStrings);
    Owned<PdfElem> read(readPRObject());
    if (!read || !read->isDictionary()) throw "PdfEngine::readXrefSection ::: trailer dictionary is expected";
    Owned<PdfFrame> section(static_cast<PdfFrame*>(read.release()));
    chargeScan(static_cast<long long>(analyzer.GetFilePointer()) - start);
    PdfElem* stm = section->Find(PdfIdentifier::XREFSTM);
    long long stmAt = 0;
    if (stm != nullptr && !stm->isNull() && directInt(stm, &stmAt)) {
        try {
            readXRefStream(static_cast<int>(stmAt));
        } catch (...) {
            throw "PdfEngine::readXrefSection ::: error while reading XrefStream";
        }
    }
    strings.keep();
    return section.release();
}

bool PdfEngine::decodeXRefStreamData(PdfEngineStream* stream, std::string& data, size_t needed)
{
    std::string raw = getStreamBytes(stream, analyzer);
    PdfElem* filter = stream->Find(PdfIdentifier::FILTER);
    PdfElem* parms = stream->Find(PdfIdentifier::DECODEPARMS);
    if (filter != nullptr && filter->isArray()) {
        PdfArr* list = static_cast<PdfArr*>(filter);
        if (list->size() > 1) return false;
        filter = list->size() == 1 ? (*list)[0] : nullptr;
        if (parms != nullptr && parms->isArray()) {
            PdfArr* plist = static_cast<PdfArr*>(parms);
            parms = plist->size() >= 1 ? (*plist)[0] : nullptr;
        }
    }
    if (filter == nullptr || filter->isNull()) {
        data.swap(raw);
        return true;
    }
    if (!isName(filter, PdfIdentifier::FLATEDECODE)) return false;

    long long predictor = 1, columns = 1, colors = 1, bpc = 8;
    if (parms != nullptr && parms->isDictionary()) {
        PdfFrame* p = static_cast<PdfFrame*>(parms);
        directInt(p->Find(PREDICTOR()), &predictor);
        directInt(p->Find(PdfIdentifier::COLUMNS), &columns);
        directInt(p->Find(COLORS()), &colors);
        directInt(p->Find(PdfIdentifier::BITSPERCOMPONENT), &bpc);
    } else if (parms != nullptr && !parms->isNull()) {
        return false;
    }
    // The decoded data is bounded by what the entries need and by what the reader
    // may still scan (a few times the file's size).
    const size_t budget = static_cast<size_t>(std::max(0LL, scanBudget));
    if (predictor == 1) return inflateBounded(raw, std::min(needed, budget), data);
    if (predictor < 10 || predictor > 15) return false; // TIFF predictor 2: not used here
    if (columns < 1 || columns > (1 << 24) || colors < 1 || colors > 32
        || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16))
        return false;
    const size_t rowBytes = static_cast<size_t>((columns * colors * bpc + 7) / 8);
    const size_t bpp = std::max<size_t>(1, static_cast<size_t>(colors * bpc / 8));
    const size_t rows = needed / rowBytes + 1;
    std::string predicted;
    if (!inflateBounded(raw, std::min(rows * (rowBytes + 1), budget), predicted)) return false;
    return undoPngPredictor(predicted, rowBytes, bpp, data);
}

bool PdfEngine::readXRefStream(int offset)
{
    for (;;) {
        if (!xrefSectionsRead.insert(offset).second) return true; // met before: the chain ends
        if (analyzer.Seek(offset) < 0) return false;
        if (!analyzer.nextToken() || analyzer.GetTokenType() != TT::TK_NUMBER) return false;
        const int number = analyzer.IntValue();
        if (!analyzer.nextToken() || analyzer.GetTokenType() != TT::TK_NUMBER) return false;
        if (!analyzer.nextToken() || !isKeyword(analyzer, "obj")) return false;

        StringsMark strings(readStrings); // the stream is freed after its entries are read
        Owned<PdfElem> read(readPRObject());
        if (!read || !read->isStream()) return false;
        PdfEngineStream* stream = static_cast<PdfEngineStream*>(read.get());
        if (!isName(stream->Find(PdfIdentifier::TYPE), PdfIdentifier::XREF)) return false;

        long long length = 0;
        if (!directInt(stream->Find(PdfIdentifier::LENGTH), &length) || length < 0) return false;
        const long long present = static_cast<long long>(analyzer.length()) - stream->getOffset();
        stream->setLength(static_cast<unsigned long>(std::max(0LL, std::min(length, present))));

        long long size = 0;
        if (!directInt(stream->Find(PdfIdentifier::SIZE), &size) || size < 0
            || size > static_cast<long long>(MAX_OBJECT_NUMBER) + 1)
            return false;

        // /W: three field widths of at most 8 bytes each, not all 0.
        PdfElem* wElem = stream->Find(PdfIdentifier::W);
        if (wElem == nullptr || !wElem->isArray() || static_cast<PdfArr*>(wElem)->size() < 3) return false;
        long long w[3];
        for (int i = 0; i < 3; ++i) {
            if (!directInt((*static_cast<PdfArr*>(wElem))[i], &w[i]) || w[i] < 0 || w[i] > 8) return false;
        }
        const size_t entryBytes = static_cast<size_t>(w[0] + w[1] + w[2]);
        if (entryBytes == 0) return false;

        // /Index: pairs (first, count); [0 Size] when absent.
        std::vector<std::pair<long long, long long>> index;
        PdfElem* indexElem = stream->Find(PdfIdentifier::INDEX);
        if (indexElem != nullptr && !indexElem->isNull()) {
            if (!indexElem->isArray()) return false;
            PdfArr* list = static_cast<PdfArr*>(indexElem);
            if (list->size() % 2 != 0) return false;
            for (int i = 0; i + 1 < list->size(); i += 2) {
                long long first = 0, count = 0;
                if (!directInt((*list)[i], &first) || !directInt((*list)[i + 1], &count)) return false;
                if (first < 0 || count < 0 || first + count > static_cast<long long>(MAX_OBJECT_NUMBER) + 1)
                    return false;
                index.emplace_back(first, count);
            }
        } else {
            index.emplace_back(0, size);
        }
        long long entries = 0;
        for (const auto& pair : index)
            entries += pair.second;

        long long prev = -1;
        long long prevAt = 0;
        if (prevOffset(stream, &prevAt)) prev = prevAt;

        std::string data;
        const size_t needed = static_cast<size_t>(entries) * entryBytes;
        chargeScan(static_cast<long long>(stream->getOffset()) - offset + stream->getLength());
        if (!decodeXRefStreamData(stream, data, needed)) return false;
        chargeScan(static_cast<long long>(data.size()));

        // The entries, as far as the data holds them.
        size_t cursor = 0;
        auto field = [&data, &cursor](long long width) {
            uint64_t v = 0;
            for (long long k = 0; k < width; ++k)
                v = (v << 8) | static_cast<unsigned char>(data[cursor++]);
            return v;
        };
        for (const auto& pair : index) {
            const long long available = static_cast<long long>((data.size() - cursor) / entryBytes);
            const long long count = std::min(pair.second, available);
            if (count > 0) growXrefSlots(pair.first + count);
            for (long long n = pair.first; n < pair.first + count; ++n) {
                const uint64_t type = w[0] == 0 ? 1 : field(w[0]);
                const uint64_t f2 = field(w[1]);
                const uint64_t f3 = field(w[2]);
                int32_t& s0 = xrefSlots[static_cast<size_t>(2 * n)];
                int32_t& s1 = xrefSlots[static_cast<size_t>(2 * n + 1)];
                if (s0 != 0 || s1 != 0) continue;
                if (type == 0) {
                    s0 = -1;
                } else if (type == 1) {
                    if (f2 <= static_cast<uint64_t>(INT32_MAX)) s0 = static_cast<int32_t>(f2);
                } else if (type == 2) {
                    // In object stream f2, at index f3.
                    if (f2 >= 1 && f2 <= static_cast<uint64_t>(INT32_MAX)
                        && f3 <= static_cast<uint64_t>(INT32_MAX)) {
                        s0 = static_cast<int32_t>(f3);
                        s1 = static_cast<int32_t>(f2);
                    }
                }
            }
            if (count < pair.second) break;
        }
        if (number >= 0 && static_cast<size_t>(2 * static_cast<long long>(number)) < xrefSlots.size())
            xrefSlots[static_cast<size_t>(2 * static_cast<long long>(number))] = -1;

        if (prev < 0) return true;
        if (prev > INT32_MAX) return false;
        offset = static_cast<int>(prev);
    }
}

// ---- objects ----

void PdfEngine::readDocObj()
{
    const size_t count = xrefSlots.size() / 2;
    if (objects.size() < count) objects.resize(count, nullptr);
    compressedObjects.clear();
    unreadObjects.clear();
    highestObjectInUse = 0;
    std::set<int32_t> offsetsRead;
    for (size_t n = 1; 2 * n + 1 < xrefSlots.size(); ++n) {
        const int32_t at = xrefSlots[2 * n];
        const int32_t stm = xrefSlots[2 * n + 1];
        if (stm > 0) {
            // Stored in an object stream: never read, but its number is in use.
            compressedObjects.insert(static_cast<int>(n));
            highestObjectInUse = static_cast<int>(n);
            continue;
        }
        if (at < 1) continue;
        highestObjectInUse = static_cast<int>(n);
        // One offset holds one object: an entry naming the offset of an object
        // already read under another number is not read again.
        if (!offsetsRead.insert(at).second) continue;
        if (analyzer.Seek(at) < 0) throw "PdfEngine::readDocObj ::: wrong obj number";
        analyzer.nextValidToken();
        if (analyzer.GetTokenType() != TT::TK_NUMBER) throw "PdfEngine::readDocObj ::: wrong obj number";
        readingNumber = analyzer.IntValue();
        analyzer.nextValidToken();
        if (analyzer.GetTokenType() != TT::TK_NUMBER)
            throw "PdfEngine::readDocObj ::: wrong generation number";
        readingGeneration = analyzer.IntValue();
        analyzer.nextValidToken();
        if (!isKeyword(analyzer, "obj")) throw "PdfEngine::readDocObj ::: token 'obj' is expected";

        PdfElem* elem = nullptr;
        {
            // A failure inside the body costs only this object: its message goes to
            // standard output and its slot stays null.
            StringsMark strings(readStrings);
            try {
                elem = readPRObject();
                strings.keep();
            } catch (const char* message) {
                std::cout << message << std::endl;
            } catch (...) {
            }
        }
        if (elem == nullptr) unreadObjects.insert(static_cast<int>(n));
        if (elem != nullptr && elem->isStream()) readStreams.push_back(static_cast<PdfEngineStream*>(elem));
        PdfElem::release(objects[n]);
        objects[n] = elem;
        chargeScan(static_cast<long long>(analyzer.GetFilePointer()) - at);
    }
    // The data of different streams never shares bytes of the file: lengths that
    // add up to more than the file would hand out its bytes many times over.
    long long streamBytes = 0;
    for (PdfEngineStream* stream : readStreams) {
        checkPRStreamLength(stream);
        streamBytes += stream->getLength();
    }
    if (streamBytes > analyzer.length()) throw "PdfEngine::readDocObj ::: stream data overlaps";
    xrefSlots.clear();

    // New objects get numbers above every number in use, whatever /Size says; a
    // /Size above that is kept as long as the cross-reference data covered it.
    long long next = static_cast<long long>(highestObjectInUse) + 1;
    long long size = 0;
    if (trailer != nullptr && directInt(trailer->Find(PdfIdentifier::SIZE), &size) && size > next
        && size <= static_cast<long long>(count))
        next = size;
    nextObjectNumber = static_cast<int32_t>(next);
    if (trailer != nullptr && !(directInt(trailer->Find(PdfIdentifier::SIZE), &size) && size == next)) {
        PdfElem* old = trailer->Take(PdfIdentifier::SIZE);
        trailer->Ins(PdfIdentifier::SIZE, new PdfNumber(static_cast<int>(next)));
        PdfElem::release(old);
    }
}

PdfElem* PdfEngine::readPRObject()
{
    DepthGuard guard(readDepth);
    if (readDepth > MAX_READ_DEPTH)
        throw "PdfEngine::readPRObject ::: arrays and dictionaries nested too deep";
    analyzer.nextValidToken();
    const std::string text = analyzer.GetStringValue();
    switch (analyzer.GetTokenType()) {
    case TT::TK_NUMBER: return new PdfNumber(text);
    case TT::TK_STRING: {
        PdfStr* s = new PdfStr(text);
        s->SetHexWriting(analyzer.isHexString());
        s->SetObjNum(readingNumber, readingGeneration);
        readStrings.push_back(s);
        return s;
    }
    case TT::TK_NAME: return new PdfIdentifier(text, false);
    case TT::TK_START_ARRAY: return readArray();
    case TT::TK_START_DIC: {
        Owned<PdfFrame> dict(readDictionary());
        const int afterDict = analyzer.GetFilePointer();
        if (analyzer.nextToken() && isKeyword(analyzer, "stream")) {
            // The data starts after the end of line that follows the keyword: LF or
            // CR LF (a single other byte is skipped as well).
            int c = analyzer.read();
            if (c != '\n') {
                c = analyzer.read();
                if (c != '\n' && c != -1) analyzer.BackOnePosition();
            }
            Owned<PdfEngineStream> stream(new PdfEngineStream(this, analyzer.GetFilePointer()));
            stream->FullIns(dict.get());
            stream->setObjNum(readingNumber, readingGeneration);
            return stream.release();
        }
        analyzer.Seek(afterDict);
        return dict.release();
    }
    case TT::TK_REF: return new PdfEngineRef(this, analyzer.getReference(), analyzer.getGeneration());
    case TT::TK_OTHER:
        if (text == "null") return new PdfNilRef();
        if (text == "true") return new PdfBool(true);
        if (text == "false") return new PdfBool(false);
        break;
    default: break;
    }
    return new PdfLiteral(static_cast<PdfElem::PdfElemType>(-analyzer.GetTokenType()), text);
}

PdfFrame* PdfEngine::readDictionary()
{
    Owned<PdfFrame> dict(new PdfFrame());
    for (;;) {
        analyzer.nextValidToken();
        if (analyzer.GetTokenType() == TT::TK_END_DIC) return dict.release();
        if (analyzer.GetTokenType() != TT::TK_NAME)
            throw "PdfEngine::readDictionary ::: dictionary key should be a name";
        PdfIdentifier key(analyzer.GetStringValue(), false);
        Owned<PdfElem> value(readPRObject());
        if (value->getType() == -TT::TK_END_DIC) throw "PdfEngine::readDictionary ::: unexpected char '>>'";
        if (value->getType() == -TT::TK_END_ARRAY) throw "PdfEngine::readDictionary ::: unexpected char ']'";
        // A key met twice keeps the later value.
        PdfElem* old = dict->Take(key);
        dict->Ins(key, value.release());
        PdfElem::release(old);
    }
}

PdfArr* PdfEngine::readArray()
{
    Owned<PdfArr> array(new PdfArr());
    for (;;) {
        Owned<PdfElem> elem(readPRObject());
        if (elem->getType() == -TT::TK_END_ARRAY) return array.release();
        if (elem->getType() == -TT::TK_END_DIC) throw "PdfEngine::readArray ::: unexpected char '>>'";
        array->Ins(elem.release());
    }
}

// ---- streams ----

void PdfEngine::checkPRStreamLength(PdfEngineStream* stream)
{
    PdfElem* value = stream->Find(PdfIdentifier::LENGTH);
    // A /Length in an object stream, or one naming an object that was not read, is
    // left as it is: the stream then has no data.
    if (isInObjectStream(value)) return;
    long long length = 0;
    if (!directInt(resolve(value), &length)) return;
    // A negative length is no length; a length beyond the end of the input is cut
    // to the bytes present.
    const long long present = static_cast<long long>(analyzer.length()) - stream->getOffset();
    length = std::max(0LL, std::min(length, present));
    stream->setLength(static_cast<unsigned long>(length));
}

std::string PdfEngine::getStreamBytesRaw(const PdfEngineStream* stream, PdfCharContentAnalyzer& source)
{
    if (stream == nullptr) return std::string();
    if (stream->getOffset() < 0) return stream->getBytes();
    // The source is left at the data; a refused seek (data at or beyond the end of
    // the input) leaves it where it was, and the view is then empty.
    source.Seek(stream->getOffset());
    return std::string(getStreamBytesView(stream, source));
}

std::string_view PdfEngine::getStreamBytesView(
    const PdfEngineStream* stream, const PdfCharContentAnalyzer& source)
{
    if (stream == nullptr || stream->getOffset() < 0) return std::string_view();
    return source.Slice(stream->getOffset(), stream->getLength());
}

std::string PdfEngine::getStreamBytes(PdfEngineStream* stream, PdfCharContentAnalyzer& source)
{
    return getStreamBytesRaw(stream, source);
}

bool PdfEngine::claimsPdfA()
{
    if (catalog == nullptr) return false;
    PdfEngineStream* metadata
        = dynamic_cast<PdfEngineStream*>(resolve(catalog->Find(PdfIdentifier::METADATA)));
    if (metadata == nullptr) return false;
    std::string bytes = getStreamBytesRaw(metadata, analyzer);
    PdfElem* filter = resolve(metadata->Find(PdfIdentifier::FILTER));
    if (filter != nullptr && filter->isArray()) {
        PdfArr* filters = static_cast<PdfArr*>(filter);
        filter = filters->size() == 1 ? resolve((*filters)[0]) : nullptr;
    }
    if (filter != nullptr) {
        const PdfIdentifier* name = dynamic_cast<const PdfIdentifier*>(filter);
        // A packet coded otherwise is taken for what it shows: no claim is seen.
        std::string plain;
        if (name == nullptr || !(*name == PdfIdentifier::FLATEDECODE)
            || !inflateBounded(bytes, 16u << 20, plain))
            return false;
        bytes.swap(plain);
    }
    return bytes.find("pdfaid:part") != std::string::npos;
}

// ---- page tree ----

int PdfEngine::readPages()
{
    // Without a trailer there is nothing to read (the image extractor refuses the
    // file itself).
    if (trailer == nullptr) return 0;
    PdfElem* root = trailer->Find(PdfIdentifier::ROOT);
    if (isInObjectStream(root)) return -1;
    PdfElem* c = resolve(root);
    if (c == nullptr || !c->isDictionary()) return -1;
    catalog = static_cast<PdfFrame*>(c);
    PdfElem* pages = catalog->Find(PdfIdentifier::PAGES);
    if (isInObjectStream(pages)) return -1;
    PdfElem* p = resolve(pages);
    if (p == nullptr || !p->isDictionary()) return -1;
    pageTree = static_cast<PdfFrame*>(p);
    delete pageSet;
    pageSet = nullptr;
    pageSet = new PdfPageSet(this);
    return pageSet->isBroken() ? -1 : 0;
}

bool PdfEngine::isInObjectStream(const PdfElem* elem) const
{
    if (elem == nullptr || !elem->isIndirect() || compressedObjects.empty()) return false;
    const PdfEngineRef* ref = dynamic_cast<const PdfEngineRef*>(elem);
    return ref != nullptr && ref->getReader() == this && compressedObjects.count(ref->getNumber()) != 0;
}
