#pragma once
// Files below the persistent data folder, and the avatar cache kept there: the
// pictures of other players at images/<displayed id>.jpg (64 × 64 JPEG), fetched
// from the game server when missing. Picture bytes from the server or a sign-in
// service are untrusted: what does not decode is never cached, and callers get
// the default avatar instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/server/picture.hpp"

namespace game {

class LocalStorage {
public:
    using Bytes = std::vector<uint8_t>;
    using FilesCallback = std::function<void(const std::string& ID, const Bytes& bytes)>;
    static constexpr int kAvatarSide = 64;

    // Paths are relative to the data folder; one that is absolute or climbs out of
    // it is refused (false / nullopt).
    static bool SaveFile(const Bytes& Data, const std::string& path);
    static std::optional<Bytes> ReadFile(const std::string& Path);
    static bool CheckFile(const std::string& Path);

    // A JPEG or PNG decoded at its own size; nullopt for bytes that are not one.
    static std::optional<Picture> ConvertBytesToTexture2D(const Bytes& bytes);
    static std::optional<Picture> ReadTexture2D(const std::string& Path);
    // The file's picture scaled to size × size and made displayable over
    // (0, 0, 64, 64); nullopt when the file is missing or does not decode.
    static std::optional<SpritePicture> ReadSprite(const std::string& Path, int size = kAvatarSide);

    // The cache path of a player's avatar, or nullopt when the displayed id could
    // not name a file (empty, or anything but letters, digits, '-' and '_').
    static std::optional<std::string> AvatarPath(const std::string& userId);

    // Asks the game server for the "avatar.jpg" of every id; each that arrives is
    // cached and handed to `callback` (as JPEG bytes of 64 × 64).
    static void LoadDataOnServer(FilesCallback callback, const std::vector<std::string>& IDs);
    // One file from the server: an avatar that decodes is scaled, re-encoded and
    // cached under its owner's displayed id; one that does not is dropped and
    // counted, and the receiver gets the default avatar.
    static void CallbackFiles(const std::string& ID, const std::string& path, const Bytes& bytes);
    static int RefusedPictures() { return refusedPictures; }

    // The avatar shown when a player has none (or a broken one): a figure drawn here.
    static std::shared_ptr<const Picture> DefaultAvatar();
    // JPEG bytes of a picture scaled to side × side; the default avatar's when it fails.
    static Bytes JpegScaled(const Picture& picture, int side);

    static void Reset();

private:
    static inline thread_local FilesCallback callbackFiles;
    static inline thread_local int refusedPictures = 0;
};

}  // namespace game
