#include "Engine/CPdfImageUnpacker.h"

#include "Engine/PdfPageSet.h"
#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/UtfConverter.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace {

bool isName(const PdfElem* e, const PdfIdentifier& name)
{
    return e != nullptr && e->isName() && e->getContent() == name.getContent();
}

// The first element of an array, or the value itself.
PdfElem* firstOf(PdfElem* e)
{
    if (e == nullptr || !e->isArray()) return e;
    PdfArr* a = static_cast<PdfArr*>(e);
    return a->size() > 0 ? (*a)[0] : nullptr;
}

// A /Filter value as a message shows it: a name, or the names of an array between
// brackets, one blank apart; "" for none.
std::string filterText(const PdfElem* e)
{
    std::string text;
    if (e == nullptr) return text;
    if (!e->isArray()) {
        e->producePdfCharacterSequence(&text, nullptr);
        return text;
    }
    const PdfArr* a = static_cast<const PdfArr*>(e);
    for (int i = 0; i < a->size(); ++i) {
        if (i > 0) text += ' ';
        if ((*a)[i] != nullptr) (*a)[i]->producePdfCharacterSequence(&text, nullptr);
    }
    return "[" + text + "]";
}

bool directInt(const PdfElem* e, long long* out)
{
    if (e == nullptr || !e->isNumber()) return false;
    *out = static_cast<const PdfNumber*>(e)->IntValue();
    return true;
}

// The failure of one image file: the call fails with the path and the reason.
[[noreturn]] void writeFailure(const std::string& path, int error)
{
    throw CPdfUnpackException(("can't write " + path + ": " + std::strerror(error)).c_str());
}

// A new output file. The last component is never followed as a symbolic link: a
// link planted in a shared folder cannot send the bytes elsewhere.
int createOutput(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) writeFailure(path, errno);
    return fd;
}

// Writes bytes to path; a file that cannot be written completely (a full disk, a
// short write, a failed close) is removed and fails the call.
void writeJpeg(const std::string& path, std::string_view bytes)
{
    const int fd = createOutput(path);
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return;
    ::unlink(path.c_str());
    writeFailure(path, error);
}

struct TiffFields {
    uint32_t width = 0, height = 0;
    bool haveBits = false;
    uint16_t bits = 0;
    int photometric = 0;
    int compression = 0;
};

// A big-endian TIFF with one strip holding the CCITT data as stored; removed, and
// the call failed, when any part of it cannot be written.
void writeTiff(const std::string& path, std::string_view bytes, const TiffFields& f)
{
    const int fd = createOutput(path);
    TIFF* tif = TIFFFdOpen(fd, path.c_str(), "wb");
    if (tif == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        writeFailure(path, error != 0 ? error : EIO);
    }
    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) == 1;
    if (f.haveBits) ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, f.width) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, f.height) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.height) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(f.photometric)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(f.compression)) == 1;
    errno = 0;
    if (ok) {
        const tmsize_t size = static_cast<tmsize_t>(bytes.size());
        ok = TIFFWriteRawStrip(tif, 0, const_cast<char*>(bytes.data()), size) == size;
    }
    // The directory is written here; a failure shows in the result of the flush.
    ok = ok && TIFFFlush(tif) == 1;
    const int error = errno;
    TIFFClose(tif);
    if (ok) return;
    ::unlink(path.c_str());
    writeFailure(path, error != 0 ? error : EIO);
}

