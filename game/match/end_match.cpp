/*
 * Fills, reports and opens the result screen of a match, then takes the player back to the menu.
 * LoadInfo works out outcome and grade and sends the report; AFK and GiveUp go through it for a
 * player who quits. The panel waits for two events that may come in either order, the server's
 * reply (ServerCallback) and the request to open (OnShow): the flags IsServerCallback and isShow
 * let the later one open it. Leaving joins the accept button and the room's own exit in the same
 * way, through isAccept and isRoomLeft, before an optional ad and the scene change. Loading goes
 * to the menu without a result.
 */
#include "game/match/end_match.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/net/room_client.hpp"
#include "engine/platform/ads.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/render/utf8.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/fighter/controller.hpp"
#include "game/fighter/health_manager.hpp"
#include "game/fighter/shared_script.hpp"
#include "game/match/end_match_panel.hpp"
#include "game/match/network_gp.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {

using engine::net::RoomClient;
using nlohmann::json;
using Texts = Languages::Current;

namespace {

constexpr const char* kYouWin = "YOU WIN";
constexpr const char* kYouLose = "YOU LOSE";
constexpr const char* kPlaceholderAvatar = "EndMatch/Avatar";
// Damage taken counts half against a winner; a loser's score leaves it out altogether.
constexpr float kDamageTakenWeight = 0.5f;
// A loser who dealt 0.6 of the health scores 0.4.
constexpr double kLoserScoreDivisor = 1.5;
// Each tenth of a score is one grade, the first tenth being grade 0: a score of 0.3 gives grade 2,
// "B".
constexpr double kScoreToGrade = 10;
// Grades sit on exact tenths of a score; without this a score that is 0.2 in
// decimal (0.19999…) would lose a whole grade.
constexpr double kGradeTolerance = 1e-9;

// Nothing is reported to the game server: the test configuration, and a match
// played offline (a development run that never reached the game server).
bool TestConfiguration() {
    return EndMatch::offline || (NetworkGP::instance && NetworkGP::instance->TestScene);
}

// A share of the health of all rounds fought; nothing to share is no share.
double Ratio(int amount, int rounds, int totalHealth) {
    // Widened before the product, which could overflow an int: 3 rounds of 1000000000 health do.
    int64_t whole = int64_t(rounds) * int64_t(totalHealth);
    // Also keeps the division from a zero total, which comes up when there is no opponent or no
    // health manager to read.
    if (amount <= 0 || whole <= 0) return 0;
    return double(amount) / double(whole);
}

// The opponent whose health the damage dealt is measured against.
const Controller* EnemyOf(const Controller& player) {
    // The first other fighter found, kept as the last resort; it stays null when the player is
    // alone, and the damage dealt then counts as 0.
    const Controller* any = nullptr;
    for (const Controller* c : player.object().world().FindObjectsOfType<Controller>()) {
        if (c == &player) continue;
        // Both sides must have a team for this test, since a fighter without one would differ from
        // everybody and pass for an opponent.
        if (c->team != player.team && c->team != Teams::None && player.team != Teams::None)
            return c;
        if (!any) any = c;
    }
    // Reached when no fighter stands on an opposing team; the player's own script may still know
    // whom it fights.
    if (player.ss)
        if (const Controller* enemy = player.ss->GetEnemy()) return enemy;
    return any;
}

// Empty for an absent key, a text or a fraction, so callers can tell "not sent" from 0 and keep
// the value they have.
std::optional<int> IntMember(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    // Read as 64 bits first, so that 3000000000 is turned down instead of wrapping to a negative
    // int.
    auto value = it->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// Takes fractions too, unlike IntMember: it reads the gains that are merely displayed, while the
// totals stored in the profile go through IntMember.
std::optional<double> NumberMember(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Tries the enum's values from 0 to Custom, so they must stay contiguous with Custom last; a
// status added after it would not be recognised.
std::optional<UserStatus> StatusFromName(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(UserStatus::Custom); ++i)
        if (UserStatusName(static_cast<UserStatus>(i)) == name) return static_cast<UserStatus>(i);
    return std::nullopt;
}

// Pads to two digits: level 7 shows as "Lv.07", level 100 as "Lv.100". Working out the level has a
// side effect that decides the order in SetInfoPlayers.
std::string LevelText(int exp) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "Lv.%02d", Level::GetCurrentLevel(exp));
    return buffer;
}

