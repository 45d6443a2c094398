// A minimal one-page PDF built around objects the metadata tests supply, so that
// real readers (qpdf, poppler, pikepdf) can read what the library serialised.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace metadata_test {

// Objects 1 (catalog) and 2 (page tree) and 3 (an empty page) come first;
// catalogExtra is appended inside the catalog dictionary; extra objects follow as
// numbers 4, 5, ...; the cross-reference table is computed here.
inline std::string onePagePdf(
    const std::string& catalogExtra, const std::string& pageResources, const std::vector<std::string>& extra)
{
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R" + catalogExtra + ">>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/Resources<<" + pageResources + ">>>>",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string pdf = "%PDF-1.7\n%\xE0\xE0\xE0\xE0\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace metadata_test
