// The PDF/A claim fuzz entry: the bytes as a PDF file on the road of
// EncryptPDFFile, which refuses to encrypt a file that claims PDF/A. The file is
// read and asked for its claim (PdfEngine::claimsPdfA: the catalog's metadata
// stream, inflated when Flate-coded, searched for a pdfaid:part property), then
// given to EncryptPDFFile (RC4, the cheapest key set-up) from a temporary folder,
// and what it wrote read back. Shared by the libFuzzer target (pdfaclaim_fuzz.cpp),
// which stops on an outcome that breaks its invariants, and the regression test
// that replays the seeds and the crash files.
#pragma once

#include "Engine/PdfEngine.h"
#include "Interface/FolioDeskPdfEngine.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "fuzz_files.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

// What the road made of the bytes.
struct WyrClaimOutcome {
    bool read = false;             // ReadPDF succeeded and found a catalog
    bool sourceEncrypted = false;  // its trailer has /Encrypt
    bool claims = false;           // claimsPdfA of the file read
    bool claimsAgain = false;      // claimsPdfA asked a second time
    bool markerInMetadata = false; // "pdfaid:part" in the metadata stream, raw or inflated
    int result = -1;               // EncryptPDFFile's result code
    std::string failure;           // its LastFailure
    bool outputExists = false;
    bool outputReads = false;     // the reader reads the written file
    bool outputEncrypted = false; // and finds /Encrypt in its trailer
    bool strayFiles = false;      // anything else left in the folder

    // What holds for every input: a claim is seen only where the metadata stream
    // holds the property, the same each time it is asked; a claim
    // of an unencrypted file is what EncryptPDFFile refuses, and no other file is
    // refused for it; a refused file leaves no output, an accepted one an encrypted
    // file the reader reads back.
    bool consistent() const
    {
        if (claims != claimsAgain) return false;
        if (claims && !markerInMetadata) return false;
        const bool refusedForClaim = failure.find("claims PDF/A") != std::string::npos;
        if (refusedForClaim != (claims && !sourceEncrypted)) return false;
        if (strayFiles) return false;
        if (result == 0) return read && outputExists && outputReads && outputEncrypted;
        return result == 2 && !outputExists && !failure.empty();
    }
};

namespace wyr_fuzz_claim {

// Inflates data as far as it goes, keeping at most limit bytes (a stream cut short
// or damaged keeps what came before).
inline std::string inflatePrefix(const std::string& data, size_t limit)
{
    std::string out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> buffer(65536);
    while (out.size() < limit) {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - zs.avail_out);
        if (rc != Z_OK || zs.avail_out != 0) break;
    }
    inflateEnd(&zs);
    return out;
}

inline bool readsAsPdf(std::string bytes, bool* encrypted)
{
    PdfEngine engine(std::move(bytes));
    const bool read = engine.ReadPDF() == 0 && engine.trailer != nullptr && engine.catalog != nullptr;
    *encrypted = read && engine.trailer->Find(PdfIdentifier::ENCRYPT) != nullptr;
    engine.Clear();
    return read;
}

} // namespace wyr_fuzz_claim

inline WyrClaimOutcome wyrFuzzClaimPdfA(const uint8_t* data, size_t size)
{
    using namespace wyr_fuzz_claim;
    WyrClaimOutcome outcome;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Broken objects are reported on standard output: keep the fuzzer quiet.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    {
        PdfEngine engine(input);
        outcome.read = engine.ReadPDF() == 0 && engine.trailer != nullptr && engine.catalog != nullptr;
        if (outcome.read) {
            outcome.sourceEncrypted = engine.trailer->Find(PdfIdentifier::ENCRYPT) != nullptr;
            PdfEngineStream* metadata = dynamic_cast<PdfEngineStream*>(
                PdfEngine::resolve(engine.catalog->Find(PdfIdentifier::METADATA)));
            if (metadata != nullptr) {
                const std::string raw = engine.getStreamBytesRaw(metadata, engine.analyzer);
                outcome.markerInMetadata = raw.find("pdfaid:part") != std::string::npos
                    || inflatePrefix(raw, 16u << 20).find("pdfaid:part") != std::string::npos;
            }
            outcome.claims = engine.claimsPdfA();
            outcome.claimsAgain = engine.claimsPdfA();
        }
        engine.Clear();
    }

    const std::string dir = wyr_fuzz::tempFolder("wyr_claim_fuzz");
    const std::string source = dir + "/in.pdf";
    const std::string target = dir + "/inEncrypted.pdf";
    wyr_fuzz::writeFile(source, data, size);
    {
        FolioDeskPdfEngine doc;
        outcome.result
            = doc.EncryptPDFFile(std::wstring(source.begin(), source.end()), "V2 (RC4 MD5)", L"o", L"u");
        outcome.failure = doc.LastFailure();
    }
    const std::string written = wyr_fuzz::readFile(target, &outcome.outputExists);
    if (outcome.outputExists) outcome.outputReads = readsAsPdf(written, &outcome.outputEncrypted);
    std::cout.rdbuf(saved);

    for (const std::string& name : wyr_fuzz::namesIn(dir))
        if (name != "in.pdf" && name != "inEncrypted.pdf") outcome.strayFiles = true;
    wyr_fuzz::removeFolder(dir);
    return outcome;
}
