// JPEG in memory: what encodeJpeg writes (read back by ImageMagick), what JpegDecoder
// makes of good and of damaged files, and how libjpeg's messages are reported.
#include "Enhancements/JPEG/JpegMemory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wyr_test::shellQuote;

// A page of w x h pixels with edges and gradients in every component.
std::vector<unsigned char> samplesOf(int w, int h, int components)
{
    std::vector<unsigned char> s(static_cast<size_t>(w) * h * components);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                s[(static_cast<size_t>(y) * w + x) * components + c]
                    = static_cast<unsigned char>(((x / 7 + y / 5) % 2 != 0 ? 200 : 30) + (x + c * y) % 40);
    return s;
}

std::string jpegOf(int w, int h, int components)
{
    std::string out;
    EXPECT_TRUE(encodeJpeg(samplesOf(w, h, components).data(), w, h, components, 90, out));
    return out;
}

const unsigned char* bytesOf(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

JpegMessages quietStrict()
{
    JpegMessages m;
    m.warningsFail = true;
    m.toStandardError = false;
    return m;
}

} // namespace

TEST(JpegMemory, CodedLayersDecodeAsImageMagickDecodesThem)
{
    WYR_REQUIRE_TOOL("convert");
    wyr_test::TempDir dir;
    struct Case {
        int width, height, components;
        const char* magickFormat;
    };
    for (const Case& c : {Case{61, 47, 1, "gray"}, Case{64, 48, 3, "rgb"}, Case{1, 1, 3, "rgb"}}) {
        SCOPED_TRACE(c.magickFormat + std::to_string(c.width));
        const std::string file = jpegOf(c.width, c.height, c.components);
        ASSERT_GT(file.size(), 2u);
        EXPECT_EQ(file.substr(0, 2), "\xFF\xD8");
        EXPECT_EQ(file.substr(file.size() - 2), "\xFF\xD9");

        JpegDecoder decoder(bytesOf(file), file.size());
        JpegHeader header;
        ASSERT_TRUE(decoder.readHeader(header));
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.components, c.components);
        EXPECT_EQ(header.colourSpace, c.components);
        ASSERT_EQ(decoder.outputComponents(), c.components);
        std::string ours(static_cast<size_t>(c.width) * c.height * c.components, '\0');
        ASSERT_TRUE(decoder.decode(reinterpret_cast<unsigned char*>(&ours[0])));
        EXPECT_EQ(decoder.failure(), "");

        const std::string path = dir.file("layer.jpg");
        wyr_test::writeFile(path, file);
        std::string theirs;
        ASSERT_EQ(
            wyr_test::run("convert " + shellQuote(path) + " -depth 8 " + c.magickFormat + ":-", &theirs), 0);
        EXPECT_TRUE(theirs == ours) << "ImageMagick decodes the file to other samples";
    }
}

TEST(JpegMemory, DamagedFilesFailWithLibjpegsMessage)
{
    const std::string good = jpegOf(64, 48, 3);
    // Up to the end of the start-of-scan segment (FF DA and its length field).
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::string headerOnly = good.substr(0,
        scan + 2 + (static_cast<unsigned char>(good[scan + 2]) << 8)
            + static_cast<unsigned char>(good[scan + 3]));
    struct Case {
        const char* name;
        std::string bytes;
        bool strict;
        bool headerReads;
        bool decodes;
        const char* message; // libjpeg's text of the failure, "" when none
    };
    const Case cases[] = {
        {"empty", "", true, false, false, "Empty input file"},
        {"not a JPEG", "hello, world", true, false, false, "Not a JPEG file: starts with 0x68 0x65"},
        {"header only", headerOnly, true, true, false, "Premature end of JPEG file"},
        {"cut in the data, strict", good.substr(0, good.size() / 2), true, true, false,
            "Premature end of JPEG file"},
        // Without warningsFail libjpeg patches a cut stream with grey rows and goes on.
        {"cut in the data, lenient", good.substr(0, good.size() / 2), false, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegMessages messages = quietStrict();
        messages.warningsFail = c.strict;
        testing::internal::CaptureStderr();
        JpegDecoder decoder(bytesOf(c.bytes), c.bytes.size(), messages);
        JpegHeader header;
        const bool headerRead = decoder.readHeader(header);
        std::vector<unsigned char> pixels(64 * 48 * 3);
        const bool decoded = headerRead && decoder.decode(pixels.data());
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(headerRead, c.headerReads);
        EXPECT_EQ(decoded, c.decodes);
        EXPECT_EQ(decoder.failure(), c.message);
        EXPECT_EQ(printed, "") << "a quiet decoder wrote to standard error";
    }

    // With toStandardError the message goes out as libjpeg's standard manager writes it.
    JpegMessages loud;
    testing::internal::CaptureStderr();
    JpegDecoder decoder(bytesOf(cases[1].bytes), cases[1].bytes.size(), loud);
    JpegHeader header;
    EXPECT_FALSE(decoder.readHeader(header));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not a JPEG file: starts with 0x68 0x65\n");
}

TEST(JpegMemory, EachDecoderComesBackToItsOwnStep)
{
    // One decoder failing while another is half way must leave the other whole: each
    // finds its way back through its own object, not through shared state.
    const std::string good = jpegOf(40, 30, 1);
    const std::string bad = "\xFF\xD8 not a JPEG";
    JpegDecoder first(bytesOf(good), good.size(), quietStrict());
    JpegHeader header;
    ASSERT_TRUE(first.readHeader(header));
    JpegDecoder second(bytesOf(bad), bad.size(), quietStrict());
    EXPECT_FALSE(second.readHeader(header));
    std::vector<unsigned char> pixels(40 * 30);
    EXPECT_TRUE(first.decode(pixels.data()));
    EXPECT_EQ(first.failure(), "");
    EXPECT_NE(second.failure(), "");
}

TEST(JpegMemory, RefusedLayersLeaveTheOutputAsItWas)
{
    const std::vector<unsigned char> samples = samplesOf(8, 8, 3);
    struct Case {
        const char* name;
        int width, height, components;
    };
    for (const Case& c :
        {Case{"no width", 0, 8, 3}, Case{"no height", 8, 0, 3}, Case{"two components", 4, 8, 2}}) {
        SCOPED_TRACE(c.name);
        std::string out = "earlier";
        std::string failure;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(
            encodeJpeg(samples.data(), c.width, c.height, c.components, 30, out, &failure, quietStrict()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(out, "earlier");
        EXPECT_NE(failure, "");
    }
}
