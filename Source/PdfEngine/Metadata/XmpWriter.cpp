#include "Metadata/XmpWriter.h"

#include "Metadata/DublinCore.h"
#include "Metadata/LangAlt.h"
#include "Metadata/Pdf_A1_XmlSchema.h"
#include "Metadata/Pdf_DefXmlSchema.h"
#include "Metadata/XmpBasicSchema.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfDate.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/StringFunctions.h"
#include "ObjectModel/Utilities.h"

const std::wstring XmpWriter::UTF8 = L"UTF-8";
const std::wstring XmpWriter::UTF16 = L"UTF-16";
const std::wstring XmpWriter::UTF16BE = L"UTF-16BE";
const std::wstring XmpWriter::UTF16LE = L"UTF-16LE";
const std::wstring XmpWriter::EXTRASPACE = std::wstring(99, L' ') + L"\n";

namespace {

// Packet wrapper id fixed by XMP (Part 1, 7.3.2), the x:xmpmeta namespace and the
// RDF/XML syntax namespace.
const wchar_t* const PACKET_ID = L"W5M0MpCehiHzreSzNTczkc9d";
const wchar_t* const XMPMETA_NS = L"adobe:ns:meta/";
const wchar_t* const RDF_NS = L"http://www.w3.org/1999/02/22-rdf-syntax-ns#";

const int DEFAULT_EXTRA_SPACE_LINES = 20;

// Text as XML 1.0 may carry it (the Char production of XML 1.0, 2.2): a high
// surrogate followed by a low one becomes the character it encodes, and every
// other surrogate, every code point above U+10FFFF, the C0 controls other than
// tab, line feed and carriage return, and U+FFFE / U+FFFF are left out. The packet
// thus holds Unicode scalar values only and converts to UTF-8 without error.
std::wstring xmlChars(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned long c = static_cast<unsigned long>(static_cast<unsigned int>(text[i]));
        if (Utilities::IsSurrogateHigh(text[i]) && i + 1 < text.size()
            && Utilities::IsSurrogateLow(text[i + 1])) {
            unsigned long low = static_cast<unsigned int>(text[i + 1]);
            out += static_cast<wchar_t>(((c - 0xD800) << 10) + (low - 0xDC00) + 0x10000);
            ++i;
            continue;
        }
        bool allowed = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF)
            || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (allowed) out += static_cast<wchar_t>(c);
    }
    return out;
}

// Escaped text for a plain property value.
std::wstring plainValue(const std::wstring& text)
{
    return Xmp::esc(xmlChars(text));
}

// The W3C date form of a PDF date, escaped for a plain property value.
std::wstring w3cDate(const std::string& pdfDate)
{
    return plainValue(toWStr(PdfDate::getW3CDate(pdfDate)));
}

// The bytes of a date string: a date given as a text string with a byte-order mark
// is turned back into its characters.
std::string dateBytes(const PdfStr* value)
{
    std::string bytes = value->takeCharContent();
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE
        && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return toStr(value->toUnicodeString());
    return bytes;
}

} // namespace

void XmpWriter::writeOpening()
{
    packet += L"<?xpacket begin=\"\xFEFF\" id=\"";
    packet += PACKET_ID;
    packet += L"\"?>\n";
    packet += L"<x:xmpmeta xmlns:x=\"";
    packet += XMPMETA_NS;
    packet += L"\">\n";
    packet += L"<rdf:RDF xmlns:rdf=\"";
    packet += RDF_NS;
    packet += L"\">\n";
}

