// PdfEngine: PDF/A-1: the ICC output intent of the catalog, and the XMP metadata,
// /MarkInfo, /Lang and /StructTreeRoot added when the document is finished.
#include "Engine/PdfEngine.h"

#include "Metadata/ICCprof.h"
#include "Metadata/PdfICC.h"
#include "Metadata/XmpWriter.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfBool.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/UtfConverter.h"
#include "Security/PdfCryptoSecurity.h"

#include <memory>
#include <string>

namespace {

// The longest string a PDF/A-1 file may hold, in bytes (ISO 19005-1, 6.1.12, after
// the implementation limits of PDF 1.4).
const size_t PDFA1_MAX_STRING_BYTES = 65535;

// Refuses a document information string that PDF/A-1 does not allow: a file that
// carried it would claim a conformance it lacks.
void refuseLongStrings(PdfFrame* info)
{
    if (info == nullptr) return;
    for (const auto& entry : info->FullTake()) {
        const PdfElem* value = entry.second;
        if (value == nullptr || value->getType() != PdfElem::ELEM_STRING) continue;
        const size_t size = static_cast<const PdfStr*>(value)->takeCharContent().size();
        if (size > PDFA1_MAX_STRING_BYTES) {
            throw std::string("PdfEngine::EndToPDF ::: the document information " + entry.first.getContent()
                + " is " + std::to_string(size) + " bytes long, above the "
                + std::to_string(PDFA1_MAX_STRING_BYTES) + " bytes PDF/A-1 allows a string");
        }
    }
}

} // namespace

int PdfEngine::InsertIccProf(const std::wstring& iccPath)
{
    try {
        if (catalog == nullptr) throw "PdfEngine::InsertIccProf ::: no catalog";
        std::unique_ptr<PdfFrame> intent(new PdfFrame(PdfIdentifier::OUTPUTINTENT));
        intent->Ins(PdfIdentifier::OUTPUTCONDITIONIDENTIFIER, new PdfStr(std::string("RGB")));
        intent->Ins(PdfIdentifier::INFO, new PdfStr(std::string("RGB")));
        intent->Ins(PdfIdentifier::S, new PdfIdentifier(PdfIdentifier::GTS_PDFA1));

        std::unique_ptr<PdfICC> profileStream;
        int components = 0;
        {
            std::unique_ptr<ICCprof> profile(ICCprof::Gen(iccPath));
            if (const char* refusal = profile->PdfA1Refusal()) throw refusal;
            components = profile->NumComponents();
            profileStream.reset(new PdfICC(profile.get()));
        }
        // The output intent's profile carries /N and its data only.
        PdfElem* alternate = profileStream->Find(PdfIdentifier::ALTERNATE1);
        if (alternate != nullptr) {
            profileStream->Remove(PdfIdentifier::ALTERNATE1);
            PdfElem::release(alternate);
        }
        std::unique_ptr<PdfArr> intents(new PdfArr());

        // Nothing below throws short of memory exhaustion.
        intent->Ins(PdfIdentifier::DESTOUTPUTPROFILE, AddToBody(profileStream.release()));
        intents->Ins(intent.release());
        PdfElem* old = catalog->Find(PdfIdentifier::OUTPUTINTENTS);
        catalog->Ins(PdfIdentifier::OUTPUTINTENTS, intents.release());
        PdfElem::release(old);
        outputIntentComponents = components;
    } catch (const char* message) {
        iccProfileRefused = true;
        lastRefusal = message != nullptr ? message : "";
        return 2;
    } catch (const std::string& message) {
        // A refusal whose text names the profile.
        iccProfileRefused = true;
        lastRefusal = message;
        return 2;
    } catch (...) {
        iccProfileRefused = true;
        lastRefusal = "PdfEngine::InsertIccProf ::: unknown exception";
        return 1;
    }
    iccProfileRefused = false;
    lastRefusal.clear();
    return 0;
}

void PdfEngine::addPdfAObjects()
{
    PdfElem* infoElem = trailer != nullptr ? resolve(trailer->Find(PdfIdentifier::INFO)) : nullptr;
    PdfFrame* info
        = infoElem != nullptr && infoElem->isDictionary() ? dynamic_cast<PdfFrame*>(infoElem) : nullptr;
    refuseLongStrings(info);
    std::wstring packet;
    {
        XmpWriter writer(info, 4);
        packet = writer.close();
    }
    if (!packet.empty()) {
        std::string bytes = UtfConverter::Utf8Text(packet);
        // A packet that cannot be written as UTF-8 must not silently vanish from a
        // document that claims PDF/A.
        if (bytes.empty()) throw "PdfEngine::EndToPDF ::: metadata cannot be converted to UTF-8";
        PdfStream* metadata = new PdfStream(bytes);
        metadata->Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::METADATA));
        metadata->Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::XML));
        if (encryption != nullptr && !encryption->isMetadataEncrypted())
            metadata->Ins(PdfIdentifier::FILTER, new PdfArr(new PdfIdentifier(PdfIdentifier::CRYPT)));
        replaceEntry(catalog, PdfIdentifier::METADATA, AddToBody(metadata));
    }
    PdfFrame* markInfo = new PdfFrame();
    markInfo->Ins(PdfIdentifier::Marked, new PdfBool(PdfBool::PDFTRUE));
    replaceEntry(catalog, PdfIdentifier::MARKINFO, AddToBody(markInfo));
    replaceEntry(catalog, PdfIdentifier::Lang, new PdfStr(std::string("en-GB-oed")));
    replaceEntry(
        catalog, PdfIdentifier::STRUCTTREEROOT, AddToBody(new PdfFrame(PdfIdentifier::STRUCTTREEROOT)));
}

void PdfEngine::checkPdfA1ColourSpace(int components)
{
    const int code = getPDFXConformance();
    if (code != 3 && code != 4) return;
    // ISO 19005-1 6.2.3.3: DeviceGray needs an output intent, DeviceRGB an RGB one,
    // DeviceCMYK a CMYK one.
    if (outputIntentComponents == 0)
        throw "PdfEngine::AppendImage ::: a PDF/A-1 page needs the output intent its device colour space "
              "rests on";
    if (components == 3 && outputIntentComponents != 3)
        throw "PdfEngine::AppendImage ::: an RGB image needs an RGB output intent in PDF/A-1";
    if (components == 4 && outputIntentComponents != 4)
        throw "PdfEngine::AppendImage ::: a CMYK image needs a CMYK output intent in PDF/A-1";
}
