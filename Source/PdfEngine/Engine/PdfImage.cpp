#include "Engine/PdfImage.h"

#include "Engine/G4Recoder.h"
#include "Engine/ImageXObject.h"
#include "Enhancements/JPEG/JpegMemory.h"

#include "ObjectModel/StringFunctions.h"
#include "ObjectModel/UtfConverter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <tiffio.h>

namespace {

// TIFF resolution in dots per inch: absent counts as 0; centimetres are converted
// and rounded (value * 2.54 + 0.5 in single precision).
float tiffResolution(TIFF* t, uint32_t tag, uint16_t unit)
{
    float value = 0.0f;
    if (TIFFGetField(t, tag, &value) != 1) return 0.0f;
    if (unit == RESUNIT_CENTIMETER) value = value * 2.54f + 0.5f;
    return value;
}

// Whole dots per inch of a TIFF resolution. A TIFF that states no usable resolution
// is treated like a JPEG without density (1 dot per inch): it is scaled to fit the
// page instead of becoming a 0 by 0 image.
int wholeDpi(float value)
{
    if (!(value >= 1.0f)) // absent, zero, negative, below 1 or NaN
        return 1;
    if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// True when the pixel value 0 of a bilevel TIFF shows black: Photometric 1
// (BlackIsZero), or a palette whose entry 0 is darker than entry 1. The Group 4
// coder codes 0 bits as white runs, so such an image needs /BlackIs1 true.
bool zeroIsBlack(TIFF* t)
{
    uint16_t photometric = 0;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return false;
    if (photometric == PHOTOMETRIC_MINISBLACK) return true;
    if (photometric != PHOTOMETRIC_PALETTE) return false;
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr || green == nullptr
        || blue == nullptr)
        return false;
    // Luminance weights of ITU-R BT.601; a 1-bit colour map has two entries.
    auto luminance = [&](int i) { return 299.0 * red[i] + 587.0 * green[i] + 114.0 * blue[i]; };
    return luminance(0) < luminance(1);
}

// Dots per inch of a JFIF density. Unit 2 is dots per centimetre (value x 2.54,
// rounded). Unit 0 gives only the pixel aspect ratio, and a density of 0 gives
// nothing: such a file is placed like one without JFIF header (1 dot per inch,
// scaled to fit the page).
int jfifDpi(int unit, int density)
{
    if (unit == 0 || density <= 0) return 1;
    if (unit == 2) return static_cast<int>(static_cast<float>(density) * 2.54f + 0.5f);
    return density;
}

} // namespace

// ---- the unused libtiff client procedures ----

tmsize_t t2p_empty_readproc(thandle_t, tdata_t, tmsize_t size)
{
    return size;
}
tmsize_t t2p_empty_writeproc(thandle_t, tdata_t, tmsize_t size)
{
    return size;
}
uint64_t t2p_empty_seekproc(thandle_t, uint64_t offset, int)
{
    return offset;
}

// ---- free functions ----

bool StartsLikeTiff(const std::string& bytes)
{
    if (bytes.size() < 4) return false;
    return (bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M');
}

bool IsFileTiff(const std::wstring& path)
{
    SourceFile file;
    if (!file.open(UtfConverter::Utf8Text(path))) return false;
    char block[4];
    const ssize_t n = ::pread(file.fd(), block, sizeof block, 0);
    return n == static_cast<ssize_t>(sizeof block) && StartsLikeTiff(std::string(block, sizeof block));
}

std::wstring GetTempFilePath(int* fd)
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    std::string name = std::string(folder) + "/wyr_PDF_tifXXXXXX";
    *fd = ::mkstemp(&name[0]);
    if (*fd < 0) return std::wstring();
    return toWStr(name);
}

bool UnlinkFile(const std::wstring& path)
{
    return ::unlink(UtfConverter::Utf8Text(path).c_str()) == 0;
}