// An id from the room list: a text, or a number some peers send.
std::string IdOf(const json& entry) {
    auto it = entry.find("ID");
    if (it == entry.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return {};
}

// Shortens a one-line label until it fits its rectangle, marking the cut.
void FitWidth(engine::Text& label) {
    static constexpr std::string_view kEllipsis = "…";
    float width = label.rect().Size().x;
    std::string& s = label.text;
    if (width <= 0 || label.PreferredWidth() <= width) return;
    // DisplayName may have cut the name already; its mark is taken off so that the text does not
    // end in two of them.
    if (s.ends_with(kEllipsis)) s.resize(s.size() - kEllipsis.size());
    while (!s.empty()) {
        // Steps back by a whole UTF-8 character, as cutting inside one would leave invalid text.
        s.resize(engine::utf8::Prev(s, s.size()));
        // The label measures its own text, and s is that text: the candidate with its mark is
        // swapped in for the measurement, then the bare text is swapped back for the next cut. If
        // nothing fits, the mark alone remains.
        std::string shown = s + std::string(kEllipsis);
        std::swap(s, shown);
        bool fits = label.PreferredWidth() <= width;
        std::swap(s, shown);
        if (fits) break;
    }
    s += kEllipsis;
}

bool FriendListed(const std::string& userId) {
    // When the hook is set it decides alone, and the stored friend list is not looked at.
    if (EndMatch::isFriend) return EndMatch::isFriend(userId);
    const json& list = Library::JsonFriendList;
    if (!list.is_object()) return false;
    auto ids = list.find("UserID");
    if (ids == list.end() || !ids->is_array()) return false;
    return std::any_of(ids->begin(), ids->end(),
                       [&](const json& id) { return id.is_string() && id == userId; });
}

}  // namespace

// --- creation

void EndMatch::Awake() {
    instance = this;
    ResultScreen::instance = this;
    isLoaded = false;
    Ranks = {"C", "CC", "B", "BB", "A", "AA", "S", "SS"};
    RoomClient::Of(object().world()).AddCallbackTarget(this);
    // Tells OnDestroy that there is a registration to undo.
    registered_ = true;
    if (AcceptButton) AcceptButton->onClick.AddListener([this] { OnAccept(); });
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (AddButtons[slot])
            AddButtons[slot]->onClick.AddListener([this, slot] { OnAddFriend(slot); });
}

void EndMatch::OnDestroy() {
    if (registered_)
        if (auto* client = object().world().TryGet<RoomClient>())
            client->RemoveCallbackTarget(this);
    // Another screen may have taken over the shared pointers since; they are then its own and must
    // not be cleared here.
    if (instance != this) return;
    instance = nullptr;
    ResultScreen::instance = nullptr;
    isLoaded = false;  // it speaks of this scene only
}

// --- the server

bool EndMatch::ServerConnected() {
    // Each hook in `server` stands in for one call to the game server and is tested separately, so
    // setting one leaves the others on the real connection.
    return server.connected ? server.connected() : SocketServer::IsConnected();
}

void EndMatch::ChangeStatus(UserStatus status) {
    if (server.changeStatus) return server.changeStatus(status);
    if (!SocketServer::IsConnected()) {
        engine::Log::Warn("end of match: no game server to tell the presence {}",
                          UserStatusName(status));
        return;
    }
    SocketServer::ChangeUserStatus(status);
}

// --- the grade

int EndMatch::CalculateRank(bool isWin, int totalRounds) const {
    // Example for a win over 2 rounds with 100 health a side: 150 dealt is 0.75, 50 taken is 0.25
    // and weighs 0.125, so the score is 0.625; times 10, less 1, gives 5.25 and grade 5, "AA". A
    // loser with the same 150 dealt scores 0.5 and gets grade 4, "A".
    const Controller* player = Player.Get();
    if (!player) return 0;
    const Controller* enemy = EnemyOf(*player);
    int enemyHealth = enemy && enemy->hm ? enemy->hm->TotalHealth : 0;
    int ownHealth = player->hm ? player->hm->TotalHealth : 0;
    double dealt = Ratio(player->TotalDamage, totalRounds, enemyHealth);
    double taken = Ratio(player->TotalTakeDamage, totalRounds, ownHealth) * kDamageTakenWeight;
    double score = isWin ? dealt - taken : dealt / kLoserScoreDivisor;
    double raw = std::min(score * kScoreToGrade, double(kGradeCount)) - 1 + kGradeTolerance;
    // A winner who took much and dealt little has a negative score, which ends up as grade 0.
    return std::clamp(static_cast<int>(raw), 0, kGradeCount - 1);
}

