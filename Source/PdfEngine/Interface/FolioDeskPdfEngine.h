// FolioDeskPdfEngine: the whole-document interface. It owns one PdfEngine per
// document and offers the steps of writing one PDF file as plain operations with
// integer results; nothing it calls escapes as an exception.
//
// Result codes.
//   Document steps (CreatePdfDoc, AddImage, ClosePdfDoc): 1 success, 0 the file
//   stream is no longer good, 3 standard exception, 4 C-string exception, 2 any
//   other exception (CreatePdfDoc: 4 for every exception that is not a standard one).
//   Settings (SetPermissions, SetAutoOrientationMode, SetEncryption, AddMetaInfo,
//   InsertIccProfile): 0 success, 2 standard or C-string exception, 1 any other;
//   SetEncryption and InsertIccProfile also pass on the engine's non-zero result
//   when it refused the setting.
//   Cancel: 1 when the document (or the finished file) was deleted, 3 when not.
// The file is written under a temporary identity beside the destination and appears
// under its name only when ClosePdfDoc succeeds: a failed or cancelled document
// leaves whatever was there before.
// The text of every standard exception caught is written to standard error as it is.
//
// Order of calls: CreatePdfDoc; settings; pages; AddMetaInfo; ClosePdfDoc, or
// Cancel at any point after CreatePdfDoc.
#pragma once

#include <map>
#include <string>
#include <vector>

class PdfEngine;
class PdfDocFontInfo;
class SourceFile;

class __attribute__((visibility("default"))) FolioDeskPdfEngine {
public:
    FolioDeskPdfEngine();
    virtual ~FolioDeskPdfEngine();
    FolioDeskPdfEngine(const FolioDeskPdfEngine&) = delete;
    FolioDeskPdfEngine& operator=(const FolioDeskPdfEngine&) = delete;

