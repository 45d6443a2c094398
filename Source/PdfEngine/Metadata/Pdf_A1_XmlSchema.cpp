#include "Metadata/Pdf_A1_XmlSchema.h"

const std::wstring Pdf_A1_XmlSchema::_XPATH_DEFAULT_ID = L"pdfaid";
const std::wstring Pdf_A1_XmlSchema::_XPATH_DEFAULT_URI = L"http://www.aiim.org/pdfa/ns/id/";

const std::wstring Pdf_A1_XmlSchema::PART = L"pdfaid:part";
const std::wstring Pdf_A1_XmlSchema::CONFORMANCE = L"pdfaid:conformance";

Pdf_A1_XmlSchema::Pdf_A1_XmlSchema()
    : Xmp(L"xmlns:" + _XPATH_DEFAULT_ID + L"=\"" + _XPATH_DEFAULT_URI + L"\"")
{
    setPart(L"1");
}

Pdf_A1_XmlSchema::~Pdf_A1_XmlSchema() = default;

void Pdf_A1_XmlSchema::setPart(const std::wstring& part)
{
    set(PART, part);
}

void Pdf_A1_XmlSchema::setConformance(const std::wstring& conformance)
{
    set(CONFORMANCE, conformance);
}
