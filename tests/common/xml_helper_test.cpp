#include "common/XmlHelper.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/Settings.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"
#include "tests/peer/HttpFixture.h"
#include "tests/support/ServerThread.h"

using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::string name_of(pugi::xml_node n) {
  return n.name();
}

const std::u16string kEntityCases[] = {u"&lt;",       u"&amp;", u"&amp;lt;", u"a<b & c",
                                       u"\"",         u"",      u"&",        u"&am",
                                       u"&quot;&gt;", u"<>&\"", u"&&lt;;",   u"张三 & 李四"};

// Restores the decimal separator a test changed.
class SeparatorGuard {
 public:
  SeparatorGuard() : saved_(TXmlHelper::DecimalSeparator()) {}
  ~SeparatorGuard() { TXmlHelper::SetDecimalSeparator(saved_); }

 private:
  char16_t saved_;
};

constexpr char kFixture[] = R"(<root>
  <a id="1"><b>x</b><c><b>y</b></c></a>
  <b>z</b>
  <a id="2"><b k="v&amp;amp;w">w</b></a>
</root>)";

}  // namespace

TEST(XmlEntities, DecodeIsTheExactInverseOfEncode) {
  for (const auto& v : kEntityCases) {
    EXPECT_EQ(TXmlHelper::Decode(TXmlHelper::Encode(v)), v) << platform::to_utf8(v);
  }
  struct Case {
    std::u16string_view in, encoded, decoded;
  };
  const Case cases[] = {
      {u"a<b & c", u"a&lt;b &amp; c", u"a<b & c"},
      {u"\"q\"", u"&quot;q&quot;", u"\"q\""},
      // Decoding "&amp;lt;" must not run on into "<".
      {u"&amp;lt;", u"&amp;amp;lt;", u"&amp;lt;"},
      {u"&am", u"&amp;am", u"&am"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TXmlHelper::Encode(c.in), c.encoded);
    EXPECT_EQ(TXmlHelper::Decode(c.encoded), c.decoded);
  }
  // Text that other tools wrote: any "&" not starting one of the four entities stays.
  EXPECT_EQ(TXmlHelper::Decode(u"&amp;lt;"), u"&lt;");
  EXPECT_EQ(TXmlHelper::Decode(u"&apos; & &#38; &lt"), u"&apos; & &#38; &lt");
}

TEST(XmlEntities, ValuesRoundTripThroughElementsAttributesAndFiles) {
  TempDir dir;
  TXmlHelper out;
  for (size_t i = 0; i < std::size(kEntityCases); ++i) {
    const std::u16string name = u"v" + platform::from_utf8(std::to_string(i));
    ASSERT_TRUE(out.SetChildNodeValue({}, name, kEntityCases[i]));
    ASSERT_TRUE(out.AddNodeAttribute(out.GetRootNode(), name, kEntityCases[i]));
    EXPECT_EQ(out.GetChildNodeValue(out.GetRootNode(), name), kEntityCases[i]);
  }
  ASSERT_TRUE(out.SaveToFile(dir / "values.xml"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"values.xml"});

  TXmlHelper in;
  ASSERT_TRUE(in.LoadXML(platform::from_utf8((dir / "values.xml").string()), TXmlLoadType::FromLocalFile));
  for (size_t i = 0; i < std::size(kEntityCases); ++i) {
    const std::u16string name = u"v" + platform::from_utf8(std::to_string(i));
    EXPECT_EQ(in.GetChildNodeValue(in.GetRootNode(), name, u"missing"), kEntityCases[i]) << i;
    EXPECT_EQ(in.GetAttributeValue(in.GetRootNode(), name), kEntityCases[i]) << i;
  }
}

TEST(XmlFile, StoresTheEncodedTextEscapedOnceMore) {
  TempDir dir;
  TXmlHelper h;
  ASSERT_TRUE(h.SetChildNodeValue({}, u"t", u"a<b & c"));
  ASSERT_TRUE(h.SaveToFile(dir / "t.xml"));
  EXPECT_NE(read_bytes(dir / "t.xml").find("<t>a&amp;lt;b &amp;amp; c</t>"), std::string::npos)
      << read_bytes(dir / "t.xml");
  EXPECT_EQ(h.GetChildNodeValue(h.GetRootNode(), u"t"), u"a<b & c");
}

