// The reader's fuzz entry: the bytes as a whole PDF file through the reader
// (cross-reference data, objects, stream lengths, page tree), then every page
// looked up, every stream's bytes cut out and every object written back to PDF
// syntax, and everything freed. Shared by the libFuzzer target (reader_fuzz.cpp),
// which stops on an outcome that breaks its invariants, and the regression test that
// replays the seed corpus and the crash files and checks what each one gives.
#pragma once

#include "Engine/PdfEngine.h"
#include "Engine/PdfPageSet.h"
#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfEngineStream.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

// What the reader made of the bytes.
struct WyrReadOutcome {
    bool read = false;         // ReadPDF succeeded
    int pages = 0;             // the page set's size
    int pagesFound = 0;        // pages 1 .. pages that getPageN gave
    bool outsideFound = false; // getPageN gave a page for 0 or pages + 1
    size_t streamBytes = 0;    // the bytes cut out of every stream read, together
    size_t longestStream = 0;
    size_t inputSize = 0;

    // What holds for every input: a file that was read lists each of its pages and
    // nothing outside them, and no stream's bytes are longer than the file.
    bool consistent() const
    {
        if (!read) return pages == 0 && pagesFound == 0 && streamBytes == 0;
        return pagesFound == pages && !outsideFound && longestStream <= inputSize;
    }
};

inline WyrReadOutcome wyrFuzzReadPdfOutcome(const uint8_t* data, size_t size)
{
    WyrReadOutcome outcome;
    outcome.inputSize = size;
    // Broken objects are reported on standard output: keep the fuzzer quiet.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    {
        PdfEngine engine(std::string(reinterpret_cast<const char*>(data), size));
        if (engine.ReadPDF() == 0) {
            outcome.read = true;
            if (engine.pageSet != nullptr) {
                outcome.pages = engine.pageSet->size();
                for (int n = 0; n <= outcome.pages + 1; ++n) {
                    const bool found = engine.pageSet->getPageN(n) != nullptr;
                    if (n >= 1 && n <= outcome.pages)
                        outcome.pagesFound += found ? 1 : 0;
                    else if (found)
                        outcome.outsideFound = true;
                }
            }
            for (PdfEngineStream* stream : engine.readStreams) {
                const size_t n = engine.getStreamBytesRaw(stream, engine.analyzer).size();
                outcome.streamBytes += n;
                if (n > outcome.longestStream) outcome.longestStream = n;
            }
            std::string out;
            for (PdfElem* elem : engine.objects) {
                if (elem != nullptr) elem->producePdfCharacterSequence(&out, &engine);
                if (out.size() > (1u << 20)) out.clear();
            }
        }
        engine.Clear();
    }
    std::cout.rdbuf(saved);
    return outcome;
}