// --- filling the result

void EndMatch::LoadInfo(Controller& player, bool enemyOut, bool isLost) {
    // Set ahead of the guard below, so even a repeated call marks the match and this fighter as
    // ended.
    EndGame = true;
    player.EndGame = true;
    // The first call decides the result; a later one can neither change it nor report it again.
    if (isLoaded) return;
    // This and Player are set before the grade and the report, which both read them.
    isEnemyOut = enemyOut;
    Player = &player;
    const NetworkGP* director = NetworkGP::instance;
    int green = director ? director->CountGreenWon : 0;
    int red = director ? director->CountRedWon : 0;
    // A player of any team but Red is given Green's count.
    bool redSide = player.team == Teams::Red;
    int roundsWon = redSide ? red : green;
    int roundsLost = redSide ? green : red;
    won_ = false;
    grade_ = 0;
    // For a player who quits, grade and outcome stay at their lowest and nothing is sent from
    // here: AFK sends its own report of an unfinished match.
    if (!isLost) {
        // An opponent who left hands over the win whatever the round count says.
        won_ = isEnemyOut || roundsWon >= NetworkGP::kWinsForMatch;
        grade_ = CalculateRank(won_, director ? director->CountRound : 1);
        // The report counts grades from 1, so grade 5 is sent as index 6.
        if (!TestConfiguration()) EndMatchInServer(true, won_, grade_ + 1);
    }
    ShowGrade(grade_);
    if (Info) Info->text = Texts::EndMatch::info();
    if (Players) Players->text = Texts::EndMatch::Players();
    if (RoundsWon)
        RoundsWon->text = Texts::EndMatch::RoundsWon() + " : " + std::to_string(roundsWon);
    if (RoundsLost)
        RoundsLost->text = Texts::EndMatch::RoundsLost() + " : " + std::to_string(roundsLost);
    ApplyOutcome(won_);
    if (Accept) Accept->text = Texts::EndMatch::Accept();
    isLoaded = true;
}

// A finished match sends for example {"endmatch":1,"Completed":true,"win":1,"index":6}, a match
// given up just the first two members with "Completed" false. The ordered json keeps the members
// in this sequence.
void EndMatch::EndMatchInServer(bool isCompleted, bool isWin, int Index) {
    // When a player quits or the opponent has left, the fight is cut short and has to be paused;
    // this happens even if no server can be reached.
    if ((!isCompleted || isEnemyOut) && Player) Player->OnPauseMatch();
    nlohmann::ordered_json message{{"endmatch", 1}, {"Completed", isCompleted}};
    if (isCompleted) {
        message["win"] = isWin ? 1 : 0;
        message["index"] = Index;
    }
    if (!ServerConnected()) {
        engine::Log::Warn("end of match: no game server; the result is not reported");
        return;
    }
    // The answer may come after the scene is gone; the reference is empty by then and the answer
    // is dropped.
    engine::Ref<EndMatch> self(this);
    auto reply = [self](const std::string& data) {
        if (self) self->ServerCallback(data);
    };
    if (server.send) return server.send(message.dump(), reply);
    // A report the server refused (or never answered) still opens the panel, without
    // rewards, so the player can leave.
    auto failed = [self](const RequestFailure& failure) {
        engine::Log::Warn("end of match: the report {}", failure.Describe());
        if (self) self->ServerCallback("{}");
    };
    try {
        SocketServer::SendDataCallback(message.dump(), reply, failed);
    } catch (const std::exception& e) {
        engine::Log::Warn("end of match: the report could not be sent: {}", e.what());
    }
}

