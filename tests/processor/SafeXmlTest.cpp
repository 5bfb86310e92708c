/*
 * Tests the guarded XML reader in each of its forms: the text check and parse, file reading, the
 * host's binary block, the root start-tag scanner with its attribute decoding, and the reader of
 * chosen child attributes. Refused inputs must fail both the cheap check and the full parse, and
 * calls that could hang are run under finishWithin with a time bound. Accepted inputs are compared
 * with juce::parseXML, so the guarded reader must give the same tree the framework would. The last
 * test mutates settings-shaped documents at random and checks that the root tag found by scanning
 * bytes matches the reader's root.
 */
#include "PresetTestSupport.h"
#include "SettingsTestSupport.h"
#include "processor/SafeXml.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>

// Documents from outside go through one reader that refuses, at once, whatever would make the
// framework's reader spin, recurse without end or open files the document names.

namespace
{
using namespace vesk::test;

// Seconds given to finishWithin for each watched call, the bound within which a parse or read is
// expected to return.
constexpr double hangBoundSeconds = 10.0;

// Builds depth opening tags followed by depth closing tags, so nested (2) gives "<a><a></a></a>"
// and nested (0) gives an empty string.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

std::unique_ptr<juce::XmlElement> parseWatched (const juce::String& text)
{
    std::unique_ptr<juce::XmlElement> result;
    // Parses as a preset under the time bound. The label quotes only the first 60 characters, so
    // cases of many thousands of characters keep failure messages short. The result stays null
    // when the document is refused.
    finishWithin (hangBoundSeconds, "parsing " + text.substring (0, 60).quoted(), [&] { result = SafeXml::parse (text, SafeXml::Kind::preset); });
    return result;
}
} // namespace

