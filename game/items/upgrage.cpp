/*
 * Moves stones between the bag and the slots, keeps the shown rate in step and sends the selection
 * to the server. A tap or a drag sets CurrentItem and ends in OnSetSlot, which records the stone
 * in its slot, in SelectedStones (counts by id, for the request) and in CurrentStones (bag items,
 * for giving back). OnRemoveStoneInSlot works on the same three records. After a confirmed press
 * SendAttempt asks the server: a usable reply leads to ClearSlots, which forgets the stones, and a
 * failure to GiveBackEverything.
 */
#include "game/items/upgrage.hpp"

#include <algorithm>
#include <cctype>

#include "engine/core/object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/fighter/fighter_types.hpp"
#include "game/items/item_in_bag.hpp"
#include "game/items/stone_slot.hpp"
#include "game/server/analytics.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/success_rate.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {
using nlohmann::json;
using Texts = Languages::Current;

namespace {
// Letter case of the texts that the result panels shout.
std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for negative values, which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
// Both forms accept null, so callers can pass parts that the builder did not set.
void Show(engine::Object* object, bool shown) {
    if (object) object->SetActive(shown);
}
// Acts on the component's whole object, so its children appear and vanish with it.
void Show(engine::Component* component, bool shown) {
    if (component) component->object().SetActive(shown);
}
constexpr float kResultSeconds = 2.5f;
}  // namespace

void Upgrage::Awake() {
    // ClearSlots sizes this again at each opening, so the two lists agree even if Stones has
    // changed since.
    SlotsHasStone.assign(Stones.size(), false);
    SocketServer::AddClassRPC(*this);
}

void Upgrage::OnDestroy() {
    // There are two of these components and one pointer, so a tab clears it only when it points to
    // that tab.
    if (instance == this) instance = nullptr;
}

// A character level below 1 counts as 1. In synthesis the result is 0 until a stone has been
// placed.
int Upgrage::LevelBeingRaised() const {
    return isSynthesize ? CurrentStoneLevel : std::max(Library::LevelCharacter, 1);
}

// --- opening and closing

void Upgrage::OnShowTab() {
    // This drops whatever is still in the slots without returning it. Stones must therefore have
    // been given back by OnCloseTab or spent by the server before the tab is shown again.
    ClearSlots();
    CurrentStoneLevel = 0;
    LoadStones();
    // Only the character tab has an amulet slot; in synthesis each slot is labelled as a stone.
    for (size_t i = 0; i < Stones.size(); ++i)
        if (Stones[i] && Stones[i]->Label)
            Stones[i]->Label->text = !isSynthesize && static_cast<int>(i) == kAmuletSlot
                                         ? Texts::UI::Amunet()
                                         : Texts::UI::Stone();
    if (Avatar) {
        if (isSynthesize) {
            if (DefAvatarStone.empty()) DefAvatarStone = Avatar->sprite;
            Avatar->color = Library::HexToColor("#929292FF");
            Show(Avatar.Get(), false);
        } else {
            Avatar->sprite = ItemInBag::PictureOf(
                std::string(CharacterName(Library::CurrentCharacter)), ItemTypes::Character);
            Show(Avatar.Get(), true);
        }
    }
    // Runs after the level was reset, so an empty synthesis tab shows neither a target nor a rate.
    OnLoadInfoUpgrage();
}

void Upgrage::OnCloseTab() {
    // The result panels are hidden at once below, without waiting for HideResult.
    GiveBackEverything();
    Show(Successfully.Get(), false);
    Show(Failed.Get(), false);
}

// Shows the bag's k-th stone in the k-th list slot and hides the slots left over: 5 stones in 12
// slots fill 0 to 4 and hide 5 to 11. Stones beyond the last slot are not shown. Without a bag the
// whole list is hidden.
void Upgrage::LoadStones() {
    std::vector<Bag::Item> stones =
        Bag::instance ? Bag::instance->GetItemWithType(ItemTypes::Stone) : std::vector<Bag::Item>{};
    for (size_t k = 0; k < Content.size(); ++k) {
        if (!Content[k]) continue;
        if (k < stones.size())
            Content[k]->OnSetup(stones[k].Name, stones[k].ItemID, stones[k].Number,
                                ItemTypes::Stone);
        else
            Content[k]->object().SetActive(false);
    }
}