TEST(XmlFile, MatchesTheGoldenFile) {
  TempDir dir;
  TXmlHelper h;
  h.AddNode(u"name", u"张三");
  h.AddNode(u"age", 30);
  h.AddNode(u"vip", true);
  pugi::xml_node item = h.AddNode(u"item");
  h.AddNodeAttribute(item, u"id", 7);
  h.AddNodeAttribute(item, u"title", u"a<b & \"c\"");
  h.SetChildNodeValue(item, u"note", u"x&y");
  h.AddNode(item, u"ratio", -0.25);
  h.AddNode(u"empty");
  ASSERT_TRUE(h.SaveToFile(dir / "out.xml"));
  const std::string golden = read_bytes(std::filesystem::path(CHAMBERLY_TEST_DATA) / "golden.xml");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read_bytes(dir / "out.xml"), golden);
  EXPECT_EQ(platform::to_utf8(h.GetXmlString()), golden);

  // And back.
  auto loaded = TXmlHelper::FromFile(dir / "out.xml");
  EXPECT_EQ(loaded.GetNodeValue(u"name"), u"张三");
  EXPECT_EQ(loaded.GetNodeInt32(u"age"), 30);
  EXPECT_TRUE(loaded.GetNodeBoolean(u"vip"));
  EXPECT_EQ(loaded.GetAttributeValue(loaded.GetNode(u"item"), u"title"), u"a<b & \"c\"");
  EXPECT_EQ(loaded.GetNodeDouble(u"ratio"), -0.25);
}

