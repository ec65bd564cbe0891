// Splits the input into an operation, its numbers and every text slot, builds
// the fragment and checks that it keeps the structure it has with harmless
// texts and that its pseudo links decode to the values put in.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "tests/engine/html/Scenarios.h"

namespace {

using html_test::Inputs;
using html_test::Operation;
using html_test::Slot;

// Pairs of bytes as UTF-16 units (little-endian), so every unit, lone
// surrogates included, can occur.
std::u16string Units(const std::string& bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

[[noreturn]] void Fail(const Operation& op, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", op.name.c_str(), what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const auto& ops = html_test::Operations();
  const Operation& op = ops[fdp.ConsumeIntegralInRange<std::size_t>(0, ops.size() - 1)];
  Inputs in;
  in.sender_level = fdp.ConsumeIntegral<std::uint8_t>();
  in.receiver_level = fdp.ConsumeIntegral<std::uint8_t>();
  in.special = fdp.ConsumeIntegral<std::uint8_t>();
  in.mng = fdp.ConsumeIntegral<std::uint8_t>();
  in.font_size = fdp.ConsumeIntegral<std::uint8_t>();
  in.font_color = fdp.ConsumeIntegral<std::int32_t>();
  in.bold = fdp.ConsumeBool();
  in.italic = fdp.ConsumeBool();
  in.underline = fdp.ConsumeBool();
  in.relay_id = fdp.ConsumeIntegral<std::int32_t>();
  in.room_ip = fdp.ConsumeIntegral<std::uint32_t>();
  in.room_port = fdp.ConsumeIntegral<std::uint16_t>();
  in.money = fdp.ConsumeIntegral<std::int64_t>();
  in.public_id = fdp.ConsumeBool();
  in.private_id = fdp.ConsumeBool();
  for (auto& text : in.text) text = Units(fdp.ConsumeRandomLengthString(96));
  // An empty level name would select the standard list.
  if (in[Slot::LevelName].empty()) in[Slot::LevelName].push_back(u'a');

  Inputs reference = in;
  reference.text.fill(u"a");
  const html::SafeHtml got = html_test::Build(op, in);
  const html::SafeHtml want = html_test::Build(op, reference);
  if (got.empty() != want.empty()) Fail(op, "one of the fragments is empty");
  if (got.empty()) return 0;
  const std::string problem = html_test::CheckStructure(op, in, got, want);
  if (!problem.empty()) Fail(op, problem);
  return 0;
}
