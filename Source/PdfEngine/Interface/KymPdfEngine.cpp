// Compact pages: one JPEG scan becomes a background image, a foreground image and the
// bitonal mask that lets the foreground through (mixed raster content).
#include "Interface/KymPdfEngine.h"

#include "Engine/ImageXObject.h"
#include "Engine/PdfEngine.h"
#include "Enhancements/JBIG2/jb2.h"
#include "Enhancements/MRC/mmr.h"
#include "Enhancements/MRC/mrc.h"
#include "Interface/GuardedStep.h"
#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/SourceFile.h"
#include "ObjectModel/UtfConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using interface_steps::documentStep;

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

// What AddCompactImage was asked for.
struct CompactPage {
    int marginX;
    int marginY;
    int pageWidth;
    int pageHeight;
    int quality;
    int backgroundReduction;
    bool mmrMask;    // else JBIG2
    bool jpegLayers; // else JPEG 2000
};

// The decoded scan: interleaved 8-bit samples, rows from the top.
struct Scan {
    std::vector<unsigned char> samples;
    int width = 0;
    int height = 0;
    int components = 0; // 1 gray, 3 RGB
};

// The separator's three layers: background and foreground reduced, the mask at the
// scan's size (one byte a pixel, 1 for the foreground).
struct Layers {
    int backgroundWidth = 0, backgroundHeight = 0;
    int foregroundWidth = 0, foregroundHeight = 0;
    std::vector<unsigned char> background, foreground, mask;
};

// The layers coded: the colour layers as their image objects (not yet registered),
// the mask's data and, for JBIG2, its symbol dictionaries (the page's globals).
struct CodedLayers {
    std::unique_ptr<PdfStream> background, foreground;
    std::string mask, globals;
};

// Margins that leave no room are refused before anything is decoded or registered.
void checkRoom(const CompactPage& page)
{
    if ((long long)page.pageWidth - 2LL * page.marginX <= 0
        || (long long)page.pageHeight - 2LL * page.marginY <= 0)
        throw "KymPdfEngine::AddCompactImage ::: margins leave no room on the page";
}

// Step 1: the scan's samples, decoded from the bytes of the file the caller opened
// (a closed source is opened here). 1, or 2 when it cannot be read or decoded.
int decode(KymPdfEngine& kym, SourceFile& source, const std::wstring& path, Scan& scan)
{
    std::string bytes;
    if (!source.isOpen() && !source.open(UtfConverter::Utf8Text(path))) return 2;
    if (!source.readAll(bytes)) return 2;
    source.close();
    return kym.read_JPEG_DATA(bytes, &scan.samples, scan.width, scan.height, scan.components);
}

// A PDF/A-1 file rests on PDF 1.4, which has no JPEG 2000 (JPXDecode), and shows
// device colours only under an output intent of their kind (ISO 19005-1 6.2.3.3).
void checkConformance(PdfEngine& engine, int components, bool jpegLayers)
{
    const int conformance = engine.getPDFXConformance();
    if (conformance != 3 && conformance != 4) return;
    engine.checkPdfA1ColourSpace(components);
    if (!jpegLayers)
        throw "KymPdfEngine::AddCompactImage ::: JPEG 2000 layers are not allowed in a PDF/A-1 document";
}

// Step 2: the layers. The scan's samples are given up once separated. 1, or 2 when
// the separator fails.
int separate(Scan& scan, int backgroundReduction, Layers& layers)
{
    const int b = backgroundFactorFor(backgroundReduction);
    const int w = scan.width, h = scan.height, c = scan.components;
    layers.backgroundWidth = w / b;
    layers.backgroundHeight = h / b;
    layers.foregroundWidth = w / FOREGROUND_FACTOR;
    layers.foregroundHeight = h / FOREGROUND_FACTOR;
    // The sizes fit: the scan itself was limited to MAX_SCAN_PIXELS before decoding.
    layers.background.resize((size_t)layers.backgroundWidth * layers.backgroundHeight * c);
    layers.foreground.resize((size_t)layers.foregroundWidth * layers.foregroundHeight * c);
    layers.mask.resize((size_t)w * h);
    const int separated = fnMRC_Encoder(scan.samples.data(), w, h, c, b, FOREGROUND_FACTOR,
        layers.background.data(), layers.foreground.data(), layers.mask.data());
    std::vector<unsigned char>().swap(scan.samples);
    return separated == 1 ? 1 : 2;
}

