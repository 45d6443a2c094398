// The ICC profile fuzz entry: the bytes as a profile, through the checks a PDF/A
// document makes of it: ICCprof::Gen of the bytes, its component count and
// PdfA1Refusal, the profile stream PdfICC (its data inflated again), and the whole
// road of PdfEngine::InsertIccProf from a file (the bytes go to a temporary file
// first, as the engine takes a path). Shared by the libFuzzer target
// (icc_fuzz.cpp), which stops on an outcome that breaks its invariants, and the
// regression test that replays the seeds and the crash files.
#pragma once

#include "Engine/PdfEngine.h"
#include "Metadata/ICCprof.h"
#include "Metadata/PdfICC.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "fuzz_files.h"

#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// What the checks made of the bytes.
struct WyrIccOutcome {
    size_t size = 0;
    bool headerSound = false; // 128 bytes or more, "acsp" at 36 (ICC.1, 7.2)
    bool generated = false;   // ICCprof::Gen of the bytes accepted them
    std::string genRefusal;
    int components = -1;
    std::string pdfaRefusal;      // PdfA1Refusal, "" when none
    bool pdfaFieldsSound = false; // size field, version, class and space as PDF/A-1 takes them
    bool streamMade = false;      // PdfICC accepted the profile
    std::string streamRefusal;
    int streamN = -1;          // its /N
    bool streamData = false;   // its data inflates to the bytes
    int insertResult = -1;     // InsertIccProf from a file
    bool intentStream = false; // the catalog's /OutputIntents names a profile stream with /N and no alternate

    // What holds for every input: Gen accepts exactly a sound header and counts 0 to
    // 15 components; PdfA1Refusal passes exactly the profiles whose header fields a
    // PDF/A-1 output intent takes; PdfICC is made exactly for 1, 3 and 4 components,
    // with /N and the profile's bytes as its data; InsertIccProf succeeds exactly for
    // a profile that passes both and then names its stream in the catalog.
    bool consistent() const
    {
        if (generated != headerSound) return false;
        if (!generated) return genRefusal == "ICCprof::Gen ::: Invalid ICC header" && insertResult == 2;
        if (components < 0 || components > 15) return false;
        if (pdfaRefusal.empty() != pdfaFieldsSound) return false;
        if (!pdfaRefusal.empty() && pdfaRefusal.rfind("ICCprof::PdfA1Refusal ::: ", 0) != 0) return false;
        const bool supported = components == 1 || components == 3 || components == 4;
        if (streamMade != supported) return false;
        if (streamMade && (streamN != components || !streamData)) return false;
        if (!streamMade && streamRefusal != "PdfICC::PdfICC ::: Error while reading ICC profile")
            return false;
        const bool insertable = pdfaFieldsSound && supported && size <= ICCprof::MAX_PROFILE_FILE_SIZE;
        if (insertable) return insertResult == 0 && intentStream;
        return insertResult == 2 && !intentStream;
    }
};

namespace wyr_fuzz_icc {

inline uint32_t be32(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16
        | static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

inline std::string four(const std::vector<unsigned char>& b, size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data()) + at, 4);
}

// The stream's data inflated, or "-" when it is not zlib data.
inline std::string inflated(const std::string& data, size_t expected)
{
    std::string out(expected + 1, '\0');
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()))
        != Z_OK)
        return "-";
    out.resize(n);
    return out;
}

} // namespace wyr_fuzz_icc

inline WyrIccOutcome wyrFuzzReadIcc(const uint8_t* data, size_t size)
{
    using namespace wyr_fuzz_icc;
    WyrIccOutcome outcome;
    const std::vector<unsigned char> bytes(data, data + size);
    outcome.size = size;
    outcome.headerSound = size >= 128 && four(bytes, 36) == "acsp";
    if (outcome.headerSound) {
        const std::string space = four(bytes, 16), deviceClass = four(bytes, 12);
        outcome.pdfaFieldsSound = be32(bytes, 0) == size && bytes[8] < 4
            && (deviceClass == "prtr" || deviceClass == "mntr")
            && (space == "GRAY" || space == "RGB " || space == "CMYK");
    }
    try {
        std::unique_ptr<ICCprof> profile(ICCprof::Gen(bytes));
        outcome.generated = true;
        outcome.components = profile->NumComponents();
        const char* refusal = profile->PdfA1Refusal();
        outcome.pdfaRefusal = refusal != nullptr ? refusal : "";
        try {
            PdfICC stream(profile.get());
            outcome.streamMade = true;
            PdfElem* n = stream.Find(PdfIdentifier::N);
            if (n != nullptr && n->isNumber()) outcome.streamN = static_cast<PdfNumber*>(n)->IntValue();
            std::string coded;
            stream.writeContent(&coded);
            outcome.streamData = inflated(coded, size) == std::string(bytes.begin(), bytes.end());
        } catch (const char* text) {
            outcome.streamRefusal = text;
        }
    } catch (const char* text) {
        outcome.genRefusal = text;
    }

    const std::string path = wyr_fuzz::tempFile("wyr_icc_fuzz", data, size);
    {
        PdfEngine engine{std::string()};
        engine.CreatePdf("");
        outcome.insertResult = engine.InsertIccProf(std::wstring(path.begin(), path.end()));
        PdfElem* intents
            = engine.catalog != nullptr ? engine.catalog->Find(PdfIdentifier::OUTPUTINTENTS) : nullptr;
        if (intents != nullptr && intents->isArray() && static_cast<PdfArr*>(intents)->size() == 1) {
            PdfElem* intent = (*static_cast<PdfArr*>(intents))[0];
            PdfElem* profile = intent->isDictionary()
                ? PdfEngine::resolve(static_cast<PdfFrame*>(intent)->Find(PdfIdentifier::DESTOUTPUTPROFILE))
                : nullptr;
            PdfStream* stream = dynamic_cast<PdfStream*>(profile);
            outcome.intentStream = stream != nullptr && stream->Find(PdfIdentifier::N) != nullptr
                && stream->Find(PdfIdentifier::ALTERNATE1) == nullptr;
        }
        engine.Clear();
    }
    ::unlink(path.c_str());
    return outcome;
}
