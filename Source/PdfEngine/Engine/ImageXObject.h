// ImageXObject: the objects that show an image on a page, built in one place for
// the image pages (PdfImage: JPEG and Group 4 images) and the compact pages (JPEG or
// JPEG 2000 colour layers, and the Group 4 or JBIG2 mask that lets the foreground
// through).
//
// Each image is a new stream over data (moved in, not copied) that the caller owns.
// Its dictionary holds /Length, /Type /XObject, /Subtype /Image, /Width and /Height,
// then the keys of its kind in the order given below.
#pragma once

#include <string>

class PdfElem;
class PdfFrame;
class PdfStream;

class ImageXObject {
public:
    // /Filter /DCTDecode, /ColorSpace (/DeviceGray for colourSpace 1, /DeviceRGB for
    // 3, /DeviceCMYK for any other), /BitsPerComponent 8, and /Decode
    // [1 0 1 0 1 0 1 0] for the inverted samples of an Adobe CMYK file.
    static PdfStream* jpeg(std::string&& data, int width, int height, int colourSpace, bool invertedCmyk);
    // /ColorSpace (/DeviceGray for 1 component, else /DeviceRGB),
    // /BitsPerComponent 8, /Filter /JPXDecode.
    static PdfStream* jpeg2000(std::string&& data, int width, int height, int components);
    // A bilevel image coded in Group 4 (ITU-T T.6): /Filter /CCITTFaxDecode,
    // /ColorSpace /DeviceGray, /BitsPerComponent 1, /DecodeParms << /K -1
    // [/BlackIs1 true] /Columns width /Rows height >>.
    static PdfStream* group4(std::string&& data, int width, int height, bool blackIs1);
    // Image masks, painted where a sample is 0: /BitsPerComponent 1, /ImageMask true,
    // then the filter. A Group 4 mask (/BlackIs1 true: the coder's white runs are the
    // painted samples): /Filter /CCITTFaxDecode, /DecodeParms << /BlackIs1 true /K -1
    // /Columns width /Rows height >>. A JBIG2 mask: /Filter /JBIG2Decode and, when
    // globals (the reference of the symbol dictionaries' stream, taken over) is given,
    // /DecodeParms << /JBIG2Globals globals >>.
    static PdfStream* group4Mask(std::string&& data, int width, int height);
    static PdfStream* jbig2Mask(std::string&& data, int width, int height, PdfElem* globals);

    // A page's resources for its images: /ProcSet [/PDF /Text /ImageB /ImageC
    // /ImageI], /XObject xobjects (taken over). A new dictionary the caller owns.
    static PdfFrame* pageResources(PdfElem* xobjects);
    // The content that draws the image named name (with its "/") width x height points
    // large with its lower left corner at x y: "q", the matrix "width 0 0 height x y
    // cm", "name Do", "Q", every item on a line of its own.
    static std::string drawing(const std::string& name, int width, int height, int x, int y);
};