int PixelsToPoints(int pixels, int dpi)
{
    if (dpi == 0) return 0;
    float points = static_cast<float>(pixels) * 72.0f / static_cast<float>(dpi);
    // A very wide image at a low resolution (a TIFF of tens of millions of pixels per
    // row at 1 dpi) measures more points than an int holds: such a size is taken as
    // the largest one, which the placement then scales down to the page.
    const double rounded = static_cast<double>(points) + 0.5;
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

bool isLandscape(int width, int height)
{
    return width > height;
}

// ---- PdfImage ----

PdfImage::PdfImage(const std::wstring& file) : path(file)
{
    load();
}

PdfImage::PdfImage(const std::wstring& file, SourceFile&& opened, std::string&& buffer)
    : path(file), source(std::move(opened)), bytes(std::move(buffer))
{
    load();
}

void PdfImage::load()
{
    // A file that cannot be read takes the JPEG road, which refuses it.
    const bool isTiff = readSource(path) && StartsLikeTiff(bytes);
    // A loader that refuses a file it could read says why in refusal.
    if (isTiff) {
        if (!LoadFromTiff(path))
            throw refusal != nullptr ? refusal : "PdfImage::PdfImage ::: Can't open TIFF image";
    } else if (!LoadFromJpeg(path)) {
        throw refusal != nullptr ? refusal : "PdfImage::PdfImage ::: image format is unknown";
    }
}

bool PdfImage::readSource(const std::wstring& file)
{
    if (file == path && sourceRead) return true;
    if (file != path || !source.isOpen()) {
        path = file;
        if (!source.open(UtfConverter::Utf8Text(file))) return false;
    }
    sourceRead = source.readAll(bytes);
    return sourceRead;
}

std::string PdfImage::readAgain() const
{
    std::string again;
    if (!source.readAll(again)) return std::string();
    return again;
}

PdfImage::~PdfImage()
{
    if (tiff != nullptr) TIFFClose(tiff);
}

int PdfImage::getType() const
{
    return tiff != nullptr ? 4 : 0;
}

int PdfImage::ColorSpace() const
{
    return tiff != nullptr ? 2 : colourSpace;
}

bool PdfImage::LoadFromJpeg(const std::wstring& file)
{
    if (!readSource(file)) return false;
    JpegHeader header;
    JpegDecoder decoder(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!decoder.readHeader(header)) return false;
    if (header.colourSpace == 0) {
        refusal = "PdfImage::PdfImage ::: JPEG colour space not supported (only gray, RGB and CMYK)";
        return false;
    }
    width = header.width;
    height = header.height;
    colourSpace = header.colourSpace;
    // Adobe's CMYK JPEGs (APP14 marker) hold inverted samples, 0 for full ink.
    invertedCmyk = colourSpace == 4 && header.adobe;
    xResolution = jfifDpi(header.densityUnit, header.xDensity);
    yResolution = jfifDpi(header.densityUnit, header.yDensity);
    return true;
}

bool PdfImage::LoadFromTiff(const std::wstring& file)
{
    if (!readSource(file)) return false;
    const std::string name = UtfConverter::Utf8Text(file);
    // libtiff reads the file from the bytes already read, for the recoding and for
    // the fields asked later, so they stay as long as the source is open.
    G4Recoder recoder(bytes, name.c_str());
    TIFF* src = recoder.source();
    if (src == nullptr) return false;

    uint32_t imageWidth = 0;
    uint32_t imageLength = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &imageWidth);
    TIFFGetField(src, TIFFTAG_IMAGELENGTH, &imageLength);
    TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(src, TIFFTAG_RESOLUTIONUNIT, &unit);

    // Group 4 codes bilevel images only: anything else is refused before decoding
    // (several samples per pixel or per row would not fit the one-bit strip, and a
    // gray image would be written as an invalid one-bit image).
    if (bitsPerSample != 1 || samplesPerPixel != 1) {
        refusal = "PdfImage::PdfImage ::: Can't open TIFF image: not a bilevel image (1 bit per sample, 1 "
                  "sample per pixel)";
        return false;
    }
    if (imageWidth == 0 || imageLength == 0) return false;
    if (imageWidth > MAX_TIFF_DIMENSION || imageLength > MAX_TIFF_DIMENSION) {
        refusal = "PdfImage::PdfImage ::: Can't open TIFF image: more than 100000 pixels wide or high";
        return false;
    }

    const float xRes = tiffResolution(src, TIFFTAG_XRESOLUTION, unit);
    const float yRes = tiffResolution(src, TIFFTAG_YRESOLUTION, unit);

    std::vector<unsigned char> coded;
    if (!recoder.recode(coded)) return false;

    bits = 1;
    width = static_cast<int>(imageWidth);
    height = static_cast<int>(imageLength);
    xResolution = wholeDpi(xRes);
    yResolution = wholeDpi(yRes);
    g4Data.swap(coded);
    tiff = recoder.releaseSource();
    return true;
}

