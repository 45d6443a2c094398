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
#include <string>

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
    // position among the streams read) and appends each path written completely to
    // files. False when an image stream cannot be taken out because an entry it
    // needs was not read (it lies in an object stream or names an object that is
    // missing); the files written before stay.
    bool UnpackImages(const std::wstring& outDir, std::list<std::wstring>* files);
};
