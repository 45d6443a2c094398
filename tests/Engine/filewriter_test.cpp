// PdfFileWriter: objects go out through the buffer, and large stream data around
// it, straight from the stream; either way the file holds exactly the objects'
// serialisation at the offsets recorded. A write cut short fails the file.
#include "Engine/PdfFileWriter.h"

#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfStream.h"
#include "Security/PdfCryptoSecurity.h"
#include "TestSupport.h"

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

using wyr_test::TempDir;

struct ClearAndDelete {
    void operator()(PdfEngine* engine) const
    {
        engine->Clear();
        delete engine;
    }
};
using EnginePtr = std::unique_ptr<PdfEngine, ClearAndDelete>;

// An engine whose objects are encrypted with RC4 128-bit.
EnginePtr rc4Engine()
{
    EnginePtr engine(new PdfEngine(""));
    std::vector<unsigned char> user = {'u'};
    std::vector<unsigned char> owner = {'o'};
    EXPECT_EQ(engine->SetEncryption(3, user, owner, std::string("u"), std::string("o")), 0);
    return engine;
}

std::string imageData(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

} // namespace

TEST(PdfFileWriter, LargeStreamDataGoesAroundTheBufferByteForByte)
{
    TempDir dir;
    const size_t B = PdfFileWriter::BUFFER_SIZE;
    EnginePtr rc4 = rc4Engine();
    for (PdfEngine* context : {static_cast<PdfEngine*>(nullptr), rc4.get()}) {
        for (const size_t filler : {size_t(0), size_t(500), B - 5}) {
            for (const size_t size : {size_t(0), size_t(1), B - 30, B, B + 1, 3 * B + 7}) {
                SCOPED_TRACE(::testing::Message() << (context ? "encrypted" : "plain") << ", " << filler
                                                  << " bytes buffered, " << size << " bytes of data");
                const std::string path = dir.file("out.pdf");
                PdfFileWriter writer;
                ASSERT_TRUE(writer.open(path));
                writer.writeHeader('7');
                writer.writeRaw(std::string(filler, '%'));
                PdfStream image(imageData(size));
                image.Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
                PdfNumber after(42);

                std::string expected = "%PDF-1.7\n%\xE0\xE0\xE0\xE0\n" + std::string(filler, '%');
                const uint64_t imageOffset = expected.size();
                if (context != nullptr) context->getEncryption()->setHashKey(5, 0);
                expected += "5\n 0 obj\n";
                image.producePdfCharacterSequence(&expected, context);
                expected += "\nendobj\n";
                const uint64_t afterOffset = expected.size();
                expected += "6 0 obj\n42\nendobj\n";

                if (context != nullptr) context->getEncryption()->setHashKey(5, 0);
                writer.writeIndirectObject(image, 5, PdfFileWriter::ObjectHeader::NumberOnOwnLine, context);
                writer.writeIndirectObject(after, 6, PdfFileWriter::ObjectHeader::OneLine, context);
                EXPECT_EQ(writer.bytesWritten(), expected.size());
                writer.close();
                ASSERT_FALSE(writer.failed());
                EXPECT_TRUE(wyr_test::readFile(path) == expected);
                EXPECT_EQ(writer.offsets().at(5), imageOffset);
                EXPECT_EQ(writer.offsets().at(6), afterOffset);
            }
        }
    }
}

// The file size limit cuts the write of a large image short: the file is dropped,
// never left holding part of its data.
TEST(PdfFileWriter, WriteCutShortFailsTheFile)
{
    TempDir dir;
    const std::string path = dir.file("cut.pdf");
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 300000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    PdfFileWriter writer;
    const bool opened = writer.open(path);
    writer.writeHeader('7');
    PdfStream image(imageData(1000000));
    writer.writeIndirectObject(image, 3, PdfFileWriter::ObjectHeader::OneLine, nullptr);
    const bool goodAfterImage = writer.good();
    writer.close();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(goodAfterImage);
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(wyr_test::fileExists(path));
}
