/*
 * Trims and checks the typed nickname, then either shows the broken rule or hands the name to
 * `onAccepted`.
 */
#include "game/legacy/create_user.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/text.hpp"
#include "game/server/localised_text.hpp"
#include "game/server/nickname.hpp"

namespace game {

void CreateUser::Create() {
    std::string name = label ? nickname::Trim(label->GetText()) : std::string();
    if (auto broken = nickname::Check(name)) {
        engine::Log::Info("error");
        ShowProblem(LocalisedText::Get("CreateNickname", nickname::ProblemKey(*broken)));
        return;
    }
    // Cleared before the hand-over, so a problem shown from within `onAccepted` is not wiped.
    ShowProblem("");
    if (onAccepted) onAccepted(name);
}

void CreateUser::ShowProblem(const std::string& text) {
    if (problem) problem->text = text;
}

}  // namespace game
