/*
 * Draws the world's frames through an SDL renderer and, for a window, feeds SDL's events to the
 * input services. Attach takes a renderer and builds the painter and world renderer on it; from
 * then on the render phase clears the frame, draws the stage, then the overlays, and ends in the
 * virtual Present. WindowPresenter makes the window and renderer in Open, and PumpEvents sends
 * keys, pointers, text and pad events on. Teardown runs the other way round: drawing objects,
 * renderer, window, then SDL's video part.
 */
#include "engine/render/presenter.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/input/key_bindings.hpp"
#include "engine/input/touch_input.hpp"
#include "engine/render/font_library.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/painter.hpp"
#include "engine/render/picture_library.hpp"
#include "engine/render/screen.hpp"
#include "engine/render/world_renderer.hpp"

namespace engine {
namespace {
// What shows where no camera draws.
constexpr Color kBackdrop{0.094f, 0.102f, 0.133f, 1};

// Letters and digits are cast straight across, which relies on KeyCode using SDL's values for
// them; the other keys are matched one by one. A key without a match becomes None, and HandleKey
// passes that on as well.
KeyCode FromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(key);
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(key);
    switch (key) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        // Android's back button arrives as this key and so acts as Escape.
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_F11:
            return KeyCode::F11;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        default:
            return KeyCode::None;
    }
}

// Keys that edit text while a field has the focus. Home and End count here though FromSdl has no
// match for them, and letters give nullopt because they arrive as SDL_TEXTINPUT events instead.
std::optional<EditKey> EditKeyFromSdl(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
            return EditKey::Backspace;
        case SDLK_DELETE:
            return EditKey::Delete;
        case SDLK_LEFT:
            return EditKey::Left;
        case SDLK_RIGHT:
            return EditKey::Right;
        case SDLK_HOME:
            return EditKey::Home;
        case SDLK_END:
            return EditKey::End;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return EditKey::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return EditKey::Escape;
        default:
            return std::nullopt;
    }
}
}  // namespace

// --- Presenter

Presenter::Presenter(World& world) : world_(world) {}

// Harmless after a derived destructor has already detached, since Detach then finds only null
// members.
Presenter::~Presenter() {
    Detach();
}

// Takes ownership of the renderer, which Detach later destroys. Detaching first means a second
// call replaces the old renderer instead of leaking it. The screen size is set at once, so layout
// before the first frame already sees the real output size.
void Presenter::Attach(SDL_Renderer* renderer) {
    Detach();
    renderer_ = renderer;
    painter_ = std::make_unique<Painter>(renderer, world_.Get<PictureLibrary>(),
                                         world_.Get<FontLibrary>());
    worldRenderer_ = std::make_unique<WorldRenderer>();
    Screen::Of(world_).SetSize(painter_->Width(), painter_->Height());
}

void Presenter::Detach() {
    worldRenderer_.reset();
    painter_.reset();  // its textures go before the renderer
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
}

void Presenter::OnPhase(Phase phase) {
    if (phase == Phase::Render && renderer_) RenderFrame();
}

void Presenter::RenderFrame() {
    if (!painter_) return;
    painter_->BeginFrame();
    // Read again for each frame, before anything is drawn, so a resized window gives the stage and
    // the overlays the new size.
    Screen::Of(world_).SetSize(painter_->Width(), painter_->Height());
    painter_->Clear(kBackdrop);
    worldRenderer_->Draw(world_, *painter_);

    std::vector<Overlay*> overlays;
    for (Overlay* o : world_.FindObjectsOfType<Overlay>())
        if (o->IsActiveAndEnabled()) overlays.push_back(o);
    // Lower orders are drawn first and end up underneath. The stable sort keeps overlays of equal
    // order in the sequence they were found: orders 5, 0, 5 become 0, first 5, second 5, so they
    // do not swap places between frames.
    std::stable_sort(overlays.begin(), overlays.end(),
                     [](Overlay* a, Overlay* b) { return a->OverlayOrder() < b->OverlayOrder(); });
    for (Overlay* o : overlays)
        World::Guard("overlay drawing", [&] { o->DrawOverlay(*painter_); });
    Present();
}

