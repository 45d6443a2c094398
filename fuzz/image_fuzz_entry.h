// The image-header fuzz entry: the bytes as an image file given to a page (the JPEG
// markers up to the frame header, or the TIFF header and first directory, then a
// bilevel TIFF recoded), through the same PdfImage constructor that ToPDF uses; the
// bytes go to a temporary file first, as the readers take paths. Shared by the
// libFuzzer target (image_fuzz.cpp), which stops on an outcome that breaks its
// invariants, and the regression test that replays the seeds and the crash files.
#pragma once

#include "Engine/PdfImage.h"
#include "fuzz_files.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// What the constructor made of the bytes.
struct WyrImageOutcome {
    bool accepted = false;
    std::string refusal; // the exception text when refused
    int type = -1;       // 4 TIFF, 0 JPEG
    int width = 0;
    int height = 0;
    int colourSpace = 0;
    size_t dataSize = 0; // TIFF: the Group 4 strip; JPEG: the file

    // What holds for every input: an image that was accepted has a size and a
    // colour space a PDF image can name (JPEG: gray, RGB, CMYK), and a TIFF its coded
    // strip; a refused one says so with a text of the constructor.
    bool consistent() const
    {
        if (!accepted) return refusal.rfind("PdfImage::PdfImage ::: ", 0) == 0;
        if (width <= 0 || height <= 0) return false;
        if (type == 4) return colourSpace == 2 && dataSize > 0;
        return type == 0 && (colourSpace == 1 || colourSpace == 3 || colourSpace == 4) && dataSize > 0;
    }
};

inline WyrImageOutcome wyrFuzzReadImage(const uint8_t* data, size_t size)
{
    WyrImageOutcome outcome;
    const std::string path = wyr_fuzz::tempFile("wyr_image_fuzz", data, size);
    try {
        PdfImage image(std::wstring(path.begin(), path.end()));
        outcome.accepted = true;
        outcome.type = image.getType();
        outcome.width = image.Width();
        outcome.height = image.Height();
        outcome.colourSpace = image.ColorSpace();
        outcome.dataSize = image.byteContent().size();
    } catch (const char* text) {
        outcome.refusal = text;
    } catch (...) {
        outcome.refusal = "(another exception)";
    }
    ::unlink(path.c_str());
    return outcome;
}
