// Documents written through the engine for the object-model builders, and the real
// readers that check them: rendering pages to RGB pixels with poppler, MuPDF and
// Ghostscript, and inflating the streams the builders compress.
#pragma once

#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfFrame.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStream.h"
#include "ObjectModel/StringFunctions.h"
#include "TestSupport.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace model_test {

// A name that is not one of the shared constants.
inline PdfIdentifier* name(const std::string& raw)
{
    return new PdfIdentifier(raw, false);
}

// What an element appends to an output text, with the document as engine.
inline std::string syntax(const PdfElem* e, PdfEngine* engine = nullptr)
{
    std::string out;
    if (e != nullptr) e->producePdfCharacterSequence(&out, engine);
    return out;
}

// The zlib data of a compressed stream, inflated ("" when it does not inflate).
inline std::string inflated(const std::string& data)
{
    std::string out(data.size() * 20 + 64, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
            data.size())
        != Z_OK)
        return "";
    out.resize(length);
    return out;
}

// A document being written to a file in a test's folder.
struct TestDoc {
    PdfEngine engine{std::string()};
    std::string path;

    explicit TestDoc(const std::string& file) : path(file)
    {
        engine.CreatePdf("");
        engine.StartToPDF(toWStr(path));
    }
    ~TestDoc()
    {
        engine.documentFonts.clear();
        engine.Clear();
    }
    TestDoc(const TestDoc&) = delete;
    TestDoc& operator=(const TestDoc&) = delete;

    // A width x height page showing content with resources (owned from now on);
    // extra entries of the page dictionary go into *page before it is registered.
    // The page's objects are written at once. Returns CurrentPageToPDF's result.
    int addPage(const std::string& content, PdfFrame* resources, int width, int height,
        PdfFrame* page = new PdfFrame(PdfIdentifier::PAGE))
    {
        page->Ins(PdfIdentifier::CONTENTS, engine.AddToBody(new PdfStream(content)));
        page->Ins(PdfIdentifier::MEDIABOX, new PdfArr({0, 0, width, height}));
        page->Ins(PdfIdentifier::RESOURCES, engine.AddToBody(resources));
        engine.RegisterPage(page);
        return engine.CurrentPageToPDF();
    }
    int finish() { return engine.EndToPDF(); }
};

// A page rendered to 8-bit RGB.
struct Raster {
    int width = 0;
    int height = 0;
    std::string rgb;
    std::string messages; // what the renderer said

    // Channel c (0 red, 1 green, 2 blue) of pixel (x, y), y from the top.
    int at(int x, int y, int c) const
    {
        return static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * width + x) * 3 + c]);
    }
};

// Reads a binary PPM (P6, maxval 255, comment lines allowed); an empty raster when
// it is none.
inline Raster readPpm(const std::string& bytes)
{
    Raster r;
    int fields[3] = {0, 0, 0};
    size_t at = 2;
    if (bytes.compare(0, 2, "P6") != 0) return r;
    for (int& field : fields) {
        while (
            at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                at = bytes.find('\n', at);
            else
                ++at;
        }
        if (at >= bytes.size()) return r;
        field = std::atoi(bytes.c_str() + at);
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            ++at;
    }
    ++at; // the single blank after the maximum value
    r.width = fields[0];
    r.height = fields[1];
    if (fields[2] != 255 || r.width <= 0 || r.height <= 0 || at > bytes.size()
        || bytes.size() - at < static_cast<size_t>(r.width) * r.height * 3)
        return Raster();
    r.rgb = bytes.substr(at);
    return r;
}

// Page `page` (from 1) of path rendered at 72 dpi by "pdftoppm", "mutool" or "gs",
// opened with password when one is given.
inline Raster render(
    const std::string& tool, const std::string& path, int page, const std::string& password = "")
{
    wyr_test::TempDir dir;
    const std::string out = dir.file("page.ppm");
    const std::string p = std::to_string(page);
    const std::string file = wyr_test::shellQuote(path);
    const std::string pw = wyr_test::shellQuote(password);
    std::string command;
    if (tool == "pdftoppm")
        command = "pdftoppm -r 72 -f " + p + " -l " + p + (password.empty() ? "" : " -upw " + pw)
            + " -singlefile " + file + " " + dir.file("page");
    else if (tool == "mutool")
        command = "mutool draw -q -r 72" + (password.empty() ? "" : " -p " + pw) + " -o " + out + " " + file
            + " " + p;
    else
        command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dFirstPage=" + p + " -dLastPage=" + p
            + (password.empty() ? "" : " -sPDFPassword=" + pw) + " -o " + out + " " + file;
    std::string said;
    int rc = wyr_test::run(command, &said);
    // MuPDF's note that it was built without ICC support is no remark on the file.
    std::string messages;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line != "warning: ICC support is not available") messages += line + "\n";
    Raster r = readPpm(wyr_test::fileExists(out) ? wyr_test::readFile(out) : "");
    r.messages = messages;
    if (rc != 0) r.messages += "\n(exit status " + std::to_string(rc) + ")";
    return r;
}

// Runs a Python script with Debian's interpreter and the given arguments; returns
// its exit status and puts what it said into *said.
inline int runPython(const std::string& script, const std::string& arguments, std::string* said)
{
    return wyr_test::run(
        std::string(wyr_test::debianPython()) + " -c " + wyr_test::shellQuote(script) + " " + arguments,
        said);
}

// The readers that render pages here.
inline std::vector<std::string> renderers()
{
    return {"pdftoppm", "mutool", "gs"};
}

} // namespace model_test
