// The names a PDF gives its fonts, checked with pikepdf over the documents the font
// and text-line tests write: a font dictionary's /BaseFont and its descriptor's
// /FontName are one name (ISO 32000-1 9.6 to 9.8); a composite font's /BaseFont is
// its CIDFont's, followed for a CIDFontType0 by a hyphen and the encoding's name
// (9.7.6.1); a CFF program, always embedded whole, carries no subset tag.
#pragma once

#include "FontFixtures.h"

#include <string>
#include <utility>
#include <vector>

namespace wyr_fonts {

inline const char* const FONT_NAMES_CHECK = R"(
import re, sys, pikepdf
problems = []
args = sys.argv[1:]
for i in range(0, len(args), 2):
    path = args[i]
    pdf = pikepdf.open(path, password=args[i + 1])
    seen = set()
    for page in pdf.pages:
        for name, font in page.Resources.get('/Font', {}).items():
            if font.objgen in seen: continue
            seen.add(font.objgen)
            where = '%s %s' % (path, name)
            base = str(font.get('/BaseFont', ''))
            if font.Subtype == '/Type0':
                cidfont = font.DescendantFonts[0]
                named = str(cidfont.BaseFont)
                wanted = named + '-' + str(font.Encoding)[1:] if cidfont.Subtype == '/CIDFontType0' else named
                if base != wanted: problems.append('%s: /BaseFont %s, CIDFont %s' % (where, base, named))
                descriptor = cidfont.get('/FontDescriptor')
            else:
                named, descriptor = base, font.get('/FontDescriptor')
            if descriptor is None: continue
            if str(descriptor.FontName) != named:
                problems.append('%s: /BaseFont %s, /FontName %s' % (where, named, descriptor.FontName))
            if '/FontFile3' in descriptor and re.match('/[A-Z]{6}[+]', named):
                problems.append('%s: the whole CFF program %s has a subset tag' % (where, named))
print('\n'.join(problems[:20]) if problems else 'ok')
)";

// "" when every font of the documents (path, password) is named as above, else the
// problems; "" also without pikepdf (the test is marked skipped then, failed in CI).
inline std::string fontNameProblems(const std::vector<std::pair<std::string, std::string>>& pdfs)
{
    if (pdfs.empty() || !wyr_test::pythonModuleAvailable("pikepdf", "python3-pikepdf")) return "";
    std::string args, report;
    for (const auto& pdf : pdfs)
        args += " " + wyr_test::shellQuote(pdf.first) + " " + wyr_test::shellQuote(pdf.second);
    const int status = python(FONT_NAMES_CHECK, args, &report);
    return status == 0 && report == "ok\n" ? "" : report;
}

} // namespace wyr_fonts