void Upgrage::OnLoadInfoUpgrage() {
    // Only visibility is settled here for synthesis; ShowSynthesisTarget writes the texts once a
    // stone's level is known.
    if (isSynthesize) {
        Show(Recommended.Get(), false);
        Show(LevelUp.Get(), CurrentStoneLevel > 0);
        Show(SuccessRate.Get(), CurrentStoneLevel > 0);
        return;
    }
    int level = LevelBeingRaised();
    // A character at the maximum level has nothing to raise, so all three texts are hidden and the
    // rate is not written.
    bool canRise = level < MaxLevelOfCharacter;
    Show(Recommended.Get(), canRise);
    Show(LevelUp.Get(), canRise);
    Show(SuccessRate.Get(), canRise);
    if (!canRise) return;
    // The recommended stone has the character's level, up to the highest stone there is: level 3
    // asks for 3, level 7 for 5.
    if (Recommended)
        Recommended->text = Languages::Format("{0}{1}", Texts::UI::RecomendedEnergy(),
                                              std::min(MaxLevelOfStone, level));
    // {0} is used twice, so at level 3 this reads as level 3 to level 4 in the current language.
    if (LevelUp)
        LevelUp->text = Languages::Format("{0} {1} {3} {0} {2}", Texts::UI::Level(), level,
                                          level + 1, Texts::UI::To());
    ShowRate();
}

void Upgrage::ShowRate() {
    // The limit is stored, not just displayed, so the next stone adds to zero and not to a
    // negative sum. There is no upper limit on percent here.
    percent = std::max(percent, 0);
    if (SuccessRate)
        SuccessRate->text =
            Languages::Format("{0}% {1}", items::ShownPercent(percent), Texts::UI::SuccessRate());
}

// --- placing stones

void Upgrage::OnPressStone(ItemInBag& item) {
    CurrentItem = &item;
    OnSetSlot(nullptr);
}

void Upgrage::OnBeginMoveStone(ItemInBag& item, engine::PointerEventData& event) {
    CurrentItem = &item;
    // A copy left from an earlier drag is removed, so that at most one follows the pointer.
    if (CurrentStoneMoving) engine::Object::Destroy(CurrentStoneMoving.Get());
    engine::Canvas* canvas = event.canvas;
    if (!canvas || !item.Icon) return;
    // A copy of the stone's picture, without its count, follows the pointer.
    engine::Image& copy = engine::ui::CreateImage(canvas->rect(), "Moving Stone", item.Icon->sprite,
                                                  {0, 0}, item.Icon->rect().Size());
    // The copy lies under the pointer all the time and must not take the pointer's events itself.
    copy.raycastTarget = false;
    copy.preserveAspect = true;
    CurrentStoneMoving = &copy.object();
    // Puts the copy at the pointer at once instead of leaving it at the canvas centre until the
    // first movement.
    OnMoveStone(event);
}

void Upgrage::OnMoveStone(engine::PointerEventData& event) {
    if (!CurrentStoneMoving || !event.canvas) return;
    // DistanceTouch is subtracted before the conversion to local coordinates; at its default of
    // zero the copy is placed at the pointer itself.
    engine::Vec2 at = event.canvas->rect().CanvasToLocal(event.position - DistanceTouch);
    CurrentStoneMoving->GetComponent<engine::RectTransform>()->SetAnchoredPosition(at);
}

void Upgrage::OnEndMoveStone(engine::PointerEventData&) {
    if (!CurrentStoneMoving) return;
    // The rectangle is read before the copy is destroyed, since it decides the drop below.
    engine::UiRect moving = CurrentStoneMoving->GetComponent<engine::RectTransform>()->CanvasRect();
    engine::Object::Destroy(CurrentStoneMoving.Get());
    CurrentStoneMoving = nullptr;
    // The first slot in list order that shares some area with the copy wins, not the one with the
    // largest overlap. Edges that merely touch do not count. A drop outside all slots changes
    // nothing, because the stone leaves the bag only in OnSetSlot.
    for (auto& slot : Stones) {
        if (!slot) continue;
        engine::UiRect over = slot->object().GetComponent<engine::RectTransform>()->CanvasRect();
        engine::UiRect common = moving.Intersection(over);
        if (common.width <= 0 || common.height <= 0) continue;
        if (slot->ItemID) OnRemoveStoneInSlot(slot->Index, *slot->ItemID, true);
        OnSetSlot(slot.Get());
        return;
    }
}

