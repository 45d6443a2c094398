// ICC profiles: header checks, the colour-space component table, and the profile
// stream of the output intent, decoded by zlib and by qpdf.
#include "Metadata/ICCprof.h"
#include "Metadata/PdfICC.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "MetadataTestPdf.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A profile as ICC.1 lays out its header: size (big-endian) at 0, version at 8,
// device class at 12, data colour space at 16, PCS at 20, "acsp" at 36, then a
// tag table with no tags and extra bytes to make the size.
std::vector<unsigned char> makeProfile(const char* space, size_t size = 200)
{
    std::vector<unsigned char> p(size, 0);
    auto put = [&](size_t at, const char* four) {
        for (int i = 0; i < 4 && at + i < size; ++i)
            p[at + i] = static_cast<unsigned char>(four[i]);
    };
    for (int i = 0; i < 4 && i < static_cast<int>(size); ++i)
        p[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
    if (size > 8) p[8] = 2;
    put(12, "mntr");
    put(16, space);
    put(20, "XYZ ");
    put(36, "acsp");
    for (size_t i = 132; i < size; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    return p;
}

std::string bytesOf(const std::vector<unsigned char>& v)
{
    return std::string(v.begin(), v.end());
}

std::string message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* e) {
        return e;
    } catch (const std::string& e) {
        return e;
    }
    return "(no exception)";
}

// The serialised stream cut into its dictionary and its data.
struct Written {
    std::string dictionary, data;
};

Written write(const PdfStream& stream)
{
    std::string out;
    stream.producePdfCharacterSequence(&out, nullptr);
    Written w;
    size_t start = out.find("stream\n");
    size_t end = out.rfind("\nendstream");
    if (start == std::string::npos || end == std::string::npos || end < start) return w;
    w.dictionary = out.substr(0, start);
    w.data = out.substr(start + 7, end - start - 7);
    return w;
}

std::string inflate(const std::string& data, size_t expected)
{
    std::string out(expected + 16, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
            data.size())
        != Z_OK)
        return "(inflate failed)";
    out.resize(length);
    return out;
}