// A direct number of the image dictionary that a TIFF field of at most max holds.
// Absent (or not a number): false. Outside 1 .. max: the call fails, since a TIFF
// written with a truncated value would claim another image.
bool fieldValue(PdfElem* e, double max, const char* key, size_t index, uint32_t* out)
{
    if (e == nullptr || !e->isNumber()) return false;
    const double value = std::trunc(static_cast<const PdfNumber*>(e)->DoubleValue());
    if (!(value >= 1 && value <= max)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", value);
        throw CPdfUnpackException(
            ("image " + std::to_string(index) + ": /" + key + " " + text + " out of range").c_str());
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// A stream that is an image XObject: /Type /XObject, or no /Type and /Subtype
// /Image (/Type is optional in a stream dictionary, ISO 32000-1 8.9.5).
bool isImageXObject(PdfEngineStream* stream)
{
    PdfElem* type = stream->Find(PdfIdentifier::TYPE);
    if (type != nullptr) return isName(type, PdfIdentifier::XOBJECT);
    return isName(stream->Find(PdfIdentifier::SUBTYPE), PdfIdentifier::IMAGE);
}

} // namespace

CPdfImageUnpacker::CPdfImageUnpacker(const std::wstring& pdfPath) : PdfEngine(std::string())
{
    const std::string path = UtfConverter::Utf8Text(pdfPath);
    try {
        // Only regular files are read (a device or a pipe would never end), and only
        // those a 32-bit position can address (a larger file would be misread). The
        // bytes are read once and handed to the tokeniser, which holds the only copy.
        std::string bytes;
        const int fd = openRegularFile(path.c_str());
        if (fd < 0) unreadable(path, errno == EINVAL ? "not a regular file" : std::strerror(errno));
        errno = 0;
        const bool read = readWholeFile(fd, bytes, PdfCharContentAnalyzer::MAX_INPUT_SIZE);
        const int error = errno;
        ::close(fd);
        if (!read) {
            unreadable(
                path, error != 0 ? std::strerror(error) : "larger than the 2 GiB the reader addresses");
        }
        analyzer = PdfCharContentAnalyzer(std::move(bytes));
        if (ReadPDF() != 0) {
            refuseCompressedStructure(path);
            throw CPdfUnpackException(("file corrupted: " + path).c_str());
        }
        if (trailer == nullptr) throw CPdfUnpackException(("file corrupted - no trailer: " + path).c_str());
        // Encrypted files are refused whatever their security handler.
        PdfElem* encrypt = trailer->Find(PdfIdentifier::ENCRYPT);
        if (encrypt != nullptr && !encrypt->isNull())
            throw CPdfUnpackException(("file encrypted: " + path).c_str());
        if (pageSet == nullptr || pageSet->size() <= 0) {
            // A page tree kept in object streams is never found.
            refuseCompressedStructure(path);
            throw CPdfUnpackException(("no pages found in pdf: " + path).c_str());
        }
    } catch (const char*) {
        Clear();
        throw CPdfUnpackException(("file corrupted: " + path).c_str());
    } catch (...) {
        Clear();
        throw;
    }
}

void CPdfImageUnpacker::unreadable(const std::string& path, const std::string& reason)
{
    throw CPdfUnpackException(("cannot read " + path + ": " + reason).c_str());
}

void CPdfImageUnpacker::refuseCompressedStructure(const std::string& path)
{
    // The reader takes objects at byte offsets, from classic cross-reference
    // tables: objects in object streams and cross-reference streams of their own
    // (ISO 32000-1 7.5.7, 7.5.8) are not read.
    if (analyzer.Find("/ObjStm") >= 0) {
        throw CPdfUnpackException(
            ("file uses object streams: " + path + ": objects kept in object streams are not read").c_str());
    }
    if (analyzer.Find("/XRef") >= 0) {
        throw CPdfUnpackException(("file uses a cross-reference stream: " + path
            + ": cross-reference streams without a cross-reference table are not read")
                                      .c_str());
    }
}

CPdfImageUnpacker::~CPdfImageUnpacker()
{
    Clear();
}

bool CPdfImageUnpacker::IsImageOnlyPdf()
{
    return analyzer.Find("/Font") < 0;
}

void CPdfImageUnpacker::collectXObjects(PdfElem* resources, const std::map<const PdfElem*, size_t>& index,
    std::vector<size_t>& order, std::set<size_t>& seen, std::set<const PdfElem*>& visited, int depth)
{
    PdfElem* res = resolve(resources);
    if (res == nullptr || !res->isDictionary() || depth > MAX_FORM_DEPTH || !visited.insert(res).second)
        return;
    PdfElem* xobjects = resolve(static_cast<PdfFrame*>(res)->Find(PdfIdentifier::XOBJECT));
    if (xobjects == nullptr || !xobjects->isDictionary()) return;
    for (auto& entry : static_cast<PdfFrame*>(xobjects)->FullTake()) {
        PdfElem* value = resolve(entry.second);
        auto found = index.find(value);
        if (found == index.end()) continue;
        if (seen.insert(found->second).second) order.push_back(found->second);
        // Images drawn by a form are the page's too.
        PdfEngineStream* stream = readStreams[found->second];
        collectXObjects(stream->Find(PdfIdentifier::RESOURCES), index, order, seen, visited, depth + 1);
    }
}

std::vector<size_t> CPdfImageUnpacker::imageOrder()
{
    std::map<const PdfElem*, size_t> index;
    for (size_t i = 0; i < readStreams.size(); ++i)
        index[readStreams[i]] = i;
    std::vector<size_t> order;
    std::set<size_t> seen;
    std::set<const PdfElem*> visited;
    const int pages = pageSet != nullptr ? pageSet->size() : 0;
    for (int n = 1; n <= pages; ++n) {
        PdfFrame* page = pageSet->getPageN(n);
        if (page == nullptr) continue;
        visited.clear();
        collectXObjects(page->Find(PdfIdentifier::RESOURCES), index, order, seen, visited, 0);
    }
    for (size_t i = 0; i < readStreams.size(); ++i)
        if (seen.insert(i).second) order.push_back(i);
    return order;
}

bool CPdfImageUnpacker::UnpackImages(const std::wstring& outDir, std::list<std::wstring>* files)
{
    std::map<std::string, int> skipped;
    return UnpackImages(outDir, files, &skipped);
}

bool CPdfImageUnpacker::UnpackImages(
    const std::wstring& outDir, std::list<std::wstring>* files, std::map<std::string, int>* skipped)
{
    skipped->clear();
    auto skip = [&](const std::string& why) { ++(*skipped)[why]; };
    for (const size_t i : imageOrder()) {
        PdfEngineStream* stream = readStreams[i];
        if (!isImageXObject(stream)) continue;
        PdfElem* filterValue = stream->Find(PdfIdentifier::FILTER);
        PdfElem* filter = firstOf(filterValue);
        const bool dct = isName(filter, PdfIdentifier::DCTDECODE);
        const bool ccitt = isName(filter, PdfIdentifier::CCITTFaxDecode);
        if (!dct && !ccitt) {
            // Named by its filters: what it would need decoding.
            const std::string filters
                = isInObjectStream(filterValue) ? std::string() : filterText(filterValue);
            skip(filters.empty() ? "no /Filter" : filters);
            continue;
        }

        // A /Length the reader could not resolve (it lies in an object stream or
        // names an object that was not read) leaves the image's size unknown.
        PdfElem* length = stream->Find(PdfIdentifier::LENGTH);
        if (length != nullptr && length->isIndirect()) {
            skip("entries in object streams");
            continue;
        }

        // Written straight from the file's bytes held by the tokeniser.
        const std::string_view bytes = getStreamBytesView(stream, analyzer);
        if (bytes.empty()) {
            skip("no data");
            continue;
        }
        const std::wstring stem = outDir + L"/img_" + std::to_wstring(i);

        if (dct) {
            const std::wstring path = stem + L".jpg";
            writeJpeg(UtfConverter::Utf8Text(path), bytes);
            if (files != nullptr) files->push_back(path);
            continue;
        }

        PdfElem* parmsValue = firstOf(stream->Find(PdfIdentifier::DECODEPARMS));
        if (isInObjectStream(parmsValue)) {
            skip("entries in object streams");
            continue;
        }
        if (parmsValue == nullptr || !parmsValue->isDictionary()) {
            skip("/CCITTFaxDecode without /DecodeParms");
            continue;
        }
        PdfFrame* parms = static_cast<PdfFrame*>(parmsValue);
        PdfElem* kValue = parms->Find(PdfIdentifier::K);
        if (isInObjectStream(kValue)) {
            skip("entries in object streams");
            continue;
        }
        long long k = 0;
        // Without K, or with K >= 1 (two-dimensional Group 3), there is no TIFF
        // compression to write the data under: the image is skipped.
        if (!directInt(kValue, &k)) {
            skip("/CCITTFaxDecode without /K");
            continue;
        }
        if (k >= 1) {
            skip("/CCITTFaxDecode with /K above 0 (two-dimensional Group 3)");
            continue;
        }

        TiffFields fields;
        fields.compression = k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3;
        PdfElem* blackIs1 = parms->Find(PdfIdentifier::BLACKIS1);
        fields.photometric = blackIs1 != nullptr && blackIs1->getType() == PdfElem::ELEM_BOOLEAN
                && static_cast<PdfBool*>(blackIs1)->boolValue()
            ? PHOTOMETRIC_MINISBLACK
            : PHOTOMETRIC_MINISWHITE;
        PdfElem* widthValue = stream->Find(PdfIdentifier::WIDTH);
        PdfElem* heightValue = stream->Find(PdfIdentifier::HEIGHT);
        PdfElem* bitsValue = stream->Find(PdfIdentifier::BITSPERCOMPONENT);
        if (isInObjectStream(widthValue) || isInObjectStream(heightValue) || isInObjectStream(bitsValue)) {
            skip("entries in object streams");
            continue;
        }
        // ImageWidth and ImageLength are LONG fields, BitsPerSample a SHORT (TIFF 6.0,
        // section 8).
        uint32_t bits = 0;
        fields.haveBits = fieldValue(bitsValue, 0xFFFF, "BitsPerComponent", i, &bits);
        fields.bits = static_cast<uint16_t>(bits);
        const bool haveWidth = fieldValue(widthValue, 4294967295.0, "Width", i, &fields.width);
        const bool haveHeight = fieldValue(heightValue, 4294967295.0, "Height", i, &fields.height);
        // An image without its size cannot be written as a complete TIFF.
        if (!haveWidth || !haveHeight) {
            skip("/CCITTFaxDecode without /Width or /Height");
            continue;
        }
        const std::wstring path = stem + L".tif";
        writeTiff(UtfConverter::Utf8Text(path), bytes, fields);
        if (files != nullptr) files->push_back(path);
    }
    return skipped->empty();
}