// One colour layer as JPEG or JPEG 2000 and its image object: 1, or 2.
int codeColourLayer(KymPdfEngine& kym, bool jpeg, const std::vector<unsigned char>& samples, int width,
    int height, int components, int quality, float rate, std::unique_ptr<PdfStream>& image)
{
    std::string bytes;
    if (jpeg) {
        if (kym.SaveToJPEGMemory(bytes, samples, width, height, components, quality) != 1) return 2;
        image.reset(ImageXObject::jpeg(std::move(bytes), width, height, components, false));
    } else {
        std::vector<unsigned char> coded;
        if (kym.SaveToJ2KFile(coded, samples, width, height, components, rate) != 1) return 2;
        bytes.assign(coded.begin(), coded.end());
        image.reset(ImageXObject::jpeg2000(std::move(bytes), width, height, components));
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

// Step 3: every layer coded before the first object is registered, so that a failed
// page leaves nothing of itself in the document. 1, or 2.
int codeLayers(KymPdfEngine& kym, const Layers& layers, int width, int height, int components,
    const CompactPage& page, CodedLayers& coded)
{
    const CompactLayerSettings settings = settingsFor(page.quality, components);
    if (codeColourLayer(kym, page.jpegLayers, layers.background, layers.backgroundWidth,
            layers.backgroundHeight, components, settings.backgroundQuality, settings.backgroundRate,
            coded.background)
        != 1)
        return 2;
    if (codeColourLayer(kym, page.jpegLayers, layers.foreground, layers.foregroundWidth,
            layers.foregroundHeight, components, settings.foregroundQuality, settings.foregroundRate,
            coded.foreground)
        != 1)
        return 2;
    return page.mmrMask ? codeMmrMask(layers.mask, width, height, coded.mask)
                        : codeJbig2Mask(layers.mask, width, height, coded.mask, coded.globals);
}

// Step 4: the page's images and their resources, registered in this order:
// background, foreground, JBIG2 globals (when there are any), mask, XObject
// dictionary, resources. Returns the reference to the resources.
PdfEngineRef* registerObjects(PdfEngine& engine, CodedLayers& coded, int width, int height, bool mmrMask)
{
    PdfEngineRef* backgroundRef = engine.RegisterNewIndirectPdfObject(coded.background.release(), false);
    PdfStream* foreground = coded.foreground.get();
    PdfEngineRef* foregroundRef = engine.RegisterNewIndirectPdfObject(coded.foreground.release(), false);
    PdfStream* mask;
    if (mmrMask) {
        mask = ImageXObject::group4Mask(std::move(coded.mask), width, height);
    } else {
        PdfEngineRef* globals = nullptr;
        if (!coded.globals.empty())
            globals = engine.RegisterNewIndirectPdfObject(new PdfStream(std::move(coded.globals)), false);
        mask = ImageXObject::jbig2Mask(std::move(coded.mask), width, height, globals);
    }
    PdfEngineRef* maskRef = engine.RegisterNewIndirectPdfObject(mask, false);
    foreground->Ins(PdfIdentifier("Mask", true), new PdfEngineRef(&engine, maskRef->getNumber(), 0));

    std::unique_ptr<PdfFrame> xobjects(new PdfFrame());
    xobjects->Ins(PdfIdentifier("ImgForeground", true), foregroundRef);
    xobjects->Ins(PdfIdentifier("ForegroundMask", true), maskRef);
    xobjects->Ins(PdfIdentifier("ImgBackground", true), backgroundRef);
    PdfEngineRef* xobjectsRef = engine.RegisterNewIndirectPdfObject(xobjects.release(), false);
    return engine.RegisterNewIndirectPdfObject(ImageXObject::pageResources(xobjectsRef), false);
}

// Step 5: the content that draws the background and, through its mask, the
// foreground, one point per pixel, scaled down to the room the margins leave and
// centred on the whole page; then the page, written with its objects.
int writeContent(PdfEngine& engine, PdfEngineRef* resources, int width, int height, const CompactPage& page)
{
    const long long roomWidth = (long long)page.pageWidth - 2LL * page.marginX;
    const long long roomHeight = (long long)page.pageHeight - 2LL * page.marginY;
    int dw = width, dh = height;
    if (dw >= roomWidth || dh >= roomHeight) {
        const double s = std::max((double)dw / (double)roomWidth, (double)dh / (double)roomHeight);
        dw = (int)(dw / s);
        dh = (int)(dh / s);
    }
    const int x = (page.pageWidth - dw) / 2;
    const int y = (page.pageHeight - dh) / 2;
    const std::string content = ImageXObject::drawing("/ImgBackground", dw, dh, x, y)
        + ImageXObject::drawing("/ImgForeground", dw, dh, x, y);
    PdfEngineRef* contentRef = engine.RegisterNewIndirectPdfObject(new PdfStream(content), false);

    std::unique_ptr<PdfFrame> pageDict(new PdfFrame());
    pageDict->Ins(PdfIdentifier::TYPE, new PdfIdentifier("Page", false));
    pageDict->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, page.pageWidth, page.pageHeight}));
    pageDict->Ins(PdfIdentifier::CONTENTS, contentRef);
    pageDict->Ins(PdfIdentifier::RESOURCES, resources);
    engine.setCurrentPageResourcecs(new PageResources());
    engine.RegisterPage(pageDict.release());
    return engine.CurrentPageToPDF();
}

