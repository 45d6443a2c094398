// PdfEngine: one PDF document, being written or read.
//
// The engine holds the object table (every indirect object by its object number),
// hands out object numbers, keeps the trailer, catalog and page-tree dictionaries,
// writes the output file while counting its bytes (the source of every
// cross-reference offset), and carries the document options (permissions,
// encryption handler, PDF/A conformance).
//
// The file itself is written through the engine's PdfFileWriter; the values of the
// object model reach the engine only through PdfDocumentContext.
//
// Ownership: every element registered with the engine belongs to it until the
// writer has written it (and deletes it) or until Clear() runs. The destructor
// frees no PDF element: Clear() does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/PdfCharContentAnalyzer.h"
#include "Engine/PdfFileWriter.h"
#include "ObjectModel/PdfDocumentContext.h"
#include "Security/SecretBytes.h"

class PdfPageSet;
class PdfElem;
class PdfFrame;
class PdfArr;
class PdfRef;
class PdfEngineRef;
class PdfIdentifier;
class PdfStr;
class PdfStream;
class PdfEngineStream;
class SourceFile;
class PageResources;
class PdfPatPaint;
class PdfBaseFont;
class PdfDocFontInfo;
class PdfCryptoSecurity;
class PdfColorSpot;
class PdfShading;
class PdfShadingPattern;
class PdfCharSeq;
class PdfTemplate;

// Empty debug hooks called by the writers' exception handlers.
void DebugOutputW(const std::wstring& message);
void DebugOutputA(const std::string& message);

class PdfEngine : public PdfDocumentContext {
public:
    // bytes: the whole content of a file to read, or "" for a document to write.
    explicit PdfEngine(const std::string& bytes);
    // The same, taking the bytes over without a copy.
    explicit PdfEngine(std::string&& bytes);
    ~PdfEngine();
    PdfEngine(const PdfEngine&) = delete;
    PdfEngine& operator=(const PdfEngine&) = delete;

    // ---- object table, numbering, ownership ----
    // Frees every object still in the table, the trailer, the encryption handler and
    // the default colour-space dictionary. Safe to call more than once. Returns 0.
    int Clear();
    // Gives elem the next object number; the engine owns elem from now on. With
    // writeNow the object is written at once and freed. The returned reference
    // belongs to the caller.
    PdfEngineRef* RegisterNewIndirectPdfObject(PdfElem* elem, bool writeNow);
    PdfEngineRef* AddToBody(PdfElem* elem) override;
    // Fills the number reserved by getPdfIndirectReference(); returns ref.
    PdfRef* AddToBody(PdfElem* elem, PdfRef* ref) override;
    // Reserves the next object number for an object supplied later.
    PdfEngineRef* getPdfIndirectReference() override;
    // The table's entry for number; null outside the table or for an empty slot.
    PdfElem* getPdfObject(int number) override;
    // Resolves one level of indirection (null for null / null elements).
    static PdfFrame* getPdfObject(PdfElem* elem);
    // The same lookup typed as what the table holds (check the type before casting).
    static PdfElem* resolve(PdfElem* elem);
    PdfCryptoSecurity* getEncryption();
    // The security handler while the document is encrypted, else null.
    ObjectCipher* getObjectCipher() override;
    // getStreamBytesRaw over this engine's source bytes.
    std::string_view getSourceStreamBytes(const PdfEngineStream* stream) override;
    // pageSet's size and pages; 0 and null before a file was read.
    int getReadPageCount() override;
    PdfFrame* getReadPage(int n) override;
    PageResources* setCurrentPageResourcecs(PageResources* resources);
    // Records (or, for a null value, removes) a default colour space such as
    // /DefaultRGB. value is a reference to the colour-space object or the object
    // itself; the dictionary stores a reference of its own to that object (never the
    // object, which the writer frees once written) and value stays the caller's. An
    // element that is no object of this document is not stored.
    void setDefaultColorspace(const PdfIdentifier& key, PdfElem* value);

    // ---- streamed file writer ----
    int CreatePdf(const std::string& text);
    int StartToPDF(const std::wstring& path);
    PdfEngineRef* RegisterPage(PdfFrame* page);
    int DumpObject(PdfElem* obj, unsigned long number);
    void FlushOutput();
    int CurrentPageToPDF();
    int EndToPDF();

