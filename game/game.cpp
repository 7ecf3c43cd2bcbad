// The game library; its subsystems register their scenes and templates here.
namespace game {}
