#include "Fonts/StreamFont.h"

#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/StringFunctions.h"

StreamFont::StreamFont(const std::string& bytes, const std::string& subType) : PdfStream(bytes)
{
    // The base has set the data and /Length; a failure from here on leaves a
    // complete stream that the base destructor releases.
    try {
        if (!subType.empty()) Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(subType, true));
        zip();
    } catch (...) {
        throw "StreamFont::StreamFont ::: Error while constructing StreamFont(string charSeq, string "
              "subType)";
    }
}

StreamFont::StreamFont(const std::string& bytes, const std::vector<int>& lengths) : PdfStream(bytes)
{
    try {
        for (size_t i = 0; i < lengths.size(); ++i)
            Ins(new PdfIdentifier("Length" + i2s(static_cast<int>(i + 1)), true), new PdfNumber(lengths[i]));
        zip();
    } catch (...) {
        throw "StreamFont::StreamFont ::: Error while constructing StreamFont(string charSeq, vector<int>& "
              "lengths)";
    }
}

StreamFont::~StreamFont() = default;
