// The image extractor's fuzz entry: the bytes as a PDF file given to FromPDF's
// extractor (CPdfImageUnpacker: read and refusals, the image-only test, then every
// image written into a fresh folder), and what it wrote read back: each JPEG file
// byte for byte, each TIFF file through libtiff. The bytes go to a temporary file
// first, as the extractor takes a path; the walk runs whatever the image-only test
// says, so that it meets every input. Shared by the libFuzzer target
// (unpacker_fuzz.cpp), which stops on an outcome that breaks its invariants, and the
// regression test that replays the seeds and the crash files.
#pragma once

#include "Engine/CPdfImageUnpacker.h"
#include "fuzz_files.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <set>
#include <string>
#include <vector>

// One file the walk wrote, as found in the folder afterwards.
struct WyrUnpackedFile {
    std::string name;       // "img_<position>.jpg" or ".tif"
    bool listed = false;    // in the list UnpackImages gave
    bool fromInput = false; // JPEG: its bytes; TIFF: its one strip, found in the input
    bool sound = true;      // TIFF: one strip, Group 3 or 4, a size; JPEG: not empty
    uint32_t width = 0, height = 0;
    int compression = 0; // TIFF only
};

// What the extractor made of the bytes.
struct WyrUnpackOutcome {
    bool opened = false; // the constructor accepted the file
    std::string refusal; // the constructor's CPdfUnpackException text
    bool imageOnly = false;
    bool inputHasFont = false; // "/Font" occurs in the input
    bool walked = false;       // UnpackImages returned
    bool walkResult = false;
    std::string walkFailure;              // UnpackImages' CPdfUnpackException text
    std::vector<std::string> listedNames; // the file names of the list, in its order
    bool listedTwice = false;             // a path listed more than once
    bool listedOutside = false;           // a listed path not of the form folder "/img_" N ext
    std::vector<WyrUnpackedFile> files;

    // What holds for every input: a refused file is refused with one of the
    // extractor's texts, naming the file, and writes nothing; the image-only answer is the plain search for
    // "/Font"; a walk that fails does so for an image whose size field is out of
    // range; every file in the folder is one the walk listed (nothing half-written
    // stays, nothing is listed that is not there), holding bytes cut from the input
    // and, for a TIFF, one strip of CCITT data with a size.
    bool consistent() const
    {
        if (!opened) {
            static const char* const texts[] = {"cannot read ",
                "file uses object streams: ", "file uses a cross-reference stream: ", "file corrupted: ",
                "file corrupted - no trailer: ", "file encrypted: ", "no pages found in pdf: "};
            bool known = false;
            for (const char* text : texts)
                known = known || refusal.rfind(text, 0) == 0;
            return known && refusal.find("/in.pdf") != std::string::npos && files.empty() && !walked;
        }
        if (imageOnly == inputHasFont || !walked) return false;
        if (!walkFailure.empty()) {
            const bool field = walkFailure.rfind("image ", 0) == 0 && walkFailure.size() > 13
                && walkFailure.compare(walkFailure.size() - 13, 13, " out of range") == 0;
            if (!field) return false;
        }
        if (listedTwice || listedOutside || listedNames.size() != files.size()) return false;
        for (const WyrUnpackedFile& f : files)
            if (!f.listed || !f.fromInput || !f.sound) return false;
        return true;
    }
};

namespace wyr_fuzz_unpack {

// "img_" decimal ".jpg" / ".tif", the decimal without leading zeros.
inline bool imageName(const std::string& name)
{
    if (name.size() < 9 || name.compare(0, 4, "img_") != 0) return false;
    const std::string ext = name.substr(name.size() - 4);
    if (ext != ".jpg" && ext != ".tif") return false;
    const std::string digits = name.substr(4, name.size() - 8);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

inline void readTiff(const std::string& path, const std::string& input, WyrUnpackedFile& f)
{
    f.sound = false;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    f.compression = compression;
    if (TIFFNumberOfStrips(tif) == 1 && f.width > 0 && f.height > 0
        && (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4)) {
        uint64_t* counts = nullptr;
        if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && counts != nullptr && counts[0] > 0
            && counts[0] <= input.size()) {
            std::string strip(static_cast<size_t>(counts[0]), '\0');
            const tmsize_t n = TIFFReadRawStrip(tif, 0, &strip[0], static_cast<tmsize_t>(strip.size()));
            f.sound = n == static_cast<tmsize_t>(strip.size());
            f.fromInput = f.sound && input.find(strip) != std::string::npos;
        }
    }
    TIFFClose(tif);
}

} // namespace wyr_fuzz_unpack

inline WyrUnpackOutcome wyrFuzzUnpackImages(const uint8_t* data, size_t size)
{
    using namespace wyr_fuzz_unpack;
    WyrUnpackOutcome outcome;
    const std::string input(reinterpret_cast<const char*>(data), size);
    outcome.inputHasFont = input.find("/Font") != std::string::npos;

    const std::string dir = wyr_fuzz::tempFolder("wyr_unpack_fuzz");
    const std::string pdf = dir + "/in.pdf";
    wyr_fuzz::writeFile(pdf, data, size);
    const std::string out = dir + "/out";
    if (::mkdir(out.c_str(), 0700) != 0) std::abort();

    std::list<std::wstring> listed;
    // Broken objects are reported on standard output: keep the fuzzer quiet.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    try {
        CPdfImageUnpacker unpacker(std::wstring(pdf.begin(), pdf.end()));
        outcome.opened = true;
        outcome.imageOnly = unpacker.IsImageOnlyPdf();
        try {
            outcome.walkResult = unpacker.UnpackImages(std::wstring(out.begin(), out.end()), &listed);
        } catch (const CPdfUnpackException& e) {
            outcome.walkFailure = e.what();
        }
        outcome.walked = true;
    } catch (const CPdfUnpackException& e) {
        outcome.refusal = e.what();
    }
    std::cout.rdbuf(saved);

    std::set<std::string> names;
    for (const std::wstring& path : listed) {
        const std::string p(path.begin(), path.end());
        const std::string prefix = out + "/";
        const std::string name = p.rfind(prefix, 0) == 0 ? p.substr(prefix.size()) : std::string();
        outcome.listedNames.push_back(name);
        if (!imageName(name)) outcome.listedOutside = true;
        if (!names.insert(name).second) outcome.listedTwice = true;
    }
    for (const std::string& name : wyr_fuzz::namesIn(out)) {
        WyrUnpackedFile file;
        file.name = name;
        file.listed = names.count(name) != 0;
        const std::string path = out + "/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tif") == 0) {
            readTiff(path, input, file);
        } else {
            const std::string bytes = wyr_fuzz::readFile(path);
            file.sound = !bytes.empty();
            file.fromInput = file.sound && input.find(bytes) != std::string::npos;
        }
        outcome.files.push_back(file);
    }
    wyr_fuzz::removeFolder(dir);
    return outcome;
}
