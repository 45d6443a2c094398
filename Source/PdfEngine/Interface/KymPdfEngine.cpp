// Compact pages: one JPEG scan becomes a background image, a foreground image and the
// bitonal mask that lets the foreground through (mixed raster content).
#include "Interface/KymPdfEngine.h"

#include "Engine/PdfEngine.h"
#include "Enhancements/JBIG2/jb2.h"
#include "Enhancements/MRC/mmr.h"
#include "Enhancements/MRC/mrc.h"
#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// The JBIG2 coder's two output buffers: symbol dictionaries and page segments.
const int JBIG2_BUFFER_BYTES = 5242880;
const int FOREGROUND_FACTOR = 6;

struct CompactLayerSettings {
    int foregroundQuality;
    int backgroundQuality;
    float foregroundRate;
    float backgroundRate;
};

CompactLayerSettings settingsFor(int quality, int components)
{
    CompactLayerSettings s;
    s.foregroundQuality = 10;
    s.foregroundRate = components == 1 ? 50 : 100;
    switch (quality) {
    case 1:
        s.backgroundQuality = 12;
        s.backgroundRate = components == 1 ? 40 : 100;
        break;
    case 3:
        s.backgroundQuality = 50;
        s.backgroundRate = components == 1 ? 20 : 50;
        break;
    default:
        s.backgroundQuality = 30;
        s.backgroundRate = components == 1 ? 25 : 70;
        break;
    }
    return s;
}

int backgroundFactorFor(int reduction)
{
    return reduction == 1 ? 4 : reduction == 2 ? 3 : 2;
}

PdfIdentifier* name(const char* text)
{
    return new PdfIdentifier(text, false);
}

// A colour layer's image XObject over its coded bytes.
PdfStream* layerImage(PdfEngine& engine, const std::string& bytes, int width, int height, int components,
    const PdfIdentifier& filter)
{
    std::unique_ptr<PdfStream> image(new PdfStream(bytes));
    image->SetReader(&engine);
    image->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
    image->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::IMAGE));
    image->Ins(PdfIdentifier::WIDTH, new PdfNumber(width));
    image->Ins(PdfIdentifier::HEIGHT, new PdfNumber(height));
    if (&filter == &PdfIdentifier::DCTDECODE) {
        // The dictionary a JPEG file's image gets.
        image->Ins(PdfIdentifier::FILTER, new PdfIdentifier(filter));
        image->Ins(PdfIdentifier::COLORSPACE,
            new PdfIdentifier(components == 1 ? PdfIdentifier::DEVICEGRAY : PdfIdentifier::DEVICERGB));
        image->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(8));
    } else {
        image->Ins(PdfIdentifier::COLORSPACE,
            new PdfIdentifier(components == 1 ? PdfIdentifier::DEVICEGRAY : PdfIdentifier::DEVICERGB));
        image->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(8));
        image->Ins(PdfIdentifier::FILTER, new PdfIdentifier(filter));
    }
    return image.release();
}

// Codes one colour layer as JPEG or JPEG 2000: 1 and the image, or 2.
int codeLayer(KymPdfEngine& kym, PdfEngine& engine, bool jpeg, const std::vector<unsigned char>& samples,
    int width, int height, int components, int quality, float rate, std::unique_ptr<PdfStream>& image)
{
    if (jpeg) {
        std::string bytes;
        if (kym.SaveToJPEGMemory(bytes, samples, width, height, components, quality) != 1) return 2;
        image.reset(layerImage(engine, bytes, width, height, components, PdfIdentifier::DCTDECODE));
    } else {
        std::vector<unsigned char> coded;
        if (kym.SaveToJ2KFile(coded, samples, width, height, components, rate) != 1) return 2;
        image.reset(layerImage(engine, std::string(coded.begin(), coded.end()), width, height, components,
            PdfIdentifier::JPXDECODE));
    }
    return 1;
}

// The mask's MMR data, coded into memory: 1 and the bytes, or 2.
int codeMmrMask(const std::vector<unsigned char>& mask, int width, int height, std::string& out)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) return 2;
    // The coder writes a non-zero byte (text) as T.4 white, which /BlackIs1 true decodes
    // to a 0 sample: the sample of an image mask that paints.
    const int coded = encoding_main(3, 0, mask.data(), stream, width, height);
    const bool closed = std::fclose(stream) == 0;
    if (coded == 1 && closed && buffer != nullptr) out.assign(buffer, size);
    std::free(buffer);
    return coded == 1 && closed ? 1 : 2;
}