    // A new document written to path: page tree, catalog, default colour space, and
    // the file opened with its header.
    int CreatePdfDoc(const std::wstring& path);
    // One image page of 595 x 842 points, or of the given size.
    int AddImage(const std::wstring& imagePath, int marginX, int marginY);
    int AddImage(const std::wstring& imagePath, int marginX, int marginY, int pageWidth, int pageHeight);
    // The same with the image file already opened as source (a closed one is opened
    // here); the page takes the descriptor and closes it.
    int AddImage(SourceFile&& source, const std::wstring& imagePath, int marginX, int marginY);
    int AddImage(SourceFile&& source, const std::wstring& imagePath, int marginX, int marginY, int pageWidth,
        int pageHeight);
    int PreparePDFA1();
    int InsertIccProfile(const std::wstring& iccPath);
    int SetAutoOrientationMode(bool on);
    // printLevel 1: print, 2: high-quality print; changeLevel 1: assemble, 2: fill
    // forms, 3: annotations, 4: modify, assemble, annotations, fill forms; copy:
    // copy and accessibility; accessibility: accessibility.
    int SetPermissions(int printLevel, int changeLevel, bool copy, bool accessibility);
    // "AESV2 (AES128 RC4 MD5)": AES-128, "AESV3 (AES256 SHA256)": AES-256, any other
    // text: RC4 128-bit. Must follow SetPermissions.
    int SetEncryption(
        const std::string& mode, const std::string& userPassword, const std::string& ownerPassword);
    // The same with text passwords: RC4 and AES-128 take their UTF-8 bytes, AES-256
    // their SASLprep form.
    int SetEncryption(
        const std::string& mode, const std::wstring& userPassword, const std::wstring& ownerPassword);
    // The names of the encryption modes available, each followed by "%". 0, or 1
    // when there are none (list then unchanged).
    int ListEncryptionModes(std::string& list);
    // Encrypts an existing PDF file into EncryptedPath(path): the file is read
    // whole, every object written again under the mode and passwords. The output
    // appears only when complete (it is written beside it under a temporary name
    // and renamed). 0 on success; 2 when the file cannot be read, is refused
    // (already encrypted, objects in object streams, objects that cannot be
    // parsed), the encryption cannot be set up or the output cannot be written; 1
    // for any other failure. Whatever the outcome, the document in progress is
    // discarded (its file stays as it was) and the facade holds no document path.
    int EncryptPDFFile(const std::wstring& path, const std::string& mode, const std::wstring& ownerPassword,
        const std::wstring& userPassword);
    // The file EncryptPDFFile writes for path: a final ".pdf" (in any case)
    // replaced by "Encrypted.pdf", otherwise "Encrypted.pdf" appended.
    static std::wstring EncryptedPath(const std::wstring& path);
    // EMF pictures and a local temporary folder are not supported: these do
    // nothing and return 0.
    int ParseEmf(std::vector<std::wstring>& pictures, const std::wstring& path);
    int AddEmfImage(const std::wstring& path, bool fit, int marginX, int marginY, int dpi);
    int CancelEmfImage(bool cancel);
    int setLocalTmp(const std::wstring& path);
    // Makes a font a resource of the open document: fontPath names a TrueType,
    // OpenType or collection file (a composite font with a ToUnicode map, its program
    // embedded), or a standard Type 1 font by name ("Helvetica", ...) or an AFM file
    // (WinAnsi text, no program embedded: not in a PDF/A document). resourceName
    // receives the font's name, "F1", "F2", ... in each document. subset: embed only
    // the glyphs the text uses. The fonts are written by ClosePdfDoc. 0; 2 when the
    // font cannot be read or used; 1 any other failure.
    int EmbedFont(const std::string& fontPath, bool subset, std::string& resourceName);
    // Adds max(page, 10) A4 pages, the text on the page-th of them (the first for a
    // page of 1 or less) in the font named resourceName at x y (points from the lower
    // left) in size points, the others empty. A resourceName that no font of the
    // document has adds nothing. Characters the font lacks are left out. The pages
    // are written with the next image page or by ClosePdfDoc. 0; 2 / 1 on failure.
    int WriteTextLine(
        const std::wstring& text, const std::string& resourceName, int x, int y, int size, int page);
    // The code pages a font supports (a TrueType font's OS/2 code-page ranges, such as
    // "1252 Latin 1"), joined by "%"; "" for a font that names none (Type 1). 0; 2 when
    // the font cannot be read; 1 any other failure.
    int GetFontEncodings(const std::string& fontPath, std::string& encodings);
    // The document information (text strings in UTF-16BE, both dates, /Producer
    // "kwoPdfProducer"), referred to by the trailer's /Info.
    int AddMetaInfo(const std::wstring& title, const std::wstring& author, const std::wstring& subject,
        const std::wstring& keywords, const std::wstring& creator);
    // Finishes the file and frees the engine. A document without pages is refused
    // (C-string code 4): no reader opens a PDF that has none.
    int ClosePdfDoc();
    // Drops the open document unfinished (the destination keeps its earlier file),
    // or deletes the file a successful ClosePdfDoc put in place.
    int Cancel();

    // The pages added to the open document (0 when none is open).
    int PageCount() const;
    // Why the last operation failed or was refused: the text of the exception it
    // caught, the engine's reason for a refused setting, or for a document step that
    // returned 0 the file and the system's reason ("... ::: cannot write out.pdf: No
    // space left on device"); "" after a success.
    const std::string& LastFailure() const;

protected:
    // A page's result; for 0 (the file is no longer good) lastFailure names the
    // file and why.
    int pageStep(int result);
    // Frees the engine (Clear, then delete) with the document's fonts; engine
    // becomes null.
    void discardEngine();

    PdfEngine* engine; // owned; absent after a ClosePdfDoc that ran to its end
    // The fonts of EmbedFont by resource name; the records belong to the engine,
    // which embeds them when the document is finished.
    std::map<std::string, PdfDocFontInfo*> fonts;
    std::wstring documentPath; // the destination
    bool finished = false;     // ClosePdfDoc put the document in place: Cancel deletes it
    std::string lastFailure;
};
