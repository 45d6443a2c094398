#include "ObjectModel/PdfIdentifier.h"

#include "ObjectModel/ObjInitOrder.h"
#include "ObjectModel/StringFunctions.h"

#include <cstring>

namespace {

// The delimiters and the blank, always escaped (ISO 32000-1, 7.2.2 and 7.3.5).
bool isEscapedDelimiter(unsigned char b)
{
    switch (b) {
    case ' ':
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
    }
}

void appendEscape(std::string& out, unsigned char b)
{
    char hex[ITOA_BUFFER_SIZE];
    itoa(static_cast<int>(b), hex, 16);
    out += '#';
    if (b < 0x10) out += '0';
    out += hex;
}

} // namespace

// Built in this order at load time (ObjInitOrder.h).
const PdfIdentifier PdfIdentifier::PREV WYR_INIT_NAMES("Prev", true);
const PdfIdentifier PdfIdentifier::SIZE WYR_INIT_NAMES("Size", true);
const PdfIdentifier PdfIdentifier::XREFSTM WYR_INIT_NAMES("XRefStm", true);
const PdfIdentifier PdfIdentifier::TYPE WYR_INIT_NAMES("Type", true);
const PdfIdentifier PdfIdentifier::SUBTYPE WYR_INIT_NAMES("Subtype", true);
const PdfIdentifier PdfIdentifier::LENGTH WYR_INIT_NAMES("Length", true);
const PdfIdentifier PdfIdentifier::HEIGHT WYR_INIT_NAMES("Height", true);
const PdfIdentifier PdfIdentifier::WIDTH WYR_INIT_NAMES("Width", true);
const PdfIdentifier PdfIdentifier::ROOT WYR_INIT_NAMES("Root", true);
const PdfIdentifier PdfIdentifier::PAGES WYR_INIT_NAMES("Pages", true);
const PdfIdentifier PdfIdentifier::COUNT WYR_INIT_NAMES("Count", true);
const PdfIdentifier PdfIdentifier::MEDIABOX WYR_INIT_NAMES("MediaBox", true);
const PdfIdentifier PdfIdentifier::ROTATE WYR_INIT_NAMES("Rotate", true);
const PdfIdentifier PdfIdentifier::RESOURCES WYR_INIT_NAMES("Resources", true);
const PdfIdentifier PdfIdentifier::CROPBOX WYR_INIT_NAMES("CropBox", true);
const PdfIdentifier PdfIdentifier::KIDS WYR_INIT_NAMES("Kids", true);
const PdfIdentifier PdfIdentifier::PAGE WYR_INIT_NAMES("Page", true);
const PdfIdentifier PdfIdentifier::FILTER WYR_INIT_NAMES("Filter", true);
const PdfIdentifier PdfIdentifier::XREF WYR_INIT_NAMES("XRef", true);
const PdfIdentifier PdfIdentifier::INDEX WYR_INIT_NAMES("Index", true);
const PdfIdentifier PdfIdentifier::W WYR_INIT_NAMES("W", true);
const PdfIdentifier PdfIdentifier::INFO WYR_INIT_NAMES("Info", true);
const PdfIdentifier PdfIdentifier::ENCRYPT WYR_INIT_NAMES("Encrypt", true);
const PdfIdentifier PdfIdentifier::ID WYR_INIT_NAMES("ID", true);
const PdfIdentifier PdfIdentifier::CONTENTS WYR_INIT_NAMES("Contents", true);
const PdfIdentifier PdfIdentifier::ProcSet WYR_INIT_NAMES("ProcSet", true);
const PdfIdentifier PdfIdentifier::PDF WYR_INIT_NAMES("PDF", true);
const PdfIdentifier PdfIdentifier::PARENT WYR_INIT_NAMES("Parent", true);
const PdfIdentifier PdfIdentifier::COLORSPACE WYR_INIT_NAMES("ColorSpace", true);
const PdfIdentifier PdfIdentifier::BITSPERCOMPONENT WYR_INIT_NAMES("BitsPerComponent", true);
const PdfIdentifier PdfIdentifier::XOBJECT WYR_INIT_NAMES("XObject", true);
const PdfIdentifier PdfIdentifier::TYPE1 WYR_INIT_NAMES("Type1", true);
const PdfIdentifier PdfIdentifier::TRUETYPE WYR_INIT_NAMES("TrueType", true);
const PdfIdentifier PdfIdentifier::BASEFONT WYR_INIT_NAMES("BaseFont", true);
const PdfIdentifier PdfIdentifier::FONT WYR_INIT_NAMES("Font", true);
const PdfIdentifier PdfIdentifier::COURIER WYR_INIT_NAMES("Courier", true);
const PdfIdentifier PdfIdentifier::COURIER_BOLD WYR_INIT_NAMES("Courier-Bold", true);
const PdfIdentifier PdfIdentifier::COURIER_BOLDOBLIQUE WYR_INIT_NAMES("Courier-BoldOblique", true);
const PdfIdentifier PdfIdentifier::COURIER_OBLIQUE WYR_INIT_NAMES("Courier-Oblique", true);
const PdfIdentifier PdfIdentifier::HELVETICA WYR_INIT_NAMES("Helvetica", true);
const PdfIdentifier PdfIdentifier::HELVETICA_BOLD WYR_INIT_NAMES("Helvetica-Bold", true);
const PdfIdentifier PdfIdentifier::HELVETICA_BOLDOBLIQUE WYR_INIT_NAMES("Helvetica-BoldOblique", true);
const PdfIdentifier PdfIdentifier::HELVETICA_OBLIQUE WYR_INIT_NAMES("Helvetica-Oblique", true);
const PdfIdentifier PdfIdentifier::SYMBOL WYR_INIT_NAMES("Symbol", true);
const PdfIdentifier PdfIdentifier::TIMES_ROMAN WYR_INIT_NAMES("Times-Roman", true);
const PdfIdentifier PdfIdentifier::TIMES_BOLD WYR_INIT_NAMES("Times-Bold", true);
const PdfIdentifier PdfIdentifier::TIMES_BOLDITALIC WYR_INIT_NAMES("Times-BoldItalic", true);
const PdfIdentifier PdfIdentifier::TIMES_ITALIC WYR_INIT_NAMES("Times-Italic", true);
const PdfIdentifier PdfIdentifier::ZAPFDINGBATS WYR_INIT_NAMES("ZapfDingbats", true);
const PdfIdentifier PdfIdentifier::FONTDESCRIPTOR WYR_INIT_NAMES("FontDescriptor", true);
const PdfIdentifier PdfIdentifier::ASCENT WYR_INIT_NAMES("Ascent", true);
const PdfIdentifier PdfIdentifier::CAPHEIGHT WYR_INIT_NAMES("CapHeight", true);
const PdfIdentifier PdfIdentifier::DESCENT WYR_INIT_NAMES("Descent", true);
const PdfIdentifier PdfIdentifier::FONTBBOX WYR_INIT_NAMES("FontBBox", true);
const PdfIdentifier PdfIdentifier::CIDSET WYR_INIT_NAMES("CIDSet", true);
const PdfIdentifier PdfIdentifier::FONTNAME WYR_INIT_NAMES("FontName", true);
const PdfIdentifier PdfIdentifier::ITALICANGLE WYR_INIT_NAMES("ItalicAngle", true);
const PdfIdentifier PdfIdentifier::STEMV WYR_INIT_NAMES("StemV", true);
const PdfIdentifier PdfIdentifier::FONTFILE2 WYR_INIT_NAMES("FontFile2", true);
const PdfIdentifier PdfIdentifier::FONTFILE3 WYR_INIT_NAMES("FontFile3", true);
const PdfIdentifier PdfIdentifier::FLAGS WYR_INIT_NAMES("Flags", true);
const PdfIdentifier PdfIdentifier::ENCODING WYR_INIT_NAMES("Encoding", true);
const PdfIdentifier PdfIdentifier::WIN_ANSI_ENCODING WYR_INIT_NAMES("WinAnsiEncoding", true);
const PdfIdentifier PdfIdentifier::MAC_ROMAN_ENCODING WYR_INIT_NAMES("MacRomanEncoding", true);
const PdfIdentifier PdfIdentifier::DIFFERENCES WYR_INIT_NAMES("Differences", true);
const PdfIdentifier PdfIdentifier::FIRSTCHAR WYR_INIT_NAMES("FirstChar", true);
const PdfIdentifier PdfIdentifier::LASTCHAR WYR_INIT_NAMES("LastChar", true);
const PdfIdentifier PdfIdentifier::WIDTHS WYR_INIT_NAMES("Widths", true);
const PdfIdentifier PdfIdentifier::CIDFONTTYPE0 WYR_INIT_NAMES("CIDFontType0", true);
const PdfIdentifier PdfIdentifier::CIDFONTTYPE2 WYR_INIT_NAMES("CIDFontType2", true);
const PdfIdentifier PdfIdentifier::CIDTOGIDMAP WYR_INIT_NAMES("CIDToGIDMap", true);
const PdfIdentifier PdfIdentifier::IDENTITY WYR_INIT_NAMES("Identity", true);
const PdfIdentifier PdfIdentifier::REGISTRY WYR_INIT_NAMES("Registry", true);
const PdfIdentifier PdfIdentifier::ORDERING WYR_INIT_NAMES("Ordering", true);
const PdfIdentifier PdfIdentifier::SUPPLEMENT WYR_INIT_NAMES("Supplement", true);
const PdfIdentifier PdfIdentifier::CIDSYSTEMINFO WYR_INIT_NAMES("CIDSystemInfo", true);
const PdfIdentifier PdfIdentifier::DW WYR_INIT_NAMES("DW", true);
const PdfIdentifier PdfIdentifier::TYPE0 WYR_INIT_NAMES("Type0", true);
const PdfIdentifier PdfIdentifier::DESCENDANTFONTS WYR_INIT_NAMES("DescendantFonts", true);
const PdfIdentifier PdfIdentifier::TOUNICODE WYR_INIT_NAMES("ToUnicode", true);
const PdfIdentifier PdfIdentifier::FLATEDECODE WYR_INIT_NAMES("FlateDecode", true);
const PdfIdentifier PdfIdentifier::FONTFILE WYR_INIT_NAMES("FontFile", true);
const PdfIdentifier PdfIdentifier::PRODUCER WYR_INIT_NAMES("Producer", true);
const PdfIdentifier PdfIdentifier::CREATOR WYR_INIT_NAMES("Creator", true);
const PdfIdentifier PdfIdentifier::TITLE WYR_INIT_NAMES("Title", true);
const PdfIdentifier PdfIdentifier::CREATIONDATE WYR_INIT_NAMES("CreationDate", true);
const PdfIdentifier PdfIdentifier::MODDATE WYR_INIT_NAMES("ModDate", true);
const PdfIdentifier PdfIdentifier::AUTHOR WYR_INIT_NAMES("Author", true);
const PdfIdentifier PdfIdentifier::SUBJECT WYR_INIT_NAMES("Subject", true);
const PdfIdentifier PdfIdentifier::KEYWORDS WYR_INIT_NAMES("Keywords", true);
const PdfIdentifier PdfIdentifier::FUNCTIONTYPE WYR_INIT_NAMES("FunctionType", true);
const PdfIdentifier PdfIdentifier::DOMAINF WYR_INIT_NAMES("Domain", true);
const PdfIdentifier PdfIdentifier::RANGE WYR_INIT_NAMES("Range", true);
const PdfIdentifier PdfIdentifier::BITSPERSAMPLE WYR_INIT_NAMES("BitsPerSample", true);
const PdfIdentifier PdfIdentifier::ORDER WYR_INIT_NAMES("Order", true);
const PdfIdentifier PdfIdentifier::ENCODE WYR_INIT_NAMES("Encode", true);
const PdfIdentifier PdfIdentifier::DECODE WYR_INIT_NAMES("Decode", true);
const PdfIdentifier PdfIdentifier::FUNCTIONS WYR_INIT_NAMES("Functions", true);
const PdfIdentifier PdfIdentifier::BOUNDS WYR_INIT_NAMES("Bounds", true);
const PdfIdentifier PdfIdentifier::C0 WYR_INIT_NAMES("C0", true);
const PdfIdentifier PdfIdentifier::C1 WYR_INIT_NAMES("C1", true);
const PdfIdentifier PdfIdentifier::N WYR_INIT_NAMES("N", true);
const PdfIdentifier PdfIdentifier::DECODEPARMS WYR_INIT_NAMES("DecodeParms", true);
const PdfIdentifier PdfIdentifier::IMAGEMASK WYR_INIT_NAMES("ImageMask", true);
const PdfIdentifier PdfIdentifier::INTENT WYR_INIT_NAMES("Intent", true);
const PdfIdentifier PdfIdentifier::INTERPOLATE WYR_INIT_NAMES("Interpolate", true);
const PdfIdentifier PdfIdentifier::PROCSET WYR_INIT_NAMES("ProcSet", true);
const PdfIdentifier PdfIdentifier::PATTERNF WYR_INIT_NAMES("Pattern", true);
const PdfIdentifier PdfIdentifier::SHADING WYR_INIT_NAMES("Shading", true);
const PdfIdentifier PdfIdentifier::EXTGSTATE WYR_INIT_NAMES("ExtGState", true);
const PdfIdentifier PdfIdentifier::PROPERTIES WYR_INIT_NAMES("Properties", true);
const PdfIdentifier PdfIdentifier::S WYR_INIT_NAMES("S", true);
const PdfIdentifier PdfIdentifier::TRANSPARENCY WYR_INIT_NAMES("Transparency", true);
const PdfIdentifier PdfIdentifier::I WYR_INIT_NAMES("I", true);
const PdfIdentifier PdfIdentifier::K WYR_INIT_NAMES("K", true);
const PdfIdentifier PdfIdentifier::SHADINGTYPE WYR_INIT_NAMES("ShadingType", true);
const PdfIdentifier PdfIdentifier::FUNCTION WYR_INIT_NAMES("Function", true);
const PdfIdentifier PdfIdentifier::COORDS WYR_INIT_NAMES("Coords", true);
const PdfIdentifier PdfIdentifier::EXTEND WYR_INIT_NAMES("Extend", true);
const PdfIdentifier PdfIdentifier::ANTIALIAS WYR_INIT_NAMES("AntiAlias", true);
const PdfIdentifier PdfIdentifier::DEVICEGRAY WYR_INIT_NAMES("DeviceGray", true);
const PdfIdentifier PdfIdentifier::DEVICERGB WYR_INIT_NAMES("DeviceRGB", true);
const PdfIdentifier PdfIdentifier::DEVICECMYK WYR_INIT_NAMES("DeviceCMYK", true);
const PdfIdentifier PdfIdentifier::XSTEP WYR_INIT_NAMES("XStep", true);
const PdfIdentifier PdfIdentifier::YSTEP WYR_INIT_NAMES("YStep", true);
const PdfIdentifier PdfIdentifier::PAINTTYPE WYR_INIT_NAMES("PaintType", true);
const PdfIdentifier PdfIdentifier::PATTERNTYPE WYR_INIT_NAMES("PatternType", true);
const PdfIdentifier PdfIdentifier::TILINGTYPE WYR_INIT_NAMES("TilingType", true);
const PdfIdentifier PdfIdentifier::BBOX WYR_INIT_NAMES("BBox", true);
const PdfIdentifier PdfIdentifier::MATRIX WYR_INIT_NAMES("Matrix", true);
const PdfIdentifier PdfIdentifier::SEPARATION WYR_INIT_NAMES("Separation", true);
const PdfIdentifier PdfIdentifier::SM WYR_INIT_NAMES("SM", true);
const PdfIdentifier PdfIdentifier::SA WYR_INIT_NAMES("SA", true);
const PdfIdentifier PdfIdentifier::BM WYR_INIT_NAMES("BM", true);
const PdfIdentifier PdfIdentifier::TK WYR_INIT_NAMES("TK", true);
const PdfIdentifier PdfIdentifier::AIS WYR_INIT_NAMES("AIS", true);
const PdfIdentifier PdfIdentifier::ca WYR_INIT_NAMES("ca", true);
const PdfIdentifier PdfIdentifier::CA WYR_INIT_NAMES("CA", true);
const PdfIdentifier PdfIdentifier::OPM WYR_INIT_NAMES("OPM", true);
const PdfIdentifier PdfIdentifier::op WYR_INIT_NAMES("op", true);
const PdfIdentifier PdfIdentifier::OP WYR_INIT_NAMES("OP", true);
const PdfIdentifier PdfIdentifier::P WYR_INIT_NAMES("P", true);
const PdfIdentifier PdfIdentifier::STRUCTTREEROOT WYR_INIT_NAMES("StructTreeRoot", true);
const PdfIdentifier PdfIdentifier::ROLEMAP WYR_INIT_NAMES("RoleMap", true);
const PdfIdentifier PdfIdentifier::PARENTTREE WYR_INIT_NAMES("ParentTree", true);
const PdfIdentifier PdfIdentifier::LIMITS WYR_INIT_NAMES("Limits", true);
const PdfIdentifier PdfIdentifier::NUMS WYR_INIT_NAMES("Nums", true);
const PdfIdentifier PdfIdentifier::TRIMBOX WYR_INIT_NAMES("TrimBox", true);
const PdfIdentifier PdfIdentifier::ARTBOX WYR_INIT_NAMES("ArtBox", true);
const PdfIdentifier PdfIdentifier::BLEEDBOX WYR_INIT_NAMES("BleedBox", true);
const PdfIdentifier PdfIdentifier::STANDARD WYR_INIT_NAMES("Standard", true);
const PdfIdentifier PdfIdentifier::O WYR_INIT_NAMES("O", true);
const PdfIdentifier PdfIdentifier::OE WYR_INIT_NAMES("OE", true);
const PdfIdentifier PdfIdentifier::U WYR_INIT_NAMES("U", true);
const PdfIdentifier PdfIdentifier::UE WYR_INIT_NAMES("UE", true);
const PdfIdentifier PdfIdentifier::R WYR_INIT_NAMES("R", true);
const PdfIdentifier PdfIdentifier::ENCRYPTMETADATA WYR_INIT_NAMES("EncryptMetadata", true);
const PdfIdentifier PdfIdentifier::V WYR_INIT_NAMES("V", true);
const PdfIdentifier PdfIdentifier::AUTHEVENT WYR_INIT_NAMES("AuthEvent", true);
const PdfIdentifier PdfIdentifier::DOCOPEN WYR_INIT_NAMES("DocOpen", true);
const PdfIdentifier PdfIdentifier::CFM WYR_INIT_NAMES("CFM", true);
const PdfIdentifier PdfIdentifier::V2 WYR_INIT_NAMES("V2", true);
const PdfIdentifier PdfIdentifier::STDCF WYR_INIT_NAMES("StdCF", true);
const PdfIdentifier PdfIdentifier::CF WYR_INIT_NAMES("CF", true);
const PdfIdentifier PdfIdentifier::STRF WYR_INIT_NAMES("StrF", true);
const PdfIdentifier PdfIdentifier::STMF WYR_INIT_NAMES("StmF", true);
const PdfIdentifier PdfIdentifier::AESV2 WYR_INIT_NAMES("AESV2", true);
const PdfIdentifier PdfIdentifier::AESV3 WYR_INIT_NAMES("AESV3", true);
const PdfIdentifier PdfIdentifier::CRYPT WYR_INIT_NAMES("Crypt", true);
const PdfIdentifier PdfIdentifier::Perms WYR_INIT_NAMES("Perms", true);
const PdfIdentifier PdfIdentifier::METADATA WYR_INIT_NAMES("Metadata", true);
const PdfIdentifier PdfIdentifier::MARKINFO WYR_INIT_NAMES("MarkInfo", true);
const PdfIdentifier PdfIdentifier::Marked WYR_INIT_NAMES("Marked", true);
const PdfIdentifier PdfIdentifier::XML WYR_INIT_NAMES("XML", true);
const PdfIdentifier PdfIdentifier::Lang WYR_INIT_NAMES("Lang", true);
const PdfIdentifier PdfIdentifier::OUTPUTINTENT WYR_INIT_NAMES("OutputIntent", true);
const PdfIdentifier PdfIdentifier::OUTPUTCONDITIONIDENTIFIER WYR_INIT_NAMES(
    "OutputConditionIdentifier", true);
