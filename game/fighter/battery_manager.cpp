#include "game/fighter/battery_manager.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/ui/ui_factory.hpp"

namespace game {

namespace fs = std::filesystem;

namespace {

constexpr float kHigh = 0.75f, kMedium = 0.4f, kLow = 0.15f;

// The first line of a small sysfs file, without its line end; empty when unreadable.
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

float SysfsBattery::Level() const {
    std::error_code error;
    std::vector<fs::path> supplies;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error))
        supplies.push_back(it->path());
    std::sort(supplies.begin(), supplies.end());
    for (const fs::path& supply : supplies) {
        if (ReadLine(supply / "type") != "Battery") continue;
        if (ReadLine(supply / "scope") == "Device") continue;
        std::string text = ReadLine(supply / "capacity");
        int percent = -1;
        auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), percent);
        if (parsed != std::errc() || end != text.data() + text.size() || percent < 0 ||
            percent > 100)
            continue;
        return static_cast<float>(percent) / 100.f;
    }
    return kUnknown;
}

void BatteryManager::Start() {
    if (!source || source->Level() < 0) return;
    ShowLevel();
    InvokeRepeating("ShowLevel", kCheckEvery, kCheckEvery, [this] { ShowLevel(); });
}

void BatteryManager::ShowLevel() {
    float level = source->Level();
    if (level < 0 || !battery) return;
    battery->sprite = PictureFor(level);
    battery->color = engine::Color::White();
}

const std::string& BatteryManager::PictureFor(float level) const {
    if (level >= kHigh) return HighBattery;
    if (level >= kMedium) return MediumBattery;
    if (level >= kLow) return LowBattery;
    return VeryLowBattery;
}

BatteryManager& BatteryManager::Create(engine::RectTransform& canvas) {
    engine::Image& icon = engine::ui::CreateImage(canvas, "Battery", "", {0, -14}, {34, 17});
    icon.rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    icon.rect().SetAnchoredPosition({0, -14});
    icon.color = engine::Color::Clear();  // shown once a level is known
    icon.raycastTarget = false;
    auto& manager = icon.object().AddComponent<BatteryManager>();
    manager.battery = &icon;
    manager.HighBattery = "HUD/Battery_High";
    manager.MediumBattery = "HUD/Battery_Medium";
    manager.LowBattery = "HUD/Battery_Low";
    manager.VeryLowBattery = "HUD/Battery_VeryLow";
    return manager;
}

}  // namespace game