// Places one piece of CurrentItem, which the caller must have set. An empty stack and a level at
// its maximum are refused before anything has changed.
void Upgrage::OnSetSlot(StoneSlot* slot) {
    ItemInBag* item = CurrentItem.Get();
    if (!item || item->Number <= 0) return;
    bool amulet = item->ItemID == items::kDivineAmuletId;
    // Synthesis tests the stone, since a level 5 stone has no next level by default. The other tab
    // tests the character, whatever stone is being placed.
    bool atMaximum = isSynthesize ? item->Level >= MaxLevelOfStone
                                  : Library::LevelCharacter >= MaxLevelOfCharacter;
    if (atMaximum) {
        MsgBox::Show(
            Languages::Format(Texts::MsgBox::MaxUpgradeLevel(),
                              isSynthesize ? Texts::MsgBox::Stone() : Texts::MsgBox::Character()),
            MsgboxButtons::OkError);
        return;
    }
    if (!slot) {
        int chosen = -1;
        if (amulet) {
            chosen = kAmuletSlot;
        } else {
            // The last slot is left out of the search: with four slots, 0 to 2 are tried. If none
            // tried is free, slot 2 is chosen and the stone in it makes way for the new one.
            for (int i = 0; i + 1 < static_cast<int>(Stones.size()) && chosen < 0; ++i)
                if (Stones[i] && !Stones[i]->HasStone()) chosen = i;
            if (chosen < 0) chosen = 2;
        }
        // An amulet tapped in a tab with fewer than four slots ends here, as slot 3 does not
        // exist.
        if (chosen >= static_cast<int>(Stones.size()) || !Stones[chosen]) return;
        slot = Stones[chosen].Get();
        if (slot->ItemID) OnRemoveStoneInSlot(slot->Index, *slot->ItemID, true);
    }
    if (amulet != (slot->Index == kAmuletSlot)) return;  // each slot takes its own kind

    // Copied because LoadStones below sets the list up again, after which the same list slot can
    // show another stone. The level is still needed after that.
    std::string itemId = item->ItemID;
    int level = item->Level;
    // Must run before Fill. It may sum the rate anew over the full slots, and the new stone is
    // added only at the end of this method; once filled, it would be counted twice.
    if (isSynthesize) UpdateSynthesisOnPlace(level);
    if (slot->Index < static_cast<int>(SlotsHasStone.size())) SlotsHasStone[slot->Index] = true;
    slot->Fill(itemId, level, ItemInBag::PictureOf(item->Name, ItemTypes::Stone));
    if (!amulet && BtUpgrage) BtUpgrage->SetInteractable(true);
    SelectedStones[itemId] += 1;
    if (Bag::instance) {
        // The item is stored before its count goes down, which keeps its name for a return after
        // the bag has run out of that kind.
        CurrentStones.push_back(Bag::instance->GetItem(itemId));
        Bag::instance->UpdateItem(itemId, -1, true);
    }
    LoadStones();
    // The amulet adds nothing to the rate; it only sets the flag that goes with the request.
    if (slot->Index == kAmuletSlot) {
        hasAmunet = true;
        return;
    }
    percent += items::GetPercent(LevelBeingRaised(), level, 1);
    ShowRate();
}

// Raises the target when the new stone is the highest so far, and weighs the stones already placed
// against the new level. With 2 and 2 in the slots, adding a 3 makes the level 3 and sums both
// twos against it. A stone of the same or a lower level leaves the sum as it is.
void Upgrage::UpdateSynthesisOnPlace(int level) {
    Show(Avatar.Get(), true);
    if (CurrentStoneLevel >= level) return;
    CurrentStoneLevel = level;
    percent = 0;
    for (auto& slot : Stones)
        if (slot && slot->HasStone()) percent += items::GetPercent(level, slot->Level, 1);
    ShowSynthesisTarget();
}