// Reads the pixels back from the renderer into a new surface of the painter's size. The result is
// null without a renderer or when the surface or the reading fails; a surface made before a failed
// read is freed here.
SDL_Surface* Presenter::CaptureFrame() {
    if (!renderer_ || !painter_) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, painter_->Width(), painter_->Height(),
                                                          32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                             surface->pitch) != 0) {
        Log::Error("cannot read the frame: {}", SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

bool Presenter::SaveScreenshot(const std::string& path) {
    SDL_Surface* frame = CaptureFrame();
    if (!frame) {
        Log::Error("no frame to write to '{}'", path);
        return false;
    }
    std::filesystem::path target(path);
    std::error_code ec;
    // An error here is not checked on its own: without the folder, saving the PNG below fails and
    // is reported there.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // The temporary file lies beside the target, so the rename stays within one folder and the
    // target's name never shows a half-written PNG.
    std::filesystem::path temporary = target;
    temporary += ".part";
    bool ok = IMG_SavePNG(frame, temporary.string().c_str()) == 0;
    SDL_FreeSurface(frame);
    // The rename sets ec anew, so an error left by create_directories does not count against a
    // file that was written.
    if (ok) std::filesystem::rename(temporary, target, ec);
    if (!ok || ec) {
        Log::Error("cannot write the screenshot '{}': {}", path,
                   ok ? ec.message() : IMG_GetError());
        // Reuses ec to swallow the error when there is no temporary file to remove.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

// --- WindowPresenter

WindowPresenter::WindowPresenter(World& world) : Presenter(world), pads_(world) {}

// The renderer belongs to the window, so Detach must run before the window is destroyed. A null
// window_ means Open never got that far and holds no claim on the video part, so there is nothing
// to give back.
WindowPresenter::~WindowPresenter() {
    Detach();
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool WindowPresenter::Open(const std::string& title, int width, int height, bool vsync) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error("cannot open a window: {}", SDL_GetError());
        return false;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log::Error("cannot open a window: {}", SDL_GetError());
        // Gives back the claim taken above, because the destructor does so only when window_ is
        // set.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    pads_.Start();
    // The on-screen controls show by themselves where a finger can reach them.
    TouchInput::Of(world_).SetTouchScreen(SDL_GetNumTouchDevices() > 0);
    // SDL reads this hint when a texture is made, so it has to be set before the painter loads
    // any.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, flags);
    // Without an accelerated renderer the window falls back to SDL's software one, which is asked
    // for without vsync.
    if (!renderer) renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        Log::Error("cannot draw in the window: {}", SDL_GetError());
        // The window stays in window_, and the destructor closes it.
        return false;
    }
    Attach(renderer);
    // Text entry starts when a text field takes the focus.
    SDL_StopTextInput();
    return true;
}

void WindowPresenter::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Divides the renderer's output width by the window's width: 1600 pixels over 800 points gives 2.
// Without a renderer, or with a zero width, the answer is 1, so positions pass through unchanged
// and nothing divides by zero.
float WindowPresenter::PixelScaleX() const {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (Renderer()) SDL_GetRendererOutputSize(Renderer(), &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.f;
}

float WindowPresenter::PixelScaleY() const {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (Renderer()) SDL_GetRendererOutputSize(Renderer(), &pw, &ph);
    return h > 0 && ph > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.f;
}

// The pointer must lead to an SDL_Event of a key type, as PumpEvents passes it.
void WindowPresenter::HandleKey(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    TouchInput& touch = world_.Get<TouchInput>();
    bool down = e.type == SDL_KEYDOWN;
    SDL_Keycode key = e.key.keysym.sym;
    // Only presses are held back. Releases still go on below, so a game key that was down when the
    // field took the focus does not stay down.
    if (down && touch.TextEntryWanted()) {
        // While a text field has the focus, keys edit the text and do not reach the game.
        if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
            if (char* clip = SDL_GetClipboardText()) {
                touch.Paste(clip);
                SDL_free(clip);
            }
        } else if (auto edit = EditKeyFromSdl(key)) {
            touch.PressEditKey(*edit);
        }
        return;
    }
    // Auto-repeat is dropped for the game only; the text branch above comes first, so a held
    // Backspace keeps deleting.
    if (e.key.repeat) return;
    KeyCode physical = FromSdl(key);
    if (physical == KeyCode::F11 && down) ToggleFullscreen();
    KeyBindings::Of(world_).PhysicalKey(physical, down);
}

bool WindowPresenter::PumpEvents() {
    Input& input = world_.Get<Input>();
    TouchInput& touch = world_.Get<TouchInput>();
    // SDL finger ids are large numbers; pointers get the smallest free ones.
    auto& fingers = fingers_;
    // Returns the finger's pointer number, or gives it the lowest one not in use. With fingers on
    // 0 and 1, lifting the first frees 0, and the next finger gets 0 again.
    auto fingerPointer = [&](SDL_FingerID id) {
        auto it = fingers.find(id);
        if (it != fingers.end()) return it->second;
        auto used = [&](int pointer) {
            for (auto& [finger, p] : fingers)
                if (p == pointer) return true;
            return false;
        };
        int next = 0;
        while (used(next))
            ++next;
        fingers[id] = next;
        return next;
    };
    // Mouse positions come in window points and are scaled to drawing pixels: at a scale of 2,
    // point 10 becomes pixel 20.
    float sx = PixelScaleX(), sy = PixelScaleY();
    int outW = 0, outH = 0;
    if (Renderer()) SDL_GetRendererOutputSize(Renderer(), &outW, &outH);

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                HandleKey(&e);
                break;
            case SDL_TEXTINPUT:
                touch.Type(e.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL also sends mouse events made up from touches. They are skipped, since the
                // finger events below already report the same touch.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    touch.PointerDown(kMousePointer, {e.button.x * sx, e.button.y * sy});
                else
                    touch.PointerUp(kMousePointer, {e.button.x * sx, e.button.y * sy});
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    touch.PointerMove(kMousePointer, {e.motion.x * sx, e.motion.y * sy});
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                float notches = e.wheel.preciseY;
                // A flipped wheel reports the opposite sign, so it is turned back to give one
                // meaning to up and down.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                touch.Wheel({mx * sx, my * sy}, notches);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger positions run from 0 to 1 over the window, so they are multiplied by the
                // output size: 0.5 on a width of 1920 is pixel 960.
                Vec2 at{e.tfinger.x * static_cast<float>(outW),
                        e.tfinger.y * static_cast<float>(outH)};
                int pointer = fingerPointer(e.tfinger.fingerId);
                if (e.type == SDL_FINGERDOWN) {
                    touch.PointerDown(pointer, at);
                } else if (e.type == SDL_FINGERMOTION) {
                    touch.PointerMove(pointer, at);
                } else {
                    touch.PointerUp(pointer, at);
                    // Erased only after PointerUp has used the number, which is then free for the
                    // next finger.
                    fingers.erase(e.tfinger.fingerId);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                // Releases made while another window has the focus may not arrive here, so keys,
                // pointers and finger numbers are all let go now; otherwise they could stay held.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    input.ReleaseAll(InputSource::Keyboard);
                    touch.ReleaseAll();
                    fingers.clear();
                    world_.NotifyApplicationFocus(false);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    world_.NotifyApplicationFocus(true);
                }
                break;
            default:
                pads_.Handle(e);
                break;
        }
    }
    // Compared once after the whole queue, so SDL's text input is switched only when the wish has
    // really changed. textInputOn_ starts false, which matches the stop at the end of Open.
    if (touch.TextEntryWanted() != textInputOn_) {
        textInputOn_ = touch.TextEntryWanted();
        if (textInputOn_)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    // quit_ is not cleared again, so every later call returns false too.
    return !quit_;
}

void WindowPresenter::Present() {
    SDL_RenderPresent(Renderer());
}

}  // namespace engine