const PdfIdentifier PdfIdentifier::GTS_PDFA1 WYR_INIT_NAMES("GTS_PDFA1", true);
const PdfIdentifier PdfIdentifier::DESTOUTPUTPROFILE WYR_INIT_NAMES("DestOutputProfile", true);
const PdfIdentifier PdfIdentifier::OUTPUTINTENTS WYR_INIT_NAMES("OutputIntents", true);
const PdfIdentifier PdfIdentifier::ALTERNATE1 WYR_INIT_NAMES("ALTERNATE", true);
const PdfIdentifier PdfIdentifier::IMAGE WYR_INIT_NAMES("Image", true);
const PdfIdentifier PdfIdentifier::DCTDECODE WYR_INIT_NAMES("DCTDecode", true);
const PdfIdentifier PdfIdentifier::JPXDECODE WYR_INIT_NAMES("JPXDecode", true);
const PdfIdentifier PdfIdentifier::INDEXED WYR_INIT_NAMES("Indexed", true);
const PdfIdentifier PdfIdentifier::CCITTFaxDecode WYR_INIT_NAMES("CCITTFaxDecode", true);
const PdfIdentifier PdfIdentifier::JBIG2Decode WYR_INIT_NAMES("JBIG2Decode", true);
const PdfIdentifier PdfIdentifier::BLACKIS1 WYR_INIT_NAMES("BlackIs1", true);
const PdfIdentifier PdfIdentifier::COLUMNS WYR_INIT_NAMES("Columns", true);
const PdfIdentifier PdfIdentifier::ROWS WYR_INIT_NAMES("Rows", true);
const PdfIdentifier PdfIdentifier::JBIG2Globals WYR_INIT_NAMES("JBIG2Globals", true);
const PdfIdentifier PdfIdentifier::UserUnit WYR_INIT_NAMES("UserUnit", true);
const PdfIdentifier PdfIdentifier::SMASK WYR_INIT_NAMES("SMask", true);
const PdfIdentifier PdfIdentifier::GAMMA WYR_INIT_NAMES("Gamma", true);
const PdfIdentifier PdfIdentifier::WHITEPOINT WYR_INIT_NAMES("WhitePoint", true);
const PdfIdentifier PdfIdentifier::CALRGB WYR_INIT_NAMES("CalRGB", true);
const PdfIdentifier PdfIdentifier::DEFAULTRGB WYR_INIT_NAMES("DefaultRGB", true);

