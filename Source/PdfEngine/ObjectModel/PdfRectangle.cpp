#include "ObjectModel/PdfRectangle.h"

#include "ObjectModel/PdfNumber.h"

PdfRectangle::PdfRectangle(double x1, double y1, double x2, double y2, int rotation)
{
    PPdfRectangleInit(x1, y1, x2, y2, rotation);
}

PdfRectangle::PdfRectangle(double width, double height, int rotation)
{
    PPdfRectangleInit(0, 0, width, height, rotation);
}

PdfRectangle::PdfRectangle(double width, double height)
{
    PPdfRectangleInit(0, 0, width, height, 0);
}

PdfRectangle::PdfRectangle(myRec*) {}

void PdfRectangle::PPdfRectangleInit(double x1, double y1, double x2, double y2, int rotation)
{
    if (rotation == 90 || rotation == 270) {
        l = y1;
        b = x1;
        r = y2;
        t = x2;
    } else {
        l = x1;
        b = y1;
        r = x2;
        t = y2;
    }
    PdfArr::Ins(new PdfNumber(l));
    PdfArr::Ins(new PdfNumber(b));
    PdfArr::Ins(new PdfNumber(r));
    PdfArr::Ins(new PdfNumber(t));
}

PdfRectangle* PdfRectangle::rotate() const
{
    return new PdfRectangle(b, l, t, r, 0);
}

bool PdfRectangle::Ins(PdfElem*)
{
    return false;
}