int composePage(KymPdfEngine& kym, PdfEngine& engine, SourceFile& source, const std::wstring& path,
    const CompactPage& page)
{
    checkRoom(page);
    Scan scan;
    if (decode(kym, source, path, scan) != 1) return 2;
    checkConformance(engine, scan.components, page.jpegLayers);
    Layers layers;
    if (separate(scan, page.backgroundReduction, layers) != 1) return 2;
    CodedLayers coded;
    if (codeLayers(kym, layers, scan.width, scan.height, scan.components, page, coded) != 1) return 2;
    PdfEngineRef* resources = registerObjects(engine, coded, scan.width, scan.height, page.mmrMask);
    return writeContent(engine, resources, scan.width, scan.height, page);
}

} // namespace

KymPdfEngine::KymPdfEngine() {}

KymPdfEngine::~KymPdfEngine() {}

int KymPdfEngine::AddCompactImage(const std::wstring& path, int marginX, int marginY, int pageWidth,
    int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec)
{
    return AddCompactImage(SourceFile(), path, marginX, marginY, pageWidth, pageHeight, quality,
        backgroundReduction, maskCodec, imageCodec);
}

int KymPdfEngine::AddCompactImage(SourceFile&& source, const std::wstring& path, int marginX, int marginY,
    int pageWidth, int pageHeight, int quality, int backgroundReduction, int maskCodec, int imageCodec)
{
    SourceFile file(std::move(source));
    const CompactPage page{marginX, marginY, pageWidth, pageHeight, quality, backgroundReduction,
        maskCodec == 1, imageCodec == 1};
    return documentStep(
        [&] {
            if (engine == nullptr) throw "FolioDeskPdfEngine ::: no document is open";
            const int result = composePage(*this, *engine, file, path, page);
            // The decoder and the coders say why they refused; a failure of the
            // separator or of a mask coder has no words of its own.
            if (result == 2 && lastFailure.empty()) lastFailure = "the compact page could not be composed";
            return pageStep(result);
        },
        2, lastFailure);
}