void EndMatch::ServerCallback(const std::string& data) {
    // Guards the profile: a second reply would count the win or loss twice.
    if (IsServerCallback) {
        engine::Log::Warn("end of match: a second reply is dropped");
        return;
    }
    IsServerCallback = true;
    json reply = json::parse(data, nullptr, false);
    if (!reply.is_object()) {
        // The panel still opens, so the player can leave; the profile stays as it was.
        engine::Log::Warn("end of match: unreadable reply from the game server");
        reply = json::object();
    }
    if (auto it = reply.find("Status"); it != reply.end()) {
        auto status = it->is_string() ? StatusFromName(it->get<std::string>()) : std::nullopt;
        if (status)
            SocketServer::SetStatus(*status);
        else
            engine::Log::Warn("end of match: the reply names no known presence");
    }
    if (Rank)
        Rank->text = Texts::EndMatch::Rank() + " : " +
                     SignedValue(NumberMember(reply, "valueRank").value_or(0));
    std::optional<int> rank = IntMember(reply, "Rank");
    // A player who gave up gets a changed rank at most. Experience and coins are passed back as
    // they are, the win and loss counters are not touched, and the panel opens at once without
    // waiting for OnShow.
    if (isAFK) {
        if (rank) UserInfomation::Set(UserInfomation::Exp, *rank, UserInfomation::Coins);
        ShowGrade(0);
        ApplyOutcome(false);
        isShow = true;
        ShowPanel();
        return;
    }
    // The fighter's own verdict comes first; the one LoadInfo worked out serves when there is no
    // fighter any more.
    bool playerWon = Player ? Player->IsWin : won_;
    ++(playerWon ? UserInfomation::Wins : UserInfomation::Losses);
    if (Exp)
        Exp->text = Texts::EndMatch::Exp() + " : " +
                    SignedValue(NumberMember(reply, "valueExp").value_or(0), true);
    if (Reward)
        Reward->text = Texts::EndMatch::Reward() + " : " +
                       SignedValue(NumberMember(reply, "valueCoins").value_or(0), true);
    // A member the reply lacks, or holds in the wrong type, keeps its present value.
    UserInfomation::Set(IntMember(reply, "Exp").value_or(UserInfomation::Exp),
                        rank.value_or(UserInfomation::Rank),
                        IntMember(reply, "Coins").value_or(UserInfomation::Coins));
    // OnShow has come already and left the opening to this reply; otherwise OnShow will find
    // IsServerCallback set and open the panel itself.
    if (isShow) ShowPanel();
}

// --- opening

void EndMatch::ShowLostConnection() {
    // The result is given up here: confirming the message ends the program and does not lead to
    // the menu.
    Disconnected = true;
    MsgBox::Show(Texts::MsgBox::LostConnection(), MsgboxButtons::OkError,
                 MsgBox::OkCallback([] { engine::World::Current().RequestQuit(0); }));
}

void EndMatch::OnShow() {
    // The test configuration reports nothing, so it needs no game server.
    if (!TestConfiguration() && !ServerConnected()) return ShowLostConnection();
    // A custom room's master clears the room's fighters only once it is back in
    // the room: clearing them here took them from a guest whose own end of the
    // match had not come yet, and that guest's match never ended.
    if (Player) Player->EndGame = true;
    // The test configuration sends no report, so waiting for a reply would leave the panel closed
    // for good.
    if (IsServerCallback || TestConfiguration())
        ShowPanel();
    else
        isShow = true;
}

void EndMatch::AFK(Controller& player) {
    if (!ServerConnected()) return ShowLostConnection();
    player.EndGame = true;
    // With the result already in, quitting changes nothing: no second report goes out.
    if (isLoaded) return;
    player.SetEnabled(false);
    LoadInfo(player, false, true);
    // Set after LoadInfo and before the report, since ServerCallback picks its branch by this flag
    // and a `server.send` hook might answer at once.
    isAFK = true;
    EndMatchInServer(false, false, 0);
}

void EndMatch::GiveUp(Controller& player) {
    if (!TestConfiguration()) return AFK(player);
    if (isLoaded) return;
    player.SetEnabled(false);
    // AFK has this done by EndMatchInServer, which is not called on this path.
    player.OnPauseMatch();
    LoadInfo(player, false, true);
    isAFK = true;
    OnShow();
}

void EndMatch::ShowPanel() {
    // The slots are filled before the panel appears. The panel must be this object's first child,
    // which PanelShown relies on as well.
    SetInfoPlayers();
    if (transform().ChildCount() > 0) transform().GetChild(0)->object().SetActive(true);
}

bool EndMatch::PanelShown() const {
    return transform().ChildCount() > 0 && transform().GetChild(0)->object().ActiveSelf();
}

void EndMatch::ApplyOutcome(bool won) {
    if (text) {
        text->text = won ? kYouWin : kYouLose;
        text->color = won ? WinTextColor : LoseTextColor;
    }
    if (Banner) Banner->color = won ? WinColor : LoseColor;
}

