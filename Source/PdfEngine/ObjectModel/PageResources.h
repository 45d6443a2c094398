// Per-page holder of resource dictionaries and name maps, made when a page is
// begun and deleted once it is written.
#pragma once

#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"

#include <list>
#include <map>

class PageResources {
public:
    PageResources();
    // Deletes the seven dictionaries; the names held by the maps are not deleted.
    ~PageResources();
    PageResources(const PageResources&) = delete;
    PageResources& operator=(const PageResources&) = delete;

    PdfFrame* fonts;
    PdfFrame* xObjects;
    PdfFrame* extGStates;
    PdfFrame* colorSpaces;
    PdfFrame* patterns;
    PdfFrame* shadings;
    PdfFrame* properties;
    std::map<PdfIdentifier, PdfIdentifier*> firstNames;
    int counter;
    std::list<int> integers;
    std::map<PdfIdentifier, PdfIdentifier*> secondNames;
};
