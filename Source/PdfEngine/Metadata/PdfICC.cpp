#include "Metadata/PdfICC.h"

#include "Metadata/ICCprof.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"

#include <string>
#include <vector>

PdfICC::PdfICC(const ICCprof* profile) : PdfStream()
{
    // The dictionary part releases whatever was inserted when the constructor
    // throws: the base subobjects are destroyed before the exception leaves.
    try {
        int n = profile->NumComponents();
        const PdfIdentifier* alternate = nullptr;
        switch (n) {
        case 1: alternate = &PdfIdentifier::DEVICEGRAY; break;
        case 3: alternate = &PdfIdentifier::DEVICERGB; break;
        case 4: alternate = &PdfIdentifier::DEVICECMYK; break;
        default: throw "PdfICC::PdfICC ::: unsupported number of components";
        }
        Ins(PdfIdentifier::ALTERNATE1, new PdfIdentifier(*alternate));
        Ins(PdfIdentifier::N, new PdfNumber(n));
        std::vector<unsigned char> data;
        profile->getData(data);
        std::string bytes(data.begin(), data.end());
        moveContent(&bytes);
        zip();
    } catch (const char*) {
        throw "PdfICC::PdfICC ::: Error while reading ICC profile";
    }
}

PdfICC::~PdfICC() = default;