    // ---- text pages and resource registration ----
    // One A4 page showing text (its bytes) at 200 600 in /F1 12 (a font the page
    // does not define); the page is written with the next page or by EndToPDF.
    // Returns 0.
    int AppendPage(std::string text);
    // One A4 page showing text at x y in the font fontName (without the slash) of
    // size; font, a reference to the font object, is taken over by the page's font
    // dictionary. The content is compressed. Returns 0.
    int AppendPage(
        const std::string& text, PdfRef* font, const std::string& fontName, int x, int y, int size);
    // The document's record of font, made on first use under the name "F" and a
    // counter (F0, F1, ...) with a reserved object number; null for a font of type 4.
    PdfDocFontInfo* addSimple(PdfBaseFont* font);
    // A record of font under the resource name the caller chose (the document
    // interface's "F1", "F2", ...), embedded as a subset or whole as subset says: it
    // joins documentFonts, so EndToPDF embeds it with the others, once, keeping that
    // choice. Takes font over (deleting it when it throws: a font of type 4, or a name
    // the document already has); a font the document already has stays its record's
    // and is refused.
    PdfDocFontInfo* addFont(PdfBaseFont* font, const std::string& name, bool subset);
    // The resource name of pattern ("P0", "P1", ... on first use), owned by the engine.
    PdfIdentifier* addSimplePattern(PdfPatPaint* pattern);
    // Registers the graphics state gs on first use (the engine owns it from then on)
    // under "GS" and the number of registered states plus one; out receives its name
    // and reference, owned by the engine and freed when gs is written.
    void addSimpleExtGstate(PdfFrame* gs, std::pair<PdfIdentifier*, PdfEngineRef*>& out);
    // A new colour-space name "CS0", "CS1", ..., owned by the caller.
    PdfIdentifier* getColorSpaceName();
    // Makes a new empty resource holder the current one. Returns 0.
    int BlankPage(int, int);
    // The reference reserved for page (from 1), reserved on first request; owned by
    // the engine. Throws for a page below 1.
    PdfEngineRef* getPageReference(int page);
    PdfEngineRef* getCurrentPage();
    // Stores an EMF parser (nothing reads it); returns it.
    void* AddEmfParser(void* parser);
    // Spot colours, shadings, content sequences and templates are not supported:
    // these do nothing.
    int addSimple(PdfColorSpot* spot);
    void addSimpleShading(PdfShading* shading);
    void addSimpleShadingPattern(PdfShadingPattern* pattern);
    void setCurrentPageContents(PdfCharSeq* contents);
    int addDirectTemplateSimple(PdfTemplate* xobject, PdfIdentifier* name);

    // ---- one-pass writer ----
    // Writes the whole object table to path in one pass (header, every object,
    // one cross-reference table, the trailer), encrypted when a security handler is
    // set; frees no object. Returns "" on success, otherwise the reason; a failed
    // write leaves no file at path (a regular file it began is removed). A document
    // that cannot be copied whole is refused before anything is written: one read
    // from an encrypted file, one with objects in object streams or one with objects
    // the reader could not parse.
    std::string ToPDF(const std::wstring& path);
    // Writes bytes to path. 0 when the file was written and closed, 1 when not (a
    // partial file is removed).
    static int WritePdfOnDisk(const std::string& bytes, const std::wstring& path);

    // ---- document options ----
    void SetPermissions(bool print, bool printHighQuality, bool modify, bool assemble, bool copy,
        bool accessibility, bool reserved, bool annotations, bool fillForms1, bool fillForms2);
    // Sets up the security handler. Returns 0 when the document will be encrypted;
    // otherwise (mode refused, password refused by SASLprep, any failure while the
    // keys are made) the handler is discarded, the document refuses to be written
    // (nothing is ever written unencrypted once encryption was asked for), and the
    // result is 2 (refused mode or C-string / standard exception) or 1 (any other
    // exception).
    int SetEncryption(int mode, const SecretBytes& userPassword, const SecretBytes& ownerPassword,
        const std::string& userText, const std::string& ownerText);
    int SetEncryption(int mode, const SecretBytes& userPassword, const SecretBytes& ownerPassword,
        const std::wstring& userText, const std::wstring& ownerText);
    // Refuses the encryption a caller asked for and could not prepare (a password
    // it cannot encode): no handler is kept and the document refuses to be written,
    // as after a failed SetEncryption; lastRefusal = reason. Returns 2.
    int RefuseEncryption(const char* reason);
    int PreparePDFA1();
    int getPDFXConformance() override;
    // In a PDF/A-1 document, throws when an image of that many components (1 gray,
    // 3 RGB, 4 CMYK) may not be shown under the document's output intent.
    void checkPdfA1ColourSpace(int components);
    // Adds the PDF/A output intent; 0 on success, 2 after a C-string exception, 1
    // after any other exception (the catalog is then unchanged).
    int InsertIccProf(const std::wstring& iccPath);
    void ListEncryptionModes(std::string& out);
    int SetAutoOrientationMode(bool on);
    void setCurrentPageDPI(double dpi);