TEST(XmlFile, ADeclarationOfAnotherEncodingIsRewrittenAsUtf8) {
  TXmlHelper h;
  ASSERT_TRUE(
      h.LoadXML(u"<?xml version=\"1.0\" encoding=\"gb2312\"?><r><v>1</v></r>", TXmlLoadType::FromString));
  EXPECT_EQ(h.GetXmlString(), u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n\t<v>1</v>\n</r>\n");
  EXPECT_TRUE(h.SetEncoding(u"UTF-8"));
  EXPECT_FALSE(h.SetEncoding(u"gb2312"));
  EXPECT_EQ(h.GetEncoding(), u"utf-8");
}

TEST(XmlConversions, ElementAndAttributeReaders) {
  TXmlHelper h;
  ASSERT_TRUE(h.LoadXML(
      u"<root><yes> Yes </yes><one>1</one><no>no</no><blank>  </blank><n>12x</n>"
      u"<big>2147483648</big><max>2147483647</max><min>-2147483648</min><pad> 42 </pad>"
      u"<plus>+5</plus><e a1=\"1\" at=\"TRUE\" ay=\" yes\" an=\"12x\" ai=\"-3\" ad=\"2.5\"/></root>",
      TXmlLoadType::FromString));
  const pugi::xml_node root = h.GetRootNode();
  struct BoolCase {
    const char16_t* child;
    bool def;
    bool expect;
  };
  const BoolCase bools[] = {{u"yes", false, true},  {u"one", false, true},    {u"no", true, false},
                            {u"blank", true, true}, {u"blank", false, false}, {u"missing", true, true},
                            {u"n", true, false}};
  for (const auto& c : bools) {
    EXPECT_EQ(h.GetChildNodeBoolean(root, c.child, c.def), c.expect) << platform::to_utf8(c.child);
  }
  struct IntCase {
    const char16_t* child;
    int32_t expect_child;  // trimmed, default -1
    int32_t expect_node;   // untrimmed, default -1
  };
  const IntCase ints[] = {
      {u"n", -1, -1},
      {u"big", -1, -1},
      {u"max", 2147483647, 2147483647},
      {u"min", INT32_MIN, INT32_MIN},
      {u"pad", 42, -1},
      {u"plus", 5, 5},
      {u"missing", -1, -1},
      {u"blank", -1, -1},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(h.GetChildNodeInt32(root, c.child, -1), c.expect_child) << platform::to_utf8(c.child);
    EXPECT_EQ(h.GetNodeInt32(h.GetNode(c.child), -1), c.expect_node) << platform::to_utf8(c.child);
  }
  const pugi::xml_node e = h.GetNode(u"e");
  EXPECT_FALSE(h.GetAttributeBoolean(e, u"a1"));
  EXPECT_TRUE(h.GetAttributeBoolean(e, u"at"));
  EXPECT_FALSE(h.GetAttributeBoolean(e, u"ay"));
  EXPECT_FALSE(h.GetAttributeBoolean(e, u"missing"));
  EXPECT_EQ(h.GetAttributeInt32(e, u"an"), 0);
  EXPECT_EQ(h.GetAttributeInt32(e, u"ai"), -3);
  EXPECT_EQ(h.GetAttributeInt32(e, u"missing"), 0);
  // The node-name readers give the default only when the node is missing.
  EXPECT_EQ(h.GetNodeValue(u"missing", u"def"), u"def");
  // Whitespace-only text between tags is layout, not a value.
  EXPECT_EQ(h.GetNodeValue(u"blank", u"def"), u"");
  EXPECT_EQ(h.GetNodeInt32(u"missing", 9), 9);
  EXPECT_TRUE(h.GetNodeBoolean(u"missing", true));
  EXPECT_EQ(h.GetNodeValue(pugi::xml_node(), u"def"), u"");
}

TEST(XmlConversions, DoublesFollowTheDecimalSeparator) {
  SeparatorGuard guard;
  struct Case {
    char16_t separator;
    const char16_t* text;
    double expect;  // default 99 when not a number
  };
  const Case cases[] = {
      {u'.', u"1.5", 1.5},  {u'.', u"-0.25", -0.25}, {u'.', u"1,5", 99},
      {u'.', u"1e3", 1000}, {u'.', u"x", 99},        {u'.', u"inf", 99},
      {u',', u"1,5", 1.5},  {u',', u"1.5", 99},      {u',', u"", 99},
  };
  for (const auto& c : cases) {
    TXmlHelper::SetDecimalSeparator(c.separator);
    EXPECT_EQ(TXmlHelper::ParseDouble(c.text).value_or(99), c.expect) << platform::to_utf8(c.text);
  }
  TXmlHelper h;
  TXmlHelper::SetDecimalSeparator(u',');
  h.SetChildNodeDouble({}, u"d", 2.75);
  EXPECT_EQ(h.GetChildNodeValue(h.GetRootNode(), u"d"), u"2,75");
  EXPECT_EQ(h.GetChildNodeDouble(h.GetRootNode(), u"d", 0), 2.75);
  EXPECT_EQ(h.GetAttributeDouble(h.GetRootNode(), u"missing"), 0.0);
  TXmlHelper::SetDecimalSeparator(u'.');
  EXPECT_EQ(h.GetChildNodeDouble(h.GetRootNode(), u"d", 7), 7);
}

TEST(XmlRoot, DefaultNamesAndTheRootItself) {
  TempDir dir;
  EXPECT_EQ(name_of(TXmlHelper().GetRootNode()), "root");
  EXPECT_EQ(name_of(TXmlHelper(u"Config").GetRootNode()), "Config");
  EXPECT_EQ(name_of(TXmlHelper::FromFile(dir / "missing.xml").GetRootNode()), "Root");
  EXPECT_EQ(name_of(TXmlHelper(nullptr, u"").GetRootNode()), "Root");
  // A wrapped document keeps its root.
  auto doc = std::make_shared<pugi::xml_document>();
  doc->append_child("Users");
  TXmlHelper wrapped(doc, u"");
  EXPECT_EQ(name_of(wrapped.GetRootNode()), "Users");
  EXPECT_EQ(wrapped.GetDocument(), doc);
  EXPECT_EQ(wrapped.GetNode(u"Users"), wrapped.GetRootNode());
  // The root is the first element, after a comment.
  TXmlHelper h;
  ASSERT_TRUE(h.LoadXML(u"<!-- note --><top><x/></top>", TXmlLoadType::FromString));
  EXPECT_EQ(name_of(h.GetRootNode()), "top");
  EXPECT_EQ(h.AddRootNode(u"other"), h.GetRootNode());
}

TEST(XmlRoot, AFileThatDoesNotParseIsAnError) {
  TempDir dir;
  write_bytes(dir / "bad.xml", "<root><open></root>");
  EXPECT_THROW(TXmlHelper::FromFile(dir / "bad.xml"), std::runtime_error);
}

TEST(XmlFind, WalksInDocumentOrder) {
  TXmlHelper h;
  ASSERT_TRUE(h.LoadXML(platform::from_utf8(kFixture), TXmlLoadType::FromString));
  const pugi::xml_node root = h.GetRootNode();
  EXPECT_EQ(h.GetNodeValue(h.GetNode(u"b")), u"x");
  EXPECT_EQ(h.GetNodeValue(h.GetNode(u"b", u"y")), u"y");
  EXPECT_EQ(h.GetNodeValue(h.FindNode(u"b", u"z")), u"z");
  EXPECT_EQ(h.GetAttributeValue(h.GetNode(u"a", u"id", u"2"), u"id"), u"2");
  EXPECT_EQ(h.GetNodeValue(h.GetNode(u"b", u"k", u"v&w")), u"w");  // the decoded attribute matches
  EXPECT_FALSE(h.GetNode(u"b", u"k", u"v&amp;w"));
  EXPECT_FALSE(h.GetNode(u"nothing"));

  // From a start node the walk covers it, its subtree and its following
  // siblings, never its parent's siblings.
  const pugi::xml_node a1 = root.child("a");
  const pugi::xml_node c = a1.child("c");
  EXPECT_EQ(h.GetNodeValue(h.FindNode(a1, u"b", u"z")), u"z");
  EXPECT_EQ(h.GetNodeValue(h.FindNode(a1.next_sibling("a"), u"b")), u"w");
  EXPECT_FALSE(h.FindNode(c, u"b", u"z"));
  EXPECT_FALSE(h.FindNode(pugi::xml_node(), u"b"));
  // A name match with a different value searches on below it.
  EXPECT_EQ(h.GetAttributeValue(h.FindNode(root, u"a", u"2", u"id"), u"id"), u"2");

  std::u16string order;
  for (const auto& o : h.GetRecursiveChildNodes(root, u"b")) order += h.GetNodeValue(o.XmlNode);
  EXPECT_EQ(order, u"xyzw");
  EXPECT_TRUE(h.GetRecursiveChildNodes(pugi::xml_node(), u"b").empty());
  EXPECT_EQ(h.GetRecursiveChildNodes(c, u"b").size(), 1u);
  EXPECT_EQ(h.GetChildNodesFromRoot(u"a").size(), 2u);
  EXPECT_EQ(h.GetChildNodesFromRoot(u"b").size(), 1u);
  EXPECT_EQ(h.GetNodeValue(h.GetFirstChildXmlNodeFromRoot(u"b")), u"z");
  EXPECT_EQ(h.GetChildNode(pugi::xml_node(), u"root"), root);
  EXPECT_FALSE(h.GetFirstChildNode(pugi::xml_node(), u"root"));
  EXPECT_EQ(h.GetFirstChildNode(a1, u"c"), c);
}

TEST(XmlFind, DeepDocumentsDoNotExhaustTheStack) {
  std::string deep;
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) deep += "<d>";
  deep += "<leaf>1</leaf>";
  for (int i = 0; i < kDepth; ++i) deep += "</d>";
  auto doc = std::make_shared<pugi::xml_document>();
  ASSERT_TRUE(TXmlHelper::ParseInto(*doc, deep));
  TXmlHelper h(doc, u"");
  EXPECT_EQ(h.GetNodeInt32(u"leaf"), 1);
  EXPECT_EQ(h.GetRecursiveChildNodes(h.GetRootNode(), u"d").size(), static_cast<size_t>(kDepth - 1));
}