XmpWriter::XmpWriter(PdfFrame* info, int pdfaType) : extraSpaceLines(DEFAULT_EXTRA_SPACE_LINES), endChar(L'w')
{
    writeOpening();
    if (info == nullptr) return;

    auto dc = std::make_shared<DublinCore>();
    auto pdf = std::make_shared<Pdf_DefXmlSchema>();
    auto basic = std::make_shared<XmpBasicSchema>();

    for (const auto& entry : info->FullTake()) {
        // Only string values are read; a value of another kind (a reference, a
        // number or a name in a dictionary read from a file) is skipped.
        const PdfStr* value = dynamic_cast<const PdfStr*>(entry.second);
        if (value == nullptr) continue;
        const PdfIdentifier& key = entry.first;
        if (key == PdfIdentifier::TITLE) {
            LangAlt title;
            title.addLanguage(LangAlt::DEFAULT, xmlChars(value->toUnicodeString()));
            dc->set(DublinCore::__title, &title);
        } else if (key == PdfIdentifier::AUTHOR) {
            dc->setAuthor(xmlChars(value->toUnicodeString()));
        } else if (key == PdfIdentifier::SUBJECT) {
            LangAlt subject;
            subject.addLanguage(LangAlt::DEFAULT, xmlChars(value->toUnicodeString()));
            dc->set(DublinCore::_description, &subject);
        } else if (key == PdfIdentifier::KEYWORDS) {
            pdf->setKeywords(plainValue(value->toUnicodeString()));
        } else if (key == PdfIdentifier::CREATOR) {
            basic->setCreatorTool(plainValue(value->toUnicodeString()));
        } else if (key == PdfIdentifier::PRODUCER) {
            pdf->setProducer(plainValue(value->toUnicodeString()));
        } else if (key == PdfIdentifier::CREATIONDATE) {
            basic->setCreateDate(w3cDate(dateBytes(value)));
        } else if (key == PdfIdentifier::MODDATE) {
            basic->setModDate(w3cDate(dateBytes(value)));
        }
    }

    setRdfDesc(dc);
    setRdfDesc(pdf);
    if (basic->size() > 0) setRdfDesc(basic);

    if (pdfaType == 3 || pdfaType == 4) {
        auto pdfa = std::make_shared<Pdf_A1_XmlSchema>();
        pdfa->setConformance(pdfaType == 3 ? L"A" : L"B");
        setRdfDesc(pdfa);
    }
}

XmpWriter::XmpWriter(const std::wstring& encoding, int extraSpaceLines)
    : extraSpaceLines(extraSpaceLines), endChar(L'w')
{
    writeOpening();
}

XmpWriter::XmpWriter(const std::map<std::wstring, std::wstring>& info)
    : extraSpaceLines(DEFAULT_EXTRA_SPACE_LINES), endChar(L'w')
{
    writeOpening();
    if (info.empty()) return;

    auto dc = std::make_shared<DublinCore>();
    auto pdf = std::make_shared<Pdf_DefXmlSchema>();
    auto basic = std::make_shared<XmpBasicSchema>();

    for (const auto& entry : info) {
        if (entry.second.empty()) continue;
        const std::wstring& key = entry.first;
        const std::wstring text = xmlChars(entry.second);
        if (key == L"Title") {
            dc->setTitle(Xmp::esc(text));
        } else if (key == L"Author") {
            dc->setAuthor(text);
        } else if (key == L"Subject") {
            dc->setSubj(text);
            dc->setDesc(Xmp::esc(text));
        } else if (key == L"Keywords") {
            pdf->setKeywords(Xmp::esc(text));
        } else if (key == L"Creator") {
            basic->setCreatorTool(Xmp::esc(text));
        } else if (key == L"Producer") {
            pdf->setProducer(Xmp::esc(text));
        } else if (key == L"CreationDate") {
            basic->setCreateDate(w3cDate(toStr(entry.second)));
        } else if (key == L"ModDate") {
            basic->setModDate(w3cDate(toStr(entry.second)));
        }
    }

    setRdfDesc(dc);
    setRdfDesc(pdf);
    if (basic->size() > 0) setRdfDesc(basic);
}

XmpWriter::~XmpWriter() = default;

void XmpWriter::setRdfDesc(const std::shared_ptr<Xmp>& schema)
{
    setRdfDesc(schema->GetXmlNS(), schema->toString());
}

void XmpWriter::setRdfDesc(const std::wstring& xmlns, const std::wstring& body)
{
    packet += L"<rdf:Description rdf:about=\"";
    packet += about;
    packet += L"\" ";
    packet += xmlns;
    packet += L">";
    packet += body;
    packet += L"</rdf:Description>\n";
}

void XmpWriter::setAbout(const std::wstring& newAbout)
{
    about = newAbout;
}

void XmpWriter::setReadOnly()
{
    endChar = L'r';
}

std::wstring XmpWriter::close()
{
    packet += L"</rdf:RDF>";
    packet += L"</x:xmpmeta>\n";
    for (int i = 0; i < extraSpaceLines; ++i)
        packet += EXTRASPACE;
    packet += L"<?xpacket end=\"";
    packet += endChar;
    packet += L"\"?>";
    return packet;
}
