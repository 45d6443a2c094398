// G4Recoder: the first image of a bilevel TIFF file coded again as one CCITT Group 4
// strip (ITU-T T.6), without touching the file system. libtiff reads the file from
// bytes the caller holds in memory and decodes its rows; T6Coder codes them into a
// byte buffer: the coded rows, the end-of-block code (EOFB) and the fill bits up to
// the byte, the same bytes as libtiff's Group 4 coder writes into a TIFF strip.
//
// Rows are decoded and coded one at a time, so memory holds a scan line of the image
// (and its changing elements) besides the file's bytes and the coded strip, whatever
// size the file claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

class G4Recoder {
public:
    // Opens the TIFF file held in [data, data + size) at its first image; name is
    // what libtiff's messages call it. The bytes are not copied: they must outlive
    // the recoder and the handle it hands out (releaseSource).
    G4Recoder(const unsigned char* data, size_t size, const char* name = "");
    explicit G4Recoder(const std::string& file, const char* name = "");
    ~G4Recoder();
    G4Recoder(const G4Recoder&) = delete;
    G4Recoder& operator=(const G4Recoder&) = delete;

    // The open source at its first image, for its fields; null when libtiff cannot
    // read the file or it has no first image.
    TIFF* source() const { return tiff; }
    // Hands the open source to the caller, who closes it with TIFFClose (before the
    // bytes go).
    TIFF* releaseSource();

    // Codes the source's first image, width x height pixels of one bit, into strip
    // (replacing its content). The pixel value 0 is coded as white, whatever the
    // source's Photometric says. false, with strip empty, when there is no source, it
    // is not one bit per pixel, a row cannot be decoded or the coder fails.
    bool recode(std::vector<unsigned char>& strip) const;

private:
    TIFF* tiff = nullptr;
};
