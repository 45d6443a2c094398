// PdfEngine: document options: permissions, encryption, PDF/A conformance and its
// ICC output intent, auto-orientation.
#include "Engine/PdfEngine.h"

#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "Security/PdfCryptoSecurity.h"

#include <exception>
#include <memory>

namespace {

// Bits of the permission entry /P (ISO 32000-1 7.6.3.2, table 22).
const int32_t PERMISSION_BITS[10] = {
    0x4,            // print
    0x4 | 0x800,    // print in high quality
    0x8,            // modify the contents
    0x400,          // assemble the document
    0x10 | 0x200,   // copy or extract text and graphics
    0x200,          // extract for accessibility
    0x80 | 0x20000, // reserved bits
    0x20,           // add or modify annotations
    0x100,          // fill in forms
    0x100,          // fill in forms
};

// Names of the encryption modes 3, 4 and 5.
const char* const MODE_NAMES[3] = {"V2 (RC4 MD5)", "AESV2 (AES128 RC4 MD5)", "AESV3 (AES256 SHA256)"};

} // namespace

void PdfEngine::SetPermissions(bool print, bool printHighQuality, bool modify, bool assemble, bool copy,
    bool accessibility, bool reserved, bool annotations, bool fillForms1, bool fillForms2)
{
    const bool flags[10] = {print, printHighQuality, modify, assemble, copy, accessibility, reserved,
        annotations, fillForms1, fillForms2};
    permissions = 0;
    for (int i = 0; i < 10; ++i)
        if (flags[i]) permissions |= PERMISSION_BITS[i];
}

namespace {

// Sets up a new handler for mode; the text passwords (SASLprep) serve revision 5,
// the byte lists revisions 3 and 4. Returns the handler with its keys, or throws.
template <typename Text>
PdfCryptoSecurity* makeHandler(int mode, const SecretBytes& userPassword, const SecretBytes& ownerPassword,
    const Text& userText, const Text& ownerText, int permissions)
{
    std::unique_ptr<PdfCryptoSecurity> handler(new PdfCryptoSecurity());
    if (handler->setCryptoMode(mode) == 0) throw "PdfEngine::SetEncryption ::: encryption mode not available";
    if (handler->revision == 6) { // AES-256: SASLprep of the texts
        SecretBytes user, owner;
        PdfCryptoSecurity::SASLprep(userText, user);
        PdfCryptoSecurity::SASLprep(ownerText, owner);
        handler->setupAllKeys(user, owner, permissions);
    } else {
        handler->setupAllKeys(userPassword, ownerPassword, permissions);
    }
    return handler.release();
}

} // namespace

// Encryption never fails open: when the requested mode cannot be set up, the
// document keeps no handler and refuses to be written (DumpObject, CurrentPageToPDF
// and EndToPDF then fail), so it is neither written in clear nor under keys derived
// from nothing.
int PdfEngine::installEncryption(const std::function<PdfCryptoSecurity*()>& make)
{
    delete encryption;
    encryption = nullptr;
    encryptionRefused = true;
    lastRefusal.clear();
    try {
        // ISO 19005-1 6.1.3: a PDF/A-1 file shall not be encrypted.
        const int code = getPDFXConformance();
        if (code == 3 || code == 4)
            throw "PdfEngine::SetEncryption ::: a PDF/A-1 document cannot be encrypted";
        encryption = make();
    } catch (const char* message) {
        lastRefusal = message != nullptr ? message : "";
        return 2;
    } catch (const std::exception& e) {
        lastRefusal = e.what();
        return 2;
    } catch (...) {
        lastRefusal = "PdfEngine::SetEncryption ::: unknown exception";
        return 1;
    }
    encryptionRefused = false;
    return 0;
}

int PdfEngine::SetEncryption(int mode, const SecretBytes& userPassword, const SecretBytes& ownerPassword,
    const std::string& userText, const std::string& ownerText)
{
    return installEncryption(
        [&] { return makeHandler(mode, userPassword, ownerPassword, userText, ownerText, permissions); });
}

int PdfEngine::SetEncryption(int mode, const SecretBytes& userPassword, const SecretBytes& ownerPassword,
    const std::wstring& userText, const std::wstring& ownerText)
{
    return installEncryption(
        [&] { return makeHandler(mode, userPassword, ownerPassword, userText, ownerText, permissions); });
}

int PdfEngine::RefuseEncryption(const char* reason)
{
    return installEncryption([reason]() -> PdfCryptoSecurity* { throw reason; });
}

int PdfEngine::PreparePDFA1()
{
    // ISO 19005-1 6.1.3: a PDF/A-1 file shall not be encrypted. A document for which
    // encryption was asked stays what it is, and the refusal is reported.
    if (encryption != nullptr || encryptionRefused) {
        lastRefusal = "PdfEngine::PreparePDFA1 ::: an encrypted document cannot be PDF/A-1";
        return 2;
    }
    conformance = "a";
    return 0;
}

int PdfEngine::getPDFXConformance()
{
    if (conformance == "1.4" || conformance == "1.6" || conformance == "1.7") return 0;
    if (conformance == "a") return 3;
    if (conformance == "b") return 4;
    return -1;
}

void PdfEngine::ListEncryptionModes(std::string& out)
{
    out.clear();
    for (int mode = 3; mode <= 5; ++mode) {
        bool accepted = false;
        try {
            std::unique_ptr<PdfCryptoSecurity> handler(new PdfCryptoSecurity());
            accepted = handler->setCryptoMode(mode) != 0;
        } catch (...) {
            accepted = false;
        }
        if (!accepted) continue;
        if (!out.empty()) out += "%";
        out += MODE_NAMES[mode - 3];
    }
    if (!out.empty()) out += "%";
}

int PdfEngine::SetAutoOrientationMode(bool on)
{
    autoOrientation = on;
    return on ? 1 : 0;
}

void PdfEngine::setCurrentPageDPI(double) {}
