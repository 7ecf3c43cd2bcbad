#pragma once
// What fighters need from the match's result screen: whether the match is over,
// and telling it who won, lost or left. The result screen implements it and
// registers itself while it lives.
namespace game {

class Controller;

class ResultScreen {
public:
    // The result screen of this client's match; nullptr outside a match scene.
    static inline thread_local ResultScreen* instance = nullptr;

    virtual ~ResultScreen() = default;

    // The match has ended for this client.
    virtual bool MatchEnded() const = 0;
    // The result has been filled for this scene.
    virtual bool ResultLoaded() const = 0;
    // The scene is being left; fighters leave no bodies behind.
    virtual bool LeavingScene() const = 0;

    virtual void LoadInfo(Controller& player, bool isEnemyOut, bool isLost) = 0;
    virtual void OnShow() = 0;
    virtual void AFK(Controller& player) = 0;
};

}  // namespace game
