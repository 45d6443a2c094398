// Streams: serialisation, Flate compression, /Filter chains, /Length ownership,
// encryption of strings and streams, and streams copied from a read file.
#include "Engine/PdfEngine.h"
#include "ObjectModel/PdfArr.h"
#include "ObjectModel/PdfEngineStream.h"
#include "ObjectModel/PdfIdentifier.h"
#include "ObjectModel/PdfLiteral.h"
#include "ObjectModel/PdfNilRef.h"
#include "ObjectModel/PdfNumber.h"
#include "ObjectModel/PdfRef.h"
#include "ObjectModel/PdfStr.h"
#include "ObjectModel/PdfStream.h"
#include "Security/PdfCryptoSecurity.h"

#include "ObjectModelFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace model_test;

std::string hexOf(const std::string& s)
{
    std::string out;
    for (char c : s)
        PdfStr::appendHex(&out, c);
    return out;
}

// The bytes between "stream\n" and "\nendstream", and the dictionary before them.
struct Parts {
    std::string dictionary;
    std::string data;
};

Parts split(const std::string& text)
{
    Parts p;
    size_t start = text.find("stream\n");
    size_t end = text.rfind("\nendstream");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    EXPECT_EQ(end + 10, text.size());
    if (start == std::string::npos || end == std::string::npos) return p;
    p.dictionary = text.substr(0, start);
    p.data = text.substr(start + 7, end - start - 7);
    return p;
}

TEST(Streams, PlainSerialisation)
{
    PdfStream s("abc");
    EXPECT_EQ(s.getType(), PdfElem::ELEM_STREAM);
    EXPECT_TRUE(s.isStream());
    EXPECT_EQ(s.getRawLength(), 3);
    EXPECT_EQ(written(s), "<</Length 3>>stream\nabc\nendstream");
    std::string dictionary;
    s.superToPdf(&dictionary, nullptr);
    EXPECT_EQ(dictionary, "<</Length 3>>");
    std::string content;
    s.writeContent(&content);
    EXPECT_EQ(content, "abc");
    EXPECT_EQ(s.producePdfCharacterSequence(), "Stream");
    s.Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
    EXPECT_EQ(s.producePdfCharacterSequence(), "Stream of type: /XObject");

    PdfStream empty;
    EXPECT_EQ(written(empty), "<<>>stream\n\nendstream");
    EXPECT_EQ(PdfStream::STARTSTREAM, "stream\n");
    EXPECT_EQ(PdfStream::ENDSTREAM, "\nendstream");
    EXPECT_EQ(PdfStream::SIZESTREAM, 17);

    // A stream inside a dictionary or an array gets its blank.
    PdfArr arr(new PdfIdentifier(PdfIdentifier::TYPE));
    arr.Ins(new PdfStream("x"));
    EXPECT_EQ(written(arr), "[/Type <</Length 1>>stream\nx\nendstream]");
}

TEST(Streams, ZipOfEmptyDataIsTheEightByteZlibStream)
{
    PdfStream s("");
    s.zip();
    std::string text = written(s);
    Parts p = split(text);
    EXPECT_EQ(p.dictionary, "<</Length 8/Filter/FlateDecode>>");
    EXPECT_EQ(hexOf(p.data), "789c030000000001");
}

TEST(Streams, ZipKeyOrderAndIdempotence)
{
    std::string data(2000, 'q');
    PdfStream s(data);
    s.Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
    s.Ins(PdfIdentifier::SUBTYPE, new PdfIdentifier(PdfIdentifier::IMAGE));
    s.zip();
    std::string once = written(s);
    EXPECT_EQ(once.rfind("<</Type/XObject/Subtype/Image/Length ", 0), 0u) << once;
    EXPECT_NE(once.find("/Filter/FlateDecode>>stream\n"), std::string::npos);
    s.zip();
    EXPECT_EQ(written(s), once);
    EXPECT_EQ(s.getRawLength(), 2000);
    Parts p = split(once);
    EXPECT_LT(p.data.size(), 100u);
    EXPECT_EQ(once.find("/Length " + std::to_string(p.data.size()) + "/"), once.find("/Length "));
}