PdfIdentifier::PdfIdentifier(const std::string& name, bool checkLength) : PdfElem(ELEM_NAME)
{
    if (checkLength && name.size() > MAX_NAME_LENGTH)
        throw "PdfIdentifier::PdfIdentifier ::: pdf identifier is too long";
    text.reserve(name.size() + 1);
    text += '/';
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (isEscapedDelimiter(b) || b < 0x21 || b > 0x7E)
            appendEscape(text, b);
        else
            text += c;
    }
}

PdfIdentifier::PdfIdentifier(const PdfIdentifier& other) : PdfElem(ELEM_NAME)
{
    other.producePdfCharacterSequence(&text, nullptr);
}

PdfIdentifier::PdfIdentifier() : PdfElem(ELEM_NAME) {}

PdfIdentifier& PdfIdentifier::operator=(const PdfIdentifier& other)
{
    if (this != &other) {
        std::string s;
        other.producePdfCharacterSequence(&s, nullptr);
        text = std::move(s);
    }
    type = ELEM_NAME;
    return *this;
}

std::string PdfIdentifier::decodeName(std::string in)
{
    std::string out;
    try {
        size_t n = in.size();
        for (size_t i = 1; i < n; ++i) {
            char c = in[i];
            if (c != '#') {
                out += c;
                continue;
            }
            // A "#" with fewer than two characters after it is kept as it stands.
            if (i + 2 >= n) {
                out.append(in, i, std::string::npos);
                break;
            }
            int v = 16 * hexDigitValue(static_cast<unsigned char>(in[i + 1]))
                + hexDigitValue(static_cast<unsigned char>(in[i + 2]));
            out += static_cast<char>(static_cast<unsigned char>(v & 0xFF));
            i += 2;
        }
    } catch (...) {
    }
    return out;
}

bool operator==(const PdfIdentifier& a, const PdfIdentifier& b)
{
    return a.text == b.text;
}

bool operator!=(const PdfIdentifier& a, const PdfIdentifier& b)
{
    return a.text != b.text;
}

bool operator<(const PdfIdentifier& a, const PdfIdentifier& b)
{
    // std::string::compare uses char_traits<char>::compare, which compares as
    // unsigned char (memcmp), with a prefix first.
    return a.text.compare(b.text) < 0;
}
