// Images from outside bytes (server answers, the page library, the web) are decoded on a worker
// thread, never on the main thread: a hostile image costs the worker its bounded time
// (Image::fromData) and the screen a placeholder, and its refusal is logged once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Image;

// Decodes the bytes (or the file's bytes, read on the worker too) off the main thread; `done` runs on
// the main run loop with the image, or null and the reason.
using ImageDecoded = std::function<void(std::shared_ptr<Image> image, const std::string& error)>;
void decodeImageLater(std::string bytes, ImageDecoded done);
void decodeImageFileLater(std::filesystem::path file, ImageDecoded done);

// A picture drawn again and again from the same bytes (a cell's): `decoded` once its decoding has
// ended, with the image or null for bytes that are no image or are refused (logged once). Until then
// the decoding runs on the worker, once for those bytes however often they are asked for, and every
// `redraw` given meanwhile runs on the main run loop when it ends.
struct Picture {
    bool decoded = false;
    std::shared_ptr<Image> image;
};
Picture pictureFromBytes(std::string_view bytes, std::function<void()> redraw);

// Stops decoding (main thread): what is queued or not yet answered is dropped, no answer of it runs, and
// the worker's thread is joined once its current decode (bounded) ends. A later decode starts it again.
// Called when the start-up that made the terminal's objects ends; the program's end stops it too.
void stopImageDecoding();

// Waits (main thread) until no decoding is queued or running, then runs the answers; for tests and
// for a headless render that must show every picture.
void finishImageDecoding();

}  // namespace platform