TEST(Streams, ZipWithExistingFilters)
{
    // Already Flate: left alone, flag clear.
    for (int form = 0; form < 2; ++form) {
        PdfStream s("raw");
        if (form == 0)
            s.Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::FLATEDECODE));
        else
            s.Ins(PdfIdentifier::FILTER, new PdfArr(new PdfIdentifier("FlateDecode", true)));
        std::string before = written(s);
        s.zip();
        EXPECT_EQ(written(s), before);
    }
    // Another filter: /FlateDecode goes first, in the old key's place.
    PdfStream hex("616263>");
    hex.Ins(PdfIdentifier::FILTER, new PdfIdentifier("ASCIIHexDecode", true));
    hex.Ins(PdfIdentifier::TYPE, new PdfIdentifier("X", true));
    hex.zip();
    std::string text = written(hex);
    EXPECT_EQ(text.find("<</Filter[/FlateDecode/ASCIIHexDecode]/Type/X/Length "), 0u) << text;

    PdfStream chain("x");
    PdfArr* filters = new PdfArr(new PdfIdentifier("ASCII85Decode", true));
    filters->Ins(new PdfIdentifier("RunLengthDecode", true));
    chain.Ins(PdfIdentifier::FILTER, filters);
    chain.zip();
    EXPECT_EQ(written(chain).find("/Filter[/FlateDecode/ASCII85Decode/RunLengthDecode]"), 2u);

    // A null filter counts as none; the null element is replaced and freed.
    PdfStream nullFilter("x");
    nullFilter.Ins(PdfIdentifier::FILTER, new PdfNilRef());
    nullFilter.zip();
    EXPECT_EQ(split(written(nullFilter)).dictionary.substr(0, 28), "<</Filter/FlateDecode/Length");

    // Anything else is refused and changes nothing.
    PdfStream bad("x");
    bad.Ins(PdfIdentifier::FILTER, new PdfNumber(3));
    std::string before = written(bad);
    try {
        bad.zip();
        ADD_FAILURE() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, "PdfStream::zip ::: compression error:filter should be a name or array");
    }
    EXPECT_EQ(written(bad), before);
}

TEST(Streams, ReplacedLengthIsFreed)
{
    int deaths = 0;
    {
        PdfStream s;
        s.Ins(PdfIdentifier::LENGTH, new Probe(99, &deaths));
        s.zip();
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(split(written(s)).dictionary, "<</Length 8/Filter/FlateDecode>>");
    }
    EXPECT_EQ(deaths, 1);
}

TEST(Streams, KeptDataIsNotCompressed)
{
    PdfEngine engine("");
    PdfStream s("kept", &engine);
    PdfElem* length = s.Find(PdfIdentifier::LENGTH);
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(length->isIndirect());
    s.zip();
    EXPECT_EQ(s.Find(PdfIdentifier::FILTER), nullptr);
    EXPECT_EQ(s.Find(PdfIdentifier::LENGTH), length);
}

// The engine keeps its objects and handler until Clear.
struct ClearAndDelete {
    void operator()(PdfEngine* engine) const
    {
        engine->Clear();
        delete engine;
    }
};
typedef std::unique_ptr<PdfEngine, ClearAndDelete> EnginePtr;

// An engine whose documents are encrypted with the given mode.
EnginePtr encryptingEngine(int mode)
{
    EnginePtr engine(new PdfEngine(""));
    std::vector<unsigned char> user = {'u'};
    std::vector<unsigned char> owner = {'o'};
    EXPECT_EQ(engine->SetEncryption(mode, user, owner, std::string("u"), std::string("o")), 0);
    EXPECT_NE(engine->getEncryption(), nullptr);
    if (engine->getEncryption() != nullptr) engine->getEncryption()->setHashKey(7, 0);
    return engine;
}

TEST(Streams, EncryptedLengthIsTheLengthWritten)
{
    struct Case {
        int mode;
        size_t plain;
        size_t written;
    } cases[] = {
        {3, 100, 100},
        {4, 100, 128},
        {5, 100, 128},
        {3, 0, 0},
        {4, 0, 32},
        {5, 0, 32},
        {4, 16, 48},
        {4, 15, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " plain " << c.plain);
        EnginePtr engine = encryptingEngine(c.mode);
        PdfStream s(std::string(c.plain, 'd'));
        Parts p = split(written(s, engine.get()));
        EXPECT_EQ(p.dictionary, "<</Length " + std::to_string(c.written) + ">>");
        EXPECT_EQ(p.data.size(), c.written);
        if (c.plain > 0) {
            EXPECT_NE(p.data, std::string(c.plain, 'd'));
        }
        // The stored /Length is unchanged.
        EXPECT_EQ(s.Find(PdfIdentifier::LENGTH)->getContent(), std::to_string(c.plain));
    }
    // A /Length that disagrees with the data: the written one states the bytes.
    EnginePtr rc4 = encryptingEngine(3);
    PdfStream wrong;
    wrong.Ins(PdfIdentifier::LENGTH, new PdfNumber(5));
    wrong.setContent(std::string(40, 'z'));
    Parts p = split(written(wrong, rc4.get()));
    EXPECT_EQ(p.dictionary, "<</Length 40>>");
    EXPECT_EQ(p.data.size(), 40u);
}

