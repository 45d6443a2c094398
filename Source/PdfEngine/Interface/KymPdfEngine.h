// KymPdfEngine: the document interface with compact pages (mixed raster content:
// a reduced background, a reduced foreground and a full-resolution mask per page).
#pragma once

#include "Interface/FolioDeskPdfEngine.h"

#include <string>
#include <vector>

class __attribute__((visibility("default"))) KymPdfEngine : public virtual FolioDeskPdfEngine {
public:
    KymPdfEngine();
    ~KymPdfEngine() override;

    // One compact page from a JPEG scan. 1 page written, 0 stream failure, 2 the page
    // could not be composed, 3 standard exception, 4 C-string exception.
    //   quality 1..3 (else 2), backgroundReduction 1..3 (else 3: factor 2),
    //   maskCodec 1 MMR, else JBIG2; imageCodec 1 JPEG layers, else JPEG 2000.
    int AddCompactImage(const std::wstring& path, int marginX, int marginY, int pageWidth, int pageHeight,
        int quality, int backgroundReduction, int maskCodec, int imageCodec);
    // The same with the scan already opened as source (a closed one is opened here):
    // the page is decoded from the bytes read through that descriptor, which it takes
    // and closes.
    int AddCompactImage(SourceFile&& source, const std::wstring& path, int marginX, int marginY,
        int pageWidth, int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec);

    // ---- layer coding: 1 success, 2 failure (for a scan that cannot be decoded or
    // is refused, LastFailure says why) ----

    // Decodes a grayscale or colour JPEG file: samples (appended to *pixels) are
    // interleaved 8-bit, rows from the top, components 1 (gray) or 3 (RGB). CMYK and
    // YCCK scans, truncated or corrupt data, and images beyond MAX_SCAN_PIXELS or
    // with a side below MIN_SCAN_SIDE fail.
    int read_JPEG_DATA(const std::wstring& path, std::vector<unsigned char>* pixels, int& width, int& height,
        int& components);
    // The same from the bytes of a JPEG file.
    int read_JPEG_DATA(const std::string& jpeg, std::vector<unsigned char>* pixels, int& width, int& height,
        int& components);
    // Writes samples as a baseline JPEG file, created exclusively (mode 0600): an
    // existing file or link at the path is never opened.
    int SaveToJPEGFile(const std::wstring& path, const std::vector<unsigned char>& samples, int width,
        int height, int components, int quality);
    // The same JPEG coding into memory (the composer keeps its layers in memory).
    int SaveToJPEGMemory(std::string& out, const std::vector<unsigned char>& samples, int width, int height,
        int components, int quality);
    // Codes samples (1 or 3 components) as a JP2 file in memory: five quality layers at
    // the ratios 16, 8, 4, 2 and 1 times rate, the irreversible 9-7 wavelet, the colour
    // transform for 3 components. out is replaced only on success.
    int SaveToJ2KFile(std::vector<unsigned char>& out, const std::vector<unsigned char>& samples, int width,
        int height, int components, float rate);

    // Largest scan, in pixels, that a compact page decodes (the page holds the scan,
    // its mask and the reduced layers in memory at once: about 5 bytes a pixel).
    static const unsigned long long MAX_SCAN_PIXELS = 150000000ULL;
    // Smallest side of a scan, in pixels: the foreground layer is the scan reduced 6
    // times and must keep a pixel each way.
    static const int MIN_SCAN_SIDE = 6;
};

// A new, empty temporary file "/tmp/tmp_XXXXXX.tmp" (under $TMPDIR when it is set),
// created exclusively with mode 0600 so that the name is this caller's alone. The
// layer name has no influence. "" when no such file can be made.
std::wstring GetTempFileNm(const std::wstring& layerName);
