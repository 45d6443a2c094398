// PdfEngine: the one-pass writer. The whole object table of a document (normally
// one read from a file) is written to a new file at once: header, every object,
// one cross-reference table and the trailer (ISO 32000-1 7.5), encrypted when a
// security handler is set. Nothing is freed: Clear() does that later.
#include "Engine/PdfEngine.h"

#include "Fonts/PdfDocFontInfo.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/UtfConverter.h"
#include "Security/PdfCryptoSecurity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The lowest header digit each encryption mode needs: RC4 with a 128-bit key (mode
// 3) came with PDF 1.4, the AESV2 crypt filter (mode 4) with PDF 1.6, AES-256 (mode
// 5) is declared as an extension to PDF 1.7. Bit 8 of the mode word (metadata left
// in clear) changes none of them.
char versionFor(int modeWord, char version)
{
    const char needed[] = {'4', '6', '7'};
    const int mode = modeWord & 7;
    if (mode < 3 || mode > 5) return version;
    return std::max(version, needed[mode - 3]);
}

// Removes a file this writer began, unless path names something that is not a
// regular file (a device such as /dev/null is never unlinked).
void removePartial(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

} // namespace

std::string PdfEngine::ToPDF(const std::wstring& path)
{
    const std::string file = UtfConverter::Utf8Text(path);
    if (file.empty()) return "PdfEngine::ToPDF ::: no output path";
    if (encryptionRefused) return "PdfEngine::ToPDF ::: encryption was requested but not set up";
    if (trailer == nullptr || catalog == nullptr) return "PdfEngine::ToPDF ::: no document";
    // A source that is already encrypted would be encrypted a second time (its
    // strings and streams are copied as stored); objects in object streams and
    // objects that could not be parsed would be lost.
    if (trailer->Find(PdfIdentifier::ENCRYPT) != nullptr)
        return "PdfEngine::ToPDF ::: the document is encrypted";
    // ISO 19005-1, 6.1.3: a PDF/A file has no /Encrypt; an encrypted copy would
    // claim a conformance it no longer has.
    if (encryption != nullptr && claimsPdfA())
        return "PdfEngine::ToPDF ::: the document claims PDF/A conformance, which an encrypted file cannot "
               "keep";
    if (hasCompressedObjects()) return "PdfEngine::ToPDF ::: the document keeps objects in object streams";
    if (!unreadObjects.empty()) {
        return "PdfEngine::ToPDF ::: object " + std::to_string(*unreadObjects.begin())
            + " of the document could not be read";
    }

    if (version < '1' || version > '7') version = '7';
    std::unique_ptr<PdfFileWriter> out(new PdfFileWriter());
    if (!out->open(file)) return "PdfEngine::ToPDF ::: cannot create " + file;
    try {
        // Fonts: a PDF/A document embeds them whole.
        const int conformanceCode = getPDFXConformance();
        const bool pdfa = conformanceCode == 3 || conformanceCode == 4;
        for (auto& entry : documentFonts) {
            PdfDocFontInfo* record = entry.second;
            if (record == nullptr) throw "PdfEngine::ToPDF ::: a document font has no record";
            if (pdfa) record->TurnSubSetting(false);
            record->embedToPdfDoc(this);
        }

        if (encryption != nullptr) version = versionFor(encryption->getCryptoMode(), version);
        addTrailerIdentity();
        if (pdfa) addPdfAObjects();

        // The new file holds one complete cross-reference table: entries that point
        // into the sections of the source file mean nothing in it.
        for (const PdfIdentifier* key : {&PdfIdentifier::PREV, &PdfIdentifier::XREFSTM}) {
            PdfElem* old = trailer->Find(*key);
            if (old == nullptr) continue;
            trailer->Remove(*key);
            PdfElem::release(old);
        }
        replaceEntry(trailer, PdfIdentifier::SIZE, new PdfNumber(static_cast<int>(nextObjectNumber)));

        out->writeHeader(version);
        for (size_t i = 0; i < objects.size() && out->good(); ++i) {
            PdfElem* elem = objects[i];
            if (elem == nullptr) continue;
            out->writeRaw("\n");
            selectObjectKey(static_cast<uint32_t>(i));
            out->writeIndirectObject(
                *elem, static_cast<uint32_t>(i), PdfFileWriter::ObjectHeader::OneLine, this);
        }
        const uint64_t startxref = out->writeXrefTable(static_cast<uint32_t>(nextObjectNumber));
        out->writeTrailer(*trailer, startxref);
        // A file that could not be written whole is dropped by the writer: the name
        // keeps what it showed before.
        out->close();
        if (!out->failed()) return std::string();
        return "PdfEngine::ToPDF ::: cannot write " + file;
    } catch (const char* message) {
        DebugOutputA(
            std::string("Error while saving in PDFParser::ToPDF") + (message != nullptr ? message : ""));
        out->abandon();
        return message != nullptr ? message : "PdfEngine::ToPDF ::: failed";
    } catch (const std::exception& e) {
        DebugOutputA("Error while saving in PDFParser::ToPDF");
        out->abandon();
        return std::string("PdfEngine::ToPDF ::: ") + e.what();
    } catch (...) {
        DebugOutputA("Error while saving in PDFParser::ToPDF");
        out->abandon();
        return "PdfEngine::ToPDF ::: failed";
    }
}

int PdfEngine::WritePdfOnDisk(const std::string& bytes, const std::wstring& path)
{
    const std::string file = UtfConverter::Utf8Text(path);
    if (file.empty()) return 1;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return 0;
    removePartial(file);
    return 1;
}