TEST(XmlWrite, AddItemFindsTheDecodedValueAgain) {
  TXmlHelper h;
  const pugi::xml_node list = h.AddNode(u"list");
  const pugi::xml_node first = h.AddItem(list, u"item", u"R&D <team>");
  ASSERT_TRUE(first);
  EXPECT_EQ(h.AddItem(list, u"item", u"R&D <team>"), first);
  EXPECT_NE(h.AddItem(list, u"item", u"other"), first);
  EXPECT_EQ(h.GetRecursiveChildNodes(list, u"item").size(), 2u);
  EXPECT_FALSE(h.AddItem(pugi::xml_node(), u"item", u"x"));
}

TEST(XmlWrite, SettersAndAddersByType) {
  TXmlHelper h;
  EXPECT_FALSE(h.SetNodeValue(pugi::xml_node(), u"x"));
  EXPECT_FALSE(h.SetNodeInt32(pugi::xml_node(), 1));
  const pugi::xml_node n = h.AddNode(u"n", -7);
  EXPECT_EQ(h.GetNodeValue(n), u"-7");
  EXPECT_EQ(h.AddNode(u"n", 8), n);  // the child is found, not appended again
  EXPECT_EQ(h.GetNodeInt32(n), 8);
  const pugi::xml_node t = h.AddNode(u"t", u"keep");
  h.AddNode(u"t", u"");  // an empty text leaves the value
  EXPECT_EQ(h.GetNodeValue(t), u"keep");
  h.AddNode(u"b", false);
  EXPECT_EQ(h.GetNodeValue(u"b"), u"false");
  EXPECT_TRUE(h.SetChildNodeBoolean({}, u"b", true));
  EXPECT_EQ(h.GetNodeValue(u"b"), u"true");
  EXPECT_TRUE(h.SetChildNodeInt32({}, u"i", 5));
  EXPECT_EQ(h.GetChildNodeInt32(h.GetRootNode(), u"i", 0), 5);
  // AddNode(name) always appends.
  h.AddNode(u"dup");
  h.AddNode(u"dup");
  EXPECT_EQ(h.GetChildNodesFromRoot(u"dup").size(), 2u);
  // A value set on an element with text and CDATA replaces both.
  TXmlHelper c;
  ASSERT_TRUE(c.LoadXML(u"<r><v>a<![CDATA[<b>]]>c<k/></v></r>", TXmlLoadType::FromString));
  EXPECT_EQ(c.GetNodeValue(u"v"), u"a<b>c");
  EXPECT_TRUE(c.ModifyNodeValue(c.GetNode(u"v"), u"new"));
  EXPECT_EQ(c.GetNodeValue(u"v"), u"new");
  EXPECT_TRUE(c.GetNode(u"k"));
  EXPECT_FALSE(c.ModifyNodeValue(pugi::xml_node(), u"x"));
}