    // ---- reader ----
    // Reads the file held by `analyzer`: header, cross-reference data, every object
    // in use at a byte offset, then the page tree. 0 on success, -1 on failure.
    int ReadPDF();
    // "startxref" and its number, then the newest section and the /Prev chain.
    int readXref();
    // One classic cross-reference section at the position (and the stream its
    // trailer names with /XRefStm); returns its trailer dictionary (caller's).
    PdfFrame* readXrefSection();
    // The cross-reference stream object at offset, with its /Prev chain.
    bool readXRefStream(int offset);
    // Every in-use object into `objects`, then the stream lengths.
    void readDocObj();
    // One value at the position; a new element owned by the caller.
    PdfElem* readPRObject();
    PdfFrame* readDictionary();
    PdfArr* readArray();
    // The stream's data length from its /Length, clamped to the bytes present.
    void checkPRStreamLength(PdfEngineStream* stream);
    // The stream's bytes as stored in the file (none undecoded).
    std::string getStreamBytesRaw(const PdfEngineStream* stream, PdfCharContentAnalyzer& source);
    std::string getStreamBytes(PdfEngineStream* stream, PdfCharContentAnalyzer& source);
    // The same bytes as a view into source, for a stream read from it (empty for one
    // that holds its own bytes); valid while source lives. source is not moved.
    static std::string_view getStreamBytesView(
        const PdfEngineStream* stream, const PdfCharContentAnalyzer& source);
    // Catalog, page-tree root and page list from the trailer's /Root. 0, or -1
    // when the page tree cannot be read (missing /Root or /Pages, a node that was
    // not read or lies in an object stream, a loop).
    int readPages();
    // True when elem is a reference to an object that the cross-reference data puts
    // in an object stream (such objects are never read).
    bool isInObjectStream(const PdfElem* elem) const;
    // True when the cross-reference data put objects in object streams.
    bool hasCompressedObjects() const { return !compressedObjects.empty(); }
    // True when the catalog's metadata stream of a read document identifies it as
    // PDF/A (a pdfaid:part property; Flate-compressed data is inflated first).
    bool claimsPdfA();
    // Numbers of the objects listed in use whose body the reader could not parse.
    const std::set<int>& unreadableObjects() const { return unreadObjects; }

    PdfCharContentAnalyzer analyzer{std::string()};
    PdfPageSet* pageSet = nullptr;

    // Deepest nesting of arrays and dictionaries the reader accepts.
    static const int MAX_READ_DEPTH = 256;
    // Highest object number accepted from a file (ISO 32000-1, C.2: 8 388 607).
    static const int MAX_OBJECT_NUMBER = 8388607;

private:
    // Grows xrefSlots to hold entries for objects 0 .. count - 1.
    void growXrefSlots(int64_t count);
    // Reads the cross-reference stream data of stream, its filter undone.
    bool decodeXRefStreamData(PdfEngineStream* stream, std::string& data, size_t needed);
    int readDepth = 0;               // nesting of readPRObject
    std::set<int> xrefSectionsRead;  // offsets of sections already read (/Prev loops)
    std::set<int> compressedObjects; // numbers of objects stored in object streams
    std::set<int> unreadObjects;     // numbers of objects whose body failed to parse
    int highestObjectInUse = 0;      // highest number listed in use in any section
    // Bytes the reader may still scan. Objects and sections of a sound file never
    // overlap, so the whole read scans little more than the file; entries that point
    // into each other's bytes again and again exhaust it and fail the read.
    long long scanBudget = 0;
    void chargeScan(long long bytes);

public:
    // ---- image pages ----
    // One page showing the image file, scaled to fit the page less the margins and
    // centred (turned to the image's orientation when auto-orientation is on and
    // both margins are 0); its objects are written at once. Returns
    // CurrentPageToPDF's result. An unreadable image, or margins that leave no room,
    // throw before anything is registered.
    int AppendImage(const std::wstring& path, int marginX, int marginY, int pageWidth, int pageHeight);
    // The same on a 595 x 842 page (A4 portrait).
    int AppendImage(const std::wstring& path, int marginX, int marginY);
    // The same with the image file at path already opened as source (opened here
    // when it is not); the page takes the descriptor and closes it.
    int AppendImage(SourceFile&& source, const std::wstring& path, int marginX, int marginY, int pageWidth,
        int pageHeight);

