// Image pages: one image file per page (PdfEngine::AppendImage).
#include "Engine/PdfEngine.h"

#include "Engine/ImageXObject.h"
#include "Engine/PdfImage.h"
#include "ObjectModel/PageSize.h"
#include "ObjectModel/PageResources.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/SourceFile.h"

#include <memory>
#include <utility>

int PdfEngine::AppendImage(const std::wstring& path, int marginX, int marginY)
{
    return AppendImage(path, marginX, marginY, A4_WIDTH, A4_HEIGHT);
}

int PdfEngine::AppendImage(const std::wstring& path, int marginX, int marginY, int pageWidth, int pageHeight)
{
    return AppendImage(SourceFile(), path, marginX, marginY, pageWidth, pageHeight);
}

int PdfEngine::AppendImage(
    SourceFile&& source, const std::wstring& path, int marginX, int marginY, int pageWidth, int pageHeight)
{
    // Everything that can fail on the image (reading it, placing it) happens before
    // the first registration, so a refused image leaves the document as it was.
    std::unique_ptr<PdfImage> image(new PdfImage(path, std::move(source), std::move(pageBuffer)));
    checkPdfA1ColourSpace(image->getType() == 4 ? 1 : image->ColorSpace()); // a TIFF page is gray

    if (marginX == 0 && marginY == 0 && autoOrientation
        && isLandscape(image->Width(), image->Height()) != isLandscape(pageWidth, pageHeight))
        std::swap(pageWidth, pageHeight);

    const std::string placement
        = image->GetSTOLikeContentsStream(marginX, marginY, pageWidth, pageHeight, "/Img1");
    const PdfIdentifier imageName("Img1", true);

    // The content stream's dictionary holds only /Length (the text is not compressed).
    std::unique_ptr<PdfStream> contents(new PdfStream(placement));
    std::unique_ptr<PdfStream> xobject(image->getPDFImage());
    // The XObject is held here too until its data's storage has come back (a JPEG's
    // bytes are its data); a hold dropped by an exception leaves it to its owner.
    PdfStream* imageStream = xobject.get();
    const bool dataIsTheFile = image->getType() == 0;
    PdfElem::share(imageStream);
    struct Hold {
        PdfElem* elem;
        ~Hold() { PdfElem::release(elem); }
    } hold{imageStream};

    std::unique_ptr<PdfFrame> page(new PdfFrame());
    page->Ins(PdfIdentifier::TYPE, new PdfIdentifier("Page", false));
    std::unique_ptr<PdfFrame> xobjects(new PdfFrame());

    // Objects n (content), n + 1 (image), n + 2 (resources), n + 3 (page).
    page->Ins(PdfIdentifier::CONTENTS, RegisterNewIndirectPdfObject(contents.release(), false));
    page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, pageWidth, pageHeight}));
    xobjects->Ins(imageName, RegisterNewIndirectPdfObject(xobject.release(), false));
    std::unique_ptr<PdfFrame> resources(ImageXObject::pageResources(xobjects.release()));
    setCurrentPageResourcecs(new PageResources());
    page->Ins(PdfIdentifier::RESOURCES, RegisterNewIndirectPdfObject(resources.release(), false));
    RegisterPage(page.release()); // the reference it returns belongs to /Kids

    // The page's objects no longer need the image; the source is closed here (a
    // TIFF's bytes go with it: libtiff read them until now).
    image.reset();
    const int result = CurrentPageToPDF();
    if (dataIsTheFile) imageStream->takeData(pageBuffer);
    return result;
}
