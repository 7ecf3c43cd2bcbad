// The custom room with sample data and no servers, over the main menu:
// "Custom Demo" (a 2 vs 2 room seen by its master: three players, one guest
// ready, the stage chosen) and "Custom Demo Stages" (the mode and stage pop-up).
#include <string>

#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/lobby/custom.hpp"
#include "game/lobby/play_mode.hpp"
#include "game/menu/main_menu.hpp"
#include "game/server/library.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"

namespace game {
namespace {

struct SamplePlayer {
    const char* id;
    const char* name;
    int slot, level, rank;
    const char* character;
    int characterLevel;
    bool ready;
};

Custom& OpenRoom(engine::World& world) {
    Languages::GetLanguage loader;
    UserInfomation::UserID = "1000042";
    UserInfomation::UserName = "Kestrel";
    UserInfomation::Exp = 1500;
    UserInfomation::Rank = 650;
    Library::CurrentCharacter = Characters::Shadow;
    Library::LevelCharacter = 5;
    RoomManager::offline = true;
    MainMenu::Create(world).pingSource = [] { return 140; };
    PlayMode& play = PlayMode::Create(world);
    return Custom::Create(play);
}

void BuildRoom(engine::World& world) {
    Custom& room = OpenRoom(world);
    RoomManager::mode = Modes::_2vs2;
    room.mode = Modes::_2vs2;
    room.ShowPanel();
    room.Slots[0]->SetActive(false);
    const SamplePlayer players[] = {
        {"1000042", "Kestrel", 1, 5, 650, "Shadow", 5, false},
        {"1000077", "Nightjar", 2, 12, 1900, "SwordMaster", 7, true},
        {"1000081", "Wren", 3, 7, 240, "SwordMaster", 2, false},
    };
    for (const SamplePlayer& p : players) {
        room.IndexOfIDs[p.id] = p.slot;
        room.OnCreateSlots(p.slot, p.id, p.name, p.level, p.rank, p.slot == 1);
        if (engine::Transform* icon = room.Slots[p.slot]->transform().Find("Character/Icon"))
            if (auto* image = icon->object().GetComponent<engine::Image>()) {
                // The menu is not awake while the scene is built: the first frame here.
                image->sprite =
                    MainMenu::GetSpriteOfCharacters(p.character, p.characterLevel).frameA;
                image->SetNativeSize();
                image->SetEnabled(true);
            }
        // The demo's master can kick: no room service says so here.
        if (engine::Transform* kick = room.Slots[p.slot]->transform().Find("Kick"))
            kick->object().SetActive(p.slot != 1);
        if (p.ready) room.CallbackReady(p.id, true);
    }
    room.CurrentStage = Maps::CityOnFire;
    room.SetInfoCurrentStageUI();
    room.InviteBt->object().SetActive(true);
    room.PlayBt->SetInteractable(false);
}

void BuildStages(engine::World& world) {
    Custom& room = OpenRoom(world);
    room.ShowPanel();
    room.OnShow();
    room.ChangePlayMode(Modes::_2vs2);
    room.SelectStage(1);
}

DUEL_REGISTER_SCENE("Custom Demo", BuildRoom);
DUEL_REGISTER_SCENE("Custom Demo Stages", BuildStages);

}  // namespace
}  // namespace game