// Shows the level that would result, one above the highest stone placed: with level 2 the text
// goes from 2 to 3 and the picture is that of the level 3 stone. CurrentStoneLevel must be up to
// date before the call.
void Upgrage::ShowSynthesisTarget() {
    int s = CurrentStoneLevel;
    if (LevelUp)
        LevelUp->text = Languages::Format("{0}{1} {2} {0}{3}", Texts::UI::EnergyStonelv(), s,
                                          Texts::UI::To(), s + 1);
    if (Avatar) {
        Avatar->sprite = ItemInBag::PictureOf(
            std::string(items::kEnergyStonePrefix) + std::to_string(s + 1), ItemTypes::Stone);
        Avatar->color = engine::Color::White();
        Show(Avatar.Get(), true);
    }
    Show(LevelUp.Get(), true);
    Show(SuccessRate.Get(), true);
}

// --- giving stones back

void Upgrage::OnRemoveStoneInSlot(int Index, const std::string& ItemID, bool isReload) {
    if (Index == kAmuletSlot) hasAmunet = false;
    auto selected = SelectedStones.find(ItemID);
    // An id that is not selected stops here, before the slot, the bag or the rate is touched.
    if (selected == SelectedStones.end()) return;
    // A kind is erased when its count reaches zero, so the test below finds only kinds still in
    // the slots.
    if (--selected->second <= 0) SelectedStones.erase(selected);
    // Only energy stones make an attempt; the amulet alone does not.
    bool anyStone = std::any_of(SelectedStones.begin(), SelectedStones.end(), [](const auto& kind) {
        return kind.first != items::kDivineAmuletId;
    });
    if (BtUpgrage) BtUpgrage->SetInteractable(anyStone);
    StoneSlot* slot =
        Index >= 0 && Index < static_cast<int>(Stones.size()) ? Stones[Index].Get() : nullptr;
    // Read before Clear, which sets the slot's level to 0; the character tab subtracts this
    // stone's share further down.
    int slotLevel = slot ? slot->Level : 0;
    if (slot) slot->Clear();
    if (Index < static_cast<int>(SlotsHasStone.size())) SlotsHasStone[Index] = false;

    auto given = std::find_if(CurrentStones.begin(), CurrentStones.end(),
                              [&](const Bag::Item& item) { return item.ItemID == ItemID; });
    if (given == CurrentStones.end()) return;
    if (Bag::instance) {
        if (Bag::instance->CheckItem(ItemID))
            Bag::instance->UpdateItem(ItemID, 1, true);
        else
            Bag::instance->AddItem(ItemID, given->Name, ItemTypes::Stone, 1, false);
    }
    CurrentStones.erase(given);
    // GiveBackEverything passes false and reloads the list once at its end, not after each stone.
    if (isReload) LoadStones();
    if (Index == kAmuletSlot) return;

    // The character's level does not change with the stones, so taking off the share that was
    // added is enough. In synthesis the highest level may drop, which changes each share: with 3
    // and 2 placed, removing the 3 leaves a target based on 2, and the rate is summed again from
    // what is left.
    if (!isSynthesize) {
        percent -= items::GetPercent(LevelBeingRaised(), slotLevel, 1);
    } else {
        std::vector<int> left;
        for (auto& s : Stones)
            if (s && s->HasStone()) left.push_back(s->Level);
        CurrentStoneLevel = items::HighestLevel(left);
        percent = items::SummedPercent(CurrentStoneLevel, left);
        if (left.empty()) {
            Show(Avatar.Get(), false);
            Show(LevelUp.Get(), false);
            Show(SuccessRate.Get(), false);
        } else {
            ShowSynthesisTarget();
        }
    }
    ShowRate();
}

void Upgrage::GiveBackEverything() {
    for (auto& slot : Stones)
        if (slot && slot->ItemID) OnRemoveStoneInSlot(slot->Index, *slot->ItemID, false);
    LoadStones();
}

// Empties the slots without giving the stones back: the server spent them.
void Upgrage::ClearSlots() {
    // CurrentStoneLevel is not reset here; OnShowTab and CallbackUpgrageStones do that themselves
    // after calling this.
    percent = 0;
    Show(Loading.Get(), false);
    SelectedStones.clear();
    CurrentStones.clear();
    for (auto& slot : Stones)
        if (slot) slot->Clear();
    SlotsHasStone.assign(Stones.size(), false);
    hasAmunet = false;
    if (BtUpgrage) BtUpgrage->SetInteractable(false);
}