TEST (SafeXml, refusesDocumentsTheFrameworksReaderCannotSurvive)
{
    // One level past maximumDepth; the next test accepts exactly maximumDepth, so the two tests
    // pin the bound from both sides.
    const auto deep = nested (SafeXml::maximumDepth + 1);

    struct Case { const char* name; juce::String text; };
    const Case cases[] {
        // The framework's reader spins on these for ever.
        { "instruction before text, shortest form", "<V><?\?>a" },
        { "instruction before text after blanks", "<V>  <?x y?> a</V>" },
        { "instruction in a preset document", "<VeskConvolver2_SETTINGS><STATE Version=\"2.4.0\"/><?pi?>text</VeskConvolver2_SETTINGS>" },
        { "instruction between children", "<a><b/><?x?><c/></a>" },
        // Declarations let a document name files and entities.
        { "document type with an external file", "<!DOCTYPE a SYSTEM \"/dev/zero\"><a>&e;</a>" },
        { "document type with entities", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>" },
        { "declaration inside an element", "<a><!ENTITY x \"y\"></a>" },
        // The framework's reader copies a value once per reference it holds.
        { "a value full of references", "<a b=\"" + juce::String::repeatedString ("&amp;", 20000) + "\"/>" },
        { "values full of references, spread over elements",
          "<a>" + juce::String::repeatedString ("<b c=\"" + juce::String::repeatedString ("&lt;x", 5000) + "\"/>", 40) + "</a>" },
        // Stack depth.
        { "nested one level too deep", deep },
        { "nested a hundred thousand deep", nested (100000) },
        // Forms the reader would read differently from this check.
        { "reference without a semicolon before markup", "<a>&x <b c=\"; <a><a>\"/></a>" },
        { "numeric reference that is no number", "<a>&#z;</a>" },
        { "attribute value without quotes", "<a b=c\"<a><a>\"></a>" },
        { "attribute without a value", "<a b><c/></a>" },
        { "markup inside a tag", "<a <!-- x --> b=\"1\"/>" },
        { "blank between '<' and the name", "< a/>" },
        // Damage.
        { "empty", "" },
        { "no element", "just text" },
        { "truncated tag", "<a b=\"1" },
        { "unterminated element", "<a><b></b>" },
        { "unterminated comment", "<a><!-- x </a>" },
        { "unterminated CDATA", "<a><![CDATA[ x </a>" },
        { "unterminated declaration", "<?xml version=\"1.0\"<a/>" },
        { "non-ASCII name", juce::String::fromUTF8 ("<a\xc3\xa9/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both entry points must refuse: the standalone check and the parse that the rest of the
        // plug-in uses.
        EXPECT_TRUE (SafeXml::check (c.text).failed());
        EXPECT_EQ (parseWatched (c.text), nullptr);
    }
}

TEST (SafeXml, readsWhatTheFrameworkWritesAndHandWrittenDocuments)
{
    PresetFixture fixture;
    // A whole preset as the default processor writes it, giving the real shape of a document the
    // reader must accept.
    const auto preset = fixture.processor->getPresetXML (false);

    juce::XmlElement escaped ("ROOT");
    // Characters that must be escaped in an attribute, plus tab, CR, LF and a multi-byte UTF-8
    // sequence, so the writer's escaping has to be read back exactly.
    escaped.setAttribute ("text", "<\"quoted\" & 'single' > \t\r\n\xe2\x82\xac");
    escaped.addTextElement ("a < b & c > d");
    escaped.createNewChildElement ("CHILD")->setAttribute ("path", "C:\\IRs\\Hall.wav");

    struct Case { const char* name; juce::String text; };
    const Case cases[] {
        { "preset document, default format", preset->toString() },
        { "preset document, single line", preset->toString (juce::XmlElement::TextFormat().singleLine()) },
        { "escaped texts", escaped.toString() },
        { "nested as deep as allowed", nested (SafeXml::maximumDepth) },
        { "comments, CDATA and references",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n<a x='1' y = \"&amp;&#65;&#x42;&nbsp;\">"
          "<!-- inside --><![CDATA[<not markup>]]>text &lt;&gt;<b/></a>trailing text is ignored" },
        { "instructions before the root", "<?xml version=\"1.0\"?><?editor hint?>\n<a/>" },
        { "end tag naming another element", "<a><b></c></a>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The check alone must accept the text; its error message is printed so a wrong refusal
        // names its reason.
        ASSERT_TRUE (SafeXml::check (c.text).wasOk()) << SafeXml::check (c.text).getErrorMessage();

        const auto expected = juce::parseXML (c.text);
        const auto parsed = parseWatched (c.text);
        ASSERT_NE (expected, nullptr);
        ASSERT_NE (parsed, nullptr);
        // With false, attribute order counts too, so the guarded reader must keep the framework's
        // attribute order as well as its values.
        EXPECT_TRUE (parsed->isEquivalentTo (expected.get(), false));
    }
}

TEST (SafeXml, readsOnlyRegularFilesOfBoundedSize)
{
    ScopedTempFolder temp;
    const auto folder = temp.get();
    const juce::XmlElement document ("SETTINGS");

    const auto plain = folder.getChildFile ("plain.mvs");
    ASSERT_TRUE (document.writeTo (plain));

    const auto utf16 = folder.getChildFile ("utf16.mvs");
    // Written as UTF-16 with a byte-order mark, so parseFile must detect the encoding rather than
    // assume UTF-8.
    ASSERT_TRUE (utf16.replaceWithText (juce::String::fromUTF8 ("<SETTINGS key=\"\xe2\x82\xac\"/>"), true, true, "\n"));

    const auto fifo = folder.getChildFile ("fifo.mvp");
    // Opening a FIFO for reading blocks until a writer appears, which is why the refusals below
    // run under the time bound.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto huge = folder.getChildFile ("huge.mvp");
    ASSERT_TRUE (huge.create());
    // A file one byte past the preset bound, made by truncate without writing data, so it can only
    // be refused from its size.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) SafeXml::maximumPresetBytes + 1), 0);

    const auto directory = folder.getChildFile ("folder.mvp");
    // A directory that carries a preset's extension.
    ASSERT_TRUE (directory.createDirectory());

    ASSERT_NE (SafeXml::parseFile (plain, SafeXml::Kind::preset), nullptr);
    const auto wide = SafeXml::parseFile (utf16, SafeXml::Kind::preset);
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getStringAttribute ("key"), juce::String::fromUTF8 ("\xe2\x82\xac"));

    for (const auto& file : { fifo, huge, directory, folder.getChildFile ("missing.mvp") })
    {
        SCOPED_TRACE (file.getFileName());
        // Each of these, including a file that does not exist, must give null and must return
        // within the bound.
        finishWithin (hangBoundSeconds, "reading " + file.getFileName(), [&] { EXPECT_EQ (SafeXml::parseFile (file, SafeXml::Kind::preset), nullptr); });
    }
}

TEST (SafeXml, readsTheFrameworksBinaryFormOnlyWhenWhole)
{
    juce::XmlElement document ("STATE_ROOT");
    document.setAttribute ("a", 1.5);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);

    // The framework's own binary form must round-trip to an equivalent element.
    const auto whole = SafeXml::parseBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (whole, nullptr);
    EXPECT_TRUE (whole->isEquivalentTo (&document, false));

    auto wrongMagic = block;
    // Flipping the lowest bit of the first byte damages the magic number at the start of the
    // header.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    auto hostileText = block;
    hostileText.setSize (8);
    hostileText.append ("<V><?\?>a", 9);
    // Keeps the 8-byte header, puts the spinning document from the first test after it, and writes
    // a length into the second 32-bit word so the header points at that text.
    static_cast<juce::uint32*> (hostileText.getData())[1] = 9;

    struct Case { const char* name; const void* data; int size; };
    // A null pointer with a non-zero size, a header with no text, a negative size, and a block cut
    // in half must all give null rather than read past the data.
    const Case cases[] { { "null", nullptr, 100 },
                         { "header only", block.getData(), 8 },
                         { "negative size", block.getData(), -1 },
                         { "truncated", block.getData(), (int) block.getSize() / 2 },
                         { "wrong magic", wrongMagic.getData(), (int) wrongMagic.getSize() },
                         { "hanging text", hostileText.getData(), (int) hostileText.getSize() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        finishWithin (hangBoundSeconds, c.name, [&] { EXPECT_EQ (SafeXml::parseBinary (c.data, c.size), nullptr); });
    }
}

// The root's start tag is found past whatever the prolog holds, and only a whole tag counts:
// each found attribute is given as its name and the characters of its value.
TEST (SafeXml, findsTheRootStartTagOnlyWhenItIsWhole)
{
    // found lists each attribute as name=raw characters; values are not decoded, which is why the
    // prolog case expects "a=&e;".
    struct Case { const char* name; juce::String text; juce::StringArray found; };
    const Case cases[] {
        { "plain", "<R a=\"1\" b='two'/>", { "a=1", "b=two" } },
        { "prolog of every kind", "<?xml version=\"1.0\"?><!-- > --><!DOCTYPE R [ <!ENTITY e \"]>\"> ]>\n<R a = \"&e;\">x</R>",
          { "a=&e;" } },
        { "values holding markup characters", "<R a=\"x>y\" b='say \"hi\"'></R>", { "a=x>y", "b=say \"hi\"" } },
        { "no attributes", "<R>", {} },
        { "cut off in a value", "<R a=\"1", {} },
        { "cut off in the tag", "<R a=\"1\"", {} },
        { "attribute without a value", "<R a/>", {} },
        { "unquoted value", "<R a=1/>", {} },
        { "declaration that never ends", "<!DOCTYPE R [ <R a=\"1\"/>", {} },
        { "no root", "just text", {} },
        // Comments and instructions end where XML ends them: "<!-->" and "<?>" close nothing.
        { "a look-alike in a comment opened at \"<!-->\"", "<!--><R decoy=\"1\"/>--><R a=\"1\"/>", { "a=1" } },
        { "a look-alike in an instruction opened at \"<?>\"", "<?><R decoy=\"1\"/>?><R a=\"1\"/>", { "a=1" } },
        { "a look-alike in a declaration's instruction", "<!DOCTYPE R [ <?x \"?> ]><R a=\"1\"/>", { "a=1" } },
        { "names beyond ASCII", juce::String::fromUTF8 ("<R\xc3\xa9 Gr\xc3\xb6\xc3\x9f" "e=\"3\">"), { juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e=3") } },
        // Whitespace is XML's, whatever the locale.
        { "a vertical tab after the name", "<R\va=\"1\"/>", {} },
        { "a form feed before a value", "<R a=\f\"1\"/>", {} },
        { "U+2003 between attributes", juce::String::fromUTF8 ("<R a=\"1\"\xe2\x80\x83 b=\"2\"/>"), {} },
    };

    // Cases named here must yield no tag; every other case must yield one.
    const std::set<juce::String> refused { "cut off in a value", "cut off in the tag", "attribute without a value",
                                           "unquoted value", "declaration that never ends", "no root",
                                           "a vertical tab after the name", "a form feed before a value", "U+2003 between attributes" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = c.text.toStdString();
        // The scanner works on raw bytes with an explicit length, not on a juce::String.
        const auto tag = SafeXml::findRootStartTag (text.data(), text.size());
        ASSERT_EQ (tag.has_value(), refused.count (c.name) == 0);

        if (! tag.has_value())
            continue;

        juce::StringArray found;

        for (const auto& attribute : tag->attributes)
            found.add (attribute.name + "=" + text.substr (attribute.valueStart, attribute.valueEnd - attribute.valueStart));

        EXPECT_EQ (found, c.found);
        // end must sit on the tag's closing "/>" or ">", which the round-trip helper below uses as
        // the place to cut.
        EXPECT_TRUE (text.compare (tag->end, 2, "/>") == 0 || text.compare (tag->end, 1, ">") == 0);
    }
}

// Each kind of document has a largest size, far above any document of ours of that kind: a larger
// one is refused with the reason, a file from its size alone.
TEST (SafeXml, documentsLargerThanTheirKindAreRefused)
{
    ScopedTempFolder temp;
    // Pads an attribute value so the document is exactly bytes long in ASCII: head is 6 characters
    // and tail 3, so documentOf (100) holds 91 x's.
    const auto documentOf = [] (juce::int64 bytes)
    {
        const juce::String head ("<R v=\""), tail ("\"/>");
        return head + juce::String::repeatedString ("x", (int) bytes - head.length() - tail.length()) + tail;
    };

    for (const auto kind : { SafeXml::Kind::settings, SafeXml::Kind::preset, SafeXml::Kind::hostState })
    {
        const auto limit = SafeXml::maximumBytes (kind);
        SCOPED_TRACE (limit);

        // A document exactly at the limit must pass and one a byte over must fail, so the limit
        // itself counts as allowed.
        const auto largest = documentOf (limit);
        const auto tooLarge = documentOf (limit + 1);
        auto why = juce::Result::ok();

        EXPECT_NE (SafeXml::parse (largest, kind, &why), nullptr);
        EXPECT_TRUE (why.wasOk());
        EXPECT_EQ (SafeXml::parse (tooLarge, kind, &why), nullptr);
        // The refusal must carry a reason through the optional Result, not only return null.
        EXPECT_TRUE (why.getErrorMessage().startsWith ("it is larger")) << why.getErrorMessage();

        const auto file = temp.get().getChildFile ("document.xml");
        ASSERT_TRUE (file.replaceWithText (largest));
        EXPECT_NE (SafeXml::parseFile (file, kind), nullptr);
        ASSERT_TRUE (file.replaceWithText (tooLarge));
        // readFileText must refuse the over-long file as well, giving its own reason.
        EXPECT_EQ (SafeXml::readFileText (file, kind, &why), std::nullopt);
        EXPECT_TRUE (why.getErrorMessage().startsWith ("it is larger")) << why.getErrorMessage();
    }

    juce::MemoryBlock state;
    // The binary form of an over-long host state must also be refused by its size.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (documentOf (SafeXml::maximumHostStateBytes + 1)), state);
    auto why = juce::Result::ok();
    EXPECT_EQ (SafeXml::parseBinary (state.getData(), (int) state.getSize(), &why), nullptr);
    EXPECT_TRUE (why.getErrorMessage().startsWith ("it is larger")) << why.getErrorMessage();
}

// The few values a listing shows are read without building the document, and read as the
// framework's reader and its look-ups give them: the first child of a name (without case), its
// first attribute of a name, references decoded.
TEST (SafeXml, readsChildAttributesAsTheFrameworkGivesThem)
{
    // Each entry names a direct child and an attribute of it; values come back in this order.
    const std::vector<SafeXml::ChildAttribute> wanted { { "ATTRIBUTES", "Tags" }, { "ATTRIBUTES", "Author" }, { "STATE", "WaveFile" } };

    struct Case { const char* name; juce::String text; };
    const Case cases[] {
        { "plain", "<R><STATE WaveFile=\"a.wav\"/><ATTRIBUTES Tags=\"t\" Author=\"me\"/></R>" },
        { "references and both quotes", "<R><STATE WaveFile='C:\\&quot;x&quot; &amp; y.wav'/><ATTRIBUTES Tags=\"&lt;&#65;&#x42;&nbsp;&gt;\" Author=\"it's\"/></R>" },
        { "names without case, first child only", "<R><attributes Tags=\"first\"/><ATTRIBUTES Tags=\"second\" Author=\"x\"/></R>" },
        { "first attribute of a name", "<R><ATTRIBUTES Tags=\"1\" Tags=\"2\"/></R>" },
        { "grandchildren do not count", "<R><X><ATTRIBUTES Tags=\"deep\"/></X><STATE/></R>" },
        { "children missing", "<R/>" },
        { "a value of many references, below the bound", "<R><ATTRIBUTES Tags=\"" + juce::String::repeatedString ("&amp;", 1000) + "\"/></R>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = juce::parseXML (c.text);
        // Read straight from the text; the expected values come from the framework's full tree.
        const auto found = SafeXml::readChildAttributes (c.text, wanted);
        ASSERT_NE (expected, nullptr);
        ASSERT_TRUE (found.has_value());

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            const juce::XmlElement* child = nullptr;

            // Reproduces the framework's look-up: the first direct child whose tag matches the
            // name ignoring case.
            for (auto* e : expected->getChildIterator())
                if (child == nullptr && e->getTagName().equalsIgnoreCase (wanted[i].child))
                    child = e;

            EXPECT_EQ (found->children.contains (wanted[i].child), child != nullptr);
            // A missing child, or a missing attribute, must read as an empty string, as
            // getStringAttribute gives it.
            EXPECT_EQ (found->values[(int) i], child != nullptr ? child->getStringAttribute (wanted[i].attribute) : juce::String());
        }
    }

    // A thousand references are read, as in the last case above; twenty thousand give no result at
    // all.
    EXPECT_EQ (SafeXml::readChildAttributes ("<R><ATTRIBUTES Tags=\"" + juce::String::repeatedString ("&amp;", 20000) + "\"/></R>", wanted),
               std::nullopt);
    // Any document-type declaration makes the whole read fail.
    EXPECT_EQ (SafeXml::readChildAttributes ("<!DOCTYPE R><R/>", wanted), std::nullopt);
}

namespace
{
/** The document in one line of printable ASCII, for a message. */
std::string printable (const std::string& bytes)
{
    std::string text;

    // Only the first 300 bytes are shown, with each non-printable byte as \x and two hex digits.
    // The uint8 cast keeps bytes above 127 from turning negative.
    for (const auto c : bytes.substr (0, 300))
        text += c >= 32 && c < 127 ? std::string (1, c) : "\\x" + juce::String::toHexString ((int) (juce::uint8) c).paddedLeft ('0', 2).toStdString();

    return text;
}

/** Where the reader takes the document: the root's start tag found in its bytes is the reader's
    root, with the same attributes in the same order, decoded to the same values; and in a
    document of one-byte units, the tag read alone (cut off where the scanner says it ends, and
    closed there) is too. */
void expectTheReadersRootWhereTheReaderTakesIt (const std::string& bytes, int& taken)
{
    // Read as a settings document, the kind whose file is changed in place by its root tag.
    const auto read = SafeXml::parse (juce::String::createStringFromData (bytes.data(), (int) bytes.size()), SafeXml::Kind::settings);

    // A mutation the reader refuses has nothing to compare against; taken counts only the
    // documents it accepted.
    if (read == nullptr)
        return;

    ++taken;
    SCOPED_TRACE (printable (bytes));
    const auto tag = SafeXml::findRootStartTag (bytes.data(), bytes.size());
    ASSERT_TRUE (tag.has_value());
    // The scanner must find the same number of attributes and the same root name as the reader.
    ASSERT_EQ ((int) tag->attributes.size(), read->getNumAttributes());
    EXPECT_EQ (SafeXml::rootName (*tag), read->getTagName());

    // Decoded values must equal the reader's in the same order, references included.
    const auto decoded = SafeXml::rootAttributes (bytes.data(), bytes.size(), *tag);
    ASSERT_EQ ((int) decoded.size(), read->getNumAttributes());

    for (int i = 0; i < read->getNumAttributes(); ++i)
    {
        EXPECT_EQ (decoded[(size_t) i].first, read->getAttributeName (i));
        EXPECT_TRUE (decoded[(size_t) i].second == read->getAttributeValue (i)) << read->getAttributeName (i);
    }

    // tag->end is a byte offset, so cutting there yields the tag alone only when each character is
    // one byte.
    if (tag->unitBytes != 1)
        return;

    // Cuts just before the closing "/>" or ">" and closes the tag as an empty root. For example,
    // "<R a=\"1\">x</R>" becomes "<R a=\"1\"/>", so the tag alone must parse to the same
    // attributes.
    const auto alone = SafeXml::parse (juce::String::createStringFromData (bytes.data(), (int) tag->end) + "/>", SafeXml::Kind::settings);
    ASSERT_NE (alone, nullptr);
    EXPECT_EQ (alone->getTagName(), read->getTagName());
    ASSERT_EQ (alone->getNumAttributes(), read->getNumAttributes());

    for (int i = 0; i < read->getNumAttributes(); ++i)
    {
        EXPECT_EQ (juce::String (tag->attributes[(size_t) i].name), read->getAttributeName (i));
        EXPECT_TRUE (alone->getAttributeValue (i) == read->getAttributeValue (i)) << read->getAttributeName (i);
    }
}
} // namespace

// The shared settings file is read, and changed in place, by its root's start tag alone. Wherever
// the reader takes a whole document, the tag is the reader's root: checked over documents mutated
// at random (bytes inserted, removed and replaced with markup, comments, instructions, references
// and whitespace of every kind) from the shapes settings files take, in UTF-8 and in UTF-16.
TEST (SafeXml, theRootStartTagIsTheReadersRootWhereverTheReaderTakesTheDocument)
{
    const std::string seeds[] {
        // As the framework writes a settings file.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<VeskConvolver2_GLOBAL_SETTINGS AskForIR2=\"1\" AutoGain=\"0\" "
        "BrowserLayout=\"&lt;TABLELAYOUT sortedCol=&quot;1&quot;/&gt;\"\n                                CustomSearchPath1=\"/my/irs\"/>\n",
        // As another product may write the shared file, with look-alikes of its root.
        "<?xml version=\"1.0\"?>\r\n<!-- <MERROWVALE_GLOBAL_SETTINGS old=\"1\"/> -->\r\n<?editor <MERROWVALE_GLOBAL_SETTINGS pi=\"1\"/> ?>\r\n"
        "<MERROWVALE_GLOBAL_SETTINGS Zoom='2' MV-LHMouse=\"0\" Other-Place=\"Caf\xc3\xa9 &amp; &#x41;&#66;\">\r\n"
        "  <OTHER_PRODUCT Theme=\"dark\"><![CDATA[<x/>]]><!-- c --></OTHER_PRODUCT>\r\n  text &lt; more\r\n</MERROWVALE_GLOBAL_SETTINGS>\r\n",
        // Written by hand.
        "<R a = 'x>y' b=\"say 'hi'\"\tc\r\n=\n\"&quot;&apos;&lt;&gt;&nbsp;&AMP;\"><c d=\"1\"/></R>",
    };

    // Fragments that shift how the document is read: markup openers and closers, degenerate
    // comment and instruction openers, a look-alike root, XML and non-XML whitespace, a lone UTF-8
    // lead byte and a NUL.
    const std::string pieces[] {
        "<", ">", "/", "!", "?", "-", "=", "\"", "'", "&", ";", "#", "x", "[", "]", " ", "\t", "\r", "\n", "\v", "\f",
        "\xe2\x80\x83", "\xc2\xa0", "\xc3", std::string (1, '\0'), "<!--", "-->", "<!-->", "<?", "?>", "<?>", "<!DOCTYPE R [", "]>",
        "<![CDATA[", "]]>", "/>", "</", "&amp;", "&#x41;", "&#0;", "<MERROWVALE_GLOBAL_SETTINGS q=\"1\"/>",
    };

    // A fixed seed makes every run mutate the same documents, so a failure can be reproduced.
    juce::Random random (6961);
    auto taken = 0;

    for (const auto& seed : seeds)
    {
        // 4000 mutations for each of three seeds, each read in two encodings: 24000 documents in
        // all.
        for (int n = 0; n < 4000; ++n)
        {
            auto bytes = seed;

            for (auto changes = 1 + random.nextInt (3); changes > 0; --changes)
            {
                // at may equal the size, so an insertion can land at the end; an erase there
                // removes nothing.
                const auto at = (size_t) random.nextInt ((int) bytes.size() + 1);
                const auto& piece = pieces[(size_t) random.nextInt ((int) std::size (pieces))];
                const auto kind = random.nextInt (3);

                if (kind == 0)
                    bytes.insert (at, piece);
                else if (kind == 1)
                    bytes.erase (at, (size_t) (1 + random.nextInt (3)));
                else
                    bytes.replace (at, std::min (piece.size(), bytes.size() - at), piece);
            }

            // The same document in UTF-16 too, either order.
            expectTheReadersRootWhereTheReaderTakesIt (bytes, taken);
            expectTheReadersRootWhereTheReaderTakesIt (vesk::test::utf16 (bytes.c_str(), n % 2 == 0), taken);

            // Stops at the first failing document, so one bad mutation does not flood the output
            // with thousands of repeated failures.
            if (HasFailure())
                return;
        }
    }

    // Most mutations break the document, so this floor ensures that enough accepted documents were
    // actually compared for the test to mean something.
    EXPECT_GT (taken, 6000) << "too few documents taken to compare";
}
