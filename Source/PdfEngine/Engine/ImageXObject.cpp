#include "Engine/ImageXObject.h"

#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"

#include <memory>
#include <utility>

namespace {

// The stream with the keys every image starts with.
std::unique_ptr<PdfStream> image(std::string&& data, int width, int height)
{
    std::unique_ptr<PdfStream> s(new PdfStream(std::move(data)));
    s->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
    s->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::IMAGE));
    s->Ins(PdfIdentifier::WIDTH, new PdfNumber(width));
    s->Ins(PdfIdentifier::HEIGHT, new PdfNumber(height));
    return s;
}

const PdfIdentifier& grayOrRgb(int components)
{
    return components == 1 ? PdfIdentifier::DEVICEGRAY : PdfIdentifier::DEVICERGB;
}

// The keys an image mask has before its filter.
std::unique_ptr<PdfStream> mask(std::string&& data, int width, int height)
{
    std::unique_ptr<PdfStream> s = image(std::move(data), width, height);
    s->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(1));
    s->Ins(PdfIdentifier::IMAGEMASK, new PdfBool(true));
    return s;
}

} // namespace

PdfStream* ImageXObject::jpeg(std::string&& data, int width, int height, int colourSpace, bool invertedCmyk)
{
    std::unique_ptr<PdfStream> s = image(std::move(data), width, height);
    s->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::DCTDECODE));
    const PdfIdentifier& space = colourSpace == 1 ? PdfIdentifier::DEVICEGRAY
        : colourSpace == 3                        ? PdfIdentifier::DEVICERGB
                                                  : PdfIdentifier::DEVICECMYK;
    s->Ins(PdfIdentifier::COLORSPACE, new PdfIdentifier(space));
    s->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(8));
    if (invertedCmyk) s->Ins(PdfIdentifier::DECODE, new PdfArr({1, 0, 1, 0, 1, 0, 1, 0}));
    return s.release();
}

PdfStream* ImageXObject::jpeg2000(std::string&& data, int width, int height, int components)
{
    std::unique_ptr<PdfStream> s = image(std::move(data), width, height);
    s->Ins(PdfIdentifier::COLORSPACE, new PdfIdentifier(grayOrRgb(components)));
    s->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(8));
    s->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::JPXDECODE));
    return s.release();
}

PdfStream* ImageXObject::group4(std::string&& data, int width, int height, bool blackIs1)
{
    std::unique_ptr<PdfStream> s = image(std::move(data), width, height);
    s->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CCITTFaxDecode));
    s->Ins(PdfIdentifier::COLORSPACE, new PdfIdentifier(PdfIdentifier::DEVICEGRAY));
    s->Ins(PdfIdentifier::BITSPERCOMPONENT, new PdfNumber(1));
    std::unique_ptr<PdfFrame> parms(new PdfFrame());
    parms->Ins(PdfIdentifier::K, new PdfNumber(-1));
    if (blackIs1) parms->Ins(PdfIdentifier::BLACKIS1, new PdfBool(true));
    parms->Ins(PdfIdentifier::COLUMNS, new PdfNumber(width));
    parms->Ins(PdfIdentifier::ROWS, new PdfNumber(height));
    s->Ins(PdfIdentifier::DECODEPARMS, parms.release());
    return s.release();
}

PdfStream* ImageXObject::group4Mask(std::string&& data, int width, int height)
{
    std::unique_ptr<PdfStream> s = mask(std::move(data), width, height);
    s->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CCITTFaxDecode));
    std::unique_ptr<PdfFrame> parms(new PdfFrame());
    parms->Ins(PdfIdentifier::BLACKIS1, new PdfBool(true));
    parms->Ins(PdfIdentifier::K, new PdfNumber(-1));
    parms->Ins(PdfIdentifier::COLUMNS, new PdfNumber(width));
    parms->Ins(PdfIdentifier::ROWS, new PdfNumber(height));
    s->Ins(PdfIdentifier::DECODEPARMS, parms.release());
    return s.release();
}

PdfStream* ImageXObject::jbig2Mask(std::string&& data, int width, int height, PdfElem* globals)
{
    std::unique_ptr<PdfElem> held(globals);
    std::unique_ptr<PdfStream> s = mask(std::move(data), width, height);
    s->Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier("JBIG2Decode", true)));
    if (held) {
        std::unique_ptr<PdfFrame> parms(new PdfFrame());
        parms->Ins(PdfIdentifier("JBIG2Globals", true), held.release());
        s->Ins(PdfIdentifier::DECODEPARMS, parms.release());
    }
    return s.release();
}

PdfFrame* ImageXObject::pageResources(PdfElem* xobjects)
{
    std::unique_ptr<PdfElem> held(xobjects);
    std::unique_ptr<PdfFrame> resources(new PdfFrame());
    PdfArr* procSet = new PdfArr();
    resources->Ins(PdfIdentifier::ProcSet, procSet);
    for (const char* p : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
        procSet->Ins(new PdfIdentifier(p, false));
    resources->Ins(PdfIdentifier::XOBJECT, held.release());
    return resources.release();
}

std::string ImageXObject::drawing(const std::string& name, int width, int height, int x, int y)
{
    std::string text = "q\n";
    for (int v : {width, 0, 0, height, x, y})
        text += i2s(v) + "\n";
    text += "cm\n";
    text += name + " Do\nQ\n";
    return text;
}