// Checks the stream of profile with qpdf: the file passes --check and the decoded
// data of the profile object equals the profile.
void checkWithQpdf(const PdfICC& icc, const std::vector<unsigned char>& profile)
{
    std::string streamText;
    icc.producePdfCharacterSequence(&streamText, nullptr);
    wyr_test::TempDir dir;
    std::string path = dir.file("icc.pdf");
    // The page uses the profile stream (object 4) as an /ICCBased colour space.
    wyr_test::writeFile(
        path, metadata_test::onePagePdf("", "/ColorSpace<</CS0[/ICCBased 4 0 R]>>", {streamText}));
    std::string out;
    EXPECT_EQ(wyr_test::run("qpdf --check " + wyr_test::shellQuote(path), &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    std::string decoded = dir.file("decoded.bin");
    ASSERT_EQ(wyr_test::run("qpdf --show-object=4 --filtered-stream-data " + wyr_test::shellQuote(path)
                      + " > " + wyr_test::shellQuote(decoded),
                  &out),
        0)
        << out;
    EXPECT_TRUE(wyr_test::readFile(decoded) == bytesOf(profile))
        << "qpdf decodes the profile stream differently";
}

} // namespace

TEST(ICCprof, ComponentCountComesFromTheColourSpaceSignature)
{
    struct Case {
        const char* space;
        int components;
    } cases[] = {
        {"GRAY", 1},
        {"RGB ", 3},
        {"CMYK", 4},
        {"Lab ", 3},
        {"XYZ ", 3},
        {"2CLR", 2},
        {"FCLR", 15},
        {"rgb ", 0},
        {"RGB\0", 0},
        {"????", 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = makeProfile(c.space);
        std::unique_ptr<ICCprof> profile(ICCprof::Gen(bytes));
        EXPECT_EQ(profile->NumComponents(), c.components) << c.space;
        std::vector<unsigned char> data = {1, 2, 3}; // replaced, not appended to
        profile->getData(data);
        EXPECT_TRUE(data == bytes) << c.space;
    }
    // Exactly the 128 bytes of a header are enough.
    std::unique_ptr<ICCprof> header(ICCprof::Gen(makeProfile("RGB ", 128)));
    EXPECT_EQ(header->NumComponents(), 3);
    EXPECT_EQ(ICCprof::cstags.size(), 25u);
}

TEST(ICCprof, RefusesShortBuffersAndMissingSignature)
{
    std::vector<unsigned char> badSignature = makeProfile("RGB ");
    badSignature[39] = 'P';
    std::vector<unsigned char> cases[] = {
        makeProfile("RGB ", 127),
        makeProfile("RGB ", 40),
        {},
        badSignature,
    };
    for (const auto& bytes : cases) {
        EXPECT_EQ(message([&] { delete ICCprof::Gen(bytes); }), "ICCprof::Gen ::: Invalid ICC header")
            << bytes.size() << " bytes";
    }
}

TEST(ICCprof, PathFormReadsTheWholeFileAndRefusesBadFiles)
{
    wyr_test::TempDir dir;
    std::vector<unsigned char> good = makeProfile("CMYK", 5000);
    wyr_test::writeFile(dir.file("good.icc"), bytesOf(good));
    const std::string goodPath = dir.file("good.icc");
    std::unique_ptr<ICCprof> profile(ICCprof::Gen(std::wstring(goodPath.begin(), goodPath.end())));
    EXPECT_EQ(profile->NumComponents(), 4);
    std::vector<unsigned char> data;
    profile->getData(data);
    EXPECT_TRUE(data == good);

    std::vector<unsigned char> badSignature = makeProfile("RGB ");
    badSignature[36] = 'A';
    const std::string unread = "ICCprof::Gen ::: cannot read the ICC profile " + dir.file("");
    ASSERT_EQ(mkdir(dir.file("folder.icc").c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::string content; // file not written when name is "missing" or "folder.icc"
        std::string error;
    } cases[] = {
        {"missing", "", unread + "missing: No such file or directory"},
        {"folder.icc", "", unread + "folder.icc: not a regular file"},
        {"empty.icc", "", "ICCprof::Gen ::: Invalid ICC header"},
        {"39.icc", bytesOf(makeProfile("RGB ", 39)), "ICCprof::Gen ::: Invalid ICC header"},
        {"bad.icc", bytesOf(badSignature), "ICCprof::Gen ::: Invalid ICC header"},
        // A valid signature but fewer than 128 bytes: refused by the bytes check.
        {"127.icc", bytesOf(makeProfile("RGB ", 127)), "ICCprof::Gen ::: Invalid ICC header"},
        {"40.icc", bytesOf(makeProfile("RGB ", 40)), "ICCprof::Gen ::: Invalid ICC header"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        if (std::string(c.name) != "missing" && std::string(c.name) != "folder.icc")
            wyr_test::writeFile(path, c.content);
        EXPECT_EQ(message([&] { delete ICCprof::Gen(std::wstring(path.begin(), path.end())); }), c.error)
            << c.name;
    }
}

TEST(PdfICC, StreamCarriesNTheAlternateSpaceAndTheCompressedProfile)
{
    struct Case {
        const char* space;
        int components;
        const char* alternate;
    } cases[] = {{"GRAY", 1, "/DeviceGray"}, {"RGB ", 3, "/DeviceRGB"}, {"CMYK", 4, "/DeviceCMYK"}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = makeProfile(c.space, 3000);
        std::unique_ptr<ICCprof> profile(ICCprof::Gen(bytes));
        PdfICC icc(profile.get());
        profile.reset(); // the stream keeps its own copy

        PdfElem* alternate = icc.Find(PdfIdentifier::ALTERNATE1);
        ASSERT_NE(alternate, nullptr) << c.space;
        EXPECT_EQ(alternate->producePdfCharacterSequence(), c.alternate);
        PdfNumber* n = dynamic_cast<PdfNumber*>(icc.Find(PdfIdentifier::N));
        ASSERT_NE(n, nullptr) << c.space;
        EXPECT_EQ(n->IntValue(), c.components);

        Written w = write(icc);
        EXPECT_EQ(w.dictionary,
            std::string("<</ALTERNATE") + c.alternate + "/N " + std::to_string(c.components) + "/Length "
                + std::to_string(w.data.size()) + "/Filter/FlateDecode>>");
        EXPECT_TRUE(inflate(w.data, bytes.size()) == bytesOf(bytes)) << c.space;

        // As the engine embeds it: without the alternate entry.
        icc.Remove(PdfIdentifier::ALTERNATE1);
        delete alternate;
        if (wyr_test::readerAvailable("qpdf")) checkWithQpdf(icc, bytes);
    }
}

TEST(PdfICC, RefusesOtherComponentCounts)
{
    for (const char* space : {"2CLR", "5CLR", "FCLR", "abcd"}) {
        std::unique_ptr<ICCprof> profile(ICCprof::Gen(makeProfile(space)));
        EXPECT_EQ(
            message([&] { PdfICC icc(profile.get()); }), "PdfICC::PdfICC ::: Error while reading ICC profile")
            << space;
    }
}

// Profiles installed on this machine: sRGB of icc-profiles-free, and its gray
// profile and ghostscript's CMYK profile when present.
TEST(PdfICC, InstalledProfilesRoundTrip)
{
    struct Case {
        const char* path;
        int components;
    } cases[] = {
        {"/usr/share/color/icc/sRGB.icc", 3},
        {"/usr/share/color/icc/Gray.icc", 1},
        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 4},
    };
    if (!wyr_test::fileExists(cases[0].path)) GTEST_SKIP() << "icc-profiles-free is not installed";
    for (const Case& c : cases) {
        if (!wyr_test::fileExists(c.path)) continue;
        std::string file = wyr_test::readFile(c.path);
        std::string path = c.path;
        std::unique_ptr<ICCprof> profile(ICCprof::Gen(std::wstring(path.begin(), path.end())));
        EXPECT_EQ(profile->NumComponents(), c.components) << c.path;
        PdfICC icc(profile.get());
        Written w = write(icc);
        EXPECT_TRUE(inflate(w.data, file.size()) == file) << c.path;
        PdfElem* alternate = icc.Find(PdfIdentifier::ALTERNATE1);
        icc.Remove(PdfIdentifier::ALTERNATE1);
        delete alternate;
        if (wyr_test::readerAvailable("qpdf"))
            checkWithQpdf(icc, std::vector<unsigned char>(file.begin(), file.end()));
    }
}