void EndMatch::ShowGrade(int grade) {
    grade = std::clamp(grade, 0, kGradeCount - 1);
    if (RankInMatch) RankInMatch->text = Ranks[grade];
    if (RankBadge) RankBadge->color = GradeColors[grade];
    if (RankGlow) {
        engine::Color glow = GradeColors[grade];
        // The glow takes the grade's hue but keeps its own transparency.
        glow.a = RankGlow->color.a;
        RankGlow->color = glow;
    }
}

// --- the players

void EndMatch::SetInfoPlayers() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Everything is emptied first, so that a second filling does not keep a player or a friend
        // request of the first.
        FriendIDs[slot].clear();
        if (Slots[slot]) Slots[slot]->object().SetActive(false);
    }
    int ownTeam = static_cast<int>(Player ? Player->team : Teams::Green);
    // Slot 0 is the player, slot 2 the teammate, slots 1 and 3 the opponents.
    int nextOpponent = 1;  // then 3
    bool teammateListed = false;
    // A copy, so that the leavers added below do not get into the shared room list.
    json list =
        Library::JsonInfoPlayersInRoom.is_array() ? Library::JsonInfoPlayersInRoom : json::array();
    // Players who left during the match are shown too, once each: one whose id is still in the
    // room list is not added again.
    for (const json& leaver : leavers_) {
        bool listed = std::any_of(list.begin(), list.end(), [&](const json& entry) {
            return entry.is_object() && IdOf(entry) == IdOf(leaver);
        });
        if (!listed) list.push_back(leaver);
    }
    for (const json& entry : list) {
        std::string id = entry.is_object() ? IdOf(entry) : std::string();
        if (id.empty()) {
            engine::Log::Warn("end of match: a room player without an id is not listed");
            continue;
        }
        // The player's own entry is passed over here because slot 0 is filled from the profile
        // after the loop.
        if (id == UserInfomation::UserID) continue;
        // An entry without a readable team compares unequal and is placed among the opponents.
        bool teammate = IntMember(entry, "team") == ownTeam;
        // Opponent, teammate, opponent in the list give slots 1, 2 and 3. A second teammate or a
        // third opponent gets -1 and is left out.
        int slot = teammate ? (teammateListed ? -1 : 2) : (nextOpponent <= 3 ? nextOpponent : -1);
        if (slot < 0) {
            engine::Log::Warn("end of match: no free slot for room player {}", id);
            continue;
        }
        teammateListed = teammateListed || teammate;
        if (!teammate) nextOpponent += 2;
        auto avatar = Library::AvatarPlayersInRoom.find(id);
        auto name = entry.find("Name");
        FillSlot(slot, id, name != entry.end() && name->is_string() ? name->get<std::string>() : "",
                 IntMember(entry, "Exp").value_or(0),
                 avatar != Library::AvatarPlayersInRoom.end() ? avatar->second.get() : nullptr);
    }
    // Last: a level computation leaves its thresholds behind, and the player's own
    // are the ones the rest of the game reads.
    FillSlot(0, UserInfomation::UserID, UserInfomation::UserName, UserInfomation::Exp,
             Library::SpriteAvatar().texture.get());
    auto used = [&](int slot) { return Slots[slot] && Slots[slot]->object().ActiveSelf(); };
    // One occupied slot beyond the first two is enough for the four-player layout.
    LayOutSlots(used(2) || used(3));
}

void EndMatch::FillSlot(int slot, const std::string& id, const std::string& name, int exp,
                        const Picture* picture) {
    if (Slots[slot]) Slots[slot]->object().SetActive(true);
    if (Names[slot]) {
        Names[slot]->text = DisplayName(name);
        FitWidth(*Names[slot]);
    }
    if (Levels[slot]) Levels[slot]->text = LevelText(exp);
    if (Avatars[slot]) {
        // One picture name per slot, so filling a slot again reuses its name instead of adding
        // another.
        std::string registered = "EndMatch Avatar " + std::to_string(slot);
        Avatars[slot]->sprite = RegisterPicture(object().world(), registered, picture)
                                    ? registered
                                    : kPlaceholderAvatar;
    }
    // The bot ("ID" "Bot") is nobody to befriend.
    bool offer = slot != 0 && !id.empty() && id != "Bot" && !FriendListed(id);
    // The id is stored just for players who can be asked; OnAddFriend ignores a slot whose id is
    // empty.
    if (offer) FriendIDs[slot] = id;
    if (engine::Button* add = AddButtons[slot].Get()) {
        add->object().SetActive(offer);
        // An earlier request may have left the button disabled.
        add->SetInteractable(true);
        if (auto* label = add->transform().Find("Text"))
            if (auto* t = label->object().GetComponent<engine::Text>()) t->text = Texts::UI::Add();
    }
}

