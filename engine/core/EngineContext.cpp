#include "engine/core/EngineContext.h"

#include "engine/wire/Packet.h"

namespace engine {

namespace {

// IUserManager over the engine's list: every call takes the records' lock
// for its own duration, and records go out as copies.
class UserListView final : public platform::RefCounted<IUserManager> {
 public:
  explicit UserListView(SharedRecords& records) : records_(records) {}

  void AddUser(const common::TUserInRoomInfo& user) override {
    records_.write([&](EngineRecords& r) { r.users.AddUser(user); });
  }
  std::optional<common::TUserInRoomInfo> FindUserByID(uint32_t user_id) const override {
    return records_.find_user(user_id);
  }
  void DeleteByID(uint32_t user_id) override {
    records_.write([&](EngineRecords& r) { r.users.DeleteByID(user_id); });
  }
  void DeleteAll() override {
    records_.write([](EngineRecords& r) { r.users.DeleteAll(); });
  }
  int32_t GetUserCount() const override {
    return records_.read([](const EngineRecords& r) { return r.users.GetUserCount(); });
  }
  std::vector<common::TUserInRoomInfo> GetUserList() const override { return records_.snapshot_users(); }
  bool CheckUserState(uint32_t user_id, common::TUserStateType state) const override {
    return records_.read([&](const EngineRecords& r) { return r.users.CheckUserState(user_id, state); });
  }
  bool CheckUserState(const common::TUserInRoomInfo& user, common::TUserStateType state) const override {
    return TUserManager::CheckUserState(&user, state);
  }
  void SetUserState(uint32_t user_id, common::TUserStateType state, bool value) override {
    records_.write([&](EngineRecords& r) { r.users.SetUserState(user_id, state, value); });
  }
  void SetUserState(common::TUserInRoomInfo& user, common::TUserStateType state, bool value) override {
    TUserManager::SetUserState(&user, state, value);
  }

 private:
  SharedRecords& records_;
};

}  // namespace

std::optional<common::TUserInRoomInfo> SharedRecords::find_user(uint32_t user_id) const {
  return read([&](const EngineRecords& r) -> std::optional<common::TUserInRoomInfo> {
    const common::TUserInRoomInfo* user = r.users.FindUserByID(user_id);
    if (user == nullptr) return std::nullopt;
    return *user;
  });
}

std::vector<common::TUserInRoomInfo> SharedRecords::snapshot_users() const {
  return read([](const EngineRecords& r) { return r.users.Snapshot(); });
}

void SharedRecords::clear_users() {
  write([](EngineRecords& r) { r.users.DeleteAll(); });
}

EngineContext::EngineContext(const platform::Clock& clock) : clock_(clock), pool_(kBlockSize) {
  users.store(platform::make_ref<UserListView>(records));
}

bool EngineContext::send_packet(IClientSocket* socket, std::span<const uint8_t> body, uint32_t room_id) {
  if (socket == nullptr) return false;
  const auto total = static_cast<uint32_t>(body.size() + wire::kHeaderSize);
  auto* block = static_cast<uint8_t*>(pool_.GetMemBlock(total));
  if (block == nullptr) return false;
  struct Return {
    transport::BlockPool& pool;
    void* block;
    ~Return() { pool.DecRef(block); }
  } give_back{pool_, block};
  const auto length = wire::PacketBuilder::build(std::span<uint8_t>(block, total), body, room_id);
  if (!length) return false;
  return socket->SendData(block, *length);
}

bool EngineContext::send_room(std::span<const uint8_t> body, uint32_t room_id) {
  auto socket = room_socket.load();
  return send_packet(socket.get(), body, room_id);
}

bool EngineContext::send_im(std::span<const uint8_t> body, uint32_t room_id) {
  auto socket = im_socket.load();
  return send_packet(socket.get(), body, room_id);
}

}  // namespace engine