// The mask's JBIG2 page segments and symbol dictionaries: 1, or 2 when the coder fails
// (also when its output does not fit the buffers).
int codeJbig2Mask(
    const std::vector<unsigned char>& mask, int width, int height, std::string& page, std::string& globals)
{
    std::vector<unsigned char> dictionaries(JBIG2_BUFFER_BYTES), segments(JBIG2_BUFFER_BYTES);
    JB2_ENCODE_PARAMS p;
    JB2_composerParams(&p, width, height, mask.data(), dictionaries.data(), JBIG2_BUFFER_BYTES,
        segments.data(), JBIG2_BUFFER_BYTES);
    if (JB2_encode_mpms_DynamSymbolCaching(&p) != 0.0 || p.status != JB2_OK || p.data_length <= 0) return 2;
    page.assign(reinterpret_cast<const char*>(segments.data()), (size_t)p.data_length);
    globals.assign(
        reinterpret_cast<const char*>(dictionaries.data()), (size_t)(p.dic_length > 0 ? p.dic_length : 0));
    return 1;
}

// One "q dw 0 0 dh x y cm /Name Do Q" block, every item on a line of its own.
std::string drawBlock(const char* image, int dw, int dh, int x, int y)
{
    std::string s = "q\n";
    for (int v : {dw, 0, 0, dh, x, y})
        s += i2s(v) + "\n";
    s += "cm\n/";
    s += image;
    s += " Do\nQ\n";
    return s;
}

