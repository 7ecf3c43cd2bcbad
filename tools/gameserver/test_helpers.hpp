#pragma once
// Helpers for the game server's tests: real pictures encoded by SDL_image (a small
// colourful JPEG or PNG, and a JPEG whose metadata hides an end-of-image marker),
// and a digest of the whole database.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gameserver/database.hpp"

namespace gameserver::test {

inline std::vector<uint8_t> EncodePicture(int size, bool jpeg) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 24, SDL_PIXELFORMAT_RGB24);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = pixels + y * surface->pitch + x * 3;
            p[0] = uint8_t(x * 255 / size);
            p[1] = uint8_t(y * 255 / size);
            p[2] = uint8_t((x ^ y) * 37);
        }
    std::vector<uint8_t> out;
    SDL_RWops* rw = SDL_RWFromFP(tmpfile(), SDL_TRUE);
    if (jpeg)
        IMG_SaveJPG_RW(surface, rw, 0, 90);
    else
        IMG_SavePNG_RW(surface, rw, 0);
    Sint64 n = SDL_RWtell(rw);
    out.resize(size_t(n));
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    SDL_RWread(rw, out.data(), 1, out.size());
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    return out;
}

// A JPEG with an APP1 segment (where cameras keep a thumbnail) that holds FF D9.
inline std::vector<uint8_t> JpegWithHiddenEndMarker(int size) {
    std::vector<uint8_t> real = EncodePicture(size, true);
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD9};
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, 0, uint8_t(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), real.begin() + 2, real.end());
    return out;
}

// Every row of every table, in order: equal digests mean an unchanged database.
inline std::string Digest(Database& db) {
    std::string out;
    for (const char* table :
         {"accounts", "items", "friendships", "conversations", "messages", "presence", "files"}) {
        auto& row = db.Run(std::string("SELECT * FROM ") + table + " ORDER BY 1");
        out += table;
        while (row.Step())
            for (int c = 0; c < row.ColumnCount(); ++c)
                out += "|" + row.Text(c);
        out += "\n";
    }
    return out;
}

}  // namespace gameserver::test
