// The reader's fuzz entry: the bytes as a whole PDF file through the reader
// (cross-reference data, objects, stream lengths, page tree), then every page
// looked up, every stream's bytes cut out and every object written back to PDF
// syntax, and everything freed. Shared by the libFuzzer target (reader_fuzz.cpp)
// and the regression test that replays the seed corpus and the crash files.
#pragma once

#include "Engine/PdfEngine.h"
#include "Engine/PdfPageSet.h"
#include "ObjectModel/PdfElem.h"
#include "ObjectModel/PdfEngineStream.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

inline int wyrFuzzReadPdf(const uint8_t* data, size_t size)
{
    // Broken objects are reported on standard output: keep the fuzzer quiet.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    {
        PdfEngine engine(std::string(reinterpret_cast<const char*>(data), size));
        if (engine.ReadPDF() == 0) {
            if (engine.pageSet != nullptr) {
                for (int n = 0; n <= engine.pageSet->size() + 1; ++n)
                    engine.pageSet->getPageN(n);
            }
            for (PdfEngineStream* stream : engine.readStreams)
                engine.getStreamBytesRaw(stream, engine.analyzer);
            std::string out;
            for (PdfElem* elem : engine.objects) {
                if (elem != nullptr) elem->producePdfCharacterSequence(&out, &engine);
                if (out.size() > (1u << 20)) out.clear();
            }
        }
        engine.Clear();
    }
    std::cout.rdbuf(saved);
    return 0;
}
