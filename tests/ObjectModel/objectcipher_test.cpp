// Strings and streams reach the document's cipher through PdfDocumentContext and
// ObjectCipher alone: a stand-in document and cipher show what the values hand the
// cipher and how the sizes it states become /Length, with no engine at all.
#include "ObjectModel/ObjectCipher.h"
#include "ObjectModel/PdfDocumentContext.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes "[" + the bytes + "]" + padding to the size it states: size + 3.
class BracketCipher : public ObjectCipher {
public:
    size_t encryptedSize(size_t size) const override { return size + 3; }
    void encryptAppend(const unsigned char* data, size_t size, std::string* out) override
    {
        seen.emplace_back(reinterpret_cast<const char*>(data), size);
        out->append("[");
        out->append(reinterpret_cast<const char*>(data), size);
        out->append("]#");
    }
    std::vector<std::string> seen;
};

class StandInDocument : public PdfDocumentContext {
public:
    ObjectCipher* getObjectCipher() override { return encrypted ? &cipher : nullptr; }
    PdfEngineRef* AddToBody(PdfElem*) override { return nullptr; }
    PdfRef* AddToBody(PdfElem*, PdfRef* ref) override { return ref; }
    PdfEngineRef* getPdfIndirectReference() override { return nullptr; }
    PdfElem* getPdfObject(int) override { return nullptr; }
    std::string_view getSourceStreamBytes(const PdfEngineStream*) override { return "SRC"; }
    int getPDFXConformance() override { return 0; }
    int getReadPageCount() override { return 0; }
    PdfFrame* getReadPage(int) override { return nullptr; }

    BracketCipher cipher;
    bool encrypted = true;
};

} // namespace

using model_test::written;

TEST(ObjectCipherSeam, StringsAndStreamsWriteWhatTheCipherGives)
{
    StandInDocument doc;
    PdfStr str(std::string("a(b"));
    EXPECT_EQ(written(str, &doc), "([a\\(b]#)");
    str.SetHexWriting(true);
    EXPECT_EQ(written(str, &doc), "<5b6128625d23>");

    PdfStream stream(std::string("xyz"));
    EXPECT_EQ(written(stream, &doc), "<</Length 6>>stream\n[xyz]#\nendstream");
    // The stored /Length is not changed by writing.
    EXPECT_EQ(written(stream), "<</Length 3>>stream\nxyz\nendstream");

    // A stream read from a file: its source bytes, /Length the size written.
    PdfEngineStream read(&doc, 0);
    read.setLength(3);
    EXPECT_EQ(written(read, &doc), "<</Length 6>>stream\n[SRC]#\nendstream");
    EXPECT_EQ(doc.cipher.seen, (std::vector<std::string>{"a(b", "a(b", "xyz", "SRC"}));

    doc.encrypted = false;
    EXPECT_EQ(written(read, &doc), "<</Length 3>>stream\nSRC\nendstream");
}

TEST(ObjectCipherSeam, CryptFilterAndEmptyStreams)
{
    StandInDocument doc;
    PdfStream crypt(std::string("meta"));
    crypt.Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CRYPT));
    EXPECT_EQ(written(crypt, &doc), "<</Length 4/Filter/Crypt>>stream\nmeta\nendstream");
    // An empty stream still goes through the cipher.
    PdfStream empty(std::string(""));
    EXPECT_EQ(written(empty, &doc), "<</Length 3>>stream\n[]#\nendstream");
    EXPECT_EQ(doc.cipher.seen, (std::vector<std::string>{""}));
}