void EndMatch::LayOutSlots(bool twoVsTwo) {
    const auto& xs = twoVsTwo ? SlotsX2vs2 : SlotsX1vs1;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (Slots[slot]) {
            // Only x changes between the two layouts; the height set in the scene is kept.
            engine::Vec2 at = Slots[slot]->AnchoredPosition();
            Slots[slot]->SetAnchoredPosition({xs[slot], at.y});
        }
}

void EndMatch::OnAddFriend(int slot) {
    if (slot < 0 || slot >= kSlotCount || FriendIDs[slot].empty()) return;
    // Taking the id out before the request is made lets a second click end at the check above.
    std::string id = std::exchange(FriendIDs[slot], std::string());
    if (onAddFriend)
        onAddFriend(id);
    else
        engine::Log::Info("end of match: friend requests are not available yet ({})", id);
    if (engine::Button* add = AddButtons[slot].Get()) {
        add->SetInteractable(false);
        if (auto* label = add->transform().Find("Text"))
            if (auto* t = label->object().GetComponent<engine::Text>())
                t->text = Texts::UI::Added();
    }
}

// --- leaving

void EndMatch::OnAccept() {
    // The first test covers a click while the room is still being left, the second one a departure
    // under way.
    if (isAccept || leaving_) return;
    RoomClient& client = RoomClient::Of(object().world());
    bool inRoom = client.InRoom();
    bool custom = Library::inCustomRoom;
    // A custom room is kept, so that its members can play on together.
    if (inRoom && !custom) client.LeaveRoom();
    if (loading) {
        loading->SetActive(true);
        if (auto* lock = loading->GetComponent<LoadingLock>()) lock->Play(LoadingLock::kLockState);
    }
    // The menu can follow at once if there is no room to wait for, or if OnLeftRoom has run by
    // now, even from inside LeaveRoom. Otherwise isAccept asks OnLeftRoom to go on.
    if (isRoomLeft || custom || !inRoom)
        BackToMainScene();
    else
        isAccept = true;
}

void EndMatch::OnLeftRoom() {
    // Being out of a custom room just clears its flag; the way to the menu does not depend on this
    // event there.
    if (Library::inCustomRoom) {
        Library::inCustomRoom = false;
        return;
    }
    // Remembered for the case that the room is lost before the player accepts: OnAccept then goes
    // straight on.
    isRoomLeft = true;
    if (!isAccept) return;
    isAccept = false;
    BackToMainScene();
}

void EndMatch::BackToMainScene() {
    if (leaving_) return;
    leaving_ = true;
    const json& more = Library::MoreInfo;
    // Ads are on when MoreInfo was not received as an object. Once it is one, "ADS" must be
    // exactly true: a missing member, 1 or "true" turns them off.
    bool ads = !more.is_object() || more.value("ADS", json()) == json(true);
    if (!ads) return LeaveScene();
    engine::Ads& provider = engine::Ads::Of(object().world());
    if (!provider.IsReady(kInterstitial)) return LeaveScene();
    // The game stands still behind the ad. The callback sets the scale back before it looks at the
    // screen, as the clock must run again even if the screen is gone.
    engine::Time::SetTimeScale(0);
    engine::Ref<EndMatch> self(this);
    provider.Show(kInterstitial, [self](engine::AdResult) {
        engine::Time::SetTimeScale(1);
        if (self) self->LeaveScene();
    });
}

void EndMatch::LeaveScene() {
    // Keeps Loading::OnBackToMainScene from starting a second departure if another player leaves
    // meanwhile.
    Destroying = true;
    // Back in the menu the player is free again; a custom room's members stay busy in it.
    if (!TestConfiguration())
        ChangeStatus(Library::inCustomRoom ? UserStatus::Busy : UserStatus::Online);
    engine::World& world = object().world();
    RoomClient& client = RoomClient::Of(world);
    // The room's master changes the scene through the room client, other players load the menu
    // themselves. A set onBackToMenu hook takes precedence over both.
    if (!onBackToMenu && Library::inCustomRoom && client.IsMasterClient()) {
        // The room stays: its members come back to it from the menu.
        client.LoadLevel(kMenuScene);
        return;
    }
    GoToMenu(world);
}