TEST(Streams, CryptFilterIsWrittenInClear)
{
    EnginePtr engine = encryptingEngine(4);
    for (int form = 0; form < 2; ++form) {
        PdfStream s("<x:xmpmeta/>");
        if (form == 0)
            s.Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CRYPT));
        else
            s.Ins(PdfIdentifier::FILTER, new PdfArr(new PdfIdentifier(PdfIdentifier::CRYPT)));
        Parts p = split(written(s, engine.get()));
        EXPECT_EQ(p.data, "<x:xmpmeta/>");
        EXPECT_EQ(p.dictionary.find("/Length 12"), 2u);
    }
    // /Crypt elsewhere in the chain does not exempt the stream.
    PdfStream later("abc");
    PdfArr* chain = new PdfArr(new PdfIdentifier(PdfIdentifier::FLATEDECODE));
    chain->Ins(new PdfIdentifier(PdfIdentifier::CRYPT));
    later.Ins(PdfIdentifier::FILTER, chain);
    EXPECT_EQ(split(written(later, engine.get())).data.size(), 32u);
}

// The head a writer uses to pass large data on without copying it: the dictionary
// and "stream\n", then the data as it stands and ENDSTREAM, make exactly the
// stream's own serialisation. There is none when a cipher applies to the data, nor
// for a stream read from a file (its bytes lie in the source).
TEST(Streams, HeadOfPlainDataThenTheDataMakeTheStream)
{
    EnginePtr plainEngine(new PdfEngine(""));
    EnginePtr rc4 = encryptingEngine(3);
    struct Case {
        const char* name;
        PdfDocumentContext* engine;
        bool cryptFilter;
        bool head;
    } cases[] = {
        {"no engine", nullptr, false, true},
        {"engine without encryption", plainEngine.get(), false, true},
        {"encrypted", rc4.get(), false, false},
        {"encrypted, /Crypt filter", rc4.get(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(70000, 'j');
        data[0] = '\xff';
        PdfStream s(std::move(data));
        s.Ins(PdfIdentifier::TYPE, new PdfIdentifier(PdfIdentifier::XOBJECT));
        if (c.cryptFilter) s.Ins(PdfIdentifier::FILTER, new PdfIdentifier(PdfIdentifier::CRYPT));
        const std::string whole = written(s, c.engine);
        std::string out = "before";
        const std::string* plain = s.writeHeadOfPlainData(&out, c.engine);
        EXPECT_EQ(plain != nullptr, c.head);
        if (plain == nullptr) {
            EXPECT_EQ(out, "before");
            continue;
        }
        EXPECT_EQ(out + *plain + PdfStream::ENDSTREAM, "before" + whole);
    }
    EnginePtr reader(new PdfEngine(""));
    PdfEngineStream read(reader.get(), std::string("bytes"));
    std::string out;
    EXPECT_EQ(read.writeHeadOfPlainData(&out, nullptr), nullptr);
    EXPECT_EQ(out, "");
}

// A stream made from moved data holds it as it was, and hands its storage back.
TEST(Streams, MovedDataAndItsStorageHandedBack)
{
    std::string data(100000, 'm');
    const char* storage = data.data();
    PdfStream s(std::move(data));
    EXPECT_EQ(s.getRawLength(), 100000);
    EXPECT_EQ(s.Find(PdfIdentifier::LENGTH)->getContent(), "100000");
    std::string back;
    s.takeData(back);
    EXPECT_EQ(back.data(), storage);
    EXPECT_EQ(back, std::string(100000, 'm'));
}

TEST(Strings, EncryptedUnderTheObjectKey)
{
    EnginePtr engine = encryptingEngine(3);
    PdfStr s("secret");
    std::string encrypted = written(s, engine.get());
    EXPECT_NE(encrypted, "(secret)");
    // RC4 keeps the length; the cipher restarts for every string.
    std::vector<unsigned char> expected;
    engine->getEncryption()->encryptByteArray(
        std::vector<unsigned char>{'s', 'e', 'c', 'r', 'e', 't'}, expected);
    EXPECT_EQ(encrypted, PdfStr::EscStr(std::string(expected.begin(), expected.end())));
    s.SetHexWriting(true);
    EXPECT_EQ(written(s, engine.get()), "<" + hexOf(std::string(expected.begin(), expected.end())) + ">");
    // Literals never pass through the handler.
    EXPECT_EQ(written(PdfLiteral("(secret)"), engine.get()), "(secret)");
    // AES: IV and padded block.
    EnginePtr aes = encryptingEngine(4);
    PdfStr t("secret");
    t.SetHexWriting(true);
    EXPECT_EQ(written(t, aes.get()).size(), 2u + 2 * 32);
}

TEST(EngineStreams, BytesOfTheirOwn)
{
    PdfEngine engine("");
    PdfEngineStream s(&engine, std::string("abc"));
    EXPECT_EQ(s.getOffset(), -1);
    EXPECT_EQ(s.getLength(), 3);
    EXPECT_EQ(s.getBytes(), "abc");
    EXPECT_EQ(s.getReader(), &engine);
    EXPECT_EQ(written(s, &engine), "<</Length 3>>stream\nabc\nendstream");
    s.setObjNum(12, 1);
    EXPECT_EQ(s.getObjNum(), 12);
    EXPECT_EQ(s.getObjGen(), 1);
    EXPECT_THROW(written(s, nullptr), const char*);

    EnginePtr aes = encryptingEngine(4);
    PdfEngineStream e(aes.get(), std::string("abc"));
    Parts p = split(written(e, aes.get()));
    EXPECT_EQ(p.dictionary, "<</Length 32>>");
    EXPECT_EQ(p.data.size(), 32u);
    // The written size stays as /Length.
    EXPECT_EQ(e.Find(PdfIdentifier::LENGTH)->getContent(), "32");
}

TEST(EngineStreams, EmptyStreams)
{
    PdfEngine engine("");
    PdfEngineStream s(&engine, 0);
    EXPECT_EQ(written(s, &engine), "<</Length 0>>stream\n\nendstream");
    // Under AES an empty stream is the IV and one padded block.
    EnginePtr aes = encryptingEngine(4);
    PdfEngineStream e(aes.get(), 0);
    Parts p = split(written(e, aes.get()));
    EXPECT_EQ(p.dictionary, "<</Length 32>>");
    EXPECT_EQ(p.data.size(), 32u);
}

TEST(EngineStreams, ReadFromTheSourceBytes)
{
    std::string file = "1 0 obj <</Length 5>>stream\nHELLO\nendstream endobj";
    PdfEngine engine(file);
    PdfEngineStream s(&engine, static_cast<int>(file.find("HELLO")));
    s.setLength(5);
    EXPECT_EQ(written(s, &engine), "<</Length 5>>stream\nHELLO\nendstream");
}

TEST(EngineStreams, CopiesShareValuesWithoutDoubleFree)
{
    int deaths = 0;
    PdfEngine engine("");
    {
        auto* source = new PdfEngineStream(&engine, std::string("abcd"));
        source->Ins(PdfIdentifier::TYPE, new PdfIdentifier("XObject", true));
        source->Ins(PdfIdentifier::WIDTH, new Probe(4, &deaths));
        source->setObjNum(9, 0);
        auto* copy = new PdfEngineStream(source, nullptr);
        EXPECT_EQ(copy->getBytes(), "abcd");
        EXPECT_EQ(copy->getLength(), 4);
        EXPECT_EQ(copy->getObjNum(), 9);
        EXPECT_EQ(copy->getOffset(), -1);
        EXPECT_EQ(copy->Find(PdfIdentifier::WIDTH), source->Find(PdfIdentifier::WIDTH));
        EXPECT_EQ(written(*copy, &engine), "<</Length 4/Type/XObject/Width 4>>stream\nabcd\nendstream");

        PdfFrame* other = new PdfFrame();
        other->Ins(PdfIdentifier::HEIGHT, new Probe(5, &deaths));
        auto* withDictionary = new PdfEngineStream(source, other, &engine);
        EXPECT_EQ(withDictionary->Find(PdfIdentifier::WIDTH), nullptr);
        EXPECT_NE(withDictionary->Find(PdfIdentifier::HEIGHT), nullptr);

        // Deleted in any order; a shared value dies with its last holder. Writing
        // the copy replaced its /Length: the shared source value stays alive.
        delete source;
        EXPECT_EQ(deaths, 0);
        delete other;
        EXPECT_EQ(deaths, 0);
        delete withDictionary;
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(written(*copy, &engine), "<</Length 4/Type/XObject/Width 4>>stream\nabcd\nendstream");
        delete copy;
    }
    EXPECT_EQ(deaths, 2);

    int lengthDeaths = 0;
    PdfEngineStream lengths(&engine, 0);
    lengths.Ins(PdfIdentifier::LENGTH, new Probe(1, &lengthDeaths));
    lengths.setLength(2);
    EXPECT_EQ(lengthDeaths, 1);
}

} // namespace
