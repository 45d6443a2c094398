// PDF names (ISO 32000-1, 7.3.5) and the library's shared name constants.
#pragma once

#include "ObjectModel/PdfElem.h"

#include <string>

class PdfIdentifier : public PdfElem {
public:
    // Longest raw name (before escaping) accepted when the length is checked.
    static const size_t MAX_NAME_LENGTH = 127;

    // name: the raw name bytes, without the slash. The text is "/" followed by the
    // name, with the delimiters, the blank and every byte outside 0x21..0x7E written
    // as "#" and two lower-case hex digits. With checkLength, a name of more than
    // 127 bytes throws.
    PdfIdentifier(const std::string& name, bool checkLength);
    PdfIdentifier(const PdfIdentifier& other);
    PdfIdentifier(); // empty text (not even the slash)
    PdfIdentifier& operator=(const PdfIdentifier& other);

    // The raw bytes of a name's text: the first character is dropped and every
    // "#xy" escape becomes its byte. Never throws.
    static std::string decodeName(std::string text);

    friend bool operator==(const PdfIdentifier& a, const PdfIdentifier& b);
    friend bool operator!=(const PdfIdentifier& a, const PdfIdentifier& b);
    // Byte order of the texts as unsigned values, a prefix first.
    friend bool operator<(const PdfIdentifier& a, const PdfIdentifier& b);

