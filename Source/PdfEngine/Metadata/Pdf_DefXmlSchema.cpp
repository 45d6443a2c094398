#include "Metadata/Pdf_DefXmlSchema.h"

const std::wstring Pdf_DefXmlSchema::_XPATH_DEFAULT_ID = L"pdf";
const std::wstring Pdf_DefXmlSchema::_XPATH_DEFAULT_URI = L"http://ns.adobe.com/pdf/1.3/";

const std::wstring Pdf_DefXmlSchema::KEYWORDS = L"pdf:Keywords";
const std::wstring Pdf_DefXmlSchema::VERSION = L"pdf:PDFVersion";
const std::wstring Pdf_DefXmlSchema::PRODUCER = L"pdf:Producer";

Pdf_DefXmlSchema::Pdf_DefXmlSchema()
    : Xmp(L"xmlns:" + _XPATH_DEFAULT_ID + L"=\"" + _XPATH_DEFAULT_URI + L"\"")
{
    setProducer(L"kwoPdfProducer");
}

Pdf_DefXmlSchema::~Pdf_DefXmlSchema() = default;

void Pdf_DefXmlSchema::setKeywords(const std::wstring& keywords)
{
    set(KEYWORDS, keywords);
}

void Pdf_DefXmlSchema::setProducer(const std::wstring& producer)
{
    set(PRODUCER, producer);
}

void Pdf_DefXmlSchema::setVersion(const std::wstring& version)
{
    set(VERSION, version);
}