    // ---- members (read directly by other classes of the library) ----
    PdfFrame* trailer = nullptr;  // owned
    PdfFrame* catalog = nullptr;  // lives in the object table
    PdfFrame* pageTree = nullptr; // lives in the object table
    void* emfParser = nullptr;    // not owned; read by nothing
    // Font records of the document by font; owned (deleted with the engine).
    std::map<PdfBaseFont*, PdfDocFontInfo*> documentFonts;
    PdfFileWriter writer; // the output file, its byte count and the object offsets
    std::vector<PdfEngineStream*> readStreams;
    char version = '\0';
    std::string conformance;
    std::vector<int32_t> xrefSlots;
    std::vector<PdfStr*> readStrings;
    std::vector<PdfElem*> objects;
    // Numbers of the objects from 3 up put into the table since the last page was
    // written: what CurrentPageToPDF writes, without scanning the table.
    std::vector<uint32_t> pendingObjects;
    int32_t permissions = 0;
    PdfCryptoSecurity* encryption = nullptr; // owned
    int32_t readingNumber = 0;
    int32_t readingGeneration = 0;
    int32_t nextObjectNumber = 0;
    int32_t currentPage = 1;
    PageResources* currentResources = nullptr; // owned
    std::vector<PdfEngineRef*> pageRefs;
    int32_t fontCounter = 0;
    int32_t patternCounter = 0;
    std::map<PdfPatPaint*, PdfIdentifier*> patterns;
    int32_t colourSpaceCounter = 0;
    PdfFrame* defaultColourSpaces = nullptr; // owned
    std::map<PdfFrame*, std::pair<PdfIdentifier*, PdfEngineRef*>> extGStates;
    bool autoOrientation = false;
    // Components of the output intent's profile (1, 3 or 4); 0 while there is none.
    int outputIntentComponents = 0;
    // Why the last document option was refused (SetEncryption, PreparePDFA1,
    // InsertIccProf): the C-string text of the refusal; "" after a success.
    std::string lastRefusal;

private:
    // Stores value under key, freeing the value it replaces.
    static void replaceEntry(PdfFrame* dict, const PdfIdentifier& key, PdfElem* value);
    // Grows `objects` so that it has more slots than number + 1 (2n + 2 slots).
    void growTable(int32_t number);
    // Adds 1 to the trailer's /Size.
    void incrementSize();
    // Notes that slot number holds an object the next CurrentPageToPDF writes.
    void markPending(int32_t number);
    // The storage an image page reads its file into: it goes into the page's image
    // XObject and comes back once the page is written, and only grows, so that pages
    // after the largest ask the system for no new memory.
    std::string pageBuffer;
    // Selects the per-object key for (number, 0) when the document is encrypted.
    void selectObjectKey(uint32_t number);
    // The trailer's /Encrypt (the handler's dictionary, registered here) and /ID (the
    // handler's file identifier, or a fresh one without encryption), replacing any;
    // with AES-256 the catalog's /Extensions too (declareAes256Extension).
    void addTrailerIdentity();
    // Revision 6 of the standard security handler (AES-256) comes from ISO 32000-2; a
    // 1.7 file that uses it declares Adobe's extension level 8 to PDF 1.7 in the
    // catalog (/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>, ISO
    // 32000-1 7.12), keeping the declarations of other developers.
    void declareAes256Extension();
    // The PDF/A objects of the catalog (metadata, /MarkInfo, /Lang, /StructTreeRoot).
    void addPdfAObjects();
    // Embeds every font record of documentFonts, in the order they were registered:
    // those of addSimple as subsets (whole in a PDF/A document), those of addFont as
    // their caller chose. An exception of a record fails the document.
    void embedDocumentFonts();
    // Replaces the security handler by make()'s; on any failure no handler is kept
    // and the document refuses to be written. 0, or 2 / 1 as SetEncryption.
    int installEncryption(const std::function<PdfCryptoSecurity*()>& make);
    // Registers contents (a text page's content stream) and resources, then the
    // page showing them; takes both over.
    void appendTextPage(PdfStream* contents, PdfFrame* resources);
    // Frees the writer's resource-name registries.
    void releaseResourceRegistries();

    // The records of documentFonts made by addFont: their subsetting is their
    // caller's.
    std::set<const PdfDocFontInfo*> fontsSubsetByCaller;
    // Set when encryption was asked for and could not be set up: the document is
    // then never written.
    bool encryptionRefused = false;
    // Set when InsertIccProf failed and no later call succeeded: a PDF/A document
    // must not be finished without its output intent.
    bool iccProfileRefused = false;
};