// --- the attempt

void Upgrage::OnClickUpgrage() {
    // Disabled before the question appears, so a second press cannot open another one. Only the
    // answer no enables it again here.
    if (BtUpgrage) BtUpgrage->SetInteractable(false);
    std::string question;
    // The plain question is for an attempt with the amulet or a rate of at least 99. At 98 without
    // it, synthesis warns that the outcome is uncertain and the character tab that the amulet is
    // missing.
    if (hasAmunet || percent > 98)
        question =
            Languages::Format(Texts::MsgBox::AskDo(),
                              Lower(isSynthesize ? Texts::UI::Metallurgy() : Texts::UI::Upgrade()));
    else if (isSynthesize)
        question = Texts::MsgBox::UncertatiMetallurgy();
    else
        question =
            Languages::Format(Texts::MsgBox::WarningHaveNoAmunet(), Texts::UI::DivineAmulet());
    // The answer may come after the tab is gone, so the callback holds a Ref and tests it.
    engine::Ref<Upgrage> self(this);
    MsgBox::Show(question, MsgboxButtons::YesOrNo, [self](bool yes) {
        if (!self) return;
        if (!yes) {
            if (self->BtUpgrage) self->BtUpgrage->SetInteractable(true);
            return;
        }
        self->SendAttempt();
    });
}

void Upgrage::SendAttempt() {
    // After the connection has ended nothing can be sent; the stones go back.
    if (!SocketServer::IsConnected())
        return OnAttemptFailed(RequestFailure{RequestFailure::Reason::ConnectionLost, ""});
    // Stays up until ClearSlots or OnAttemptFailed hides it.
    Show(Loading.Get(), true);
    wire::RequestFields fields = wire::RequestFields::object();
    // Each kind of stone becomes a field named by its id, so two pieces of one kind are sent as
    // one field with the value 2. The amulet is left out and goes as HasAmulet, 1 or 0, which only
    // the character request carries.
    for (const auto& [itemId, count] : SelectedStones)
        if (itemId != items::kDivineAmuletId) fields[itemId] = count;
    if (!isSynthesize) fields["HasAmulet"] = hasAmunet ? 1 : 0;
    if (isSynthesize)
        SocketServer::QueryFor(*this, fields, "UpgrageStones", &Upgrage::CallbackUpgrageStones,
                               &Upgrage::OnAttemptFailed);
    else
        SocketServer::QueryFor(*this, fields, "UpgrageCharacter",
                               &Upgrage::CallbackUpgrageCharacter, &Upgrage::OnAttemptFailed);
}

// Nothing was spent that the server did not spend: the stones go back.
void Upgrage::OnAttemptFailed(const RequestFailure& failure) {
    Show(Loading.Get(), false);
    // Comes before the message, so the stones are back in the list while the player reads it.
    GiveBackEverything();
    if (isSynthesize && CurrentStoneLevel == 0) Show(Avatar.Get(), false);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
}

void Upgrage::CallbackUpgrageCharacter(const std::string& data) {
    // With the last argument false, malformed text gives a discarded value instead of an
    // exception. That is not an object, so both lookups yield end() and the reply is refused
    // below.
    json reply = json::parse(data, nullptr, false);
    auto successful = reply.is_object() ? reply.find("Successful") : reply.end();
    auto newLevel = reply.is_object() ? reply.find("NewLevel") : reply.end();
    if (successful == reply.end() || !successful->is_boolean() || newLevel == reply.end() ||
        !newLevel->is_number_integer())
        return OnAttemptFailed(RequestFailure{RequestFailure::Reason::BadReply, ""});
    // Reached only with a complete reply, and for a lost attempt as well as a won one: the stones
    // are spent in both cases.
    ClearSlots();
    int level = newLevel->get<int>();
    // Compared before the stored level is overwritten. The level can differ after a failure too,
    // which the result panel then shows as a loss.
    bool changed = level != Library::LevelCharacter;
    std::string name(CharacterName(Library::CurrentCharacter));
    if (changed) {
        Library::LevelCharacter = level;
        if (Bag::instance) Bag::instance->OnReloadCharacter(name, level);
    }
    if (Bag::instance) Bag::instance->SaveToBackpack();
    bool won = successful->get<bool>();
    Analytics::OnWriteLog(
        Category::Upgrade, name,
        std::string(won ? "Successfully " : "Failed ") + "level." + std::to_string(level));
    // Follows the level update, because the texts it writes are based on Library::LevelCharacter.
    OnShowTab();
    OnShowTitleUpgrage(won, changed);
}

