// CPdfImageUnpacker: takes the images out of a PDF file that holds nothing but page
// images. Every DCT image stream becomes a JPEG file (its bytes as stored), every
// CCITT image stream a one-strip big-endian TIFF file holding the stored bytes.
//
// The whole file is read into memory and parsed by the engine's reader; the
// constructor refuses missing, unreadable, damaged, encrypted and page-less files,
// and files it cannot read for their object streams, with a CPdfUnpackException
// that names the file.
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
    // Reads and parses pdfPath; throws CPdfUnpackException naming the file: "cannot
    // read <path>: <reason>" (missing, unreadable, not a regular file, too large),
    // "file uses object streams: <path>: ..." or "file uses a cross-reference
    // stream: <path>: ..." (structures the reader does not read), "file corrupted:
    // <path>", "file corrupted - no trailer: <path>", "file encrypted: <path>" or
    // "no pages found in pdf: <path>".
    explicit CPdfImageUnpacker(const std::wstring& pdfPath);
    virtual ~CPdfImageUnpacker();
    CPdfImageUnpacker(const CPdfImageUnpacker&) = delete;
    CPdfImageUnpacker& operator=(const CPdfImageUnpacker&) = delete;

    // True when the file's bytes do not contain "/Font" anywhere.
    bool IsImageOnlyPdf();
    // Writes outDir "/img_" i ".jpg" / ".tif" for the JPEG (DCT) and CCITT image
    // streams (i: the stream's position among the streams read) and appends each
    // path written to files: the images of the pages in page order first (those of
    // forms they draw included), then the images no page uses. Every other image is
    // left out and counted in skipped (emptied first) under why: its filters as the
    // file writes them ("/JBIG2Decode", "[/FlateDecode /DCTDecode]", "no /Filter"),
    // a CCITT image that no TIFF can hold, entries the reader could not read (they
    // lie in object streams), or no data. True when every image was written.
    // Throws CPdfUnpackException naming the file and the reason when an image file
    // cannot be written (a symbolic link in its place is not followed), or an
    // image's size or depth does not fit a TIFF field. The files written before stay.
    bool UnpackImages(
        const std::wstring& outDir, std::list<std::wstring>* files, std::map<std::string, int>* skipped);
    // The same, the images left out not counted.
    bool UnpackImages(const std::wstring& outDir, std::list<std::wstring>* files);

private:
    // Deepest nesting of forms whose images are counted as a page's.
    static const int MAX_FORM_DEPTH = 16;

    // Throws "cannot read <path>: <reason>".
    [[noreturn]] static void unreadable(const std::string& path, const std::string& reason);
    // Throws the refusal of a file whose structure lies in object streams or in a
    // cross-reference stream alone; returns when it shows neither.
    void refuseCompressedStructure(const std::string& path);

    // readStreams' positions in the order the files are written.
    std::vector<size_t> imageOrder();
    // Appends the positions of the image and form streams named by the /XObject
    // entry of resources (and, through each form's own resources, of what it draws).
    void collectXObjects(PdfElem* resources, const std::map<const PdfElem*, size_t>& index,
        std::vector<size_t>& order, std::set<size_t>& seen, std::set<const PdfElem*>& visited, int depth);
};