// Needs no screen, because Loading::OnBackToMainScene may call it when none exists.
void EndMatch::GoToMenu(engine::World& world) {
    if (onBackToMenu) {
        auto next = onBackToMenu;  // it may install another one
        next();
        return;
    }
    world.LoadScene(kMenuScene);
}

// --- other players

void EndMatch::OnPlayerLeftRoom(const engine::net::Player& player) {
    // The properties are copied now, under the keys the room list uses ("team" in lower case), so
    // that SetInfoPlayers can treat leavers and room players alike. A player without an id could
    // not be listed and is not kept.
    if (std::string id = player.Get("ID").Or<std::string>(""); !id.empty())
        leavers_.push_back({{"ID", id},
                            {"Name", player.NickName()},
                            {"Exp", player.Get("Exp").Or<int32_t>(0)},
                            {"team", player.Get("Team").Or<int32_t>(0)}});
    RoomClient& client = RoomClient::Of(object().world());
    if (Library::inCustomRoom && client.IsMasterClient() && onClearPlayer) onClearPlayer(player);
    // Without didPlayed there is no match to show a result for, so this client goes back to the
    // menu directly.
    if (NetworkGP::instance && !NetworkGP::instance->didPlayed) Loading::OnBackToMainScene();
}

void EndMatch::OnMasterClientSwitched(const engine::net::Player& /*newMaster*/) {
    RoomClient& client = RoomClient::Of(object().world());
    // The new master takes over clearing the custom room, but not before the match has ended here:
    // DestroyAll would remove fighters still in play.
    if (EndGame && Library::inCustomRoom && client.IsMasterClient()) client.DestroyAll();
}

void Loading::OnBackToMainScene() {
    EndMatch* screen = EndMatch::instance;
    if (screen && screen->Destroying) return;  // on its way already
    engine::World& world = engine::World::Current();
    RoomClient& client = RoomClient::Of(world);
    bool custom = Library::inCustomRoom;
    // A custom room is not left: its master clears the objects in it and the members stay
    // together.
    if (!custom) {
        if (client.InRoom()) client.LeaveRoom();
    } else if (client.IsMasterClient()) {
        client.DestroyAll();
    }
    Library::SomeoneOtherPlayerDisconnected = true;
    EndMatch::ChangeStatus(custom ? UserStatus::Busy : UserStatus::Online);
    if (screen) screen->Destroying = true;
    EndMatch::GoToMenu(world);
}

// --- formatting

std::string EndMatch::SignedValue(double value, bool plusForZero) {
    // With plusForZero off and on, 0 gives "0" and "+0"; 12 gives "+12", -3 gives "-3" and 2.5
    // gives "+2.5".
    std::string digits;
    // The bound keeps the cast to int64_t within range; larger values and fractions are printed
    // with six significant digits.
    if (std::abs(value) < 1e15 && value == std::floor(value))
        digits = std::to_string(static_cast<int64_t>(std::abs(value)));
    else
        digits = fmt::format("{:.6g}", std::abs(value));
    if (value < 0) return "-" + digits;
    if (value > 0 || plusForZero) return "+" + digits;
    return digits;
}

std::string EndMatch::DisplayName(const std::string& name, size_t maxCharacters) {
    // Blanks and control characters at either end vanish and runs of them inside become one space:
    // "  Ann \n Lee " gives "Ann Lee". With a limit of 5 characters it becomes "Ann L…", the mark
    // coming on top of the limit.
    std::string clean;
    std::string valid = engine::utf8::Sanitize(name);
    size_t count = 0;
    bool space = false;
    // No step in the loop header: Decode moves i past the character it reads.
    for (size_t i = 0; i < valid.size();) {
        char32_t c = engine::utf8::Decode(valid, i);
        bool blank = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == ' ';
        if (blank) {
            // A blank is merely noted and written with the next visible character, which is why
            // none is left at the start or the end.
            space = !clean.empty();
            continue;
        }
        // The pending space counts too, so with a limit of 4 the result is "Ann…" and no space
        // stands before the mark.
        if (count + (space ? 1 : 0) >= maxCharacters) {
            clean += "…";
            return clean;
        }
        if (space) {
            clean += ' ';
            ++count;
            space = false;
        }
        engine::utf8::Append(clean, c);
        ++count;
    }
    return clean;
}

}  // namespace game
