// MuPDF and Ghostscript as oracles for the files the engine writes.
#pragma once

#include "TestSupport.h"

#include <string>

namespace engine_test {

// What MuPDF and Ghostscript say about a file they should read without complaint:
// "" when both render every page and report nothing (MuPDF's note that it was
// built without ICC support is no remark on the file).
inline std::string readerComplaints(
    const std::string& path, const std::string& password, int pages, bool ghostscript)
{
    std::string complaints;
    if (wyr_test::readerAvailable("mutool")) {
        std::string pw = password.empty() ? "" : "-p " + wyr_test::shellQuote(password) + " ";
        std::string out;
        int rc = wyr_test::run("mutool draw -F trace -o /dev/null " + pw + wyr_test::shellQuote(path), &out);
        std::string remarks;
        size_t traced = 0;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(at, end - at);
            at = end + 1;
            if (line.rfind("page ", 0) == 0)
                ++traced;
            else if (!line.empty() && line != "warning: ICC support is not available")
                remarks += line + "\n";
        }
        if (rc != 0 || !remarks.empty() || traced != static_cast<size_t>(pages))
            complaints += "mutool draw (status " + std::to_string(rc) + "):\n" + out;
        std::string trailer;
        wyr_test::run("mutool show " + pw + wyr_test::shellQuote(path) + " trailer", &trailer);
        if (trailer.find("/ID [") == std::string::npos) complaints += "mutool show trailer:\n" + trailer;
    }
    if (ghostscript && wyr_test::readerAvailable("gs")) {
        std::string pw = password.empty() ? "" : "-sPDFPassword=" + wyr_test::shellQuote(password) + " ";
        std::string out;
        int rc = wyr_test::run(
            "gs -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + pw + wyr_test::shellQuote(path), &out);
        bool lastPage = out.find("Page " + std::to_string(pages) + "\n") != std::string::npos;
        if (rc != 0 || !lastPage || out.find("****") != std::string::npos
            || out.find("rror") != std::string::npos)
            complaints += "gs (status " + std::to_string(rc) + "):\n" + out;
    }
    return complaints;
}

// What pikepdf (qpdf's library) and pypdf (a reader of its own, with PyCryptodome for
// AES) say about a file: "" when both open it with the password, count the pages and
// pypdf extracts each page's text without an exception.
inline std::string pythonReaderComplaints(const std::string& path, const std::string& password, int pages)
{
    if (!wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")
        || !wyr_test::pythonModuleAvailable("pypdf", "python3-pypdf")
        || !wyr_test::pythonModuleAvailable("Cryptodome.Cipher.AES", "python3-pycryptodome"))
        return "";
    const char* script
        = "import sys, pikepdf, pypdf\n"
          "path, password = sys.argv[1], sys.argv[2]\n"
          "with pikepdf.open(path, password=password) as pdf: a = len(pdf.pages)\n"
          "reader = pypdf.PdfReader(path)\n"
          "if reader.is_encrypted and not reader.decrypt(password): sys.exit('pypdf: wrong password')\n"
          "for page in reader.pages: page.extract_text()\n"
          "print(a, len(reader.pages))\n";
    std::string out;
    const int rc = wyr_test::run(std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script)
            + " " + wyr_test::shellQuote(path) + " " + wyr_test::shellQuote(password),
        &out);
    const std::string expected = std::to_string(pages) + " " + std::to_string(pages) + "\n";
    return rc == 0 && out == expected ? "" : "pikepdf and pypdf (status " + std::to_string(rc) + "):\n" + out;
}

} // namespace engine_test