TEST(XmlWrite, AddNodeOfANodeMovesCopiesOrMergesAttributes) {
  TXmlHelper h;
  ASSERT_TRUE(h.LoadXML(u"<r><p><x a=\"1\" b=\"2\"><kid/></x></p><q><x c=\"3\"/><y/></q></r>",
                        TXmlLoadType::FromString));
  const pugi::xml_node p = h.GetNode(u"p");
  const pugi::xml_node q = h.GetNode(u"q");
  // p has an x: its attributes are replaced by q/x's, children stay.
  const pugi::xml_node merged = h.AddNode(p, q.child("x"));
  EXPECT_EQ(merged, p.child("x"));
  EXPECT_EQ(h.GetAttributeValue(merged, u"c"), u"3");
  EXPECT_FALSE(merged.attribute("a"));
  EXPECT_TRUE(merged.child("kid"));
  // No y under p: q's y moves.
  const pugi::xml_node moved = h.AddNode(p, q.child("y"));
  EXPECT_EQ(moved.parent(), p);
  EXPECT_FALSE(q.child("y"));
  // From another document: copied.
  TXmlHelper other;
  ASSERT_TRUE(other.LoadXML(u"<o><z v=\"9\"/></o>", TXmlLoadType::FromString));
  const pugi::xml_node copied = h.AddNode(pugi::xml_node(), other.GetNode(u"z"));
  EXPECT_EQ(copied.parent(), h.GetRootNode());
  EXPECT_TRUE(other.GetNode(u"z"));
  EXPECT_EQ(h.GetAttributeInt32(copied, u"v"), 9);
  // A node cannot move under itself.
  EXPECT_FALSE(h.AddNode(p.child("x"), p));
}

TEST(XmlWrite, AttributesAndDeletes) {
  TXmlHelper h;
  const pugi::xml_node n = h.AddNode(u"n");
  EXPECT_TRUE(h.AddNodeAttribute(n, u"i", 3));
  EXPECT_TRUE(h.AddNodeAttribute(n, u"d", 1.5));
  EXPECT_TRUE(h.AddNodeAttribute(n, u"b", true));
  EXPECT_TRUE(h.ModifyNodeAttributeValue(n, u"i", u"&x"));
  EXPECT_EQ(std::string(n.attribute("i").value()), "&amp;x");
  EXPECT_EQ(h.GetAttributeValue(n, u"i"), u"&x");
  EXPECT_TRUE(h.GetAttributeBoolean(n, u"b"));
  EXPECT_FALSE(h.AddNodeAttribute(pugi::xml_node(), u"i", 1));
  EXPECT_TRUE(h.DeleteNodeAttribute(n, u"i"));
  EXPECT_FALSE(h.DeleteNodeAttribute(n, u"i"));
  h.SetChildNodeValue(n, u"kid", u"v");
  EXPECT_TRUE(h.DeleteChildNode(n));
  EXPECT_FALSE(n.first_child());
  EXPECT_FALSE(h.DeleteChildNode(pugi::xml_node()));
  EXPECT_TRUE(h.DeleteNode(n));
  EXPECT_FALSE(h.GetNode(u"n"));
  EXPECT_FALSE(h.DeleteNode(pugi::xml_node()));
}

