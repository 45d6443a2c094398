// One-page documents of text in one font for the font tests: the page shows the
// font's bytes, the font is embedded at the close of the document, and its names
// are checked then.
#pragma once

#include "Engine/PdfEngine.h"
#include "Fonts/PdfBaseFont.h"
#include "Fonts/PdfDocFontInfo.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include "FontNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace wyr_fonts {

// One page of text in one font, the font embedded at the close.
class FontDoc {
public:
    explicit FontDoc(const std::string& path, bool pdfa = false) : path(path)
    {
        engine.CreatePdf("");
        if (pdfa) engine.PreparePDFA1();
        engine.StartToPDF(toWStr(path));
        fontRef.reset(engine.getPdfIndirectReference());
    }
    ~FontDoc() { engine.Clear(); }

    // Shows the codes (already the font's bytes) and writes the page.
    void page(const std::vector<char>& codes)
    {
        std::string hex;
        for (char c : codes) {
            char two[3];
            snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
            hex += two;
        }
        const std::string content = "BT /F1 24 Tf 40 700 Td <" + hex + "> Tj ET\n";
        PdfFrame* fonts = new PdfFrame();
        fonts->Ins(PdfIdentifier("F1", false), new PdfEngineRef(&engine, fontRef->getNumber(), 0));
        PdfFrame* resources = new PdfFrame();
        resources->Ins(PdfIdentifier::FONT, fonts);
        PdfFrame* p = new PdfFrame(PdfIdentifier::PAGE);
        p->Ins(PdfIdentifier::CONTENTS, engine.AddToBody(new PdfStream(content)));
        p->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, 400, 800}));
        p->Ins(PdfIdentifier::RESOURCES, engine.AddToBody(resources));
        engine.RegisterPage(p); // the reference belongs to the page tree
        ASSERT_EQ(engine.CurrentPageToPDF(), 1);
    }
    // Closes the document; its fonts must be named as readers expect (FontNames.h).
    void finish()
    {
        ASSERT_EQ(engine.EndToPDF(), 1);
        EXPECT_EQ(fontNameProblems({{path, ""}}), "");
    }

    PdfEngine engine{std::string()};
    std::string path;
    std::unique_ptr<PdfEngineRef> fontRef;
};

// Writes a one-page document of the text through the document's font record, as
// text lines do: the record converts the text and records the glyphs or codes, and
// the document embeds the font at its close (whole in PDF/A). Returns the codes.
inline std::vector<char> writeText(
    const std::string& pdf, PdfBaseFont* font, const std::wstring& text, bool pdfa = false)
{
    FontDoc doc(pdf, pdfa);
    PdfDocFontInfo* record = new PdfDocFontInfo(
        new PdfIdentifier("F1", false), new PdfEngineRef(&doc.engine, doc.fontRef->getNumber(), 0), font);
    doc.engine.documentFonts[font] = record;
    std::vector<char> codes;
    record->charsToBytes(text, codes);
    doc.page(codes);
    doc.finish();
    return codes;
}

} // namespace wyr_fonts
