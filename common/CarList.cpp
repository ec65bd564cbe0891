#include "common/CarList.h"

#include <filesystem>
#include <optional>
#include <pugixml.hpp>

#include "common/AtomicFile.h"
#include "common/Endpoints.h"
#include "common/XmlHelper.h"
#include "platform/Text.h"

namespace common {

namespace {

constexpr std::uint8_t kCarPictureEndpoint = 6;

std::optional<std::int32_t> attr_int(pugi::xml_node n, const char* name) {
  return TXmlHelper::ParseInt32(platform::from_utf8(n.attribute(name).value()));
}

}  // namespace

TCarManager::TCarManager() : FCarList(std::make_shared<const TCarList>()) {}

void TCarManager::LoadCarList(std::u16string_view AXMLFile) {
  try {
    const std::optional<std::string> text =
        ReadWholeFile(std::filesystem::path(platform::to_utf8(AXMLFile) + "CarList.xml"));
    if (!text) return;
    pugi::xml_document doc;
    if (!TXmlHelper::ParseInto(doc, *text)) return;
    auto list = std::make_shared<TCarList>();
    for (pugi::xml_node n : doc.document_element().children()) {
      if (n.type() != pugi::node_element) continue;
      const std::optional<std::int32_t> id = attr_int(n, "CarID");
      const std::optional<std::int32_t> price = attr_int(n, "CarPrice");
      const std::optional<std::int32_t> time = attr_int(n, "ShowTime");
      if (!id || !price || !time) break;
      TCarInfo car;
      car.CarID = *id;
      car.CarPrice = static_cast<std::uint32_t>(*price);
      car.CarName = platform::from_utf8(n.attribute("CarName").value());
      car.CarTime = static_cast<std::uint16_t>(*time);  // kept in 16 bits
      list->ByID.emplace(car.CarID, list->Cars.size());
      list->Cars.push_back(std::move(car));
    }
    std::lock_guard lock(FLock);
    FCarList = std::move(list);
  } catch (const std::exception&) {
  }
}

std::shared_ptr<const TCarList> TCarManager::CarList() const {
  std::lock_guard lock(FLock);
  return FCarList;
}

std::u16string TCarManager::GetCarName(std::int32_t ACarID) const {
  const std::shared_ptr<const TCarList> list = CarList();
  const auto it = list->ByID.find(ACarID);
  return it == list->ByID.end() ? std::u16string() : list->Cars[it->second].CarName;
}

std::u16string TCarManager::GetCarURL(std::int32_t ACarID) {
  return GetWebURL(kCarPictureEndpoint) + platform::from_utf8(std::to_string(ACarID)) + u"_s.gif";
}

}  // namespace common