TEST(XmlLoad, FailuresLeaveTheDocumentAsItWas) {
  TempDir dir;
  TXmlHelper h;
  h.SetChildNodeValue({}, u"keep", u"1");
  const std::u16string before = h.GetXmlString();
  struct Case {
    const char* name;
    std::u16string source;
    TXmlLoadType type;
    bool ok;
  };
  const Case cases[] = {
      {"missing file", platform::from_utf8((dir / "missing.xml").string()), TXmlLoadType::FromLocalFile,
       true},
      {"garbage", u"not <xml", TXmlLoadType::FromString, false},
      {"empty", u"", TXmlLoadType::FromString, false},
      {"unknown type", u"<a/>", static_cast<TXmlLoadType>(7), false},
      {"file URL refused", u"file:///etc/hostname", TXmlLoadType::FromURL, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.LoadXML(c.source, c.type), c.ok) << c.name;
    EXPECT_EQ(h.GetXmlString(), before) << c.name;
  }
  EXPECT_FALSE(h.GetLastErrorMessage().empty());
}

TEST(XmlLoad, FromUrlFetchesOverHttp) {
  httplib::Server server;
  server.Get("/list.xml", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><list><item>礼物 &amp;amp; 1</item></list>",
                    "text/xml");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  testsupport::ServerThread serving(server);
  const std::u16string base = platform::from_utf8("http://127.0.0.1:" + std::to_string(port));

  TXmlHelper h;
  const bool fetched = h.LoadXML(base + u"/list.xml", TXmlLoadType::FromURL);
  const bool missing = h.LoadXML(base + u"/nothing.xml", TXmlLoadType::FromURL);
  serving.stop();

  EXPECT_TRUE(fetched);
  EXPECT_EQ(h.GetNodeValue(u"item"), u"礼物 & 1");
  EXPECT_FALSE(missing);  // 404
  EXPECT_EQ(h.GetNodeValue(u"item"), u"礼物 & 1");
}

// The read time-out limits silence, not the transfer: a document that keeps
// arriving for longer than the time-out loads; a line that goes silent fails.
TEST(XmlLoad, FromUrlTimesOutOnSilenceOnly) {
  fakepeer::HttpFixture http;  // /trickle: 64 KiB over 3 s
  const std::u16string base = platform::from_utf8(http.base_url());
  platform::replace_settings(platform::Settings().with("Timing", "HttpReadTimeoutMs", "2000"));
  TXmlHelper slow;
  const bool trickled = slow.LoadXML(base + u"/trickle", TXmlLoadType::FromURL);
  EXPECT_TRUE(trickled) << platform::to_utf8(slow.GetLastErrorMessage());
  EXPECT_GT(slow.GetChildNodesFromRoot(u"item").size(), 1000u);

  platform::replace_settings(platform::Settings().with("Timing", "HttpReadTimeoutMs", "200"));
  TXmlHelper held;
  EXPECT_FALSE(held.LoadXML(base + u"/hold", TXmlLoadType::FromURL));
  EXPECT_NE(platform::to_utf8(held.GetLastErrorMessage()).find("no data for 200 ms"), std::string::npos)
      << platform::to_utf8(held.GetLastErrorMessage());
  EXPECT_TRUE(http.wait_not_holding(std::chrono::seconds(10)));
  platform::replace_settings(platform::Settings());
}

TEST(XmlSave, FailureReportsFalseAndLeavesNoTemporary) {
  TempDir dir;
  write_bytes(dir / "t.xml" / "inside", "x");
  TXmlHelper h;
  EXPECT_FALSE(h.SaveToFile(dir / "t.xml"));
  EXPECT_FALSE(h.GetLastErrorMessage().empty());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"t.xml"});
}
