/*
 * Reads and writes files below the world's data folder, and turns picture bytes into a Picture and
 * back into JPEG. Paths pass through InDataFolder before the disk is touched. For avatars,
 * LoadDataOnServer keeps the caller's callback and requests the files; CallbackFiles then decodes
 * each reply, scales and re-encodes it, caches it and hands the JPEG on. One callback is held per
 * thread, so a second LoadDataOnServer also takes over the replies still due to the first.
 */
#include "game/server/local_storage.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/world.hpp"
#include "engine/render/picture_library.hpp"
#include "game/server/library.hpp"
#include "game/server/socket_server.hpp"
#include "game/server/user_infomation.hpp"

namespace game {
namespace fs = std::filesystem;
namespace {

constexpr const char* kAvatarFile = "avatar.jpg";

std::optional<fs::path> InDataFolder(const std::string& relative) {
    fs::path path(relative);
    if (relative.empty() || path.is_absolute()) return std::nullopt;
    // Whole path components are compared: "a/../b" is refused even though it would stay inside,
    // while a file called "a..b" is accepted.
    for (const auto& part : path)
        if (part == "..") return std::nullopt;
    return fs::path(engine::World::Current().DataDir()) / path;
}

bool IsFileId(std::string_view id) {
    // Dots and separators are excluded, so an id can add neither a folder nor an extension to the
    // path AvatarPath builds.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

Picture DrawDefaultAvatar() {
    const int side = LocalStorage::kAvatarSide;
    Picture picture(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Pixel centres in 0 to 1: for x = 0 and a side of 64, u is 0.5 / 64, about 0.008.
            float u = (x + 0.5f) / side, v = (y + 0.5f) / side;
            bool head = std::hypot(u - 0.5f, v - 0.4f) < 0.18f;
            // The ellipse is centred below the picture at v = 1.05, so only its upper cap shows,
            // from about v = 1.05 - 0.36 = 0.69 down.
            bool body = v > 0.66f && std::hypot((u - 0.5f) * 0.85f, v - 1.05f) < 0.36f;
            // Darkens from 69 in the top row to 45 in the bottom one.
            uint8_t shade = static_cast<uint8_t>(70 - 25 * v);
            picture.At(x, y) =
                head || body ? Rgba{170, 176, 190, 255} : Rgba{shade, shade, 84, 255};
        }
    return picture;
}

}  // namespace

bool LocalStorage::SaveFile(const Bytes& Data, const std::string& path) {
    auto full = InDataFolder(path);
    if (!full) {
        engine::Log::Warn("local storage: refused to write outside the data folder: {}", path);
        return false;
    }
    return engine::WriteFileAtomic(*full, std::string(Data.begin(), Data.end()));
}

std::optional<LocalStorage::Bytes> LocalStorage::ReadFile(const std::string& Path) {
    auto full = InDataFolder(Path);
    if (!full) return std::nullopt;
    auto text = engine::ReadFile(*full);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

bool LocalStorage::CheckFile(const std::string& Path) {
    auto full = InDataFolder(Path);
    // With an error_code, is_regular_file reports a file system error as false instead of
    // throwing.
    std::error_code ec;
    return full && fs::is_regular_file(*full, ec);
}

std::optional<Picture> LocalStorage::ConvertBytesToTexture2D(const Bytes& bytes) {
    if (bytes.empty()) return std::nullopt;
    // The surface belongs to this function once decoded and must reach SDL_FreeSurface on every
    // path after the null check.
    SDL_Surface* surface = engine::DecodePicture(bytes.data(), bytes.size());
    if (!surface) return std::nullopt;
    Picture picture(surface->w, surface->h);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        // Pitch is the row length in bytes and may exceed the width times 4, so the row address is
        // computed in bytes before the cast. Reading uint32_t relies on DecodePicture delivering
        // 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            uint8_t r, g, b, a;
            SDL_GetRGBA(row[x], surface->format, &r, &g, &b, &a);
            picture.At(x, y) = {r, g, b, a};
        }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return picture;
}

std::optional<Picture> LocalStorage::ReadTexture2D(const std::string& Path) {
    auto bytes = ReadFile(Path);
    return bytes ? ConvertBytesToTexture2D(*bytes) : std::nullopt;
}

std::optional<SpritePicture> LocalStorage::ReadSprite(const std::string& Path, int size) {
    auto picture = ReadTexture2D(Path);
    if (!picture) return std::nullopt;
    auto scaled = std::make_shared<const Picture>(Library::ScaleTexture(*picture, size, size));
    return Library::ConvertTexture2DtoSprite(scaled, {0, 0, kAvatarSide, kAvatarSide});
}

std::optional<std::string> LocalStorage::AvatarPath(const std::string& userId) {
    std::string shown = UserInfomation::GetIDFake(userId);
    // The displayed id becomes part of a path, so it is checked here and not the id passed in.
    if (!IsFileId(shown)) return std::nullopt;
    return "images/" + shown + ".jpg";
}

void LocalStorage::LoadDataOnServer(FilesCallback callback, const std::vector<std::string>& IDs) {
    // Stored before the request goes out, so that the first reply already finds it.
    callbackFiles = std::move(callback);
    SocketServer::GetUserFiles(kAvatarFile, IDs, CallbackFiles);
}

void LocalStorage::CallbackFiles(const std::string& ID, const std::string& path,
                                 const Bytes& bytes) {
    // Replies for other file names are dropped without telling the callback.
    if (path != kAvatarFile) return;
    auto picture = ConvertBytesToTexture2D(bytes);
    Bytes jpeg;
    if (picture) {
        jpeg = JpegScaled(*picture, kAvatarSide);
        // An id that cannot name a file costs only the cache entry; the callback below still gets
        // the picture.
        if (auto cachePath = AvatarPath(ID))
            SaveFile(jpeg, *cachePath);
        else
            engine::Log::Warn("avatar cache: the id \"{}\" cannot name a file", ID);
    } else {
        ++refusedPictures;
        engine::Log::Warn("avatar cache: the avatar of {} is not a picture ({} bytes)", ID,
                          bytes.size());
        // The default avatar is passed on here but not saved, so undecodable bytes leave no file
        // behind.
        jpeg = JpegScaled(*DefaultAvatar(), kAvatarSide);
    }
    if (callbackFiles) callbackFiles(ID, jpeg);
}

std::shared_ptr<const Picture> LocalStorage::DefaultAvatar() {
    // Drawn once on first use and shared by all threads. JpegScaled recognises the default avatar
    // by this one pointer.
    static const auto avatar = std::make_shared<const Picture>(DrawDefaultAvatar());
    return avatar;
}

LocalStorage::Bytes LocalStorage::JpegScaled(const Picture& picture, int side) {
    if (auto jpeg = EncodeJpeg(Library::ScaleTexture(picture, side, side))) return *jpeg;
    // Falls back to the default avatar at most once: if that cannot be encoded either, the
    // addresses match and the result is empty.
    if (&picture != DefaultAvatar().get()) return JpegScaled(*DefaultAvatar(), side);
    return {};
}

void LocalStorage::Reset() {
    callbackFiles = nullptr;
    refusedPictures = 0;
}

}  // namespace game
