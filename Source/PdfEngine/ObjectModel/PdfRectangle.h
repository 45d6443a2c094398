// An array of four reals (left, bottom, right, top) that keeps its coordinates.
#pragma once

#include "ObjectModel/PdfArr.h"

struct myRec {
    int unused;
};

class PdfRectangle : public PdfArr {
public:
    // Corners (x1, y1) and (x2, y2); a rotation of exactly 90 or 270 swaps x and y.
    PdfRectangle(double x1, double y1, double x2, double y2, int rotation);
    PdfRectangle(double width, double height, int rotation);
    PdfRectangle(double width, double height);
    // An empty array with all coordinates 0; the record is not read.
    explicit PdfRectangle(myRec* unused);

    double left() const { return l; }
    double bottom() const { return b; }
    double right() const { return r; }
    double top() const { return t; }
    // Margins move every side inwards.
    double left(int margin) const { return l + margin; }
    double bottom(int margin) const { return b + margin; }
    double right(int margin) const { return r - margin; }
    double top(int margin) const { return t - margin; }
    double width() const { return r - l; }
    double height() const { return t - b; }
    // A new rectangle (owned by the caller) with left/bottom and right/top exchanged.
    PdfRectangle* rotate() const;
    // A rectangle keeps its four elements: appends nothing and returns false.
    bool Ins(PdfElem* e);

private:
    void PPdfRectangleInit(double x1, double y1, double x2, double y2, int rotation);

    double l = 0;
    double b = 0;
    double r = 0;
    double t = 0;
};
