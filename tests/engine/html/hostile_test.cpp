// Every hostile text in every text slot of every operation: the fragment keeps
// the structure it has with a harmless text, shows the text as given, and its
// pseudo links give back the values put in.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/engine/html/HtmlProbe.h"
#include "tests/engine/html/Scenarios.h"

namespace html_test {
namespace {

const std::vector<std::u16string>& HostileStrings() {
  static const std::vector<std::u16string> strings{
      u"<img src=x onerror=alert(1)>",
      u"\"><script>x</script>",
      u"' onmouseover='x",
      u"&lt;b&gt;",
      u"/",
      u"#",
      u"?",
      u"%",
      u"%2F",
      u"\\",
      u"`",
      u"a\r\nb",
      u"\u202Eabc",
      WithUnit(u"x", 0xD800, u"y"),
      u"http://param/AskMic/1/1/666",
      u"<<<<<<<<<<<<<<<<<<<<<",  // 21 units
      u"\"'&\"'&\"'&\"'&\"'&\"'&\"",
  };
  return strings;
}

// A private-use character that no template contains: where it shows, the
// slot's text shows.
constexpr char16_t kMarker[] = u"\uE000";

std::u16string ReplaceAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::u16string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

struct Case {
  const Operation* op;
  Slot slot;
  std::size_t string_index;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Operation& op : Operations()) {
    for (Slot slot : op.slots) {
      for (std::size_t i = 0; i < HostileStrings().size(); ++i) cases.push_back({&op, slot, i});
    }
  }
  return cases;
}

// (a), (b) and (c) for one operation, slot and hostile text.
void CheckHostile(const Operation& op, Slot slot, const std::u16string& hostile) {
  Inputs reference;
  Inputs attacked;
  attacked[slot] = hostile;
  const html::SafeHtml want = Build(op, reference);
  const html::SafeHtml got = Build(op, attacked);
  ASSERT_FALSE(want.empty());
  ASSERT_FALSE(got.empty());

  // (a) and (c)
  const std::string problem = CheckStructure(op, attacked, got, want);
  EXPECT_TRUE(problem.empty()) << problem;

  // (b) The shown text is the reference's with the slot's text in place. The
  // font name is filtered and never shown.
  if (slot == Slot::FontName) return;
  Inputs marked;
  marked[slot] = kMarker;
  const Parsed marked_text = ParseFragment(Build(op, marked).str());
  const Parsed got_text = ParseFragment(got.str());
  const std::u16string expected =
      ReplaceAll(platform::from_utf8(marked_text.text), kMarker, Shown(slot, hostile));
  EXPECT_EQ(got_text.text, platform::to_utf8(expected));
}

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, KeepsStructureTextAndLinks) {
  const Case& c = GetParam();
  CheckHostile(*c.op, c.slot, HostileStrings()[c.string_index]);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name =
      info.param.op->name + "_" + SlotName(info.param.slot) + "_" + std::to_string(info.param.string_index);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Hostile, ::testing::ValuesIn(AllCases()), CaseName);

// The economy operations: one test per operation, looping over its slots and
// the hostile texts.
class HostileEconomy : public ::testing::TestWithParam<const Operation*> {};

TEST_P(HostileEconomy, KeepsStructureTextAndLinks) {
  const Operation& op = *GetParam();
  for (Slot slot : op.slots) {
    for (const std::u16string& hostile : HostileStrings()) {
      SCOPED_TRACE(std::string(SlotName(slot)) + " <- " + platform::to_utf8(hostile));
      CheckHostile(op, slot, hostile);
    }
  }
}

std::vector<const Operation*> EconomyPointers() {
  std::vector<const Operation*> out;
  for (const Operation& op : EconomyOperations()) out.push_back(&op);
  return out;
}

std::string OperationName(const ::testing::TestParamInfo<const Operation*>& info) {
  std::string name = info.param->name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileEconomy, ::testing::ValuesIn(EconomyPointers()), OperationName);

}  // namespace
}  // namespace html_test
