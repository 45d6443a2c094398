// CPdfImageUnpacker: takes the images out of a PDF file that holds nothing but page
// images. Every DCT image stream becomes a JPEG file (its bytes as stored), every
// CCITT image stream a one-strip big-endian TIFF file holding the stored bytes.
//
// The whole file is read into memory and parsed by the engine's reader; the
// constructor refuses damaged, encrypted and page-less files with a
// CPdfUnpackException.
#pragma once

#include "Engine/CPdfUnpackException.h"
#include "Engine/PdfEngine.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

class CPdfImageUnpacker : private PdfEngine {
public:
    // Reads and parses pdfPath; throws CPdfUnpackException with "file corrupted",
    // "file corrupted - no trailer", "file encrypted" or "no pages found in pdf".
    explicit CPdfImageUnpacker(const std::wstring& pdfPath);
    virtual ~CPdfImageUnpacker();
    CPdfImageUnpacker(const CPdfImageUnpacker&) = delete;
    CPdfImageUnpacker& operator=(const CPdfImageUnpacker&) = delete;

    // True when the file's bytes do not contain "/Font" anywhere.
    bool IsImageOnlyPdf();
    // Writes outDir "/img_" i ".jpg" / ".tif" for the image streams (i: the stream's
    // position among the streams read) and appends each path written to files: the
    // images of the pages in page order first (those of forms they draw included),
    // then the images no page uses. False when an image stream cannot be taken out
    // because an entry it needs was not read (it lies in an object stream or names
    // an object that is missing). Throws CPdfUnpackException naming the file and
    // the reason when an image file cannot be written (a symbolic link in its place
    // is not followed), or an image's size or depth does not fit a TIFF field. The
    // files written before stay.
    bool UnpackImages(const std::wstring& outDir, std::list<std::wstring>* files);

private:
    // Deepest nesting of forms whose images are counted as a page's.
    static const int MAX_FORM_DEPTH = 16;

    // readStreams' positions in the order the files are written.
    std::vector<size_t> imageOrder();
    // Appends the positions of the image and form streams named by the /XObject
    // entry of resources (and, through each form's own resources, of what it draws).
    void collectXObjects(PdfElem* resources, const std::map<const PdfElem*, size_t>& index,
        std::vector<size_t>& order, std::set<size_t>& seen, std::set<const PdfElem*>& visited, int depth);
};
