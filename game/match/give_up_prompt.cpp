/*
 * Listens for the back key, asks through a message box and hands a yes to EndMatch. OnBack opens
 * the question and Answer closes it. Between the two, asking_ blocks a second question, and froze_
 * marks that this component stopped the game clock and still has to put the old scale back.
 */
#include "game/match/give_up_prompt.hpp"

#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/time.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/back_key.hpp"
#include "game/fighter/controller.hpp"
#include "game/match/end_match.hpp"
#include "game/match/network_gp.hpp"
#include "game/ui/languages.hpp"
#include "game/ui/msg_box.hpp"

namespace game {

void GiveUpPrompt::Awake() {
    engine::Ref<GiveUpPrompt> self(this);
    engine::BackKey::Of(object().world()).Listen(Life(), [self] {
        if (self) self->OnBack();
    });
}

void GiveUpPrompt::OnDestroy() {
    // Destroyed with the question still open: the clock would otherwise stay at 0.
    if (froze_) engine::Time::SetTimeScale(timeScaleBefore_);
}

Controller* GiveUpPrompt::OwnFighterInPlay() const {
    const NetworkGP* director = NetworkGP::instance;
    const EndMatch* result = EndMatch::instance;
    // The tutorial has its own way out; a decided match has nothing left to give up.
    if (!director || director->isTutorial || !director->didPlayed || !result || result->EndGame ||
        EndMatch::isLoaded)
        return nullptr;
    for (engine::Object* o : object().world().FindObjectsWithTag(tags::kPlayer))
        if (auto* ctl = o->GetComponent<Controller>(); ctl && ctl->IsMine()) return ctl;
    return nullptr;
}

void GiveUpPrompt::OnBack() {
    // An open box takes Escape as its own answer.
    if (asking_ || MsgBox::isShowing || !OwnFighterInPlay()) return;
    asking_ = true;
    if (NetworkGP::instance->isBot) {
        froze_ = true;
        timeScaleBefore_ = engine::Time::TimeScale();
        engine::Time::SetTimeScale(0);
    }
    // The answer may come after this component is gone, so the callback holds a Ref and tests it
    // before use.
    engine::Ref<GiveUpPrompt> self(this);
    MsgBox::Show(Languages::Current::EndMatch::GiveUp(), MsgboxButtons::YesOrNo,
                 MsgBox::YesNoCallback([self](bool isYes) {
                     if (self) self->Answer(isYes);
                 }));
}

void GiveUpPrompt::Answer(bool isYes) {
    asking_ = false;
    if (froze_) {
        froze_ = false;
        engine::Time::SetTimeScale(timeScaleBefore_);
    }
    if (!isYes) return;
    // Looked up again: an online match is not frozen, so it may have been decided while the box
    // was open.
    Controller* own = OwnFighterInPlay();
    if (own && EndMatch::instance) EndMatch::instance->GiveUp(*own);
}

}  // namespace game
