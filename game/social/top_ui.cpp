/*
 * Builds the leaderboard pop-up and fills it from a server reply. Create lays out the header, the
 * scroll list and the loading cover from the look file; OnShow reveals the panel and sends the
 * query, whose answer goes to CallbackListTop or TopFailed, and both of these lift the cover. A
 * reply first clears the old rows and then adds new ones, placed by the same look values that
 * ListHeight uses. The header and the rows share one column table, which keeps each heading above
 * its cells.
 */
#include "game/social/top_ui.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/server/icon_ranks.hpp"
#include "game/server/level.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"
#include "game/social/friend_request.hpp"
#include "game/social/info_friend.hpp"
#include "game/social/information.hpp"
#include "game/ui/feature_screens.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/layout_json.hpp"
#include "game/ui/msg_box.hpp"
#include "game/ui/popup.hpp"

namespace game {
namespace {
using engine::TextAnchor;
using engine::Vec2;
using nlohmann::json;
using popup::Box;
using Texts = Languages::Current;

constexpr const char* kLookFile = "ui/top.json";
// The one leaderboard the server keeps: by rank points.
constexpr int kRankPointsBoard = 0;

// The columns of the header and of every row, left to right.
struct Column {
    // AddRow finds a cell again by this name, so renaming one here needs the same change in the
    // lookups there.
    const char* rowChild;  // the row's child of that column
    const char* key;       // its place in the look's "columns"
    Box fallback;
    TextAnchor anchor;
};
// The order is tied to the labels array in Create, where entry i places and aligns label i.
const Column kColumns[] = {
    {"Rank", "rank", {{-262, 0}, {50, 30}}, TextAnchor::MiddleCenter},
    {"Name", "name", {{-140, 0}, {180, 30}}, TextAnchor::MiddleLeft},
    {"Level", "level", {{-2, 0}, {70, 30}}, TextAnchor::MiddleCenter},
    {"Point Rank", "point", {{88, 0}, {90, 30}}, TextAnchor::MiddleCenter},
    {"Win", "wins", {{170, 0}, {70, 30}}, TextAnchor::MiddleCenter},
    {"Icon Rank", "icon", {{250, 0}, {60, 30}}, TextAnchor::MiddleCenter},
};

// Header and rows both take their boxes from here, so one edit of "columns" in the look moves a
// heading and its cells together.
Box ColumnBox(const json& look, const Column& column) {
    return popup::ReadBox(layout::Section(look, "columns"), column.key, column.fallback);
}

// An array member of the reply, or an empty one.
const json& ArrayMember(const json& doc, const char* key) {
    // The function returns a reference, so the empty array has to outlive the call. A reference to
    // a real member lives only as long as the reply it came from.
    static const json kEmpty = json::array();
    auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? *it : kEmpty;
}

// Accepts a JSON integer from 0 to the largest int and gives none for anything else: -1,
// 3000000000, 12.0 and "12" are all refused.
std::optional<int> IntElement(const json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // An unsigned number beyond the int64_t range turns negative here, so the test below refuses
    // it too.
    int64_t v = value.get<int64_t>();
    if (v < 0 || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

// Gives null both for a missing child and for a child without a Text, so one test at the caller
// covers both.
engine::Text* ChildText(engine::Object& row, const char* child) {
    auto* found = row.transform().Find(child);
    return found ? found->object().GetComponent<engine::Text>() : nullptr;
}

DUEL_REGISTER_FEATURE_SCREEN("Top", popup::Open<&TopUI::OnShow>);

}  // namespace

// --- building

TopUI& TopUI::Create(engine::World& world) {
    // When no look can be read, an empty object stands in and the fallbacks given below shape the
    // pop-up.
    json look = engine::Resources::ReadJson(kLookFile).value_or(json::object());
    engine::Canvas& canvas = popup::Canvas(world, kCanvasName, look);
    // Paired with the EndBatch near the end; an early return added between the two would leave the
    // batch open.
    world.BeginBatch();
    TopUI& top = canvas.object().AddComponent<TopUI>();
    // Kept as a member because AddRow and ListHeight read the look again for each reply, after
    // this function has returned.
    top.look_ = look;
    top.MyGreen = Library::HexToColor(look.value("green", std::string("#28FF00FF")));
    top.MyOragen = Library::HexToColor(look.value("orange", std::string("#FF9A1FFF")));
    top.MyGray = Library::HexToColor(look.value("gray", std::string("#747474FF")));

    engine::RectTransform& panel = popup::Panel(canvas.rect(), look);
    top.Popup = &panel.object();
    top.Title = &popup::Label(panel, "Title", look, "title", {{0, 172}, {300, 30}}, 20,
                              TextAnchor::MiddleCenter, "titleColor");

    Box headerBox = popup::ReadBox(look, "header", {{0, 136}, {600, 30}});
    engine::RectTransform& header =
        engine::ui::CreateElement(panel, "Header", headerBox.position, headerBox.size);
    // Same order as kColumns, since the loop below pairs label i with column i. textRanking comes
    // last because it heads the badge column.
    std::array<engine::Ref<engine::Text>*, 6> labels = {&top.textRank,  &top.textName,
                                                        &top.textLevel, &top.textPoint,
                                                        &top.TextWins,  &top.textRanking};
    int headerSize = static_cast<int>(layout::ReadFloat(look, "headerFontSize", 13));
    for (size_t i = 0; i < labels.size(); ++i) {
        Box box = ColumnBox(look, kColumns[i]);
        // Headings are created empty and LabelColumns supplies the words, so a language change
        // sets texts and rebuilds nothing.
        engine::Text& text = engine::ui::CreateText(header, kColumns[i].rowChild, "", box.position,
                                                    box.size, headerSize);
        text.alignment = kColumns[i].anchor;
        text.raycastTarget = false;
        text.color = layout::ReadColor(look, "headerColor", engine::Color::White());
        *labels[i] = &text;
    }

    engine::ScrollRect& list =
        popup::ScrollList(panel, "Content", look, "list", {{0, -12}, {620, 262}}, "listColor",
                          {0.07f, 0.1f, 0.18f, 1});
    top.scrollbar = &list;
    top.Content = list.content;

    top.YourRank = &popup::Label(panel, "YourRank", look, "yourRank", {{0, -168}, {400, 26}}, 16,
                                 TextAnchor::MiddleCenter, "accentColor");
    top.Loading = &popup::LoadingCover(panel, look);
    // The close handler holds a Ref and tests it, because the pop-up may be gone when the handler
    // runs.
    engine::Ref<TopUI> self = &top;
    popup::CloseButton(
        panel, look,
        [self] {
            if (self) self->OnClose();
        },
        {{0, 0}, {36, 34}}, popup::kCloseColor);
    world.EndBatch();
    // Only the panel is hidden, not the canvas that carries this component. OnShow switches the
    // same panel on through Popup.
    panel.object().SetActive(false);
    return top;
}

// --- lifecycle

void TopUI::Awake() {
    instance = this;
    engine::Ref<TopUI> self = this;
    // The returned id is kept because OnDestroy needs it to take the listener off again.
    languageListener_ = Languages::AddLanguageChangedListener([self] {
        if (self) self->LabelColumns();
    });
}

void TopUI::OnDestroy() {
    // A newer pop-up may have taken over the instance before this one is destroyed, so it is
    // cleared only while it still points here.
    if (instance.Get() == this) instance = nullptr;
    Languages::RemoveLanguageChangedListener(languageListener_);
}

// Runs on each show and on each language change, and skips a label that is gone. Row texts and the
// YourRank sentence are not set here; they are formed when a reply arrives.
void TopUI::LabelColumns() {
    for (auto [text, value] :
         {std::pair{textRank.Get(), Texts::UI::Rank()},
          std::pair{textName.Get(), Texts::UI::Name()},
          std::pair{textLevel.Get(), Texts::UI::Level()},
          std::pair{textRanking.Get(), Texts::UI::Ranking()},
          std::pair{textPoint.Get(), Texts::UI::Point()},
          std::pair{TextWins.Get(), Texts::UI::Wins()}, std::pair{Title.Get(), Texts::UI::Top()}})
        if (text) text->text = value;
}

void TopUI::OnShow() {
    LabelColumns();
    if (Popup) Popup->SetActive(true);
    // Without the server (a menu run on its own) there is nobody to ask.
    if (!SocketServer::IsConnected())
        return TopFailed({RequestFailure::Reason::ConnectionLost, {}});
    // The cover goes up before the query is sent. In the reverse order, a failure reported at once
    // would lift the cover first and the line here would then leave it up for good.
    if (Loading) Loading->SetActive(true);
    SocketServer::QueryFor(*this, {{"Type", kRankPointsBoard}}, "GetTop", &TopUI::CallbackListTop,
                           &TopUI::TopFailed);
}

// Destroys the canvas object with everything on it. Hiding the panel first takes it off the screen
// at once, as destruction waits for the end of the frame.
void TopUI::OnClose() {
    if (Popup) Popup->SetActive(false);
    engine::Object::Destroy(&object());
}

// The cover is the waiting state itself; there is no separate flag to keep in step with it.
bool TopUI::IsWaiting() const {
    return Loading && Loading->ActiveSelf();
}

// Serves both the missing connection found by OnShow and a failed query. Rows already listed stay,
// and the pop-up remains open behind the message.
void TopUI::TopFailed(const RequestFailure& failure) {
    engine::Log::Warn("leaderboard: {}", failure.Describe());
    if (Loading) Loading->SetActive(false);
    MsgBox::Show(failure.PlayerText(), MsgboxButtons::OkError);
}

// --- the list

float TopUI::ListHeight(int rows) const {
    // Without this test the formula would give a negative height for no rows: 44 * -1 + 40 = -4.
    if (rows <= 0) return 0;
    float pitch = layout::ReadFloat(look_, "rowPitch", 44);
    float height = layout::ReadVec2(look_, "rowSize", {600, 40}).y;
    // The last row counts with its own height instead of a full pitch, so no gap trails the list.
    // Twelve rows at the fallback sizes give 44 * 11 + 40 = 524.
    return pitch * static_cast<float>(rows - 1) + height;
}

// Walks the children in the order AddRow made them and passes over hidden ones, such as rows that
// ClearRows has just retired. The caller does not own the pointers, and they go stale once another
// reply replaces the rows.
std::vector<InfoFriend*> TopUI::Rows() const {
    std::vector<InfoFriend*> rows;
    if (!Content) return rows;
    for (int i = 0; i < Content->transform().ChildCount(); ++i) {
        engine::Object& child = Content->transform().GetChild(i)->object();
        if (child.ActiveSelf())
            if (auto* info = child.GetComponent<InfoFriend>()) rows.push_back(info);
    }
    return rows;
}

void TopUI::ClearRows() {
    if (!Content) return;
    // The rows are gathered first and retired in a second pass, so the walk by index does not
    // depend on what destroying does to the child list.
    std::vector<engine::Object*> rows;
    for (int i = 0; i < Content->transform().ChildCount(); ++i)
        rows.push_back(&Content->transform().GetChild(i)->object());
    // Destruction waits for the end of the frame; hidden rows are no longer rows.
    for (engine::Object* row : rows) {
        row->SetActive(false);
        engine::Object::Destroy(row);
    }
    Content->SetSizeDelta({Content->SizeDelta().x, 0});
    // Back to the top, so that a new board starts with its best player and not where the last one
    // was scrolled to.
    if (scrollbar) scrollbar->SetVerticalNormalizedPosition(1);
}

// The cover is lifted and the old rows are cleared before the reply is looked at, so a reply that
// cannot be used leaves an empty list and not a blocked screen.
void TopUI::CallbackListTop(const std::string& data) {
    if (Loading) Loading->SetActive(false);
    ClearRows();
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so it leaves by the next line.
    json doc = json::parse(data, nullptr, false);
    if (!doc.is_object() || doc.empty()) return;  // no board to show
    const json &names = ArrayMember(doc, "UserName"), &ids = ArrayMember(doc, "UserID"),
               &exps = ArrayMember(doc, "Exp"), &points = ArrayMember(doc, "Rank"),
               &wins = ArrayMember(doc, "Wins");
    // The arrays run in parallel; a longer one has nothing to pair its extra entries with.
    size_t n = std::min({names.size(), ids.size(), exps.size(), points.size(), wins.size()});
    // Sizes 50, 50, 49, 50 and 50 give 49 rows. A member that is missing or is not an array counts
    // as 0, so one lost column empties the whole list.
    if (n == 0) return;
    // The server sends its top 50; a reply far longer is not drawn whole.
    auto maxRows = static_cast<size_t>(layout::ReadFloat(look_, "maxRows", 100));
    if (n > maxRows) {
        engine::Log::Warn("leaderboard: {} places, {} are shown", n, maxRows);
        n = maxRows;
    }
    // Counts the rows drawn, while i counts places. If the third entry is unreadable, the fourth
    // still shows place 4 but takes slot 2, so the list has no hole.
    int listed = 0;
    for (size_t i = 0; i < n; ++i) {
        auto exp = IntElement(exps[i]), point = IntElement(points[i]), win = IntElement(wins[i]);
        // Everything is checked before AddRow builds anything, so a bad entry leaves no
        // half-filled row. The string tests also guard the call below, where the implicit
        // conversion to std::string would throw on another type.
        if (!names[i].is_string() || !ids[i].is_string() || !exp || !point || !win) {
            engine::Log::Warn("leaderboard: place {} cannot be read and is left out", i + 1);
            continue;
        }
        AddRow(static_cast<int>(i), listed++, ids[i], names[i], *exp, *point, *win);
    }
    // Uses the rows listed and not n, so entries left out add no blank space at the end.
    if (Content) Content->SetSizeDelta({Content->SizeDelta().x, ListHeight(listed)});
    // A place that is absent, negative or not an integer leaves the label as it was.
    if (auto place = doc.find("YourRank"); place != doc.end() && IntElement(*place) && YourRank)
        YourRank->text =
            Languages::Format("{0} {1}", Texts::UI::Yourrankis(), place->get<int64_t>());
}

// Works in two passes: the loop over the columns creates empty cells, then the lookups by child
// name fill them. `place` gives the number shown, `slot` only the position.
void TopUI::AddRow(int place, int slot, const std::string& id, const std::string& name, int exp,
                   int points, int wins) {
    const json& r = layout::Section(look_, "row");
    Vec2 size = layout::ReadVec2(look_, "rowSize", {600, 40});
    float pitch = layout::ReadFloat(look_, "rowPitch", 44);
    engine::Image& back = engine::ui::CreateImage(*Content, "Row " + id, "UI/Panel", {0, 0}, size);
    back.type = engine::Image::Type::Sliced;
    back.color = layout::ReadColor(r, "color", {0.1f, 0.14f, 0.24f, 0.95f});
    // Anchored to the top centre of the content, so the rows keep their places when
    // CallbackListTop sets the content height after adding them.
    back.rect().SetAnchors({0.5f, 1}, {0.5f, 1});
    // Positions run downwards as negative y. With the fallback sizes slot 0 lies at -20 and slot 2
    // at -88 - 20 = -108.
    back.rect().SetAnchoredPosition({0, -pitch * static_cast<float>(slot) - size.y / 2});
    engine::Object& row = back.object();

    InfoFriend& info = row.AddComponent<InfoFriend>();
    info.ID = id;
    info.Name = name;
    // Rank takes the rank points, not the place on the board; the badge below is chosen from the
    // same value.
    info.Rank = points;
    int fontSize = static_cast<int>(layout::ReadFloat(r, "fontSize", 15));
    for (const Column& column : kColumns) {
        Box box = ColumnBox(look_, column);
        // string_view compares characters, where == on the bare pointers would compare addresses.
        if (std::string_view(column.rowChild) == "Icon Rank") {
            // A square that fits the column and keeps 2 units free above and below in the row:
            // min(60, 40 - 4) = 36 with the fallbacks.
            float side = std::min(box.size.x, size.y - 4);
            engine::Image& badge = engine::ui::CreateImage(back.rect(), column.rowChild, "",
                                                           box.position, {side, side});
            badge.preserveAspect = true;
            badge.raycastTarget = false;
            continue;
        }
        engine::Text& text = engine::ui::CreateText(back.rect(), column.rowChild, "", box.position,
                                                    box.size, fontSize);
        text.alignment = column.anchor;
        // The cells let the pointer through, so a press on a text still reaches the row's button.
        text.raycastTarget = false;
        text.color = layout::ReadColor(r, "textColor", engine::Color::White());
    }
    if (auto* t = ChildText(row, "Rank")) t->text = std::to_string(place + 1);
    if (auto* t = ChildText(row, "Name")) {
        t->text = name;
        t->outline = true;
        t->outlineWidth = layout::ReadFloat(r, "nameOutline", 2);
        // The player's own id is tested first, so that row stays green even if the id is also in
        // the friend list.
        t->outlineColor = id == UserInfomation::UserID  ? MyGreen
                          : FriendRequest::IsListed(id) ? MyOragen
                                                        : MyGray;
    }
    if (auto* t = ChildText(row, "Level")) t->text = std::to_string(Level::GetCurrentLevel(exp));
    if (auto* t = ChildText(row, "Point Rank")) t->text = std::to_string(points);
    if (auto* t = ChildText(row, "Win")) t->text = std::to_string(wins);
    if (auto* icon = row.transform().Find("Icon Rank")) {
        IconRanks& badge = icon->object().AddComponent<IconRanks>();
        // The look may name its own badge icons under "ranks"; otherwise the sheet's are used.
        // Both fields are filled before SetRank is called, as it takes no arguments.
        badge.Ranks = look_.value("ranks", IconRanks::SheetIcons());
        badge.info = info.Rank;
        badge.SetRank();
    }

    // Pressing a row shows that player's profile over the board.
    engine::Button& press = row.AddComponent<engine::Button>();
    press.targetGraphic = &back;
    engine::Ref<TopUI> self = this;
    // The id is captured by copy because the parameter refers to a string that lives only for this
    // call.
    press.onClick.AddListener([self, id] {
        if (self) Information::OpenPlayer(self->object().world(), id, &self->object());
    });
}

}  // namespace game