    // Name constants, built at load time before any other static of the library.
    static const PdfIdentifier PREV;                      // /Prev
    static const PdfIdentifier SIZE;                      // /Size
    static const PdfIdentifier XREFSTM;                   // /XRefStm
    static const PdfIdentifier TYPE;                      // /Type
    static const PdfIdentifier SUBTYPE;                   // /Subtype
    static const PdfIdentifier LENGTH;                    // /Length
    static const PdfIdentifier HEIGHT;                    // /Height
    static const PdfIdentifier WIDTH;                     // /Width
    static const PdfIdentifier ROOT;                      // /Root
    static const PdfIdentifier PAGES;                     // /Pages
    static const PdfIdentifier COUNT;                     // /Count
    static const PdfIdentifier MEDIABOX;                  // /MediaBox
    static const PdfIdentifier ROTATE;                    // /Rotate
    static const PdfIdentifier RESOURCES;                 // /Resources
    static const PdfIdentifier CROPBOX;                   // /CropBox
    static const PdfIdentifier KIDS;                      // /Kids
    static const PdfIdentifier PAGE;                      // /Page
    static const PdfIdentifier FILTER;                    // /Filter
    static const PdfIdentifier XREF;                      // /XRef
    static const PdfIdentifier INDEX;                     // /Index
    static const PdfIdentifier W;                         // /W
    static const PdfIdentifier INFO;                      // /Info
    static const PdfIdentifier ENCRYPT;                   // /Encrypt
    static const PdfIdentifier ID;                        // /ID
    static const PdfIdentifier CONTENTS;                  // /Contents
    static const PdfIdentifier ProcSet;                   // /ProcSet
    static const PdfIdentifier PDF;                       // /PDF
    static const PdfIdentifier PARENT;                    // /Parent
    static const PdfIdentifier COLORSPACE;                // /ColorSpace
    static const PdfIdentifier BITSPERCOMPONENT;          // /BitsPerComponent
    static const PdfIdentifier XOBJECT;                   // /XObject
    static const PdfIdentifier TYPE1;                     // /Type1
    static const PdfIdentifier TRUETYPE;                  // /TrueType
    static const PdfIdentifier BASEFONT;                  // /BaseFont
    static const PdfIdentifier FONT;                      // /Font
    static const PdfIdentifier COURIER;                   // /Courier
    static const PdfIdentifier COURIER_BOLD;              // /Courier-Bold
    static const PdfIdentifier COURIER_BOLDOBLIQUE;       // /Courier-BoldOblique
    static const PdfIdentifier COURIER_OBLIQUE;           // /Courier-Oblique
    static const PdfIdentifier HELVETICA;                 // /Helvetica
    static const PdfIdentifier HELVETICA_BOLD;            // /Helvetica-Bold
    static const PdfIdentifier HELVETICA_BOLDOBLIQUE;     // /Helvetica-BoldOblique
    static const PdfIdentifier HELVETICA_OBLIQUE;         // /Helvetica-Oblique
    static const PdfIdentifier SYMBOL;                    // /Symbol
    static const PdfIdentifier TIMES_ROMAN;               // /Times-Roman
    static const PdfIdentifier TIMES_BOLD;                // /Times-Bold
    static const PdfIdentifier TIMES_BOLDITALIC;          // /Times-BoldItalic
    static const PdfIdentifier TIMES_ITALIC;              // /Times-Italic
    static const PdfIdentifier ZAPFDINGBATS;              // /ZapfDingbats
    static const PdfIdentifier FONTDESCRIPTOR;            // /FontDescriptor
    static const PdfIdentifier ASCENT;                    // /Ascent
    static const PdfIdentifier CAPHEIGHT;                 // /CapHeight
    static const PdfIdentifier DESCENT;                   // /Descent
    static const PdfIdentifier FONTBBOX;                  // /FontBBox
    static const PdfIdentifier CIDSET;                    // /CIDSet
    static const PdfIdentifier FONTNAME;                  // /FontName
    static const PdfIdentifier ITALICANGLE;               // /ItalicAngle
    static const PdfIdentifier STEMV;                     // /StemV
    static const PdfIdentifier FONTFILE2;                 // /FontFile2
    static const PdfIdentifier FONTFILE3;                 // /FontFile3
    static const PdfIdentifier FLAGS;                     // /Flags
    static const PdfIdentifier ENCODING;                  // /Encoding
    static const PdfIdentifier WIN_ANSI_ENCODING;         // /WinAnsiEncoding
    static const PdfIdentifier MAC_ROMAN_ENCODING;        // /MacRomanEncoding
    static const PdfIdentifier DIFFERENCES;               // /Differences
    static const PdfIdentifier FIRSTCHAR;                 // /FirstChar
    static const PdfIdentifier LASTCHAR;                  // /LastChar
    static const PdfIdentifier WIDTHS;                    // /Widths
    static const PdfIdentifier CIDFONTTYPE0;              // /CIDFontType0
    static const PdfIdentifier CIDFONTTYPE2;              // /CIDFontType2
    static const PdfIdentifier CIDTOGIDMAP;               // /CIDToGIDMap
    static const PdfIdentifier IDENTITY;                  // /Identity
    static const PdfIdentifier REGISTRY;                  // /Registry
    static const PdfIdentifier ORDERING;                  // /Ordering
    static const PdfIdentifier SUPPLEMENT;                // /Supplement
    static const PdfIdentifier CIDSYSTEMINFO;             // /CIDSystemInfo
    static const PdfIdentifier DW;                        // /DW
    static const PdfIdentifier TYPE0;                     // /Type0
    static const PdfIdentifier DESCENDANTFONTS;           // /DescendantFonts
    static const PdfIdentifier TOUNICODE;                 // /ToUnicode
    static const PdfIdentifier FLATEDECODE;               // /FlateDecode
    static const PdfIdentifier FONTFILE;                  // /FontFile
    static const PdfIdentifier PRODUCER;                  // /Producer
    static const PdfIdentifier CREATOR;                   // /Creator
    static const PdfIdentifier TITLE;                     // /Title
    static const PdfIdentifier CREATIONDATE;              // /CreationDate
    static const PdfIdentifier MODDATE;                   // /ModDate
    static const PdfIdentifier AUTHOR;                    // /Author
    static const PdfIdentifier SUBJECT;                   // /Subject
    static const PdfIdentifier KEYWORDS;                  // /Keywords
    static const PdfIdentifier FUNCTIONTYPE;              // /FunctionType
    static const PdfIdentifier DOMAINF;                   // /Domain
    static const PdfIdentifier RANGE;                     // /Range
    static const PdfIdentifier BITSPERSAMPLE;             // /BitsPerSample
    static const PdfIdentifier ORDER;                     // /Order
    static const PdfIdentifier ENCODE;                    // /Encode
    static const PdfIdentifier DECODE;                    // /Decode
    static const PdfIdentifier FUNCTIONS;                 // /Functions
    static const PdfIdentifier BOUNDS;                    // /Bounds
    static const PdfIdentifier C0;                        // /C0
    static const PdfIdentifier C1;                        // /C1
    static const PdfIdentifier N;                         // /N
    static const PdfIdentifier DECODEPARMS;               // /DecodeParms
    static const PdfIdentifier IMAGEMASK;                 // /ImageMask
    static const PdfIdentifier INTENT;                    // /Intent
    static const PdfIdentifier INTERPOLATE;               // /Interpolate
    static const PdfIdentifier PROCSET;                   // /ProcSet
    static const PdfIdentifier PATTERNF;                  // /Pattern
    static const PdfIdentifier SHADING;                   // /Shading
    static const PdfIdentifier EXTGSTATE;                 // /ExtGState
    static const PdfIdentifier PROPERTIES;                // /Properties
    static const PdfIdentifier S;                         // /S
    static const PdfIdentifier TRANSPARENCY;              // /Transparency
    static const PdfIdentifier I;                         // /I
    static const PdfIdentifier K;                         // /K
    static const PdfIdentifier SHADINGTYPE;               // /ShadingType
    static const PdfIdentifier FUNCTION;                  // /Function
    static const PdfIdentifier COORDS;                    // /Coords
    static const PdfIdentifier EXTEND;                    // /Extend
    static const PdfIdentifier ANTIALIAS;                 // /AntiAlias
    static const PdfIdentifier DEVICEGRAY;                // /DeviceGray
    static const PdfIdentifier DEVICERGB;                 // /DeviceRGB
    static const PdfIdentifier DEVICECMYK;                // /DeviceCMYK
    static const PdfIdentifier XSTEP;                     // /XStep
    static const PdfIdentifier YSTEP;                     // /YStep
    static const PdfIdentifier PAINTTYPE;                 // /PaintType
    static const PdfIdentifier PATTERNTYPE;               // /PatternType
    static const PdfIdentifier TILINGTYPE;                // /TilingType
    static const PdfIdentifier BBOX;                      // /BBox
    static const PdfIdentifier MATRIX;                    // /Matrix
    static const PdfIdentifier SEPARATION;                // /Separation
    static const PdfIdentifier SM;                        // /SM
    static const PdfIdentifier SA;                        // /SA
    static const PdfIdentifier BM;                        // /BM
    static const PdfIdentifier TK;                        // /TK
    static const PdfIdentifier AIS;                       // /AIS
    static const PdfIdentifier ca;                        // /ca
    static const PdfIdentifier CA;                        // /CA
    static const PdfIdentifier OPM;                       // /OPM
    static const PdfIdentifier op;                        // /op
    static const PdfIdentifier OP;                        // /OP
    static const PdfIdentifier P;                         // /P
    static const PdfIdentifier STRUCTTREEROOT;            // /StructTreeRoot
    static const PdfIdentifier ROLEMAP;                   // /RoleMap
    static const PdfIdentifier PARENTTREE;                // /ParentTree
    static const PdfIdentifier LIMITS;                    // /Limits
    static const PdfIdentifier NUMS;                      // /Nums
    static const PdfIdentifier TRIMBOX;                   // /TrimBox
    static const PdfIdentifier ARTBOX;                    // /ArtBox
    static const PdfIdentifier BLEEDBOX;                  // /BleedBox
    static const PdfIdentifier STANDARD;                  // /Standard
    static const PdfIdentifier O;                         // /O
    static const PdfIdentifier OE;                        // /OE
    static const PdfIdentifier U;                         // /U
    static const PdfIdentifier UE;                        // /UE
    static const PdfIdentifier R;                         // /R
    static const PdfIdentifier ENCRYPTMETADATA;           // /EncryptMetadata
    static const PdfIdentifier V;                         // /V
    static const PdfIdentifier AUTHEVENT;                 // /AuthEvent
    static const PdfIdentifier DOCOPEN;                   // /DocOpen
    static const PdfIdentifier CFM;                       // /CFM
    static const PdfIdentifier V2;                        // /V2
    static const PdfIdentifier STDCF;                     // /StdCF
    static const PdfIdentifier CF;                        // /CF
    static const PdfIdentifier STRF;                      // /StrF
    static const PdfIdentifier STMF;                      // /StmF
    static const PdfIdentifier AESV2;                     // /AESV2
    static const PdfIdentifier AESV3;                     // /AESV3
    static const PdfIdentifier CRYPT;                     // /Crypt
    static const PdfIdentifier Perms;                     // /Perms
    static const PdfIdentifier METADATA;                  // /Metadata
    static const PdfIdentifier MARKINFO;                  // /MarkInfo
    static const PdfIdentifier Marked;                    // /Marked
    static const PdfIdentifier XML;                       // /XML
    static const PdfIdentifier Lang;                      // /Lang
    static const PdfIdentifier OUTPUTINTENT;              // /OutputIntent
    static const PdfIdentifier OUTPUTCONDITIONIDENTIFIER; // /OutputConditionIdentifier
    static const PdfIdentifier GTS_PDFA1;                 // /GTS_PDFA1
    static const PdfIdentifier DESTOUTPUTPROFILE;         // /DestOutputProfile
    static const PdfIdentifier OUTPUTINTENTS;             // /OutputIntents
    static const PdfIdentifier ALTERNATE1;                // /ALTERNATE
    static const PdfIdentifier IMAGE;                     // /Image
    static const PdfIdentifier DCTDECODE;                 // /DCTDecode
    static const PdfIdentifier JPXDECODE;                 // /JPXDecode
    static const PdfIdentifier INDEXED;                   // /Indexed
    static const PdfIdentifier CCITTFaxDecode;            // /CCITTFaxDecode
    static const PdfIdentifier JBIG2Decode;               // /JBIG2Decode
    static const PdfIdentifier BLACKIS1;                  // /BlackIs1
    static const PdfIdentifier COLUMNS;                   // /Columns
    static const PdfIdentifier ROWS;                      // /Rows
    static const PdfIdentifier JBIG2Globals;              // /JBIG2Globals
    static const PdfIdentifier UserUnit;                  // /UserUnit
    static const PdfIdentifier SMASK;                     // /SMask
    static const PdfIdentifier GAMMA;                     // /Gamma
    static const PdfIdentifier WHITEPOINT;                // /WhitePoint
    static const PdfIdentifier CALRGB;                    // /CalRGB
    static const PdfIdentifier DEFAULTRGB;                // /DefaultRGB
};