int composePage(KymPdfEngine& kym, PdfEngine& engine, const std::wstring& path, int marginX, int marginY,
    int pageWidth, int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec)
{
    // Margins that leave no room are refused before anything is decoded or registered.
    const long long roomWidth = (long long)pageWidth - 2LL * marginX;
    const long long roomHeight = (long long)pageHeight - 2LL * marginY;
    if (roomWidth <= 0 || roomHeight <= 0)
        throw "KymPdfEngine::AddCompactImage ::: margins leave no room on the page";

    std::vector<unsigned char> scan;
    int w = 0, h = 0, c = 0;
    const int decoded = kym.read_JPEG_DATA(path, &scan, w, h, c);
    if (decoded != 1) return decoded;

    // A PDF/A-1 file rests on PDF 1.4, which has no JPEG 2000 (JPXDecode), and shows
    // device colours only under an output intent of their kind (ISO 19005-1 6.2.3.3).
    const int conformance = engine.getPDFXConformance();
    if (conformance == 3 || conformance == 4) {
        engine.checkPdfA1ColourSpace(c);
        if (imageCodec != 1)
            throw "KymPdfEngine::AddCompactImage ::: JPEG 2000 layers are not allowed in a PDF/A-1 document";
    }

    const CompactLayerSettings settings = settingsFor(quality, c);
    const int b = backgroundFactorFor(backgroundReduction);
    const int bw = w / b, bh = h / b;
    const int fw = w / FOREGROUND_FACTOR, fh = h / FOREGROUND_FACTOR;
    // The sizes fit: the scan itself was limited to MAX_SCAN_PIXELS before decoding.
    std::vector<unsigned char> background((size_t)bw * bh * c), foreground((size_t)fw * fh * c);
    std::vector<unsigned char> mask((size_t)w * h);
    if (fnMRC_Encoder(
            scan.data(), w, h, c, b, FOREGROUND_FACTOR, background.data(), foreground.data(), mask.data())
        != 1)
        return 2;
    std::vector<unsigned char>().swap(scan);

    // Every layer is coded before the first object is registered, so that a failed page
    // leaves nothing of itself in the document.
    const bool jpegLayers = imageCodec == 1;
    std::unique_ptr<PdfStream> backgroundImage, foregroundImage;
    if (codeLayer(kym, engine, jpegLayers, background, bw, bh, c, settings.backgroundQuality,
            settings.backgroundRate, backgroundImage)
        != 1)
        return 2;
    if (codeLayer(kym, engine, jpegLayers, foreground, fw, fh, c, settings.foregroundQuality,
            settings.foregroundRate, foregroundImage)
        != 1)
        return 2;
    std::string maskData, globalsData;
    const bool mmr = maskCodec == 1;
    if ((mmr ? codeMmrMask(mask, w, h, maskData) : codeJbig2Mask(mask, w, h, maskData, globalsData)) != 1)
        return 2;

    std::unique_ptr<PdfFrame> resources(new PdfFrame());
    PdfArr* procSet = new PdfArr();
    resources->Ins(PdfIdentifier::ProcSet, procSet);
    for (const char* p : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
        procSet->Ins(name(p));
    std::unique_ptr<PdfFrame> xobjects(new PdfFrame());

    std::unique_ptr<PdfStream> maskImage(new PdfStream(maskData));
    maskImage->SetReader(&engine);
    maskImage->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
    maskImage->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::IMAGE));
    maskImage->Ins(PdfIdentifier::WIDTH, new PdfNumber(w));
    maskImage->Ins(PdfIdentifier::HEIGHT, new PdfNumber(h));
    maskImage->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(1));
    maskImage->Ins(PdfIdentifier::IMAGEMASK, new PdfBool(true));

    // Objects in this order: background, foreground, JBIG2 globals (when there are
    // any), mask, XObject dictionary, resources, content, page.
    PdfEngineRef* backgroundRef = engine.RegisterNewIndirectPdfObject(backgroundImage.get(), false);
    backgroundImage.release();
    PdfStream* foregroundRaw = foregroundImage.get();
    PdfEngineRef* foregroundRef = engine.RegisterNewIndirectPdfObject(foregroundImage.release(), false);
    if (mmr) {
        maskImage->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CCITTFaxDecode));
        std::unique_ptr<PdfFrame> parms(new PdfFrame());
        parms->Ins(PdfIdentifier::BLACKIS1, new PdfBool(true));
        parms->Ins(PdfIdentifier::K, new PdfNumber(-1));
        parms->Ins(PdfIdentifier::COLUMNS, new PdfNumber(w));
        parms->Ins(PdfIdentifier::ROWS, new PdfNumber(h));
        maskImage->Ins(PdfIdentifier::DECODEPARMS, parms.release());
    } else {
        maskImage->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier("JBIG2Decode", true)));
        if (!globalsData.empty()) {
            std::unique_ptr<PdfStream> globalsStream(new PdfStream(globalsData));
            globalsStream->SetReader(&engine);
            PdfEngineRef* globals = engine.RegisterNewIndirectPdfObject(globalsStream.release(), false);
            std::unique_ptr<PdfFrame> parms(new PdfFrame());
            parms->Ins(PdfIdentifier("JBIG2Globals", true), globals);
            maskImage->Ins(PdfIdentifier::DECODEPARMS, parms.release());
        }
    }
    PdfEngineRef* maskRef = engine.RegisterNewIndirectPdfObject(maskImage.release(), false);
    foregroundRaw->Ins(PdfIdentifier("Mask", true), new PdfEngineRef(&engine, maskRef->getNumber(), 0));

    xobjects->Ins(PdfIdentifier("ImgForeground", true), foregroundRef);
    xobjects->Ins(PdfIdentifier("ForegroundMask", true), maskRef);
    xobjects->Ins(PdfIdentifier("ImgBackground", true), backgroundRef);
    resources->Ins(PdfIdentifier::XOBJECT, engine.RegisterNewIndirectPdfObject(xobjects.release(), false));
    PdfEngineRef* resourcesRef = engine.RegisterNewIndirectPdfObject(resources.release(), false);

    // Placement: one point per pixel, scaled down to the room the margins leave and
    // centred on the whole page.
    int dw = w, dh = h;
    if (dw >= roomWidth || dh >= roomHeight) {
        const double s = std::max((double)dw / (double)roomWidth, (double)dh / (double)roomHeight);
        dw = (int)(dw / s);
        dh = (int)(dh / s);
    }
    const int x = (pageWidth - dw) / 2;
    const int y = (pageHeight - dh) / 2;
    const std::string content
        = drawBlock("ImgBackground", dw, dh, x, y) + drawBlock("ImgForeground", dw, dh, x, y);
    PdfEngineRef* contentRef = engine.RegisterNewIndirectPdfObject(new PdfStream(content), false);

    std::unique_ptr<PdfFrame> page(new PdfFrame());
    page->Ins(PdfIdentifier::TYPE, name("Page"));
    page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, pageWidth, pageHeight}));
    page->Ins(PdfIdentifier::CONTENTS, contentRef);
    page->Ins(PdfIdentifier::RESOURCES, resourcesRef);
    engine.setCurrentPageResourcecs(new PageResources());
    engine.RegisterPage(page.release());
    return engine.CurrentPageToPDF();
}

} // namespace

KymPdfEngine::KymPdfEngine() {}

KymPdfEngine::~KymPdfEngine() {}

int KymPdfEngine::AddCompactImage(const std::wstring& path, int marginX, int marginY, int pageWidth,
    int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec)
{
    lastFailure.clear();
    try {
        if (engine == nullptr) throw "FolioDeskPdfEngine ::: no document is open";
        const int result = composePage(*this, *engine, path, marginX, marginY, pageWidth, pageHeight, quality,
            backgroundReduction, maskCodec, imageCodec);
        if (result == 2 && lastFailure.empty()) lastFailure = "the compact page could not be composed";
        return result;
    } catch (const std::exception& e) {
        std::fputs(e.what(), stderr);
        lastFailure = e.what();
        return 3;
    } catch (const char* message) {
        lastFailure = message != nullptr ? message : "unknown exception";
        return 4;
    } catch (...) {
        lastFailure = "unknown exception";
        return 2;
    }
}