std::string PdfImage::byteContent()
{
    if (tiff != nullptr) return std::string(g4Data.begin(), g4Data.end());
    return sourceRead ? bytes : readAgain();
}

PdfStream* PdfImage::getPDFImage()
{
    std::string data;
    if (tiff != nullptr) {
        data.assign(g4Data.begin(), g4Data.end());
    } else if (sourceRead) {
        data = std::move(bytes);
        bytes.clear();
        sourceRead = false;
    } else {
        data = readAgain();
    }
    // A JPEG read again may be gone or empty by now: an empty /DCTDecode stream
    // would be an invalid page reported as written.
    if (data.empty() && tiff == nullptr) throw "PdfImage::getPDFImage ::: can't read the image file";
    if (getType() == 0) return ImageXObject::jpeg(std::move(data), width, height, colourSpace, invertedCmyk);
    return ImageXObject::group4(std::move(data), width, height, zeroIsBlack(tiff));
}

std::string PdfImage::GetSTOLikeContentsStream(
    int marginX, int marginY, int pageWidth, int pageHeight, std::string name)
{
    // The room left by the margins, in 64 bits so that no margin can overflow it.
    const int64_t roomWidth = static_cast<int64_t>(pageWidth) - 2 * static_cast<int64_t>(marginX);
    const int64_t roomHeight = static_cast<int64_t>(pageHeight) - 2 * static_cast<int64_t>(marginY);
    if (roomWidth <= 0 || roomHeight <= 0)
        throw "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page";

    ImageDescr d;
    d.pixelWidth = width;
    d.pixelHeight = height;
    d.bits = bits;
    const int xDpi = xResolution > 0 ? xResolution : 0;
    const int yDpi = yResolution > 0 ? yResolution : 0;
    d.pointWidth = PixelsToPoints(d.pixelWidth, xDpi);
    d.pointHeight = PixelsToPoints(d.pixelHeight, yDpi);

    if (!(d.pointWidth < roomWidth && d.pointHeight < roomHeight)) {
        const double ratio = std::max(
            static_cast<double>(d.pointWidth) / roomWidth, static_cast<double>(d.pointHeight) / roomHeight);
        d.pointWidth = static_cast<int>(d.pointWidth / ratio);
        d.pointHeight = static_cast<int>(d.pointHeight / ratio);
    }
    // An image is drawn at least one point each way: a size of 0 (a tiny image at a
    // high resolution, or a thin one scaled down) would make it invisible.
    d.pointWidth = std::max(d.pointWidth, 1);
    d.pointHeight = std::max(d.pointHeight, 1);
    const int x = static_cast<int>((static_cast<int64_t>(pageWidth) - d.pointWidth) / 2);
    const int y = static_cast<int>((static_cast<int64_t>(pageHeight) - d.pointHeight) / 2);

    return ImageXObject::drawing(name, d.pointWidth, d.pointHeight, x, y);
}
