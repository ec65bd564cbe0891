// Scripts for the fake service written as JSON, so that a manual run of
// `fakeservice` (and later a local demo service) needs no compiled test.
//
// {
//   "limit_ms": 30000,
//   "roles": {
//     "balancer": { "by_command": { "286": [ steps ] } },
//     "im":       { "in_order": [ [ steps ], [ steps ] ] },
//     "room:live": { "in_order": [ { "name": "login", "steps": [ steps ] } ] },
//     "room:silent": {}
//   }
// }
//
// Steps: {"expect": 5, "limit_ms": 5000, "size": 284, "fields": [["u32", 4, 1001]]},
//        {"expect_close": true}, {"send": BODY, "after_ms": 0, "pieces": 1, "room_id": 0},
//        {"close": true}, {"delay_ms": 100}.
// BODY:  {"cmd": 287, "size": 22, "fields": [["ip", 4, "127.0.0.1"], ["port", 8, "port:im"]]}
//        or {"builder": "im_proxy_ans", "args": {"first": {"ip": "127.0.0.1", "port": "port:im"}}}.
// Field types: u8 u16 u32 i32 i64 f64 ip port text16 text32 text8 textz, and
// ["utf16", offset, units, "text"]. A number may be written "port:ROLE".
#pragma once

#include "tests/peer/Body.h"
#include "tests/peer/FakeService.h"
#include "tests/peer/Records.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace fakepeer {

using PortOf = std::function<uint16_t(const std::string& role)>;

// The shared records from the same JSON form the builders' "args" use
// (field names as in Records.h; a number may be "port:ROLE").
HallUser hall_user_from_json(const nlohmann::json& j, const PortOf& port_of);
RoomUser room_user_from_json(const nlohmann::json& j, const PortOf& port_of);
RoomInfo room_info_from_json(const nlohmann::json& j, const PortOf& port_of);
FontStyle font_from_json(const nlohmann::json& j, const PortOf& port_of);

nlohmann::json load_script_file(const std::filesystem::path& file);
// Role names the document declares.
std::vector<std::string> script_roles(const nlohmann::json& doc);
Body body_from_json(const nlohmann::json& j, const PortOf& port_of);
Script script_from_json(const nlohmann::json& j, const PortOf& port_of, const std::string& fallback_name);
// Installs every script of the document on roles that already exist.
void install_scripts(FakeService& service, const nlohmann::json& doc, const PortOf& port_of);
Millis script_limit(const nlohmann::json& doc);

}  // namespace fakepeer