void Upgrage::CallbackUpgrageStones(const std::string& data) {
    json reply = json::parse(data, nullptr, false);
    auto successful = reply.is_object() ? reply.find("Successful") : reply.end();
    if (successful == reply.end() || !successful->is_boolean())
        return OnAttemptFailed(RequestFailure{RequestFailure::Reason::BadReply, ""});
    bool won = successful->get<bool>();
    std::string itemId = reply.value("ItemID", std::string());
    std::string name = reply.value("Name", std::string());
    // A missing or non-integer count becomes 0, which the check below refuses for a won attempt.
    int number = reply.contains("Number") && reply["Number"].is_number_integer()
                     ? reply["Number"].get<int>()
                     : 0;
    // Only a success has to name the new stone and its count; a failure is accepted without them.
    if (won && (itemId.empty() || name.empty() || number <= 0))
        return OnAttemptFailed(RequestFailure{RequestFailure::Reason::BadReply, ""});
    ClearSlots();
    CurrentStoneLevel = 0;
    Show(Avatar.Get(), false);
    // With the slots cleared and the level at 0, this hides the target and the rate of the
    // finished attempt.
    OnLoadInfoUpgrage();
    OnShowTitleUpgrage(won, false);
    Analytics::OnWriteLog(Category::Metallurgy, "Stones",
                          won ? "Successfully " + name : std::string("Failed"));
    if (!Bag::instance) return;
    // A kind already in the bag has its count raised; a new kind gets its own entry.
    if (won && Bag::instance->CheckItem(itemId))
        Bag::instance->UpdateItem(itemId, number, false);
    else if (won)
        Bag::instance->AddItem(itemId, name, ItemTypes::Stone, number, false);
    Bag::instance->SaveToBackpack();
    Bag::instance->ReloadItems();
    // Comes last, so the list includes the stone just won.
    LoadStones();
}

void Upgrage::OnShowTitleUpgrage(bool isSuccessful, bool ChangedLevel) {
    std::string word = Upper(isSynthesize ? Texts::UI::Metallurgy() : Texts::UI::Upgrade());
    engine::Object* panel = isSuccessful ? Successfully.Get() : Failed.Get();
    // Both panels are hidden first, so an earlier outcome cannot stay beside the new one.
    Show(Successfully.Get(), false);
    Show(Failed.Get(), false);
    if (!panel) return;
    if (auto* title = panel->GetComponent<engine::Text>())
        title->text = Languages::Format(
            "{0} {1}", word, isSuccessful ? Texts::UI::Successfully() : Texts::UI::Failed());
    // The panel's own text is the headline, and its first child, if there is one, holds the line
    // with the gain or loss.
    if (panel->transform().ChildCount() > 0) {
        engine::Object& detail = panel->transform().GetChild(0)->object();
        if (auto* text = detail.GetComponent<engine::Text>())
            text->text = isSuccessful ? "+1 " + (isSynthesize ? Texts::UI::NewStone()
                                                              : Upper(Texts::UI::Level()))
                                      : "-1 " + Upper(Texts::UI::Level());
        // A failure that cost no level hides this line, since "-1" would be untrue. A failed
        // synthesis passes ChangedLevel as false and so never shows it.
        detail.SetActive(isSuccessful || ChangedLevel);
    }
    panel->SetActive(true);
    // Stops the timer of an earlier result. Otherwise a panel shown 2 seconds after the last one
    // would vanish after half a second instead of 2.5.
    StopAllCoroutines();
    StartCoroutine(HideResult());
}

engine::Routine Upgrage::HideResult() {
    co_await engine::WaitRealtime(kResultSeconds);
    Show(Successfully.Get(), false);
    Show(Failed.Get(), false);
}

}  // namespace game
