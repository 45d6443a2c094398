// The Type 1 metrics fuzz entry: the bytes as an AFM text through the AFM reader,
// then the encoding tables, the font dictionary and the descriptor written out;
// a first line beginning with "#" is also taken as a custom encoding of the font.
// Shared by the libFuzzer target (afm_fuzz.cpp) and the regression test that replays
// the seed corpus and the crash files.
#pragma once

#include "Fonts/T1F.h"
#include "ObjectModel/PdfFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline int wyrFuzzReadAfm(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string encoding = "1252";
    if (!bytes.empty() && bytes[0] == '#') encoding = bytes.substr(0, bytes.find('\n'));
    std::vector<unsigned char> none;
    try {
        // Not a standard name nor an ".afm" path: the font starts without metrics.
        T1F font("fuzz", encoding, false, none, nullptr);
        font.afmData = bytes;
        font.ParseFontInToTables();
        font.fontSpecific = font.encodingScheme.find("Standard") == std::string::npos;
        font.genEnc();
        std::vector<int> used(256, 1);
        std::unique_ptr<PdfFrame> dict(font.getFontBaseType(nullptr, 0, 255, used));
        std::unique_ptr<PdfFrame> descriptor(font.genPdfFontDescriptor(nullptr));
        std::string out;
        dict->producePdfCharacterSequence(&out, nullptr);
        if (descriptor) descriptor->producePdfCharacterSequence(&out, nullptr);
        font.getKerning('A', 'V');
        std::vector<char> codes;
        font.charsToBytes(std::wstring(L"AV\u20AC\u0100"), codes);
    } catch (const char*) {
        // Unreadable metrics and names too long for PDF are refused with a message.
    }
    return 0;
}
