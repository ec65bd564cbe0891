/*
 * Pins the command table and the lookups built on it: find_command, name, is_handled and is_sent.
 * Totals are checked over all rows, then chosen rows in detail, then ids that have no row.
 */
#include "engine/wire/Commands.h"

#include <gtest/gtest.h>

#include <set>

using namespace wire;

TEST(Commands, TableShape) {
  EXPECT_EQ(kCommandCount, 138u);
  // Sets drop duplicates, so a repeated id or name would leave fewer than 138 entries.
  std::set<std::uint32_t> ids;
  std::set<std::string_view> names;
  std::size_t handled = 0, sent = 0;
  for (const auto& row : kCommands) {
    EXPECT_GE(row.id, 1u);
    EXPECT_LE(row.id, 287u);
    ids.insert(row.id);
    names.insert(row.name);
    EXPECT_EQ(name(row.id), row.name);
    // Each true adds 1. The totals overlap, since a command can be both handled and sent: 93 + 58
    // is more than 138.
    handled += is_handled(row.id);
    sent += is_sent(row.id);
  }
  EXPECT_EQ(ids.size(), 138u);
  EXPECT_EQ(names.size(), 138u);
  EXPECT_EQ(handled, 93u);
  EXPECT_EQ(sent, 58u);
}

TEST(Commands, Rows) {
  struct Case {
    std::uint32_t id;
    std::string_view name;
    bool handled;
    bool sent;
    Connection connection;
  };
  const Case cases[] = {
      {1, "CMD_SYSTEM_MSG", true, false, Connection::IM},
      {5, "CMD_LOGIN_IM", false, true, Connection::IM},
      {62, "CMD_LOGIN_ROOM", false, true, Connection::Room},
      {166, "CMD_CHAT_MESSAGE", true, true, Connection::Room},
      {242, "CMD_WELCOME_MESSAGE", true, true, Connection::Room},
      {254, "CMD_EXCHANGE_PROXY", false, true, Connection::Both},
      {273, "CMD_BIND_QQ", false, true, Connection::IM},
      {287, "CMD_GET_IM_PROXY_ANS", true, false, Connection::IM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const CommandInfo* row = find_command(c.id);
    // Stops the test before a null row is dereferenced below.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, c.name);
    EXPECT_EQ(is_handled(c.id), c.handled);
    EXPECT_EQ(is_sent(c.id), c.sent);
    EXPECT_EQ(row->connection, c.connection);
  }
  EXPECT_EQ(find_command(166)->direction, Direction::Both);
  EXPECT_EQ(find_command(242)->direction, Direction::Both);
  EXPECT_EQ(CMD_CHAT_MESSAGE, 166u);
  EXPECT_EQ(CMD_LOGIN_IM_ANS, 6u);
}

TEST(Commands, UnknownIds) {
  // 0 and 288 lie just outside the range 1 to 287, while 12, 24 and 53 are gaps inside it, so a
  // range test alone would not be enough.
  const std::uint32_t unknown[] = {0, 12, 24, 53, 288, 289, 1000, 0xFFFFFFFFu};
  for (std::uint32_t id : unknown) {
    SCOPED_TRACE(id);
    EXPECT_EQ(find_command(id), nullptr);
    EXPECT_FALSE(is_handled(id));
    EXPECT_FALSE(is_sent(id));
    EXPECT_TRUE(name(id).empty());
  }
}
