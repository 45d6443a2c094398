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

#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>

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

bool directInt(const PdfElem* e, long long* out)
{
    if (e == nullptr || !e->isNumber()) return false;
    *out = static_cast<const PdfNumber*>(e)->IntValue();
    return true;
}

// Writes bytes to path ("wb+"); a file that cannot be written completely is removed.
bool writeJpeg(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb+");
    if (f == nullptr) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = fclose(f) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

struct TiffFields {
    long long width = 0, height = 0;
    bool haveBits = false;
    long long bits = 0;
    int photometric = 0;
    int compression = 0;
};

// A big-endian TIFF with one strip holding the CCITT data as stored; removed when any
// part of it cannot be written.
bool writeTiff(const std::string& path, const std::string& bytes, const TiffFields& f)
{
    TIFF* tif = TIFFOpen(path.c_str(), "wb");
    if (tif == nullptr) return false;
    const uint32_t width = static_cast<uint32_t>(f.width);
    const uint32_t height = static_cast<uint32_t>(f.height);
    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) == 1;
    if (f.haveBits) ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(f.bits)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(f.photometric)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(f.compression)) == 1;
    if (ok) {
        const tmsize_t size = static_cast<tmsize_t>(bytes.size());
        ok = TIFFWriteRawStrip(tif, 0, const_cast<char*>(bytes.data()), size) == size;
    }
    // The directory is written here; a failure shows in the result of the flush.
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) std::remove(path.c_str());
    return ok;
}

} // namespace

CPdfImageUnpacker::CPdfImageUnpacker(const std::wstring& pdfPath) : PdfEngine(std::string())
{
    try {
        // Only regular files are read, and only those a 32-bit position can address:
        // a device or a pipe would never end, a larger file would be misread.
        struct stat st;
        const std::string path = UtfConverter::Utf8Text(pdfPath);
        if (stat(path.c_str(), &st) == 0
            && (!S_ISREG(st.st_mode)
                || static_cast<unsigned long long>(st.st_size) > PdfCharContentAnalyzer::MAX_INPUT_SIZE))
            throw CPdfUnpackException("file corrupted");
        analyzer = PdfCharContentAnalyzer(ReadImage(pdfPath));
        if (ReadPDF() != 0) throw CPdfUnpackException("file corrupted");
        if (trailer == nullptr) throw CPdfUnpackException("file corrupted - no trailer");
        // Encrypted files are refused whatever their security handler.
        PdfElem* encrypt = trailer->Find(PdfIdentifier::ENCRYPT);
        if (encrypt != nullptr && !encrypt->isNull()) throw CPdfUnpackException("file encrypted");
        if (pageSet == nullptr || pageSet->size() <= 0) throw CPdfUnpackException("no pages found in pdf");
    } catch (const char*) {
        Clear();
        throw CPdfUnpackException("file corrupted");
    } catch (...) {
        Clear();
        throw;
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

bool CPdfImageUnpacker::UnpackImages(const std::wstring& outDir, std::list<std::wstring>* files)
{
    for (size_t i = 0; i < readStreams.size(); ++i) {
        PdfEngineStream* stream = readStreams[i];
        if (!isName(stream->Find(PdfIdentifier::TYPE), PdfIdentifier::XOBJECT)) continue;
        PdfElem* filter = firstOf(stream->Find(PdfIdentifier::FILTER));
        const bool dct = isName(filter, PdfIdentifier::DCTDECODE);
        const bool ccitt = isName(filter, PdfIdentifier::CCITTFaxDecode);
        if (!dct && !ccitt) continue;

        // A /Length the reader could not resolve (it lies in an object stream or
        // names an object that was not read) leaves the image's size unknown.
        PdfElem* length = stream->Find(PdfIdentifier::LENGTH);
        if (length != nullptr && length->isIndirect()) return false;

        const std::string bytes = getStreamBytesRaw(stream, analyzer);
        if (bytes.empty()) continue;
        const std::wstring stem = outDir + L"/img_" + std::to_wstring(i);

        if (dct) {
            const std::wstring path = stem + L".jpg";
            if (writeJpeg(UtfConverter::Utf8Text(path), bytes) && files != nullptr) files->push_back(path);
            continue;
        }

        PdfElem* parmsValue = firstOf(stream->Find(PdfIdentifier::DECODEPARMS));
        if (isInObjectStream(parmsValue)) return false;
        if (parmsValue == nullptr || !parmsValue->isDictionary()) continue;
        PdfFrame* parms = static_cast<PdfFrame*>(parmsValue);
        PdfElem* kValue = parms->Find(PdfIdentifier::K);
        if (isInObjectStream(kValue)) return false;
        long long k = 0;
        // Without K, or with K >= 1 (two-dimensional Group 3), there is no TIFF
        // compression to write the data under: the image is skipped.
        if (!directInt(kValue, &k) || k >= 1) continue;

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
        if (isInObjectStream(widthValue) || isInObjectStream(heightValue) || isInObjectStream(bitsValue))
            return false;
        fields.haveBits = directInt(bitsValue, &fields.bits) && fields.bits > 0 && fields.bits <= 16;
        // An image without its size cannot be written as a complete TIFF.
        if (!directInt(widthValue, &fields.width) || !directInt(heightValue, &fields.height)
            || fields.width <= 0 || fields.height <= 0)
            continue;
        const std::wstring path = stem + L".tif";
        if (writeTiff(UtfConverter::Utf8Text(path), bytes, fields) && files != nullptr)
            files->push_back(path);
    }
    return true;
}
