#include "ObjectModel/PageResources.h"

PageResources::PageResources()
    : fonts(new PdfFrame()), xObjects(new PdfFrame()), extGStates(new PdfFrame()),
      colorSpaces(new PdfFrame()), patterns(new PdfFrame()), shadings(new PdfFrame()),
      properties(new PdfFrame()), counter(0), integers(1, 0)
{
}

PageResources::~PageResources()
{
    delete fonts;
    delete xObjects;
    delete extGStates;
    delete colorSpaces;
    delete patterns;
    delete shadings;
    delete properties;
}
