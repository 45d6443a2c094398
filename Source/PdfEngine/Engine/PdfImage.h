// PdfImage: one image file as the image XObject of a page.
//
// The file is opened once and read whole once; the TIFF signature and the JPEG
// header are taken from those bytes. JPEG files are embedded byte for byte with
// /DCTDecode (the bytes read are moved into the XObject, never copied); only their
// header is parsed.
// TIFF files are taken as bilevel images: the first image of the file is decoded and
// coded again as one CCITT Group 4 strip (ITU-T T.6) in memory (G4Recoder), embedded
// with /CCITTFaxDecode.
//
// A PdfImage is short-lived and owned by its maker: built from the path, asked for
// the XObject (getPDFImage) and its placement (GetSTOLikeContentsStream), deleted.
#pragma once

#include "ObjectModel/PdfStream.h"
#include "ObjectModel/SourceFile.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

// Working record of the placement: pixel size, size in points and bits of an image.
struct ImageDescr {
    int spare1 = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int pointWidth = 0;
    int pointHeight = 0;
    int bits = 0;
    int spare2 = 0;
};

class PdfImage : public PdfStream {
public:
    // Largest TIFF width and height accepted: 8.4 m at 1200 dots per inch, beyond any
    // scanner's page; a larger claim is a damaged or hostile file.
    static const uint32_t MAX_TIFF_DIMENSION = 100000;

    // Reads the file: throws "PdfImage::PdfImage ::: Can't open TIFF image" for a file
    // that starts like a TIFF and cannot be converted, "PdfImage::PdfImage ::: image
    // format is unknown" for anything else that is not a readable JPEG.
    explicit PdfImage(const std::wstring& path);
    // The same through source, the file at path already opened (a closed source is
    // opened here); the image keeps it open until it is deleted. The file is read
    // into buffer, whose storage is reused (what it holds is lost).
    PdfImage(const std::wstring& path, SourceFile&& source, std::string&& buffer);
    ~PdfImage() override;
    PdfImage(const PdfImage&) = delete;
    PdfImage& operator=(const PdfImage&) = delete;

    // A new image XObject stream, owned by the caller. A JPEG's stream takes the
    // bytes read when the image was made; a later call reads the file again through
    // the open descriptor and throws "PdfImage::getPDFImage ::: can't read the image
    // file" when that gives nothing.
    PdfStream* getPDFImage();
    // TIFF: the Group 4 data; JPEG: the whole file (as read when the image was made,
    // or read again once getPDFImage has taken those bytes).
    std::string byteContent();
    // The page content that draws the image, scaled to fit the page less the margins
    // (never enlarged, at least one point each way) and centred on the page. Throws
    // "PdfImage::GetSTOLikeContentsStream ::: margins leave no room on the page" when
    // the page less twice a margin is empty.
    std::string GetSTOLikeContentsStream(
        int marginX, int marginY, int pageWidth, int pageHeight, std::string name);

    int getType() const; // 4 for a TIFF source, 0 for JPEG
    int Width() const { return width; }
    int Height() const { return height; }
    int Bits() const { return bits; }
    int ColorSpace() const; // TIFF: 2; JPEG: 1 gray, 3 RGB, 4 CMYK
    void setSoftMask(const std::string& name) { softMask = name; }

    // Both take the bytes already read when file is the image's own, else read it.
    bool LoadFromJpeg(const std::wstring& file);
    bool LoadFromTiff(const std::wstring& file);

private:
    // Loads the image from source and bytes; throws the constructor's messages.
    void load();
    // Makes sure source and bytes hold file: read already when it is the image's
    // own file, else opened and read now. False when it cannot be read.
    bool readSource(const std::wstring& file);
    // The whole file again, through the open descriptor; "" when it cannot be read.
    std::string readAgain() const;

    int width = 0;
    int height = 0;
    int bits = 0;              // 1 for TIFF, 0 for JPEG
    int colourSpace = 0;       // JPEG: 1, 3 or 4
    bool invertedCmyk = false; // JPEG: Adobe CMYK, samples stored inverted
    int xResolution = 0;       // dots per inch
    int yResolution = 0;
    std::vector<unsigned char> g4Data;
    std::string softMask;
    TIFF* tiff = nullptr; // the open source TIFF; null for JPEG
    std::wstring path;
    const char* refusal = nullptr; // why a loader refused a file it could read
    SourceFile source;             // the file, open from the constructor to the destructor
    bool sourceRead = false;       // bytes hold the whole file
    // The whole file: a JPEG's until getPDFImage moves them into the XObject; a
    // TIFF's as long as tiff is open (libtiff reads them).
    std::string bytes;
};

// True when bytes has at least 4 bytes and starts with "II" or "MM".
bool StartsLikeTiff(const std::string& bytes);

// True when the file's first 4 bytes could be read and begin with "II" or "MM".
bool IsFileTiff(const std::wstring& path);
// Creates a new, empty temporary file "wyr_PDF_tif" + a unique suffix, mode 0600,
// exclusively (mkstemp), in the folder TMPDIR names, or in /tmp when it is unset. Returns its path and stores its open descriptor in
// *fd; "" and -1 when no file can be made.
std::wstring GetTempFilePath(int* fd);
// Removes the file; true when the system call succeeded.
bool UnlinkFile(const std::wstring& path);
// 0 when dpi is 0, else pixels * 72 / dpi in single precision, + 0.5, truncated;
// a size beyond the int range gives the nearest int.
int PixelsToPoints(int pixels, int dpi);
// width > height (a square is not landscape).
bool isLandscape(int width, int height);
